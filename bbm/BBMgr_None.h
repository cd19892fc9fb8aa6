// Scheme "None": the image block for block on every socket, bad blocks ignored.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
               uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
               uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
               uint32_t devAvailBytes, uint32_t markOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};
