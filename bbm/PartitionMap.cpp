// Shared machinery of the partition schemes: option reader, switch-off rules, block tables and
// their walk, special bad-block-mark descriptor.
#include "bbm/PartitionMap.h"

#include <cstdio>
#include <cstring>

namespace partition {

// Turns partitions, given as start, end and length options, into what the engine needs: which
// program sectors stay on, and one table per socket from logical to device block. OptionsRead
// fills the caller's Layout, which the switch-off functions and the walk take as input. MapBlocks
// needs the finished bad-block lists and the tables of BlockMapsAlloc; it also reports sockets
// whose reserve is too small. TranslateMapped and the page functions then work from those tables
// and leave out sockets without a device block. A separate group turns the bad-block-mark options
// into descriptor codes.
constinit const std::array<KeyText, 16> kQmpKeys = KeyTexts<16>("QMP", 1);

namespace {
constexpr uint32_t kReadOp = 6;       // operation code of the socket failures found after the scan
constexpr uint32_t kProgSectors = 1;  // sector kind: program, verify and read

// Switches blocks top - 1 down to low off (highest first), limited to the device's blocks.
void OffDown(FlashProgAPI* api, uint32_t devBlocks, uint64_t top, uint64_t low)
{
    // The clamp keeps a partition end beyond the device from naming sectors past it. With 1024
    // blocks, top 1030 and low 1020 switch off 1023 down to 1020; a top at or below low switches
    // off nothing.
    if (top > devBlocks) top = devBlocks;
    for (uint64_t b = top; b > low; --b) api->SectorEnableSet(int(kProgSectors), uint32_t(b - 1), false);
}

// Number of entries of socket s that may be read: 0 without a list, otherwise capped at the
// allocated size, so that a larger m_bb_listed cannot lead a loop past the array.
uint32_t Listed(const BadBlockMgr& mgr, uint32_t s)
{
    if (mgr.m_bb_list[s] == nullptr) return 0;
    const uint64_t cap = uint64_t(mgr.m_blk_bad_max) + 1;  // a list never holds more
    return mgr.m_bb_listed[s] < cap ? mgr.m_bb_listed[s] : uint32_t(cap);
}

// Zeroed host memory; 553 with failText, or the framework's text naming what.
void* HostAlloc(BadBlockMgr& mgr, uint32_t bytes, const char* what, const char* failText, const char* file)
{
    if (failText == nullptr) return mgr.HostAllocZeroed(bytes, what, __LINE__, file);
    // Allocates directly, because HostAllocZeroed would raise its own text instead of failText. A
    // size of 0 is raised to 1, so that null means failure and not an empty request.
    void* p = mgr.m_prog_api->HostBufAlloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) ExcErrorMsg(553, __LINE__, file, failText);
    std::memset(p, 0, bytes);
    return p;
}

// Both cases are a main area of 512 bytes: 512 words of one byte or 256 words of two. The mark
// functions give such pages a further mark at position 5.
bool SmallPage(const BadBlockMgr& mgr)
{
    return (mgr.m_dev_word_size == 1 && mgr.m_page_size == 512) ||
           (mgr.m_dev_word_size == 2 && mgr.m_page_size == 256);
}
}  // namespace

// ---- options ----

void OptionsRead(BadBlockMgr& mgr, const KeySet& keys, const Layout& l, const char* file)
{
    // The Layout arrays hold l.count slots, so more keys than that would be written past their end
    // by the loop below.
    if (keys.count > l.count) ExcErrorMsg(32, __LINE__, file, "assert failed: partitions <= table size");
    // Values in pages are divided by the pages per block, so a zero has to stop here.
    if (keys.unit == Unit::Pages && mgr.m_pages_per_blk == 0)
        ExcErrorMsg(32, __LINE__, file, "assert failed: m_pages_per_blk != 0");
    const uint32_t ppb = mgr.m_pages_per_blk;
    // Slot of the latest partition with a start. With it kCheckUsedOverlap compares across empty
    // slots, whereas kCheckOverlap looks at slot i - 1 alone.
    int prevUsed = -1;
    for (uint32_t i = 0; i < keys.count; ++i) {
        const KeyText t = KeyTextFormat(keys.prefix, keys.first_number + i);
        // Reads one key; a value read in pages is turned into blocks, rounded up for a count.
        auto read = [&](const char* key, uint32_t dflt, bool roundUp) {
            uint32_t v = dflt;
            if (keys.mandatory) {
                mgr.SFValueGetPrivate(key, &v, __LINE__, file);
            } else if (!mgr.m_prog_api->SFValueGet(key, &v)) {
                // The default goes back unconverted: divided by the pages per block, kUnused could
                // become another number and the tests for it would miss.
                return dflt;
            }
            // With 64 pages per block, a length of 130 pages becomes (130 + 63) / 64 = 3 blocks,
            // while a start at page 130 becomes block 2. The 64-bit sum keeps a length near the
            // 32-bit limit from wrapping to a small count.
            if (keys.unit == Unit::Pages) v = roundUp ? uint32_t((uint64_t(v) + ppb - 1) / ppb) : v / ppb;
            return v;
        };
        const uint32_t start = read(t.start, kUnused, false);
        const uint32_t end = read(t.end, kUnused, false);
        const uint32_t len = read(t.length, 0, true);
        if (l.attr != nullptr) {
            // Set beforehand, because the answer of the optional read below is not tested.
            l.attr[i] = 0;
            if (keys.mandatory)
                mgr.SFValueGetPrivate(t.attribute, &l.attr[i], __LINE__, file);
            else
                mgr.m_prog_api->SFValueGet(t.attribute, &l.attr[i]);
        }
        l.start[i] = start;
        l.end[i] = end;
        l.len[i] = len;
        // End is inclusive, hence the + 1: blocks 10 to 19 give 10. The number means something
        // only where both ends were given.
        l.blocks[i] = end - start + 1;
        // With 1024 blocks, an End of 1024 is refused here only under kCheckEndInside; without
        // that flag it passes, but MapBlocks raises 32 for a used partition that has it.
        const bool beyond =
            end > mgr.m_dev_blocks || ((keys.checks & kCheckEndInside) != 0 && end == mgr.m_dev_blocks);
        if (end != kUnused && beyond)
            ExcErrorMsg(553, __LINE__, file, "Partition End Address exceeds device size.");
        if (start != kUnused) {
            if ((keys.checks & kCheckUsedOrder) != 0 && end != kUnused && end < start)
                ExcErrorMsg(553, __LINE__, file, "Partition Start address exceeds end address.");
            // Signed 64-bit arithmetic lets a reversed partition give a negative span instead of a
            // huge one: Start 20 and End 15 give -4, so even length 0 is refused.
            if ((keys.checks & kCheckUsedLength) != 0 && end != kUnused &&
                int64_t(len) > int64_t(end) - int64_t(start) + 1)
                ExcErrorMsg(553, __LINE__, file,
                            keys.length_text != nullptr ? keys.length_text : "Partition length exceeds partition size.");
            if ((keys.checks & kCheckUsedOverlap) != 0 && prevUsed >= 0 && l.end[prevUsed] != kUnused &&
                start <= l.end[prevUsed])
                ExcErrorMsg(553, __LINE__, file, "Partition overlap.");
            // Recorded even when End is missing; the next partition's overlap test then finds no
            // End to compare with and passes.
            prevUsed = int(i);
        }
        // The checks that follow need an End but do not ask for a Start, so a slot with only an
        // End is tested as well.
        if (end == kUnused) continue;
        if ((keys.checks & kCheckOrder) != 0 && end < start)
            ExcErrorMsg(553, __LINE__, file, "Partition Start address exceeds end address.");
        if ((keys.checks & kCheckLength) != 0 && int64_t(len) > int64_t(end) - int64_t(start) + 1)
            ExcErrorMsg(553, __LINE__, file,
                        keys.length_text != nullptr ? keys.length_text : "Partition length exceeds partition size.");
        if ((keys.checks & kCheckOverlap) != 0 && i > 0 && start <= l.end[i - 1])
            ExcErrorMsg(553, __LINE__, file, "Partition overlap.");
    }
}

// Compares each partition that has both ends with all earlier ones, so the slots may come in any
// order, whereas the overlap checks of OptionsRead expect ascending partitions. Ends are
// inclusive: 0-9 and 9-20 overlap.
void UsedPartitionsCheck(const BadBlockMgr& /*mgr*/, const Layout& l, const char* file)
{
    auto given = [&](uint32_t i) { return IsUsed(l, i) && l.end[i] != kUnused; };
    for (uint32_t i = 0; i < l.count; ++i) {
        if (!given(i)) continue;
        if (int64_t(l.len[i]) > int64_t(l.end[i]) - int64_t(l.start[i]) + 1)
            ExcErrorMsg(553, __LINE__, file, "Partition length exceeds partition size.");
        for (uint32_t k = 0; k < i; ++k)
            if (given(k) && l.start[i] <= l.end[k] && l.start[k] <= l.end[i])
                ExcErrorMsg(553, __LINE__, file, "Partition overlap.");
    }
}

// ---- switch-off rules ----

void SwitchOffGaps(BadBlockMgr& mgr, const Layout& l, uint32_t* gap)
{
    SwitchOffGaps(mgr, l, gap, GapRules{});
}

// Goes from the last slot to the first and switches off what lies between the data of one used
// partition and the start of the next: the lower one's reserve and any space between them. With
// Start 0 and Length 80 below a partition at 100, the gap is 20 and blocks 99 down to 80 go off.
// The optional gap array receives the size for each slot.
void SwitchOffGaps(BadBlockMgr& mgr, const Layout& l, uint32_t* gap, const GapRules& rules)
{
    FlashProgAPI* api = mgr.m_prog_api;
    const uint32_t dev = mgr.m_dev_blocks;
    int lastUsed = -1;
    for (uint32_t i = 0; i < l.count; ++i)
        if (IsUsed(l, i)) lastUsed = int(i);
    // First block after the partition's data, in 64 bits so that the sum cannot wrap.
    auto dataEnd = [&](int i) { return uint64_t(l.start[i]) + l.len[i]; };

    for (int i = int(l.count) - 1; i >= 0; --i) {
        int64_t g = 0;
        uint64_t top = 0;
        if (!IsUsed(l, uint32_t(i))) {
            // Just above the last used partition: its tail to the device end.
            if (i - 1 == lastUsed && lastUsed >= 0) {
                g = int64_t(dev) - int64_t(dataEnd(lastUsed));
                top = dev;
            }
        } else {
            // When the last slot is itself used, no empty slot follows to account for the tail. It
            // is switched off here if the rules ask for it, and the gap array does not include it.
            if (rules.last_tail && i == int(l.count) - 1 && dataEnd(i) < dev) OffDown(api, dev, dev, dataEnd(i));
            // Empty slots are passed over to find the lower neighbour; without one, the gap
            // reaches down to block 0.
            int prev = i - 1;
            while (prev >= 0 && !IsUsed(l, uint32_t(prev))) --prev;
            g = int64_t(l.start[i]) - (prev >= 0 ? int64_t(dataEnd(prev)) : 0);
            top = l.start[i];
        }
        // Where the lower partition's data runs past this Start, g is negative: it is stored
        // wrapped to 32 bits, and the test below keeps it from switching anything off.
        if (gap != nullptr) gap[i] = uint32_t(g);
        if (g > 0) OffDown(api, dev, top, top > uint64_t(g) ? top - uint64_t(g) : 0);
        if (rules.apply) api->SectorEnableApply();
    }
}

// Leaves a block on only if it lies in the data area of some partition, shifted up by offset.
// Start 10, Length 5 and offset 2 keep blocks 12 to 16. Blocks below offset go off whatever the
// layout says.
void SwitchOffOutsideDataAreas(BadBlockMgr& mgr, const Layout& l, uint32_t offset)
{
    FlashProgAPI* api = mgr.m_prog_api;
    const uint32_t dev = mgr.m_dev_blocks;
    for (uint32_t b = 0; b < dev; ++b) {
        bool data = false;
        for (uint32_t p = 0; p < l.count && !data && b >= offset; ++p) {
            const int64_t first = int64_t(int32_t(l.start[p])) + offset;
            // A length of 0 puts last one below first, so such a partition keeps no block on.
            const int64_t last = first + int64_t(int32_t(l.len[p])) - 1;
            data = first <= int64_t(b) && int64_t(b) <= last;
        }
        if (!data) api->SectorEnableSet(int(kProgSectors), b, false);
    }
    api->SectorEnableApply();
}

void SwitchOffReservesAndOutside(BadBlockMgr& mgr, const Layout& l, uint32_t* spare)
{
    SwitchOffReserves(mgr, l, spare, 0);
    SwitchOffOutside(mgr, l);
    // One apply serves both passes; whoever calls SwitchOffReserves or SwitchOffOutside directly
    // has to apply the changes itself.
    mgr.m_prog_api->SectorEnableApply();
}

void SwitchOffReserves(BadBlockMgr& mgr, const Layout& l, uint32_t* spare, uint32_t first)
{
    FlashProgAPI* api = mgr.m_prog_api;
    const uint32_t dev = mgr.m_dev_blocks;
    for (int i = int(l.count) - 1; i >= 0; --i) {
        const uint32_t s = l.start[i], e = l.end[i], n = l.len[i];
        // Start 10, End 29 and Length 15 give 29 - 24 = 5 reserve blocks. The value is written
        // before the filter below, so slots under first have one too; in an unused slot it is no
        // real count.
        if (spare != nullptr) spare[i] = e - (s + n - 1);
        if (uint32_t(i) < first || !IsUsed(l, uint32_t(i))) continue;
        // The reserve: blocks Start + Length to End (none when Length covers the whole span).
        const uint64_t low = uint64_t(s) + n;
        if (low <= e) OffDown(api, dev, uint64_t(e) + 1, low);
    }
}

void SwitchOffOutside(BadBlockMgr& mgr, const Layout& l)
{
    // By coverage, so that partitions given out of order or overlapping never lose blocks here.
    FlashProgAPI* api = mgr.m_prog_api;
    for (uint32_t k = 0; k < mgr.m_dev_blocks; ++k) {
        bool covered = false;
        // Unused slots are not skipped: a slot covers a block wherever its stored Start and End
        // enclose it.
        for (uint32_t j = 0; j < l.count && !covered; ++j) covered = l.start[j] <= k && k <= l.end[j];
        if (!covered) api->SectorEnableSet(int(kProgSectors), k, false);
    }
}

// Switches everything off and then only data blocks on, so reserves and space between partitions
// need no rule of their own. The slot numbered fromEnd has its data at the top of the partition
// instead of at Start. Applying the sectors is left to the caller.
void SwitchOnDataBlocksOnly(BadBlockMgr& mgr, const Layout& l, const char* file, uint32_t fromEnd)
{
    FlashProgAPI* api = mgr.m_prog_api;
    const uint32_t dev = mgr.m_dev_blocks;
    for (uint32_t b = 0; b < dev; ++b) api->SectorEnableSet(int(kProgSectors), b, false);
    for (uint32_t i = 0; i < l.count; ++i) {
        if (!IsUsed(l, i)) continue;
        // Start 10, End 29 and Length 3 switch on 29, 28 and 27. This branch clips at its limits,
        // whereas the other partitions raise 553 for values outside the device.
        if (i == fromEnd) {
            // End, End - 1, ... over Length, never below Start nor beyond the device.
            for (uint64_t n = 0, b = l.end[i]; n < l.len[i] && b >= l.start[i] && b < dev; ++n, --b) {
                api->SectorEnableSet(int(kProgSectors), uint32_t(b), true);
                if (b == 0) break;
            }
            continue;
        }
        const uint32_t s = l.start[i];
        if (int32_t(s) < 0 || s > dev)
            ExcErrorMsg(553, __LINE__, file, "Partition Start Address is invalid value.");
        // Summed in 64 bits, so that a huge length cannot wrap to a small end and pass the test.
        const uint64_t sum = uint64_t(s) + l.len[i];
        if (int32_t(uint32_t(sum)) < 0 || sum > dev)
            ExcErrorMsg(553, __LINE__, file, "Partition Length is invalid value.");
        for (uint64_t b = s; b < sum; ++b) api->SectorEnableSet(int(kProgSectors), uint32_t(b), true);
    }
}

// ---- block tables ----

void BlockMapsAlloc(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM], const char* file,
                    const char* failText)
{
    // At four bytes per block, 0x40000000 blocks would already wrap a 32-bit size to 0, so the
    // product is formed in 64 bits and refused below when it is too large.
    const uint64_t bytes = uint64_t(mgr.m_dev_blocks) * sizeof(uint32_t);
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        // A table from an earlier call is kept with its contents, so repeated calls neither leak
        // nor reset it.
        if (maps[s] != nullptr) continue;
        if (bytes > 0xFFFFFFFFu) BadBlockMgr::AllocFailed("the block tables", __LINE__, file);
        auto* m = static_cast<uint32_t*>(HostAlloc(mgr, uint32_t(bytes), "the block tables", failText, file));
        std::memset(m, 0xFF, size_t(bytes));  // no logical block mapped until the first scan
        maps[s] = m;
    }
}

void BlockMapsFree(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM])
{
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        mgr.HostFree(maps[s]);
        // A null pointer makes BlockMapsAlloc allocate again and makes UnmappedMask count the
        // socket as unmapped.
        maps[s] = nullptr;
    }
}

namespace {
// One partition's walk on one socket.
struct WalkSpan {
    uint32_t first;  // first logical block
    uint32_t last;   // last logical block (inclusive)
    uint32_t start;  // the cursor's first device block
    uint32_t end;    // the partition's last device block
    uint32_t data;   // logical blocks from first that carry data
};
struct WalkStats {
    uint32_t partners_lost = 0;  // good blocks inside the partition lost with a bad pair
    bool data_outside = false;   // a data block got no device block inside the partition
};

// Logical block first + x goes to the (x + 1)-th good block from start (with pairs: the pairs
// without a listed block); a one-to-one walk keeps every block where it is.
WalkStats Walk(uint32_t* map, uint32_t dev, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
               const WalkSpan& w, const WalkRules& r, bool keep, uint32_t s, uint32_t j)
{
    WalkStats st;
    if (list == nullptr) listed = 0;
    if (dev == 0 || w.first > w.last) return st;
    const uint64_t last = w.last < dev ? w.last : dev - 1;  // the table has dev entries
    // Pairs are kept together only if the whole pair range lies inside this walk's device blocks;
    // otherwise its blocks are placed one by one.
    const bool pairs = r.pair_first <= r.pair_last && r.pair_first >= w.start && r.pair_last <= w.end;
    // All table writes go through here. Without stop_at_end, a partition short of good blocks runs
    // on above End, as far as the device reaches; data blocks that land there are flagged even
    // though their number is stored.
    auto put = [&](uint64_t k, uint64_t m) {
        if (k - w.first < w.data && (m > w.end || m >= dev)) st.data_outside = true;
        uint32_t v = BadBlockMgr::kNoBlock;
        if (m < dev && !(r.stop_at_end && m > w.end)) {
            v = uint32_t(m);
            if (r.store != nullptr) {
                v = r.store(r.store_ctx, v);
                // A replacement number outside the device becomes kNoBlock, so the entry reads as
                // unmapped.
                if (v >= dev) v = BadBlockMgr::kNoBlock;
            }
        }
        map[k] = v;
    };
    uint64_t m = w.start;  // physical cursor
    uint32_t l = 0;        // list index; never beyond the listed entries
    // k counts logical blocks, m device blocks and l list entries. From start 100 with 101 and 102
    // bad, logical 100 goes to 100, 101 to 103 and 102 to 104. The list must be in ascending
    // order, because l never moves back.
    for (uint64_t k = w.first; k <= last;) {
        while (l < listed && list[l].block < m) ++l;
        if (keep) {
            while (l < listed && list[l].block == m) {
                // Incremented before the hook call, so kept receives the position in the list
                // counted from 1. The bad block still maps to itself below.
                ++l;
                if (r.kept != nullptr) r.kept(r.kept_ctx, s, j, l, uint32_t(k), uint32_t(m), w.end);
            }
        } else if (pairs && k >= r.pair_first && k + 1 <= r.pair_last && k + 1 <= last) {
            // Looks for a pair m, m + 1 with neither block listed; one bad block discards both.
            // With 102 bad and m at 102, the good block 103 is given up and the search goes on at
            // 104.
            for (;;) {
                bool bad0 = false, bad1 = false;
                while (l < listed && (list[l].block == m || list[l].block == m + 1)) {
                    (list[l].block == m ? bad0 : bad1) = true;
                    ++l;
                }
                if (!bad0 && !bad1) break;
                // A good block given up with its partner uses up reserve like a bad one but is on
                // no list, so MapBlocks needs this count. Partners above End take nothing from the
                // partition and are left out.
                if (!bad0 && m <= w.end) ++st.partners_lost;
                if (!bad1 && m + 1 <= w.end) ++st.partners_lost;
                m += 2;
            }
            put(k, m);
            put(k + 1, m + 1);
            k += 2;
            m += 2;
            continue;
        } else {
            while (l < listed && list[l].block == m) {  // a run of consecutive bad blocks
                ++m;
                ++l;
            }
        }
        put(k, m);
        ++k;
        ++m;
    }
    return st;
}
}  // namespace

void WalkPartition(uint32_t* map, uint32_t devBlocks, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                   uint32_t start, uint32_t end)
{
    // Logical and device numbers start together at start. The walk's statistics are dropped, so a
    // shortage of good blocks goes unreported here; MapBlocks does that check.
    Walk(map, devBlocks, list, listed, {start, end, start, end, 0}, WalkRules{}, false, 0, 0);
}

void WalkFrom(uint32_t* map, uint32_t devBlocks, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
              uint32_t first, uint32_t last, uint32_t cursor)
{
    if (devBlocks == 0) return;
    // Logical blocks first to last are placed from cursor on, and the bound is the device's last
    // block rather than a partition end.
    Walk(map, devBlocks, list, listed, {first, last, cursor, devBlocks - 1, 0}, WalkRules{}, false, 0, 0);
}

void MapBlocks(BadBlockMgr& mgr, const Layout& l, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
               uint32_t* badInPart, uint32_t stride, ReserveText text, const char* file)
{
    WalkRules rules;
    rules.text = text;
    MapBlocks(mgr, l, maps, badInPart, stride, rules, file);
}

// For each socket, resets the table, counts the bad blocks of each used partition, walks it and
// compares the losses with its reserve. A shortage is logged and reported for that socket without
// raising, so the other partitions and sockets are still mapped. The lists must be complete and
// the tables allocated before the call.
void MapBlocks(BadBlockMgr& mgr, const Layout& l, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
               uint32_t* badInPart, uint32_t stride, const WalkRules& r, const char* file)
{
    const uint32_t dev = mgr.m_dev_blocks;
    const uint64_t cap = uint64_t(mgr.m_blk_bad_max) + 1;  // a list never holds more
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        uint32_t* map = maps[s];
        if (map == nullptr) ExcErrorMsg(32, __LINE__, file, "assert failed: m_block_map != NULL");
        // Blocks that no partition walks keep this value: their own number with identity_fill,
        // otherwise kNoBlock, which the translation treats as unmapped.
        if (r.identity_fill)
            for (uint32_t k = 0; k < dev; ++k) map[k] = k;
        else
            std::memset(map, 0xFF, size_t(dev) * sizeof(uint32_t));
        // One row of stride counters per socket; a stride below l.count would let the rows
        // overlap.
        if (badInPart != nullptr)
            for (uint32_t j = 0; j < l.count; ++j) badInPart[s * stride + j] = 0;
        const BadBlockMgr::BadBlkTable* list = mgr.m_bb_list[s];
        uint32_t listed = Listed(mgr, s);
        // Lists in the rules replace the manager's. Without their counts they are taken as empty,
        // and the same cap applies to them.
        if (r.lists != nullptr) {
            list = r.lists[s];
            listed = r.listed != nullptr ? r.listed[s] : 0;
            if (listed > cap) listed = uint32_t(cap);
        }

        for (uint32_t j = 0; j < l.count; ++j) {
            if (!IsUsed(l, j)) continue;
            const uint32_t start = l.start[j], end = l.end[j];
            // Logical numbers may begin elsewhere than the device blocks: with first 50 and Start
            // 100, logical 50 goes to the first good block from 100 on.
            const uint32_t first = r.logical_start != nullptr ? r.logical_start[j] : start;
            uint32_t bad = 0;
            // Counted from the list rather than in the walk, so kept and unwalked partitions get
            // their number too.
            for (uint32_t k = 0; list != nullptr && k < listed; ++k)
                if (list[k].block >= start && list[k].block <= end) ++bad;
            if (badInPart != nullptr) badInPart[s * stride + j] = bad;
            // This partition gets only the reserve check here; filling its table entries is up to
            // the hook, which runs even after a failed check.
            if (j == r.unwalked_part) {
                if (bad > l.blocks[j] - l.len[j]) ReserveFail(mgr, s, j, r.text);
                if (r.unwalked != nullptr) r.unwalked(r.unwalked_ctx, s, j);
                continue;
            }
            const bool keep = j < r.keep_parts;
            const WalkStats st = Walk(map, dev, list, listed, {first, end, start, end, l.len[j]}, r, keep, s, j);

            bool fail = false;
            if (keep) {
                // A one-to-one partition replaces nothing, so it fails only when all its blocks
                // are bad.
                fail = bad >= l.blocks[j];
            } else if (start != r.exempt_start) {
                // With 20 blocks and Length 15, five losses pass and the sixth fails. An array in
                // the rules overrides this allowance.
                const uint32_t allowed = r.reserve != nullptr ? r.reserve[j] : l.blocks[j] - l.len[j];
                fail = uint64_t(bad) + st.partners_lost > allowed;
            }
            // Data beyond End is never walked: it has no device block in its partition either.
            const bool dataBeyondEnd = l.len[j] != 0 && uint64_t(first) + l.len[j] - 1 > end;
            // Tests the placement itself, and so also covers kept partitions and those that
            // exempt_start spares the reserve test.
            if (!fail && r.data_inside_end && (st.data_outside || dataBeyondEnd)) fail = true;
            if (fail) {
                char line[80];
                // Index s is shown as 4 - s: index 0 is socket 4 and index 3 is socket 1.
                const int skt = int(BadBlockMgr::SocketNumChange(s + 1));
                if (keep)
                    std::snprintf(line, sizeof line, "Not enough good blocks in partition %d on DUT%d \n", int(j), skt);
                else if (r.text == ReserveText::Dut)
                    std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", int(j), skt);
                else if (r.text == ReserveText::SktLower)
                    std::snprintf(line, sizeof line, "Not enough blocks in partition %d on skt %d \n", int(j), skt);
                else if (r.text == ReserveText::DutPart)
                    std::snprintf(line, sizeof line, "Not enough blocks in part %d on DUT%d \n", int(j), skt);
                else
                    std::snprintf(line, sizeof line, "Not enough blocks in partition %d on SKT %d \n", int(j), skt);
                mgr.m_prog_api->Post2EvtLog(line);
                // The socket is named by its bit, index 2 giving mask 4. The host's answer is not
                // used here, whereas ReserveFail returns it.
                mgr.m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
            }
            // Checked after the walk, which clips at the device by itself, so a shortage is
            // reported before the job stops here.
            if (end >= dev) ExcErrorMsg(32, __LINE__, file, r.end_assert);
            if (int32_t(first) < 0) ExcErrorMsg(32, __LINE__, file, r.start_assert);
        }
    }
}

// Listed for callers outside, with a socket index beyond the arrays answered by 0.
uint32_t ListedCount(const BadBlockMgr& mgr, uint32_t s)
{
    return s < BadBlockMgr::MAX_SOCKET_NUM ? Listed(mgr, s) : 0;
}

uint32_t BadInRange(const BadBlockMgr& mgr, uint32_t s, uint32_t first, uint32_t last)
{
    // The count is 0 for a socket without a list, so the loop never touches a null pointer.
    const uint32_t listed = ListedCount(mgr, s);
    uint32_t bad = 0;
    for (uint32_t k = 0; k < listed; ++k)
        if (mgr.m_bb_list[s][k].block >= first && mgr.m_bb_list[s][k].block <= last) ++bad;
    return bad;
}

// Logs and reports a reserve shortage as MapBlocks does, for partitions whose blocks are placed
// outside the common walk, and hands back the host's answer.
bool ReserveFail(BadBlockMgr& mgr, uint32_t s, uint32_t part, ReserveText text)
{
    char line[80];
    const int skt = int(BadBlockMgr::SocketNumChange(s + 1));
    if (text == ReserveText::Dut)
        std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", int(part), skt);
    else if (text == ReserveText::SktLower)
        std::snprintf(line, sizeof line, "Not enough blocks in partition %d on skt %d \n", int(part), skt);
    else if (text == ReserveText::DutPart)
        std::snprintf(line, sizeof line, "Not enough blocks in part %d on DUT%d \n", int(part), skt);
    else
        std::snprintf(line, sizeof line, "Not enough blocks in partition %d on SKT %d \n", int(part), skt);
    mgr.m_prog_api->Post2EvtLog(line);
    return mgr.m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
}

void PrintPartitionTable(BadBlockMgr& mgr, const Layout& l, const uint32_t* badInPart, uint32_t stride,
                         int socket, int index)
{
    if (socket < 0 || socket > 3 || index < 0 || uint32_t(index) >= l.count) return;
    // Printed before the test for an unused slot, so the table has its heading even when slot 0 is
    // empty.
    if (index == 0) mgr.m_prog_api->Post2EvtLog("Skt P StartB EndB Size BB");
    if (l.start[index] == kUnused) return;
    char line[128];
    std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", unsigned(4 - socket), unsigned(index),
                  int(l.start[index]), int(l.end[index]), int(l.len[index]),
                  int(badInPart[size_t(socket) * stride + size_t(index)]));
    mgr.m_prog_api->Post2EvtLog(line);
}

void PrintMappedBlocks(BadBlockMgr& mgr, const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], int socket,
                       SameBlockLine same)
{
    if (socket < 0 || socket > 3 || maps[socket] == nullptr) return;
    const uint32_t s = uint32_t(socket);
    const uint32_t listed = Listed(mgr, s);
    for (uint32_t k = 0; k < listed; ++k) {
        const uint32_t b = mgr.m_bb_list[s][k].block;
        // The table is indexed by logical block, so this shows where the logical block with the
        // bad block's number went. A number beyond the table counts as kNoBlock, which prints as
        // -1.
        const uint32_t to = b < mgr.m_dev_blocks ? maps[s][b] : BadBlockMgr::kNoBlock;
        char line[100];
        if (to != b || same == SameBlockLine::Number)
            std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> %d", int(4 - s), int(b), int(to));
        else if (same == SameBlockLine::NotUsed)
            std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> Not used", int(4 - s), int(b));
        else
            continue;
        mgr.m_prog_api->Post2EvtLog(line);
    }
}

void PrintMappedBlocks(BadBlockMgr& mgr, const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], int socket,
                       uint32_t dbgLevel)
{
    PrintMappedBlocks(mgr, maps, socket, dbgLevel > 1 ? SameBlockLine::NotUsed : SameBlockLine::None);
}

void PrintPartitionsAndMapping(BadBlockMgr& mgr, const Layout& l, const uint32_t* badInPart, uint32_t stride,
                               uint32_t count, const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
                               SameBlockLine same)
{
    // Partition rows appear for active sockets only, mapping lines for each socket that has a
    // table. Counting down from index 3 puts socket 1 first.
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 3; s >= 0; --s)
        if ((active & (1u << s)) != 0)
            for (uint32_t i = 0; i < count; ++i) PrintPartitionTable(mgr, l, badInPart, stride, s, int(i));
    for (int s = 3; s >= 0; --s) PrintMappedBlocks(mgr, maps, s, same);
}

bool DataBlocksMapped(const uint32_t* map, uint32_t devBlocks, const Layout& l, uint32_t j, uint32_t offset)
{
    if (map == nullptr) return false;
    // Nothing to map counts as mapped, unlike a missing table.
    if (j >= l.count || l.len[j] == 0) return true;
    const uint32_t start = l.start[j], end = l.end[j];
    // With Start 10, Length 5 and offset 2, logical blocks 12 to 16 are tested; each needs an
    // entry between the partition's Start and End.
    const uint64_t first = uint64_t(start) + offset;
    const uint64_t last = first + l.len[j] - 1;
    for (uint64_t k = first; k <= last && k < devBlocks; ++k) {
        if (k > end) return false;  // data beyond the blocks its partition walks
        const uint32_t e = map[k];
        if (e == BadBlockMgr::kNoBlock || e >= devBlocks || e < start || e > end) return false;
    }
    return true;
}

// Searches the table backwards: which used partition has a logical block that maps to target?
// on[j] is the number of blocks searched from Start, and logical blocks from reservedFrom up are
// ignored. The lowest matching slot wins.
uint32_t PartReaching(const uint32_t* map, uint32_t devBlocks, const Layout& l, const uint32_t* on,
                      uint32_t target, uint32_t reservedFrom)
{
    if (map == nullptr || target >= devBlocks) return kUnused;
    const uint32_t top = reservedFrom < devBlocks ? reservedFrom : devBlocks;
    for (uint32_t j = 0; j < l.count; ++j) {
        if (!IsUsed(l, j)) continue;
        for (uint64_t k = l.start[j]; k < uint64_t(l.start[j]) + on[j] && k < top; ++k)
            if (map[k] == target) return j;
    }
    return kUnused;
}

// ---- logical blocks without a device block ----

uint16_t UnmappedMask(const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], uint32_t devBlocks,
                      uint32_t logical)
{
    uint16_t mask = 0;
    // The null and range tests must come before the table read. kNoBlock needs no test of its own,
    // as it is never below devBlocks.
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s)
        if (maps[s] == nullptr || logical >= devBlocks || maps[s][logical] >= devBlocks)
            mask = uint16_t(mask | (1u << s));
    return mask;
}

void TranslateMapped(const uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM], uint32_t devBlocks,
                     uint32_t logical, uint32_t phys[4])
{
    const uint16_t unmapped = UnmappedMask(maps, devBlocks, logical);
    // An unmapped socket still needs some block number, so it gets the logical one, or 0 beyond
    // the device. That is no translation and may name a bad block; the page functions below have
    // to leave the socket out by the same mask.
    const uint32_t standIn = logical < devBlocks ? logical : 0;
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s)
        phys[s] = (unmapped & (1u << s)) != 0 ? standIn : maps[s][logical];
}

void PageDataLeaveOut(BadBlockMgr& mgr, uint16_t unmapped, uint32_t block, uint32_t page,
                      BadBlockMgr::DATA_MODE_E& mode, uint8_t* data[4], ImagePageInfo& win)
{
    // With no socket mapped, the page is dropped for all: in this mode a null data[0] means that
    // it is not written.
    if ((unmapped & 0xF) == 0xF) {
        mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        for (int s = 0; s < 4; ++s) data[s] = nullptr;
        return;
    }
    // The qualified name runs the framework's version. A virtual call would enter a scheme's
    // override again, which may be the caller.
    mgr.BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if ((unmapped & 0xF) == 0) return;
    // A single socket can be skipped only with one pointer per socket.
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    for (int s = 0; s < 4; ++s)
        if ((unmapped & (1u << s)) != 0) data[s] = nullptr;
}

void PageDataReadLeaveOut(BadBlockMgr& mgr, uint16_t unmapped, uint32_t block, uint32_t page, uint8_t*& data,
                          ImagePageInfo& win)
{
    // A read has one data pointer for all sockets, so one active unmapped socket drops the page
    // for all. Inactive sockets do not count.
    if ((unmapped & ActiveDUTMaskGet() & 0xF) != 0) {
        data = nullptr;
        return;
    }
    mgr.BadBlockMgr::PageDataGetRead(block, page, data, win);
}

// ---- special bad-block-mark descriptor ----

MarkOptions MarkOptionsRead(FlashProgAPI* api)
{
    MarkOptions o;
    uint32_t v = 0;
    // Each value is taken over only when the host has the option; otherwise the default in
    // MarkOptions stands.
    if (api->SFValueGet("Special BB Mark Valid", &v)) o.valid = v;
    v = 0;
    if (api->SFValueGet("Bad Block Marker Offset", &v)) o.offset = v;
    v = 0;
    if (api->SFValueGet("Bad Block Mark Masks", &v)) o.masks = v;
    return o;
}

uint16_t* MarkDescriptorAlloc(BadBlockMgr& mgr, uint32_t entries, const char* file, const char* failText)
{
    // Zero entries leave no room for the end mark, and more than 0x7FFFFFFF would wrap the byte
    // count below.
    if (entries == 0 || entries > 0x7FFFFFFFu)
        ExcErrorMsg(553, __LINE__, file, "Spare area too small for the bad block mark descriptor");
    auto* d = static_cast<uint16_t*>(HostAlloc(mgr, entries * uint32_t(sizeof(uint16_t)),
                                               "the bad block mark descriptor", failText, file));
    // The last entry belongs to the end mark, which is why the position checks compare pos + 1
    // with entries.
    d[entries - 1] = kMarkEnd;
    return d;
}

void MarkCodeSet(uint16_t* desc, uint32_t entries, uint32_t pos, uint16_t code, const char* setting,
                 const char* file)
{
    // With 64 entries, 62 is the highest position accepted. The 64-bit sum keeps position
    // 0xFFFFFFFF from wrapping to 0 and passing.
    if (uint64_t(pos) + 1 >= entries) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", setting);
        ExcErrorMsg(553, __LINE__, file, text);
    }
    desc[pos] = code;
}

void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file)
{
    MarkOptionsCheck(mgr, entries, o, file, false, MarkRules{});
}

// Makes the position and width tests of MarkCodesApply without needing a descriptor, so settings
// can be refused before one is allocated.
void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file,
                      bool withinSpare, const MarkRules& rules)
{
    if (mgr.m_dev_word_size != 1 && mgr.m_dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, file, rules.width_text);
    // Highest position written regardless of the options. Together with the end mark, a small page
    // needs at least 7 entries, other pages 2.
    const uint32_t fixedLast = SmallPage(mgr) ? 5 : 0;
    if (uint64_t(fixedLast) + 1 >= entries)
        ExcErrorMsg(553, __LINE__, file, "Spare area too small for the bad block mark descriptor");
    if (o.valid != 0 && uint64_t(o.offset) + 1 >= entries)
        ExcErrorMsg(553, __LINE__, file, "Invalid setting for \"Bad Block Marker Offset\"");
    // A descriptor may have more entries than the spare area has words, so an offset can fit the
    // array and still lie outside the spare area.
    if (withinSpare && o.valid != 0 && o.offset >= mgr.m_spare_words)
        ExcErrorMsg(553, __LINE__, file, "Invalid setting for \"Bad Block Marker Offset\"");
}

void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file,
                      bool withinSpare)
{
    MarkOptionsCheck(mgr, entries, o, file, withinSpare, MarkRules{});
}

void MarkCodesApply(const BadBlockMgr& mgr, uint16_t* desc, uint32_t entries, const MarkOptions& o,
                    const char* file)
{
    MarkCodesApply(mgr, desc, entries, o, file, MarkRules{});
}

void MarkCodesApply(const BadBlockMgr& mgr, uint16_t* desc, uint32_t entries, const MarkOptions& o,
                    const char* file, const MarkRules& rules)
{
    constexpr const char* kSpare = "Spare area";
    constexpr const char* kOffset = "Bad Block Marker Offset";
    const bool small = SmallPage(mgr);
    if (mgr.m_dev_word_size == 1) {
        // With small_page_replaces_0, a small page is marked at position 5 instead of at 0 and 5.
        // Two-byte words do not look at this rule.
        if (!(small && rules.small_page_replaces_0)) MarkCodeSet(desc, entries, 0, kMarkLowAnd, kSpare, file);
        if (small) MarkCodeSet(desc, entries, 5, kMarkLowAnd, kSpare, file);
        if (o.valid != 0) MarkCodeSet(desc, entries, o.offset, kMarkLowAnd, kOffset, file);
        return;
    }
    if (mgr.m_dev_word_size == 2) {
        MarkCodeSet(desc, entries, 0, kMarkWordAnd, kSpare, file);
        if (small) MarkCodeSet(desc, entries, 5, kMarkWordAnd, kSpare, file);
        // Without a valid special mark, the masks option has no effect either.
        if (o.valid == 0) return;
        MarkCodeSet(desc, entries, o.offset, kMarkWordAnd, kOffset, file);
        // The mask applies to the fixed positions as well as to the chosen offset; values other
        // than 1 and 2 keep kMarkWordAnd. The direct writes stay inside the array because
        // MarkCodeSet has just accepted the same positions.
        if (o.masks == 1 || o.masks == 2) {
            const uint16_t code = o.masks == 1 ? kMarkLowAnd : kMarkHighAnd;
            desc[o.offset] = code;
            desc[0] = code;
            if (small) desc[5] = code;
        }
        return;
    }
    ExcErrorMsg(553, __LINE__, file, rules.width_text);
}

}  // namespace partition
