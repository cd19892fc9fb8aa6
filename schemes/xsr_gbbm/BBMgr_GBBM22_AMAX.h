// AMAX GBBM v2.2: the v2.2 line's control pages, rebuilt after every bad-block scan and at
// every request for page 0 of logical block 0.
#pragma once
#include "schemes/xsr_gbbm/Gbbm22.h"

class BBMgr_GBBM22_AMAX : public BBMgr_Gbbm22 {
public:
    explicit BBMgr_GBBM22_AMAX(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM22_AMAX() override;

protected:
    const Rules& AreaRules() const override;
    bool RebuildAtFirstPage() const override { return true; }
};
