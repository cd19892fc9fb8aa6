// Scheme "Multi bad block scheme multi partition style" (ID 243): up to 16 partitions, each with
// one of three bad-block styles by index: keep place (partitions 0 to BBS 0: a bad block's data is
// left out on that socket), keep place by pairs (BBS 0 + 1 to BBS 1: a pair is written only when
// both blocks are good) and skip (the rest: image blocks move up past bad blocks inside the
// partition). No table of its own.
#include <cstdio>

#include "ose.h"
#include "schemes/partition_tables/MbbsPartitions.h"

namespace {
constexpr const char* kFile = "BBMgr_MBBS_MPF";

class BBMgr_MBBS_MPF : public BBMgr_MbbsPartitions {
public:
    using BBMgr_MbbsPartitions::BBMgr_MbbsPartitions;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MBBS_MPF>(params); }
    ~BBMgr_MBBS_MPF() override { dbgprintf("BBMgr_MBBS_MPF: dtor\n"); }

    void Initialize() override;
    void MapBlocks() override;
};

void BBMgr_MBBS_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    MbbsPartitionsRead(kFile, false);
    for (uint32_t j = 0; j < 2; ++j) MbbsBoundaryRead(j, kFile);
    // A pair partition of odd Size would keep a pair whose second block lies past its End.
    for (uint32_t j = m_bbs_part[0] + 1; j <= m_bbs_part[1] && j < kMaxParts; ++j) {
        if (!Defined(j) || m_part_blocks[j] % 2 == 0) continue;
        char text[64];
        std::snprintf(text, sizeof text, "Invalid setting for \"ALG_MBBS: Partition %u Size\"", unsigned(j));
        ExcErrorMsg(553, __LINE__, kFile, text);
    }
    MbbsSwitchOff();
    MbbsTablesAlloc(kFile);
    // One descriptor entry per spare word (the engine reads no further).
    DescriptorFromOptionsBuild(m_spare_words, kFile);
}

void BBMgr_MBBS_MPF::MapBlocks()
{
    // The skip partitions (also past BBS 0 when BBS 1 lies below it); this rebuilds every map.
    const uint32_t skipFrom = (m_bbs_part[1] > m_bbs_part[0] ? m_bbs_part[1] : m_bbs_part[0]) + 1;
    SkipPartitionsMap(skipFrom, kFile);
    for (uint32_t s = 0; s < kSockets; ++s) {
        FlagsBuild(s);
        // Keep place: a partition without a good block ends the style on the socket.
        for (uint32_t j = 0; j <= m_bbs_part[0] && j < kMaxParts; ++j) {
            if (!Defined(j)) continue;
            if (KeepPlaceWalk(s, j, m_part_blocks[j], false)) continue;
            partition::ReserveFail(*this, s, j, partition::ReserveText::Skt);
            break;
        }
        // Pairs: a partition without a good pair ends the style on the socket.
        for (uint32_t j = m_bbs_part[0] + 1; j <= m_bbs_part[1] && j < kMaxParts; ++j) {
            if (!Defined(j)) continue;
            if (KeepPlaceWalk(s, j, 2, true)) continue;
            partition::ReserveFail(*this, s, j, partition::ReserveText::Skt);
            break;
        }
    }
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Multi bad block scheme multi partition style",
    .BBUniqueID = 243,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_MBBS_MPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "ALG_MBBS: BBS %d partition",
     .Absent = "its own number (BBS 0: partition 0, BBS 1: partition 1)",
     .Accepted =
         "0-15 (above stops the job with 553): BBS 0 the last partition that keeps place (a bad block's data "
         "left out on that socket), BBS 1 the last that keeps place by pairs (each with an even Size, "
         "otherwise 553); the partitions after skip their bad blocks",
     .Numbered = "0-1"}};
constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(kMbbsPartitionNotes, kOwnOptions, partition::kMarkOptionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 243, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
