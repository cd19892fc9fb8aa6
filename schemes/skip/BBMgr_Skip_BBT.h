// Scheme "Skip BBT": the linear skip, with logical block 0 (device block 0) carrying, instead of
// image block 0, a per-socket table of the device block of every logical block (16-bit numbers,
// most significant byte first), so the target finds its blocks without scanning the device.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    BBMgr_Skip_BBT(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                   uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                   uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                   uint32_t devAvailBytes, uint32_t markOffset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_BBT() override;

    // Entries per table page: W = main-area bytes / 2.
    uint32_t EntriesPerPage() const { return m_mainarea_sz_bytes / 2; }
    // Fills every socket's table by the linear skip.
    void TablesFill();

    uint16_t m_special_end;
    uint16_t* m_bbt[MAX_SOCKET_NUM];
    uint8_t* m_bbt_page[MAX_SOCKET_NUM];
    uint32_t m_bbt_count;
    uint8_t* m_ff_page;  // the all-0xFF page handed out for pages without table entries
};
