// FMD5 file-system region records of the MTK WCT targets: the 48-byte region header, the region
// table of candidate device blocks (device block << 8 | group) and the two 16-bit fields a
// replacement writes into the region's mapping table. Records are image content: every field is
// checked against what the record can hold before a scheme uses it.
#pragma once
#include <cstdint>

#include "include/ProgAPI.h"

namespace mtk {

constexpr uint32_t kFmd5HeaderBytes = 48;
constexpr uint32_t kFmd5MaxGroups = 8;  // the table's last 16 bytes: one u16 per group
constexpr uint32_t kFmd5GroupFieldBytes = 16;

struct Fmd5Header {
    uint32_t HeaderBlkNum;        // header blocks before the remap area
    uint32_t GroupNum;            // block groups
    uint32_t PhysicalBlkNum;      // region-table entries
    uint32_t DataBlknum;          // data blocks
    uint32_t RvdBlkStartAddr;     // first reserve entry of the region table
    uint32_t RvdBlkStartLogAddr;  // kept for the trace only
    uint32_t mapping_table_size;  // bytes of the region's mapping table
};

// The little-endian words of a region header (bytes 16-19 and 32-47 are not used).
Fmd5Header Fmd5HeaderParse(const uint8_t* bytes);
// Reads the header at image offset `offset` (552 "ImageBufGet Failed" on a short read).
Fmd5Header Fmd5HeaderRead(FlashProgAPI* host, uint64_t offset, uint16_t line, const char* file);
// Reads `count` region-table entries (little-endian u32) from image offset `offset` into `out`.
void Fmd5TableRead(FlashProgAPI* host, uint64_t offset, uint32_t count, uint32_t* out, uint16_t line,
                   const char* file);

inline uint32_t Fmd5EntryBlock(uint32_t entry)
{
    return entry >> 8;
}
inline uint32_t Fmd5EntryGroup(uint32_t entry)
{
    return entry & 0xFFu;
}

// What a header may claim: HeaderBlkNum >= 1, 1 <= GroupNum <= 8, DataBlknum and RvdBlkStartAddr
// not beyond the table, the table (after the header) inside `tableRoom` bytes, and a mapping table
// of at least the 16 group bytes and at most `maxTableBytes`.
bool Fmd5HeaderValid(const Fmd5Header& h, uint64_t tableRoom, uint64_t maxTableBytes);
// Every entry's group below GroupNum and device block below devBlocks.
bool Fmd5TableValid(const Fmd5Header& h, const uint32_t* table, uint32_t devBlocks);

// The replacement fields of data block d (group g, reserve index k = region-table index / GroupNum)
// in page a of the mapping table (`mainBytes` table bytes per page, from main byte 0): u16 k at
// table byte 2d when it lies in this page; u16 k + 1 at table byte T - 16 + 2g when table byte
// T - 16 lies in this page, written whole from that position on (past the main area into the
// spare bytes that follow it when T - 16 is near the page's end: the page buffer holds 16 bytes
// after the main area). `bigEndian` stores the u16
// high byte first.
void Fmd5FieldsWrite(uint8_t* page, uint32_t mainBytes, uint32_t a, uint32_t tableSize, uint32_t d,
                     uint32_t g, uint32_t k, bool bigEndian);

}  // namespace mtk
