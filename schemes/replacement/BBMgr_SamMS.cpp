// Scheme "Samsung Windows CE style" (ID 16): per socket the highest good block carries the BBFI
// table, one 16-bit slot per device block (its replacement, 0xFFFF when good) after the count of
// bad blocks met, laid into pages 1 onward of that block; page 0 carries the image's first page.
// Every other image page goes one page lower, so that a block's last page holds page 0 of the
// next image block. Bad blocks are replaced from the good blocks below the table block, downward.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/ImageRead.h"
#include "ecc/EccHamming.h"
#include "ose.h"
#include "schemes/replacement/ReplacementSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_SamMS";
constexpr const char* kNoBuffer = "Not enough host memory for the BBFI buffers";

class BBMgr_SamMS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_SamMS>(params); }

    struct Socket {
        uint32_t m_table_blk = 0;   // the socket's table block
        uint32_t m_bad_count = 0;   // bad blocks met
        uint32_t m_next_repl = 0;   // first replacement candidate
        uint8_t* m_bbfi = nullptr;  // the table, m_bbfi_bytes
    };

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override
    {
        const uint32_t kept = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        return m_img_blocks < kept ? m_img_blocks : kept;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_SamMS() override;

    // The address of block's slot (slot block + 1) in a table.
    uint8_t* GetPointerToBlockInBBFI(uint8_t* table, uint32_t block) const { return SlotAt(table, block + 1); }

    Socket m_socket[MAX_SOCKET_NUM];
    uint8_t* m_first_page = nullptr;
    uint8_t* m_tail_page = nullptr;
    uint8_t* m_first_spare = nullptr;
    uint32_t m_bbfi_bytes = 0;
    uint32_t m_spare_bytes = 0;

private:
    // The logical block every socket writes into its table block.
    uint32_t TableLogical() const { return m_dev_blocks - m_blk_bad_max - 1; }
    // Slots per table page: one 16-bit slot per two main-area bytes; the spare areas hold none.
    uint32_t SlotsPerPage() const { return m_mainarea_sz_bytes / 2; }
    uint8_t* SlotAt(uint8_t* table, uint32_t slot) const
    {
        return table + size_t(slot / SlotsPerPage()) * m_page_sz_bytes + 2 * (slot % SlotsPerPage());
    }
    void SlotSet(uint8_t* table, uint32_t slot, uint32_t v) const
    {
        uint8_t* p = SlotAt(table, slot);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    void TableBuild(uint32_t dut);

    repl::ScanFailures m_scan;
};

BBMgr_SamMS::~BBMgr_SamMS()
{
    dbgprintf("BBMgr_SamMS: dtor\n");
    for (Socket& s : m_socket) {
        HostFree(s.m_bbfi);
        s.m_bbfi = nullptr;
    }
    HostFree(m_first_page);
    HostFree(m_tail_page);
    HostFree(m_first_spare);
}

void BBMgr_SamMS::Initialize()
{
    if (m_first_page == nullptr) m_first_page = repl::HostBuf(*this, m_page_sz_bytes, 0xFF, kNoBuffer, __LINE__, kFile);
    if (m_tail_page == nullptr) m_tail_page = repl::HostBuf(*this, m_page_sz_bytes, 0xFF, kNoBuffer, __LINE__, kFile);
    m_spare_bytes = m_spare_words * m_dev_word_size;
    if (m_first_spare == nullptr) m_first_spare = repl::HostBuf(*this, m_spare_bytes, 0xFF, kNoBuffer, __LINE__, kFile);
    bbm::ImageRead(m_prog_api, 0, m_first_page, m_page_sz_bytes, __LINE__, kFile);
    std::memcpy(m_first_spare, m_first_page + m_page_size * m_dev_word_size, m_spare_bytes);
    m_bbfi_bytes = m_page_sz_bytes * (m_pages_per_blk - 1);
    // The table must hold a slot per device block after the count.
    if (uint64_t(m_dev_blocks) + 1 > uint64_t(SlotsPerPage()) * (m_pages_per_blk - 1))
        ExcErrorMsg(553, __LINE__, kFile, "Bad pBFFI");
    for (Socket& s : m_socket)
        if (s.m_bbfi == nullptr) s.m_bbfi = repl::HostBuf(*this, m_bbfi_bytes, 0xFF, kNoBuffer, __LINE__, kFile);
    BadBlockMgr::Initialize();
}

void BBMgr_SamMS::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    const bool table = block == TableLogical();
    repl::TranslateServed(
        *this, m_scan.Mask(), block, phys,
        [&](uint32_t d) {
            if (table) return m_socket[d].m_table_blk;
            if (block >= m_dev_blocks) return block;
            const uint8_t* p = GetPointerToBlockInBBFI(m_socket[d].m_bbfi, block);
            const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            return v == 0xFFFF ? block : v;
        },
        __LINE__, kFile);
}

void BBMgr_SamMS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                              ImagePageInfo& win)
{
    if (block == TableLogical()) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (page == 0) {
                data[i] = m_first_page;
                continue;
            }
            const uint64_t off = uint64_t(page - 1) * m_page_sz_bytes;
            if (off + m_page_sz_bytes > m_bbfi_bytes) ExcErrorMsg(553, __LINE__, kFile, "Bad pBFFI");
            data[i] = m_socket[i].m_bbfi + off;
        }
        return;
    }
    if (page + 1 < m_pages_per_blk) {
        BadBlockMgr::PageDataGet(block, page + 1, mode, data, win);
        return;
    }
    if (page + 1 > m_pages_per_blk) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    if (uint64_t(block) + 1 == uint64_t(win.sector_num) + win.num_sectors) {
        // The window's last block: its last page is the next block's first, fetched from the host.
        const uint64_t off = (uint64_t(block) + 1) * m_pages_per_blk * m_page_sz_bytes;
        uint32_t got = 0;
        const bbm::ImageRead_E r = bbm::ImageReadTry(m_prog_api, off, m_tail_page, m_page_sz_bytes, &got);
        if (r == bbm::ImageRead_E::IMAGE_READ_PAST_END)
            std::memset(m_tail_page, 0xFF, m_page_sz_bytes);  // past the image's end: erased
        else if (r != bbm::ImageRead_E::IMAGE_READ_OK)
            ExcErrorMsg(552, __LINE__, kFile, "ImageBufGet Failed");
        mode = DATA_MODE_ALL_DUTS;
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_tail_page;
        return;
    }
    BadBlockMgr::PageDataGet(block + 1, 0, mode, data, win);
}

bool BBMgr_SamMS::BadBlocksReadNotify()
{
    m_scan.Begin(*this);
    if (m_scan.Stop()) return true;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM && !m_scan.Stop(); ++i) {
        m_socket[i].m_table_blk = m_socket[i].m_bad_count = m_socket[i].m_next_repl = 0;
        std::memset(m_socket[i].m_bbfi, 0xFF, m_bbfi_bytes);
        if (!m_scan.Failed(i)) TableBuild(i);
    }
    return m_scan.Stop();
}

void BBMgr_SamMS::TableBuild(uint32_t dut)
{
    Socket& s = m_socket[dut];
    const uint32_t n = repl::Listed(*this, dut);
    const BadBlkTable* list = m_bb_list[dut];
    const uint32_t last = m_dev_blocks - 1;
    auto listed = [&](uint32_t b) { return repl::OnList(list, n, b); };
    char text[64];
    std::snprintf(text, sizeof text, "Number of bad blocks exceeds maximum on dut%d",
                  int(SocketNumChange(dut + 1)));

    // The table block: the highest good block among the top m_blk_bad_max + 1.
    s.m_table_blk = last;
    for (uint32_t k = 0; k <= m_blk_bad_max && listed(s.m_table_blk) && s.m_table_blk > 0; ++k) {
        ++s.m_bad_count;
        --s.m_table_blk;
    }
    if (s.m_bad_count >= m_blk_bad_max) {
        m_scan.Fail(*this, dut, text);
        return;
    }

    // Replacements downward from the block below the table block (16-bit slots).
    s.m_next_repl = s.m_table_blk - 1;
    uint16_t c = uint16_t(s.m_next_repl);
    uint8_t* t = s.m_bbfi;
    for (uint32_t b = 0; b <= last; ++b) {
        if (!listed(b)) {
            SlotSet(t, b + 1, 0xFFFF);
            continue;
        }
        ++s.m_bad_count;
        while (listed(c) && s.m_bad_count <= m_blk_bad_max) {
            ++s.m_bad_count;
            --c;
        }
        SlotSet(t, b + 1, c);
        --c;
    }
    if (s.m_bad_count >= m_blk_bad_max) m_scan.Fail(*this, dut, text);  // the table stays complete
    SlotSet(t, 0, s.m_bad_count);

    // Each table page whose main area is full gets the first page's spare area with the page's
    // code in bytes 8 to 10; the page of the last slots, when not full, keeps an erased one.
    const uint32_t slots = m_dev_blocks + 1;
    for (uint32_t p = 0; (p + 1) * uint64_t(SlotsPerPage()) <= slots; ++p) {
        uint8_t* page = t + size_t(p) * m_page_sz_bytes;
        uint8_t* spare = page + m_mainarea_sz_bytes;
        std::memcpy(spare, m_first_spare, m_spare_bytes);
        uint8_t code[3];
        make_ecc_512_Into(page, code);
        for (uint32_t k = 0; k < 3 && 8 + k < m_spare_bytes; ++k) spare[8 + k] = code[k];
    }
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Samsung Windows CE style",
                                                         .BBUniqueID = 16,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SamMS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
