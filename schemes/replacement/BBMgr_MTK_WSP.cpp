// Scheme "WSP NAND Training" (ID 148): every image block at its own device block, a socket's bad
// blocks replaced from the reserved block area (RBA) at the device's top, from its bottom upward.
// The last two logical blocks go to the socket's two highest good blocks and carry, over the
// image's pages there, the next free RBA block (page 0), the bit mask of replaced blocks (page 3)
// and the table of replaced blocks (pages 4 on), each page with its chunk parities in the spare.
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/replacement/ReplacementSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_WSP";

class BBMgr_MTK_WSP : public BadBlockMgr {
public:
    explicit BBMgr_MTK_WSP(const BB_SCHEME_PARAMS& p) : BadBlockMgr(p) { dbgprintf("BBMgr_MTK_WSP::ctor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MTK_WSP>(params); }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return m_dev_blocks; }
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t) override
    {
        return m_page_size + (m_prog_spare != 0 || block >= m_usUserBlocks ? m_spare_words : 0);
    }
    uint32_t NumWordsReadPerPageGet(uint32_t, uint32_t) override
    {
        return m_page_size + (m_prog_spare == 1 ? m_spare_words : 0);
    }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgr_MTK_WSP() override;
    // Builds every socket's replacements and tables; true when no socket is left.
    virtual bool CalculateReplacementBlks();

    uint32_t m_usRBAStart = 0;
    uint32_t m_usRBASize = 0;
    uint32_t m_usUBAStart = 0;
    uint32_t m_usBitMaskSize = 0;
    uint32_t m_usBBTSize = 0;
    uint32_t m_usPageBytes = 0;
    uint32_t m_NextRBABlk[MAX_SOCKET_NUM] = {};
    uint32_t m_usUserBlocks = 0;
    uint8_t* m_BBT[MAX_SOCKET_NUM] = {};
    uint8_t* m_BitMask[MAX_SOCKET_NUM] = {};
    uint8_t* m_PageBuf[MAX_SOCKET_NUM] = {};
    uint32_t m_TableBlk[MAX_SOCKET_NUM][2] = {};

private:
    // True when the socket fails: more replacements than the table holds, or a bit past the mask.
    bool SocketBuild(uint32_t dut);
    void Overflow(uint32_t dut);
    repl::ScanFailures m_scan;
};

BBMgr_MTK_WSP::~BBMgr_MTK_WSP()
{
    dbgprintf("BBMgr_MTK_WSP: dtor\n");
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        delete[] m_BBT[i];
        delete[] m_BitMask[i];
        delete[] m_PageBuf[i];
        m_BBT[i] = m_BitMask[i] = m_PageBuf[i] = nullptr;
    }
}

void BBMgr_MTK_WSP::Initialize()
{
    SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, __LINE__, kFile);
    SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, __LINE__, kFile);
    dbgprintf("m_usBBTSize = %d\n", int(m_usBBTSize));
    dbgprintf("m_usBitMaskSize = %d\n", int(m_usBitMaskSize));
    const uint64_t rbaSize = uint64_t(m_usBBTSize) + 2;
    if (rbaSize > m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "RBA area exceeds device size.");
    m_usRBASize = uint32_t(rbaSize);
    m_usRBAStart = m_dev_blocks - m_usRBASize;
    m_usUBAStart = 0;
    m_blk_bad_max = m_usBBTSize;

    BadBlockMgr::Initialize();
    m_usPageBytes = (m_page_size + m_spare_words) * m_dev_word_size;
    // The bit mask is written into one page's main area.
    if (m_usBitMaskSize > m_mainarea_sz_bytes) ExcErrorMsg(553, __LINE__, kFile, "Bit mask table exceeds page size.");

    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_BBT[i] == nullptr) m_BBT[i] = new uint8_t[m_usBBTSize];
        if (m_BitMask[i] == nullptr) m_BitMask[i] = new uint8_t[m_usBitMaskSize];
        if (m_PageBuf[i] == nullptr) m_PageBuf[i] = new uint8_t[m_usPageBytes];
        std::memset(m_BBT[i], 0xFF, m_usBBTSize);
        std::memset(m_BitMask[i], 0xFF, m_usBitMaskSize);
        std::memset(m_PageBuf[i], 0xFF, m_usPageBytes);
    }

    if (m_img_blocks > m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "Image blks exceed device blks");
    if (m_usUBAStart >= m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "UBA area exceeds device size.");
    if (uint64_t(m_usRBAStart) + m_usRBASize > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "RBA area exceeds device size.");
    if (uint64_t(m_usRBAStart) + m_usRBASize != m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "RBA area is not at the end of the device");
    if (m_usUBAStart >= m_usRBAStart && m_usUBAStart < m_usRBAStart + m_usRBASize)
        ExcErrorMsg(553, __LINE__, kFile, "UBA start block is in RBA area.");

    m_usUserBlocks = m_usUBAStart < m_usRBAStart ? m_img_blocks - m_usRBASize : m_img_blocks - m_usUBAStart;

    for (uint32_t b = m_usRBAStart; b + 2 < m_dev_blocks; ++b) BlockSectorSet(b, false);
    BlockSectorSet(m_dev_blocks - 2, true);
    BlockSectorSet(m_dev_blocks - 1, true);
    m_prog_api->SectorEnableApply();
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify()
{
    m_scan.Begin(*this);
    if (m_scan.Stop()) return true;
    return CalculateReplacementBlks();
}

bool BBMgr_MTK_WSP::CalculateReplacementBlks()
{
    for (uint32_t i = 0; i < MAX_SOCKET_NUM && !m_scan.Stop(); ++i)
        if (!m_scan.Failed(i) && SocketBuild(i)) Overflow(i);
    return m_scan.Stop();
}

void BBMgr_MTK_WSP::Overflow(uint32_t dut)
{
    char text[80];
    std::snprintf(text, sizeof text, "Bad block Table overflow : %d bad blocks on DUT%d \n",
                  int(repl::Listed(*this, dut)), int(dut + 1));
    m_scan.Fail(*this, dut, text);
}

bool BBMgr_MTK_WSP::SocketBuild(uint32_t dut)
{
    const uint32_t n = repl::Listed(*this, dut);
    BadBlkTable* list = m_bb_list[dut];
    std::memset(m_BitMask[dut], 0xFF, m_usBitMaskSize);

    // The table blocks: the two highest good blocks (the list holds at most D - 2 blocks).
    const uint32_t t1 = repl::RankDown(list, n, m_dev_blocks, 1);
    const uint32_t t2 = repl::RankDown(list, n, t1, 1);
    m_TableBlk[dut][0] = t1;
    m_TableBlk[dut][1] = t2;

    // Replacements from the RBA's bottom upward; the table holds m_usBBTSize / 2 block numbers.
    uint32_t cursor = m_usRBAStart;
    uint32_t replaced = 0;
    bool overflow = false;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t b = list[k].block;
        if (b >= m_usRBAStart) {
            list[k].aux = b;
            continue;
        }
        while (cursor < m_dev_blocks && repl::OnList(list, n, cursor)) ++cursor;
        if (b / 8 < m_usBitMaskSize)
            m_BitMask[dut][b / 8] = uint8_t(m_BitMask[dut][b / 8] & ~(1u << (b % 8)));
        else
            overflow = true;
        list[k].aux = cursor;
        ++cursor;
        if (++replaced > m_usBBTSize / 2) overflow = true;
    }
    m_NextRBABlk[dut] = cursor;
    if (overflow || (replaced > 0 && cursor - 1 >= t2)) return true;

    std::memset(m_BBT[dut], 0xFF, m_usBBTSize);
    uint32_t at = 0;
    for (uint32_t k = 0; k < n; ++k)
        if (list[k].block < m_usRBAStart) {
            m_BBT[dut][at] = uint8_t(list[k].block);
            m_BBT[dut][at + 1] = uint8_t(list[k].block >> 8);
            at += 2;
        }
    return false;
}

void BBMgr_MTK_WSP::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    if (block > m_dev_blocks) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint16_t served = uint16_t(ActiveDUTMaskGet() & ~m_scan.Mask());
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = block;
        if (!(served >> i & 1u)) continue;
        if (block == m_dev_blocks - 1) {
            phys[i] = m_TableBlk[i][0];
        } else if (block == m_dev_blocks - 2) {
            phys[i] = m_TableBlk[i][1];
        } else {
            if (block >= m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "effective block number exceeds device size");
            const uint32_t n = repl::Listed(*this, i);
            for (uint32_t k = 0; k < n; ++k)
                if (m_bb_list[i][k].block == block) phys[i] = m_bb_list[i][k].aux;
        }
    }
}

void BBMgr_MTK_WSP::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                ImagePageInfo& win)
{
    if (block > m_dev_blocks || page > m_pages_per_blk) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block + 2 < m_dev_blocks) return;

    const uint32_t half = m_mainarea_sz_bytes / 2;
    const uint32_t tablePages = half == 0 ? 0 : (m_usBBTSize + half - 1) / half;
    const bool bitMask = page == 3;
    const bool table = page >= 4 && page - 4 < tablePages;
    if (page != 0 && !bitMask && !table) return;
    if (bitMask) dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", int(block), int(page));
    if (table) dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", int(block), int(page));

    const uint8_t* image = data[0];
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        uint8_t* p = m_PageBuf[i];
        std::memcpy(p, image, m_usPageBytes);
        if (m_dev_width_bits == 16) BBMgr_SwapEndian(p, m_usPageBytes, nullptr, 16);
        if (page == 0) {
            p[12] = uint8_t(m_NextRBABlk[i]);
            p[13] = uint8_t(m_NextRBABlk[i] >> 8);
        } else if (bitMask) {
            std::memcpy(p, m_BitMask[i], m_usBitMaskSize);
        } else {
            const uint32_t from = half * (page - 4);
            const uint32_t len = m_usBBTSize - from < half ? m_usBBTSize - from : half;
            std::memcpy(p, m_BBT[i] + from, len);
        }
        if (m_page_size > 512 && m_mainarea_sz_bytes >= 2048 && m_spare_sz_bytes >= 64)
            wsp::UpdateECCLargeBlk(p, p + m_mainarea_sz_bytes);
        if (m_dev_width_bits == 16) BBMgr_SwapEndian(p, m_usPageBytes, nullptr, 16);
        data[i] = p;
    }
    mode = DATA_MODE_PER_DUT;
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "WSP NAND Training",
                                                         .BBUniqueID = 148,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_WSP::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Bad Block Table Size",
     .Accepted =
         "0-2045: bytes of the bad-block table (two per replaced block) and the most bad blocks a socket may "
         "have; the reserve is this plus 2 blocks at the device's top. A socket with more replaced blocks "
         "than half of it fails; larger values stop the job with 553"},
    {.Name = "Bit Mask Table Size",
     .Accepted =
         "0-2048: bytes of the bit mask (one bit per block); a socket with a bad block beyond it fails; "
         "larger values stop the job with 553"},
    {.Name = "BB: max allowed",
     .Absent = "not used (\"Bad Block Table Size\" takes its place)",
     .Accepted = "not used"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 148, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
