// Qualcomm Multiple Partition scheme: the job splits the device into up to 16 partitions
// ("QMP Partition 1 Start" ... "QMP Partition 16 Length", in blocks) and every socket skips its
// own bad blocks inside each partition, so a bad block never shifts the next partition. The
// scheme also supplies the special bad-block-mark descriptor.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"

class BBMgr_QualcommMPF : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_QualcommMPF() override;
    void MapBlocks() override;

    uint32_t m_part_gap[kMaxParts] = {};
    const char* m_len_names[kMaxParts] = {};
    const char* m_start_names[kMaxParts] = {};
    const char* m_end_names[kMaxParts] = {};
};
