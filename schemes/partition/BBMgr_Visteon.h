// Visteon partition scheme: the QMP scheme widened to 256 partitions. The blocks between the
// partitions (pad blocks) are logged as they are switched off, a logical block whose good block
// would lie past its partition's End gets none on that socket (its pages are left out there), and
// the partition starting at "MTD1 Start block" may lose blocks that way without failing a socket.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMap.h"

class BBMgr_Visteon : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kMaxParts = 256;

    BBMgr_Visteon(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                  uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                  uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                  uint32_t devAvailBytes, uint32_t markOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    // The table entry, or the logical block as a stand-in on a socket that has none (its pages
    // are left out).
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    // The image page, left out on every socket whose table has no device block for the block.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    ~BBMgr_Visteon() override;

    void MapBlocks();
    bool IsPartitionUsed(uint32_t index) const;

    uint32_t m_part_start[kMaxParts];
    uint32_t m_part_end[kMaxParts];
    uint32_t m_part_len[kMaxParts];
    uint32_t m_part_blocks[kMaxParts];
    uint32_t m_bad_in_part[MAX_SOCKET_NUM][kMaxParts];
    uint16_t* m_special_bbmark;
    uint32_t m_dwPad[kMaxParts];
    uint32_t* m_block_map[MAX_SOCKET_NUM];
    uint32_t m_MTD1_StartBLK;  // Start of the partition exempt from the reserve check

private:
    partition::Layout PartLayout()
    {
        return {kMaxParts, m_part_start, m_part_end, m_part_len, m_part_blocks};
    }
};
