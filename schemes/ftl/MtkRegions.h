// Machinery of the MTK flash-translation-layer schemes: the code-area skip and the reserved-span
// walk, the file-system regions (256 blocks, a pattern block and up to 244 logical blocks each,
// placed by the image's logical-number list), the generated pages (boot block table, parameter or
// partition list page, FOTA pages, mapping page, pattern page) and the MTK spare layouts.
//
// Page builders take block values from a map (BlockValues): the schemes that describe blocks by
// other numbers than device blocks hand their own map. Every multi-byte field is little-endian and
// every byte a builder does not name keeps the byte of the page copy it works on.
#pragma once
#include <cstdint>
#include <memory>

#include "bbm/BadBlockMgr.h"

namespace mtk {

constexpr uint32_t kRegionBlocks = 256;   // device blocks of a file-system region
constexpr uint32_t kRegionLogical = 244;  // logical blocks a region offers before its bad blocks
constexpr uint32_t kPatternExtra = 12;    // pattern value: the region's bad blocks plus this
constexpr uint32_t kNoBlock = BadBlockMgr::kNoBlock;

// ---- one socket's bad blocks ----

struct BadList {
    const BadBlockMgr::BadBlkTable* list;  // ascending
    uint32_t count;
};
BadList ListOf(const BadBlockMgr& m, uint32_t s);

// Entry b of a block map of devBlocks entries; 0xFFFFFFFF for a block at or beyond the device.
inline uint32_t MapAt(const uint32_t* map, uint32_t devBlocks, uint64_t b)
{
    return map != nullptr && b < devBlocks ? map[b] : kNoBlock;
}

// ---- code area ----

// Logical blocks 0 to end - 1 get the linear skip from block 0 (the socket's b-th good block);
// results beyond the device are 0xFFFFFFFF.
void CodeSkip(uint32_t* map, uint32_t devBlocks, BadList bad, uint64_t end);
// Logical blocks first to end - 1 get the socket's good blocks n0, n0 + 1, ... counted from block
// 0 (CodeSkip is first = n0 = 0).
void CodeSkipFrom(uint32_t* map, uint32_t devBlocks, BadList bad, uint64_t first, uint64_t end, uint64_t n0);

// A partition of a reserved-span layout: its logical blocks and the span of device blocks it keeps
// (0: none, the next partition follows right after its last device block).
struct Span {
    uint32_t start;
    uint32_t size;
    uint32_t max_blocks;
};

// The base device block of the partition that follows `prev`: prev's first device block plus its
// span, or its last device block plus 1; 0xFFFFFFFF when that device block is not mapped.
uint32_t SpanNextBase(const uint32_t* map, uint32_t devBlocks, const Span& prev);

// The partition's logical blocks take the good blocks from `base` upward (none beyond the device).
void SpanWalk(uint32_t* map, uint32_t devBlocks, BadList bad, const Span& p, uint32_t base);

// True when logical block `last` has a device block below `limit`.
bool PlacedBelow(const uint32_t* map, uint32_t devBlocks, uint64_t last, uint64_t limit);

// ---- file-system regions ----

struct FsLayout {
    uint32_t logical_start;   // F: logical block of file-system block 0
    uint32_t phys_start;      // device block of region 0
    uint32_t logical_blocks;  // L
    uint32_t regions;         // R
};

// Logical block of region r's pattern-block image (F + L + r).
inline uint64_t PatternLogical(const FsLayout& fs, uint32_t r)
{
    return uint64_t(fs.logical_start) + fs.logical_blocks + r;
}

// The logical-number list: `count` little-endian u32 numbers read from image offset `offset`
// (a short read raises 552 "ImageBufGet Failed"); a number smaller than the one before it, or at or
// beyond 244 x regions, raises 552 "Image Error: invalid logical-number list.". Null for count 0.
std::unique_ptr<uint32_t[]> ListRead(FlashProgAPI* host, uint64_t offset, uint32_t count, uint32_t regions,
                                     uint16_t line, const char* file);

// Bad blocks of each region into bad[0 .. R - 1]; returns their sum.
uint32_t RegionCounts(const FsLayout& fs, BadList list, uint32_t* bad);

// Every region's pattern block (its first good block) into map[F + L + r]. False when a region
// has no good block.
bool PatternBlocks(uint32_t* map, uint32_t devBlocks, const FsLayout& fs, BadList list);

// Logical file-system block l goes to slot k of the region of numbers[l]: the region's good block
// k, k counting 1, 2, ... over the blocks of one region in list order (numbers ascending). False
// when a number lies at or beyond the socket's capacity or a slot beyond its region's last block.
bool PlaceLogical(uint32_t* map, uint32_t devBlocks, const FsLayout& fs, BadList list, const uint32_t* bad,
                  const uint32_t* numbers);

// ---- generated pages ----

// The values a page describes blocks by: V(b) = map[b], 0xFFFFFFFF at or beyond the device.
struct BlockValues {
    const uint32_t* map;
    uint32_t dev_blocks;
    uint32_t operator()(uint64_t b) const { return MapAt(map, dev_blocks, b); }
};

// Boot block table: in each of the eight 64-byte groups, six u16 at bytes 50 to 61: the low 16
// bits of V(first + k), k = 1 to 6, while first + k < limit, else 0.
void BootBlockTable(uint8_t* main, const BlockValues& v, uint32_t first, uint64_t limit);

enum class Mark : uint8_t { None, ENFB, RESB };

// Partition list (parameter page, FOTA partition list page): ten records of 16 bytes, record i with
// the u32 value[i] at 16i + 8 and its mark at 16i + 12 (none: the page's bytes), then the count at
// byte 160 in countBytes (2 or 4) bytes.
void ListPage(uint8_t* main, const uint32_t value[10], const Mark mark[10], uint32_t count,
              uint32_t countBytes);

// FOTA header page: "MTK_FOTA_SUPER_BLOCK_HEADER_V01" at main bytes 0 to 30.
void FotaHeaderPage(uint8_t* main);

// An entry of the FOTA partition table: first, last and reserved-end block value, or 12 zero bytes.
struct SpaceEntry {
    bool present;
    uint32_t first, last, reserved_end;
};
// For a partition: V(Start), V(Start + Size - 1), and V(Start) + span - 1 or V(last) again.
SpaceEntry SpaceEntryOf(const BlockValues& v, const Span& p);

// FOTA partition table page: count at 4, entries 0-9 at 8 + 12e, the 16-byte U-Image slot at 128,
// entries 10-13 at 144 + 12(e - 10), zeros at 192 to 267 and the checksum at 268.
void FotaTablePage(uint8_t* main, uint32_t count, const SpaceEntry entry[14], const uint8_t uimage[16]);

// Mapping page of a partition whose page starts at table index j0: a page only while j0 <= Size.
inline bool IsMappingPage(uint64_t j0, uint32_t size)
{
    return j0 <= size;
}
// u32 V(Start + 1 + j0 + k) at main bytes 4k, for k below min(perPage, Size - j0).
void MappingPage(uint8_t* main, uint32_t perPage, const BlockValues& v, const Span& p, uint64_t j0);

// Pattern page: the u32 value at main bytes 64 and 320.
void PatternPage(uint8_t* main, uint32_t value);

// ---- spare layouts ----

struct SpareGeometry {
    uint32_t spare_bytes;
    bool four_sectors;  // a main area of four 512-byte sectors; otherwise one sector is coded
};

// Normal layout: ECC of sector i at spare 44 + 4i (one sector: at 8) and the spare checksum.
void NormalSpare(const uint8_t* main, uint8_t* spare, const SpareGeometry& g);
// Pattern / region-page layout: ECC of sector i at 16i + 8 for i below `sectors` (one sector: at
// 0), and, with a value, the u32 at spare 4 (one sector: at 12). No checksum.
void RegionSpare(const uint8_t* main, uint8_t* spare, const SpareGeometry& g, uint32_t sectors,
                 const uint32_t* value);
// ECC2 layout: for sector i below `sectors`, the codes of its two halves at 16i + 8 and 16i + 11,
// and with `tag` the code of spare bytes 16i to 16i + 7 at 16i + 14. No checksum, no value.
void Ecc2Spare(const uint8_t* main, uint8_t* spare, const SpareGeometry& g, uint32_t sectors, bool tag);

}  // namespace mtk
