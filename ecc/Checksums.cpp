// Word- and byte-sum checksums.
#include "Checksums.h"

#include "frame/LM_Phapi.h"

namespace ecc {

uint32_t Sum32LE(const uint8_t* data, size_t words)
{
    uint32_t s = 0;
    for (size_t k = 0; k < words; ++k, data += 4)
        s += uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return s;
}

uint16_t Sum16LE(const uint8_t* data, size_t words)
{
    uint32_t s = 0;
    for (size_t k = 0; k < words; ++k, data += 2) s += uint32_t(data[0]) | uint32_t(data[1]) << 8;
    return uint16_t(s);
}

uint32_t ByteSum32(const uint8_t* data, size_t n)
{
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += data[i];
    return s;
}

}  // namespace ecc

namespace icera {

uint32_t CalculateChecksumI4(const uint8_t* bytes, uint32_t n)
{
    uint32_t s = 0;
    for (uint32_t k = 0; k < n / 4; ++k, bytes += 4)
        s += uint32_t(bytes[1]) << 16 | uint32_t(bytes[0]) << 8 | bytes[2];
    while (s > 0xFFFFu) s = (s & 0xFFFFu) | (s >> 16);
    return ~s;
}

}  // namespace icera

namespace td_hiffs {

uint32_t MapSectorChecksum(const uint8_t* sector)
{
    return ecc::Sum32LE(sector, 127);
}

}  // namespace td_hiffs

namespace mtk {

uint16_t SpareChecksum(const uint8_t* spare, uint32_t spare_bytes)
{
    if (spare_bytes < 2 || spare_bytes % 2 != 0)
        ExcErrorMsg(553, __LINE__, "Checksums",
                    "Spare checksum needs an even spare size of at least 2 bytes");
    return ecc::Sum16LE(spare, spare_bytes / 2 - 1);
}

void SetSpareChecksum(uint8_t* spare, uint32_t spare_bytes)
{
    ecc::PutLE16(spare + spare_bytes - 2, SpareChecksum(spare, spare_bytes));
}

uint32_t FotaTableChecksum(const uint8_t* page)
{
    return ecc::Sum32LE(page, 67);
}

}  // namespace mtk
