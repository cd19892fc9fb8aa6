// Scheme "Skip HCC EFFS": the linear skip, with the last page of logical block 0 replaced per
// socket by the bad-block list page of an HCC EFFS flash file system (signatures, a CRC over the
// list area and a 32-bit check word in the spare area).
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
public:
    static constexpr uint32_t kMainBytes = 2048;  // the page layout's fixed offsets assume this
    static constexpr uint32_t kLayoutBytes = 2060;

    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_HCC_EFFS() override;

    void ListPageBuild(uint32_t s);

    // The list area's CRC: start value 1, each byte's bits from bit 0 shifted in with the reflected
    // constant 0x84088000, no final inversion.
    static uint32_t ListCrc(const uint8_t* data, uint32_t length);
    // XOR over the set bits k (k = 8 x byte + bit) of 0xFFFF x (k + 1), of `length` bytes (a multiple
    // of four) taken as little-endian 32-bit words; stored little-endian at out.
    static void CalculateECC_SpareArea(uint8_t* out, const uint8_t* data, uint32_t length);

    uint32_t m_list_bytes = m_dev_word_size * (m_page_size + m_spare_words);
    uint8_t* m_list_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
};
