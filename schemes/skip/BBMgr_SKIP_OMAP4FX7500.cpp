// Scheme "SKIP OMAP4FX7500" (ID 228): Skip Bad Blocks with logical block 0 fixed to device block 0
// (the framework's checks fail a socket whose block 0 is bad, so the placement equals Skip's).
#include "ose.h"
#include "schemes/skip/BlockZeroFixedSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_SKIP_OMAP4FX7500";

class BBMgr_SKIP_OMAP4FX7500 : public BlockZeroFixedSkip {
public:
    using BlockZeroFixedSkip::BlockZeroFixedSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_SKIP_OMAP4FX7500>(params);
    }

    ~BBMgr_SKIP_OMAP4FX7500() override { dbgprintf("BBMgr_SKIP_OMAP4FX7500: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "SKIP OMAP4FX7500",
                                                         .BBUniqueID = 228,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SKIP_OMAP4FX7500::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
