// Scheme "PAN No Map style" (ID 127): the boot area's bad blocks replaced from its reserve without
// a table; a socket with more listed bad blocks than the reserve holds is failed.
#include "schemes/replacement/PanNoMap.h"

namespace {

constexpr PanNoMapMgr::Rules kRules = {
    .file = "BBMgr_PAN_No_Map", .dtor = "BBMgrPAN_No_Map: dtor\n", .boot_area_only = false};

class BBMgrPAN_No_Map : public PanNoMapMgr {
public:
    template <class... Geometry>
    explicit BBMgrPAN_No_Map(Geometry... g) : PanNoMapMgr(kRules, g...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrPAN_No_Map>(params); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "PAN No Map style",
                                                         .BBUniqueID = 127,
                                                         .BBFileName = "BBMgr_PAN_No_Map",
                                                         .fpBBSchemeCtr = &BBMgrPAN_No_Map::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
