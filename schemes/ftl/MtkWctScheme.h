// Common part of "MTK WCT/SE2/CS5 Style" and its V306 variant: up to 16 partitions from the
// "MTK Partition %d ..." options (numbered from 0), code partitions laid out by the feature mode
// (linear; reserved spans; linear with five free blocks before partition 3, then spans), and an
// optional file-system area mapped by the FMD4 rules (256-block regions with pattern blocks) or the
// FMD5 rules (region records with group reserves, published in the mapping tables). Per socket it
// generates the boot block table, the parameter page or the FOTA pages, mapping pages, ex-header
// pages, pattern pages and mapping-table pages. The two schemes differ by a rules record.
#pragma once
#include <memory>

#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/ftl/Fmd5Records.h"
#include "schemes/ftl/MtkRegions.h"

// The options both schemes read.
inline constexpr const char* kWctPartitionNumbers = "0 to \"Max Partitions\" - 1";
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMtkWctNotes[] = {
    {.Name = "FMD Version",
     .Absent = "0 (FMD4 mapping)",
     .Accepted = "0x500: FMD5 mapping (feature mode 1; with a file-system area in modes 2 and 3 it stops "
                 "the job with 553); other values FMD4",
     .HasDefault = true,
     .Default = 0},
    {.Name = "ECC Version",
     .Absent = "0 (the ECC spare layouts)",
     .Accepted = "2: the ECC2 spare layouts; other values the ECC layouts",
     .HasDefault = true,
     .Default = 0},
    {.Name = "Feature set",
     .Accepted = "low two bits, the feature mode: 3 code partitions one after the other and a parameter "
                 "page; 2 reserved spans from partition 2 and FOTA pages; 1 five free blocks before "
                 "partition 3, reserved spans from partition 4, FOTA and ex-header pages, file-system "
                 "partitions by attribute; 0 stops the job with 553"},
    {.Name = "Map Table Offset",
     .Absent = "required with FMD5 (\"FMD Version\" 0x500) or a file-system area; unused otherwise",
     .Accepted = "image byte offset of the map table (with FMD4 regions at least one page, 2112; else "
                 "553)"},
    {.Name = "Ex-Header Block",
     .Accepted = "feature mode 1: low 16 bits the first ex-header block, high 16 bits the second, each "
                 "below 2048; other values stop the job with 553"},
    {.Name = "Ex-Header Addr",
     .Accepted = "feature mode 1: main-area byte of the ex-header in its block, 0-130944; larger values "
                 "stop the job with 553"},
    {.Name = "FielSystem Start Block",
     .Accepted = "feature modes 2 and 3: first logical block of the file-system area, 0-2048, or "
                 "0xFFFFFFFF (none); larger values stop the job with 553"},
    {.Name = "FielSystem Start Physical Block",
     .Accepted = "with a file-system area: device block of its first 256-block region"},
    {.Name = "FileSystem Physical number of Blocks",
     .Accepted = "with a file-system area: device blocks of its regions (256 each), which must lie in the "
                 "device (else 553)"},
    {.Name = "Max Partitions", .Accepted = "1-16; other values stop the job with 553"},
    {.Name = "MTK Partition %d Start",
     .Accepted = "first logical block, 0-2048, or 0xFFFFFFFF (not used); larger values stop the job with "
                 "553",
     .Numbered = kWctPartitionNumbers},
    {.Name = "MTK Partition %d Size",
     .Accepted = "blocks of the partition",
     .Numbered = kWctPartitionNumbers},
    {.Name = "MTK Partition %d Attribute",
     .Accepted = "bits: 0x01 mapping partition, 0x02 reserved mark, 0x04 the first file-system partition "
                 "(feature mode 1), 0x08 its block in the list's first record, 0x10 U-Image (the last code "
                 "partition, in V306 also the one before a B-Image; else 553), 0x20 mapping pages from "
                 "page 1 (feature mode 1); V306 only: 0x40 block order rotated (FMD5), 0x80 B-Image (only "
                 "the last code partition, else 553)",
     .Numbered = kWctPartitionNumbers},
    {.Name = "MTK Partition %d Max Blks",
     .Accepted = "feature modes 1 and 2: the span of device blocks the partition reserves (0 none)",
     .Numbered = kWctPartitionNumbers}};

class MtkWctScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    static constexpr uint32_t kPartitions = 16;
    static constexpr uint32_t kFmd5Version = 0x500;
    static constexpr uint32_t kExHeaderBytes = 128;

    // What the two schemes differ in.
    struct Rules {
        const char* file;  // source-file name of raised errors
        // The V306 form: B-Images (bit 7) with a U-Image before them, FMD5 rotation (bit 6),
        // ex-header built per page from each block's own bytes, remap records reset when new
        // devices are announced, no traces.
        bool v306;
    };

    // Attribute bits of "MTK Partition %d Attribute".
    static constexpr uint32_t kAttrMapping = 0x01;  // mapping pages; "ENFB"
    static constexpr uint32_t kAttrResb = 0x02;
    static constexpr uint32_t kAttrFs = 0x04;     // feature mode 1: first file-system partition
    static constexpr uint32_t kAttrFirst = 0x08;  // its value in the list's first record
    static constexpr uint32_t kAttrUImage = 0x10;
    static constexpr uint32_t kAttrPage1 = 0x20;   // feature mode 1: mapping pages from page 1
    static constexpr uint32_t kAttrRotate = 0x40;  // V306, FMD5: block order rotated by one
    static constexpr uint32_t kAttrBImage = 0x80;  // V306

    // A replacement of an FMD5 data block on one socket.
    struct RemapRec {
        uint8_t region;  // region record index over all file-system partitions
        uint8_t group;
        uint16_t data;  // data-block index d
        uint16_t k1;    // k + 1
        uint16_t k;     // region-table index / GroupNum
    };
    struct LogicalRemapBlk {
        uint32_t log_blk_num;  // logical block of the remap block
        uint32_t mapping_table_size;
    };
    // A region record as Initialize found it.
    struct Fmd5Record {
        uint32_t header_block;  // h
        mtk::Fmd5Header hdr;
        uint32_t table_first;  // index of its first entry in m_fmd5_table
    };

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~MtkWctScheme() override;

    // Build every socket's maps; sockets in `failed` are out of the job already and are not reported
    // again. True when a failure report answered that no socket is left.
    bool FMD4MapBlocks(uint16_t failed);
    bool FMD5MapBlocks(uint16_t failed);

    // Page builders on socket s's copy of the page (main bytes, then spare bytes).
    void MakeListHeaderPage(uint8_t* page, int s) const;
    void MakeSpacePage(uint8_t* page, int s) const;
    void MakeListPage(uint8_t* page, int s) const;
    void MakeMappingTablePage(uint8_t* page, int s, int a, uint32_t r) const;
    // The socket's block values written into the 128 ex-header bytes at `header`.
    void ExHeaderFieldsWrite(uint8_t* header, int s) const;
    // The image's 128 ex-header bytes of logical block `block` at "Ex-Header Addr".
    void GetExtBlkData(uint8_t* buffer, uint32_t block) const;
    // Normal (region false) or region-page layout; the value goes into FMD4 region pages only.
    void SetSpareAreaValues(const uint8_t* main, uint8_t* spare, bool region, int value) const;
    void SetSpareAreaValues_Ver2(const uint8_t* main, uint8_t* spare, bool region, int value) const;

    uint32_t FeatureMode() const { return m_Feature & 3u; }
    bool Fmd5() const { return m_fmd_version == kFmd5Version; }
    // V(b): FMD4 the device block, FMD5 the map-table index.
    mtk::BlockValues Values(uint32_t s) const
    {
        return {Fmd5() ? m_dwMapTableIndex[s] : m_dwBlockMap[s], m_dev_blocks};
    }

    uint32_t m_dwPartitionStartBlock[kPartitions] = {};
    uint32_t m_dwPartitionSize[kPartitions] = {};
    uint32_t m_dwPartitionAttribute[kPartitions] = {};
    uint32_t m_dwPartitionMaxblocks[kPartitions] = {};
    uint32_t m_ecc_version = 0;
    uint32_t m_fmd_version = 0;
    uint32_t m_Feature = 0;
    uint32_t m_num_code_partitions = 0;  // N
    uint32_t m_num_fs_partitions = 0;
    uint32_t m_max_partitions = 0;
    uint32_t m_map_table_offset = 0;                   // T0
    int m_uimage_idx = -1;                             // V306: the U-Image before a B-Image
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {};       // host memory
    uint32_t* m_dwMapTableIndex[MAX_SOCKET_NUM] = {};  // FMD5, host memory
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {};          // module heap, one page each
    uint8_t* m_pattern_data = nullptr;                 // FMD4 pattern-page template
    uint8_t* m_ex_header_data[MAX_SOCKET_NUM] = {};    // feature mode 1, 128 bytes each (ID 178)
    uint32_t m_FS_Start_L = 0;                         // F
    uint32_t m_FS_Start_P = 0;                         // P
    uint32_t m_FS_phys_blocks = 0;
    uint16_t m_region_num = 0;       // R
    uint32_t m_logical_blk_num = 0;  // L (FMD4)
    uint32_t m_part0_start = 0;
    uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};  // FMD4, module heap
    uint8_t m_fs_present = 0;
    uint16_t m_ex_header0 = 0, m_ex_header1 = 0;
    uint32_t m_ex_addr = 0;
    RemapRec* m_remap_rec[MAX_SOCKET_NUM] = {};  // FMD5, host memory, m_blk_bad_max each
    uint32_t m_remap_count[MAX_SOCKET_NUM] = {};
    LogicalRemapBlk* m_logical_remap_blk = nullptr;  // FMD5, host memory, R records
    std::unique_ptr<Fmd5Record[]> m_fmd5;            // FMD5, R records
    std::unique_ptr<uint32_t[]> m_fmd5_table;        // their region tables, one after the other

protected:
    virtual const Rules& WctRules() const = 0;

private:
    enum class Kind { Image, BootTable, Pattern, MapTable, List, FotaHeader, FotaTable, Mapping, ExHeader };

    template <class... A>
    void Trace(const char* format, A... args) const;
    [[noreturn]] void Invalid(const char* option, uint16_t line) const;
    [[noreturn]] void RecordInvalid(uint16_t line) const;
    void OptionsRead();
    void PartitionsRead();
    void TablesAlloc();
    void SectorsSelect();
    void MakeFSData();
    void ImageChecks();
    mtk::Span SpanOf(uint32_t p) const;
    uint32_t Attr(uint64_t p) const { return p < kPartitions ? m_dwPartitionAttribute[p] : 0; }
    uint32_t LastImageBit() const { return WctRules().v306 ? kAttrBImage : kAttrUImage; }
    bool UImageListed(uint32_t limit) const;
    // Partitions first.. of a partition list or FOTA table below `limit` get their values; `count`
    // is the page's count. True when the V306 U-Image before the B-Image is left out.
    bool ListRange(uint32_t first, uint32_t& limit, uint32_t& count) const;
    // Socket failure with an event-log line, once per socket; false when no socket is left.
    bool SocketFail(uint32_t s, uint16_t& failed, const char* line);
    bool PartitionFail(uint32_t s, uint16_t& failed, uint32_t part);
    // FMD4 code layout of socket s: false when an area reaches what follows it (part: the
    // partition); last: the device block assigned last.
    bool Fmd4Code(uint32_t s, uint32_t& part, uint32_t& last);
    // FMD5 code partitions of socket s; false with the partition that ran out of map-table entries
    // or reached the next span.
    bool Fmd5Code(uint32_t s, uint32_t count, uint32_t& part);
    // FMD5 region records of socket s; false when the socket failed (false with stop set: the host
    // answered that no socket is left).
    bool Fmd5Regions(uint32_t s, uint16_t& failed, bool& stop);
    uint32_t MapTableEntry(uint32_t i) const;  // GetBlkDataInFile
    void MainAreaRead(uint64_t address, uint8_t* dest, uint32_t length) const;
    void ExHeaderOf(uint32_t s, uint8_t* header) const;
    void MakeExHeaderPage();  // ID 178: every socket's ex-header after mapping
    Kind Classify(uint32_t block, uint32_t page, uint32_t& arg) const;
    bool MappingPageOf(uint32_t p, uint32_t page, uint64_t& j0) const;
    void Build(Kind kind, uint32_t arg, uint32_t s, uint32_t block, uint32_t page, uint8_t* buf) const;
};
