// Scheme "Qualcomm MSM6100 style": the linear skip of BBMgr_Skip; base of most partition schemes.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    BBMgr_Qualcomm(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                   uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                   uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                   uint32_t devAvailBytes, uint32_t markOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
