// Skip schemes for multi-level-cell targets that leave fixed pages of the first logical block
// unprogrammed: the linear skip from block 0 on every socket, image data everywhere else. A page
// left out is neither programmed nor verified, and stays erased on the device; reads return every
// page as the device holds it.
#pragma once
#include <cstdint>

#include "bbm/LinearSkip.h"

namespace mlcskip {

struct Rule {
    const char* file;       // source file named in raised errors
    const uint32_t* pages;  // pages of logical block 0 left out
    uint32_t page_count;
};

template <const Rule& R>
class FixedPagesSkip : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return R.file; }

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
};

}  // namespace mlcskip
