// Scheme "MTK Android Nand Writer 6516": the linear skip plus one logical block, the mark block,
// which always goes to the last device block. That block is written as a marked bad block carrying
// a text that tells the target's NAND writer to re-mark bad blocks; its last page holds the
// socket's bad-block list. The engine erases only the scheme's blocks.
#pragma once
#include "schemes/skip/MtkWriterSkip.h"

class BBMgr_MTK6516 : public MtkWriterSkip {
public:
    static constexpr const char kMarkText[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    static constexpr uint32_t kMarkTextBytes = sizeof kMarkText;  // 41, with the terminating zero

    explicit BBMgr_MTK6516(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool NeedBBMStyleErase() override;
    ~BBMgr_MTK6516() override;
    // The mark block goes to the last device block on every socket, bad or not; image blocks follow
    // the linear skip from start and never reach that block on a socket of the job.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start) override;
    // Exchanges the bytes of each pair at i, i + 1 for i = 0, 2, ... while i < count.
    virtual void SwapBuff(uint8_t* buffer, uint32_t count);

    // Byte of the mark position's 00: (main bytes / 2 + position) x 2.
    uint64_t MarkByte() const { return (uint64_t(m_mainarea_sz_bytes) / 2 + m_mark_pos) * 2; }

    uint8_t* m_mark_page;   // the mark pages (0, 1, P - 4, P - 2), the scheme's own
    uint8_t* m_ff_page;     // the other pages of the mark block
    uint16_t m_short_mask;  // sockets failed because an image block would reach the mark block
};
