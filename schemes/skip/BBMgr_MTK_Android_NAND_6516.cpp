// Scheme "MTK Android Nand Writer 6516" (ID 238): linear skip plus the re-mark block on the last
// device block (mark text, mark byte, and the socket's bad-block list in its last page).
#include "schemes/skip/BBMgr_MTK_Android_NAND_6516.h"

#include <cstdio>
#include <cstring>

#include "bbm/LinearSkip.h"
#include "ose.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_Android_NAND_6516";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK Android Nand Writer 6516",
                                                         .BBUniqueID = 238,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK6516::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr uint32_t kDefaultMarkPos = 24;
// The engine's own option, which the scheme reads for the re-mark block too.
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = MtkWriterSkip::kMarkPositionKey,
     .Absent = "24 for the re-mark block: its mark byte 00h at spare byte 48",
     .Accepted =
         "0-31: the re-mark block's mark byte at spare byte twice this value; 32 and above stop the job "
         "with 553"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 238, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BBMgr_MTK6516::BBMgr_MTK6516(const BB_SCHEME_PARAMS& p)
    : MtkWriterSkip(p, kFile), m_mark_page(nullptr), m_ff_page(nullptr), m_short_mask(0)
{
}

BadBlockMgr* BBMgr_MTK6516::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_MTK6516>(params);
}

void BBMgr_MTK6516::Initialize()
{
    BBMgr_Skip::Initialize();
    MarkPositionRead(kDefaultMarkPos);
    // The mark text, the mark byte and the largest list must lie inside the page.
    if (MarkByte() >= m_page_sz_bytes) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", kMarkPositionKey);
        ExcErrorMsg(553, __LINE__, kFile, text);
    }
    if (m_page_sz_bytes < kMarkTextBytes + 1 || 4 * (uint64_t(m_blk_bad_max) + 1) > m_page_sz_bytes)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    ListPagesAlloc();
    if (m_mark_page == nullptr)
        m_mark_page = skip::HostPageAlloc(*this, m_page_sz_bytes, 0xFF, "the mark pages", __LINE__, kFile);
    if (m_ff_page == nullptr)
        m_ff_page = skip::HostPageAlloc(*this, m_page_sz_bytes, 0xFF, "the mark pages", __LINE__, kFile);
    std::memset(m_mark_page, 0xFF, m_page_sz_bytes);
    std::memcpy(m_mark_page, kMarkText, kMarkTextBytes);
    m_mark_page[MarkByte()] = 0x00;
    if (m_dev_word_size == 2) SwapBuff(m_mark_page, kMarkTextBytes);

    m_short_mask = 0;
    m_mark_block = uint16_t(NumBlocksProgGet() - 1);
    m_prog_api->SectorEnableSet(1, m_mark_block, true);
    m_prog_api->SectorEnableApply();
    dbgprintf("BBMgr_MTK6516::Initialize\n");
}

void BBMgr_MTK6516::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    BlockNumTranslate(block, phys, 0);
}

void BBMgr_MTK6516::BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
{
    if (block == m_mark_block) {
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dev_blocks - 1;
        return;
    }
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] =
            LinearSkip(block, m_bb_list[s], uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap), start);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The last device block belongs to the mark block: a socket failed for that keeps only
        // the device-end check.
        const uint64_t limit = (m_short_mask & (1u << s)) != 0 ? m_dev_blocks : uint64_t(m_dev_blocks) - 1;
        if (phys[s] >= limit) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }
}

void BBMgr_MTK6516::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                ImagePageInfo& win)
{
    if (block != m_mark_block || (page == m_pages_per_blk - 1 && !m_bSetBBTable)) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        mode = DATA_MODE_ALL_DUTS;
        return;
    }
    if (page >= m_pages_per_blk) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    if (page == m_pages_per_blk - 1) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            uint8_t* buf = m_list_page[s];
            data[s] = buf;
            if (buf == nullptr) continue;
            std::memset(buf, 0x00, m_page_sz_bytes);
            const uint32_t c = skip::Listed(*this, s);
            for (uint32_t k = 0; k < c; ++k) skip::PutBE32(buf + 4 * k, m_bb_list[s][k].block);
        }
        return;
    }
    mode = DATA_MODE_ALL_DUTS;
    const bool mark = page == 0 || page == 1 || page + 4 == m_pages_per_blk || page + 2 == m_pages_per_blk;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = mark ? m_mark_page : m_ff_page;
}

bool BBMgr_MTK6516::BadBlocksReadNotify()
{
    m_bSetBBTable = false;
    m_short_mask = 0;
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    dbgprintf("MARK = %s\n", kMarkText);
    m_bSetBBTable = true;
    dbgprintf("m_bSetBBTable = %d\n", 1);
    // The last image block must stay below the mark block's device block.
    if (m_mark_block > 0) {
        m_short_mask = skip::ShortSockets(*this, m_mark_block - 1u, uint64_t(m_dev_blocks) - 1);
        if (skip::ShortSocketsFail(*this, m_short_mask, "Image reaches the re-mark block on Skt%d"))
            stop = true;
    }
    return stop;
}

bool BBMgr_MTK6516::NeedBBMStyleErase()
{
    return true;
}

void BBMgr_MTK6516::SwapBuff(uint8_t* buffer, uint32_t count)
{
    for (uint32_t i = 0; i < count; i += 2) {
        const uint8_t t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

BBMgr_MTK6516::~BBMgr_MTK6516()
{
    HostFree(m_mark_page);
    m_mark_page = nullptr;
    HostFree(m_ff_page);
    m_ff_page = nullptr;
    dbgprintf("BBMgr_MTK6516: dtor\n");
}
