// Scheme "ADI With HiFFS System" (ID 163): an 8-block boot area whose boot code skips bad blocks,
// a user area kept at its own block numbers with bad blocks replaced per socket from a reserve at
// the top, and N map blocks at the reserve's bottom carrying the reserve table as HiFFS map sectors,
// one per page, each with its spare-area codes.
#pragma once
#include <utility>

#include "bbm/BadBlockMgr.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
public:
    template <class... A>
    explicit BBMgr_ADI_HiFFS(A&&... a) : BadBlockMgr(std::forward<A>(a)...)
    {
        CtorTrace();
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_ADI_HiFFS() override;

    // Builds every socket's map-block list and reserve table; true when a failure report answered
    // that no socket is left.
    virtual bool BMPBufferGenerate();
    void BootLoaderBlockMapGenerate();

    uint32_t m_rba_start = 0;
    uint32_t m_rba_blocks = 0;
    uint32_t m_map_log_start = 0;
    uint32_t m_page_bytes = 0;
    uint32_t m_tbl_entries = 0;
    uint32_t* m_rsv_table[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_blank_page = nullptr;
    uint8_t* m_map_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t* m_boot_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t* m_map_blk[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_boot_blocks = 8;
    uint32_t m_bootcode_blocks = 0;
    uint32_t m_map_blocks = 2;

private:
    void CtorTrace();
    uint16_t m_failed = 0;  // sockets failed at the last scan
};
