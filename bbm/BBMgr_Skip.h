// Scheme "Skip Bad Blocks": image block n goes, on each socket, to the n-th block that is not on
// that socket's bad-block list. Base of most skip and partition schemes.
#pragma once
#include "bbm/LinearSkip.h"

class BBMgr_Skip : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    const char* SkipFile() const override { return "BBMgr_Skip"; }

    ~BBMgr_Skip() override;
};
