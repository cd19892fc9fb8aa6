// The table page of the BCH-4 multi-style scheme as the device holds it, built from the format
// for the tests: table bytes (block b at byte b / 4), each 512-byte sector followed by its 8 parity
// bytes (sector s at 520 s), the signature at 2104 and the version at 2108.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ecc/EccBch4.h"

namespace mbbs {

inline std::vector<uint8_t> Bch4TablePage(const std::vector<uint32_t>& bad, const uint8_t* sig, uint8_t version)
{
    constexpr uint32_t kPage = 2112;
    std::vector<uint8_t> logical(kPage, 0xFF);
    for (uint32_t b : bad) logical[b / 4] = uint8_t(logical[b / 4] & ~(3u << (2 * (b % 4))));
    for (uint32_t s = 0; s < 4; ++s) mbbs_bch4::BCH_4bits_m13(&logical[512 * s], &logical[2048 + 8 * s], 512, 8);
    std::copy(sig, sig + 4, &logical[2104]);
    logical[2108] = version;
    std::vector<uint8_t> dev(kPage, 0xFF);
    for (uint32_t s = 0; s < 4; ++s) {
        std::copy_n(&logical[512 * s], 512, &dev[520 * s]);
        std::copy_n(&logical[2048 + 8 * s], 8, &dev[520 * s + 512]);
    }
    std::copy(&logical[2080], &logical[kPage], &dev[2080]);
    return dev;
}

}  // namespace mbbs
