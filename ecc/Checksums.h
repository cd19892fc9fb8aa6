// Word- and byte-sum checksums of on-device records and spare areas.
//
// Words are always formed from bytes in the order the format states (little-endian here), never by
// loading host words, so the sums are the target's on any host.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ecc {

// Sum modulo 2^32 of `words` little-endian 32-bit words (4 * words bytes).
uint32_t Sum32LE(const uint8_t* data, size_t words);
// Sum modulo 2^16 of `words` little-endian 16-bit words (2 * words bytes).
uint16_t Sum16LE(const uint8_t* data, size_t words);
// Sum modulo 2^32 of n bytes taken as unsigned values.
uint32_t ByteSum32(const uint8_t* data, size_t n);

inline void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace ecc

namespace icera {
// Header checksum: for each whole group of four bytes b0 b1 b2 b3, s += b1 * 65536 + b0 * 256 + b2
// (b3 does not count); then while s > 0xFFFF, s = (s & 0xFFFF) | (s >> 16); returns ~s, so the upper
// half is always 0xFFFF. Stored little-endian by the caller.
uint32_t CalculateChecksumI4(const uint8_t* bytes, uint32_t n);
}  // namespace icera

namespace td_hiffs {
// Checksum of a 512-byte HiFFS map sector: the sum of the 127 little-endian words at bytes 0-507
// (the value that goes into bytes 508-511).
uint32_t MapSectorChecksum(const uint8_t* sector);
}  // namespace td_hiffs

namespace mtk {
// Spare checksum of an MTK spare area of spare_bytes bytes: the sum modulo 65536 of the
// spare_bytes / 2 - 1 little-endian 16-bit words at bytes 0 to spare_bytes - 3. A spare area of fewer
// than 2 bytes or of an odd size raises 553.
uint16_t SpareChecksum(const uint8_t* spare, uint32_t spare_bytes);
// Computes the spare checksum and stores it little-endian in the last two spare bytes.
void SetSpareChecksum(uint8_t* spare, uint32_t spare_bytes);
// FOTA partition table checksum: the sum modulo 2^32 of the 67 little-endian words at bytes 0-267
// (stored by the caller at bytes 268-271).
uint32_t FotaTableChecksum(const uint8_t* page);
}  // namespace mtk
