// Skip Bad Blocks with logical block 0 fixed to device block 0 on every socket; logical blocks 1
// and up skip from the start block as usual (a bad block 0 among them).
#pragma once
#include "bbm/BBMgr_Skip.h"

class BlockZeroFixedSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start) override
    {
        if (block == 0) {
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = 0;
            return;
        }
        BBMgr_Skip::BlockNumTranslate(block, phys, start);
    }
};
