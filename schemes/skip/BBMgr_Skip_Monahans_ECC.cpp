// Scheme "Skip With Monahans ECC" (ID 192): the linear skip from block 0 on every socket; every
// page, spare bytes included, comes from the image (the scheme computes no ECC).
#include "bbm/BadBlockMgr.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Monahans_ECC";

class BBMgr_Skip_Monahans_ECC : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_Monahans_ECC>(params);
    }

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override { BlockNumTranslate(block, phys, 0); }
    uint32_t NumBlocksProgGet() override
    {
        const uint32_t usable = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < usable ? m_img_blocks : usable;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
    {
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Skip With Monahans ECC",
    .BBUniqueID = 192,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_Skip_Monahans_ECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
