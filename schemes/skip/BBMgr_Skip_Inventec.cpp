// Scheme "Skip_Inventec" (ID 88): the linear skip from block 0 on every socket; blocks 0 to 9 must
// be good, and a bad one fails its socket while the factory scan reports it. In a program job the
// engine also writes its bad-block mark page into every factory bad block of this scheme's devices.
#include "bbm/LinearSkip.h"
#include "ose.h"
#include "schemes/skip/RequiredGoodArea.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Inventec";

class BBMgr_Skip_Inventec : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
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
    int ReportBadBlock(uint16_t dutMask, uint32_t block) override
    {
        return reqgood::ReportBadBlock(*this, m_req_good_start, m_req_good_count, "BBMgr_Skip_Inventec",
                                       kFile, dutMask, block);
    }
    ~BBMgr_Skip_Inventec() override { dbgprintf("BBMgr_Skip_Inventec: dtor\n"); }

    uint32_t m_req_good_start = 0;
    uint32_t m_req_good_count = 0;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip_Inventec",
                                                         .BBUniqueID = 88,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_Inventec::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
