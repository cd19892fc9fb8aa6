// Scheme "MPF MECC" (ID 234): QMP partitions, an MTD-style table per socket in page 0 of the last
// two blocks with the MECC code in the first two sector tails, and the old table read back at
// power-up.
#include "schemes/partition_tables/BBMgr_MPF_MECC.h"

#include <cstring>

#include "ecc/EccHammingSpare.h"

namespace {
constexpr const char* kFile = "BBMgr_MPF_MECC";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MPF MECC",
                                                         .BBUniqueID = 234,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MPF_MECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 234, .Options = kMpfMeccOptionNotes<0>,
                                                   .Sample = partition::kQmpTwoPartSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

// The code of a sector's 512 data bytes in bytes 0-3 of its field; bytes 4-8 stay erased.
void MeccSectorCode(const uint8_t* sector, uint8_t out[9])
{
    std::memset(out, 0xFF, 9);
    mpf_mecc::ComputeECC_V1(sector, out);
}
}  // namespace

const BBMgr_MPF_MECC::Rules BBMgr_MPF_MECC::kRules = {
    .file = kFile,
    .stamp = "BBMgr_MPF_MECC",
    .prefix = "BBMgr_MPF_MECC- ",
    .code = &MeccSectorCode,
    .coded_sectors = 2,
    .empty_code = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    .code_line_level = {2, 1, 0, 0},
    .page_line_always = false,
    .own_line_offset = false,
    .format = {.place = mtd_bbt::SectorPlacement(2), .header = {512, {0x01, 0xFF, 0xFF}, 3, 2}}};

BadBlockMgr* BBMgr_MPF_MECC::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_MPF_MECC>(params);
}

BBMgr_MPF_MECC::~BBMgr_MPF_MECC()
{
    BbtFree();
}

void BBMgr_MPF_MECC::Initialize()
{
    const Rules& r = MeccRules();
    // Absent "BBT Enabled": the scheme writes the table; any other value counts as 1.
    uint32_t v = 0;
    m_bbt_enabled = (m_prog_api->SFValueGet("BBT Enabled", &v) && v != 0) ? 1 : 0;
    m_debug_level = 1;
    m_prog_api->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
    Log("%s was built on %s %s    Bbt-P?:%d dbg:%d", r.stamp, __DATE__, __TIME__, int(m_bbt_enabled),
        int(m_debug_level));
    BadBlockMgr::Initialize();
    BbtAlloc(r.file);
    PartitionsInitialize(r.file);
}

void BBMgr_MPF_MECC::CodeLine(const char* what, const uint8_t c[9])
{
    Log("%s %X %X %X %X %X %X %X %X %X", what, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
}

void BBMgr_MPF_MECC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    BBMgr_QmpPartitions::PageDataGet(block, page, mode, data, win);
    const uint32_t dev = m_dev_blocks;
    if (page != 0 || (block != dev - 2 && block != dev - 1)) return;
    if (m_bbt_enabled == 0 || MeccRules().page_line_always)
        Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", int(block), int(page), int(m_page_sz_bytes),
            unsigned(m_bbt_enabled));
    if (m_bbt_enabled != 0) return;
    // Every socket's own page from here on; a socket left out of the block keeps no data.
    if (mode == DATA_MODE_ALL_DUTS)
        for (int s = 1; s < 4; ++s) data[s] = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint8_t* p : m_bbt_page)
        if (p != nullptr) std::memset(p, 0xFF, m_page_sz_bytes);
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr || m_bbt_page[s] == nullptr) continue;
        TablePageBuild(s, block);
        data[s] = m_bbt_page[s];
    }
    if (m_debug_level != 0 && data[0] != nullptr)
        Log("Added BB-TABLE in image.bin %d %d %x %x", int(block), int(page), data[0][512], data[0][513]);
}

void BBMgr_MPF_MECC::TablePageBuild(uint32_t s, uint32_t block)
{
    const Rules& r = MeccRules();
    struct Lines : mtd_bbt::PageLines {
        Lines(BBMgr_MPF_MECC& m, uint32_t skt, uint32_t b) : self(m), s(skt), block(b) {}
        void SelfTestCode(const uint8_t* code) override
        {
            if (self.m_debug_level != 0) self.CodeLine("ecc-SanityChk", code);
        }
        void SelfTestFailed(uint32_t k, uint8_t want, uint8_t got) override
        {
            self.Log("BB-TABLE ECC Calculation Error! %X %X %X ", unsigned(k), want, got);
        }
        void Added(uint32_t b, uint32_t at, uint8_t value) override
        {
            if (self.m_debug_level > 1)
                self.Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", unsigned(4 - s),
                         unsigned(self.m_dev_blocks - block), int(b), at, value, b % 4);
        }
        void SectorCoded(uint32_t k, const uint8_t* code) override
        {
            const uint32_t level = self.MeccRules().code_line_level[k];
            if (level == 0 || self.m_debug_level < level) return;
            char what[16] = "ecc-tbl0Check";
            what[7] = char('0' + k);
            self.CodeLine(what, code);
        }
        BBMgr_MPF_MECC& self;
        uint32_t s, block;
    } lines(*this, s, block);
    const mtd_bbt::Copy copy = block == m_dev_blocks - 1 ? mtd_bbt::Copy::Main : mtd_bbt::Copy::Mirror;
    BbtSectorPageBuild(s, m_bbt_page[s], copy, {r.code, r.coded_sectors, r.empty_code, mtd_bbt::Swap16::Page},
                       &lines, r.file);
}

uint32_t BBMgr_MPF_MECC::GetNumBlocksPreProg()
{
    if (m_bbt_enabled == 0) return 1;
    // The table comes with the image: the last block goes first only when a partition gives it
    // image data. Outside them it is out of the job, and the engine would program it (perhaps a
    // bad block) when the image ends before it.
    const uint32_t last = m_dev_blocks - 1;
    for (int32_t j = 0; j < m_part_count; ++j)
        if (IsPartitionUsed(uint32_t(j)) && m_part_start[j] <= last && last - m_part_start[j] < m_part_len[j])
            return 1;
    return 0;
}

int BBMgr_MPF_MECC::GetPreProgBlock(uint32_t, uint32_t* block)
{
    const uint32_t last = m_dev_blocks - 1;
    BlockNumTranslate(last, block);
    Log("PreProgram (BB-table) Block # %d ", int(last));
    return int(last);
}

int BBMgr_MPF_MECC::BB_QueryStyle()
{
    return BBMARK_TABLE;
}

int BBMgr_MPF_MECC::BB_InitialHandleBBMark()
{
    return BbtInitialHandle();
}

int BBMgr_MPF_MECC::BB_TableQueryPage(int index, int& block, int& page)
{
    return BbtQueryPage(index, block, page);
}

int BBMgr_MPF_MECC::BB_TableGetNumPages()
{
    return int(BbtFormat().search_pages);
}

int BBMgr_MPF_MECC::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    const Rules& r = MeccRules();
    int block = 0, page = 0;
    if (BbtQueryPage(index, block, page) != 0) {
        if (index == 0 && m_debug_level != 0)
            Log("%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", r.prefix, index, unsigned(block),
                unsigned(m_page_size));
        if (index < 10 && m_debug_level > 2)
            Log("%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", r.prefix, index, unsigned(block),
                unsigned(m_page_size));
    }
    struct Lines : mtd_bbt::Events {
        explicit Lines(BBMgr_MPF_MECC& m) : self(m) {}
        void PageCopied(uint32_t s, uint32_t b, int i, const uint8_t* p) override
        {
            if (self.m_debug_level > 1)
                self.Log("%sHello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
                         self.MeccRules().prefix, int(s), b, i, unsigned(self.m_page_size),
                         unsigned(ActiveDUTMaskGet()), s, p[512], p[513]);
        }
        void Accepted(uint32_t s, uint32_t b, int i) override
        {
            if (self.m_debug_level != 0)
                self.Log("BB-Signature found in device: %d  block: %d  index: %d", int(4 - s), int(b), i);
        }
        void OwnBlockFound(uint32_t s, uint32_t b, int i, uint32_t offset, mtd_bbt::OwnAction a) override
        {
            if (a == mtd_bbt::OwnAction::None) return;
            const char* what = a == mtd_bbt::OwnAction::Enable ? "Enabling" : "Disabling";
            if (self.MeccRules().own_line_offset)
                self.Log("BBmark found: s:%d b:%d i:%d ofst:%x, %s Erase & Program for BBTABLE block.",
                         int(4 - s), int(b), i, offset, what);
            else
                self.Log("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.", int(4 - s),
                         int(b), i, what);
        }
        BBMgr_MPF_MECC& self;
    } lines(*this);
    return BbtAnalyze(index, data, m_debug_level, &lines);
}

bool BBMgr_MPF_MECC::BB_GetBadBlockInfo(uint8_t* info)
{
    return BbtBadBlockInfo(info);
}
