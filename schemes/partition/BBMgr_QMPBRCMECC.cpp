// "QMP with BRCM ECC" (ID 231): the Qualcomm Multiple Partition scheme with debug lines of its own.
#include "ose.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {
class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_BRCM_ECC(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                       uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                       uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                       uint32_t devAvailBytes, uint32_t markOffset)
        : BBMgr_QualcommMPF(devBlocks, imgBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api,
                            widthBits, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes,
                            markOffset)
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_QMP_BRCM_ECC>(params);
    }
    void Initialize() override
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "QMP with BRCM ECC",
                                                         .BBUniqueID = 231,
                                                         .BBFileName = "BBMgr_QMPBRCMECC",
                                                         .fpBBSchemeCtr = &BBMgr_QMP_BRCM_ECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
