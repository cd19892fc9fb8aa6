// The composite schemes that put a FlashFX Pro 4.1 area (scheme 210) behind another scheme's area:
// both inner schemes are built through the registry with the composite's own geometry (the
// FlashFX one with its area's block counts and its first block as its sector base), and each
// engine call goes to the scheme that owns the block. Page 0 of the two map blocks carries the
// composite's signature FF FF 8A 0C 13 0F BB BB in spare bytes 0 to 7.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class FlashFxComposite : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    int ReportBadBlock(uint16_t dutMask, uint32_t block) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    ~FlashFxComposite() override;

    BadBlockMgr* m_lower = nullptr;  // the front scheme
    BadBlockMgr* m_fx41 = nullptr;   // the FlashFX Pro 4.1 scheme behind it

protected:
    struct Rules {
        const char* file;           // source file of its errors
        const char* name;           // its name in the Initialize trace
        int lower_id;               // the front scheme's ID
        const char* lower_missing;  // text when the front scheme could not be built
    };
    virtual const Rules& RulesGet() const = 0;
    // Builds the registered scheme `id` from params, with its "Bad blocking scheme = " line; the
    // errors name `file`.
    static BadBlockMgr* InnerConstruct(BB_SCHEME_PARAMS* params, int id, const char* file);
    // Reads and checks the layout options; sets m_fx_base, m_fx_dev_blocks and m_fx_img_blocks.
    virtual void LayoutRead() = 0;
    // Whether the front scheme hears of a bad block (default: all of them).
    virtual bool LowerOwns(uint32_t) const { return true; }
    // The page of a block below the map blocks, or of a map block's later pages (default: the
    // front scheme's).
    virtual void LowerPageData(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                               ImagePageInfo& win);

    // The FlashFX scheme's blocks to program (its user area and two map blocks).
    uint32_t FxBlocks() { return m_fx41 != nullptr ? m_fx41->NumBlocksProgGet() : 0; }
    // The composite's block of the first map copy.
    uint32_t MapBlock() { return m_fx_base + FxBlocks() - 2; }
    // The FlashFX scheme's translation of its block, in the composite's numbering.
    void FxTranslate(uint32_t fxBlock, uint32_t phys[4]);
    [[noreturn]] void Invalid(const char* option, uint16_t line) const;

    uint32_t m_fx_base = 0;        // the composite's block of the FlashFX area's block 0
    uint32_t m_fx_dev_blocks = 0;  // device and image blocks the FlashFX scheme is built with
    uint32_t m_fx_img_blocks = 0;
};
