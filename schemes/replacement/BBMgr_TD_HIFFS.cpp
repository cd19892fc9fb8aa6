// Scheme "MTK_MTD_MP" (ID 214): TD HiFFS reserve with two map sectors.
#include "schemes/replacement/BBMgr_TD_HIFFS.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ose.h"
#include "schemes/replacement/HiffsMap.h"
#include "schemes/replacement/ReplacementSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_TD_HIFFS";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK_MTD_MP",
                                                         .BBUniqueID = 214,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_TD_HIFFS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The engine's maximum of bad blocks sizes the scheme's reserve and map.
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "BB: max allowed",
     .Absent = "the device's maximum (80): the reserve is the top 82 blocks, its lowest two the map blocks",
     .Accepted = "0-120: the reserve is this plus the 2 map blocks at the device's top, all within the image (else "
                 "553); 121-2047 stop the job with 553"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 214, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kProgSectors = 1;

uint8_t* HeapPage(uint32_t bytes)
{
    auto* p = new (std::nothrow) uint8_t[bytes];
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "Not enough memory for the map pages");
    return p;
}
}  // namespace

void BBMgr_TD_HIFFS::CtorTrace() { dbgprintf("BBMgr_TD_HIFFS: ctor\n"); }

BadBlockMgr* BBMgr_TD_HIFFS::Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_TD_HIFFS>(params); }

void BBMgr_TD_HIFFS::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_Map_Buf_1[s] == nullptr) m_Map_Buf_1[s] = HeapPage(m_page_buf_bytes);
        if (m_Map_Buf_2[s] == nullptr) m_Map_Buf_2[s] = HeapPage(m_page_buf_bytes);
        std::memset(m_Map_Buf_1[s], 0xFF, m_page_buf_bytes);
        std::memset(m_Map_Buf_2[s], 0xFF, m_page_buf_bytes);
    }
    if (m_blk_bad_max > hiffs::kEntries) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                      int(m_blk_bad_max));
        m_prog_api->Post2EvtLog(text);
        ExcErrorMsg(553, __LINE__, kFile, "Too many bad block allowed");
    }
    // The map page is one 512-byte sector; the reserve must lie inside the image's blocks.
    const uint32_t prog = NumBlocksProgGet();
    if (m_page_buf_bytes < hiffs::kSectorBytes || prog < m_blk_bad_max + 2 || m_dev_blocks < m_blk_bad_max + 2)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    m_Map_LogBlk_1 = prog - m_blk_bad_max - 1;
    m_Map_LogBlk_2 = prog - m_blk_bad_max - 2;
    char text[200];
    std::snprintf(text, sizeof text,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                  "empty in your data file\n",
                  int(m_Map_LogBlk_1), int(m_Map_LogBlk_2));
    m_prog_api->Post2EvtLog(text);
    m_Rsv_StartBlk = m_dev_blocks - m_blk_bad_max - 2;
    // The reserve's other blocks take no image data: they are the replacements.
    for (uint32_t b = m_Rsv_StartBlk; b < prog; ++b)
        if (b != m_Map_LogBlk_1 && b != m_Map_LogBlk_2) m_prog_api->SectorEnableSet(int(kProgSectors), b, false);
    m_prog_api->SectorEnableSet(int(kProgSectors), m_Map_LogBlk_1, true);
    m_prog_api->SectorEnableSet(int(kProgSectors), m_Map_LogBlk_2, true);
    m_prog_api->SectorEnableApply();
}

uint32_t BBMgr_TD_HIFFS::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

bool BBMgr_TD_HIFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const uint32_t R = m_Rsv_StartBlk;
    BlockNumTranslate_Skip(R + 1, m_Map_PhyBlk_1, R);
    BlockNumTranslate_Skip(R, m_Map_PhyBlk_2, R);
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_1[0]),
              unsigned(m_Map_PhyBlk_1[1]), unsigned(m_Map_PhyBlk_1[2]), unsigned(m_Map_PhyBlk_1[3]));
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_2[0]),
              unsigned(m_Map_PhyBlk_2[1]), unsigned(m_Map_PhyBlk_2[2]), unsigned(m_Map_PhyBlk_2[3]));
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) SectorsBuild(s);
    return false;
}

void BBMgr_TD_HIFFS::SectorsBuild(uint32_t s)
{
    const uint32_t R = m_Rsv_StartBlk, n = repl::Listed(*this, s);
    BadBlkTable* list = m_bb_list[s];
    uint32_t entry[hiffs::kEntries];
    for (uint32_t j = 0; j < hiffs::kEntries; ++j) entry[j] = j < m_blk_bad_max + 2 ? hiffs::kFree : hiffs::kNone;
    auto set = [&](uint32_t block, uint32_t value) {
        if (block >= R && block - R < hiffs::kEntries) entry[block - R] = value;
    };
    set(m_Map_PhyBlk_1[s], hiffs::kMapBlock);
    set(m_Map_PhyBlk_2[s], hiffs::kMapBlock);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t B = list[j].block;
        if (B >= R) {
            list[j].aux = B;
            set(B, hiffs::kBad);
            continue;
        }
        // The highest good block below the previous replacement.
        uint32_t c = j == 0 ? m_dev_blocks - 1 : list[j - 1].aux - 1;
        for (uint32_t k = n; k-- > 0;)
            if (c == list[k].block) --c;
        list[j].aux = c;
        set(c, B);
    }
    hiffs::SectorWrite(m_Map_Buf_2[s], 1, 0, [&](uint32_t j) { return entry[j]; });
    hiffs::SectorWrite(m_Map_Buf_1[s], 0, 0, [&](uint32_t j) { return entry[j]; });
}

void BBMgr_TD_HIFFS::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = block;
        const uint32_t n = repl::Listed(*this, s);
        for (uint32_t j = 0; j < n; ++j)
            if (m_bb_list[s][j].block == block) {
                phys[s] = m_bb_list[s][j].aux;
                break;
            }
        if (block == m_Map_LogBlk_1) phys[s] = m_Map_PhyBlk_1[s];
        if (block == m_Map_LogBlk_2) phys[s] = m_Map_PhyBlk_2[s];
    }
}

void BBMgr_TD_HIFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (page != 0 || (block != m_Map_LogBlk_1 && block != m_Map_LogBlk_2)) return;
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = block == m_Map_LogBlk_1 ? m_Map_Buf_1[s] : m_Map_Buf_2[s];
}

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS()
{
    dbgprintf("BBMgr_TD_HIFFS: dtor\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        delete[] m_Map_Buf_1[s];
        delete[] m_Map_Buf_2[s];
        m_Map_Buf_1[s] = m_Map_Buf_2[s] = nullptr;
    }
}
