// The DPS boot table that the boot loader of the DPS-style targets finds at the start of the image's
// top blocks, and the sector codes that protect it.
//
// The table lies in the data bytes of its page's sectors (512 data bytes each, followed by the
// sector's spare bytes); a table offset t lies at page byte t + floor(t / 512) x (sector size -
// 512). All words are 32-bit little-endian.
//
// Sector parity code (24 bits) of 512 data bytes: data bit p = 8i + b (byte i, bit b, b = 0 the
// least significant); with P0(t) / P1(t) the XOR of the data bits whose number has bit t clear /
// set, code bits 2k and 2k + 1 (k = 0..7) are NOT P0(k + 4) and NOT P1(k + 4), and bits 16 + 2u and
// 17 + 2u (u = 0..3) NOT P0(u) and NOT P1(u). Stored at sector bytes 518, 519, 520 (bits 0-7, 8-15,
// 16-23).
//
// Spare code (10 bits) of the three spare bytes at sector bytes 512-514, the same pairs over their
// 24 bits: bits 0 and 1 from bit 4 of p, bits 2 + 2u and 3 + 2u from bit u (u = 0..3). Stored at
// sector bytes 521 and 522.
#pragma once
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"

namespace dps {

constexpr uint8_t kSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};
constexpr uint32_t kEntries = 16;
constexpr uint32_t kBlockWord = 52;  // a block number the target reads
constexpr uint32_t kBadCount = 68;   // the socket's number of listed bad blocks
constexpr uint32_t kEntryKindUnused = 255;

constexpr uint32_t EntryKind(uint32_t j)
{
    return 96 + 48 * j + 4;
}
constexpr uint32_t EntryBlock(uint32_t j)
{
    return 96 + 48 * j + 8;
}
// Page byte of table offset t in sectors of sectorBytes bytes.
constexpr uint32_t PageByte(uint32_t t, uint32_t sectorBytes)
{
    return t + (t / 512) * (sectorBytes - 512);
}

// 24-bit sector parity code of the 512 bytes at data.
uint32_t make_ecc_512byte(const uint8_t* data);
// 10-bit spare code of the three bytes at data.
uint16_t make_ecc_3byte(const uint8_t* data);
// Writes the sector parity code of sector[0..511] into sector[518..520].
void SectorParityStore(uint8_t* sector);
// Writes the spare code of sector[512..514] into sector[521..522].
void SpareCodeStore(uint8_t* sector);

// The rank-th good block counted down from the top of a device of devBlocks blocks (rank 1 = the
// highest good block) on a socket whose list holds `count` distinct entries in any order;
// 0xFFFFFFFF when the device has no such block.
uint32_t TopGoodBlock(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t devBlocks,
                      uint32_t rank);

// Block maps of the boot-table schemes, one per socket (m_dev_blocks entries, 0xFFFFFFFF for
// none): image block j on the socket's linear skip for j below dev - max bad, and each of the top
// four device blocks on the good block of the same rank counted down from the device's end.
void BlockMapsBuild(BBMgr_Skip& mgr, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM]);

}  // namespace dps
