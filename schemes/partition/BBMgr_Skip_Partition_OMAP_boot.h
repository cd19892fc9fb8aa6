// Skip with Partition style with OMAP boot copies: the scheme without copies, except that every
// block of partition 1 but its last (the one reserve block) receives a copy of image block 0, so
// that the target's boot ROM finds its first-stage loader in any of the first good blocks.
#pragma once
#include "schemes/partition/BBMgr_Skip_Partition_NO_OMAP_boot.h"

class BBMgr_SkipMPF_OMAP : public BBMgr_SkipMPF_No_OMAP {
public:
    explicit BBMgr_SkipMPF_OMAP(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Pages of the block-0 copy for the blocks of partition 1, the image page otherwise.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;

    uint8_t* m_work_buf;  // the host's work space, holding image block 0 (the host owns it)
};
