// Non-reflected (most-significant-bit-first) CRC-32 with the polynomial 0x04C11DB7, as list pages
// and boot headers of some targets carry it (the CRC-32/BZIP2 family).
//
// The table is generated at compile time: entry i = i << 24 shifted eight times, XORed with the
// polynomial whenever the bit shifted out was 1. The update is the plain table form
//   crc = (crc << 8) ^ table[(crc >> 24) ^ byte]
// on the raw register (no initial value, no final inversion), so each format's own conventions stay
// visible at the call site; Crc32MsbFirst gives the published CRC-32/BZIP2.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace ecc {

constexpr std::array<uint32_t, 256> MsbFirstCrcTable(uint32_t poly)
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ poly : c << 1;
        t[i] = c;
    }
    return t;
}

inline constexpr std::array<uint32_t, 256> kCrc32MsbTable = MsbFirstCrcTable(0x04C11DB7u);

// Raw register update over n bytes.
constexpr uint32_t Crc32MsbUpdate(uint32_t crc, const uint8_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCrc32MsbTable[((crc >> 24) ^ data[i]) & 0xFFu];
    return crc;
}

// CRC-32/BZIP2 of n bytes: initial 0xFFFFFFFF, result complemented.
constexpr uint32_t Crc32MsbFirst(const uint8_t* data, size_t n)
{
    return ~Crc32MsbUpdate(0xFFFFFFFFu, data, n);
}

// CRC-16 with the polynomial 0x8005 from `init`, most significant bit first, not reflected, no
// final XOR (the boot records of some targets start it at 0x4F4E).
constexpr uint16_t Crc16Msb8005(uint16_t init, const uint8_t* data, size_t n)
{
    uint32_t r = init;
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            const uint32_t feedback = (r >> 15 ^ uint32_t(data[i]) >> b) & 1u;
            r = (r << 1) & 0xFFFFu;
            if (feedback != 0) r ^= 0x8005u;
        }
    return uint16_t(r);
}

}  // namespace ecc

namespace zimg {

// The ZIMG head's table: the polynomial's most-significant-bit-first table.
inline constexpr const std::array<uint32_t, 256>& crctab4ZIMG = ecc::kCrc32MsbTable;

// CRC of the ZIMG block heads over `length` bytes of 32-bit word values w[0..n-1]: c = NOT w[0];
// for each following word four steps c = T[c & 0xFF] ^ (c >> 8), then c ^= w[k]; the result is
// NOT c. A length that is not a whole number of words (or 0) gives 0xFFFFFFFF.
constexpr uint32_t crc32word(const uint32_t* words, uint32_t length)
{
    if (length % 4 != 0 || length == 0) return 0xFFFFFFFFu;
    uint32_t c = ~words[0];
    for (uint32_t k = 1; k < length / 4; ++k) {
        for (int i = 0; i < 4; ++i) c = crctab4ZIMG[c & 0xFFu] ^ (c >> 8);
        c ^= words[k];
    }
    return ~c;
}

}  // namespace zimg
