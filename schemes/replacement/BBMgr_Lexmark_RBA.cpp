// Scheme "Lexmark RBA style" (ID 222).
#include "schemes/replacement/BBMgr_Lexmark_RBA.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/replacement/ReplacementSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Lexmark_RBA";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Lexmark RBA style",
                                                         .BBUniqueID = 222,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrLexmarkRBA::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Lex: Manufactory ID", .Accepted = "its low byte goes into the header in block 0's page 0"},
    {.Name = "Lex: Device ID", .Accepted = "its low byte goes into the header in block 0's page 0"},
    {.Name = "Lex: Number of Reserved blocks",
     .Accepted =
         "0-2048: blocks at the device's top kept for replacements (a socket with more bad blocks fails); "
         "larger values stop the job with 553"},
    {.Name = "Lex: Next Block of Reserved Area",
     .Absent = "2048 (replacements counted down from the device's top)",
     .Accepted =
         "\"Lex: Number of Reserved blocks\" to 2048: the block above the first replacement; other values "
         "stop the job with 553",
     .HasDefault = true,
     .Default = 2048},
    {.Name = "Lex: Data Swap Mode",
     .Absent = "2 (the table's 32-bit fields little-endian)",
     .Accepted = "2 little-endian; 1 the 16-bit halves swapped, each little-endian; other values big-endian",
     .HasDefault = true,
     .Default = 2},
    {.Name = "Max Error Bits Per Block",
     .Absent = "4294967295 (no limit)",
     .Accepted =
         "the bit errors verify accepts in a block; below 268435455 only an FPGA-assisted verify takes it, "
         "the standard verify stops with 552",
     .HasDefault = true,
     .Default = 0xFFFFFFFF},
    {.Name = "No Error Bits Area: Start Block",
     .Absent = "0",
     .Accepted = "the first block of the area where verify accepts no bit error",
     .HasDefault = true},
    {.Name = "No Error Bits Area: Num Blocks",
     .Absent = "0 (no such area)",
     .Accepted = "the blocks of that area",
     .HasDefault = true}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {
    .BBUniqueID = 222, .OwnDataInSpareByte0 = true, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kProgSectors = 1;
constexpr uint32_t kImageEntries = 0xB0;  // the entries' place in the table image
constexpr uint32_t kReadBackEntries = 64;
constexpr const char* kNoMemory = "No Enough memory allocated\n";
}  // namespace

void BBMgrLexmarkRBA::CtorInit()
{
    dbgprintf("BBMgrLexmarkRBA: ctor\n");
    m_rsv_blocks = m_blk_bad_max;
    m_rsv_next = m_dev_blocks;
}

BadBlockMgr* BBMgrLexmarkRBA::Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrLexmarkRBA>(params); }

void BBMgrLexmarkRBA::Initialize()
{
    BadBlockMgr::Initialize();
    m_mfr_id = m_dev_id = 255;
    m_rsv_blocks = m_blk_bad_max;
    if (!m_prog_api->SFValueGet("Lex: Manufactory ID", &m_mfr_id))
        ExcErrorMsg(553, __LINE__, kFile, "Missed Special Feature 'Lex: Manufactory ID'");
    if (!m_prog_api->SFValueGet("Lex: Device ID", &m_dev_id))
        ExcErrorMsg(553, __LINE__, kFile, "Missed Special Feature 'Lex: Device ID'");
    if (!m_prog_api->SFValueGet("Lex: Number of Reserved blocks", &m_rsv_blocks))
        ExcErrorMsg(553, __LINE__, kFile, "Missed Special Feature 'Lex: Number of Reserved blocks'");
    if (m_rsv_blocks > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "the value of 'Lex: Number of Reserved blocks' is over range!");
    m_rsv_next = m_dev_blocks;
    m_swap_mode = 2;
    m_max_err_bits = 0xFFFFFFFF;
    m_noerr_start = m_noerr_blocks = 0;
    m_prog_api->SFValueGet("Lex: Next Block of Reserved Area", &m_rsv_next);
    m_prog_api->SFValueGet("Lex: Data Swap Mode", &m_swap_mode);
    m_prog_api->SFValueGet("Max Error Bits Per Block", &m_max_err_bits);
    m_prog_api->SFValueGet("No Error Bits Area: Start Block", &m_noerr_start);
    m_prog_api->SFValueGet("No Error Bits Area: Num Blocks", &m_noerr_blocks);
    // Replacements are handed out below the next block: it must lie inside the device and leave
    // room for the reserve.
    if (m_rsv_next > m_dev_blocks || m_rsv_next < m_rsv_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"Lex: Next Block of Reserved Area\"");
    char text[96];
    int n = std::snprintf(text, sizeof text, "Only #%d error-bits allowed at maximum per block\n", int(m_max_err_bits));
    MgrLogMsg(text, n);
    n = std::snprintf(text, sizeof text, "#%d Block(s) from #%d DO NOT allow error-bits\n", int(m_noerr_blocks),
                      int(m_noerr_start));
    MgrLogMsg(text, n);
    if (m_mainarea_sz_bytes == 2048)
        m_tbl_offset = 63 * 2048 + 1024;
    else if (m_mainarea_sz_bytes == 512)
        m_tbl_offset = 30 * 512;
    else
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    if (m_pages_per_blk <= TablePage() || m_spare_sz_bytes < (m_mainarea_sz_bytes == 2048 ? 48u : 16u))
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    for (uint32_t b = m_dev_blocks - m_rsv_blocks; b < m_dev_blocks; ++b)
        m_prog_api->SectorEnableSet(int(kProgSectors), b, false);
    m_prog_api->SectorEnableApply();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_rep_blk[s] == nullptr)
            m_rep_blk[s] = reinterpret_cast<uint32_t*>(repl::HostBuf(*this, 4 * (m_rsv_blocks + 1), 0xFF, kNoMemory,
                                                                     __LINE__, kFile));
        if (m_tbl_page[s] == nullptr)
            m_tbl_page[s] = repl::HostBuf(*this, m_page_sz_bytes, 0xFF, kNoMemory, __LINE__, kFile);
        if (m_page_buf[s] == nullptr)
            m_page_buf[s] = repl::HostBuf(*this, m_page_sz_bytes, 0xFF, kNoMemory, __LINE__, kFile);
    }
    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = static_cast<uint8_t*>(m_prog_api->HostBufAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
}

uint32_t BBMgrLexmarkRBA::NumBlocksProgGet()
{
    const uint32_t room = m_dev_blocks - m_rsv_blocks;
    return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgrLexmarkRBA::FieldPut(uint8_t* p, uint32_t v) const
{
    if (m_swap_mode == 2) {
        bbm::PutLE32(p, v);
    } else if (m_swap_mode == 1) {
        bbm::PutLE16(p, v >> 16);
        bbm::PutLE16(p + 2, v);
    } else {
        bbm::PutBE32(p, v);
    }
}

bool BBMgrLexmarkRBA::BadBlocksReadNotify()
{
    repl::ScanFailures f;
    f.Begin(*this);
    if (f.Stop()) return true;
    const uint32_t room = (m_page_sz_bytes - kImageEntries) / 4;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = repl::Listed(*this, s);
        if (n > m_rsv_blocks || n > room) {
            char text[128];
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(n),
                          int(SocketNumChange(s + 1)), int(m_rsv_blocks));
            f.Fail(*this, s, text);
            continue;
        }
        uint8_t* t = m_tbl_page[s];
        std::memset(t, 0xFF, m_page_sz_bytes);
        FieldPut(t + 0x44, (m_dev_id & 0xFF) * 256 + (m_mfr_id & 0xFF));
        FieldPut(t + 0x48, m_mainarea_words * m_pages_per_blk);
        FieldPut(t + 0x4C, m_dev_blocks * m_mainarea_words * m_pages_per_blk);
        FieldPut(t + 0x68, m_blk_bad_max);
        FieldPut(t + 0x6C, m_tbl_offset);
        FieldPut(t + 0x84, m_mainarea_sz_bytes);
        for (uint32_t i = 0; i < n; ++i) {
            m_rep_blk[s][i] = m_rsv_next - (i + 1);  // the ascending list: i + 1 blocks at or below
            FieldPut(t + kImageEntries + 4 * i, m_bb_list[s][i].block * 65536 + m_rep_blk[s][i]);
        }
    }
    m_failed = f.Mask();
    return f.Stop();
}

void BBMgrLexmarkRBA::BlockNumTranslate(uint32_t block, uint32_t phys[4]) { BlockNumTranslate(block, phys, 0); }

void BBMgrLexmarkRBA::BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t)
{
    repl::TranslateServed(*this, m_failed, block, phys,
                          [&](uint32_t s) {
                              const uint32_t n = repl::Listed(*this, s);
                              uint32_t b = block;
                              // A chain visits each listed block at most once; a longer one loops.
                              for (uint32_t steps = 0;; ++steps) {
                                  uint32_t i = 0;
                                  while (i < n && m_bb_list[s][i].block != b) ++i;
                                  if (i == n) return b;
                                  if (steps > n) return kNoBlock;
                                  b = m_rep_blk[s][i];
                              }
                          },
                          __LINE__, kFile);
}

void BBMgrLexmarkRBA::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                  ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != 0 || (page != 0 && page != TablePage())) return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((m_failed & (1u << s)) != 0) {
            data[s] = const_cast<uint8_t*>(image);  // nothing built for a failed socket
            continue;
        }
        uint8_t* p = m_page_buf[s];
        const uint8_t* t = m_tbl_page[s];
        std::memcpy(p, image, m_page_sz_bytes);
        uint8_t* spare = p + m_mainarea_sz_bytes;
        if (page == 0) {
            std::memcpy(p + 0x44, t + 0x44, 12);
            std::memcpy(p + 0x68, t + 0x68, 8);
            std::memcpy(p + 0x84, t + 0x84, 4);
            lexmark_rba::SectorSpare(p, spare);
        } else {
            const uint32_t e = EntryOffset();
            std::memcpy(p + e, t + kImageEntries, 4 * size_t(repl::Listed(*this, s)));
            lexmark_rba::SectorSpare(p + e, spare + 16 * (e / 512));
        }
        data[s] = p;
    }
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark()
{
    for (auto& r : m_tbl_read) r = -1;
    if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index != 0) return 0;
    block = 0;
    if (m_mainarea_sz_bytes == 2048 || m_mainarea_sz_bytes == 512) page = int(TablePage());
    return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index != 0 || data == nullptr) return 0;
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
        uint8_t* t = m_tbl_page[s];
        std::memset(t, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(t, reinterpret_cast<uint8_t*>(data[s]), m_page_size + m_spare_words, 0);
        BBMgr_SwapEndian(t, 0, nullptr, 0);
        for (uint32_t k = 0; k < kReadBackEntries; ++k) {
            const uint8_t* e = t + EntryOffset() + 4 * k;
            if (e[2] == 0xFF && e[3] == 0xFF) continue;
            const uint32_t b = e[2] + 256u * e[3];
            if (b < m_dev_blocks) m_BadBlockInfo_p[b] = uint8_t(m_BadBlockInfo_p[b] | (1u << s));  // else no block
        }
        m_tbl_read[s] = 0;
    }
    return 1;
}

bool BBMgrLexmarkRBA::BB_GetBadBlockInfo(uint8_t* info)
{
    if (info == nullptr) return false;
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0 && m_tbl_read[s] == -1) return false;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}

uint32_t BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block)
{
    const int64_t b = block, start = int32_t(m_noerr_start), end = start + int32_t(m_noerr_blocks);
    return (b >= start && b < end) ? 0 : 0xFFFFFFFF;
}

uint32_t BBMgrLexmarkRBA::TotallyErrorBitsAllowedInBlock(int) { return m_max_err_bits; }

BBMgrLexmarkRBA::~BBMgrLexmarkRBA()
{
    dbgprintf("BBMgrLexmarkRBA: dtor\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_tbl_page[s]);
        HostFree(m_rep_blk[s]);
        HostFree(m_page_buf[s]);
        m_tbl_page[s] = m_page_buf[s] = nullptr;
        m_rep_blk[s] = nullptr;
    }
    HostFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}
