// Scheme "Skip BCH24-EC" (ID 251): Skip Bad Blocks with a destructor trace of its own.
#include "bbm/BBMgr_Skip.h"
#include "ose.h"

namespace {

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_BCH24EC>(params);
    }
    ~BBMgr_Skip_BCH24EC() override { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip BCH24-EC",
                                                         .BBUniqueID = 251,
                                                         .BBFileName = "BBMgr_Skip_BCH24EC",
                                                         .fpBBSchemeCtr = &BBMgr_Skip_BCH24EC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
