// The rank rule, the scan's failed sockets and host buffers of the replacement-area schemes.
#include "schemes/replacement/ReplacementSupport.h"

#include <cstdio>
#include <cstring>

namespace repl {

namespace {
// Listed blocks c with lo <= c <= hi (bounds may lie outside the 32-bit range).
uint32_t CountIn(const BadBlockMgr::BadBlkTable* list, uint32_t count, int64_t lo, int64_t hi)
{
    uint32_t q = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t c = list[i].block;
        if (lo <= c && c <= hi) ++q;
    }
    return q;
}
}  // namespace

uint32_t Listed(const BadBlockMgr& m, uint32_t s)
{
    if (m.m_bb_list[s] == nullptr) return 0;
    const uint32_t cap = m.m_blk_bad_max + 1;
    return m.m_bb_listed[s] < cap ? m.m_bb_listed[s] : cap;
}

uint32_t Rank(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t b)
{
    return CountIn(list, count, 0, b);
}

bool OnList(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t b)
{
    for (uint32_t i = 0; i < count; ++i)
        if (list[i].block == b) return true;
    return false;
}

uint32_t RankDown(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t top, uint32_t k)
{
    if (k == 0) return BadBlockMgr::kNoBlock;
    // f = top - k - #(listed in [f, top)): each round passes over the listed blocks met so far.
    int64_t f = int64_t(top) - k;
    for (;;) {
        const int64_t next = int64_t(top) - k - CountIn(list, count, f, int64_t(top) - 1);
        if (next == f) break;
        f = next;
    }
    return f < 0 ? BadBlockMgr::kNoBlock : uint32_t(f);
}

uint32_t RankUp(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t start, uint32_t k)
{
    if (k == 0) return BadBlockMgr::kNoBlock;
    const int64_t first = int64_t(start) + k - 1;
    int64_t f = first;
    for (;;) {
        const int64_t next = first + CountIn(list, count, start, f);
        if (next == f) break;
        f = next;
    }
    return f > int64_t(0xFFFFFFFEu) ? BadBlockMgr::kNoBlock : uint32_t(f);
}

void ScanFailures::Begin(BadBlockMgr& m, bool block0Test)
{
    m_stop = false;
    m_mask = m.BadBlocksCheck(block0Test, m_stop);
}

void ScanFailures::Fail(BadBlockMgr& m, uint32_t dut, const char* text, uint16_t data)
{
    m_mask = uint16_t(m_mask | (1u << dut));
    m.m_prog_api->Post2EvtLog(text);
    if (!m.m_prog_api->SocketFailReport(AlgorithmTypes::READ, uint8_t(1u << dut), 0, data)) m_stop = true;
}

uint8_t* HostBuf(BadBlockMgr& m, uint32_t bytes, uint8_t fill, const char* text, uint16_t line,
                 const char* file)
{
    auto* p = static_cast<uint8_t*>(m.m_prog_api->HostBufAlloc(bytes));
    if (p == nullptr) ExcErrorMsg(553, line, file, text);
    std::memset(p, fill, bytes);
    return p;
}

}  // namespace repl
