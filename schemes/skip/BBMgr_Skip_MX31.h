// Scheme "Skip_MX31": every device block is a logical block, mapped per socket by a table built
// after each factory scan (linear skip below the reserve, the four highest good blocks for the top
// four). The first eight pages of image block m_dev_blocks - 4 hold the DPS area; each socket gets
// its own patched copy in pages 0-7 of the four top blocks, with the sector codes of an
// i.MX31-class NAND controller.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/DpsBootTable.h"

class BBMgr_Skip_MX31 : public BBMgr_Skip {
public:
    static constexpr uint32_t kAreaPages = 8;
    static constexpr uint32_t kAreaBytes = 16896;  // eight pages of 2112 bytes; fixed
    static constexpr uint32_t kAreas = 5;          // area 0 as read, area s + 1 for DUT s
    static constexpr uint32_t kCodedSectors = 12;  // the sectors of the first three pages

    struct DpsEntry {
        uint32_t kind;
        uint32_t block;
    };

    explicit BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_MX31() override;

    uint8_t* Area(uint32_t n) { return m_work_space == nullptr ? nullptr : m_work_space + n * kAreaBytes; }

    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_bytes;
    uint32_t m_block_bytes;
    uint32_t* m_block_map[MAX_SOCKET_NUM];
    DpsEntry m_dps_entries[dps::kEntries];
    uint8_t* m_work_space;
};
