// Scheme "Skip With ReedSolomonECC" (ID 242): the linear skip over the image plus one logical
// block, every page image data; it keeps the skeleton of the MTK writer schemes but computes no
// code and writes no block of its own.
#include "ose.h"
#include "schemes/skip/MtkWriterSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_With_ReedSolomonECC";

class BBMgr_Skip_With_ReedSolomonECC : public MtkWriterSkip {
public:
    explicit BBMgr_Skip_With_ReedSolomonECC(const BB_SCHEME_PARAMS& p) : MtkWriterSkip(p, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_With_ReedSolomonECC>(params);
    }

    void Initialize() override
    {
        BBMgr_Skip::Initialize();
        MarkPositionRead(0);
        ListPagesAlloc();
        m_mark_block = uint16_t(NumBlocksProgGet() - 1);
    }
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override { BlockNumTranslate(block, phys, 0); }
    void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start) override
    {
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
    }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        mode = DATA_MODE_ALL_DUTS;
    }
    bool BadBlocksReadNotify() override
    {
        const bool stop = BadBlockMgr::BadBlocksReadNotify();
        m_bSetBBTable = true;
        dbgprintf("m_bSetBBTable = %d\n", 1);
        return stop;
    }
    ~BBMgr_Skip_With_ReedSolomonECC() override { dbgprintf("BBMgr_Skip_With_ReedSolomonECC: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Skip With ReedSolomonECC",
    .BBUniqueID = 242,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_Skip_With_ReedSolomonECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
