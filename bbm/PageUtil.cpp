// Host page buffers of the schemes.
#include "bbm/PageUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"

namespace bbm {

// Wraps the manager's host memory and event log for scheme code: pages come from HostPageAlloc,
// filled with one byte value, and go back through HostPagesFree.
uint8_t* HostPageAlloc(BadBlockMgr& m, uint32_t bytes, uint8_t fill, const char* what, uint16_t line,
                       const char* file)
{
    auto* p = static_cast<uint8_t*>(m.HostAllocZeroed(bytes, what, line, file));
    std::memset(p, fill, bytes);
    return p;
}

void HostPagesFree(BadBlockMgr& m, uint8_t* pages[4])
{
    for (uint32_t s = 0; s < 4; ++s) {
        m.HostFree(pages[s]);
        // Cleared so that a second call does not free the same page again.
        pages[s] = nullptr;
    }
}

void EventLine(BadBlockMgr& m, const char* format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m.m_prog_api->Post2EvtLog(line);
}

}  // namespace bbm
