// Scheme "Skip With Monahans ECC" (ID 192): the linear skip from block 0 on every socket; every
// page, spare bytes included, comes from the image (the scheme computes no ECC).
#include "bbm/LinearSkip.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Monahans_ECC";

class BBMgr_Skip_Monahans_ECC : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_Monahans_ECC>(params);
    }

    ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Skip With Monahans ECC",
    .BBUniqueID = 192,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_Skip_Monahans_ECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
