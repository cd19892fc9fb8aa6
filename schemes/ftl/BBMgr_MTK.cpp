// Scheme "MTK File Trans format" (ID 99).
#include "schemes/ftl/BBMgr_MTK.h"

#include "ose.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK File Trans format",
                                                         .BBUniqueID = 99,
                                                         .BBFileName = "BBMgr_MTK",
                                                         .fpBBSchemeCtr = &BBMgr_MTK::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr MtkRegionScheme::Rules kRules = {.file = "BBMgr_MTK",
                                           .flag_key = "MFlag",
                                           .max_key = nullptr,
                                           .resb_mark = false,
                                           .count_bytes = 2,
                                           .trace = true};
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
