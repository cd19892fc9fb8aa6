// The image partition table of UBI-based targets and the block maps built from it, shared by the
// UBIFS Multiple Partition Style and HUMAX UBI Style schemes.
//
// The table lies in image block 0, page 0 (little-endian): the partition count at byte 4, fifteen
// entries {LStart, LSize, PStart, PSize} at 512, fifteen UBI flags at 752 (1 = UBI partition). Logical
// block 0 is the table block; partition i's image blocks are logical LStart + 1 to LStart + LSize;
// after the last data block come the blank blocks of the UBI partitions in table order (PSize - LSize
// each). Each partition's data is skipped past the socket's bad blocks from PStart; the k-th blank
// block of a partition is the (LSize + k)-th good block of its range, or none when that lies past
// the range.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"

class BBMgr_UbiTable : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    static constexpr uint32_t kMaxParts = 15;
    struct Entry {
        uint32_t LStart, LSize, PStart, PSize;
    };
    struct Range {
        uint32_t start, end;  // logical blank blocks [start, end); {0, 0} for plain partitions
    };

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    ~BBMgr_UbiTable() override;

    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_ubi_pages[kMaxParts] = {};
    Entry m_part[kMaxParts] = {};
    Range m_blank_info[kMaxParts] = {};
    uint32_t m_num_partitions = 0;
    uint32_t m_tot_img_blks = 0;
    uint32_t m_tot_real_img_blks = 0;
    uint8_t IsUBIFS[kMaxParts] = {};
    uint32_t m_hdr_blocks = 1;

protected:
    // Reads the count, the entries and the flags from the image (552 "ImageBufGet Failed" when the
    // image is shorter; 552 "Image Error: invalid partition table." for a count above 15).
    void TableLoad();
    // Converts and checks the entries in use, tracing each, and sums the data blocks: 553 "Image
    // Error: Number of Partitions set to 0." for no partition; 552 "Image Error: invalid partition
    // table." for entries that are not consecutive image ranges, empty, larger than their device
    // range, past the device or overlapping another partition's device range.
    void TableConvert();
    bool Ubi(uint32_t i) const { return IsUBIFS[i] == 1 && m_part[i].LSize != 0; }
    // Selects the data and blank blocks of the UBI partitions and deselects the rest; `cut` lets
    // the last blank range end at m_img_blocks (otherwise it must end below it). Returns true when
    // a range was cut.
    bool SectorsSelect(bool cut);
    void MapsAlloc();
    // The data and blank passes for every socket; returns true when a failure report answered that
    // no socket is left.
    bool MapBlocks(const char* header);
    // The UBI partition whose blank range holds the logical block, or -1.
    int BlankPart(uint32_t block) const;
    // The UBI partition whose data blocks hold the logical block, or -1.
    int DataPart(uint32_t block) const;
    uint16_t Unmapped(uint32_t block) const;
    // Page data with the sockets in `unmapped` left out of the pointer the framework gave all.
    static void LeaveOut(uint16_t unmapped, DATA_MODE_E& mode, uint8_t* data[4]);
    uint32_t MapLength() const { return m_img_blocks > m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    uint32_t PageBytes() const { return (m_page_size + m_spare_words) * m_dev_word_size; }

private:
    uint32_t Listed(uint32_t s) const;
};
