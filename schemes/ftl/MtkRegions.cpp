// The MTK region engine, page builders and spare layouts.
#include "schemes/ftl/MtkRegions.h"

#include <cstring>
#include <new>

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "bbm/LinearSkip.h"
#include "bbm/PartitionMap.h"
#include "ecc/Checksums.h"
#include "ecc/EccMtk.h"

namespace mtk {

// Turns a socket's ascending bad-block list into block-map entries, and writes generated pages and
// their spare codes into buffers the caller owns. The order of the map work matters. Code blocks
// come first, because SpanNextBase reads the previous partition's entries to find where the next
// one may begin. RegionCounts then supplies the counts PlaceLogical needs, and PatternBlocks takes
// good block 0 of a region while PlaceLogical starts at good block 1. A target that does not exist
// becomes kNoBlock. The functions keep no state between calls.
BadList ListOf(const BadBlockMgr& m, uint32_t s)
{
    return {s < BadBlockMgr::MAX_SOCKET_NUM ? m.m_bb_list[s] : nullptr, partition::ListedCount(m, s)};
}

namespace {
uint32_t SkipOf(BadList bad, uint64_t block, uint32_t start, uint32_t devBlocks)
{
    // The 64-bit comparison comes before the cast, so a sum above 32 bits cannot wrap round into a
    // valid block number.
    if (block >= devBlocks) return kNoBlock;
    const uint32_t d = LinearSkip(uint32_t(block), bad.list, bad.list != nullptr ? bad.count : 0, start);
    return d < devBlocks ? d : kNoBlock;
}
}  // namespace

void CodeSkip(uint32_t* map, uint32_t devBlocks, BadList bad, uint64_t end)
{
    CodeSkipFrom(map, devBlocks, bad, 0, end, 0);
}

void CodeSkipFrom(uint32_t* map, uint32_t devBlocks, BadList bad, uint64_t first, uint64_t end, uint64_t n0)
{
    // Logical block b asks for good block n0 + (b - first): with first = 100 and n0 = 105, block
    // 100 takes good block 105 and block 101 takes 106. Entries outside the range keep what the
    // map held.
    for (uint64_t b = first; b < end && b < devBlocks; ++b)
        map[b] = SkipOf(bad, n0 + (b - first), 0, devBlocks);
}

uint32_t SpanNextBase(const uint32_t* map, uint32_t devBlocks, const Span& prev)
{
    if (prev.max_blocks != 0) {
        const uint32_t first = MapAt(map, devBlocks, prev.start);
        if (first == kNoBlock) return kNoBlock;
        // With a span, the base depends only on where prev begins: first device block 12 and a
        // span of 20 give base 32, however many blocks prev used. The caller has to check that
        // prev ended below it.
        const uint64_t base = uint64_t(first) + prev.max_blocks;
        return base < devBlocks ? uint32_t(base) : kNoBlock;
    }
    // For Size 0 this looks up the block before prev.start, so an empty partition hands on the end
    // of the blocks in front of it.
    const uint64_t last = uint64_t(prev.start) + prev.size;  // one past the last block
    if (last == 0) return kNoBlock;
    const uint32_t d = MapAt(map, devBlocks, last - 1);
    if (d == kNoBlock) return kNoBlock;
    return d + 1 < devBlocks ? d + 1 : kNoBlock;
}

void SpanWalk(uint32_t* map, uint32_t devBlocks, BadList bad, const Span& p, uint32_t base)
{
    if (p.size == 0 || base >= devBlocks || p.start >= devBlocks) return;
    // The last block is formed in 64 bits and clipped to the device, so an oversized Size cannot
    // write past the map.
    const uint64_t last = uint64_t(p.start) + p.size - 1;
    partition::WalkFrom(map, devBlocks, bad.list, bad.list != nullptr ? bad.count : 0, p.start,
                        last < devBlocks ? uint32_t(last) : devBlocks - 1, base);
}

bool PlacedBelow(const uint32_t* map, uint32_t devBlocks, uint64_t last, uint64_t limit)
{
    const uint32_t d = MapAt(map, devBlocks, last);
    return d != kNoBlock && d < limit;
}

std::unique_ptr<uint32_t[]> ListRead(FlashProgAPI* host, uint64_t offset, uint32_t count, uint32_t regions,
                                     uint16_t line, const char* file)
{
    if (count == 0) return nullptr;
    const uint64_t bytes = uint64_t(count) * 4;
    // The read length is passed on as 32 bits, so a count whose byte size does not fit is refused
    // before the allocation.
    if (bytes > 0xFFFFFFFFu) ExcErrorMsg(552, line, file, "Image Error: invalid logical-number list.");
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[bytes]);
    std::unique_ptr<uint32_t[]> numbers(new (std::nothrow) uint32_t[count]);
    if (raw == nullptr || numbers == nullptr) BadBlockMgr::AllocFailed("the logical-number list", line, file);
    bbm::ImageRead(host, offset, raw.get(), uint32_t(bytes), line, file);
    const uint64_t limit = uint64_t(kRegionLogical) * regions;
    for (uint32_t l = 0; l < count; ++l) {
        numbers[l] = bbm::GetLE32(&raw[size_t(l) * 4]);
        // Equal neighbours pass and only a falling number is refused. PlaceLogical depends on this
        // order, because it never returns to an earlier region. Two regions give a limit of 488,
        // so 487 is the highest number accepted.
        if (numbers[l] >= limit || (l > 0 && numbers[l] < numbers[l - 1]))
            ExcErrorMsg(552, line, file, "Image Error: invalid logical-number list.");
    }
    return numbers;
}

uint32_t RegionCounts(const FsLayout& fs, BadList list, uint32_t* bad)
{
    uint32_t sum = 0;
    for (uint32_t r = 0; r < fs.regions; ++r) bad[r] = 0;
    for (uint32_t k = 0; list.list != nullptr && k < list.count; ++k) {
        const uint32_t b = list.list[k].block;
        // Blocks below region 0 would wrap the subtraction. With phys_start 1000, bad block 1300
        // gives 300 / 256 = region 1.
        if (b < fs.phys_start) continue;
        const uint64_t r = (b - fs.phys_start) / kRegionBlocks;
        if (r < fs.regions) {
            ++bad[r];
            ++sum;
        }
    }
    return sum;
}

namespace {
// Device block of good block k of region r; 0xFFFFFFFF when it lies beyond the region.
uint32_t RegionGood(uint32_t devBlocks, const FsLayout& fs, BadList list, uint32_t r, uint32_t k)
{
    const uint64_t first = uint64_t(fs.phys_start) + uint64_t(kRegionBlocks) * r;
    if (first + k >= devBlocks) return kNoBlock;
    // Counting starts at the region's own first block, so bad blocks in one region do not shift
    // the next. A result that slid past the region's 256 blocks is refused below.
    const uint32_t d = SkipOf(list, first + k, uint32_t(first), devBlocks);
    return d != kNoBlock && d < first + kRegionBlocks ? d : kNoBlock;
}
}  // namespace

bool PatternBlocks(uint32_t* map, uint32_t devBlocks, const FsLayout& fs, BadList list)
{
    bool ok = true;
    for (uint32_t r = 0; r < fs.regions; ++r) {
        const uint32_t d = RegionGood(devBlocks, fs, list, r, 0);
        const uint64_t logical = PatternLogical(fs, r);
        if (logical < devBlocks) map[logical] = d;
        // The loop carries on after a region without a good block, so the remaining regions still
        // get their entries.
        if (d == kNoBlock) ok = false;
    }
    return ok;
}

bool PlaceLogical(uint32_t* map, uint32_t devBlocks, const FsLayout& fs, BadList list, const uint32_t* bad,
                  const uint32_t* numbers)
{
    uint32_t region = 0, slot = 0;
    for (uint32_t l = 0; l < fs.logical_blocks; ++l) {
        const uint32_t v = numbers[l];
        uint32_t j = 0;
        uint64_t cap = 0;  // cap(j): capacity of regions 0 to j
        for (; j < fs.regions; ++j) {
            // Bad blocks reduce a region's share of the number range. Counts of 2 and 0 give cap
            // 242 and then 486, so number 241 falls in region 0 and 242 in region 1.
            cap += bad[j] < kRegionLogical ? kRegionLogical - bad[j] : 0;
            if (v < cap) break;
        }
        if (j >= fs.regions) return false;  // at or beyond the socket's capacity
        if (l == 0 || j > region) {
            // Slot 0 is the region's pattern block, so logical blocks start at 1. Slots count list
            // entries and not number values: 0, 5, 5 in one region take slots 1, 2 and 3.
            slot = 1;
            region = j;
        } else {
            ++slot;
        }
        const uint32_t d = RegionGood(devBlocks, fs, list, j, slot);
        if (d == kNoBlock) return false;  // the slot lies beyond the region's last block
        const uint64_t logical = uint64_t(fs.logical_start) + l;
        if (logical < devBlocks) map[logical] = d;
    }
    return true;
}

// ---- pages ----

void BootBlockTable(uint8_t* main, const BlockValues& v, uint32_t first, uint64_t limit)
{
    for (uint32_t g = 0; g < 8; ++g)
        for (uint32_t k = 1; k <= 6; ++k) {
            const uint64_t b = uint64_t(first) + k;
            bbm::PutLE16(main + 64 * g + 50 + 2 * (k - 1), b < limit ? v(b) & 0xFFFFu : 0);
        }
}

void ListPage(uint8_t* main, const uint32_t value[10], const Mark mark[10], uint32_t count,
              uint32_t countBytes)
{
    static constexpr uint8_t kEnfb[4] = {'E', 'N', 'F', 'B'};
    static constexpr uint8_t kResb[4] = {'R', 'E', 'S', 'B'};
    for (uint32_t i = 0; i < 10; ++i) {
        bbm::PutLE32(main + 16 * i + 8, value[i]);
        if (mark[i] == Mark::ENFB) std::memcpy(main + 16 * i + 12, kEnfb, 4);
        if (mark[i] == Mark::RESB) std::memcpy(main + 16 * i + 12, kResb, 4);
    }
    if (countBytes == 2)
        bbm::PutLE16(main + 160, count);
    else
        bbm::PutLE32(main + 160, count);
}

void FotaHeaderPage(uint8_t* main)
{
    static constexpr char kText[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    static_assert(sizeof kText - 1 == 31);
    std::memcpy(main, kText, 31);
}

SpaceEntry SpaceEntryOf(const BlockValues& v, const Span& p)
{
    const uint32_t first = v(p.start);
    const uint64_t lastBlock = uint64_t(p.start) + p.size;  // one past; Size 0 names the block before
    const uint32_t last = lastBlock == 0 ? kNoBlock : v(lastBlock - 1);
    return {true, first, last, p.max_blocks != 0 ? first + p.max_blocks - 1 : last};
}

void FotaTablePage(uint8_t* main, uint32_t count, const SpaceEntry entry[14], const uint8_t uimage[16])
{
    bbm::PutLE32(main + 4, count);
    for (uint32_t e = 0; e < 14; ++e) {
        // Entries 0 to 9 end at byte 127 and entry 10 resumes at 144, which leaves 128 to 143 for
        // the U-Image slot.
        uint8_t* p = main + (e < 10 ? 8 + 12 * e : 144 + 12 * (e - 10));
        const SpaceEntry& x = entry[e];
        bbm::PutLE32(p, x.present ? x.first : 0);
        bbm::PutLE32(p + 4, x.present ? x.last : 0);
        bbm::PutLE32(p + 8, x.present ? x.reserved_end : 0);
    }
    std::memcpy(main + 128, uimage, 16);
    std::memset(main + 192, 0x00, 76);
    // Must stay the last write, so that the checksum is taken from the finished page.
    bbm::PutLE32(main + 268, FotaTableChecksum(main));
}

void MappingPage(uint8_t* main, uint32_t perPage, const BlockValues& v, const Span& p, uint64_t j0)
{
    if (j0 > p.size) return;
    const uint64_t left = p.size - j0;
    // With Size 600 and 512 entries per page, j0 = 0 fills 512 entries and j0 = 512 fills the
    // other 88. At j0 = Size nothing is written.
    const uint64_t n = left < perPage ? left : perPage;
    for (uint64_t k = 0; k < n; ++k) bbm::PutLE32(main + 4 * k, v(uint64_t(p.start) + 1 + j0 + k));
}

void PatternPage(uint8_t* main, uint32_t value)
{
    bbm::PutLE32(main + 64, value);
    bbm::PutLE32(main + 320, value);
}

// ---- spare layouts ----

namespace {
void Ecc4(const uint8_t* sector, uint8_t* to)
{
    uint8_t ecc[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    GetECCVal(sector, ecc);
    std::memcpy(to, ecc, 4);
}
}  // namespace

void NormalSpare(const uint8_t* main, uint8_t* spare, const SpareGeometry& g)
{
    if (g.four_sectors)
        for (uint32_t i = 0; i < 4; ++i) Ecc4(main + 512 * i, spare + 44 + 4 * i);
    else
        Ecc4(main, spare + 8);
    // Runs once the ECC bytes are in the spare area, so later changes to that area would leave the
    // checksum stale.
    mtk::SetSpareChecksum(spare, g.spare_bytes);
}

void RegionSpare(const uint8_t* main, uint8_t* spare, const SpareGeometry& g, uint32_t sectors,
                 const uint32_t* value)
{
    if (g.four_sectors) {
        for (uint32_t i = 0; i < sectors && i < 4; ++i) Ecc4(main + 512 * i, spare + 16 * i + 8);
        if (value != nullptr) bbm::PutLE32(spare + 4, *value);
    } else {
        Ecc4(main, spare);
        if (value != nullptr) bbm::PutLE32(spare + 12, *value);
    }
}

void Ecc2Spare(const uint8_t* main, uint8_t* spare, const SpareGeometry& g, uint32_t sectors, bool tag)
{
    const uint32_t n = g.four_sectors ? (sectors < 4 ? sectors : 4) : 1;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t h = 0; h < 2; ++h) {
            uint8_t ecc[3] = {0xFF, 0xFF, 0xFF};
            make_ecc_256_ECC2(ecc, main + 512 * i + 256 * h);
            std::memcpy(spare + 16 * i + 8 + 3 * h, ecc, 3);
        }
        if (tag) {
            uint8_t ecc[3] = {0xFF, 0xFF, 0xFF};
            make_ecc_8_ECC2(ecc, spare + 16 * i);
            // Only two of the three code bytes are kept, because 16i + 14 and 16i + 15 are the
            // last bytes of the sector's 16-byte group.
            std::memcpy(spare + 16 * i + 14, ecc, 2);
        }
    }
}

}  // namespace mtk
