// The linear skip: the n-th good block of one socket counted from a start block. Shared by the
// skip translation of the framework, the Skip schemes and every scheme that skips along a stream.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

// Image block `block` on a socket whose bad-block list holds `count` entries (in any order):
// `block` plus the number of listed bad blocks in [start, result]. Blocks below start map to
// themselves; bad blocks beyond the listed ones are not skipped. A result that would not fit
// 32 bits is 0xFFFFFFFF.
uint32_t LinearSkip(uint32_t block, const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t start);

// The linear skip as a scheme base, under the name of the scheme that raises its errors: image
// block n goes, on each socket, to the n-th block from block 0 that is not on that socket's list.
// Base of the Skip scheme and of the skip schemes that add their own rules (descriptor, checks,
// pages) to it; it adds no members.
class BBMgr_LinearSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // The file named in the error 40 of a block beyond the device.
    virtual const char* SkipFile() const = 0;

    // The two-argument form translates from start block 0.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    // The image blocks, at most the device's blocks less the bad-block maximum.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    // Linear skip from start on every socket; a result at or beyond the device end raises 40 on
    // any socket, active or not.
    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start);
};
