// Scheme "Skip bad blocks MLC3" (ID 139): the linear skip from block 0 on every socket; while
// programming, every page whose image data, main and spare bytes, is all 0xFF is left out (verify
// still compares it with the device).
#include "bbm/LinearSkip.h"
#include "bbm/PageUtil.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MLC3";

class BBMgr_Skip_MLC3 : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_MLC3>(params); }

    // The whole page in bytes is tested (m_page_sz_bytes: both bytes of every word on a 16-bit bus).
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        mode = DATA_MODE_ALL_DUTS;
        const AlgorithmTypes::DEV_OP_E* op = m_prog_api->CurrentDevOpGet();
        if (op == nullptr || *op != AlgorithmTypes::PROGRAM) return;
        if (!PageIsBlank(data[0], m_page_sz_bytes)) return;
        for (int s = 0; s < 4; ++s) data[s] = nullptr;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", int(block), int(page));
    }
    ~BBMgr_Skip_MLC3() override { dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip bad blocks MLC3",
                                                         .BBUniqueID = 139,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_MLC3::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
