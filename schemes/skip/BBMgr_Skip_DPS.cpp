// Scheme "Skip with DPS" (ID 84): linear skip with the DPS boot table patched per socket into
// page 0 of the four top blocks, and a special bad-block-mark descriptor (spare bytes 0 and 53).
#include "schemes/skip/BBMgr_Skip_DPS.h"

#include <cstring>

#include "ose.h"
#include "schemes/skip/DpsBootTable.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_DPS";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with DPS",
                                                         .BBUniqueID = 84,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_DPS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr uint32_t kSectors = 4;

uint32_t PageByte(uint32_t t)
{
    return dps::PageByte(t, BBMgr_Skip_DPS::kSectorBytes);
}
}  // namespace

const char* BBMgr_Skip_DPS::SkipFile() const
{
    return kFile;
}

BadBlockMgr* BBMgr_Skip_DPS::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip_DPS>(params);
}

void BBMgr_Skip_DPS::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_special_bbmark == nullptr) {
        m_special_bbmark = static_cast<uint16_t*>(
            HostAllocZeroed(kMarkEntries * 2, "the special bad block mark", __LINE__, kFile));
        if (m_dev_word_size != 1)
            ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        m_special_bbmark[0] = 3;   // spare byte 0, low byte, AND
        m_special_bbmark[53] = 3;  // spare byte 53: byte 5 of the fourth sector's spare bytes
        m_special_bbmark[54] = 15;
    }
    // The boot table's sectors and the descriptor assume 2048 + 64-byte pages.
    if (m_mainarea_sz_bytes != 2048 || m_spare_sz_bytes != 64)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    for (auto& p : m_dps_page) {
        if (p != nullptr) continue;
        p = static_cast<uint8_t*>(m_prog_api->HostBufAlloc(m_page_buf_bytes));
        if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "Allocation of DPS Failed.");
    }
}

uint32_t BBMgr_Skip_DPS::NumBlocksReadGet()
{
    const uint32_t n = NumBlocksProgGet();
    return n > kDpsBlocks ? n - kDpsBlocks : 0;
}

uint32_t BBMgr_Skip_DPS::DpsFirstBlock()
{
    const uint32_t n = NumBlocksProgGet();
    return n > kDpsBlocks ? n - kDpsBlocks : 0;
}

void BBMgr_Skip_DPS::BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
{
    const uint32_t n = NumBlocksProgGet();
    if (block < DpsFirstBlock() || block >= n) {
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
        return;
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = dps::TopGoodBlock(m_bb_list[s], skip::Listed(*this, s), m_dev_blocks, n - block);
}

void BBMgr_Skip_DPS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    mode = DATA_MODE_ALL_DUTS;
    if (block < DpsFirstBlock() || page != 0) return;
    mode = DATA_MODE_PER_DUT;
    uint8_t* image = data[0];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_dps_page[s];
        if (buf == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_dps_page != NULL");
        std::memcpy(buf, image, m_page_buf_bytes);
        DpsPagePatch(s, buf);
        data[s] = buf;
    }
}

void BBMgr_Skip_DPS::DpsPagePatch(uint32_t s, uint8_t* page)
{
    const BadBlkTable* list = m_bb_list[s];
    const uint32_t c = skip::Listed(*this, s);

    // The block word moves up past every listed bad block at or below it.
    uint32_t v = skip::GetLE32(page + PageByte(dps::kBlockWord));
    for (uint32_t j = 0; j < c && list[j].block <= v; ++j) ++v;
    skip::PutLE32(page + PageByte(dps::kBlockWord), v);
    skip::PutLE32(page + PageByte(dps::kBadCount), c);

    uint32_t e[dps::kEntries];
    for (uint32_t j = 0; j < dps::kEntries; ++j) e[j] = skip::GetLE32(page + PageByte(dps::EntryBlock(j)));
    // The leading run of strictly ascending entries (at most 14) is moved up; entry 15 moves down.
    uint32_t n = 14;
    for (uint32_t j = 1; j <= 14; ++j) {
        if (e[j] <= e[j - 1]) {
            n = j;
            break;
        }
    }
    for (uint32_t l = 0; l < c; ++l)
        for (uint32_t k = 0; k < n; ++k)
            if (list[l].block <= e[k]) ++e[k];
    for (uint32_t l = c; l-- > 0;)
        if (list[l].block >= e[15]) --e[15];
    for (uint32_t k = 0; k < n; ++k) skip::PutLE32(page + PageByte(dps::EntryBlock(k)), e[k]);
    skip::PutLE32(page + PageByte(dps::EntryBlock(15)), e[15]);

    for (uint32_t q = 0; q < kSectors; ++q) dps::SectorParityStore(page + q * kSectorBytes);
}

void BBMgr_Skip_DPS::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    DATA_MODE_E mode;
    uint8_t* ptrs[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(block, page, mode, ptrs, win);
    data = ptrs[0];
}

bool BBMgr_Skip_DPS::HasSpecialBBmark()
{
    return true;
}

uint16_t* BBMgr_Skip_DPS::GetSpecialBBmark()
{
    return m_special_bbmark;
}

BBMgr_Skip_DPS::~BBMgr_Skip_DPS()
{
    dbgprintf("BBMgr_Skip_DPS: dtor\n");
    skip::HostPagesFree(*this, m_dps_page);
    HostFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}
