// Mixed style two-partition scheme (ID 203): image blocks 0 to 3 in the boot area, device blocks
// 0 to 7; the file-system data from image block 4 on in the partition from device block 8 on.
// Bad blocks are skipped per partition; a data block left without a device block inside its
// partition fails the socket when the tables are built.
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_PhoenixSkipType";
constexpr int kProgSectors = 1;    // sector kind: program, verify and read
constexpr uint32_t kBootEnd = 7;   // last device block of the boot area
constexpr uint32_t kBootData = 4;  // image blocks of the boot area
constexpr uint32_t kFsStart = 8;   // first device block of the file-system partition
constexpr uint32_t kSmallReserve = 20;
}  // namespace

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    explicit BBMgr_PhoenixSkipType(const BB_SCHEME_PARAMS& p) : BBMgr_Skip(p)
    {
        dbgprintf("BBMgr_PhoenixSkipType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_PhoenixSkipType>(params);
    }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_PhoenixSkipType() override
    {
        dbgprintf("BBMgr_PhoenixSkipType: dtor\n");
        partition::BlockMapsFree(*this, m_block_map);
    }

    uint32_t m_part_start[2] = {};
    uint32_t m_part_end[2] = {};
    uint32_t m_part_len[2] = {};
    uint32_t m_part_spare[2] = {};
    uint32_t m_bad_in_part[MAX_SOCKET_NUM][2] = {};
    uint32_t* m_block_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

private:
    uint32_t m_part_blocks[2] = {};  // End - Start + 1, for the shared walk
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Mixed style Multiple Partition",
                                                         .BBUniqueID = 203,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_PhoenixSkipType::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Phoenix FileSystem Partition Length",
     .Absent =
         "the device's blocks less its maximum of bad blocks less 8 (1960 with the device's own maximum)",
     .Accepted =
         "0-2040: the file system's blocks, image blocks 4 on, placed from device block 8 on (image blocks "
         "0-3 go to the boot area, device blocks 0-7); larger values stop the job with 553"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 203, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

void BBMgr_PhoenixSkipType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BadBlockMgr::Initialize();
    uint32_t len = m_dev_blocks - m_blk_bad_max - kFsStart;
    uint32_t v = len;
    if (m_prog_api->SFValueGet("Phoenix FileSystem Partition Length", &v)) len = v;
    // The file-system data must fit behind block 8 even on a device without bad blocks; a larger
    // length would also switch on sectors past the device's blocks.
    if (m_dev_blocks < kFsStart || len > m_dev_blocks - kFsStart)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"Phoenix FileSystem Partition Length\"");
    const uint32_t behind = m_dev_blocks - kFsStart - len;
    m_part_start[0] = 0;
    m_part_end[0] = kBootEnd;
    m_part_len[0] = kBootData;
    m_part_spare[0] = kBootData;
    m_part_start[1] = kFsStart;
    m_part_end[1] = m_dev_blocks - 1;
    m_part_len[1] = len;
    m_part_spare[1] = behind < kSmallReserve ? behind : m_blk_bad_max;
    for (int i = 0; i < 2; ++i) m_part_blocks[i] = m_part_end[i] - m_part_start[i] + 1;

    const uint32_t on = len + kBootData;  // logical blocks with data
    for (uint32_t b = 0; b < on; ++b) m_prog_api->SectorEnableSet(kProgSectors, b, true);
    for (uint32_t b = on; b < m_dev_blocks; ++b) m_prog_api->SectorEnableSet(kProgSectors, b, false);
    m_prog_api->SectorEnableApply();
    partition::BlockMapsAlloc(*this, m_block_map, kFile);
    if (m_dev_word_size == 2)
        m_prog_api->Post2EvtLog(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
            "function "
            "under 16bit mode.\n");
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(uint32_t logical, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_block_map[s] != nullptr && logical < m_dev_blocks ? m_block_map[s][logical] : kNoBlock;
}

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // Partition 1's walk starts at logical block 4 and overwrites the boot area's entries 4 to 7.
    static constexpr uint32_t kLogicalStart[2] = {0, kFsStart - kBootData};
    partition::WalkRules r;
    r.text = partition::ReserveText::SktLower;
    r.reserve = m_part_spare;
    r.logical_start = kLogicalStart;
    r.data_inside_end = true;
    r.end_assert = "assert failed: endPart < m_dev_blocks";
    r.start_assert = "assert failed: logBlock >= 0";
    const partition::Layout l = {2, m_part_start, m_part_end, m_part_len, m_part_blocks};
    partition::MapBlocks(*this, l, m_block_map, &m_bad_in_part[0][0], 2, r, kFile);
    return false;
}
