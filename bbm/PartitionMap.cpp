// Shared machinery of the partition schemes: option reader, switch-off rules, block tables and
// their walk, special bad-block-mark descriptor.
#include "bbm/PartitionMap.h"

#include <cstdio>
#include <cstring>

namespace partition {

constinit const std::array<KeyText, 16> kQmpKeys = KeyTexts<16>("QMP", 1);

namespace {
constexpr uint32_t kReadOp = 6;       // operation code of the socket failures found after the scan
constexpr uint32_t kProgSectors = 1;  // sector kind: program, verify and read

// Switches blocks top - 1 down to low off (highest first), limited to the device's blocks.
void OffDown(FlashProgAPI* api, uint32_t devBlocks, uint64_t top, uint64_t low)
{
    if (top > devBlocks) top = devBlocks;
    for (uint64_t b = top; b > low; --b) api->SectorEnableSet(int(kProgSectors), uint32_t(b - 1), false);
}

uint32_t Listed(const BadBlockMgr& mgr, uint32_t s)
{
    if (mgr.m_bb_list[s] == nullptr) return 0;
    const uint64_t cap = uint64_t(mgr.m_blk_bad_max) + 1;  // a list never holds more
    return mgr.m_bb_listed[s] < cap ? mgr.m_bb_listed[s] : uint32_t(cap);
}

bool SmallPage(const BadBlockMgr& mgr)
{
    return (mgr.m_dev_word_size == 1 && mgr.m_page_size == 512) ||
           (mgr.m_dev_word_size == 2 && mgr.m_page_size == 256);
}
}  // namespace

// ---- options ----

void OptionsRead(BadBlockMgr& mgr, const KeySet& keys, const Layout& l, const char* file)
{
    if (keys.count > l.count) ExcErrorMsg(32, __LINE__, file, "assert failed: partitions <= table size");
    if (keys.unit == Unit::Pages && mgr.m_pages_per_blk == 0)
        ExcErrorMsg(32, __LINE__, file, "assert failed: m_pages_per_blk != 0");
    const uint32_t ppb = mgr.m_pages_per_blk;
    for (uint32_t i = 0; i < keys.count; ++i) {
        const KeyText t = KeyTextFormat(keys.prefix, keys.first_number + i);
        // Reads one key; a value read in pages is turned into blocks, rounded up for a count.
        auto read = [&](const char* key, uint32_t dflt, bool roundUp) {
            uint32_t v = dflt;
            if (keys.mandatory) {
                mgr.SFValueGetPrivate(key, &v, __LINE__, file);
            } else if (!mgr.m_prog_api->SFValueGet(key, &v)) {
                return dflt;
            }
            if (keys.unit == Unit::Pages) v = roundUp ? uint32_t((uint64_t(v) + ppb - 1) / ppb) : v / ppb;
            return v;
        };
        const uint32_t start = read(t.start, kUnused, false);
        const uint32_t end = read(t.end, kUnused, false);
        const uint32_t len = read(t.length, 0, true);
        l.start[i] = start;
        l.end[i] = end;
        l.len[i] = len;
        l.blocks[i] = end - start + 1;
        if (end != kUnused && end > mgr.m_dev_blocks)
            ExcErrorMsg(553, __LINE__, file, "Partition End Address exceeds device size.");
    }
}

// ---- switch-off rules ----

void SwitchOffGaps(BadBlockMgr& mgr, const Layout& l, uint32_t* gap)
{
    FlashProgAPI* api = mgr.m_prog_api;
    const uint32_t dev = mgr.m_dev_blocks;
    int lastUsed = -1;
    for (uint32_t i = 0; i < l.count; ++i)
        if (IsUsed(l, i)) lastUsed = int(i);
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
            if (i == int(l.count) - 1 && dataEnd(i) < dev) OffDown(api, dev, dev, dataEnd(i));
            int prev = i - 1;
            while (prev >= 0 && !IsUsed(l, uint32_t(prev))) --prev;
            g = int64_t(l.start[i]) - (prev >= 0 ? int64_t(dataEnd(prev)) : 0);
            top = l.start[i];
        }
        if (gap != nullptr) gap[i] = uint32_t(g);
        if (g > 0) OffDown(api, dev, top, top > uint64_t(g) ? top - uint64_t(g) : 0);
        api->SectorEnableApply();
    }
}

void SwitchOffReservesAndOutside(BadBlockMgr& mgr, const Layout& l, uint32_t* spare)
{
    FlashProgAPI* api = mgr.m_prog_api;
    const uint32_t dev = mgr.m_dev_blocks;
    for (int i = int(l.count) - 1; i >= 0; --i) {
        const uint32_t s = l.start[i], e = l.end[i], n = l.len[i];
        if (spare != nullptr) spare[i] = e - (s + n - 1);
        if (!IsUsed(l, uint32_t(i))) continue;
        // The reserve: blocks Start + Length to End (none when Length covers the whole span).
        const uint64_t low = uint64_t(s) + n;
        if (low <= e) OffDown(api, dev, uint64_t(e) + 1, low);
    }
    uint64_t k = 0;
    uint32_t j = 0;
    while (k < dev) {
        if (j == l.count || k < l.start[j]) {
            api->SectorEnableSet(int(kProgSectors), uint32_t(k), false);
            ++k;
        } else {
            k = uint64_t(l.end[j]) + 1;
            ++j;
        }
    }
    api->SectorEnableApply();
}

void SwitchOnDataBlocksOnly(BadBlockMgr& mgr, const Layout& l, const char* file)
{
    FlashProgAPI* api = mgr.m_prog_api;
    const uint32_t dev = mgr.m_dev_blocks;
    for (uint32_t b = 0; b < dev; ++b) api->SectorEnableSet(int(kProgSectors), b, false);
    for (uint32_t i = 0; i < l.count; ++i) {
        if (!IsUsed(l, i)) continue;
        const uint32_t s = l.start[i];
        if (int32_t(s) < 0 || s > dev)
            ExcErrorMsg(553, __LINE__, file, "Partition Start Address is invalid value.");
        const uint64_t sum = uint64_t(s) + l.len[i];
        if (int32_t(uint32_t(sum)) < 0 || sum > dev)
            ExcErrorMsg(553, __LINE__, file, "Partition Length is invalid value.");
        for (uint64_t b = s; b < sum; ++b) api->SectorEnableSet(int(kProgSectors), uint32_t(b), true);
    }
}

// ---- block tables ----

void BlockMapsAlloc(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM], const char* file)
{
    const uint64_t bytes = uint64_t(mgr.m_dev_blocks) * sizeof(uint32_t);
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        if (maps[s] != nullptr) continue;
        if (bytes > 0xFFFFFFFFu) BadBlockMgr::AllocFailed("the block tables", __LINE__, file);
        auto* m =
            static_cast<uint32_t*>(mgr.HostAllocZeroed(uint32_t(bytes), "the block tables", __LINE__, file));
        std::memset(m, 0xFF, size_t(bytes));  // no logical block mapped until the first scan
        maps[s] = m;
    }
}

void BlockMapsFree(BadBlockMgr& mgr, uint32_t* maps[BadBlockMgr::MAX_SOCKET_NUM])
{
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        mgr.HostFree(maps[s]);
        maps[s] = nullptr;
    }
}

void WalkPartition(uint32_t* map, uint32_t devBlocks, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
                   uint32_t start, uint32_t end)
{
    if (list == nullptr) listed = 0;
    if (devBlocks == 0 || start > end) return;
    if (end >= devBlocks) end = devBlocks - 1;
    uint64_t m = start;  // physical cursor
    uint32_t l = 0;      // list index; never beyond the listed entries
    for (uint64_t k = start; k <= end; ++k) {
        while (l < listed && list[l].block < m) ++l;
        while (l < listed && list[l].block == m) {  // a run of consecutive bad blocks
            ++m;
            ++l;
        }
        map[k] = m < devBlocks ? uint32_t(m) : BadBlockMgr::kNoBlock;
        ++m;
    }
}

void MapBlocks(BadBlockMgr& mgr, const Layout& l, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM],
               uint32_t* badInPart, uint32_t stride, ReserveText text, const char* file)
{
    const uint32_t dev = mgr.m_dev_blocks;
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        uint32_t* map = maps[s];
        if (map == nullptr) ExcErrorMsg(32, __LINE__, file, "assert failed: m_block_map != NULL");
        std::memset(map, 0xFF, size_t(dev) * sizeof(uint32_t));
        if (badInPart != nullptr)
            for (uint32_t j = 0; j < l.count; ++j) badInPart[s * stride + j] = 0;
        const BadBlockMgr::BadBlkTable* list = mgr.m_bb_list[s];
        const uint32_t listed = Listed(mgr, s);

        for (uint32_t j = 0; j < l.count; ++j) {
            if (!IsUsed(l, j)) continue;
            const uint32_t start = l.start[j], end = l.end[j];
            uint32_t bad = 0;
            for (uint32_t k = 0; k < listed; ++k)
                if (list[k].block >= start && list[k].block <= end) ++bad;
            if (badInPart != nullptr) badInPart[s * stride + j] = bad;
            if (bad > l.blocks[j] - l.len[j]) {
                char line[80];
                const int skt = int(BadBlockMgr::SocketNumChange(s + 1));
                if (text == ReserveText::Skt)
                    std::snprintf(line, sizeof line, "Not enough blocks in partition %d on SKT %d \n", int(j),
                                  skt);
                else
                    std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", int(j),
                                  skt);
                mgr.m_prog_api->Post2EvtLog(line);
                mgr.m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
            }
            if (end >= dev) ExcErrorMsg(32, __LINE__, file, "assert failed: endPart<m_dev_blocks");
            if (int32_t(start) < 0) ExcErrorMsg(32, __LINE__, file, "assert failed: logBlock>=0");
            WalkPartition(map, dev, list, listed, start, end);
        }
    }
}

// ---- special bad-block-mark descriptor ----

MarkOptions MarkOptionsRead(FlashProgAPI* api)
{
    MarkOptions o;
    uint32_t v = 0;
    if (api->SFValueGet("Special BB Mark Valid", &v)) o.valid = v;
    v = 0;
    if (api->SFValueGet("Bad Block Marker Offset", &v)) o.offset = v;
    v = 0;
    if (api->SFValueGet("Bad Block Mark Masks", &v)) o.masks = v;
    return o;
}

uint16_t* MarkDescriptorAlloc(BadBlockMgr& mgr, uint32_t entries, const char* file)
{
    if (entries == 0 || entries > 0x7FFFFFFFu)
        ExcErrorMsg(553, __LINE__, file, "Spare area too small for the bad block mark descriptor");
    auto* d = static_cast<uint16_t*>(mgr.HostAllocZeroed(entries * uint32_t(sizeof(uint16_t)),
                                                         "the bad block mark descriptor", __LINE__, file));
    d[entries - 1] = kMarkEnd;
    return d;
}

void MarkCodeSet(uint16_t* desc, uint32_t entries, uint32_t pos, uint16_t code, const char* setting,
                 const char* file)
{
    if (uint64_t(pos) + 1 >= entries) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", setting);
        ExcErrorMsg(553, __LINE__, file, text);
    }
    desc[pos] = code;
}

void MarkOptionsCheck(const BadBlockMgr& mgr, uint32_t entries, const MarkOptions& o, const char* file)
{
    if (mgr.m_dev_word_size != 1 && mgr.m_dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, file, "device data width specified niether 16 nor 8!?");
    const uint32_t fixedLast = SmallPage(mgr) ? 5 : 0;
    if (uint64_t(fixedLast) + 1 >= entries)
        ExcErrorMsg(553, __LINE__, file, "Spare area too small for the bad block mark descriptor");
    if (o.valid != 0 && uint64_t(o.offset) + 1 >= entries)
        ExcErrorMsg(553, __LINE__, file, "Invalid setting for \"Bad Block Marker Offset\"");
}

void MarkCodesApply(const BadBlockMgr& mgr, uint16_t* desc, uint32_t entries, const MarkOptions& o,
                    const char* file)
{
    constexpr const char* kSpare = "Spare area";
    constexpr const char* kOffset = "Bad Block Marker Offset";
    const bool small = SmallPage(mgr);
    if (mgr.m_dev_word_size == 1) {
        MarkCodeSet(desc, entries, 0, kMarkLowAnd, kSpare, file);
        if (small) MarkCodeSet(desc, entries, 5, kMarkLowAnd, kSpare, file);
        if (o.valid != 0) MarkCodeSet(desc, entries, o.offset, kMarkLowAnd, kOffset, file);
        return;
    }
    if (mgr.m_dev_word_size == 2) {
        MarkCodeSet(desc, entries, 0, kMarkWordAnd, kSpare, file);
        if (small) MarkCodeSet(desc, entries, 5, kMarkWordAnd, kSpare, file);
        if (o.valid == 0) return;
        MarkCodeSet(desc, entries, o.offset, kMarkWordAnd, kOffset, file);
        if (o.masks == 1 || o.masks == 2) {
            const uint16_t code = o.masks == 1 ? kMarkLowAnd : kMarkHighAnd;
            desc[o.offset] = code;
            desc[0] = code;
            if (small) desc[5] = code;
        }
        return;
    }
    ExcErrorMsg(553, __LINE__, file, "device data width specified niether 16 nor 8!?");
}

}  // namespace partition
