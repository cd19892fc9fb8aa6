// Scheme "MTK WCT/SE2/CS5 Style V306" (ID 185): the MTK WCT/SE2/CS5 Style layout with B-Images
// (and a U-Image before them) in the FOTA pages, FMD5 code partitions with rotated block order, the
// ex-header built per page from each ex-header block's own bytes, and no traces.
#pragma once
#include "schemes/ftl/MtkWctScheme.h"

class BBMgr_MTK_WCT_V306 : public MtkWctScheme {
public:
    using MtkWctScheme::MtkWctScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    const Rules& WctRules() const override;
};
