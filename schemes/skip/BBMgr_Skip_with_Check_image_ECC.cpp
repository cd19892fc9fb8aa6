// Scheme "Skip with Check image ECC" (ID 254): Skip Bad Blocks with logical block 0 fixed to device
// block 0, which may be bad (logical 1 and up skip it), and the scheme-style erase.
#include "bbm/BBMgr_Skip.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_with_Check_image_ECC";

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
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

    void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start) override
    {
        if (block == 0) {
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = 0;
            return;
        }
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Skip with Check image ECC",
    .BBUniqueID = 254,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_Skip_with_Check_image_ECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
