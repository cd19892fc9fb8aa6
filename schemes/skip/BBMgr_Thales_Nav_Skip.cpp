// Scheme "Thales Navigation Skip" (ID 23): image block n goes, on every socket, to that socket's
// n-th good block counted from block 0; every page holds image data.
#include "bbm/LinearSkip.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Thales_Nav_Skip";

class BBMgr_Thales_Nav_Skip : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Thales_Nav_Skip>(params);
    }

    ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Thales Navigation Skip",
                                                         .BBUniqueID = 23,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Thales_Nav_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
