// Samsung GBBM2_UPCB: the reference reserved-area scheme with a UPCB in both UPCB blocks, each
// naming the other, 1024- and 2048-word control pages assembled over the user's image, and the
// LPCB page built over a chosen image block ("LPCB location in image file"). A read job covers
// the control blocks too.
#pragma once
#include "schemes/xsr_gbbm/ReservedArea.h"

class BBMgr_GBBM2_UPCB : public BBMgr_ReservedArea {
public:
    using BBMgr_ReservedArea::BBMgr_ReservedArea;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    ~BBMgr_GBBM2_UPCB() override;

    // The image page at any logical block, inside the host's window or read from the image into
    // the scheme's own page buffer; a page outside the image or a read that is not whole raises 40.
    virtual void PageDataGetExtra(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                  ImagePageInfo& win);

    static constexpr const char* m_LPCB_location_str = "LPCB location in image file";
    uint32_t m_LPCB_Location = 0;  // 0 next block after the second UPCB, 1 and 2 the image's last block
    uint8_t* m_extra_page = nullptr;

protected:
    const Rules& AreaRules() const override;
    void OptionsRead() override;
    bool AssembledPlan() const override { return m_page_size == 1024 || m_page_size == 2048; }
    void BuffersAllocate() override;
    void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                        ImagePageInfo& win) override;
};
