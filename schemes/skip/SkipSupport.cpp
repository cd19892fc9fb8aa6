// Shared pieces of the skip schemes with generated pages.
#include "schemes/skip/SkipSupport.h"

#include <cstdio>
#include <cstring>

#include "bbm/ImageRead.h"
#include "bbm/LinearSkip.h"

namespace skip {

namespace {
constexpr uint32_t kReadOp = 6;  // operation code of the socket failures found after the scan
}

uint32_t Listed(const BadBlockMgr& m, uint32_t s)
{
    if (s >= BadBlockMgr::MAX_SOCKET_NUM || m.m_bb_list[s] == nullptr) return 0;
    const uint64_t cap = uint64_t(m.m_blk_bad_max) + 1;
    return m.m_bb_listed[s] < cap ? m.m_bb_listed[s] : uint32_t(cap);
}

uint16_t ShortSockets(const BadBlockMgr& m, uint32_t block, uint64_t limit)
{
    uint16_t mask = 0;
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s)
        if (LinearSkip(block, m.m_bb_list[s], Listed(m, s), 0) >= limit) mask = uint16_t(mask | (1u << s));
    return mask;
}

bool ShortSocketsFail(BadBlockMgr& m, uint16_t mask, const char* format)
{
    bool stop = false;
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        if ((mask & (1u << s)) == 0) continue;
        if (m.m_bb_found[s] > m.m_blk_bad_max) continue;  // already failed for too many bad blocks
        char text[96];
        std::snprintf(text, sizeof text, format, int(BadBlockMgr::SocketNumChange(s + 1)));
        m.m_prog_api->Post2EvtLog(text);
        if (!m.m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1))
            stop = true;
    }
    return stop;
}

void SkipTranslateLimited(BadBlockMgr& m, uint32_t block, uint32_t phys[4], const uint64_t limit[4],
                          uint16_t line, const char* file)
{
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s)
        phys[s] = LinearSkip(block, m.m_bb_list[s], Listed(m, s), 0);
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s)
        if (phys[s] >= limit[s]) ExcErrorMsg(40, line, file, nullptr);
}

uint8_t* WorkSpaceLoad(BadBlockMgr& m, uint32_t need, uint64_t imageOffset, uint32_t length, uint16_t line,
                       const char* file)
{
    void* ws = nullptr;
    const uint32_t size = m.m_prog_api->WorkSpaceGet(&ws);
    if (ws == nullptr || size < need || need < length)
        ExcErrorMsg(545, line, file, "Work Space not large enough, check Database !!!");
    auto* area = static_cast<uint8_t*>(ws);
    bbm::ImageRead(m.m_prog_api, imageOffset, area, length, line, file);
    return area;
}

}  // namespace skip
