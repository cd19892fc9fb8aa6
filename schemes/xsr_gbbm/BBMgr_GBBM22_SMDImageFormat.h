// GBBM v2.2 for SMD Image Format: the v2.2 line's control pages, built only after a bad-block
// scan; programming and verifying hand out the pages of the last scan.
#pragma once
#include "schemes/xsr_gbbm/Gbbm22.h"

class BBMgr_GBBM22_SMDImageFormat : public BBMgr_Gbbm22 {
public:
    explicit BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM22_SMDImageFormat() override;

protected:
    const Rules& AreaRules() const override;
    bool RebuildAtFirstPage() const override { return false; }
};
