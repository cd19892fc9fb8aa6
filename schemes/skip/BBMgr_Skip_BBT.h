// Scheme "Skip BBT": the linear skip, with logical block 0 (device block 0) carrying, instead of
// image block 0, a per-socket table of the device block of every logical block (16-bit numbers,
// most significant byte first), so the target finds its blocks without scanning the device.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_BBT() override;

    // Entries per table page: W = main-area bytes / 2.
    uint32_t EntriesPerPage() const { return m_mainarea_sz_bytes / 2; }
    // Fills every socket's table by the linear skip.
    void TablesFill();

    uint16_t m_special_end = 0;
    uint16_t* m_bbt[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_bbt_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_bbt_count = 0;
    uint8_t* m_ff_page = nullptr;  // the all-0xFF page handed out for pages without table entries
};
