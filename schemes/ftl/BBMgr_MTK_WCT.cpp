// Scheme "MTK WCT/SE2/CS5 Style" (ID 178).
#include "schemes/ftl/BBMgr_MTK_WCT.h"

#include "ose.h"

namespace {
// Registers scheme 178 with its notes and leaves the work to MtkWctScheme, which obtains this
// variant's constants through WctRules.
constexpr const char* kFile = "BBMgr_MTK_WCT";
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK WCT/SE2/CS5 Style",
                                                         .BBUniqueID = 178,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_WCT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 178, .Options = kMtkWctNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

// Selects the variant with v306 off. WctRules returns this object by reference, so it must outlive
// the managers that use it.
constexpr MtkWctScheme::Rules kRules = {.file = kFile, .v306 = false};
}  // namespace

// The manager comes from PoolConstruct, so its storage is the pool's concern and not a plain new.
BadBlockMgr* BBMgr_MTK_WCT::Construct(BB_SCHEME_PARAMS* params)
{
    BBMgr_MTK_WCT* p = PoolConstruct<BBMgr_MTK_WCT>(params);
    dbgprintf("BBMgr_MTK_WCT: ctor\n");
    return p;
}

const MtkWctScheme::Rules& BBMgr_MTK_WCT::WctRules() const
{
    return kRules;
}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT()
{
    dbgprintf("BBMgr_MTK_WCT: dtor\n");
}
