// The schemes that repeat the Qualcomm Multiple Partition scheme member for member: 16 partitions
// in blocks from "<prefix> Partition <n> Start/End/Length", per-socket tables rebuilt after every
// scan, bad blocks skipped inside each partition. Each scheme brings its key set, the rule that
// switches blocks out of the job, its reserve text and its mark descriptor; a few add page rules.
//
// A logical block that a socket's table leaves without a device block (beyond the device, or a
// selected block outside every partition) is handed to the engine as a stand-in inside the device,
// and that socket is left out of the block's page data, so nothing is written to or compared on it.
#pragma once
#include <array>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMap.h"

class BBMgr_QmpCopy : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kMaxParts = 16;

    enum class SwitchRule {
        Gaps,          // gap rule, the selection applied after every partition index
        GapsOpenTail,  // gap rule without the last partition's tail, never applied
        DataOnly,      // only the data blocks on, Start and Length validated, never applied
    };
    struct Rules {
        const char* file;    // file name in raised errors
        const char* prefix;  // of the option keys, partitions numbered from 1
        const std::array<partition::KeyText, kMaxParts>* keys;  // the same keys as texts
        SwitchRule rule;
        partition::ReserveText text;
    };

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
    ~BBMgr_QmpCopy() override;

    void MapBlocks();
    bool IsPartitionUsed(uint32_t index) const;
    // Sockets whose table gives `logical` no device block.
    uint16_t UnmappedMask(uint32_t logical) const;

    uint32_t m_part_start[kMaxParts];
    uint32_t m_part_end[kMaxParts];
    uint32_t m_part_len[kMaxParts];
    uint32_t m_part_blocks[kMaxParts];
    uint32_t m_bad_in_part[MAX_SOCKET_NUM][kMaxParts];
    uint16_t* m_special_bbmark;
    uint32_t m_part_gap[kMaxParts];
    uint32_t* m_block_map[MAX_SOCKET_NUM];
    const char* m_len_names[kMaxParts];
    const char* m_start_names[kMaxParts];
    const char* m_end_names[kMaxParts];

protected:
    BBMgr_QmpCopy(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                  uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                  uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                  uint32_t devAvailBytes, uint32_t markOffset, const Rules& rules);

    // Runs right after the partition options are read.
    virtual void PartitionsRead() {}
    // The last step of Initialize: the special bad-block-mark descriptor, built once per object.
    virtual void DescriptorBuild() = 0;

    // Descriptors the family shares (each does nothing when the descriptor is there already):
    // nine entries in host memory, spare words 0 and 5 compared, ended in entry 6;
    void DescriptorShortBuild();
    // `entries` codes from the job's mark options, the last entry the end code.
    void DescriptorFromOptionsBuild(uint32_t entries);

    partition::Layout PartLayout()
    {
        return {kMaxParts, m_part_start, m_part_end, m_part_len, m_part_blocks};
    }

    const Rules& m_rules;
};
