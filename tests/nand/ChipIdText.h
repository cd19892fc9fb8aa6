// The ChipID bytes as the device record and the event log write them: two hex digits and a space
// per byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace chipid_text {

inline std::string Hex(const uint8_t* b, size_t n)
{
    std::string s;
    char t[4];
    for (size_t k = 0; k < n; ++k) {
        std::snprintf(t, sizeof t, "%02X ", b[k]);
        s += t;
    }
    return s;
}

}  // namespace chipid_text
