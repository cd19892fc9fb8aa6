// Scheme "SKIP OMAP4FX7500" (ID 228): Skip Bad Blocks with logical block 0 fixed to device block 0
// (the framework's checks fail a socket whose block 0 is bad, so the placement equals Skip's).
#include "bbm/BBMgr_Skip.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_SKIP_OMAP4FX7500";

class BBMgr_SKIP_OMAP4FX7500 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_SKIP_OMAP4FX7500>(params);
    }

    ~BBMgr_SKIP_OMAP4FX7500() override { dbgprintf("BBMgr_SKIP_OMAP4FX7500: dtor\n"); }

    // Block 0 is device block 0 on every socket; every other block skips from start.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start) override
    {
        if (block == 0) {
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = 0;
            return;
        }
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "SKIP OMAP4FX7500",
                                                         .BBUniqueID = 228,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SKIP_OMAP4FX7500::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
