// Scheme "Skip Bad Blocks": image block n goes, on each socket, to the n-th block that is not on
// that socket's bad-block list. Base of most skip and partition schemes.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The two-argument form translates from start block 0.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    ~BBMgr_Skip() override;
    // Linear skip from start on every socket; a result at or beyond the device end raises 40 on
    // any socket, active or not.
    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start);
};
