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
