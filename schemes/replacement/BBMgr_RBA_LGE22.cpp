// Scheme "RBALGE22" (ID 280): RBALGE25 with the numbers of a 4096-block device.
#include "schemes/replacement/BBMgr_RBA_LGE25.h"

namespace {
constexpr const char* kFile = "BBMgr_RBA_LGE22";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "RBALGE22",
                                                         .BBUniqueID = 280,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrRBALGE22::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {
    .BBUniqueID = 280, .NotOnThisDevice = "its RBA area lies beyond this device"};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BadBlockMgr* BBMgrRBALGE22::Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrRBALGE22>(params); }

const RbaMapMgr::Rules& BBMgrRBALGE22::RulesGet() const
{
    static const Rules r = rba_lge::RulesFor(kFile);
    return r;
}
