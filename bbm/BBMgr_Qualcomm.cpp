// Scheme "Qualcomm MSM6100 style" (ID 6): the linear skip of BBMgr_Skip.
#include "bbm/BBMgr_Qualcomm.h"

#include "ose.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm MSM6100 style",
                                                         .BBUniqueID = 6,
                                                         .BBFileName = "BBMgr_Qualcomm",
                                                         .fpBBSchemeCtr = &BBMgr_Qualcomm::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace

BBMgr_Qualcomm::BBMgr_Qualcomm(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock,
                               uint32_t maxBad, uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api,
                               uint8_t widthBits, uint32_t dieDevStart, uint32_t dieImgStart,
                               uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes,
                               uint32_t markOffset)
    : BBMgr_Skip(devBlocks, imgBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api, widthBits,
                 dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes, markOffset)
{
}

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Qualcomm>(params);
}

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm()
{
    dbgprintf("BBMgr_Qualcomm: dtor\n");
}
