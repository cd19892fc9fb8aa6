// Scheme "Motorola NAND" (ID 174): every image block at its own number; the top m_blk_bad_max + 5
// blocks hold a replacement pool filled from its bottom up and five table blocks on the five highest
// good blocks: the bad-block table (two bits per block) in three copies and the bad-block map (one
// 16-bit replacement entry per block) in two, each with its marker and per-sector parity codes.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static constexpr const char* BBM1_MARKER = "m1Bb";
    static constexpr const char* BBM0_MARKER = "bB0m";
    static constexpr const char* BBT1_MARKER = "t1Bb";
    static constexpr const char* BBT0_MARKER = "bB0t";
    static constexpr const char* NFI_MARKER = "fN0i";

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_special_bbmark; }
    ~BBMgr_Motorola_NAND() override;

    virtual void MapTableGenerate();
    virtual uint32_t FindReplacement(uint32_t block, uint32_t j, uint32_t socket);
    virtual void UPDATE_BBT(uint32_t block, uint8_t* bbt);
    virtual void UPDATE_BBM(uint32_t block, uint8_t* bbm, uint32_t replacement);
    virtual void InsertTableMarker(uint32_t block, uint8_t* page);

    struct Tables {
        uint8_t* BBT;
        uint8_t* BBM;
    };
    uint8_t* m_blank_page = nullptr;
    uint32_t m_bbt_pages = 0;
    uint16_t m_marker_len = 4;
    uint32_t m_tbl_base = 0;
    Tables m_tbl_buf[MAX_SOCKET_NUM] = {};
    uint16_t* m_special_bbmark = nullptr;

    uint32_t BbmPages() const;
    uint32_t D() const { return m_img_blocks - m_blk_bad_max; }
    uint32_t P() const { return m_dev_blocks - m_blk_bad_max - 5; }

private:
    uint32_t MainBytes() const { return m_page_size * m_dev_word_size; }
    void SectorCodes(uint8_t* page);
    // Clears the two bits from bitPos of the 16-bit device word at `byte` of a table page.
    void WordBitsClear(uint8_t* tableMain, uint32_t page, uint32_t byte, uint32_t bitPos);
};
