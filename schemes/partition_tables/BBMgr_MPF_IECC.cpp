// "MPF IECC" (ID 257): the QMP partition layer without a table partition, for a target that relies on
// the device's on-chip ECC from the block "Internal ECC Starting Block #" on: below it the on-chip
// ECC is off while a block is programmed and verified, from it on it is on. Every page is image data.
#include "schemes/partition_tables/QmpPartitions.h"

namespace {
constexpr const char* kFile = "BBMgr_MPF_IECC";
constexpr uint8_t kEccOn = 15;
constexpr int kTableSearchPages = 4;

class BBMgr_MPF_IECC : public BBMgr_QmpPartitions {
public:
    using BBMgr_QmpPartitions::BBMgr_QmpPartitions;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MPF_IECC>(params); }

    void Initialize() override
    {
        m_debug_level = 1;
        m_prog_api->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
        m_iecc_start = 0;
        m_prog_api->SFValueGet("Internal ECC Starting Block #", &m_iecc_start);
        Log("BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__, __TIME__, int(m_iecc_start),
            int(m_debug_level));
        BadBlockMgr::Initialize();
        m_bbt_enabled = 1;  // every used partition is an ordinary one
        PartitionsInitialize(kFile);
    }

    uint8_t QueryExpOnChipECCState(int block) override { return uint32_t(block) < m_iecc_start ? 0 : kEccOn; }

    // The scheme reads no table back: the factory marks decide (a table style without table pages
    // would fail every socket).
    int BB_QueryStyle() override { return BBMARK_DEFAULT; }
    int BB_TableQueryPage(int index, int& block, int& page) override
    {
        if (index < 0 || index >= kTableSearchPages) return 0;
        block = int(m_dev_blocks) - kTableSearchPages + index;
        page = 0;
        return 1;
    }

    uint32_t m_iecc_start = 0;  // first logical block written with the on-chip ECC on
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MPF IECC",
                                                         .BBUniqueID = 257,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MPF_IECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "Internal ECC Starting Block #",
     .Absent = "0 (the on-chip ECC on for every block)",
     .Accepted = "any block: the blocks below it are programmed and verified with the device's on-chip ECC off, the "
                 "others with it on",
     .HasDefault = true},
    {.Name = "Debug Messages in Eventlog", .Absent = "1 (shown only in the scheme's first log line)"}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(partition::kQmpLayerPartitionNotes,
                                                       partition::kQmpLayerEndNote, partition::kMarkOptionNotes,
                                                       kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 257, .Options = kOptions, .Sample = partition::kQmpUnusedSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
