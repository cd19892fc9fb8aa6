// Pieces the skip schemes with generated pages share: the listed bad blocks of a socket, the
// reserve check that fails a socket whose image would not fit before a block the scheme keeps for
// itself, and the work-space copy of image bytes. Byte-order stores and host page buffers are the
// framework's (bbm/ByteOrder.h, bbm/PageUtil.h), named here as well.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/ByteOrder.h"
#include "bbm/PageUtil.h"

namespace skip {

using bbm::GetLE32;
using bbm::PutBE16;
using bbm::PutBE32;
using bbm::PutLE16;
using bbm::PutLE32;

// Entries of socket s's list that are in use (never more than a list holds: m_blk_bad_max + 1).
uint32_t Listed(const BadBlockMgr& m, uint32_t s);

// Sockets (bit i = DUT index i) on which the linear skip of `block` from block 0 lands at or
// beyond `limit`.
uint16_t ShortSockets(const BadBlockMgr& m, uint32_t block, uint64_t limit);

// Fails each socket of `mask` after the factory scan: one event-log line (`format` with the socket
// number for %d) and a failure report (operation 6, address 0, data 1). A socket that the
// framework's check has already failed for too many bad blocks is not reported twice. Returns true
// when the host answers that no socket is left.
bool ShortSocketsFail(BadBlockMgr& m, uint16_t mask, const char* format);

// Linear skip from block 0 on every socket; a result at or beyond `limit[s]` raises 40 (file, no
// text).
void SkipTranslateLimited(BadBlockMgr& m, uint32_t block, uint32_t phys[4], const uint64_t limit[4],
                          uint16_t line, const char* file);

using bbm::HostPageAlloc;
using bbm::HostPagesFree;

// The host's work space, which must hold `need` bytes (545 "Work Space not large enough, check
// Database !!!" otherwise), with `length` image bytes from `imageOffset` copied to its start (552
// "ImageBufGet Failed" when the image delivers fewer; an offset beyond 32 bits is such a failure).
uint8_t* WorkSpaceLoad(BadBlockMgr& m, uint32_t need, uint64_t imageOffset, uint32_t length, uint16_t line,
                       const char* file);

}  // namespace skip
