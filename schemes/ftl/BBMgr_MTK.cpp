// Scheme "MTK File Trans format" (ID 99).
#include "schemes/ftl/BBMgr_MTK.h"

#include "ose.h"

namespace {
// Registers scheme 99 with its option notes and supplies the rule set by which MtkRegionScheme
// does the actual work. Construct creates the manager, and MtkRules hands the base class the
// constants that set this variant apart.
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK File Trans format",
                                                         .BBUniqueID = 99,
                                                         .BBFileName = "BBMgr_MTK",
                                                         .fpBBSchemeCtr = &BBMgr_MTK::Construct};
// The descriptor is a template argument, so it must remain a compile-time constant.
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// MtkRules returns a reference to this object, so it needs static storage. A null max_key means
// that this variant names no option for a block maximum.
constexpr MtkRegionScheme::Rules kRules = {.file = "BBMgr_MTK",
                                           .flag_key = "MFlag",
                                           .max_key = nullptr,
                                           .resb_mark = false,
                                           .count_bytes = 2,
                                           .trace = true};

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "MTK Partition %d MFlag",
     .Accepted = "code partition: 1 a mapping partition, other values none; file-system partition: its "
                 "logical blocks, at most 244 a region, with Start + these + the regions at most the "
                 "blocks programmed (else 553)",
     .Numbered = "1-16"}};
// Joins the notes of the shared partition options with the MFlag note, which belongs to this
// scheme.
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMtkPartitionNotes, kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 99, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BadBlockMgr* BBMgr_MTK::Construct(BB_SCHEME_PARAMS* params)
{
    BBMgr_MTK* p = PoolConstruct<BBMgr_MTK>(params);
    dbgprintf("BBMgr_MTK: ctor\n");
    return p;
}

const MtkRegionScheme::Rules& BBMgr_MTK::MtkRules() const
{
    return kRules;
}

BBMgr_MTK::~BBMgr_MTK()
{
    dbgprintf("BBMgr_MTK: dtor\n");
}
