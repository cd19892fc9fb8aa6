// Scheme "Lexmark RBA style" (ID 222): every image block at its own number, bad blocks replaced per
// socket from a reserve at the top (from the top down, chained when a replacement is bad itself),
// block 0 patched with a header (page 0) and the {bad block, replacement} list (the table page),
// each patched sector with its parity and CRC bytes; the list an earlier programming left is read
// back at power-up, and verify gets the job's bit-error limits.
#pragma once
#include <utility>

#include "bbm/BadBlockMgr.h"

class BBMgrLexmarkRBA : public BadBlockMgr {
public:
    template <class... A>
    explicit BBMgrLexmarkRBA(A&&... a) : BadBlockMgr(std::forward<A>(a)...)
    {
        CtorInit();
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, win);
    }
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return 1; }
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    uint32_t ErrorBitsAllowedPerSector(int block) override;
    uint32_t TotallyErrorBitsAllowedInBlock(int block) override;
    ~BBMgrLexmarkRBA() override;

    // The chain from `block` on each socket (start is not used).
    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start);

    uint32_t m_rsv_blocks = 0;
    uint32_t m_rsv_next = 0;
    uint32_t m_swap_mode = 2;
    uint8_t* m_tbl_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t* m_rep_blk[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_mfr_id = 255;
    uint32_t m_dev_id = 255;
    uint32_t m_tbl_offset = 0;
    int32_t m_tbl_read[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    uint8_t* m_BadBlockInfo_p = nullptr;
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_max_err_bits = 0xFFFFFFFF;
    uint32_t m_noerr_start = 0;
    uint32_t m_noerr_blocks = 0;

    uint32_t TablePage() const { return m_mainarea_sz_bytes == 2048 ? 63 : 30; }
    uint32_t EntryOffset() const { return m_mainarea_sz_bytes == 2048 ? 1024 : 0; }
    // A 32-bit field in the byte order of "Lex: Data Swap Mode".
    void FieldPut(uint8_t* p, uint32_t v) const;

private:
    void CtorInit();
    uint16_t m_failed = 0;  // sockets failed at the last scan: nothing built for them
};
