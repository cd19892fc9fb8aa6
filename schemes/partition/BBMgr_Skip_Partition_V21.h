// Skip with Partition V21 style: the SMP scheme with a special range of logical blocks that a
// partition holding it maps two device blocks at a time, skipping a pair with a bad block whole.
#pragma once
#include "schemes/partition/BBMgr_Skip_Partition.h"

class BBMgr_SkipMPF_V21 : public BBMgr_SkipMPF {
public:
    explicit BBMgr_SkipMPF_V21(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;

    uint32_t m_swp_start;  // "SWP: Special Range Start Block"
    uint32_t m_swp_end;    // "SWP: Special Range End Block" (inclusive)

protected:
    partition::WalkRules Rules() const override;
};
