// Scheme "Skip_MX51": the i.MX51-class variant of Skip_MX31 for 4096 + 224-byte pages. The first
// four pages of image block m_dev_blocks - 4 (the DPS area) are patched per socket into pages 0-3
// of the four top blocks; page 0 of the block the DPS table names last (the BADT page) carries the
// socket's bad-block list. Both are protected by 14-byte BCH fields over 524-byte sectors.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "schemes/skip/DpsBootTable.h"

class BBMgr_Skip_MX51 : public BBMgr_Skip {
public:
    static constexpr uint32_t kAreaPages = 4;
    static constexpr uint32_t kAreaBytes = 17280;  // four pages of 4320 bytes
    static constexpr uint32_t kAreas = 5;
    static constexpr uint32_t kSectorBytes = 538;  // 524 protected bytes and 14 code bytes
    static constexpr uint32_t kProtectedBytes = 524;
    static constexpr uint32_t kMarkEntries = 200;
    static constexpr uint8_t kBadtSignature[4] = {0x42, 0x41, 0x44, 0x54};  // "BADT"

    struct DpsEntry {
        uint32_t kind;
        uint32_t block;
    };

    explicit BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    ~BBMgr_Skip_MX51() override;

    uint8_t* Area(uint32_t n) { return m_work_space == nullptr ? nullptr : m_work_space + n * kAreaBytes; }

    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_bytes;
    uint32_t m_block_bytes;
    uint16_t* m_special_bbmark;
    uint32_t* m_block_map[MAX_SOCKET_NUM];
    DpsEntry m_dps_entries[dps::kEntries];
    uint8_t* m_work_space;
    uint32_t m_badt_phys[MAX_SOCKET_NUM];
    uint32_t m_badt_block;  // 0xFFFFFFFF: the table names none
    uint8_t* m_badt_page[MAX_SOCKET_NUM];

private:
    void DescriptorBuild();
};
