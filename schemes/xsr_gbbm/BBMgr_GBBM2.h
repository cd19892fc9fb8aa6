// Samsung GBBM2: the reference reserved-area scheme. Three control blocks per socket (two UPCB
// blocks from the RBA start, the LPCB block at the device end), the UPCB, LPCB and one map sector
// per area written into them; 512- and 1024-word control pages. On 2048-word pages the image
// blocks are served and the first control page stops the job.
#pragma once
#include "schemes/xsr_gbbm/ReservedArea.h"

class BBMgr_GBBM2 : public BBMgr_ReservedArea {
public:
    using BBMgr_ReservedArea::BBMgr_ReservedArea;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2() override;

protected:
    const Rules& AreaRules() const override;
    void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                        ImagePageInfo& win) override;
};
