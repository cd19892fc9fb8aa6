// The control pages that a GBBM target's driver reads at start-up, as the reserved-area schemes
// build them: partition control blocks (UPCB, LPCB), bad-block map sectors, the spare areas beside
// them by page kind, and the assembly of 2048-byte pages from 512-byte sectors and 16-byte spare
// pieces. Every number in these pages is little-endian, stored byte by byte.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace gbbm {

// The page kind selects a generated page's spare-area fields.
enum PageKind : uint32_t {
    kUpcbPage = 0,
    kBlankPage = 1,  // the partition-information page in the v2.2 line
    kLpcbPage = 2,
    kUnlockedMapPage = 3,
    kLockedMapPage = 4,
    kSecondUpcbPage = 5,
    kEpiaPage = 6,
};

constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kPieceBytes = 16;
constexpr uint32_t kSectors = 4;                                   // of an assembled page
constexpr uint32_t kAssembledMainBytes = kSectors * kSectorBytes;  // 2048
constexpr uint32_t kAssembledPageBytes = kAssembledMainBytes + kSectors * kPieceBytes;  // 2112
constexpr uint32_t kMapSectorEntries = 127;                                             // (512 - 4) / 4
constexpr uint32_t kSmallSpareFieldBytes = 16;  // spare bytes the small-page layout writes
constexpr uint32_t kLargeSpareFieldBytes = 8;   // spare bytes the large-page layout writes
constexpr uint32_t kPcbBlockField = 10;         // main byte of the block a PCB names
constexpr uint32_t kPieceCodeByte = 8;          // byte of a spare piece that receives its sector's code
constexpr uint32_t kPartiEntries = 31;          // entries of the partition-information page
constexpr uint32_t kPartiVersion = 0x00011000u;
constexpr uint32_t kEpiaTextBytes = 252;  // each of the two EPIA texts

constexpr char kUpcbHeader[] = "ULOCKPCH";
constexpr char kLpcbHeader[] = "LOCKPCHD";
constexpr uint8_t kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
constexpr char kPartiHeader[] = "XSRPARTI";
// The XSR line's variants: the GBBM2 XSR partition page ("PARTI" and three zero bytes) and its
// locked-area map header, and the version word of the ADI partition page.
constexpr char kXsrPartiHeader[] = "PARTI\0\0";  // 8 bytes with the terminator
constexpr uint8_t kXsrLockedMapHeader[4] = {0xFE, 0xFC, 0x00, 0x00};
constexpr uint32_t kAdiPartiVersion = 0x00010000u;

// One partition of the partition-information page, as the job's options give it.
struct PartEntry {
    uint32_t id, attribute, start, length;
};

// PCB main area: the 8-byte header, 1, the named block's low 16 bits, eight zero bytes; the rest
// of the page is left as it is (0xFF in a fresh buffer).
void PcbWrite(uint8_t* page, const char* header, uint32_t block);

// Map sectors from main byte 0: `sectors` sectors of 512 bytes, each with `header` and up to 127
// entries {bad block, replacement - rbaStart} (low 16 bits each), for the listed entries with
// lo <= block < hi, in list order, filling sector after sector. Bytes after the last entry are
// left as they are (the caller refills the page with 0xFF first). Entries beyond the sectors'
// room are not written; returns the number of entries that belong to the area.
uint32_t MapSectorsWrite(uint8_t* main, uint32_t sectors, const uint8_t header[4],
                         const BadBlockMgr::BadBlkTable* list, uint32_t listed, uint32_t lo, uint32_t hi,
                         uint32_t rbaStart);

// Partition-information page main area: the 8-byte header, `version`, `count`, then `count`
// 16-byte entries {ID, attribute, start, length}; the rest is left as it is. count <= 31.
void PartiWrite(uint8_t* page, const char* header, uint32_t version, const PartEntry* table, uint32_t count);

// EPIA page main area: ID, size, then the two 252-byte text fields at bytes 8 and 260.
void EpiaWrite(uint8_t* page, uint32_t id, uint32_t size, const uint8_t inf1[kEpiaTextBytes],
               const uint8_t inf2[kEpiaTextBytes]);

// Small-page spare layout at page + spareOffset (16 bytes written), with the EccGen3 code of the
// page's first 512 bytes: kinds 0, 2 and 3 carry the 24-bit page address and their common fields
// from byte 3, kinds 4 to 6 their common fields from byte 0, kind 1 nothing.
void SmallSpareWrite(uint8_t* page, uint32_t spareOffset, uint32_t kind, uint32_t address);

// Large-page spare layout (8 bytes written: FF FF FF FF FF FE FF FF) for kinds 0 to maxKind; any
// other kind writes the debug line and raises 552 "Not a special block." at `file`.
void LargeSpareWrite(uint8_t* spare, uint32_t kind, uint32_t maxKind, const char* file);

// ---- assembly of 2048-byte pages (main bytes 512n.., spare pieces at 2048 + 16n) ----

// Sector n of dst = the first 512 bytes of src.
void SectorPut(uint8_t* dst, uint32_t n, const uint8_t* src);
// Sector n of dst = 0xFF with src's first four bytes (a map header without entries).
void HeaderSectorPut(uint8_t* dst, uint32_t n, const uint8_t* src);
// Spare piece n of dst = bytes 2048 to 2063 of the 2112-byte page src.
void PiecePut(uint8_t* dst, uint32_t n, const uint8_t* src);
// Bytes 8 to 10 of spare piece n of dst = the inverted EccGen3 code of dst's sector n.
void PieceCodePut(uint8_t* dst, uint32_t n);

}  // namespace gbbm
