// Page helpers shared by the scheme families.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/DevTypes.h"

class BadBlockMgr;

// True when every one of the bytes of page reads as erased (0xFF); a null page is not blank.
// Schemes that leave erased image pages unprogrammed ask this for the whole page, main and spare
// bytes.
inline bool PageIsBlank(const uint8_t* page, size_t bytes)
{
    if (page == nullptr) return false;
    for (size_t i = 0; i < bytes; ++i)
        if (page[i] != 0xFF) return false;
    return true;
}

namespace bbm {

// The `bytes` at absolute image offset `offset` inside the host's window, or null when they do not
// lie wholly inside it (or the window is malformed).
inline uint8_t* WindowBytes(const ImagePageInfo& win, uint64_t offset, uint64_t bytes)
{
    if (win.beg_data_p == nullptr || win.end_data_p == nullptr || win.end_data_p < win.beg_data_p) return nullptr;
    const uint64_t winOff = win.Offset();
    const uint64_t winLen = uint64_t(win.end_data_p - win.beg_data_p) + 1;
    if (offset < winOff || offset - winOff > winLen || winLen - (offset - winOff) < bytes) return nullptr;
    return win.beg_data_p + (offset - winOff);
}

// Host buffer of `bytes` filled with `fill`; 553 naming `what` when the host has none.
uint8_t* HostPageAlloc(BadBlockMgr& m, uint32_t bytes, uint8_t fill, const char* what, uint16_t line,
                       const char* file);
// Frees the four per-socket pages and clears their pointers.
void HostPagesFree(BadBlockMgr& m, uint8_t* pages[4]);

// One formatted line in the host's event log (at most 127 characters).
void EventLine(BadBlockMgr& m, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace bbm
