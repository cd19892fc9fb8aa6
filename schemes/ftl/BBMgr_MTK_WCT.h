// Scheme "MTK WCT/SE2/CS5 Style" (ID 178): MTK target images with code partitions laid out by the
// feature mode, an FMD4 or FMD5 file-system area, FOTA or parameter pages, mapping pages and, in
// feature mode 1, the ex-header prepared once per scan for every socket.
#pragma once
#include "schemes/ftl/MtkWctScheme.h"

class BBMgr_MTK_WCT : public MtkWctScheme {
public:
    using MtkWctScheme::MtkWctScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK_WCT() override;

protected:
    const Rules& WctRules() const override;
};
