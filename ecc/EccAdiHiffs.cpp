// ADI HiFFS spare-area codes.
#include "EccAdiHiffs.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "PairParity.h"

using ecc::PairBit;
using namespace ecc::pair_bit;

namespace {

// Address bit numbers: c0-c2 are A0-A2, b0-b8 are A3-A11.
constexpr unsigned B(unsigned k)
{
    return 3 + k;
}
constexpr unsigned C(unsigned k)
{
    return k;
}

// Four pairs per byte, the first pair in bits 7 (P1) and 6 (P0), all complemented.
constexpr std::array<PairBit, 24> Layout(const unsigned (&order)[12])
{
    std::array<PairBit, 24> l{};
    for (unsigned byte = 0; byte < 3; ++byte) {
        for (unsigned q = 0; q < 4; ++q) {
            const unsigned a = order[4 * byte + q];
            const unsigned hi_bit = 7 - 2 * q;
            l[8 * byte + hi_bit] = NHi(a);
            l[8 * byte + hi_bit - 1] = NLo(a);
        }
    }
    return l;
}
constexpr unsigned kOrder8[12] = {B(5), B(4), B(3), B(2), C(0), B(8), B(7), B(6), B(1), B(0), C(2), C(1)};
constexpr unsigned kOrder16[12] = {B(6), B(5), B(4), B(3), C(1), C(0), B(8), B(7), B(2), B(1), B(0), C(2)};
constexpr std::array<PairBit, 24> kLayout8 = Layout(kOrder8);
constexpr std::array<PairBit, 24> kLayout16 = Layout(kOrder16);

unsigned Par(uint32_t v)
{
    return unsigned(std::popcount(v) & 1);
}

}  // namespace

namespace adi_hiffs {

void MakeECC(const uint8_t* data, uint8_t* out, uint8_t dev_word_size)
{
    ecc::PackCode(ecc::PairsOf(data, 512), dev_word_size == 1 ? kLayout8.data() : kLayout16.data(), 3, out);
}

void ECC_SpareGen(const uint8_t* tag, uint8_t* out)
{
    const uint32_t w =
        uint32_t(tag[0]) | uint32_t(tag[1]) << 8 | uint32_t(tag[2]) << 16 | uint32_t(tag[3]) << 24;
    const uint32_t x = (w & 0xFFFFu) ^ (w >> 16);
    const unsigned b0 = Par(x & 0x993C) << 5 | Par(x & 0x3E8A) << 4 | Par(x & 0xEE60) << 3 |
                        Par(x & 0xE1D1) << 2 | Par(x & 0x13C7) << 1 | Par(x & 0x443F);
    const unsigned c2 = Par(w & 0xFFFFu), c1 = Par(w >> 16), s = c1 ^ c2;
    const unsigned b1 = c2 << 5 | c1 << 4 | s << 1 | s;
    unsigned zeros = 0;
    for (unsigned i = 0; i < 6; ++i) zeros += 8 - unsigned(std::popcount(unsigned(tag[i])));
    out[0] = uint8_t(~b0);
    out[1] = uint8_t(~b1);
    out[2] = uint8_t(zeros);
}

void SetSpareAreaValues(const uint8_t* page, uint8_t* spare, uint8_t dev_word_size)
{
    uint8_t code[3] = {0xFF, 0xFF, 0xFF};
    MakeECC(page, code, dev_word_size);
    std::memset(spare, 0xFF, 8);
    std::memcpy(spare + 8, code, 3);
    uint8_t tag_code[3];
    ECC_SpareGen(spare + 2, tag_code);
    spare[11] = tag_code[0];
    spare[12] = tag_code[1];
    spare[13] = 0xFF;
    spare[14] = tag_code[2];
    spare[15] = 0xFF;
}

void SwapEndianBuff(uint8_t* buffer, uint32_t bytes, int type)
{
    if (type == 2) {
        for (uint32_t i = 0; i + 2 <= bytes; i += 2) std::swap(buffer[i], buffer[i + 1]);
    } else if (type == 4) {
        for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
            std::swap(buffer[i], buffer[i + 3]);
            std::swap(buffer[i + 1], buffer[i + 2]);
        }
    }
}

}  // namespace adi_hiffs
