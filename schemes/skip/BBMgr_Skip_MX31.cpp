// Scheme "Skip_MX31" (ID 134): per-socket block tables with the DPS area of the image patched per
// socket into pages 0-7 of the four top blocks (24-bit sector parity and 10-bit spare codes).
#include "schemes/skip/BBMgr_Skip_MX31.h"

#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_None.h"
#include "bbm/PartitionMap.h"
#include "ose.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MX31";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip_MX31",
                                                         .BBUniqueID = 134,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_MX31::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 134, .Options = kMarkerOffset48Notes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kSectorBytes = 528;

uint32_t PageByte(uint32_t t)
{
    return dps::PageByte(t, kSectorBytes);
}
}  // namespace

BBMgr_Skip_MX31::BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& p)
    : BBMgr_Skip(p),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_dev_word_size * m_spare_words),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_block_bytes(m_page_bytes * m_pages_per_blk),
      m_block_map{nullptr, nullptr, nullptr, nullptr},
      m_dps_entries{},
      m_work_space(nullptr)
{
    uint32_t v = 0;
    if (m_prog_api->SFValueGet("Bad Block Marker Offset", &v) && v == 1) {
        if (m_page_size != 2048)
            ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = 48;
    }
}

BadBlockMgr* BBMgr_Skip_MX31::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip_MX31>(params);
}

void BBMgr_Skip_MX31::Initialize()
{
    BadBlockMgr::Initialize();
    // The area's eight pages and the controller's 528-byte sectors assume 2048 + 64-byte pages.
    if (m_main_bytes != 2048 || m_spare_bytes != 64)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    if (m_dev_blocks < m_blk_bad_max + 8)
        ExcErrorMsg(553, __LINE__, kFile, "device too small for the DPS area");
    partition::BlockMapsAlloc(*this, m_block_map, kFile);

    // The m_blk_bad_max blocks below the top four are the reserve for bad blocks.
    const uint32_t reserveStart = m_dev_blocks - m_blk_bad_max - 4;
    for (uint32_t i = 0; i < m_dev_blocks; ++i)
        m_prog_api->SectorEnableSet(1, i, i < reserveStart || i >= m_dev_blocks - 4);
    m_prog_api->SectorEnableApply();

    m_work_space = nullptr;
    m_work_space =
        skip::WorkSpaceLoad(*this, kAreas * kAreaBytes, uint64_t(m_block_bytes) * (m_dev_blocks - 4),
                            kAreaBytes, __LINE__, kFile);
    if (std::memcmp(m_work_space, dps::kSignature, 4) != 0) ExcErrorMsg(40, __LINE__, kFile, nullptr);

    for (uint32_t j = 0; j < dps::kEntries; ++j) {
        DpsEntry& e = m_dps_entries[j];
        e.kind = skip::GetLE32(m_work_space + PageByte(dps::EntryKind(j)));
        e.block = skip::GetLE32(m_work_space + PageByte(dps::EntryBlock(j)));
        if (e.kind != dps::kEntryKindUnused && e.block >= m_dev_blocks) {
            char text[96];
            std::snprintf(text, sizeof text, "DPS table entry %u names block %u beyond the device",
                          unsigned(j), unsigned(e.block));
            ExcErrorMsg(552, __LINE__, kFile, text);
        }
    }
    for (uint32_t n = 1; n < kAreas; ++n) std::memcpy(Area(n), Area(0), kAreaBytes);
}

void BBMgr_Skip_MX31::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_block_map[s] != nullptr && block < m_dev_blocks ? m_block_map[s][block] : kNoBlock;
}

uint32_t BBMgr_Skip_MX31::NumBlocksProgGet()
{
    return m_dev_blocks;
}

uint32_t BBMgr_Skip_MX31::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_Skip_MX31::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                  ImagePageInfo& win)
{
    if (block >= m_dev_blocks - 4 && block < m_dev_blocks && page < kAreaPages && m_work_space != nullptr) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Area(s + 1) + page * m_page_bytes;
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
}

void BBMgr_Skip_MX31::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_work_space == nullptr) return;
    for (uint32_t n = 1; n < kAreas; ++n) std::memcpy(Area(n), Area(0), kAreaBytes);
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_work_space == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_work_space != NULL");
    dps::BlockMapsBuild(*this, m_block_map);

    const uint32_t reserveStart = m_dev_blocks - m_blk_bad_max - 4;

    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* area = Area(s + 1);
        skip::PutLE32(area + PageByte(dps::kBlockWord), m_block_map[s][reserveStart]);
        skip::PutLE32(area + PageByte(dps::kBadCount), skip::Listed(*this, s));
        for (uint32_t j = 0; j < dps::kEntries; ++j) {
            const DpsEntry& e = m_dps_entries[j];
            if (e.kind == dps::kEntryKindUnused) continue;
            skip::PutLE32(area + PageByte(dps::EntryBlock(j)), m_block_map[s][e.block]);
        }
        for (uint32_t n = 0; n < kCodedSectors; ++n) {
            uint8_t* sector = area + n * (m_page_bytes / 4);
            dps::SectorParityStore(sector);
            dps::SpareCodeStore(sector);
        }
    }
    return false;
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31()
{
    dbgprintf("BBMgr_Skip_MX31: dtor\n");
    partition::BlockMapsFree(*this, m_block_map);
}
