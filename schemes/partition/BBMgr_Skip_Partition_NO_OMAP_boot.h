// Skip with Partition style without boot copies: the SMP scheme cut down to 16 partitions, no
// special mark descriptor, the reserve of partition 1 left in the job. A logical block whose
// device block would lie past its partition's End gets none on that socket, and its pages are
// left out there.
#pragma once
#include "schemes/partition/BBMgr_Skip_Partition.h"

class BBMgr_SkipMPF_No_OMAP : public BBMgr_SkipMPF {
public:
    static constexpr uint32_t kParts = 16;

    explicit BBMgr_SkipMPF_No_OMAP(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;

    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_bytes;

protected:
    BBMgr_SkipMPF_No_OMAP(const BB_SCHEME_PARAMS& p, const Member& member);
    partition::WalkRules Rules() const override;
};

// The count of the members that take 16 partitions.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kSmpCount16Notes[] = {
    {.Name = "SMP Partition Number", .Accepted = "0-16 partitions; larger values stop the job with 553"}};
