// Scheme "Skip with Required Good Blocks" (ID 94): the linear skip from block 0 on every socket; the
// required good block area comes from the job's options, and a bad block inside it fails its socket
// while the factory scan reports it.
#include "bbm/BadBlockMgr.h"
#include "ose.h"
#include "schemes/skip/RequiredGoodArea.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_RGB";

class BBMgr_Skip_RGB : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_RGB>(params); }

    void Initialize() override
    {
        dbgprintf("BBMgr_PalmMP::Initialize ()\n");
        BadBlockMgr::Initialize();
        if (m_spare_words != 64)
            ExcErrorMsg(553, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        if (!m_prog_api->SFValueGet(m_spec_func_needed_good_blk_start, &m_req_good_start))
            ExcErrorMsg(553, __LINE__, kFile,
                        "Missed Special Feature 'Required good block area: Start block'");
        if (!m_prog_api->SFValueGet(m_spec_func_needed_good_blk_size, &m_req_good_count))
            ExcErrorMsg(553, __LINE__, kFile,
                        "Missed Special Feature 'Required good block area: Number of blocks'");
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", int(m_req_good_start),
                  int(m_req_good_count));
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
        return reqgood::ReportBadBlock(*this, m_req_good_start, m_req_good_count, "BBMgr_Skip_RGB", kFile,
                                       dutMask, block);
    }
    ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
    {
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
    }

    uint32_t m_req_good_start = 0;
    uint32_t m_req_good_count = 0;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Required Good Blocks",
                                                         .BBUniqueID = 94,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_RGB::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
