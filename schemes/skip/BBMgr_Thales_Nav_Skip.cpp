// Scheme "Thales Navigation Skip" (ID 23): image block n goes, on every socket, to that socket's
// n-th good block counted from block 0; every page holds image data.
#include "bbm/BadBlockMgr.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Thales_Nav_Skip";

class BBMgr_Thales_Nav_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Thales_Nav_Skip>(params);
    }

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override
    {
        SkipTranslate(block, phys, 0, 0xF, __LINE__, kFile);
    }
    uint32_t NumBlocksProgGet() override
    {
        const uint32_t usable = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < usable ? m_img_blocks : usable;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Thales Navigation Skip",
                                                         .BBUniqueID = 23,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Thales_Nav_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
