// Pieces every replacement-area scheme shares: the rank rule that gives a socket's bad blocks their
// replacements from a pool, the sockets failed at one scan, the translation step that keeps failed
// and inactive sockets on the block itself, and host buffers with a scheme's own failure text.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace repl {

// Entries of DUT index s's list in use (never more than a list holds: m_blk_bad_max + 1).
uint32_t Listed(const BadBlockMgr& m, uint32_t s);

// Rank of block b on a list: the number of listed entries at or below b (from 1 for a listed one).
uint32_t Rank(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t b);

// True when block b is one of the list's first count entries.
bool OnList(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t b);

// The k-th block (k from 1), counting down from top - 1, that is not on the list. kNoBlock when
// fewer than k such blocks lie below top (the count would pass block 0).
uint32_t RankDown(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t top, uint32_t k);

// The k-th block (k from 1), counting up from start, that is not on the list. kNoBlock when it
// would not fit 32 bits.
uint32_t RankUp(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t start, uint32_t k);

// The sockets failed at one scan: those the framework's check reported and those the scheme
// reports itself. Begin starts every scan afresh.
class ScanFailures {
public:
    // Runs the framework's check (BadBlocksCheck) and takes the sockets it reported.
    void Begin(BadBlockMgr& m, bool block0Test = true);
    // Posts `text` to the event log and reports DUT index `dut` failed (operation 6, its bit,
    // address 0, `data`).
    void Fail(BadBlockMgr& m, uint32_t dut, const char* text, uint16_t data = 1);
    uint16_t Mask() const { return m_mask; }
    bool Failed(uint32_t dut) const { return (m_mask >> dut & 1u) != 0; }
    // True when a report was answered false: no socket is left.
    bool Stop() const { return m_stop; }

private:
    uint16_t m_mask = 0;
    bool m_stop = false;
};

// The device block of `block` on each socket. Failed and inactive sockets keep the block itself;
// every other socket takes mapOf(dut), and a result at or beyond m_dev_blocks there raises 40 with
// `text` (null: none) at line and file.
template <class MapOf>
void TranslateServed(BadBlockMgr& m, uint16_t failed, uint32_t block, uint32_t phys[4], MapOf&& mapOf,
                     uint16_t line, const char* file, const char* text = nullptr)
{
    const uint16_t served = uint16_t(ActiveDUTMaskGet() & ~failed);
    for (uint32_t d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d)
        phys[d] = (served >> d & 1u) ? mapOf(d) : block;
    for (uint32_t d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d)
        if ((served >> d & 1u) && phys[d] >= m.m_dev_blocks) ExcErrorMsg(40, line, file, text);
}

// Host buffer of `bytes` filled with `fill`; a null answer raises 553 `text` at line and file.
uint8_t* HostBuf(BadBlockMgr& m, uint32_t bytes, uint8_t fill, const char* text, uint16_t line,
                 const char* file);

}  // namespace repl
