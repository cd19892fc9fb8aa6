// Reflected CRC register updates, four bytes per step where the block allows it.
#include "Crc.h"

namespace ecc {

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t n)
{
    const auto& t = kCrc32Table;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        crc = t[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
        crc = t[(crc ^ data[i + 1]) & 0xFFu] ^ (crc >> 8);
        crc = t[(crc ^ data[i + 2]) & 0xFFu] ^ (crc >> 8);
        crc = t[(crc ^ data[i + 3]) & 0xFFu] ^ (crc >> 8);
    }
    for (; i < n; ++i) crc = t[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint16_t Crc16Update8408(uint16_t crc, const uint8_t* data, size_t n)
{
    const auto& t = kCrc16Table8408;
    for (size_t i = 0; i < n; ++i) crc = uint16_t(t[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8));
    return crc;
}

}  // namespace ecc

namespace humax_ubi {

uint32_t crc32(uint32_t crc, const uint8_t* data, int length)
{
    return length > 0 ? ecc::Crc32Update(crc, data, size_t(length)) : crc;
}

}  // namespace humax_ubi
