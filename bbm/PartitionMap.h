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
#include <initializer_list>

#include "bbm/BadBlockMgr.h"

namespace partition {

constexpr uint32_t kUnused = 0xFFFFFFFFu;  // Start of an unused partition; End not given
constexpr size_t kKeyLen = 48;

// ---- option keys ----

struct KeyText {
    char start[kKeyLen];
    char end[kKeyLen];
    char length[kKeyLen];
    char attribute[kKeyLen];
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

// "<prefix> Partition <number> Start", "... End", "... Length", "... Attribute" (number in decimal,
// no leading zero).
constexpr KeyText KeyTextFormat(const char* prefix, uint32_t number)
{
    KeyText t{};
    char* fields[4] = {t.start, t.end, t.length, t.attribute};
    const char* words[4] = {" Start", " End", " Length", " Attribute"};
    for (int f = 0; f < 4; ++f) {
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

// What the partition keys take, as the option listings show it (the key sets differ in prefix and
// numbering only; a family whose reader checks more says so in notes of its own).
inline constexpr const char* kStartNoteText =
    "the partition's first block, or -1 for an unused partition (End and Length -1 too); the used partitions "
    "come first";
inline constexpr const char* kEndNoteText =
    "the partition's last block (0-2047); above 2048 stops the job with 553, 2048 (or -1 in a used "
    "partition) with 32 at power-up";
inline constexpr const char* kLengthNoteText =
    "the partition's image blocks, at most End - Start + 1; the blocks left are its reserve: a socket with "
    "more bad blocks in the partition fails";

// The 48 keys of kQmpKeys, each required.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpPartitionNotes[] = {
    {.Name = "QMP Partition %d Start", .Accepted = kStartNoteText, .Numbered = "1-16"},
    {.Name = "QMP Partition %d End", .Accepted = kEndNoteText, .Numbered = "1-16"},
    {.Name = "QMP Partition %d Length", .Accepted = kLengthNoteText, .Numbered = "1-16"}};

enum class Unit { Blocks, Pages };

// One family's key set.
struct KeySet {
    const char* prefix;     // "QMP", "SMP", "IMP", ...
    uint32_t first_number;  // number in the first partition's keys (1, or 0)
    uint32_t count;         // partitions read
    bool mandatory;         // absent key: 553 "Missing parameter: %s"; otherwise the partition is unused
    Unit unit;              // pages: Start and End rounded down to blocks, Length rounded up
    uint32_t checks = 0;    // kCheck* bits: further checks of each given partition, in bit order
    const char* length_text = nullptr;  // kCheckLength's text, when a family has its own
};

// Further checks of OptionsRead, made per partition right after its End check when End is given
// (each 553): End before Start "Partition Start address exceeds end address.", Length beyond
// End - Start + 1 "Partition length exceeds partition size.", Start not after the previous
// partition's End "Partition overlap.".
constexpr uint32_t kCheckOrder = 1u << 0;
constexpr uint32_t kCheckLength = 1u << 1;
constexpr uint32_t kCheckOverlap = 1u << 2;
// End at or beyond m_dev_blocks (not only beyond) raises "Partition End Address exceeds device
// size." when End is given.
constexpr uint32_t kCheckEndInside = 1u << 3;
// The length and overlap checks for the used partitions only (Start given), each against the used
// partition before it, unused ones passed over: Length beyond End - Start + 1 (End given), Start
// at or below the previous used partition's End (End given). Unused partitions are not checked.
constexpr uint32_t kCheckUsedLength = 1u << 4;
constexpr uint32_t kCheckUsedOverlap = 1u << 5;
// The order check for the used partitions only: End (given) before Start.
constexpr uint32_t kCheckUsedOrder = 1u << 6;

// All 48 keys "QMP Partition 1 Start" to "QMP Partition 16 Length" required, End at or beyond the
// device refused.
constexpr KeySet kQmpKeysRequired = {.prefix = "QMP",
                                     .first_number = 1,
                                     .count = 16,
                                     .mandatory = true,
                                     .unit = Unit::Blocks,
                                     .checks = kCheckEndInside};

// All 64 keys "QMP Partition 1 Start" to "QMP Partition 16 Attribute" required (read with an
// Attribute layout), End at or beyond the device refused.
constexpr KeySet kQmpKeysAttributeRequired = {.prefix = "QMP",
                                             .first_number = 1,
                                             .count = 16,
                                             .mandatory = true,
                                             .unit = Unit::Blocks,
                                             .checks = kCheckEndInside};

// What a user gives in that key set, as the schemes that read it, switch on only the partitions'
// data blocks (SwitchOnDataBlocksOnly) and then check the used partitions (UsedPartitionsCheck)
// take it.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpAttributeKeyNotes[] = {
    {.Name = "QMP Partition %d Start",
     .Accepted = "the partition's first block (0-2047), or -1 for an unused partition; the used partitions "
                 "may come in any order but must not share a block (else the job stops with 553)",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d End",
     .Accepted = "the partition's last block, Start to 2047 (2048 or more stops the job with 553); a used partition "
                 "without one (-1) stops the job at power-up",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Length",
     .Accepted = "the partition's data blocks from Start: at most End - Start + 1, and Start + Length at most 2048 "
                 "(else 553); the blocks after them take the place of bad blocks",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Attribute", .Accepted = "any value; not used", .Numbered = "1-16"}};
// Every partition of that key set unused: a sample with which its schemes run on this device.
inline constexpr BadBlockMgr::BB_OPTION_SAMPLE kQmpAttributeKeyUnusedSample[] = {{"QMP Partition %d Start", 0xFFFFFFFFu}};

// ---- what a user reads of a key set ----

namespace detail {
constexpr size_t kNoteLen = 240;
struct NoteText {
    char s[kNoteLen];
};
// The pieces one after another (null pieces left out).
constexpr NoteText NoteJoin(std::initializer_list<const char*> parts)
{
    NoteText t{};
    size_t pos = 0;
    for (const char* p : parts)
        for (; p != nullptr && *p != '\0' && pos + 1 < kNoteLen; ++p) t.s[pos++] = *p;
    return t;
}
constexpr NoteText NumberRange(uint32_t first, uint32_t last)
{
    NoteText t{};
    size_t pos = AppendNumber(t.s, 0, first);
    pos = Append(t.s, pos, "-");
    AppendNumber(t.s, pos, last);
    return t;
}
constexpr const char* If(bool c, const char* s)
{
    return c ? s : nullptr;
}
}  // namespace detail

// The notes of the Start, End and Length keys that OptionsRead reads with key set K (the user's
// view of it on this device): BadBlockMgr::OptionNotesJoin(partition::KeyNotes<kKeys>::kNotes, ...).
template <const KeySet& K>
struct KeyNotes {
    static constexpr bool kPages = K.unit == Unit::Pages;
    static constexpr bool kOrder = (K.checks & (kCheckOrder | kCheckUsedOrder)) != 0;
    static constexpr bool kLength = (K.checks & (kCheckLength | kCheckUsedLength)) != 0;
    static constexpr detail::NoteText kStartName = detail::NoteJoin({K.prefix, " Partition %d Start"});
    static constexpr detail::NoteText kEndName = detail::NoteJoin({K.prefix, " Partition %d End"});
    static constexpr detail::NoteText kLengthName = detail::NoteJoin({K.prefix, " Partition %d Length"});
    static constexpr detail::NoteText kNumbers =
        detail::NumberRange(K.first_number, K.first_number + K.count - 1);
    static constexpr detail::NoteText kStartText = detail::NoteJoin(
        {kPages ? "the partition's first page (rounded down to its block)" : "the partition's first block",
         "; 0xFFFFFFFF: the partition is unused",
         detail::If((K.checks & kCheckOverlap) != 0,
                    "; not above the previous partition's End stops the job with 553 (the used partitions "
                    "come first, in ascending order)"),
         detail::If((K.checks & kCheckUsedOverlap) != 0,
                    "; not above the End of the used partition before it stops the job with 553")});
    static constexpr detail::NoteText kEndText = detail::NoteJoin(
        {kPages ? "the partition's last page (rounded down to its block)" : "the partition's last block",
         (K.checks & kCheckEndInside) != 0
             ? " (0-2047); a later one stops the job with 553"
             : " (0-2047); above 2048 stops the job with 553, 2048 with 32 at power-up",
         detail::If(kOrder, "; below Start stops the job with 553")});
    static constexpr detail::NoteText kLengthText = detail::NoteJoin(
        {kPages ? "the partition's image pages (rounded up to blocks)" : "the partition's image blocks",
         detail::If(kLength, "; more than End - Start + 1 blocks stops the job with 553"),
         "; the blocks left are its reserve: a socket with more bad blocks in the partition fails"});
    static constexpr BadBlockMgr::BB_OPTION_NOTE kNotes[] = {
        {.Name = kStartName.s,
         .Absent = detail::If(!K.mandatory, "0xFFFFFFFF (the partition is unused)"),
         .Accepted = kStartText.s,
         .HasDefault = !K.mandatory && !kPages,
         .Default = kUnused,
         .Numbered = kNumbers.s},
        {.Name = kEndName.s,
         .Absent = detail::If(!K.mandatory, "none (End's checks are passed over)"),
         .Accepted = kEndText.s,
         .HasDefault = !K.mandatory && !kPages,
         .Default = kUnused,
         .Numbered = kNumbers.s},
        {.Name = kLengthName.s,
         .Absent = detail::If(!K.mandatory, "0 (no image blocks)"),
         .Accepted = kLengthText.s,
         .HasDefault = !K.mandatory,
         .Default = 0,
         .Numbered = kNumbers.s},
    };
};

// A scheme's partition arrays (at least `count` entries each), in blocks.
struct Layout {
    uint32_t count;
    uint32_t* start;
    uint32_t* end;
    uint32_t* len;
    uint32_t* blocks;  // End - Start + 1 (modulo 2^32)
    // When not null, "<prefix> Partition <number> Attribute" is read after Length into it (0 when
    // an optional key is absent); nothing in the layer depends on it.
    uint32_t* attr = nullptr;
};

// Reads Start, End and Length (and Attribute, see Layout) of each partition in turn (absent optional keys: Start and End
// 0xFFFFFFFF, Length 0). An End that is given and lies beyond m_dev_blocks raises 553
// "Partition End Address exceeds device size."; End = m_dev_blocks passes here (unless
// kCheckEndInside) and is caught when the tables are built.
void OptionsRead(BadBlockMgr& mgr, const KeySet& keys, const Layout& l, const char* file);

inline bool IsUsed(const Layout& l, uint32_t i)
{
    return i < l.count && l.start[i] != kUnused;
}

// Checks of the used partitions whose End is given, in any order of indices (each 553): Length
// beyond End - Start + 1 "Partition length exceeds partition size." (its data blocks beyond End
// would have no device block), two partitions sharing a block "Partition overlap." (two image
// blocks on one device block).
void UsedPartitionsCheck(const BadBlockMgr& mgr, const Layout& l, const char* file);

// ---- switching blocks out of program, verify and read (sector kind 1) ----

// Gap rule: from the last partition index down to 0, the blocks between the data of the
// previous used partition and the partition's Start are switched off (highest first), the
// blocks from the last used partition's data end to the device end as well, and the host's
// sector selection is applied after every index. Gaps are stored in gap[] (may be null).
// Used partitions are expected first; an unused partition between used ones is passed over.
void SwitchOffGaps(BadBlockMgr& mgr, const Layout& l, uint32_t* gap);

// Variants of the gap rule.
struct GapRules {
    bool last_tail = true;  // the last partition index, when used, also switches off its tail
    bool apply = true;      // the host's selection is applied after every index
};
void SwitchOffGaps(BadBlockMgr& mgr, const Layout& l, uint32_t* gap, const GapRules& rules);

// Data-area rule of images with a header of `offset` blocks: blocks 0 to offset - 1 and every block
// outside all data areas Start + offset to Start + Length + offset - 1 (signed values, each
// partition used or not) are switched off; the selection is applied once.
void SwitchOffOutsideDataAreas(BadBlockMgr& mgr, const Layout& l, uint32_t offset);

// Reserve rule: every partition's reserve (End down to Start + Length) is switched off, highest
// partition first, then every block before, between and after the partitions in one ascending
// pass; the selection is applied once. Reserves are stored in spare[] (may be null).
void SwitchOffReservesAndOutside(BadBlockMgr& mgr, const Layout& l, uint32_t* spare);
// Its two halves, without the apply: the reserves of the partitions from index `first` on
// (spare[] is filled for every partition), and every block of the device that no partition's
// Start..End covers (ascending).
void SwitchOffReserves(BadBlockMgr& mgr, const Layout& l, uint32_t* spare, uint32_t first);
void SwitchOffOutside(BadBlockMgr& mgr, const Layout& l);

// Data-only rule: every block off, then the data blocks Start to Start + Length - 1 of each used
// partition on again (553 "Partition Start Address is invalid value." / "Partition Length is
// invalid value." for a Start or Start + Length beyond the device); no apply. The partition of
// index `fromEnd` has its data at its end instead: End down to End - Length + 1 (inside the
// device and the partition).
void SwitchOnDataBlocksOnly(BadBlockMgr& mgr, const Layout& l, const char* file, uint32_t fromEnd = kUnused);

// ---- per-socket block tables: one u32 per logical block, 0xFFFFFFFF for none ----

// Allocates (host memory) the tables of the sockets that have none yet; 553 when the host has
// no memory (with `failText`, or the framework's text naming the tables).
void BlockMapsAlloc(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM], const char* file,
                    const char* failText = nullptr);
void BlockMapsFree(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM]);

// Walk of one partition on one socket: logical block Start + x goes to the (x + 1)-th block at or
// after Start that is not on the list (ascending, `listed` entries); logical blocks Start to End
// are set. Blocks that would lie beyond the device stay 0xFFFFFFFF.
void WalkPartition(uint32_t* map, uint32_t devBlocks, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                   uint32_t start, uint32_t end);

// Walk along one stream: logical blocks first to last get the good blocks from device block
// `cursor` upward, skipping every listed block the cursor meets. Results beyond the device are
// 0xFFFFFFFF.
void WalkFrom(uint32_t* map, uint32_t devBlocks, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
              uint32_t first, uint32_t last, uint32_t cursor);

// Entries of socket s's bad-block list that MapBlocks may read (never more than the list holds).
uint32_t ListedCount(const BadBlockMgr& mgr, uint32_t s);
// Socket s's listed bad blocks in first..last.
uint32_t BadInRange(const BadBlockMgr& mgr, uint32_t s, uint32_t first, uint32_t last);

enum class ReserveText {
    Skt,       // "Not enough blocks in partition %d on SKT %d \n"
    Dut,       // "Not enough blocks in partition %d on DUT%d \n"
    SktLower,  // "Not enough blocks in partition %d on skt %d \n"
    DutPart,   // "Not enough blocks in part %d on DUT%d \n"
};

// Rebuilds every socket's table from its bad-block list: table refilled with 0xFFFFFFFF, then per
// used partition the reserve check (event-log line and socket failure, table still built), the
// assertions (32 "assert failed: endPart<m_dev_blocks", "assert failed: logBlock>=0") and the
// walk. badInPart, when not null, receives per socket s the counts at badInPart[s * stride + j].
void MapBlocks(BadBlockMgr& mgr, const Layout& l, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
               uint32_t* badInPart, uint32_t stride, ReserveText text, const char* file);

// Event-log line of the text variant for partition `part` (printed as given) on socket index s, and the
// socket failure (operation code 6, address 0, data 1). Returns the host's answer: false when no
// socket is left, which callers fold into the result of BadBlocksReadNotify.
bool ReserveFail(BadBlockMgr& mgr, uint32_t s, uint32_t part, ReserveText text);

// True when every data block of partition j (logical blocks Start + offset to Start + offset +
// Length - 1 inside the device) has a device block in Start..End in the table (a data block
// beyond End has none).
bool DataBlocksMapped(const uint32_t* map, uint32_t devBlocks, const Layout& l, uint32_t j, uint32_t offset);

// The lowest used partition j with one of its on[j] logical blocks from Start (those below
// `reservedFrom`) that the table sends to device block `target`; kUnused for none. A table copy
// placed in such a block would share it with that partition's data.
uint32_t PartReaching(const uint32_t* map, uint32_t devBlocks, const Layout& l, const uint32_t* on,
                      uint32_t target, uint32_t reservedFrom);

// ---- logical blocks that a socket's table leaves without a device block ----
//
// The engine addresses every socket of the job for a block it programs, verifies or reads, so such
// a socket is handed a stand-in inside the device (the logical block itself), and the page data
// leaves that socket out: a null buffer, so nothing is written to or
// compared on it, and reads skip the page.

// Sockets whose table has no device block for `logical` (all four for a block beyond the tables).
uint16_t UnmappedMask(const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], uint32_t devBlocks,
                      uint32_t logical);
// phys[s] = the table entry, or the stand-in where there is none.
void TranslateMapped(const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], uint32_t devBlocks,
                     uint32_t logical, uint32_t phys[4]);
// The framework's page data with the sockets in `unmapped` left out: no buffer at all when every
// socket is (the window is not touched then), one buffer per socket when some are.
void PageDataLeaveOut(BadBlockMgr& mgr, uint16_t unmapped, uint32_t block, uint32_t page,
                      BadBlockMgr::DATA_MODE_E& mode, uint8_t* data[4], ImagePageInfo& win);
// The framework's read buffer, or none when an active socket is in `unmapped`.
void PageDataReadLeaveOut(BadBlockMgr& mgr, uint16_t unmapped, uint32_t block, uint32_t page, uint8_t*& data,
                          ImagePageInfo& win);

// How a scheme's walk and reserve check differ from the plain per-partition skip above (the
// defaults).
struct WalkRules {
    ReserveText text = ReserveText::Skt;
    // Bad blocks each partition may hold before the socket fails; null: Blocks - Length.
    const uint32_t* reserve = nullptr;
    // The partition whose Start equals this never fails a socket for lack of reserve.
    uint32_t exempt_start = kUnused;
    // Partitions with an index below this keep each bad block at its own logical block (the
    // table is one to one there) and fail a socket only when every block of theirs is bad
    // ("Not enough good blocks in partition %d on DUT%d \n").
    uint32_t keep_parts = 0;
    // Tables start as k -> k instead of 0xFFFFFFFF.
    bool identity_fill = false;
    // A logical block whose device block would lie past its partition's End gets none (its data
    // is left out) instead of spilling into the next partition.
    bool stop_at_end = false;
    // A data block (the first Length logical blocks of a partition) whose device block lies past
    // the partition's End or the device, or that lies past End itself, fails the socket like an
    // exhausted reserve.
    bool data_inside_end = false;
    // Logical blocks pair_first..pair_last (an even number) are walked two at a time in every
    // partition that holds the whole range: a pair with a listed block is skipped whole, and its
    // good block counts against the reserve like a bad one. Empty when pair_first > pair_last.
    uint32_t pair_first = 1;
    uint32_t pair_last = 0;
    // First logical block of each partition's walk (the cursor still starts at Start); null: Start.
    const uint32_t* logical_start = nullptr;
    // Ascending lists walked instead of the framework's, with their entry counts per socket.
    const BadBlockMgr::BadBlkTable* const* lists = nullptr;
    const uint32_t* listed = nullptr;
    // Device block stored for the cursor's block m (another numbering); null: m. A result at or
    // beyond the device stores no block.
    uint32_t (*store)(const void* ctx, uint32_t m) = nullptr;
    const void* store_ctx = nullptr;
    // Called for every bad block that a one-to-one partition keeps: socket index, partition
    // index, list index after the block, logical block, cursor, End.
    void (*kept)(void* ctx, uint32_t s, uint32_t j, uint32_t l, uint32_t k, uint32_t m, uint32_t end) = nullptr;
    void* kept_ctx = nullptr;
    const char* end_assert = "assert failed: endPart<m_dev_blocks";
    const char* start_assert = "assert failed: logBlock>=0";
    // The partition of this index is counted and reserve-checked but not walked (its entries keep
    // the fill); `unwalked` is called for it instead (socket index, partition index), right after
    // its reserve check.
    uint32_t unwalked_part = kUnused;
    void (*unwalked)(void* ctx, uint32_t s, uint32_t j) = nullptr;
    void* unwalked_ctx = nullptr;
};

// MapBlocks by walk rules. Per socket and used partition: the count of listed bad blocks in
// Start..End (into badInPart), the walk, the reserve check (one line and one socket failure per
// partition at most), then the assertions on End and on the logical start.
void MapBlocks(BadBlockMgr& mgr, const Layout& l, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
               uint32_t* badInPart, uint32_t stride, const WalkRules& rules, const char* file);

// ---- the tables in the event log ----

// Line of partition `index` (below l.count) on socket index `socket`: "%3X %1X %4d %4d %4d %4d" with
// the socket number, the index, Start, End, Length and the bad blocks counted in it
// (badInPart[socket * stride + index]); before index 0 the heading "Skt P StartB EndB Size BB". An
// unused partition prints no line, a socket or index out of range nothing at all.
void PrintPartitionTable(BadBlockMgr& mgr, const Layout& l, const uint32_t* badInPart, uint32_t stride,
                         int socket, int index);
// For every listed bad block of socket index `socket`: "SKT:%d, Blocks mapped %d --> %d" when the
// socket's table sends the block elsewhere, and, above debug level 1, "SKT:%d, Blocks mapped %d -->
// Not used" when it keeps it. Nothing for a socket out of range or without a table.
void PrintMappedBlocks(BadBlockMgr& mgr, const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], int socket,
                       uint32_t dbgLevel);
// What the mapping lines say of a listed bad block whose table entry is the block itself.
enum class SameBlockLine {
    Number,   // "SKT:%d, Blocks mapped %d --> %d" like every other
    NotUsed,  // "SKT:%d, Blocks mapped %d --> Not used"
    None,     // no line
};
// The same with the line `same` gives for a block the table keeps (the form above: NotUsed above
// debug level 1, else None).
void PrintMappedBlocks(BadBlockMgr& mgr, const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], int socket,
                       SameBlockLine same);
// After a scan: the partition lines of the first `count` partitions for every active socket and
// then the mapping lines of all four sockets, socket index 3 down to 0.
void PrintPartitionsAndMapping(BadBlockMgr& mgr, const Layout& l, const uint32_t* badInPart, uint32_t stride,
                               uint32_t count, const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
                               SameBlockLine same);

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
// The three mark options as MarkOptionsRead reads them, for a descriptor of 64 entries (one per
// spare byte of this module's device) on an 8-bit bus.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMarkOptionNotes[] = {
    {.Name = "Special BB Mark Valid",
     .Absent = "0 (the mark in spare byte 0 only)",
     .Accepted =
         "0 off; any other value: the mark is read at spare byte 0 and at \"Bad Block Marker Offset\" (a "
         "block is bad when both show it)",
     .HasDefault = true},
    {.Name = "Bad Block Marker Offset",
     .Absent = "0 (spare byte 0)",
     .Accepted =
         "0-62 (a spare byte), used when \"Special BB Mark Valid\" is not 0; larger values stop the job with "
         "553",
     .HasDefault = true},
    {.Name = "Bad Block Mark Masks",
     .Absent = "0",
     .Accepted = "not used on this 8-bit device",
     .HasDefault = true}};
// The options of a scheme with the QMP keys and the descriptor from the job's mark options.
inline constexpr auto kQmpKeyAndMarkNotes = BadBlockMgr::OptionNotesJoin(kQmpPartitionNotes, kMarkOptionNotes);

// A descriptor of `entries` codes in host memory: all 0 and the last entry the end code. At least
// one entry; 553 when the host has no memory (with `failText`, or the framework's text).
uint16_t* MarkDescriptorAlloc(BadBlockMgr& mgr, uint32_t entries, const char* file,
                              const char* failText = nullptr);

// Sets one code; a position at or beyond the end entry raises 553 "Invalid setting for "<setting>"".
void MarkCodeSet(uint16_t* desc, uint32_t entries, uint32_t pos, uint16_t code, const char* setting,
                 const char* file);

// Checks the options against a descriptor of `entries` codes before anything is built: the extra
// position (when valid) must lie before the end entry, and so must entries 0 and 5 where used.
void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file);
// The same; with withinSpare the extra position must also be one of the page's spare-area words.
void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file,
                      bool withinSpare);

// How a family's descriptor differs from the defaults below.
struct MarkRules {
    const char* width_text = "device data width specified niether 16 nor 8!?";  // 553 for another width
    // 8-bit bus, 512-byte pages: the mark at entry 5 only, not also at entry 0.
    bool small_page_replaces_0 = false;
    const char* alloc_text = nullptr;  // 553 when the host has no memory (null: the framework's)
};
void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file,
                      bool withinSpare, const MarkRules& rules);

// Codes of the partition family by bus width: 8-bit entry 0 (and 5 on 512-byte pages, and the
// extra position) low-byte AND; 16-bit the same positions whole-word AND, turned into low-byte
// (masks 1) or high-byte (masks 2) compares when the extra position is valid. Another width
// raises 553 "device data width specified niether 16 nor 8!?".
void MarkCodesApply(const BadBlockMgr& mgr, uint16_t* desc, uint32_t entries, const MarkOptions& o,
                    const char* file);
void MarkCodesApply(const BadBlockMgr& mgr, uint16_t* desc, uint32_t entries, const MarkOptions& o,
                    const char* file, const MarkRules& rules);

}  // namespace partition
