// Scheme "MTK WCT/SE2/CS5 Style V306" (ID 185).
#include "schemes/ftl/BBMgr_MTK_WCT_V306.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_WCT_V306";
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK WCT/SE2/CS5 Style V306",
                                                         .BBUniqueID = 185,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_WCT_V306::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "MTK Partition %d Attribute",
     .Accepted = "bits: 0x01 mapping partition, 0x02 reserved mark, 0x04 the first file-system partition (feature "
                 "mode 1), 0x08 its block in the list's first record, 0x10 U-Image (the last code partition or the "
                 "one before a B-Image, else 553), 0x20 mapping pages from page 1 (feature mode 1), 0x40 block order "
                 "rotated (FMD5), 0x80 B-Image (only the last code partition, else 553)",
     .Numbered = kWctPartitionNumbers}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMtkWctNotes, kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 185, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr MtkWctScheme::Rules kRules = {.file = kFile, .v306 = true};
}  // namespace

BadBlockMgr* BBMgr_MTK_WCT_V306::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_MTK_WCT_V306>(params);
}

const MtkWctScheme::Rules& BBMgr_MTK_WCT_V306::WctRules() const
{
    return kRules;
}
