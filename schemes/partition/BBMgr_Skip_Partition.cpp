// Skip with Partition style (ID 66): partitions in pages counted by "SMP Partition Number", bad
// blocks skipped per socket inside each partition, reserves and outside blocks switched off,
// 64-entry special mark descriptor. The steps here serve the whole SMP family.
#include "schemes/partition/BBMgr_Skip_Partition.h"

#include <array>
#include <cstdio>

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Partition";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Partition style",
                                                         .BBUniqueID = 66,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SkipMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kSmpCount28Notes, kSmpPartitionNotes, partition::kMarkOptionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 66, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr const char* kNumName = "SMP Partition Number";
constinit const std::array<partition::KeyText, BBMgr_SkipMPF::kMaxParts> kSmpKeys =
    partition::KeyTexts<BBMgr_SkipMPF::kMaxParts>("SMP", 1);
}  // namespace

BBMgr_SkipMPF::BBMgr_SkipMPF(const BB_SCHEME_PARAMS& p)
    : BBMgr_SkipMPF(p, {kFile, "BBMgr_SkipMPF: dtor\n", kMaxParts})
{
}

BBMgr_SkipMPF::BBMgr_SkipMPF(const BB_SCHEME_PARAMS& p, const Member& member)
    : BBMgr_PartitionMapped(p),
      m_part_num(0),
      m_part_spare{},
      m_num_name(kNumName),
      m_len_names{},
      m_start_names{},
      m_end_names{},
      m_file(member.file),
      m_dtor_text(member.dtor_text),
      m_max_parts(member.max_parts < kMaxParts ? member.max_parts : kMaxParts)
{
}

BadBlockMgr* BBMgr_SkipMPF::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_SkipMPF>(params);
}

void BBMgr_SkipMPF::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead(0);
    BlocksSwitch(0);
    TablesAlloc(m_file);
    DescriptorBuild();
}

void BBMgr_SkipMPF::PartitionsRead(uint32_t firstLengthChecked)
{
    for (uint32_t i = 0; i < m_max_parts; ++i) {
        m_start_names[i] = kSmpKeys[i].start;
        m_end_names[i] = kSmpKeys[i].end;
        m_len_names[i] = kSmpKeys[i].length;
    }
    m_num_name = kNumName;
    uint32_t n = 0;
    SFValueGetPrivate(m_num_name, &n, __LINE__, m_file);
    // The arrays hold m_max_parts partitions; a larger count would run past them.
    if (n > m_max_parts) {
        m_part_num = 0;
        ExcErrorMsg(553, __LINE__, m_file, "Invalid setting for \"SMP Partition Number\"");
    }
    m_part_num = n;
    const partition::KeySet keys = {
        .prefix = "SMP", .first_number = 1, .count = n, .mandatory = true, .unit = partition::Unit::Pages};
    partition::OptionsRead(*this, keys, PartLayout(), m_file);
    // A Length beyond the span would make the reserve count wrap and switch off blocks of other
    // partitions.
    for (uint32_t i = firstLengthChecked; i < n; ++i)
        if (int64_t(m_part_len[i]) > int64_t(m_part_end[i]) - int64_t(m_part_start[i]) + 1)
            ExcErrorMsg(553, __LINE__, m_file, "Partition length exceeds partition size.");
}

void BBMgr_SkipMPF::BlocksSwitch(uint32_t firstReserve)
{
    partition::SwitchOffReserves(*this, PartLayout(), m_part_spare, firstReserve);
    partition::SwitchOffOutside(*this, PartLayout());
    m_prog_api->SectorEnableApply();
}

partition::WalkRules BBMgr_SkipMPF::Rules() const
{
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    return r;
}

BBMgr_SkipMPF::~BBMgr_SkipMPF()
{
    dbgprintf("%s", m_dtor_text);
}

void BBMgr_SkipMPF::MapBlocks()
{
    TablesBuild(Rules(), m_file, m_part_num);
}
