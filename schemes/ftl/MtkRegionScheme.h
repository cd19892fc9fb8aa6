// Common part of "MTK File Trans format" and "MTK NAND FDM 4.5": up to 16 partitions from the
// "MTK Partition %d ..." options, code partitions skipped along each socket's good blocks (linear,
// or in reserved spans), the first CodeFlag-0 partition cut into file-system regions placed by the
// image's logical-number list, and per socket the boot block table, parameter or FOTA pages,
// mapping pages and pattern pages. The two schemes differ by a rules record and their own options.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/ftl/MtkRegions.h"

// The partition options both schemes read, for partitions 1 to 16; each scheme adds its flag.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMtkPartitionNotes[] = {
    {.Name = "MTK Partition %d Start",
     .Accepted = "first block, 0-2048, or 0xFFFFFFFF (partition not used); larger values stop the job with "
                 "553",
     .Numbered = "1-16"},
    {.Name = "MTK Partition %d Size",
     .Accepted = "blocks; the file-system partition is cut into regions of 256 blocks, which must lie in "
                 "the device (else 553)",
     .Numbered = "1-16"},
    {.Name = "MTK Partition %d CodeFlag",
     .Accepted = "0: the file-system partition (the first such one counts, later partitions take no part); "
                 "any other value: a code partition (1 with mapping pages)",
     .Numbered = "1-16"}};

class MtkRegionScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    static constexpr uint32_t kPartitions = 16;

    // What the schemes differ in.
    struct Rules {
        const char* file;      // source-file name of raised errors
        const char* flag_key;  // "MFlag" or "MRFlag": mapping partition (1) and list marks
        const char* max_key;   // "Max blocks", or null when the scheme has no spans
        bool resb_mark;        // flag 2 marks "RESB"
        uint32_t count_bytes;  // width of the parameter page's count
        bool trace;            // set-up, mapping and pattern-page trace lines
    };

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~MtkRegionScheme() override;

    // Builds every socket's map and region counts; sockets in `failed` are already out of the job
    // and are not reported again. True when a report answered that no socket is left.
    bool MapBlocks(uint16_t failed);
    bool IsPartitionUsed(uint32_t index) const;
    // The spare layouts of a generated page: normal or pattern (with its value), and the ECC2
    // layout of "Version" 2 (the value is not used). Sectors 0 and 1 only on pattern pages.
    void SetSpareAreaValues(const uint8_t* main, uint8_t* spare, bool pattern, int value) const;
    void SetSpareAreaValues_Ver2(const uint8_t* main, uint8_t* spare, bool pattern, int value) const;

    uint32_t m_dwPartitionStartBlock[kPartitions] = {};
    uint32_t m_dwPartitionSize[kPartitions] = {};
    uint32_t m_dwPartitionCodeFlag[kPartitions] = {};
    uint32_t m_dwPartitionMFlag[kPartitions] = {};      // "MFlag" (ID 99) or "MRFlag" (ID 157)
    uint32_t m_dwPartitionMaxblocks[kPartitions] = {};  // "Max blocks" (ID 157), else 0
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {};        // host memory
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {};           // module heap, one page each
    uint32_t m_Codepart_num = kPartitions;              // index of the file-system partition (16: none)
    uint32_t m_FS_Start = 0;                            // F; m_dev_blocks without a file system
    uint32_t m_region_num = 0;                          // R
    uint32_t m_logical_blk_num = 0;                     // L
    uint32_t* m_BadBlksInRegion[MAX_SOCKET_NUM] = {};   // module heap, R counts each
    uint8_t m_fs_used = 0;
    bool m_reserved_span = false;  // code partitions from index 2 in reserved spans, FOTA pages
    bool m_ecc2 = false;           // ECC2 spare layout on every generated page

protected:
    virtual const Rules& MtkRules() const = 0;
    // Options read once after the partitions.
    virtual void JobOptionsRead() {}

private:
    enum class Kind { Image, BootTable, Pattern, Parameter, FotaHeader, FotaTable, FotaList, Mapping };

    mtk::FsLayout Fs() const;
    // The run of reserved-span partitions: first spanned index q and end e (q == e: none).
    void SpanRun(uint32_t& q, uint32_t& e) const;
    uint32_t LastUsed(uint32_t below) const;  // last used partition index below, kPartitions: none
    uint64_t CodeEnd() const;                 // end of the last used code partition (0: none)
    mtk::Span SpanOf(uint32_t index) const;
    void SectorsSelect();
    // Code layout of socket s; false when a code area runs into the next one (number: partition).
    bool CodeLayout(uint32_t s, uint32_t& number);
    Kind Classify(uint32_t block, uint32_t page, uint32_t& arg) const;
    void Build(Kind kind, uint32_t arg, uint32_t s, uint32_t page, uint8_t* buf);
    mtk::Mark MarkOf(uint32_t index) const;
};
