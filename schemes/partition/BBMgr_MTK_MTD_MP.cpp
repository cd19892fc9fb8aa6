// MTK MTD multi-partition scheme (ID 213): a packed image of up to 32 partitions given in bytes,
// each placed at its own physical start; bad blocks are skipped by the framework's linear skip
// from device block 0. No tables: every translation is computed.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_MTD_MP";
constexpr int kProgSectors = 1;  // sector kind: program, verify and read
}  // namespace

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    static constexpr uint32_t kMaxParts = 32;

    explicit BBMgr_MTK_MTD_MP(const BB_SCHEME_PARAMS& p) : BadBlockMgr(p)
    {
        for (uint32_t i = 0; i < kMaxParts; ++i) m_phy_start[i] = kNoBlock;
        dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_MTK_MTD_MP>(params);
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool IsPartitionUsed(uint32_t i) const { return i < kMaxParts && m_phy_start[i] != kNoBlock; }
    ~BBMgr_MTK_MTD_MP() override { dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

    uint32_t m_phy_start[kMaxParts] = {};
    uint32_t m_data_start[kMaxParts] = {};
    uint32_t m_data_blocks[kMaxParts] = {};

private:
    // The used partition whose image blocks hold blk, or kMaxParts.
    uint32_t PartitionOf(uint32_t blk) const;
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK_MTD_MP",
                                                         .BBUniqueID = 213,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_MTD_MP::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Partition %d Physical Start",
     .Absent = "the partition is unused",
     .Accepted =
         "the partition's byte address on the device, in blocks of 131072 bytes (rounded down); every bad "
         "block from block 0 on moves it one block up; partitions that overlap stop the job with 553",
     .Numbered = "0-31"},
    {.Name = "Partition %d Data Size",
     .Absent = "0 (no data)",
     .Accepted =
         "bytes of the partition's data, which follows the data of the partitions before it in the image "
         "without padding; whole blocks of 131072 bytes count (rounded down)",
     .HasDefault = true,
     .Numbered = "0-31"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 213, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const uint64_t blockBytes = uint64_t(m_mainarea_sz_bytes) * m_pages_per_blk;
    if (blockBytes == 0 || blockBytes > 0xFFFFFFFFu)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    const uint32_t bm = uint32_t(blockBytes);
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        char key[48];
        uint32_t v = 0;
        m_data_start[i] = 0;
        m_phy_start[i] = kNoBlock;
        std::snprintf(key, sizeof key, "Partition %d Physical Start", int(i));
        if (m_prog_api->SFValueGet(key, &v)) m_phy_start[i] = v / bm;
        m_data_blocks[i] = 0;
        std::snprintf(key, sizeof key, "Partition %d Data Size", int(i));
        v = 0;
        if (m_prog_api->SFValueGet(key, &v)) m_data_blocks[i] = v / bm;
        if (i > 0) m_data_start[i] = m_data_start[i - 1] + m_data_blocks[i - 1];
        if (!IsPartitionUsed(i)) continue;
        char line[112];
        std::snprintf(line, sizeof line,
                      "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", int(i),
                      int(m_phy_start[i]), int(m_data_start[i]), int(m_data_blocks[i]));
        m_prog_api->Post2EvtLog(line);
    }
    // Two partitions whose device ranges overlap would put two image blocks on one device block.
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        if (!IsPartitionUsed(i) || m_data_blocks[i] == 0) continue;
        for (uint32_t j = i + 1; j < kMaxParts; ++j) {
            if (!IsPartitionUsed(j) || m_data_blocks[j] == 0) continue;
            const uint64_t a0 = m_phy_start[i], a1 = a0 + m_data_blocks[i];
            const uint64_t b0 = m_phy_start[j], b1 = b0 + m_data_blocks[j];
            if (a0 < b1 && b0 < a1) ExcErrorMsg(553, __LINE__, kFile, "Partition overlap.");
        }
    }
    const uint32_t n = NumBlocksProgGet();
    for (uint32_t b = 0; b < n; ++b)
        if (m_prog_api->SectorEnableGet(kProgSectors, b) && PartitionOf(b) == kMaxParts)
            m_prog_api->SectorEnableSet(kProgSectors, b, false);
    m_prog_api->SectorEnableApply();
    m_prog_api->Post2EvtLog(
        "Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    m_prog_api->Post2EvtLog("Please note FW >= 5.35.00 required!!!!\n");
}

uint32_t BBMgr_MTK_MTD_MP::PartitionOf(uint32_t blk) const
{
    for (uint32_t j = 0; j < kMaxParts; ++j)
        if (IsPartitionUsed(j) && m_data_start[j] <= blk && blk - m_data_start[j] < m_data_blocks[j])
            return j;
    return kMaxParts;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(uint32_t blk, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
    const uint32_t j = PartitionOf(blk);
    if (j == kMaxParts) {
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", int(blk));
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }
    BlockNumTranslate_Skip(m_phy_start[j] + (blk - m_data_start[j]), phys, 0);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] < m_dev_blocks) continue;
        dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n", int(blk),
                  int(s), int(phys[s]), int(m_dev_blocks));
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }
}
