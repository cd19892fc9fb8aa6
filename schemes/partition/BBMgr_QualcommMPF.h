// Qualcomm Multiple Partition scheme: the job splits the device into up to 16 partitions
// ("QMP Partition 1 Start" ... "QMP Partition 16 Length", in blocks) and every socket skips its
// own bad blocks inside each partition, so a bad block never shifts the next partition. The
// scheme also supplies the special bad-block-mark descriptor.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMap.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kMaxParts = 16;

    BBMgr_QualcommMPF(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                      uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                      uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                      uint32_t devAvailBytes, uint32_t markOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Qualcomm::BlockNumTranslate;
    // Table look-up per socket. A logical block that a socket's table leaves without a device
    // block (outside every partition, or beyond the tables) gets a stand-in inside the device,
    // and the page data leave that socket out: the engine reads every block of a read window.
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    ~BBMgr_QualcommMPF() override;

    void MapBlocks();
    bool IsPartitionUsed(uint32_t index) const;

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
    partition::Layout PartLayout()
    {
        return {kMaxParts, m_part_start, m_part_end, m_part_len, m_part_blocks};
    }
};
