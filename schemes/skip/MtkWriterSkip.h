// Members and skeleton shared by "MTK Android Nand Writer 6516" and "Skip With ReedSolomonECC": the
// linear skip over the image plus one logical block, the option "BB: mark position" and per-socket
// list pages of m_page_sz_bytes bytes (host memory, zero-filled).
#pragma once
#include "bbm/BBMgr_Skip.h"

class MtkWriterSkip : public BBMgr_Skip {
public:
    static constexpr const char* kMarkPositionKey = "BB: mark position";
    static constexpr uint32_t kMarkPositionDefault = 0x0FFFFFFF;  // stands for the scheme's default

    MtkWriterSkip(const BB_SCHEME_PARAMS& p, const char* file);

    using BBMgr_Skip::BlockNumTranslate;
    // The image blocks and one more logical block.
    uint32_t NumBlocksProgGet() override;
    ~MtkWriterSkip() override;

    // Reads "BB: mark position" (0x0FFFFFFF and an absent key give dflt).
    void MarkPositionRead(uint32_t dflt);
    void ListPagesAlloc();

    const char* m_file;
    uint16_t m_mark_block;  // NumBlocksProgGet() - 1
    bool m_bSetBBTable;     // true after a factory scan
    uint32_t m_mark_pos;
    uint8_t* m_list_page[MAX_SOCKET_NUM];
};
