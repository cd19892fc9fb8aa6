// The linear skip shared by every scheme that skips bad blocks along one stream.
#include "bbm/LinearSkip.h"

uint32_t LinearSkip(uint32_t block, const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t start)
{
    if (list == nullptr) count = 0;
    uint64_t p = block;
    uint64_t lo = start;
    // Each round adds the listed bad blocks met since the last round; it ends when none is met.
    for (;;) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t b = list[i].block;
            if (lo <= b && b <= p) ++k;
        }
        if (k == 0) break;
        lo = p + 1;
        p += k;
    }
    return p > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(p);
}

void BBMgr_LinearSkip::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    BlockNumTranslate(block, phys, 0);
}

uint32_t BBMgr_LinearSkip::NumBlocksProgGet()
{
    const uint32_t usable = m_dev_blocks - m_blk_bad_max;  // unsigned, as the device tables give it
    return m_img_blocks < usable ? m_img_blocks : usable;
}

uint32_t BBMgr_LinearSkip::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_LinearSkip::BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
{
    SkipTranslate(block, phys, start, 0xF, __LINE__, SkipFile());
}
