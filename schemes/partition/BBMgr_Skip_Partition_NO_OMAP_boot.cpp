// Skip with Partition style without OMAP boot copies (ID 149): up to 16 partitions in pages, the
// reserves of partitions 2 onward and the blocks outside all partitions switched off. Partition
// 1's reserve stays in the job, so its last logical blocks may find no good block before End; they
// are left out on that socket instead of landing on the next partition.
#include "schemes/partition/BBMgr_Skip_Partition_NO_OMAP_boot.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Partition_NO_OMAP_boot";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Partition style",
                                                         .BBUniqueID = 149,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SkipMPF_No_OMAP::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kSmpCount16Notes, kSmpPartitionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 149, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BBMgr_SkipMPF_No_OMAP::BBMgr_SkipMPF_No_OMAP(const BB_SCHEME_PARAMS& p)
    : BBMgr_SkipMPF_No_OMAP(p, {kFile, "BBMgr_SkipMPF_No_OMAP: dtor\n", kParts})
{
}

BBMgr_SkipMPF_No_OMAP::BBMgr_SkipMPF_No_OMAP(const BB_SCHEME_PARAMS& p, const Member& member)
    : BBMgr_SkipMPF(p, member),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_dev_word_size * m_spare_words),
      m_page_bytes(m_main_bytes + m_spare_bytes)
{
}

BadBlockMgr* BBMgr_SkipMPF_No_OMAP::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_SkipMPF_No_OMAP>(params);
}

void BBMgr_SkipMPF_No_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead(0);
    BlocksSwitch(1);
    TablesAlloc(m_file);
}

partition::WalkRules BBMgr_SkipMPF_No_OMAP::Rules() const
{
    partition::WalkRules r = BBMgr_SkipMPF::Rules();
    r.stop_at_end = true;
    return r;
}
