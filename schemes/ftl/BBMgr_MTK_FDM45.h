// Scheme "MTK NAND FDM 4.5" (ID 157): the MTK File Trans format layout with "MRFlag" ("ENFB" or
// "RESB" marks) and "Max blocks" per partition, "Feature set" bit 0 choosing the linear layout
// (parameter page) or reserved spans from partition 3 on (three FOTA pages in partition 2's first
// block), and "Version" 2 choosing the ECC2 spare layout.
#pragma once
#include "schemes/ftl/MtkRegionScheme.h"

class BBMgr_MTK_FDM45 : public MtkRegionScheme {
public:
    using MtkRegionScheme::MtkRegionScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK_FDM45() override;

    uint32_t m_version = 0;
    uint32_t m_feature_set = 0;

protected:
    const Rules& MtkRules() const override;
    void JobOptionsRead() override;
};
