// Table-driven CRCs of the on-device headers and spare areas: reflected CRC-32 (polynomial
// 0xEDB88320) and reflected CRC-16 (polynomial 0x8408, x^16 + x^12 + x^5 + 1).
//
// Both are the usual least-significant-bit-first form: crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8).
// Update functions take and return the raw register (no initial value, no final inversion), so the
// formats' own conventions stay visible at the call site:
//   - Crc32: the published CRC-32 (initial 0xFFFFFFFF, result complemented), the dBBM header CRC;
//   - humax_ubi::crc32: the UBI header CRC (initial 0xFFFFFFFF passed by the caller, no inversion);
//   - Crc16Reflected8408 with initial 0xFFFF and no final XOR: the CRC byte of the RBA sector spares.
// The tables are generated at compile time, one per polynomial; the names the formats give them
// (rgulCrc32Table, crc32_table, crctbl) refer to these.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace ecc {

template <class T>
constexpr std::array<T, 256> ReflectedCrcTable(T poly)
{
    std::array<T, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        T c = T(i);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? T((c >> 1) ^ poly) : T(c >> 1);
        t[i] = c;
    }
    return t;
}

inline constexpr std::array<uint32_t, 256> kCrc32Table = ReflectedCrcTable<uint32_t>(0xEDB88320u);
inline constexpr std::array<uint16_t, 256> kCrc16Table8408 = ReflectedCrcTable<uint16_t>(0x8408u);

// Raw register updates over n bytes.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t n);
uint16_t Crc16Update8408(uint16_t crc, const uint8_t* data, size_t n);

// Published CRC-32 of n bytes: Crc32Update(0xFFFFFFFF, ...) complemented.
inline uint32_t Crc32(const uint8_t* data, size_t n)
{
    return ~Crc32Update(0xFFFFFFFFu, data, n);
}
// CRC-16 with polynomial 0x8408, initial value 0xFFFF and no final XOR.
inline uint16_t Crc16Reflected8408(const uint8_t* data, size_t n)
{
    return Crc16Update8408(0xFFFFu, data, n);
}

}  // namespace ecc

// The dBBM5.00 header's table.
inline constexpr const std::array<uint32_t, 256>& rgulCrc32Table = ecc::kCrc32Table;
// The RBA sector spares' CRC-16 table.
inline constexpr const std::array<uint16_t, 256>& crctbl = ecc::kCrc16Table8408;

namespace humax_ubi {
// The UBI header's table.
inline constexpr const std::array<uint32_t, 256>& crc32_table = ecc::kCrc32Table;
// For each byte, crc = crc32_table[(crc ^ byte) & 0xFF] ^ (crc >> 8); returns crc without inversion.
// A negative length counts as 0.
uint32_t crc32(uint32_t crc, const uint8_t* data, int length);
}  // namespace humax_ubi
