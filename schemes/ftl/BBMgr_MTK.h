// Scheme "MTK File Trans format" (ID 99): code partitions skipped linearly, the file-system
// partition in 256-block regions placed by the image's logical-number list, the parameter page
// in the last page of partition 2's first block; options "MTK Partition %d Start/Size/CodeFlag/MFlag".
#pragma once
#include "schemes/ftl/MtkRegionScheme.h"

class BBMgr_MTK : public MtkRegionScheme {
public:
    using MtkRegionScheme::MtkRegionScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK() override;

protected:
    const Rules& MtkRules() const override;
};
