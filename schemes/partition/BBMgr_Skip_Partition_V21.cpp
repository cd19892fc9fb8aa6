// Skip with Partition V21 style (ID 215): the SMP scheme with pairs of device blocks in a special
// range. A pair lost to one bad block costs the reserve both of its blocks, and a data block that
// would still land past its partition's End fails the socket.
#include "schemes/partition/BBMgr_Skip_Partition_V21.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Partition_V21";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Partition V21 style",
                                                         .BBUniqueID = 215,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SkipMPF_V21::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kSwpNotes[] = {
    {.Name = "SWP: Special Range Start Block",
     .Absent = "509",
     .Accepted =
         "the first block of a range that a partition holding all of it maps two blocks at a time (a pair "
         "with a bad block is skipped whole); the range must hold an even number of blocks, else the job "
         "stops with 553",
     .HasDefault = true,
     .Default = 509},
    {.Name = "SWP: Special Range End Block",
     .Absent = "3708 (beyond this device: no partition holds the range, no pairs)",
     .Accepted = "the last block of the range (inclusive)",
     .HasDefault = true,
     .Default = 3708}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kSwpNotes, kSmpCount28Notes, kSmpPartitionNotes,
                                                       partition::kMarkOptionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 215, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kSwpStartDefault = 509;
constexpr uint32_t kSwpEndDefault = 3708;
}  // namespace

BBMgr_SkipMPF_V21::BBMgr_SkipMPF_V21(const BB_SCHEME_PARAMS& p)
    : BBMgr_SkipMPF(p, {kFile, "BBMgr_SkipMPF_V21: dtor\n", kMaxParts}),
      m_swp_start(kSwpStartDefault),
      m_swp_end(kSwpEndDefault)
{
}

BadBlockMgr* BBMgr_SkipMPF_V21::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_SkipMPF_V21>(params);
}

void BBMgr_SkipMPF_V21::Initialize()
{
    BadBlockMgr::Initialize();
    uint32_t v = kSwpStartDefault;
    m_swp_start = m_prog_api->SFValueGet("SWP: Special Range Start Block", &v) ? v : kSwpStartDefault;
    v = kSwpEndDefault;
    m_swp_end = m_prog_api->SFValueGet("SWP: Special Range End Block", &v) ? v : kSwpEndDefault;
    if (((m_swp_end - m_swp_start + 1) & 1u) != 0)
        ExcErrorMsg(553, __LINE__, kFile, "The special Range must have even number of blocks!");
    PartitionsRead(0);
    BlocksSwitch(0);
    TablesAlloc(m_file);
    DescriptorBuild();
}

partition::WalkRules BBMgr_SkipMPF_V21::Rules() const
{
    partition::WalkRules r = BBMgr_SkipMPF::Rules();
    r.pair_first = m_swp_start;
    r.pair_last = m_swp_end;
    r.data_inside_end = true;
    return r;
}
