// Page helpers shared by the scheme families.
#pragma once
#include <cstddef>
#include <cstdint>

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
