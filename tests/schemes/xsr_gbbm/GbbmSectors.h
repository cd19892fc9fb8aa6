// The 512-byte control sectors of the GBBM and XSR schemes as the target reads them, for the
// whole jobs of those schemes: PCB sectors and the partition-information sector "XSRPARTI".
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace e2e {

using Sector = std::array<uint8_t, 512>;

struct PartOpt {
    uint32_t id, attribute, start, length;
};

inline void Le32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

inline Sector Blank()
{
    Sector s;
    s.fill(0xFF);
    return s;
}

// Header, 01 00, the named block, eight zeros, then 0xFF.
inline Sector Pcb(const char* header, uint32_t block)
{
    Sector s = Blank();
    std::memcpy(s.data(), header, 8);
    s[8] = 1;
    s[9] = 0;
    s[10] = uint8_t(block);
    s[11] = uint8_t(block >> 8);
    std::fill(s.begin() + 12, s.begin() + 20, 0);
    return s;
}

// "XSRPARTI", the version, the count, 16-byte entries, then 0xFF.
inline Sector Parti(uint32_t version, const std::vector<PartOpt>& parts)
{
    Sector s = Blank();
    std::memcpy(s.data(), "XSRPARTI", 8);
    Le32(&s[8], version);
    Le32(&s[12], uint32_t(parts.size()));
    for (size_t n = 0; n < parts.size(); ++n) {
        Le32(&s[16 + 16 * n], parts[n].id);
        Le32(&s[20 + 16 * n], parts[n].attribute);
        Le32(&s[24 + 16 * n], parts[n].start);
        Le32(&s[28 + 16 * n], parts[n].length);
    }
    return s;
}

}  // namespace e2e
