// Scheme "Samsung PocketMory Filesystem": the device split into one, two or four banks holding the
// same seven partitions; blocks programmed in place except the TOC block (first good block of its
// range), a pair area on good block pairs, two areas whose bad blocks are replaced from the VFS
// reserved area, and a context area receiving each socket's VFL context page. Erased image pages
// are not written.
#pragma once
#include <utility>

#include "bbm/BadBlockMgr.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    template <class... A>
    explicit BBMgr_SAMSUNG_Pocketmory(A&&... a) : BadBlockMgr(std::forward<A>(a)...)
    {
        CtorTrace();
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static constexpr uint32_t kParts = 7;
    static constexpr uint32_t kRecordBytes = 2012;  // the VFL context record
    static constexpr uint32_t kTableEntries = 800;  // replacement table entries
    static constexpr uint32_t kStatusBytes = 4;     // context-block status bytes in the record
    static constexpr uint32_t kStatusPage = 126;

    // Record offsets (fields little-endian).
    static constexpr uint32_t kRecBank = 0;
    static constexpr uint32_t kRecBlockList = 4;  // 65 x u16
    static constexpr uint32_t kRecCurrent = 140;
    static constexpr uint32_t kRecBadCount = 144;
    static constexpr uint32_t kRecBadCount2 = 150;
    static constexpr uint32_t kRecTable = 152;   // 800 x u16
    static constexpr uint32_t kRecBitmap = 1752;  // 256 bytes
    static constexpr uint32_t kRecStatus = 2008;  // 4 bytes: 1 bad, 0 good

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SAMSUNG_Pocketmory() override;

    // Builds the records and the maps; returns true when a failure report answered that no socket is
    // left. Sockets in `skip` are not checked (already failed).
    bool MapBlocks(uint16_t skip);
    void MakeVFLCxtLs();
    // The spare bytes of a generated page over its main area; the caller fills the spare with 0xFF.
    void MakeSpareData(const uint8_t* page, uint8_t* spare, uint8_t type);
    static void enc_reg(int length, const uint8_t* data, uint8_t* parity);
    // False when the device block is listed bad on the socket.
    bool CheckInitialBad(uint32_t block, uint32_t socket) const;

    uint32_t m_dwPad[kParts] = {};
    uint32_t* m_blk_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_blank_page = nullptr;
    uint32_t m_start[kParts] = {};
    uint32_t m_end[kParts] = {};
    uint32_t m_length[kParts] = {};
    uint32_t m_option[kParts] = {};
    uint8_t* m_vfl_cxt[MAX_SOCKET_NUM][4] = {};
    uint32_t m_dev_bank_start[4] = {};
    uint32_t m_img_bank_start[4] = {};
    uint32_t m_dwTotBankNum = 1;

private:
    void CtorTrace();
    bool PairMode() const { return (m_option[0] & 0x000F0000u) != 0; }
    uint32_t BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }
    void MapSet(uint32_t s, uint64_t logical, uint32_t device);
    uint32_t Listed(uint32_t s) const;
    uint32_t ListedIn(uint32_t s, uint64_t first, uint64_t last) const;
    void ReplacedArea(uint32_t s, uint32_t part);
    bool SocketFail(uint32_t s, const char* text);
    void ContextPage(uint32_t s, uint32_t bank);
    void StatusPage(uint32_t s, uint32_t bank);
};
