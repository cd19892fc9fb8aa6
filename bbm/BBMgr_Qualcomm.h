// Scheme "Qualcomm MSM6100 style": the linear skip of BBMgr_Skip; base of most partition schemes.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    using BBMgr_Skip::BlockNumTranslate;
    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
