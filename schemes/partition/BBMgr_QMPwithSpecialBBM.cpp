// "QMP with Special BB Mark" (ID 219): the Qualcomm Multiple Partition scheme whose factory bad
// blocks carry their mark in the MAIN area of chosen pages. The scheme answers the engine's
// page-check scan: which pages to read, which bytes to compare against erased flash, and which
// sockets each result marks bad; the engine collects the per-block table at the end of the scan.
#include <cstdio>
#include <cstring>
#include <new>

#include "ose.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {
constexpr const char* kFile = "BBMgr_QMPwithSpecialBBM";
constexpr const char* kWidthText = "DEVICE WIDTH not supported!\n";

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_spBBM(const BB_SCHEME_PARAMS& p)
        : BBMgr_QualcommMPF(p),
          m_BBTable(nullptr),
          m_bbm_first_page(0),
          m_bbm_num_pages(2),
          m_bbm_main_pos(0),
          m_bbm_main_bytes(0)
    {
        dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_QMP_spBBM>(params); }
    ~BBMgr_QMP_spBBM() override
    {
        dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
        delete[] m_BBTable;
        m_BBTable = nullptr;
    }

    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        if (m_BBTable != nullptr) std::memset(m_BBTable, 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* compData, uint16_t* compMask) override;
    int BB_MarkAnalyzePageResult(int index, int block, uint16_t* result) override;
    int BB_MarkGetNumPages(int) override { return m_bbm_num_pages; }
    bool BB_GetBadBlockInfo(uint8_t* info) override
    {
        if (info == nullptr || m_BBTable == nullptr) return false;
        std::memcpy(info, m_BBTable, m_dev_blocks);
        return true;
    }

    uint8_t* m_BBTable;  // per device block: bit s = the mark showed on socket index s
    uint16_t m_bbm_first_page;
    uint16_t m_bbm_num_pages;
    uint16_t m_bbm_main_pos;    // first main-area bus word of the mark
    uint16_t m_bbm_main_bytes;  // length of the mark in bytes
};

void BBMgr_QMP_spBBM::Initialize()
{
    dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (m_BBTable == nullptr) {
        m_BBTable = new (std::nothrow) uint8_t[m_dev_blocks]{};
        if (m_BBTable == nullptr)
            ExcErrorMsg(553, __LINE__, kFile, "Not Enough Available Memory., NULL == m_BBTable\n");
    }

    // Each option is taken only when it fits what the options before it allow.
    m_bbm_first_page = 0;
    m_bbm_num_pages = 2;
    m_bbm_main_pos = 0;
    m_bbm_main_bytes = uint16_t(m_dev_word_size);
    uint32_t v = 0;
    if (m_prog_api->SFValueGet("BBM location Page within Block", &v) && v < m_pages_per_blk && v <= 0xFFFF)
        m_bbm_first_page = uint16_t(v);
    if (m_prog_api->SFValueGet("BBM location Pages", &v) && v <= m_pages_per_blk - m_bbm_first_page &&
        v <= 0xFFFF)
        m_bbm_num_pages = uint16_t(v);
    if (m_prog_api->SFValueGet("BBM location in Main Area", &v) && v < m_page_size && v <= 0xFFFF)
        m_bbm_main_pos = uint16_t(v);
    if (m_prog_api->SFValueGet("BBM bytes in Main Area", &v) &&
        uint64_t(v) <= uint64_t(m_dev_word_size) * (m_page_size - m_bbm_main_pos) && v <= 0xFFFF)
        m_bbm_main_bytes = uint16_t(v);

    char line[128];
    m_prog_api->Post2EvtLog("If use the BBM specified BBM detection, then:\n");
    std::snprintf(
        line, sizeof line,
        "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
        int(m_bbm_main_pos), int(m_bbm_main_bytes));
    m_prog_api->Post2EvtLog(line);
    std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", int(m_bbm_first_page),
                  int(m_bbm_first_page) + int(m_bbm_num_pages) - 1);
    m_prog_api->Post2EvtLog(line);
    m_prog_api->Post2EvtLog("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int, int& page, uint16_t* compData, uint16_t* compMask)
{
    page = int(m_bbm_first_page) + index;
    if (m_dev_width_bits != 8 && m_dev_width_bits != 16) ExcErrorMsg(553, __LINE__, kFile, kWidthText);
    // Every main-area word left out (expected erased, mask 0xFFFF), then the mark's positions in.
    for (uint32_t i = 0; i < m_page_size; ++i) compData[i] = compMask[i] = 0xFFFF;
    if (m_dev_width_bits == 8) {
        for (uint32_t i = 0; i < m_bbm_main_bytes; ++i) compMask[m_bbm_main_pos + i] = 0xFF00;
    } else {
        for (uint32_t i = 0; i < m_bbm_main_bytes; i += 2)
            compMask[m_bbm_main_pos + i / 2] = i + 1 < m_bbm_main_bytes ? 0x0000 : 0xFF00;
    }
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int block, uint16_t* result)
{
    if (m_dev_width_bits != 8 && m_dev_width_bits != 16) ExcErrorMsg(553, __LINE__, kFile, kWidthText);
    if (block < 0 || uint32_t(block) >= m_dev_blocks || m_BBTable == nullptr)
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: block<m_dev_blocks");
    uint32_t bits = 0;
    if (m_dev_width_bits == 8) {
        for (uint32_t i = 0; i < m_bbm_main_bytes; ++i) bits |= result[m_bbm_main_pos + i];
    } else {
        for (uint32_t i = 0; i < m_bbm_main_bytes; i += 2) bits |= result[m_bbm_main_pos + i / 2];
    }
    m_BBTable[block] = uint8_t(m_BBTable[block] | (bits & 0xF));
    return int(bits & 0xF);
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "QMP with Special BB Mark",
                                                         .BBUniqueID = 219,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_QMP_spBBM::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The mark in the main area counts where "bad block detection" selects the scheme's own mark.
constexpr BadBlockMgr::BB_OPTION_NOTE kMainMarkNotes[] = {
    {.Name = "BBM location Page within Block",
     .Absent = "0 (page 0)",
     .Accepted =
         "0-63: the first page of each block whose main area holds the mark (with \"bad block detection\" "
         "not 0); other values are ignored",
     .HasDefault = true},
    {.Name = "BBM location Pages",
     .Absent = "2 (pages)",
     .Accepted = "0 to 64 less the first page: the pages checked from the first; other values are ignored",
     .HasDefault = true,
     .Default = 2},
    {.Name = "BBM location in Main Area",
     .Absent = "0 (main-area byte 0)",
     .Accepted = "0-2047: the mark's first main-area byte; other values are ignored",
     .HasDefault = true},
    {.Name = "BBM bytes in Main Area",
     .Absent = "1 (byte)",
     .Accepted =
         "0 to 2048 less the mark's first byte: the mark's bytes (a block is bad when any of them shows it); "
         "other values are ignored",
     .HasDefault = true,
     .Default = 1}};
constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(partition::kQmpPartitionNotes, partition::kMarkOptionNotes, kMainMarkNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 219, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
