// Scheme "Skip with Check image ECC" (ID 254): Skip Bad Blocks with logical block 0 fixed to device
// block 0, which may be bad (logical 1 and up skip it), and the scheme-style erase.
#include "ose.h"
#include "schemes/skip/BlockZeroFixedSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_with_Check_image_ECC";

class BBMgr_Skip_with_Check_image_ECC : public BlockZeroFixedSkip {
public:
    using BlockZeroFixedSkip::BlockZeroFixedSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_with_Check_image_ECC>(params);
    }

    // The framework's checks without the block-0 test.
    bool BadBlocksReadNotify() override
    {
        bool stop = false;
        BadBlocksCheck(false, stop);
        return stop;
    }
    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_Skip_with_Check_image_ECC() override { dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Skip with Check image ECC",
    .BBUniqueID = 254,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_Skip_with_Check_image_ECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
