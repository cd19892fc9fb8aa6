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

// What the three EFS schemes share: options, gap, tables, translation and page data.
class BBMgr_QualcommEFSBase : public BBMgr_Qualcomm {
public:
    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    // The socket's table entry; a socket without one is answered with its entry for logical
    // block m_efs_img_start - 1 (or, when that has none either, the logical block itself) and is
    // left out of the block's page data.
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    ~BBMgr_QualcommEFSBase() override;

    uint16_t UnmappedMask(uint32_t logical) const;

    uint32_t m_efs_img_start;
    uint32_t m_efs_dev_start;
    uint32_t m_efs_padding;
    uint32_t m_boot_size;
    const char* m_efs_key_names[3];
    uint32_t* m_block_map[MAX_SOCKET_NUM];

protected:
    BBMgr_QualcommEFSBase(const BB_SCHEME_PARAMS& p, const char* file);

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

    const char* m_file;
};

// "Qualcomm MSM6100 EFS style" (ID 9).
class BBMgr_QualcommEFS : public BBMgr_QualcommEFSBase {
public:
    explicit BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    bool BadBlocksReadNotify() override;
    ~BBMgr_QualcommEFS() override;

    void MapBlocks();

protected:
    BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p, const char* file);
};
