// Skip with Partition V21 style: the SMP scheme with a special range of logical blocks that a
// partition holding it maps two device blocks at a time, skipping a pair with a bad block whole.
#pragma once
#include "schemes/partition/BBMgr_Skip_Partition.h"

class BBMgr_SkipMPF_V21 : public BBMgr_SkipMPF {
public:
    BBMgr_SkipMPF_V21(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                      uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                      uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                      uint32_t devAvailBytes, uint32_t markOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;

    uint32_t m_swp_start;  // "SWP: Special Range Start Block"
    uint32_t m_swp_end;    // "SWP: Special Range End Block" (inclusive)

protected:
    partition::WalkRules Rules() const override;
};
