// Scheme "Skip PalmOne": the linear skip, with page 15 of the first image block replaced on every
// socket by a page listing that socket's bad blocks between two magic words, with a CRC-32 of the
// main area in the spare area. A socket with more than two bad blocks among blocks 0 to 3 fails.
#pragma once
#include "bbm/LinearSkip.h"

class BBMgr_Skip_PalmOne : public BBMgr_LinearSkip {
public:
    static constexpr uint32_t kListPage = 15;
    static constexpr uint32_t kMagicHead = 0xCEFAADBA;
    static constexpr uint32_t kMagicTail = 0xAFDEFECA;

    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_PalmOne() override;

    // Builds the per-socket lists and fails sockets with more than two bad blocks among 0 to 3.
    void MapBlocks();
    void ListPageBuild(uint32_t s);
    // The list page's CRC over n bytes (n >= 4): bytes 0-3 read big-endian and complemented, each
    // further byte shifted in with the table of the non-reflected polynomial 0x04C11DB7, result
    // complemented (the CRC-32/BZIP2 of bytes 0 to n - 5, XORed with bytes n - 4 to n - 1).
    static uint32_t calc_crc(const uint8_t* buffer, int n);

    uint8_t* m_list_hi[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_list_lo[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t* m_list_blocks[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_list_magic_head = 0;
    uint32_t m_list_magic_tail = 0;
    uint8_t* m_list_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_list_count[MAX_SOCKET_NUM] = {0, 0, 0, 0};
};
