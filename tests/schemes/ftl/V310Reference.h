// The V310 device page written out for the tests: an image page (2048 main bytes, then 64 spare
// bytes) as four sectors of 512 data and 16 spare bytes, and the sector BCH code over each.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "ecc/EccBch4.h"

namespace v310test {

inline std::vector<uint8_t> SectorLayout(const uint8_t* page)
{
    std::vector<uint8_t> out(2112);
    for (int k = 0; k < 4; ++k) {
        std::memcpy(&out[size_t(528 * k)], page + 512 * k, 512);
        std::memcpy(&out[size_t(528 * k + 512)], page + 2048 + 16 * k, 16);
    }
    return out;
}

inline std::vector<uint8_t> WithCode(std::vector<uint8_t> b)
{
    for (int k = 0; k < 4; ++k) mtk_v310::make_ecc_512_4bit_v31(&b[size_t(528 * k)]);
    return b;
}

}  // namespace v310test
