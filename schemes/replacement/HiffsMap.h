// The HiFFS map sector: a 512-byte record (little-endian words) naming, for a reserve area at the
// top of the device, the map blocks, the bad blocks and which reserve block replaces which bad
// user-area block. Magic, sequence, slice index, 120 entries, 16 zero bytes, checksum.
#pragma once
#include <cstdint>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/Checksums.h"

namespace hiffs {

constexpr uint32_t kMagic = 0x5DB3C70E;      // HIFFS_MAP_MAGIC
constexpr uint32_t kFree = 0x00FFFFFF;       // HIFFS_MAP_FREE
constexpr uint32_t kMapBlock = 0x00FFFFFC;   // HIFFS_MAP_MAPBLOCK
constexpr uint32_t kBad = 0x00FFFFF9;        // HIFFS_MAP_BAD
constexpr uint32_t kNone = 0xFFFFFFFF;       // HIFFS_MAP_NONE
constexpr uint32_t kEntries = 120;           // entries of one sector
constexpr uint32_t kSectorBytes = 512;

// Writes the sector at `s`: entry j = entry(j) for j below 120.
template <class EntryOf>
void SectorWrite(uint8_t* s, uint32_t sequence, uint32_t index, EntryOf&& entry)
{
    bbm::PutLE32(s, kMagic);
    bbm::PutLE32(s + 4, sequence);
    bbm::PutLE32(s + 8, index);
    for (uint32_t j = 0; j < kEntries; ++j) bbm::PutLE32(s + 12 + 4 * j, entry(j));
    std::memset(s + 492, 0, 16);
    bbm::PutLE32(s + 508, td_hiffs::MapSectorChecksum(s));
}

}  // namespace hiffs
