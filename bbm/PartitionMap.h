// Shared machinery of the partition schemes: the reader of "%s Partition %d Start/End/Length"
// option sets, the rules that switch blocks without partition data out of a job, the per-socket
// block tables and the walk that fills them, and the special bad-block-mark descriptor.
//
// Partition values are device blocks after reading: Start is the first block, End the last block
// (inclusive), Length the data blocks, so a partition's data lies in image blocks Start to
// Start + Length - 1 and End - Start + 1 - Length blocks are its reserve for bad blocks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace partition {

constexpr uint32_t kUnused = 0xFFFFFFFFu;  // Start of an unused partition; End not given
constexpr size_t kKeyLen = 48;

// ---- option keys ----

struct KeyText {
    char start[kKeyLen];
    char end[kKeyLen];
    char length[kKeyLen];
};

namespace detail {
constexpr size_t Append(char* dst, size_t pos, const char* s)
{
    while (*s != '\0' && pos + 1 < kKeyLen) dst[pos++] = *s++;
    dst[pos] = '\0';
    return pos;
}
constexpr size_t AppendNumber(char* dst, size_t pos, uint32_t n)
{
    char digits[12] = {};
    int k = 0;
    do {
        digits[k++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0 && pos + 1 < kKeyLen) dst[pos++] = digits[--k];
    dst[pos] = '\0';
    return pos;
}
}  // namespace detail

// "<prefix> Partition <number> Start", "... End", "... Length" (number in decimal, no leading zero).
constexpr KeyText KeyTextFormat(const char* prefix, uint32_t number)
{
    KeyText t{};
    char* fields[3] = {t.start, t.end, t.length};
    const char* words[3] = {" Start", " End", " Length"};
    for (int f = 0; f < 3; ++f) {
        size_t pos = detail::Append(fields[f], 0, prefix);
        pos = detail::Append(fields[f], pos, " Partition ");
        pos = detail::AppendNumber(fields[f], pos, number);
        detail::Append(fields[f], pos, words[f]);
    }
    return t;
}

template <size_t N>
constexpr std::array<KeyText, N> KeyTexts(const char* prefix, uint32_t firstNumber)
{
    std::array<KeyText, N> a{};
    for (size_t i = 0; i < N; ++i) a[i] = KeyTextFormat(prefix, firstNumber + uint32_t(i));
    return a;
}

// The 48 keys "QMP Partition 1 Start" to "QMP Partition 16 Length" that most schemes share
// (constant-initialised).
extern const std::array<KeyText, 16> kQmpKeys;

enum class Unit { Blocks, Pages };

// One family's key set.
struct KeySet {
    const char* prefix;     // "QMP", "SMP", "IMP", ...
    uint32_t first_number;  // number in the first partition's keys (1, or 0)
    uint32_t count;         // partitions read
    bool mandatory;         // absent key: 553 "Missing parameter: %s"; otherwise the partition is unused
    Unit unit;              // pages: Start and End rounded down to blocks, Length rounded up
};

// A scheme's partition arrays (at least `count` entries each), in blocks.
struct Layout {
    uint32_t count;
    uint32_t* start;
    uint32_t* end;
    uint32_t* len;
    uint32_t* blocks;  // End - Start + 1 (modulo 2^32)
};

// Reads Start, End and Length of each partition in turn (absent optional keys: Start and End
// 0xFFFFFFFF, Length 0). An End that is given and lies beyond m_dev_blocks raises 553
// "Partition End Address exceeds device size."; End = m_dev_blocks passes here and is caught
// when the tables are built.
void OptionsRead(BadBlockMgr& mgr, const KeySet& keys, const Layout& l, const char* file);

inline bool IsUsed(const Layout& l, uint32_t i)
{
    return i < l.count && l.start[i] != kUnused;
}

// ---- switching blocks out of program, verify and read (sector kind 1) ----

// Gap rule: from the last partition index down to 0, the blocks between the data of the
// previous used partition and the partition's Start are switched off (highest first), the
// blocks from the last used partition's data end to the device end as well, and the host's
// sector selection is applied after every index. Gaps are stored in gap[] (may be null).
// Used partitions are expected first; an unused partition between used ones is passed over.
void SwitchOffGaps(BadBlockMgr& mgr, const Layout& l, uint32_t* gap);

// Reserve rule: every partition's reserve (End down to Start + Length) is switched off, highest
// partition first, then every block before, between and after the partitions in one ascending
// pass; the selection is applied once. Reserves are stored in spare[] (may be null).
void SwitchOffReservesAndOutside(BadBlockMgr& mgr, const Layout& l, uint32_t* spare);

// Data-only rule: every block off, then the data blocks Start to Start + Length - 1 of each used
// partition on again (553 "Partition Start Address is invalid value." / "Partition Length is
// invalid value." for a Start or Start + Length beyond the device); no apply.
void SwitchOnDataBlocksOnly(BadBlockMgr& mgr, const Layout& l, const char* file);

// ---- per-socket block tables: one u32 per logical block, 0xFFFFFFFF for none ----

// Allocates (host memory) the tables of the sockets that have none yet; 553 when the host has
// no memory.
void BlockMapsAlloc(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM], const char* file);
void BlockMapsFree(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM]);

// Walk of one partition on one socket: logical block Start + x goes to the (x + 1)-th block at or
// after Start that is not on the list (ascending, `listed` entries); logical blocks Start to End
// are set. Blocks that would lie beyond the device stay 0xFFFFFFFF.
void WalkPartition(uint32_t* map, uint32_t devBlocks, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                   uint32_t start, uint32_t end);

enum class ReserveText {
    Skt,  // "Not enough blocks in partition %d on SKT %d \n"
    Dut,  // "Not enough blocks in partition %d on DUT%d \n"
};

// Rebuilds every socket's table from its bad-block list: table refilled with 0xFFFFFFFF, then per
// used partition the reserve check (event-log line and socket failure, table still built), the
// assertions (32 "assert failed: endPart<m_dev_blocks", "assert failed: logBlock>=0") and the
// walk. badInPart, when not null, receives per socket s the counts at badInPart[s * stride + j].
void MapBlocks(BadBlockMgr& mgr, const Layout& l, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
               uint32_t* badInPart, uint32_t stride, ReserveText text, const char* file);

// ---- special bad-block-mark descriptor ----
//
// One 16-bit code per spare-area bus word from the first, ended by kMarkEnd: 0 not part of the
// mark; 1/3/5 whole word / low byte / high byte compared, combined by AND; 2/4/6 the same combined
// by OR.
constexpr uint16_t kMarkEnd = 15;
constexpr uint16_t kMarkWordAnd = 1, kMarkWordOr = 2, kMarkLowAnd = 3, kMarkLowOr = 4, kMarkHighAnd = 5,
                   kMarkHighOr = 6;

// The job's mark options, each 0 when absent.
struct MarkOptions {
    uint32_t valid = 0;   // "Special BB Mark Valid"
    uint32_t offset = 0;  // "Bad Block Marker Offset": entry of the extra mark position
    uint32_t masks = 0;   // "Bad Block Mark Masks": 16-bit bus, 1 low byte, 2 high byte
};
MarkOptions MarkOptionsRead(FlashProgAPI* api);

// A descriptor of `entries` codes in host memory: all 0 and the last entry the end code. At least
// one entry; 553 when the host has no memory.
uint16_t* MarkDescriptorAlloc(BadBlockMgr& mgr, uint32_t entries, const char* file);

// Sets one code; a position at or beyond the end entry raises 553 "Invalid setting for "<setting>"".
void MarkCodeSet(uint16_t* desc, uint32_t entries, uint32_t pos, uint16_t code, const char* setting,
                 const char* file);

// Checks the options against a descriptor of `entries` codes before anything is built: the extra
// position (when valid) must lie before the end entry, and so must entries 0 and 5 where used.
void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file);

// Codes of the partition family by bus width: 8-bit entry 0 (and 5 on 512-byte pages, and the
// extra position) low-byte AND; 16-bit the same positions whole-word AND, turned into low-byte
// (masks 1) or high-byte (masks 2) compares when the extra position is valid. Another width
// raises 553 "device data width specified niether 16 nor 8!?".
void MarkCodesApply(const BadBlockMgr& mgr, uint16_t* desc, uint32_t entries, const MarkOptions& o,
                    const char* file);

}  // namespace partition
