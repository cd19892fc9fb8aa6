// Scheme "Datalight FlashFX Pro 3.3" (ID 206) and the base of its BCM5892 variant: the dBBM5.00
// header in the second highest good block (logical block m_img_blocks - 2), the header's spare
// area the image's.
#pragma once
#include "schemes/replacement/DbbmHeader.h"

class BBMgrDatalight_v33 : public DbbmHeaderMgr {
public:
    explicit BBMgrDatalight_v33(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};
