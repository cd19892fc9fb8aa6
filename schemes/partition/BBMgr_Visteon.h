// Visteon partition scheme: the QMP scheme widened to 256 partitions. The blocks between the
// partitions (pad blocks) are logged as they are switched off, a logical block whose good block
// would lie past its partition's End gets none on that socket (its pages are left out there), and
// the partition starting at "MTD1 Start block" may lose blocks that way without failing a socket.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"

class BBMgr_Visteon : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 256> {
public:
    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_Visteon() override;

    void MapBlocks() override;

    uint32_t m_dwPad[kMaxParts] = {};
    uint32_t m_MTD1_StartBLK = partition::kUnused;  // Start of the partition exempt from the reserve check
};
