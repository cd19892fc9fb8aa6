// Scheme "Skip_Inventec" (ID 88): the linear skip from block 0 on every socket; blocks 0 to 9 must
// be good, and a bad one fails its socket while the factory scan reports it. In a program job the
// engine also writes its bad-block mark page into every factory bad block of this scheme's devices.
#include "bbm/BadBlockMgr.h"
#include "ose.h"
#include "schemes/skip/RequiredGoodArea.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Inventec";

class BBMgr_Skip_Inventec : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_Inventec>(params);
    }

    void Initialize() override
    {
        dbgprintf("BBMgr_PalmMP::Initialize ()\n");
        BadBlockMgr::Initialize();
        if (m_spare_words != 64)
            ExcErrorMsg(553, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        m_req_good_start = 0;
        m_req_good_count = 10;
    }
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override { BlockNumTranslate(block, phys, 0); }
    uint32_t NumBlocksProgGet() override
    {
        const uint32_t usable = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < usable ? m_img_blocks : usable;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int ReportBadBlock(uint16_t dutMask, uint32_t block) override
    {
        return reqgood::ReportBadBlock(*this, m_req_good_start, m_req_good_count, "BBMgr_Skip_Inventec",
                                       kFile, dutMask, block);
    }
    ~BBMgr_Skip_Inventec() override { dbgprintf("BBMgr_Skip_Inventec: dtor\n"); }

    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
    {
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
    }

    uint32_t m_req_good_start = 0;
    uint32_t m_req_good_count = 0;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip_Inventec",
                                                         .BBUniqueID = 88,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_Inventec::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
