// Scheme "Qualcomm MSM6100 style" (ID 6): the linear skip of BBMgr_Skip.
#include "bbm/BBMgr_Qualcomm.h"

#include "ose.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm MSM6100 style",
                                                         .BBUniqueID = 6,
                                                         .BBFileName = "BBMgr_Qualcomm",
                                                         .fpBBSchemeCtr = &BBMgr_Qualcomm::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Qualcomm>(params);
}

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm()
{
    dbgprintf("BBMgr_Qualcomm: dtor\n");
}
