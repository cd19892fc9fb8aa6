// Scheme "Datalight FlashFX Pro 3.3" (ID 206): the dBBM5.00 header page.
#include "schemes/replacement/BBMgr_Datalight_v33.h"

namespace {
constexpr DbbmHeaderMgr::Rules kRules = {.file = "BBMgr_Datalight_v33",
                                         .dtor = "BBMgrDatalight_v33: dtor\n",
                                         .default_share = 24,
                                         .header_in_highest = false};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Datalight FlashFX Pro 3.3",
                                                         .BBUniqueID = 206,
                                                         .BBFileName = "BBMgr_Datalight_v33",
                                                         .fpBBSchemeCtr = &BBMgrDatalight_v33::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(dbbm::kSerialNotes, dbbm::kMaxAllowed48Notes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 206, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BBMgrDatalight_v33::BBMgrDatalight_v33(const BB_SCHEME_PARAMS& p) : DbbmHeaderMgr(kRules, p) {}

BadBlockMgr* BBMgrDatalight_v33::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgrDatalight_v33>(params);
}
