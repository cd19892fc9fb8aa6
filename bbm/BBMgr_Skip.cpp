// Scheme "Skip Bad Blocks" (ID 1): the linear skip from block 0 on every socket.
#include "bbm/BBMgr_Skip.h"

#include "ose.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip Bad Blocks",
                                                         .BBUniqueID = 1,
                                                         .BBFileName = "BBMgr_Skip",
                                                         .fpBBSchemeCtr = &BBMgr_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip>(params);
}

BBMgr_Skip::~BBMgr_Skip()
{
    dbgprintf("BBMgr_Skip: dtor\n");
}
