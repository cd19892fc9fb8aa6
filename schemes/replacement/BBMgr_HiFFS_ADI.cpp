// Scheme "ADI With HiFFS System" (ID 163).
#include "schemes/replacement/BBMgr_HiFFS_ADI.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "bbm/LinearSkip.h"
#include "ecc/EccAdiHiffs.h"
#include "ose.h"
#include "schemes/replacement/HiffsMap.h"
#include "schemes/replacement/ReplacementSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_HiFFS_ADI";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "ADI With HiFFS System",
                                                         .BBUniqueID = 163,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_ADI_HiFFS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "HiFFS Version",
     .Accepted =
         "the map blocks at the reserve's bottom, 0 read as 2; with the maximum of bad blocks (80) and the "
         "8-block boot area they must stay below 2048 blocks (0-1959); larger values stop the job with 553"},
    {.Name = "BootCode SizeBlock",
     .Accepted =
         "0-7: the boot code's blocks, on the good blocks of the boot area (blocks 0-7); larger values stop "
         "the job with 553"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 163, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kEraseSectors = 0;
constexpr uint32_t kProgSectors = 1;

template <class T>
T* HeapArray(uint32_t n, uint8_t fill)
{
    auto* p = new (std::nothrow) T[n];
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "Not enough memory for the reserve tables");
    std::memset(p, fill, sizeof(T) * n);
    return p;
}
}  // namespace

void BBMgr_ADI_HiFFS::CtorTrace() { dbgprintf("BBMgr_ADI_HiFFS::ctor\n"); }

BadBlockMgr* BBMgr_ADI_HiFFS::Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_ADI_HiFFS>(params); }

void BBMgr_ADI_HiFFS::Initialize()
{
    dbgprintf("BBMgr_ADI_HiFFS::Initialize\n");
    BadBlockMgr::Initialize();
    SFValueGetPrivate("HiFFS Version", &m_map_blocks, __LINE__, kFile);
    if (m_map_blocks == 0) m_map_blocks = 2;
    SFValueGetPrivate("BootCode SizeBlock", &m_bootcode_blocks, __LINE__, kFile);
    m_boot_blocks = 8;
    for (auto& n : m_bb_listed) n = 0;
    // The boot code must leave the boot area a block for its own (block 7 has no device block),
    // and the reserve must leave a user area above the boot area.
    if (m_bootcode_blocks > 7) ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"BootCode SizeBlock\"");
    if (uint64_t(m_blk_bad_max) + m_map_blocks + m_boot_blocks >= m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"HiFFS Version\"");
    // A map page is a 512-byte sector with 16 spare bytes.
    if (m_mainarea_sz_bytes < hiffs::kSectorBytes || m_spare_sz_bytes < 16)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");

    m_page_bytes = (m_page_size + m_spare_words) * m_dev_word_size;
    m_tbl_entries = m_blk_bad_max + m_map_blocks;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_rsv_table[s] == nullptr) m_rsv_table[s] = HeapArray<uint32_t>(m_tbl_entries, 0xFF);
        if (m_boot_map[s] == nullptr) m_boot_map[s] = HeapArray<uint32_t>(8, 0xFF);
        if (m_map_page[s] == nullptr) m_map_page[s] = HeapArray<uint8_t>(m_page_bytes, 0xFF);
        if (m_map_blk[s] == nullptr) m_map_blk[s] = HeapArray<uint32_t>(m_map_blocks, 0xFF);
    }
    if (m_blank_page == nullptr) m_blank_page = HeapArray<uint8_t>(m_page_bytes, 0xFF);

    m_rba_blocks = m_blk_bad_max + m_map_blocks;
    m_rba_start = m_dev_blocks - m_tbl_entries;
    if (m_img_blocks > m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "Image blks exceed device blks");
    if (uint64_t(m_rba_start) + m_rba_blocks > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "RBA area exceeds device size.");
    m_map_log_start = m_img_blocks - m_rba_blocks;

    for (uint32_t b = m_bootcode_blocks; b < m_boot_blocks; ++b)
        m_prog_api->SectorEnableSet(int(kProgSectors), b, false);
    m_prog_api->SectorEnableApply();
    for (uint32_t b = m_rba_start; b < m_rba_start + m_map_blocks; ++b) {
        m_prog_api->SectorEnableSet(int(kProgSectors), b, true);
        m_prog_api->SectorEnableSet(int(kEraseSectors), b, true);
        dbgprintf("%d block of Map Blocks sets enabled for program\n", int(b));
    }
    m_prog_api->SectorEnableApply();
}

uint32_t BBMgr_ADI_HiFFS::NumBlocksProgGet() { return m_map_log_start + m_map_blocks; }

uint32_t BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(uint32_t block, uint32_t)
{
    return m_page_size + ((m_prog_spare != 0 || block >= m_map_log_start) ? m_spare_words : 0);
}

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify()
{
    repl::ScanFailures f;
    f.Begin(*this);
    if (f.Stop()) return true;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = repl::Listed(*this, s);
        uint32_t boot = 0;
        for (uint32_t j = 0; j < n; ++j)
            if (m_bb_list[s][j].block >= 1 && m_bb_list[s][j].block <= 7) ++boot;
        if (boot > 8 - m_bootcode_blocks) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks in boot partition on the device need:%d blocks of padding "
                          "on DUT%d \n",
                          int(8 - m_bootcode_blocks), int(SocketNumChange(s + 1)));
            f.Fail(*this, s, text);
        }
    }
    if (f.Stop()) return true;
    m_failed = f.Mask();
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
    if (m_dev_blocks == 0) ExcErrorMsg(32, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (uint32_t i = 0; i < 8; ++i) m_boot_map[s][i] = kNoBlock;
        for (uint32_t i = 0; i < 7; ++i) m_boot_map[s][i] = LinearSkip(i, m_bb_list[s], repl::Listed(*this, s), 0);
    }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
    bool stop = false;
    const uint32_t RBA = m_rba_start, pool = m_dev_blocks - m_blk_bad_max;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* tbl = m_rsv_table[s];
        BadBlkTable* list = m_bb_list[s];
        const uint32_t n = repl::Listed(*this, s);
        auto listed = [&](uint32_t b) {
            for (uint32_t k = 0; k < n; ++k)
                if (list[k].block == b) return true;
            return false;
        };
        auto set = [&](uint32_t b, uint32_t v) {
            if (b >= RBA && b - RBA < m_tbl_entries) tbl[b - RBA] = v;
        };
        for (uint32_t j = 0; j < m_tbl_entries; ++j) tbl[j] = hiffs::kFree;
        uint32_t found = 0;
        for (uint32_t b = RBA; found < m_map_blocks && b < m_dev_blocks; ++b) {
            if (listed(b)) {
                set(b, hiffs::kBad);
                continue;
            }
            m_map_blk[s][found++] = b;
            set(b, hiffs::kMapBlock);
        }
        bool reached = found < m_map_blocks;
        uint32_t walked = 0, passed = 0;
        for (uint32_t j = 0; j < n && !reached && list[j].block <= pool; ++j) {
            const uint32_t B = list[j].block;
            if (B < m_boot_blocks) continue;
            uint32_t c = m_dev_blocks - 1 - walked - passed;
            for (uint32_t k = n; k-- > 0;)
                if (c == list[k].block) {
                    set(c, hiffs::kBad);
                    --c;
                    ++passed;
                }
            // The walk must stay above the map blocks: they are not replacements.
            for (uint32_t m = 0; m < m_map_blocks; ++m)
                if (c <= m_map_blk[s][m]) reached = true;
            if (reached) break;
            list[j].aux = c;
            if (B < pool) set(c, B);
            ++walked;
        }
        if (reached && (m_failed & (1u << s)) == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "There are too many bad blocks in RBA area on DUT%d \n",
                          int(SocketNumChange(s + 1)));
            m_prog_api->Post2EvtLog(text);
            m_failed = uint16_t(m_failed | (1u << s));
            if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << s), 0, 1)) stop = true;
        }
    }
    return stop;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    repl::TranslateServed(*this, m_failed, block, phys,
                          [&](uint32_t s) {
                              // Boot blocks past the boot code's blocks have none: a read (which
                              // walks them) gets the stand-in and leaves their pages out.
                              if (block < m_boot_blocks)
                                  return m_boot_map[s][block] < m_dev_blocks ? m_boot_map[s][block] : block;
                              if (block >= m_rba_start && block < m_rba_start + m_map_blocks) {
                                  const uint32_t d = m_map_blk[s][block - m_rba_start];
                                  dbgprintf("map blk = %d, translated_block_nums = %d\n", int(block), int(d));
                                  return d;
                              }
                              const uint32_t n = repl::Listed(*this, s);
                              for (uint32_t j = 0; j < n; ++j)
                                  if (m_bb_list[s][j].block == block) {
                                      dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n", int(s),
                                                int(block), int(m_bb_list[s][j].aux));
                                      return m_bb_list[s][j].aux;
                                  }
                              return block;
                          },
                          __LINE__, kFile);
}

void BBMgr_ADI_HiFFS::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    if (block < m_boot_blocks)
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            if ((ActiveDUTMaskGet() & ~m_failed & (1u << s)) != 0 && m_boot_map[s][block] >= m_dev_blocks) {
                data = nullptr;
                return;
            }
    BadBlockMgr::PageDataGetRead(block, page, data, win);
}

void BBMgr_ADI_HiFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                  ImagePageInfo& win)
{
    if (block < m_map_log_start) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    const uint32_t copy = block - m_map_log_start;
    if (copy >= m_map_blocks)
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    const uint32_t P = (m_tbl_entries + hiffs::kEntries - 1) / hiffs::kEntries;
    if (uint64_t(page) * hiffs::kEntries >= m_tbl_entries) {
        mode = DATA_MODE_ALL_DUTS;
        for (int s = 0; s < 4; ++s) data[s] = m_blank_page;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const uint32_t sequence = page + copy * P;
    dbgprintf("map blk = %d, dwSequence = %d\n", int(block), int(sequence));
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_map_page[s];
        std::memset(p, 0xFF, m_page_bytes);
        hiffs::SectorWrite(p, sequence, page, [&](uint32_t j) {
            const uint64_t e = uint64_t(hiffs::kEntries) * page + j;
            return e < m_tbl_entries ? m_rsv_table[s][e] : hiffs::kNone;
        });
        adi_hiffs::SetSpareAreaValues(p, p + m_mainarea_sz_bytes, uint8_t(m_dev_word_size));
        if (m_dev_word_size == 2 && !m_prog_api->HostFlagGet(8))
            for (uint32_t k = 0; k + 1 < m_page_bytes; k += 2) std::swap(p[k], p[k + 1]);
        data[s] = p;
    }
}

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS()
{
    dbgprintf("BBMgr_ADI_HiFFS: dtor\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        delete[] m_rsv_table[s];
        delete[] m_boot_map[s];
        delete[] m_map_page[s];
        delete[] m_map_blk[s];
        m_rsv_table[s] = m_boot_map[s] = m_map_blk[s] = nullptr;
        m_map_page[s] = nullptr;
    }
    delete[] m_blank_page;
    m_blank_page = nullptr;
}
