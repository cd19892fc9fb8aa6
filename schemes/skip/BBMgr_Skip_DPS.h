// Scheme "Skip with DPS": the linear skip, except that the image's last four logical blocks go to
// the four highest good blocks of each device; page 0 of those blocks carries the image's DPS boot
// table with its block numbers moved past the socket's bad blocks, the socket's bad-block count and
// fresh sector parity codes, one copy per socket.
#pragma once
#include "bbm/LinearSkip.h"

class BBMgr_Skip_DPS : public BBMgr_LinearSkip {
public:
    static constexpr uint32_t kDpsBlocks = 4;
    static constexpr uint32_t kMarkEntries = 56;   // special bad-block-mark descriptor
    static constexpr uint32_t kSectorBytes = 528;  // 512 data + 16 spare bytes
    static constexpr uint32_t kPageBytes = 4 * kSectorBytes;

    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    // Reads store the image page as the device holds it: the unpatched page of DUT 0's pointer.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    ~BBMgr_Skip_DPS() override;
    // Linear skip from start below the DPS blocks (40 on any socket past the device end); the DPS
    // blocks count down from the top of each device.
    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start);

    // Patches socket s's copy of the DPS page (already holding the image page).
    void DpsPagePatch(uint32_t s, uint8_t* page);
    uint32_t DpsFirstBlock();

    uint8_t* m_dps_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint16_t* m_special_bbmark = nullptr;
};
