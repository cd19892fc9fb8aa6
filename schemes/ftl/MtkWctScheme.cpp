// Common part of the MTK WCT/SE2/CS5 Style schemes (IDs 178 and 185).
#include "schemes/ftl/MtkWctScheme.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
// Lays out an MTK image on each socket's good blocks and generates the pages whose content depends
// on that layout. Initialize reads the options, allocates the tables and selects the blocks to
// program; BadBlocksReadNotify then fills one block map per socket, by the FMD4 or the FMD5 path.
// BlockNumTranslate answers from those maps. PageDataGet classifies a page and builds a copy for
// each socket from the maps, region counts and remap records, so it gives right values only after
// the mapping. Failed sockets are kept in a bit mask, so one that is already out is not reported
// again.
constexpr int kProgSectors = 1;  // sector kind: program, verify and read
constexpr uint32_t kFotaPages = 3;
constexpr uint32_t kListRecords = 10;
constexpr uint32_t kSpaceEntries = 14;
constexpr uint32_t kFmd5MaxRecords = 256;  // records are counted with an 8-bit index

// Indices start at 0 here: index 3 and "Start" give "MTK Partition 3 Start".
void Key(char (&key)[48], uint32_t index, const char* field)
{
    std::snprintf(key, sizeof key, "MTK Partition %u %s", unsigned(index), field);
}

uint64_t Min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}
}  // namespace

template <class... A>
void MtkWctScheme::Trace(const char* format, A... args) const
{
    // V306 jobs write no trace lines. A call without arguments goes through "%s" below, so its
    // text is never taken as a format.
    if (WctRules().v306) return;
    if constexpr (sizeof...(A) == 0)
        dbgprintf("%s", format);
    else
        dbgprintf(format, args...);
}

void MtkWctScheme::Invalid(const char* option, uint16_t line) const
{
    char text[96];
    std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", option);
    ExcErrorMsg(553, line, WctRules().file, text);
}

void MtkWctScheme::RecordInvalid(uint16_t line) const
{
    ExcErrorMsg(552, line, WctRules().file, "Image Error: invalid FMD5 region record.");
}

mtk::Span MtkWctScheme::SpanOf(uint32_t p) const
{
    return {m_dwPartitionStartBlock[p], m_dwPartitionSize[p], m_dwPartitionMaxblocks[p]};
}

// ---- set-up ----

void MtkWctScheme::Initialize()
{
    const Rules& r = WctRules();
    // The base set-up runs before the geometry checks. The steps after them depend on each other:
    // PartitionsRead needs the feature mode, TablesAlloc sizes the region counts from
    // m_region_num, and SectorsSelect needs the partitions and tables.
    BadBlockMgr::Initialize();
    Trace("BBMgr_MTK_WCT: Initialize\n");
    // The region-page group fields may reach 16 bytes into the spare area.
    if (m_spare_sz_bytes < (m_page_size == 2048 ? 64u : 16u) || m_spare_sz_bytes % 2 != 0 ||
        m_mainarea_sz_bytes < 512)
        ExcErrorMsg(553, __LINE__, r.file, "Page Size is not supported");
    OptionsRead();
    PartitionsRead();
    TablesAlloc();
    SectorsSelect();
    ImageChecks();
    Trace("end of BBMgr_MTK_WCT: Initialize\n");
}

void MtkWctScheme::OptionsRead()
{
    const char* file = WctRules().file;
    for (uint32_t p = 0; p < kPartitions; ++p) {
        // Defaults are restored before reading, so a second set-up does not inherit values. A
        // start of kNoBlock marks a partition as not used.
        m_dwPartitionStartBlock[p] = mtk::kNoBlock;
        m_dwPartitionSize[p] = m_dwPartitionAttribute[p] = m_dwPartitionMaxblocks[p] = 0;
    }
    m_fs_present = 0;
    // Without a file system, F is the device size, so no device block tests as lying in the
    // file-system area.
    m_FS_Start_L = m_dev_blocks;
    m_FS_Start_P = m_FS_phys_blocks = m_logical_blk_num = 0;
    m_region_num = 0;
    m_num_code_partitions = m_num_fs_partitions = 0;
    m_uimage_idx = -1;

    m_fmd_version = m_ecc_version = 0;
    m_prog_api->SFValueGet("FMD Version", &m_fmd_version);
    m_prog_api->SFValueGet("ECC Version", &m_ecc_version);
    SFValueGetPrivate("Feature set", &m_Feature, __LINE__, file);
    // Mode 0 lays out no code partition and generates no page: nothing sensible to program.
    if (FeatureMode() == 0) Invalid("Feature set", __LINE__);
    // The offset is optional at this point. Only an FMD5 job or a file system in the other feature
    // modes needs it, and those paths ask again through SFValueGetPrivate.
    const bool haveOffset = m_prog_api->SFValueGet("Map Table Offset", &m_map_table_offset);
    Trace("m_Feature = 0x%4X\n", unsigned(m_Feature));
    Trace("FMD Version = 0x%4X\n", unsigned(m_fmd_version));
    if (Fmd5() && !haveOffset) SFValueGetPrivate("Map Table Offset", &m_map_table_offset, __LINE__, file);

    const uint32_t M = m_mainarea_sz_bytes;
    if (FeatureMode() == 1) {
        uint32_t blocks = 0;
        SFValueGetPrivate("Ex-Header Block", &blocks, __LINE__, file);
        // One option packs both blocks: 0x00020001 gives ex-header blocks 1 and 2.
        m_ex_header0 = uint16_t(blocks & 0xFFFFu);
        m_ex_header1 = uint16_t(blocks >> 16);
        if (m_ex_header0 >= m_dev_blocks || m_ex_header1 >= m_dev_blocks)
            Invalid("Ex-Header Block", __LINE__);
        SFValueGetPrivate("Ex-Header Addr", &m_ex_addr, __LINE__, file);
        // The address counts main-area bytes only. The whole ex-header must fit in one block, so
        // GetExtBlkData can continue on the next page without leaving the block.
        if (uint64_t(m_ex_addr) + kExHeaderBytes > uint64_t(M) * m_pages_per_blk)
            Invalid("Ex-Header Addr", __LINE__);
        Trace("m_ex_header0 = 0x%4X\n", unsigned(m_ex_header0));
        Trace("m_ex_header1 = 0x%4X\n", unsigned(m_ex_header1));
        Trace("m_ex_addr = 0x%4X\n", unsigned(m_ex_addr));
        // Feature mode 1 takes its file system from the partition attributes, which PartitionsRead
        // evaluates, so the options below do not apply.
        return;
    }

    SFValueGetPrivate("FielSystem Start Block", &m_FS_Start_L, __LINE__, file);
    if (m_FS_Start_L == mtk::kNoBlock) {
        m_FS_Start_L = m_dev_blocks;
        return;
    }
    if (m_FS_Start_L > m_dev_blocks) Invalid("FielSystem Start Block", __LINE__);
    // FMD5 region records are a feature-mode-1 format: modes 2 and 3 would ask for pattern pages
    // whose region counts FMD5 never builds.
    if (Fmd5()) Invalid("FMD Version", __LINE__);
    m_fs_present = 1;
    if (!haveOffset) SFValueGetPrivate("Map Table Offset", &m_map_table_offset, __LINE__, file);
    uint8_t raw[4];
    bbm::ImageRead(m_prog_api, m_map_table_offset, raw, 4, __LINE__, file);
    // The word at the table offset is the logical block count L; FMD4MapBlocks reads the number
    // list from the four bytes after it.
    m_logical_blk_num = bbm::GetLE32(raw);
    SFValueGetPrivate("FielSystem Start Physical Block", &m_FS_Start_P, __LINE__, file);
    SFValueGetPrivate("FileSystem Physical number of Blocks", &m_FS_phys_blocks, __LINE__, file);
    // Only whole regions count: 600 physical blocks give R = 2, and the remaining 88 are not used.
    const uint64_t R = m_FS_phys_blocks / mtk::kRegionBlocks;
    if (uint64_t(m_FS_Start_P) + mtk::kRegionBlocks * R > m_dev_blocks)
        Invalid("FileSystem Physical number of Blocks", __LINE__);
    m_region_num = uint16_t(R);
    const uint64_t L = m_logical_blk_num;
    // L within 244 x R keeps the subtraction for the bad-block limit in BadBlocksReadNotify from
    // going below zero. The second test keeps the pattern-block images, which follow the L logical
    // blocks, inside the programmable range.
    if (L > mtk::kRegionLogical * R || m_FS_Start_L + L + R > NumBlocksProgGet())
        ExcErrorMsg(552, __LINE__, file, "Image Error: invalid logical-number list.");
}

void MtkWctScheme::PartitionsRead()
{
    const char* file = WctRules().file;
    SFValueGetPrivate("Max Partitions", &m_max_partitions, __LINE__, file);
    if (m_max_partitions == 0)
        ExcErrorMsg(553, __LINE__, file, "Image Error: Number of Partitions set to 0.");
    if (m_max_partitions > kPartitions) Invalid("Max Partitions", __LINE__);
    // Feature mode 1 without a file-system partition: every partition is a code partition.
    m_num_code_partitions = m_max_partitions;
    bool fsFound = false;
    for (uint32_t i = 0; i < m_max_partitions; ++i) {
        char key[48];
        Key(key, i, "Start");
        SFValueGetPrivate(key, &m_dwPartitionStartBlock[i], __LINE__, file);
        Key(key, i, "Size");
        SFValueGetPrivate(key, &m_dwPartitionSize[i], __LINE__, file);
        Key(key, i, "Attribute");
        SFValueGetPrivate(key, &m_dwPartitionAttribute[i], __LINE__, file);
        Key(key, i, "Max Blks");
        SFValueGetPrivate(key, &m_dwPartitionMaxblocks[i], __LINE__, file);
        const uint32_t start = m_dwPartitionStartBlock[i];
        // A start equal to the device size is accepted, and kNoBlock passes as "not used".
        if (start > m_dev_blocks && start != mtk::kNoBlock)
            ExcErrorMsg(553, __LINE__, file, "Partition Address exceeds device size.");
        // The first partition with the file-system attribute ends the code partitions: with six
        // partitions and the attribute at index 4, there are four code and two file-system
        // partitions. Later file-system attributes do not move that boundary.
        if (FeatureMode() == 1 && !fsFound && (m_dwPartitionAttribute[i] & kAttrFs) != 0) {
            fsFound = true;
            m_num_code_partitions = i;
            m_fs_present = 1;
        }
        Trace("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", int(i), unsigned(m_dwPartitionMaxblocks[i]),
              unsigned(m_dwPartitionAttribute[i] & kAttrMapping));
    }
    m_part0_start = m_dwPartitionStartBlock[0];
    m_num_fs_partitions = m_max_partitions - m_num_code_partitions;
    if (FeatureMode() == 1 && m_fs_present) {
        const uint32_t start = m_dwPartitionStartBlock[m_num_code_partitions];
        // A start of kNoBlock also ends up as the device size, so F never exceeds m_dev_blocks.
        m_FS_Start_L = start < m_dev_blocks ? start : m_dev_blocks;
    }
    Trace("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n",
          int(m_max_partitions), int(m_num_code_partitions), int(m_num_fs_partitions));
}

void MtkWctScheme::TablesAlloc()
{
    const char* file = WctRules().file;
    const uint64_t mapBytes = uint64_t(m_dev_blocks) * sizeof(uint32_t);
    // HostAllocZeroed gets the size as 32 bits, so a larger map must be refused before the cast.
    if (mapBytes > 0xFFFFFFFFu) AllocFailed("the block maps", __LINE__, file);
    // Region counts and the pattern template belong to the FMD4 file system of the modes other
    // than 1; the other jobs leave both unbuilt.
    const bool fmd4Fs = m_fs_present && !Fmd5() && FeatureMode() != 1;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] == nullptr)
            m_dwBlockMap[s] =
                static_cast<uint32_t*>(HostAllocZeroed(uint32_t(mapBytes), "the block maps", __LINE__, file));
        // Filling with 0xFF sets each entry to kNoBlock, so a block that the mapping does not
        // reach reads as unmapped.
        std::memset(m_dwBlockMap[s], 0xFF, size_t(mapBytes));
        if (Fmd5() && m_dwMapTableIndex[s] == nullptr)
            m_dwMapTableIndex[s] = static_cast<uint32_t*>(
                HostAllocZeroed(uint32_t(mapBytes), "the map-table indices", __LINE__, file));
        if (m_dwMapTableIndex[s] != nullptr) std::memset(m_dwMapTableIndex[s], 0xFF, size_t(mapBytes));
        if (m_page_buf[s] == nullptr) {
            m_page_buf[s] = new (std::nothrow) uint8_t[m_page_buf_bytes];
            if (m_page_buf[s] == nullptr) AllocFailed("the page buffers", __LINE__, file);
        }
        std::memset(m_page_buf[s], 0xFF, m_page_buf_bytes);
        // Only ID 178 keeps prepared ex-headers per socket; V306 builds them from the image when a
        // page asks for them.
        if (FeatureMode() == 1 && !WctRules().v306 && m_ex_header_data[s] == nullptr) {
            m_ex_header_data[s] = new (std::nothrow) uint8_t[kExHeaderBytes]();
            if (m_ex_header_data[s] == nullptr) AllocFailed("the ex-headers", __LINE__, file);
        }
        // The region counts follow the options, so a new set-up gets tables of its own size.
        delete[] m_BadBlksInRegion[s];
        // Cleared at once, so a failed allocation below cannot leave the destructor a pointer that
        // was already freed.
        m_BadBlksInRegion[s] = nullptr;
        if (fmd4Fs) {
            // The extra element keeps the array from having length zero when there are no regions.
            m_BadBlksInRegion[s] = new (std::nothrow) uint32_t[m_region_num + 1u]();
            if (m_BadBlksInRegion[s] == nullptr) AllocFailed("the region counts", __LINE__, file);
        }
        m_remap_count[s] = 0;
    }
    // The pattern-page template, the page before the map table: only when pattern pages exist.
    if (fmd4Fs && m_region_num > 0) {
        const uint32_t PB = m_page_buf_bytes;
        Trace("Make m_pattern_data : %4X\n", unsigned(m_map_table_offset));
        // The template is the image page that ends where the map table begins: offset 8448 with
        // 2112-byte pages reads from 6336. A smaller offset than one page would wrap the
        // subtraction.
        if (m_map_table_offset < PB) Invalid("Map Table Offset", __LINE__);
        if (m_pattern_data == nullptr) {
            m_pattern_data = new (std::nothrow) uint8_t[PB];
            if (m_pattern_data == nullptr) AllocFailed("the pattern page", __LINE__, file);
        }
        std::memset(m_pattern_data, 0xFF, PB);
        bbm::ImageRead(m_prog_api, uint64_t(m_map_table_offset) - PB, m_pattern_data, PB, __LINE__, file);
    }
}

void MtkWctScheme::SectorsSelect()
{
    const char* file = WctRules().file;
    const uint32_t dev = m_dev_blocks;
    // Blocks outside the device are ignored here, so the loops below may pass sums such as F + L +
    // j without a check of their own.
    auto set = [&](uint64_t b, bool on) {
        if (b < dev) m_prog_api->SectorEnableSet(kProgSectors, uint32_t(b), on);
    };
    // Blocks in front of partition 0 are left out of the job. If partition 0 is not used, its
    // start is kNoBlock and the loop runs over the whole device.
    for (uint64_t b = 0; b < Min(m_dwPartitionStartBlock[0], dev); ++b) {
        set(b, false);
        Trace("header_blk = %d does not programmed\n", int(b));
    }
    m_prog_api->SectorEnableApply();

    const uint32_t F = m_FS_Start_L, L = m_logical_blk_num, R = m_region_num;
    if (m_fs_present && Fmd5()) {
        Trace("Make MakeFSData\n");
        // Sets the region count and remap blocks that Classify and Fmd5Regions use later, and
        // selects the sectors of each record as it goes.
        MakeFSData();
    }
    if (m_fs_present && !Fmd5()) {
        // The R pattern blocks follow the L logical blocks and are switched on whatever the image
        // holds there. With F = 500, L = 400 and R = 2 these are 900 and 901, and everything from
        // 902 is switched off.
        for (uint32_t j = 0; j < R; ++j) {
            set(uint64_t(F) + L + j, true);
            Trace("pattern block %d programmed\n", int(F + L + j));
        }
        for (uint64_t b = uint64_t(F) + L + R; b < dev; ++b) set(b, false);
        m_prog_api->SectorEnableApply();
    }
    if (m_fs_present) {
        Trace("Make m_dwReMapIndex\n");
        if (Fmd5())
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
                const uint64_t bytes = uint64_t(m_blk_bad_max) * sizeof(RemapRec);
                // The table has one record for each bad block a device may have. A limit of 0
                // still allocates one byte, so the pointer is not null.
                if (m_remap_rec[s] == nullptr)
                    m_remap_rec[s] = static_cast<RemapRec*>(HostAllocZeroed(
                        uint32_t(bytes > 0 ? bytes : 1), "the remap records", __LINE__, file));
                std::memset(m_remap_rec[s], 0xFF, size_t(bytes));
            }
    }
    const uint32_t N = m_num_code_partitions;
    for (uint32_t i = 0; i < N; ++i) {
        const uint32_t start = m_dwPartitionStartBlock[i];
        if (start == mtk::kNoBlock) continue;
        set(start, true);
        Trace("m_dwPartitionStartBlock %d programmed\n", int(start));
        // The gap behind a partition is switched off up to the next start, or up to F after the
        // last one. Start 10, Size 20 and a next start of 40 switch off 30 to 39, while block 10
        // stays on.
        uint64_t next = i + 1 < N ? m_dwPartitionStartBlock[i + 1] : F;
        if (next == mtk::kNoBlock) next = F;
        const uint64_t end = uint64_t(start) + m_dwPartitionSize[i];
        for (uint64_t b = end; b < Min(next, dev); ++b) set(b, false);
        Trace("part_end = %d ~ next_st = %d does not programmed\n", int(end), int(next));
    }
    m_prog_api->SectorEnableApply();
}

void MtkWctScheme::MakeFSData()
{
    const char* file = WctRules().file;
    Trace("BBMgr_MTK_WCT: MakeFSData\n");
    const uint32_t N = m_num_code_partitions;
    // Two block sizes are in play: B counts image bytes with the spare area and locates records,
    // while blockMain counts main bytes only and serves the header check.
    const uint64_t B = uint64_t(m_pages_per_blk) * m_page_buf_bytes;
    const uint64_t blockMain = uint64_t(m_pages_per_blk) * m_mainarea_sz_bytes;
    Trace("disk_loop = %d\n", int(m_num_fs_partitions));

    // First walk: every record's header checked, its sectors selected; then the records and their
    // tables are kept for the mapping after every scan.
    uint32_t records = 0;
    uint64_t entries = 0;
    // Walk 0 counts records and table entries, so the arrays can be allocated at their exact size
    // before walk 1 fills them. Both walks read and check the headers in the same order, which
    // keeps r and `at` in step with those counts.
    for (int walk = 0; walk < 2; ++walk) {
        uint32_t r = 0;
        uint32_t at = 0;
        for (uint32_t p = N; p < m_max_partitions; ++p) {
            const uint32_t start = m_dwPartitionStartBlock[p], size = m_dwPartitionSize[p];
            if (start == mtk::kNoBlock) continue;
            if (walk == 0) Trace("disk_start = %d, disk_num_blks = %d, \n", int(start), int(size));
            const uint64_t partEnd = uint64_t(start) + size;
            for (uint64_t idx = 0; idx < size;) {
                const uint64_t h = start + idx;
                const mtk::Fmd5Header hdr = mtk::Fmd5HeaderRead(m_prog_api, h * B, __LINE__, file);
                // A record is its header blocks, one remap block and its data blocks. With h =
                // 1000, one header block and 200 data blocks, the remap block is 1001, data runs
                // from 1002 to 1201 and next is 1202. As next is at least h + 1, the loop always
                // advances.
                const uint64_t next = h + uint64_t(hdr.HeaderBlkNum) + hdr.DataBlknum + 1;
                if (!mtk::Fmd5HeaderValid(hdr, uint64_t(hdr.HeaderBlkNum) * B, blockMain) || next > partEnd ||
                    next > NumBlocksProgGet() || r >= kFmd5MaxRecords)
                    RecordInvalid(__LINE__);
                if (walk == 0) {
                    // Header blocks are input for the mapping and are not programmed. The remap
                    // block behind them is switched on, because its mapping-table pages are
                    // generated in PageDataGet.
                    for (uint64_t b = h; b < h + hdr.HeaderBlkNum; ++b)
                        m_prog_api->SectorEnableSet(kProgSectors, uint32_t(b), false);
                    m_prog_api->SectorEnableApply();
                    m_prog_api->SectorEnableSet(kProgSectors, uint32_t(h + hdr.HeaderBlkNum), true);
                    m_prog_api->SectorEnableApply();
                    entries += hdr.PhysicalBlkNum;
                } else {
                    uint32_t* table = &m_fmd5_table[at];
                    mtk::Fmd5TableRead(m_prog_api, h * B + mtk::kFmd5HeaderBytes, hdr.PhysicalBlkNum, table,
                                       __LINE__, file);
                    // The entries are checked against the device size before the record is kept,
                    // because Fmd5Regions uses them as device blocks and group numbers.
                    if (!mtk::Fmd5TableValid(hdr, table, m_dev_blocks)) RecordInvalid(__LINE__);
                    // `at` is the record's first entry in the shared table array, so one
                    // allocation serves all records.
                    m_fmd5[r] = {uint32_t(h), hdr, at};
                    m_logical_remap_blk[r] = {uint32_t(h + hdr.HeaderBlkNum), hdr.mapping_table_size};
                    Trace("region_num = %d \n", int(r));
                    Trace("m_logical_remap_blk[%d].log_blk_num = %d \n", int(r),
                          int(m_logical_remap_blk[r].log_blk_num));
                    Trace("m_logical_remap_blk[%d].mapping_table_size = %d \n", int(r),
                          int(m_logical_remap_blk[r].mapping_table_size));
                    at += hdr.PhysicalBlkNum;
                }
                idx = next - start;
                Trace("logical_blk_idx = %d \n", int(idx));
                ++r;
            }
        }
        if (walk == 1) break;
        records = r;
        Trace("m_region_num = %d \n", int(records));
        m_region_num = uint16_t(records);
        // Freed and set to null before the new allocation. With no records the function returns
        // here, and Classify then finds neither a region count nor a table.
        HostFree(m_logical_remap_blk);
        m_logical_remap_blk = nullptr;
        if (records == 0) return;
        m_logical_remap_blk = static_cast<LogicalRemapBlk*>(
            HostAllocZeroed(uint32_t(records * sizeof(LogicalRemapBlk)), "the remap blocks", __LINE__, file));
        std::memset(m_logical_remap_blk, 0xFF, records * sizeof(LogicalRemapBlk));
        // The total is limited so that the byte size of the shared table stays within 32 bits.
        if (entries > 0xFFFFFFFFu / sizeof(uint32_t)) RecordInvalid(__LINE__);
        m_fmd5.reset(new (std::nothrow) Fmd5Record[records]);
        m_fmd5_table.reset(new (std::nothrow) uint32_t[entries > 0 ? size_t(entries) : 1]);
        if (m_fmd5 == nullptr || m_fmd5_table == nullptr) AllocFailed("the region records", __LINE__, file);
    }
}

void MtkWctScheme::ImageChecks()
{
    if (FeatureMode() != 1) return;
    const char* file = WctRules().file;
    const uint32_t N = m_num_code_partitions;
    // The last code partition is left out, since it is the one place where the final image may
    // stand. Writing i + 1 < N also covers N = 0 without wrapping.
    for (uint32_t i = 0; i + 1 < N; ++i) {
        const uint32_t attr = m_dwPartitionAttribute[i];
        if (WctRules().v306 && (attr & kAttrBImage) != 0)
            ExcErrorMsg(553, __LINE__, file, "B-Image is not the last code image");
        if ((attr & kAttrUImage) == 0) continue;
        // V306 accepts an earlier U-Image only when the last code partition is the B-Image, and
        // remembers its index for the list and space pages. ID 178 accepts a U-Image in the last
        // place only.
        if (WctRules().v306 && (m_dwPartitionAttribute[N - 1] & kAttrBImage) != 0)
            m_uimage_idx = int(i);
        else
            ExcErrorMsg(553, __LINE__, file, "U-Image is not the last code image");
    }
}

// ---- translation ----

void MtkWctScheme::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t d = mtk::MapAt(m_dwBlockMap[s], m_dev_blocks, block);
        // An unmapped block is sent to the last device block, so callers always receive a number
        // inside the device.
        phys[s] = d != mtk::kNoBlock ? d : m_dev_blocks - 1;
        if (d == mtk::kNoBlock && s == 0) Trace("unused %d blk has called\n", int(block));
    }
}

uint32_t MtkWctScheme::NumBlocksProgGet()
{
    // The worst-case number of bad blocks is held back: 4096 blocks with a limit of 80 leave 4016.
    // The result is 0 when the limit reaches the device size.
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

// ---- mapping ----

void MtkWctScheme::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    // V306 clears its remap records here, when new devices arrive; ID 178 clears them at each
    // mapping in Fmd5Regions.
    if (!WctRules().v306 || !Fmd5()) return;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_remap_rec[s] != nullptr)
            std::memset(m_remap_rec[s], 0xFF, size_t(m_blk_bad_max) * sizeof(RemapRec));
}

// Reports a socket once and marks its bit in `failed`. The result is what the callers act on:
// false makes them stop the job. A socket that is already marked returns true without a second
// report.
bool MtkWctScheme::SocketFail(uint32_t s, uint16_t& failed, const char* line)
{
    if (failed & (1u << s)) return true;
    failed = uint16_t(failed | (1u << s));
    m_prog_api->Post2EvtLog(line);
    return m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << s), 0, 1);
}

// Follows the same rule as SocketFail, but reports through the partition's reserve message.
bool MtkWctScheme::PartitionFail(uint32_t s, uint16_t& failed, uint32_t part)
{
    if (failed & (1u << s)) return true;
    failed = uint16_t(failed | (1u << s));
    return partition::ReserveFail(*this, s, part, partition::ReserveText::Dut);
}

// Returns true when the job has to stop. The file-system area is checked before any mapping, and
// the sockets found bad travel on in `failed`, so the mapping does not report them again.
bool MtkWctScheme::BadBlocksReadNotify()
{
    Trace("BBMgr_MTK_WCT: BadBlocksReadNotify\n");
    bool stop = false;
    uint16_t failed = BadBlocksCheck(true, stop);
    if (stop) return true;
    if (m_fs_present && !Fmd5() && FeatureMode() != 1 && m_region_num > 0) {
        const uint32_t P = m_FS_Start_P, R = m_region_num;
        // The spare capacity of the regions: R = 2 and L = 400 leave 488 - 400 = 88 bad blocks.
        // OptionsRead has checked that L does not exceed 244 x R.
        const uint32_t limit = mtk::kRegionLogical * R - m_logical_blk_num;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            // The range includes its last block, hence the - 1; the test for R > 0 above keeps it
            // from being empty.
            const uint32_t count = partition::BadInRange(*this, s, P, P + mtk::kRegionBlocks * R - 1);
            if (count <= limit) continue;
            char line[96];
            std::snprintf(line, sizeof line,
                          "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                          int(count), int(SocketNumChange(s + 1)), int(limit));
            if (!SocketFail(s, failed, line)) stop = true;
        }
    }
    if (stop) return true;
    stop = Fmd5() ? FMD5MapBlocks(failed) : FMD4MapBlocks(failed);
    // The ex-headers contain mapped block values, so they can be built only after the maps are
    // filled.
    if (!stop && FeatureMode() == 1 && !WctRules().v306) MakeExHeaderPage();
    return stop;
}

// Maps the code partitions of socket s for FMD4. On false, `part` is the partition to report; on
// true, `last` is the device block assigned last, or 0 if no block was assigned. The linear part
// is laid out first, because the first span takes its base from the partition in front of it.
bool MtkWctScheme::Fmd4Code(uint32_t s, uint32_t& part, uint32_t& last)
{
    uint32_t* map = m_dwBlockMap[s];
    const uint32_t dev = m_dev_blocks, N = m_num_code_partitions, mode = FeatureMode();
    const mtk::BadList bad = mtk::ListOf(*this, s);
    const uint64_t S0 = m_dwPartitionStartBlock[0], F = m_FS_Start_L;
    // First partition in reserved spans: from index 2 (mode 2) or 4 (mode 1) the first with a span.
    uint32_t i = mode == 2 ? 2 : mode == 1 ? 4 : N;
    while (i < N && m_dwPartitionMaxblocks[i] == 0) ++i;
    // With fewer partitions than the mode's starting index, i begins above N. Clamping it makes i
    // == N mean that there is no spanned partition.
    if (i > N) i = N;
    const uint64_t linearEnd = i == N ? F : Min(m_dwPartitionStartBlock[i], F);
    // Mode 1 leaves five good blocks free before partition 3.
    const uint64_t split = mode == 1 && N > 3 ? Min(m_dwPartitionStartBlock[3], linearEnd) : linearEnd;
    // Good blocks are counted from device block 0, not from S0: with S0 = 10, logical block 10
    // takes the socket's first good block.
    if (S0 < split) mtk::CodeSkipFrom(map, dev, bad, S0, split, 0);
    // The count continues after the five free good blocks: with S0 = 0 and partition 3 at 100,
    // logical block 99 takes good block 99 and block 100 takes good block 105.
    if (S0 < linearEnd && split < linearEnd)
        mtk::CodeSkipFrom(map, dev, bad, split, linearEnd, split - S0 + 5);

    // Every partition must end below the base of the one that follows it. The blocks between
    // partitions are out of the job: their device blocks may lie in the next span.
    const uint64_t programmed = NumBlocksProgGet();
    // Gives the partition's last logical block, or false for an empty or unused partition, which
    // has no end to check.
    auto lastOf = [&](uint32_t p, uint64_t& b) {
        if (m_dwPartitionSize[p] == 0 || m_dwPartitionStartBlock[p] == mtk::kNoBlock) return false;
        b = uint64_t(m_dwPartitionStartBlock[p]) + m_dwPartitionSize[p] - 1;
        return true;
    };
    auto placedBelow = [&](uint64_t b, uint64_t limit) {
        // Blocks at or beyond the programmable count are not written, so their placement cannot
        // fail a socket.
        return b >= programmed || mtk::PlacedBelow(map, dev, b, limit);
    };
    uint64_t prevLast = 0;
    uint32_t prevPart = i > 0 ? i - 1 : 0;
    bool have = i > 0 && i - 1 < N && lastOf(i - 1, prevLast);
    for (uint32_t p = i; p < N; ++p) {
        // p is at least 2 here, since no mode starts spans below index 2, so p - 1 is a valid
        // index. The base needs the entries of p - 1, which is why partitions are handled in
        // ascending order.
        const uint32_t base = mtk::SpanNextBase(map, dev, SpanOf(p - 1));
        // If the previous partition begins at device block 200 with a span of 40, the next base is
        // 240, and a last block pushed to 241 by bad blocks fails that previous partition. This is
        // tested before the missing base, so the partition that overran is the one reported.
        if (have && !placedBelow(prevLast, base != mtk::kNoBlock ? base : dev)) {
            part = prevPart;
            return false;
        }
        if (base == mtk::kNoBlock) {
            part = p;
            return false;
        }
        mtk::SpanWalk(map, dev, bad, SpanOf(p), base);
        uint64_t b = 0;
        if (lastOf(p, b)) {
            // Updated only for partitions with blocks, so an empty one in between does not hide
            // the end of the partition before it.
            have = true;
            prevLast = b;
            prevPart = p;
        }
    }
    // The last partition has no successor, so the end of the device is its limit.
    if (have && !placedBelow(prevLast, dev)) {
        part = prevPart;
        return false;
    }
    // The device block assigned last: the linear part's last block, or the last spanned partition's.
    uint64_t lastBlock = 0;
    bool any = false;
    if (i < N) {
        any = lastOf(N - 1, lastBlock);
    } else if (linearEnd > S0) {
        any = true;
        lastBlock = linearEnd - 1;
    }
    last = any ? mtk::MapAt(map, dev, lastBlock) : 0;
    return true;
}

bool MtkWctScheme::FMD4MapBlocks(uint16_t failed)
{
    const char* file = WctRules().file;
    Trace("BBMgr_MTK_WCT: FMD4MapBlocks\n");
    const bool fsRegions = m_fs_present && FeatureMode() != 1;
    const mtk::FsLayout fs = {m_FS_Start_L, m_FS_Start_P, m_logical_blk_num, m_region_num};
    std::unique_ptr<uint32_t[]> numbers;
    if (fsRegions) {
        Trace("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n", int(fs.logical_start),
              int(fs.logical_blocks), int(fs.phys_start));
        // The list is the same for all sockets, so it is read and checked once, before the loop.
        numbers = mtk::ListRead(m_prog_api, uint64_t(m_map_table_offset) + 4, fs.logical_blocks, fs.regions,
                                __LINE__, file);
    }
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        // The map is cleared for each set of devices, otherwise entries of the previous ones would
        // remain where this mapping writes nothing.
        std::memset(map, 0xFF, size_t(m_dev_blocks) * sizeof(uint32_t));
        uint32_t part = 0, last = 0;
        if (!Fmd4Code(s, part, last)) {
            if (!PartitionFail(s, failed, part)) stop = true;
            continue;
        }
        char line[96];
        // Feature mode 1 keeps its file system in FMD5 records, so with FMD4 each socket is taken
        // out here after its code partitions are mapped.
        if (m_fs_present && FeatureMode() == 1) {
            if (!SocketFail(s, failed, "Format 3 does not use FMD4x \n")) stop = true;
            continue;
        }
        if (!fsRegions) continue;
        if (m_FS_Start_P < last) {
            std::snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
                          int(m_FS_Start_P), int(SocketNumChange(s + 1)), int(last));
            if (!SocketFail(s, failed, line)) stop = true;
            continue;
        }
        const mtk::BadList bad = mtk::ListOf(*this, s);
        uint32_t* counts = m_BadBlksInRegion[s];
        // Fills the counts that PlaceLogical uses for capacity and that Build later turns into
        // pattern values, so they must belong to the devices now in the sockets.
        const uint32_t inFs = mtk::RegionCounts(fs, bad, counts);
        // This running capacity is only traced; PlaceLogical computes its own.
        uint64_t cap = 0;
        for (uint32_t r = 0; r < fs.regions; ++r) {
            cap += counts[r] < mtk::kRegionLogical ? mtk::kRegionLogical - counts[r] : 0;
            Trace("m_BadBlksInRegion[%d][%d] = %d\n", int(s), int(r), int(counts[r]));
            Trace("logical_blk_Offset[%d] = %d\n", int(r), int(cap));
            Trace("region_start[%d] = %d\n", int(r), int(fs.phys_start + mtk::kRegionBlocks * r));
        }
        bool placed = mtk::PatternBlocks(map, m_dev_blocks, fs, bad);
        placed = placed && mtk::PlaceLogical(map, m_dev_blocks, fs, bad, counts, numbers.get());
        for (uint32_t r = 0; r < fs.regions; ++r)
            Trace("Make Pattern blk for region%d : %d ==> %d\n", int(r), int(mtk::PatternLogical(fs, r)),
                  int(mtk::MapAt(map, m_dev_blocks, mtk::PatternLogical(fs, r))));
        if (placed) continue;
        // Can be reached although the total passed the earlier check. With one region, L = 1 and
        // the number 243, the limit is 243 bad blocks, yet a single one lowers the capacity to 243
        // and leaves that number without a region.
        std::snprintf(line, sizeof line,
                      "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", int(inFs),
                      int(SocketNumChange(s + 1)), int(mtk::kRegionLogical * fs.regions - fs.logical_blocks));
        if (!SocketFail(s, failed, line)) stop = true;
    }
    return stop;
}

// Reads from an address that counts main-area bytes only, while the image stores a spare area
// behind each main area. With M = 2048 and 2112-byte image pages, address 2050 is page 1, offset
// 2, and so image offset 2114. A range that crosses a page end is read in pieces.
void MtkWctScheme::MainAreaRead(uint64_t address, uint8_t* dest, uint32_t length) const
{
    const uint32_t M = m_mainarea_sz_bytes;
    while (length > 0) {
        const uint64_t page = address / M;
        const uint32_t o = uint32_t(address % M);
        const uint32_t n = length < M - o ? length : M - o;
        bbm::ImageRead(m_prog_api, page * m_page_buf_bytes + o, dest, n, __LINE__, WctRules().file);
        address += n;
        dest += n;
        length -= n;
    }
}

uint32_t MtkWctScheme::MapTableEntry(uint32_t i) const
{
    uint8_t raw[4];
    // Entry 0 follows the four-byte count. The FMD5 table is addressed in main-area bytes, unlike
    // the FMD4 list, which is read from plain image offsets.
    MainAreaRead(uint64_t(m_map_table_offset) + 4 + 4 * uint64_t(i), raw, 4);
    return bbm::GetLE32(raw);
}

// Maps the code partitions of socket s for FMD5. Partition 0 uses the linear skip; the others take
// device blocks from the image's map table in order, leaving out listed bad blocks. The index
// table records which entry each block came from, because spans are measured in table entries
// here. On false, `part` is the partition to report.
bool MtkWctScheme::Fmd5Code(uint32_t s, uint32_t count, uint32_t& part)
{
    uint32_t* map = m_dwBlockMap[s];
    uint32_t* index = m_dwMapTableIndex[s];
    const uint32_t dev = m_dev_blocks, N = m_num_code_partitions;
    const mtk::BadList bad = mtk::ListOf(*this, s);
    const uint64_t S0 = m_dwPartitionStartBlock[0], size0 = m_dwPartitionSize[0];
    if (S0 < dev) mtk::CodeSkipFrom(map, dev, bad, S0, S0 + size0, 0);
    for (uint64_t k = 0; k < size0 && S0 + k < dev; ++k)
        Trace("m_dwBlockMap[%d][%d] = %d \n", int(s), int(S0 + k), int(map[S0 + k]));
    if (N < 2) return true;

    // The table continues after the entry of partition 0's last device block.
    uint64_t x = 0;
    if (size0 > 0) {
        const uint32_t last = mtk::MapAt(map, dev, S0 + size0 - 1);
        while (x < count && MapTableEntry(uint32_t(x)) != last) ++x;
        // If partition 0's last device block is not in the table, there is no place to continue
        // from, and the failure is charged to partition 1.
        part = 1;
        if (x >= count) return false;
        ++x;
    }
    Trace("remap_idx = %d, m_dwPartitionStartBlock[1] = %d, fs_start_blk = %d \n", int(x),
          int(m_dwPartitionStartBlock[1]), int(m_FS_Start_L));
    auto listedBad = [&](uint32_t b) { return partition::BadInRange(*this, s, b, b) > 0; };
    for (uint32_t p = 1; p < N; ++p) {
        const mtk::Span prev = SpanOf(p - 1);
        if (p >= 2 && prev.max_blocks != 0) {
            const uint32_t first = mtk::MapAt(index, dev, prev.start);
            if (first != mtk::kNoBlock) {
                // The span counts from the table entry of the previous partition's first block:
                // entry 40 with a span of 30 starts the next partition at entry 70. An x already
                // past that entry means that the previous partition used more than its span.
                const uint64_t base = uint64_t(first) + prev.max_blocks;
                // The partition before ran into its successor's span.
                part = p - 1;
                if (x > base) return false;
                x = base;
            }
        }
        const uint32_t start3 = m_dwPartitionStartBlock[3];
        // Five table entries are left free where the previous partition ends exactly at the start
        // of partition 3. This corresponds to the five good blocks in Fmd4Code.
        if (start3 != mtk::kNoBlock && uint64_t(start3) == uint64_t(prev.start) + prev.size) x += 5;
        const mtk::Span cur = SpanOf(p);
        part = p;
        for (uint64_t b = cur.start; b < uint64_t(cur.start) + cur.size; ++b) {
            uint32_t entry = 0;
            for (;;) {
                if (x >= count) return false;
                entry = MapTableEntry(uint32_t(x));
                // A bad entry uses up its place in the table but no logical block: b stays the
                // same while x moves on.
                if (!listedBad(entry)) break;
                ++x;
            }
            if (b < dev) {
                map[b] = entry;
                index[b] = uint32_t(x);
            }
            // x also advances for logical blocks outside the device, so the entries of later
            // blocks do not shift.
            ++x;
        }
        // V306: the partition's first block goes last.
        if (WctRules().v306 && (cur.size > 1) && (Attr(p) & kAttrRotate) != 0 && cur.start < dev) {
            // Map and index rotate together, so each block still has the index of its own table
            // entry: device blocks 50, 51, 52 become 51, 52, 50.
            const uint64_t end = Min(uint64_t(cur.start) + cur.size, dev);
            const uint32_t firstMap = map[cur.start], firstIndex = index[cur.start];
            for (uint64_t b = cur.start; b + 1 < end; ++b) {
                map[b] = map[b + 1];
                index[b] = index[b + 1];
            }
            map[end - 1] = firstMap;
            index[end - 1] = firstIndex;
        }
    }
    return true;
}

// Maps the data blocks and the remap block of each FMD5 region and records each replacement for
// the mapping-table pages. Returns false when a region runs out of reserve entries; `stop` is set
// only when the report says that the job cannot go on.
bool MtkWctScheme::Fmd5Regions(uint32_t s, uint16_t& failed, bool& stop)
{
    uint32_t* map = m_dwBlockMap[s];
    const uint32_t dev = m_dev_blocks;
    auto listedBad = [&](uint32_t b) { return partition::BadInRange(*this, s, b, b) > 0; };
    if (!WctRules().v306) std::memset(m_remap_rec[s], 0xFF, size_t(m_blk_bad_max) * sizeof(RemapRec));
    m_remap_count[s] = 0;
    char line[96];
    std::snprintf(line, sizeof line, "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n",
                  int(SocketNumChange(s + 1)));
    for (uint32_t r = 0; r < m_region_num; ++r) {
        const Fmd5Record& rec = m_fmd5[r];
        const mtk::Fmd5Header& h = rec.hdr;
        const uint32_t* table = &m_fmd5_table[rec.table_first];
        Trace("Region.GroupNum = %d\n", int(h.GroupNum));
        Trace("PhysicalBlkNum = %d, DataBlknum = %d\n", int(h.PhysicalBlkNum), int(h.DataBlknum));
        Trace("RvdBlkStartLogAddr = %d, RvdBlkStartAddr = %d\n", int(h.RvdBlkStartLogAddr),
              int(h.RvdBlkStartAddr));
        uint32_t reserve[mtk::kFmd5MaxGroups];
        // Each group has its own position in the reserve part of the table, and all of them start
        // at its first entry.
        for (uint32_t g = 0; g < h.GroupNum; ++g) reserve[g] = h.RvdBlkStartAddr;
        Trace("Region.DataBlknum = %d\n", int(h.DataBlknum));
        const uint64_t remapBlock = uint64_t(rec.header_block) + h.HeaderBlkNum;
        for (uint32_t d = 0; d < h.DataBlknum; ++d) {
            const uint64_t b = remapBlock + 1 + d;
            const uint32_t g = mtk::Fmd5EntryGroup(table[d]);
            uint32_t device = mtk::Fmd5EntryBlock(table[d]);
            // This is a loop because a reserve block may itself be bad. Each round replaces the
            // block once more and adds another record for the same data index d.
            while (listedBad(device)) {
                // A replacement has to come from the group of the block it replaces, so entries of
                // other groups are passed over without being used up for them.
                while (reserve[g] < h.PhysicalBlkNum && mtk::Fmd5EntryGroup(table[reserve[g]]) != g)
                    ++reserve[g];
                if (reserve[g] >= h.PhysicalBlkNum) {
                    if (!SocketFail(s, failed, line)) stop = true;
                    return false;
                }
                device = mtk::Fmd5EntryBlock(table[reserve[g]]);
                // Each record names a distinct bad block: more than the list can hold means a table
                // that names one twice.
                if (m_remap_count[s] >= m_blk_bad_max) RecordInvalid(__LINE__);
                // The position within the group: with four groups, reserve entry 802 gives k =
                // 200, and the record holds both 201 and 200.
                const uint32_t k = reserve[g] / h.GroupNum;
                m_remap_rec[s][m_remap_count[s]++] = {uint8_t(r), uint8_t(g), uint16_t(d), uint16_t(k + 1),
                                                      uint16_t(k)};
                // The entry is used up even if its block proves bad in the next round, so no
                // reserve entry is handed out twice.
                ++reserve[g];
            }
            if (b < dev) map[b] = device;
        }
        // The remap block: the topmost good group-0 entry above the group-0 reserve in use.
        bool found = false;
        // The search runs down from the top of the table while the replacements grow upward, and
        // it ends where they meet. With 1024 entries and reserve[0] at 804, entries 1023 to 805
        // are candidates. The signed index lets an empty table end the loop before any access.
        for (int64_t y = int64_t(h.PhysicalBlkNum) - 1;; --y) {
            if (int64_t(reserve[0]) >= y) break;
            const uint32_t e = table[y];
            if (listedBad(mtk::Fmd5EntryBlock(e))) continue;
            Trace("remap_idx = %d  RvdBlkIdx[0]  = %d \n", int(y), int(reserve[0]));
            Trace("physical_blk = %d  \n", int(e));
            if (mtk::Fmd5EntryGroup(e) != 0) continue;
            if (remapBlock < dev) map[remapBlock] = mtk::Fmd5EntryBlock(e);
            Trace("FS map block : m_dwBlockMap[%d][%d] = %d  \n", int(s), int(remapBlock),
                  int(mtk::Fmd5EntryBlock(e)));
            found = true;
            break;
        }
        if (!found) {
            // Without a block for the mapping table the replacements cannot be stored on the
            // device, so the socket fails even if its data blocks were all placed.
            if (!SocketFail(s, failed, line)) stop = true;
            return false;
        }
    }
    return true;
}

bool MtkWctScheme::FMD5MapBlocks(uint16_t failed)
{
    Trace("BBMgr_MTK_WCT: FMD5MapBlocks\n");
    uint8_t raw[4];
    MainAreaRead(m_map_table_offset, raw, 4);
    // Number of entries in the code map table, the same for all sockets. Fmd5Code uses it as the
    // bound for each table access.
    const uint32_t count = bbm::GetLE32(raw);
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_dwBlockMap[s], 0xFF, size_t(m_dev_blocks) * sizeof(uint32_t));
        std::memset(m_dwMapTableIndex[s], 0xFF, size_t(m_dev_blocks) * sizeof(uint32_t));
        m_remap_count[s] = 0;
        uint32_t part = 0;
        // Sockets already marked in `failed` are mapped as well; the fail helpers keep them from
        // being reported a second time.
        if (!Fmd5Code(s, count, part)) {
            if (!PartitionFail(s, failed, part)) stop = true;
            continue;
        }
        if (!m_fs_present || m_region_num == 0) continue;
        if (s == 0) {
            Trace("disk_loop = %d\n", int(m_num_fs_partitions));
            for (uint32_t p = m_num_code_partitions; p < m_max_partitions; ++p)
                Trace("disk_start = %d, disk_num_blks = %d, \n", int(m_dwPartitionStartBlock[p]),
                      int(m_dwPartitionSize[p]));
        }
        // The result can be ignored, because a failure has already been reported and entered in
        // `failed` and `stop`.
        Fmd5Regions(s, failed, stop);
    }
    return stop;
}

// ---- ex-header ----

void MtkWctScheme::GetExtBlkData(uint8_t* buffer, uint32_t block) const
{
    const uint32_t M = m_mainarea_sz_bytes, PB = m_page_buf_bytes;
    const uint64_t base = uint64_t(block) * m_pages_per_blk * PB;
    const uint32_t r = m_ex_addr / M, o = m_ex_addr % M;
    // If the ex-header begins 20 bytes before the end of a main area, 20 bytes come from page r
    // and the rest from the start of page r + 1, stepping over the spare area.
    const uint32_t first = o + kExHeaderBytes <= M ? kExHeaderBytes : M - o;
    bbm::ImageRead(m_prog_api, base + uint64_t(r) * PB + o, buffer, first, __LINE__, WctRules().file);
    if (first < kExHeaderBytes)
        bbm::ImageRead(m_prog_api, base + uint64_t(r + 1) * PB, buffer + first, kExHeaderBytes - first,
                       __LINE__, WctRules().file);
}

// Writes up to ten block values at bytes 32 to 71 and the value of partition 1's last block at 72.
// Values past that last block are not written, so the header keeps its own bytes there.
void MtkWctScheme::ExHeaderFieldsWrite(uint8_t* header, int s) const
{
    const mtk::BlockValues v = Values(uint32_t(s));
    const uint64_t b0 = m_ex_header0 != 0 ? m_dwPartitionStartBlock[1] : 0;
    // Signed, because start 0 with Size 0 gives -1, which means that there is no last block. With
    // start 1, Size 4 and a nonzero m_ex_header0, E is 4 and only the first four values are
    // written.
    const int64_t E = int64_t(m_dwPartitionStartBlock[1]) + int64_t(m_dwPartitionSize[1]) - 1;
    for (uint32_t k = 0; k < 10; ++k)
        if (int64_t(b0 + k) <= E) bbm::PutLE32(header + 32 + 4 * k, v(b0 + k));
    bbm::PutLE32(header + 72, E >= 0 ? v(uint64_t(E)) : mtk::kNoBlock);
}

void MtkWctScheme::MakeExHeaderPage()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Both ex-header blocks receive the bytes of the first one; m_ex_header1 is not read here.
        GetExtBlkData(m_ex_header_data[s], m_ex_header0);
        ExHeaderFieldsWrite(m_ex_header_data[s], int(s));
    }
}

void MtkWctScheme::ExHeaderOf(uint32_t s, uint8_t* header) const
{
    // ID 178 answers from the copy MakeExHeaderPage prepared, so that must have run. V306 reads
    // the image and patches the fields anew on each call.
    if (!WctRules().v306) {
        std::memcpy(header, m_ex_header_data[s], kExHeaderBytes);
        return;
    }
    std::memset(header, 0xFF, kExHeaderBytes);
    GetExtBlkData(header, m_ex_header0);
    ExHeaderFieldsWrite(header, int(s));
}

// ---- pages ----

void MtkWctScheme::MakeListHeaderPage(uint8_t* page, int) const
{
    mtk::FotaHeaderPage(page);
}

bool MtkWctScheme::UImageListed(uint32_t limit) const
{
    // The index is -1 when there is no such image, and the test for > 0 also leaves out partition
    // 0. The cast to unsigned is reached only for positive values.
    return WctRules().v306 && FeatureMode() == 1 && m_uimage_idx > 0 && uint32_t(m_uimage_idx) < limit;
}

// Gives the end of the listed partitions and the count to print, and returns whether the U-Image
// has to be left out in between. With N = 8, first = 2, a B-Image in last place and the U-Image at
// 5, limit is 7 and count goes from 6 to 4.
bool MtkWctScheme::ListRange(uint32_t first, uint32_t& limit, uint32_t& count) const
{
    const uint32_t N = m_num_code_partitions;
    limit = N;
    count = N - first;
    // Feature mode 1: the last code partition as U-Image (V306: B-Image) is described apart.
    if (FeatureMode() == 1 && N > 0 && (Attr(N - 1) & LastImageBit()) != 0) {
        limit = N - 1;
        --count;
    }
    const bool skipU = UImageListed(limit);
    if (skipU) --count;
    return skipU;
}

void MtkWctScheme::MakeListPage(uint8_t* page, int s) const
{
    const uint32_t mode = FeatureMode();
    const mtk::BlockValues v = Values(uint32_t(s));
    const uint32_t first = mode == 3 ? 1 : 2;
    uint32_t limit = 0, count = 0;
    const bool skipU = ListRange(first, limit, count);
    uint32_t values[kListRecords];
    mtk::Mark marks[kListRecords];
    for (uint32_t i = 0; i < kListRecords; ++i) {
        const uint32_t p = first + i;
        // In feature mode 1, partition 2 holds the FOTA pages themselves, so its record gets the
        // value 0.
        values[i] = p < limit && !(mode == 1 && p == 2) ? v(m_dwPartitionStartBlock[p]) : 0;
        const uint32_t a = Attr(p);
        marks[i] = (a & kAttrMapping) ? mtk::Mark::ENFB : (a & kAttrResb) ? mtk::Mark::RESB : mtk::Mark::None;
    }
    uint8_t kept[16];
    // An index below `first` wraps to a large number and fails the test below, so no record is
    // saved for it.
    const uint32_t skipped = skipU ? uint32_t(m_uimage_idx) - first : kListRecords;
    // ListPage writes all ten records, so the skipped U-Image's 16 bytes are saved here and put
    // back afterwards to keep the image's content.
    if (skipped < kListRecords) std::memcpy(kept, page + 16 * skipped, 16);
    mtk::ListPage(page, values, marks, count, 4);
    if (skipped < kListRecords) std::memcpy(page + 16 * skipped, kept, 16);
    // Runs after the records are written, because it replaces the value of record 0. If several
    // partitions have this attribute, the last one counts.
    for (uint32_t p = first; p < first + kListRecords && p < limit; ++p)
        if (!(mode == 1 && p == 2) && (Attr(p) & kAttrFirst) != 0)
            bbm::PutLE32(page + 8, v(m_dwPartitionStartBlock[p]));
}

void MtkWctScheme::MakeSpacePage(uint8_t* page, int s) const
{
    const uint32_t mode = FeatureMode(), N = m_num_code_partitions;
    const mtk::BlockValues v = Values(uint32_t(s));
    const uint32_t first = mode == 1 ? 3 : 2;
    uint32_t limit = 0, count = 0;
    const bool skipU = ListRange(first, limit, count);
    mtk::SpaceEntry entries[kSpaceEntries];
    for (uint32_t e = 0; e < kSpaceEntries; ++e) {
        const uint32_t p = first + e;
        // A partition that is not listed becomes 12 zero bytes in its own place, so the entries
        // behind it do not move up.
        const bool listed = p < limit && p < kPartitions && !(skipU && p == uint32_t(m_uimage_idx));
        entries[e] = listed ? mtk::SpaceEntryOf(v, SpanOf(p)) : mtk::SpaceEntry{false, 0, 0, 0};
    }
    uint8_t slot[16];
    std::memset(slot, 0xFF, sizeof slot);
    auto describe = [&](uint8_t* at, uint32_t p) {
        const mtk::SpaceEntry e = mtk::SpaceEntryOf(v, SpanOf(p));
        bbm::PutLE32(at, e.first);
        bbm::PutLE32(at + 4, e.last);
    };
    // ID 178 describes its U-Image in the first half of the slot. V306 puts the U-Image there and
    // the B-Image in the second half. Halves without an image stay 0xFF.
    if (!WctRules().v306) {
        if (N > 0 && (Attr(N - 1) & kAttrUImage) != 0) describe(slot, N - 1);
    } else {
        if (m_uimage_idx > 0 && uint32_t(m_uimage_idx) < limit) describe(slot, uint32_t(m_uimage_idx));
        if (N > 0 && (Attr(N - 1) & kAttrBImage) != 0) describe(slot + 8, N - 1);
    }
    mtk::FotaTablePage(page, count, entries, slot);
}

void MtkWctScheme::MakeMappingTablePage(uint8_t* page, int s, int a, uint32_t r) const
{
    const uint32_t T = m_logical_remap_blk[r].mapping_table_size;
    for (uint32_t i = 0; i < m_remap_count[s]; ++i) {
        const RemapRec& rec = m_remap_rec[s][i];
        // The records of all regions share one list, so those of other regions are passed over.
        // The rest are applied in the order in which the replacements were made.
        if (rec.region != r) continue;
        mtk::Fmd5FieldsWrite(page, m_mainarea_sz_bytes, uint32_t(a), T, rec.data, rec.group, rec.k, false);
    }
}

void MtkWctScheme::SetSpareAreaValues(const uint8_t* main, uint8_t* spare, bool region, int value) const
{
    const mtk::SpareGeometry g = {m_spare_sz_bytes, m_mainarea_sz_bytes == 2048};
    if (!region) {
        mtk::NormalSpare(main, spare, g);
        return;
    }
    const uint32_t v = uint32_t(value);
    // FMD5 region pages carry no value in the spare area, so a null pointer is passed and only the
    // ECC is written.
    mtk::RegionSpare(main, spare, g, 4, Fmd5() ? nullptr : &v);
}

void MtkWctScheme::SetSpareAreaValues_Ver2(const uint8_t* main, uint8_t* spare, bool region, int) const
{
    mtk::Ecc2Spare(main, spare, {m_spare_sz_bytes, m_mainarea_sz_bytes == 2048}, 4, region);
}

// Tells whether `page` belongs to the partition's mapping table and gives the first table index on
// it. With 2048-byte pages C is 512, so Size 600 has table pages 0 and 1; page 2 would start at
// 1024, past the Size.
bool MtkWctScheme::MappingPageOf(uint32_t p, uint32_t page, uint64_t& j0) const
{
    const uint64_t C = m_mainarea_sz_bytes / 4;
    if (FeatureMode() == 1 && (Attr(p) & kAttrPage1) != 0) {
        // With this attribute the table starts one page later and page 0 keeps the image's
        // content.
        if (page == 0) return false;
        j0 = (page - 1) * C;
    } else {
        j0 = page * C;
    }
    return mtk::IsMappingPage(j0, m_dwPartitionSize[p]);
}

// Decides which generator, if any, a page needs; `arg` carries the region, the remap record or the
// ex-header part. The order of the tests is a priority: the boot block table wins over anything
// else on that page, and a block from F upward is never tested for code pages.
MtkWctScheme::Kind MtkWctScheme::Classify(uint32_t block, uint32_t page, uint32_t& arg) const
{
    const uint32_t mode = FeatureMode(), N = m_num_code_partitions, M = m_mainarea_sz_bytes;
    const uint64_t F = m_FS_Start_L;
    if (block == m_dwPartitionStartBlock[0] && page == 0) return Kind::BootTable;
    if (block >= F) {
        if (mode != 1) {
            const uint64_t first = F + m_logical_blk_num;
            if (m_fs_present && !Fmd5() && page == 0 && block >= first && block < first + m_region_num) {
                arg = uint32_t(block - first);
                return Kind::Pattern;
            }
            return Kind::Image;
        }
        // The table fills as many pages as its size needs: 5000 bytes with 2048-byte pages cover
        // pages 0 to 2, and later pages of the block come from the image.
        for (uint32_t r = 0; r < m_region_num && m_logical_remap_blk != nullptr; ++r)
            if (m_logical_remap_blk[r].log_blk_num == block &&
                uint64_t(page) * M < m_logical_remap_blk[r].mapping_table_size) {
                arg = r;
                return Kind::MapTable;
            }
        return Kind::Image;
    }
    // kNoBlock matches no device block, so feature mode 3 has no FOTA pages and goes straight to
    // the mapping test.
    uint32_t fotaBlock = mtk::kNoBlock, mapFirst = 2;
    if (mode == 3) {
        if (block == m_dwPartitionStartBlock[1] && page == m_pages_per_blk - 1) return Kind::List;
    } else if (mode == 2) {
        fotaBlock = m_dwPartitionStartBlock[1];
        mapFirst = 3;
    } else {
        if (block == m_ex_header0 || block == m_ex_header1) {
            const uint32_t r = m_ex_addr / M, o = m_ex_addr % M;
            // The two rules differ when the ex-header ends exactly at a page end. ID 178 then also
            // treats the next page as generated, with no header bytes to copy; V306 leaves that
            // page to the image.
            const bool split =
                WctRules().v306 ? o + kExHeaderBytes > M : (m_ex_addr + kExHeaderBytes) / M != r;
            if (page == r || (split && page == r + 1)) {
                arg = page - r;
                return Kind::ExHeader;
            }
            // Other pages of an ex-header block are never checked for FOTA or mapping content.
            return Kind::Image;
        }
        fotaBlock = m_dwPartitionStartBlock[2];
        mapFirst = 4;
    }
    if (block == fotaBlock && page < kFotaPages)
        return page == 0 ? Kind::FotaHeader : page == 1 ? Kind::FotaTable : Kind::List;
    for (uint32_t p = mapFirst; p < N; ++p) {
        uint64_t j0 = 0;
        if (m_dwPartitionStartBlock[p] == block && (Attr(p) & kAttrMapping) != 0 &&
            MappingPageOf(p, page, j0))
            return Kind::Mapping;
    }
    return Kind::Image;
}

// Changes the page copy in `buf` for one socket and then renews its spare area. Kinds that leave
// through `return` keep the spare bytes of the copy, while those that `break` get new codes
// computed from the finished main area.
void MtkWctScheme::Build(Kind kind, uint32_t arg, uint32_t s, uint32_t block, uint32_t page,
                         uint8_t* buf) const
{
    uint8_t* main = buf;
    uint8_t* spare = buf + m_mainarea_sz_bytes;
    const uint32_t M = m_mainarea_sz_bytes, N = m_num_code_partitions;
    bool region = false;
    uint32_t value = 0;
    switch (kind) {
        case Kind::BootTable: {
            // Takes the block map directly, not through Values as the list, space and mapping
            // pages do. Entries stop before the start of partition 1.
            mtk::BootBlockTable(main, {m_dwBlockMap[s], m_dev_blocks}, m_dwPartitionStartBlock[0],
                                m_dwPartitionStartBlock[1]);
            Trace("blk == 0 &&  page_num == 0\n");
            if (FeatureMode() != 1) break;
            uint8_t header[kExHeaderBytes];
            ExHeaderOf(s, header);
            uint32_t x = 0;
            // The ex-header's words are folded into one by XOR, and the result is applied to the
            // word at byte 24 of each 64-byte group. The header differs per socket, so these words
            // do too. The table entries at bytes 50 to 61 are not touched.
            for (uint32_t k = 0; k < kExHeaderBytes / 4; ++k) x ^= bbm::GetLE32(header + 4 * k);
            for (uint32_t g = 0; g < 8; ++g)
                bbm::PutLE32(main + 64 * g + 24, bbm::GetLE32(main + 64 * g + 24) ^ x);
            break;
        }
        case Kind::Pattern: {
            // Without region counts the value falls back to 0 bad blocks; a region with three bad
            // blocks gives 3 + 12 = 15.
            const uint32_t bad = m_BadBlksInRegion[s] != nullptr ? m_BadBlksInRegion[s][arg] : 0;
            value = bad + mtk::kPatternExtra;
            mtk::PatternPage(main, value);
            region = true;
            break;
        }
        case Kind::MapTable:
            Trace("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n", int(block),
                  int(page), int(arg));
            MakeMappingTablePage(buf, int(s), int(page), arg);
            region = true;
            break;
        case Kind::List:
            MakeListPage(main, int(s));
            break;
        case Kind::FotaHeader:
            MakeListHeaderPage(main, int(s));
            // Returns instead of breaking, so the header page keeps the spare area that came with
            // the image.
            return;
        case Kind::FotaTable:
            MakeSpacePage(main, int(s));
            break;
        case Kind::Mapping: {
            // Has to match mapFirst in Classify, otherwise a page classed as Mapping would find no
            // partition here.
            const uint32_t first = FeatureMode() == 3 ? 2 : FeatureMode() == 2 ? 3 : 4;
            for (uint32_t p = first; p < N; ++p) {
                uint64_t j0 = 0;
                if (m_dwPartitionStartBlock[p] == block && (Attr(p) & kAttrMapping) != 0 &&
                    MappingPageOf(p, page, j0))
                    mtk::MappingPage(main, M / 4, Values(s), SpanOf(p), j0);
            }
            break;
        }
        case Kind::ExHeader: {
            const uint32_t o = m_ex_addr % M;
            const uint32_t head = o + kExHeaderBytes <= M ? kExHeaderBytes : M - o;  // bytes in page r
            if (!WctRules().v306) {
                // ID 178: the ex-header of the first ex-header block, in both blocks.
                const uint8_t* h = m_ex_header_data[s];
                // The first page takes the header from offset o to the page end, and the second
                // page takes what is left at its start.
                if (arg == 0)
                    std::memcpy(main + o, h, head);
                else
                    std::memcpy(main, h + head, kExHeaderBytes - head);
                break;
            }
            // V306: the block's own ex-header bytes, patched for the socket.
            if (o + kExHeaderBytes <= M) {
                // The whole header lies in this page, so the fields can be patched in place.
                ExHeaderFieldsWrite(main + o, int(s));
                break;
            }
            uint8_t h[kExHeaderBytes];
            // Only the part on this page is known, so the other part is filled with 0xFF. The
            // fields are written over the full header, because they may cross the page end, and
            // only this page's part is copied back.
            std::memset(h, 0xFF, sizeof h);
            if (arg == 0) {
                std::memcpy(h, main + o, head);
                ExHeaderFieldsWrite(h, int(s));
                std::memcpy(main + o, h, head);
            } else {
                std::memcpy(h + head, main, kExHeaderBytes - head);
                ExHeaderFieldsWrite(h, int(s));
                std::memcpy(main, h + head, kExHeaderBytes - head);
            }
            break;
        }
        case Kind::Image:
            return;
    }
    // Chosen last, for all kinds that break out of the switch, because the codes must cover the
    // final main bytes.
    if (m_ecc_version == 2)
        SetSpareAreaValues_Ver2(main, spare, region, int(value));
    else
        SetSpareAreaValues(main, spare, region, int(value));
}

void MtkWctScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                               ImagePageInfo& win)
{
    // The base call comes first, since it supplies the image page in data[0] that the generated
    // page starts from.
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    mode = DATA_MODE_ALL_DUTS;
    uint32_t arg = 0;
    const Kind kind = Classify(block, page, arg);
    if (kind == Kind::Image || m_page_buf[0] == nullptr) return;
    // Pattern pages start from the template that TablesAlloc read, not from the image page at that
    // block.
    const uint8_t* copy = kind == Kind::Pattern ? m_pattern_data : data[0];
    if (copy == nullptr) return;
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Each socket has one buffer that is filled again on the next generated page, so the
        // pointers in `data` hold only until then.
        uint8_t* buf = m_page_buf[s];
        // Bytes of the buffer beyond the copied page read as erased.
        std::memset(buf, 0xFF, m_page_buf_bytes);
        std::memcpy(buf, copy, m_page_sz_bytes);
        Build(kind, arg, s, block, page, buf);
        data[s] = buf;
    }
}

MtkWctScheme::~MtkWctScheme()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The release has to match the allocation: the maps, indices, remap records and remap
        // blocks come from HostAllocZeroed and go to HostFree, while the page, count, ex-header
        // and pattern buffers come from new[] and go to delete[].
        HostFree(m_dwBlockMap[s]);
        m_dwBlockMap[s] = nullptr;
        HostFree(m_dwMapTableIndex[s]);
        m_dwMapTableIndex[s] = nullptr;
        HostFree(m_remap_rec[s]);
        m_remap_rec[s] = nullptr;
        delete[] m_page_buf[s];
        m_page_buf[s] = nullptr;
        delete[] m_BadBlksInRegion[s];
        m_BadBlksInRegion[s] = nullptr;
        delete[] m_ex_header_data[s];
        m_ex_header_data[s] = nullptr;
    }
    HostFree(m_logical_remap_blk);
    m_logical_remap_blk = nullptr;
    delete[] m_pattern_data;
    m_pattern_data = nullptr;
}
