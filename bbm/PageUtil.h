// Page helpers shared by the scheme families.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Host buffer of `bytes` filled with `fill`; 553 naming `what` when the host has none.
uint8_t* HostPageAlloc(BadBlockMgr& m, uint32_t bytes, uint8_t fill, const char* what, uint16_t line,
                       const char* file);
// Frees the four per-socket pages and clears their pointers.
void HostPagesFree(BadBlockMgr& m, uint8_t* pages[4]);

}  // namespace bbm
