// Skip schemes for multi-level-cell targets that leave fixed pages of the first logical block
// unprogrammed: the linear skip from block 0 on every socket, image data everywhere else. A page
// left out is neither programmed nor verified, and stays erased on the device; reads return every
// page as the device holds it.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace mlcskip {

struct Rule {
    const char* file;       // source file named in raised errors
    const uint32_t* pages;  // pages of logical block 0 left out
    uint32_t page_count;
};

template <const Rule& R>
class FixedPagesSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override { BlockNumTranslate(block, phys, 0); }
    uint32_t NumBlocksProgGet() override
    {
        const uint32_t usable = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < usable ? m_img_blocks : usable;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        mode = DATA_MODE_ALL_DUTS;
        if (block != 0) return;
        for (uint32_t i = 0; i < R.page_count; ++i)
            if (R.pages[i] == page) {
                for (int s = 0; s < 4; ++s) data[s] = nullptr;
                return;
            }
    }

    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
    {
        SkipTranslate(block, phys, start, 0xF, __LINE__, R.file);
    }
};

}  // namespace mlcskip
