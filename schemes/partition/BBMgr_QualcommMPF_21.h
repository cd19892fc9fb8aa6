// Qualcomm Multiple Partition v2.1 line: the number of partitions is a job option ("QMP Max
// Partitions", keys numbered from 0), and the image may start with a header of whole blocks
// ("QMP Data Offset") that is never programmed. Partition p's data lies in image blocks
// Start + D to Start + D + Length - 1 (D header blocks) and goes, per socket, to the good blocks
// from device block Start upward.
//
// BBMgr_QmpV21 holds what the line shares; the schemes differ in their mark descriptor on 16-bit
// devices and in how they build the tables. A logical block that a socket's table leaves without a
// device block is handed to the engine as a stand-in inside the device and left out of that
// socket's page data.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMap.h"

class BBMgr_QmpV21 : public BBMgr_Qualcomm {
public:
    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    ~BBMgr_QmpV21() override;

    // Rebuilds the four tables from the bad-block lists.
    virtual void MapBlocks() = 0;
    bool IsPartitionUsed(uint32_t index) const;
    uint16_t UnmappedMask(uint32_t logical) const;

    // Partition arrays of m_max_parts entries each (module heap, one allocation).
    uint32_t* m_part_start;
    uint32_t* m_part_end;
    uint32_t* m_part_len;
    uint32_t* m_part_blocks;
    uint32_t* m_bad_in_part[MAX_SOCKET_NUM];
    uint16_t* m_special_bbmark;  // 64 entries, host memory
    uint32_t* m_block_map[MAX_SOCKET_NUM];
    uint32_t m_max_parts;
    uint32_t m_data_offset;         // words
    uint32_t m_data_offset_blocks;  // D

protected:
    BBMgr_QmpV21(const BB_SCHEME_PARAMS& p, const char* file, bool halveWidePosition);

    partition::Layout PartLayout() const
    {
        return {m_max_parts, m_part_start, m_part_end, m_part_len, m_part_blocks};
    }

    const char* m_file;
    // 16-bit bus: "BB Mark position" is a byte position, turned into a word index.
    bool m_halve_wide_position;
    uint32_t* m_logical_start;  // Start + D of each partition: its first data block
    uint32_t* m_arrays;         // the one allocation behind the partition arrays

private:
    void ArraysFree();
    void DescriptorBuild();
};

// "Qualcomm Multiple Partition v2.1" (ID 115, also "QMP v2.1 Enhance", ID 266).
class BBMgr_QualcommMPF_21 : public BBMgr_QmpV21 {
public:
    explicit BBMgr_QualcommMPF_21(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    void MapBlocks() override;
    ~BBMgr_QualcommMPF_21() override;
};

// The options the line reads, as the option listings show them: the layout, the Length of a
// partition (the board scheme says more of its first one) and the extra mark position.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpV21LayoutNotes[] = {
    {.Name = "QMP Max Partitions",
     .Accepted = "1-2048 partitions, numbered from 0; 0 or a larger value stops the job with 553"},
    {.Name = "QMP Data Offset",
     .Accepted =
         "bytes of the image's header: whole blocks of 135168 bytes (64 pages with their spare bytes), which "
         "are not programmed; other values stop the job with 553"},
    {.Name = "QMP Partition %d Start",
     .Accepted = "the partition's first block, or -1 for an unused partition (its End and Length -1 too)",
     .Numbered = "0 to \"QMP Max Partitions\" - 1"},
    {.Name = "QMP Partition %d End",
     .Accepted = partition::kEndNoteText,
     .Numbered = "0 to \"QMP Max Partitions\" - 1"}};
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpV21LengthNotes[] = {
    {.Name = "QMP Partition %d Length",
     .Accepted =
         "the partition's image blocks, at most End - Start + 1 less the header's blocks; the blocks left "
         "are its reserve: a socket with more bad blocks in the partition fails",
     .Numbered = "0 to \"QMP Max Partitions\" - 1"}};
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpV21MarkNotes[] = {
    {.Name = "BB Mark position",
     .Absent = "0 (the mark in spare byte 0 only)",
     .Accepted =
         "0-62: a spare byte that carries the mark too (a block is bad when both show it); other values stop "
         "the job with 553",
     .HasDefault = true}};
inline constexpr auto kQmpV21Notes =
    BadBlockMgr::OptionNotesJoin(kQmpV21LayoutNotes, kQmpV21LengthNotes, kQmpV21MarkNotes);
