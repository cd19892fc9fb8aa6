// Qualcomm EFS schemes: a boot/code region at the start of the device and a file-system (EFS)
// region from a fixed device block, each skipping the socket's bad blocks on its own, so bad
// blocks in the boot/code region never move the file system; the blocks between the two regions
// are padding that absorbs the boot region's bad blocks.
//
// Logical blocks 0 to m_boot_size - 1 go to the good blocks from device block 0; logical blocks
// from m_efs_img_start (or m_boot_size if higher) to the last programmed block go to the good
// blocks from m_efs_dev_start; the logical blocks between (the gap) carry no data.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMap.h"

// What `nandhost options` says of the region options (this module's device: 2048 blocks).
inline constexpr BadBlockMgr::BB_OPTION_NOTE kEfsOptionNotes[] = {
    {.Name = "EFS: Device Start block",
     .Absent = "1023",
     .Accepted = "the file system's first device block: from \"EFS: Image Start block\" and \"EFS: Boot/Code "
                 "Partition Size\" to 2048, leaving room for the image's file-system blocks before the device end; "
                 "other values stop the job with 553",
     .HasDefault = true,
     .Default = 1023},
    {.Name = "EFS: Image Start block",
     .Absent = "1023",
     .Accepted = "the file system's first image block, at most \"EFS: Device Start block\" (else 553); the image "
                 "blocks from \"EFS: Boot/Code Partition Size\" to the one before it are not programmed",
     .HasDefault = true,
     .Default = 1023},
    {.Name = "EFS: Boot/Code Partition Size",
     .Absent = "900 (blocks)",
     .Accepted = "image blocks of the boot/code region, at most \"EFS: Device Start block\" (else 553); the device "
                 "blocks from its end to the file system's start are the padding for bad blocks",
     .HasDefault = true,
     .Default = 900}};

// The three EFS schemes: options, gap, tables, translation and page data; they differ in their
// Rules (the check after each scan and whether the boot/code walk crosses the gap).
class BBMgr_QualcommEFSBase : public BBMgr_Qualcomm {
public:
    // The per-socket check after the framework's own, before the tables are built; a socket that
    // fails it gets an event-log line and a failure report.
    enum class ScanCheck {
        // A bad EFS device start block fails the socket ("Device FS Start block is bad on DUT %d."),
        // otherwise PaddingCheck.
        StartThenPadding,
        Padding,  // PaddingCheck
        // Every listed bad block counts against the padding ("Reserved block array too small,
        // need:%d blocks on DUT%d \n").
        AllListed,
    };
    struct Rules {
        const char* file;       // file name in raised errors
        const char* dtor_text;  // the destructor's debug lines
        ScanCheck check;
        // The boot/code walk goes on through the gap; gap blocks whose device block would reach
        // the EFS region keep none and are switched out of the erase.
        bool walk_gap;
    };

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    // The socket's table entry; a socket without one is answered with its entry for logical
    // block m_efs_img_start - 1 (or, when that has none either, the logical block itself) and is
    // left out of the block's page data.
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    // The framework's checks, the rules' check per socket, then the tables.
    bool BadBlocksReadNotify() override;
    ~BBMgr_QualcommEFSBase() override;

    void MapBlocks();
    uint16_t UnmappedMask(uint32_t logical) const;

    uint32_t m_efs_img_start = 1023;
    uint32_t m_efs_dev_start = 1023;
    uint32_t m_efs_padding = 0;
    uint32_t m_boot_size = 900;
    const char* m_efs_key_names[3];
    uint32_t* m_block_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

protected:
    // A scheme is BBMgr_With<BBMgr_QualcommEFSBase, kRules>.
    BBMgr_QualcommEFSBase(const BB_SCHEME_PARAMS& p, const Rules& rules);

    // Fails socket s after the scan with an event-log line; false when no socket is left.
    bool SocketFail(uint32_t s, const char* line);
    // The count check of IDs 9 and 43: more listed bad blocks at or below the EFS device start than
    // padding blocks fails the socket. Returns false when no socket is left.
    bool PaddingCheck(uint32_t s, bool& failed);
    // Table of socket s: refilled, the boot/code region walked through logical block `bootLast`
    // (the gap too, for ID 43), then the EFS region. An EFS block beyond the device fails the
    // socket ("Not enough blocks in partition 1 on DUT%d \n").
    void TableBuild(uint32_t s, uint32_t bootLast);
    // First logical block of the EFS region.
    uint32_t EfsFirst() const { return m_efs_img_start > m_boot_size ? m_efs_img_start : m_boot_size; }

    const Rules& m_rules;
    const char* m_file;
};
