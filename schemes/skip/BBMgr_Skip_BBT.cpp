// Scheme "Skip BBT" (ID 247): linear skip with a per-socket block table in device block 0.
#include "schemes/skip/BBMgr_Skip_BBT.h"

#include <cstdio>
#include <cstring>

#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_BBT";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip BBT",
                                                         .BBUniqueID = 247,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr const char* kSpecialEnd = "Special partition end block";
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = kSpecialEnd,
     .Absent = "2048, the device's blocks (none left out)",
     .Accepted = "0-2048: blocks from this one to the device's end are left out of program, verify and read "
                 "(block 0, the table, never is); larger values stop the job with 553",
     .HasDefault = true,
     .Default = 2048}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 247, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BadBlockMgr* BBMgr_Skip_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip_BBT>(params);
}

void BBMgr_Skip_BBT::Initialize()
{
    BBMgr_Skip::Initialize();
    if (m_dev_blocks <= m_blk_bad_max || m_dev_blocks > 0xFFFFu)
        ExcErrorMsg(553, __LINE__, kFile, "device not supported by the block table");
    if (m_mainarea_sz_bytes < 2) ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    const uint32_t n = m_dev_blocks - m_blk_bad_max;

    uint32_t end = m_dev_blocks;
    m_prog_api->SFValueGet(kSpecialEnd, &end);
    // Kept in 16 bits: a larger value would wrap to a block inside the device.
    if (end > m_dev_blocks) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", kSpecialEnd);
        ExcErrorMsg(553, __LINE__, kFile, text);
    }
    m_special_end = uint16_t(end);
    for (uint32_t i = m_special_end; i < m_dev_blocks; ++i) m_prog_api->SectorEnableSet(1, i, false);
    m_prog_api->SectorEnableSet(1, 0, true);
    m_prog_api->SectorEnableApply();

    // Tables sized for the current count; a repeated Initialize keeps those that fit.
    if (n != m_bbt_count) {
        for (auto& t : m_bbt) {
            HostFree(t);
            t = nullptr;
        }
    }
    m_bbt_count = n;
    for (auto& t : m_bbt)
        if (t == nullptr)
            t = reinterpret_cast<uint16_t*>(
                skip::HostPageAlloc(*this, 2 * n + 2, 0xFF, "the block tables", __LINE__, kFile));
    for (auto& p : m_bbt_page)
        if (p == nullptr)
            p = skip::HostPageAlloc(*this, m_page_buf_bytes + 100, 0xFF, "the table pages", __LINE__, kFile);
    if (m_ff_page == nullptr)
        m_ff_page = skip::HostPageAlloc(*this, m_page_buf_bytes, 0xFF, "the table pages", __LINE__, kFile);
}

void BBMgr_Skip_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    if (block != 0) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    if (page >= m_pages_per_blk) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint32_t w = EntriesPerPage();
    const uint64_t first = uint64_t(page) * w;
    // Pages beyond the table: one all-0xFF page of the scheme's own for every socket.
    if (first >= m_bbt_count) {
        mode = DATA_MODE_ALL_DUTS;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_ff_page;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_bbt_page[s];
        data[s] = buf;
        if (buf == nullptr || m_bbt[s] == nullptr) continue;
        std::memset(buf, 0xFF, m_page_buf_bytes);
        // The table pages carry the entries of logical blocks 0 to N - 1 - L, L the socket's
        // listed bad blocks; wherever those end, the rest of the pages stays 0xFF.
        const uint32_t listed = skip::Listed(*this, s);
        const uint64_t last = m_bbt_count > listed ? m_bbt_count - listed : 0;  // one past the last entry
        const uint64_t end = first + w < last ? first + w : last;
        for (uint64_t e = first; e < end; ++e) skip::PutBE16(buf + 2 * (e - first), m_bbt[s][e]);
    }
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    TablesFill();
    return stop;
}

void BBMgr_Skip_BBT::TablesFill()
{
    uint32_t phys[4];
    for (uint32_t i = 0; i < m_bbt_count; ++i) {
        BBMgr_Skip::BlockNumTranslate(i, phys, 0);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_bbt[s] != nullptr) m_bbt[s][i] = uint16_t(phys[s]);
    }
}

BBMgr_Skip_BBT::~BBMgr_Skip_BBT()
{
    for (auto& t : m_bbt) {
        HostFree(t);
        t = nullptr;
    }
    skip::HostPagesFree(*this, m_bbt_page);
    HostFree(m_ff_page);
    m_ff_page = nullptr;
}
