// Scheme "PAN No Map Config style" (ID 169): PAN No Map with the socket check over the boot area's
// bad blocks only, against "# of Allowable Bad Blocks in Boot Area" (default: the reserve size).
#include "schemes/replacement/PanNoMap.h"

namespace {

constexpr PanNoMapMgr::Rules kRules = {
    .file = "BBMgr_PAN_No_Map_Config", .dtor = "BBMgrPAN_No_Map_Config: dtor\n", .boot_area_only = true};

class BBMgrPAN_No_Map_Config : public PanNoMapMgr {
public:
    template <class... Geometry>
    explicit BBMgrPAN_No_Map_Config(Geometry... g) : PanNoMapMgr(kRules, g...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgrPAN_No_Map_Config>(params);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "PAN No Map Config style",
                                                         .BBUniqueID = 169,
                                                         .BBFileName = "BBMgr_PAN_No_Map_Config",
                                                         .fpBBSchemeCtr = &BBMgrPAN_No_Map_Config::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "# of Allowable Bad Blocks in Boot Area",
     .Absent = "32 (the reserve's blocks)",
     .Accepted =
         "the most bad blocks a socket may have in the boot area (blocks 0-511); a socket with more fails. "
         "Above 32, a socket whose bad user blocks outrun the reserve stops the job with 40",
     .HasDefault = true,
     .Default = 32}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 169, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
