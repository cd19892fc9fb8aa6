// Scheme "MTK WCT/SE2/CS5 Style V306" (ID 185).
#include "schemes/ftl/BBMgr_MTK_WCT_V306.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_WCT_V306";
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK WCT/SE2/CS5 Style V306",
                                                         .BBUniqueID = 185,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_WCT_V306::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 185, .Options = kMtkWctNotes};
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
