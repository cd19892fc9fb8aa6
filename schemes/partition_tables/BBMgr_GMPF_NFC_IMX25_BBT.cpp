// Scheme "Generic MPF NFC IMX25 BBT" (ID 252): QMP partitions with the table partition at the
// device's end, whose last four image blocks go to the four highest good blocks of the partition,
// and an MTD-style table in page 0 of the last two blocks with the NFC Reed-Solomon code in its
// sector tails; at power-up an old main table replaces the factory marks. Its traces go to the
// debug output.
#include <cstring>

#include "ecc/EccNfcRs.h"
#include "ose.h"
#include "schemes/partition_tables/MtdBbt.h"
#include "schemes/partition_tables/QmpPartitions.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX25_BBT";
constexpr uint32_t kTableBlocks = 4;         // blocks of the table partition at the device's end
constexpr uint32_t kDescriptorEntries = 64;
constexpr const char* kOffsetKey = "Bad Block Marker Offset";

class BBMgr_GMPF_NFC_IMX25_BBT : public BBMgr_QmpPartitions, public MtdBbt {
public:
    using BBMgr_QmpPartitions::BBMgr_QmpPartitions;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_GMPF_NFC_IMX25_BBT>(params);
    }
    ~BBMgr_GMPF_NFC_IMX25_BBT() override { BbtFree(); }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        BbtAlloc(kFile);
        PartitionsInitialize(kFile, "Partition length exceeds part size.");
    }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    // The framework's checks and the tables, without the partition lines.
    bool BadBlocksReadNotify() override { return BBMgr_PartitionMapped::BadBlocksReadNotify(); }
    void MapBlocks() override;
    uint32_t GetNumBlocksPreProg() override { return 0; }
    int GetPreProgBlock(uint32_t, uint32_t* block) override
    {
        const uint32_t last = m_dev_blocks - 1;
        BlockNumTranslate(last, block);
        dbgprintf("PreProgram (BB-table) Block # %d \n", int(last));
        return int(last);
    }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override { return BbtInitialHandle(); }
    int BB_TableQueryPage(int index, int& block, int& page) override { return BbtQueryPage(index, block, page); }
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return int(BbtFormat().search_pages); }
    bool BB_GetBadBlockInfo(uint8_t* info) override { return BbtBadBlockInfo(info); }

    BadBlockMgr& BbtMgr() override { return *this; }
    const BadBlockMgr& BbtMgr() const override { return *this; }
    const mtd_bbt::Format& BbtFormat() const override { return kFormat; }

    // The code of the 519 bytes at page + offset into out[0..8], also written to the debug output.
    static void ComputeNFC_ECC_IMX25(const uint8_t* page, uint8_t* out, int offset)
    {
        NfcRsCode(page + offset, out);
        dbgprintf("ECC : ");
        for (int k = 0; k < 9; ++k) dbgprintf("%2X ", out[k]);
    }

protected:
    // The table blocks must fit their partition: otherwise every socket fails at the scan.
    void PartitionsChecked(const char* file) override
    {
        if (m_part_blocks[m_part_count - 1] < kTableBlocks)
            ExcErrorMsg(553, __LINE__, file, "There are no enough blocks for BBTs.");
    }
    uint32_t TableBlocksOn() const override { return kTableBlocks; }
    void MarksCheck(const char* file) override;
    void MarksBuild(const char* file) override;

private:
    static constexpr uint8_t kEmptyCodes[2][9] = {{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB},
                                                  {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}};
    static constexpr mtd_bbt::Format kFormat = {
        .place = mtd_bbt::SectorPlacement(2),
        .header = {512, {0x01, 0xFF, 0xFF}, 3, 2},
        .own = {.at_debug = {mtd_bbt::OwnAction::Enable, mtd_bbt::OwnAction::Enable, mtd_bbt::OwnAction::Enable},
                .own_block = true}};

    static void SectorCode(const uint8_t* sector, uint8_t out[9]) { ComputeNFC_ECC_IMX25(sector, out, 0); }
    static void TablePartitionMap(void* ctx, uint32_t s, uint32_t j);
    // Mark position of small pages on an 8-bit bus (5), else 0.
    uint32_t MarkBase() const { return (m_page_size == 512 && m_dev_word_size == 1) ? 5 : 0; }

    uint32_t m_mark_offset = 0;  // "Bad Block Marker Offset"
};

void BBMgr_GMPF_NFC_IMX25_BBT::MarksCheck(const char* file)
{
    m_mark_offset = MarkBase();
    m_prog_api->SFValueGet(kOffsetKey, &m_mark_offset);
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, file, "device data width specified niether 16 nor 8!?");
    // The descriptor's last entry ends it: the offset (bytes on a 16-bit bus) must come before.
    if (m_mark_offset >= (kDescriptorEntries - 1) * m_dev_word_size)
        ExcErrorMsg(553, __LINE__, file, "Invalid setting for \"Bad Block Marker Offset\"");
}

void BBMgr_GMPF_NFC_IMX25_BBT::MarksBuild(const char* file)
{
    if (m_special_bbmark != nullptr) return;
    uint16_t* d = partition::MarkDescriptorAlloc(*this, kDescriptorEntries, file, kMallocFailed);
    const uint16_t code = m_dev_word_size == 1 ? partition::kMarkLowAnd : partition::kMarkWordAnd;
    d[MarkBase()] = code;
    d[m_mark_offset / m_dev_word_size] = code;
    m_special_bbmark = d;
}

void BBMgr_GMPF_NFC_IMX25_BBT::MapBlocks()
{
    partition::WalkRules r;
    r.text = partition::ReserveText::DutPart;
    r.identity_fill = true;
    r.end_assert = "assert failed: endPart < m_dev_blocks";
    r.unwalked_part = TablePart();
    r.unwalked = &TablePartitionMap;
    r.unwalked_ctx = this;
    TablesBuild(r, kFile, uint32_t(m_part_count));
}

// The table partition's last four image blocks go to its four highest good blocks, the main table's
// image block first; a table block more than four blocks from its image block, or a partition
// without four good blocks, fails the socket (once).
void BBMgr_GMPF_NFC_IMX25_BBT::TablePartitionMap(void* ctx, uint32_t s, uint32_t j)
{
    auto* self = static_cast<BBMgr_GMPF_NFC_IMX25_BBT*>(ctx);
    const uint32_t dev = self->m_dev_blocks, start = self->m_part_start[j];
    uint32_t* map = self->m_block_map[s];
    bool failed = false;
    auto fail = [&] {
        if (!failed) self->TablePartFail(s, j, "Too many bad (%d) blocks in part %d on DUT%d");
        failed = true;
    };
    auto listed = [&](int64_t b) { return partition::BadInRange(*self, s, uint32_t(b), uint32_t(b)) != 0; };
    int64_t l = int64_t(dev) - 1, c = int64_t(dev) - 1;
    uint32_t mapped = 0;
    for (; mapped < kTableBlocks && l >= int64_t(start); ++mapped, --l, --c) {
        while (c >= int64_t(start) && listed(c)) --c;
        if (c < int64_t(start)) break;  // never into the partition before
        map[l] = uint32_t(c);
        if (c != l) dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", int(4 - s), int(l), int(c));
        if (l - c > int64_t(kTableBlocks)) fail();
    }
    if (mapped < kTableBlocks) {
        fail();
        for (uint32_t k = mapped; k < kTableBlocks && l >= int64_t(start); ++k, --l) map[l] = kNoBlock;
    }
}

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                           ImagePageInfo& win)
{
    BBMgr_QmpPartitions::PageDataGet(block, page, mode, data, win);
    const uint32_t dev = m_dev_blocks;
    if (block + 2 < dev || block >= dev) return;
    // A socket the tables leave out of the block keeps no data.
    if (mode == DATA_MODE_ALL_DUTS)
        for (int s = 1; s < 4; ++s) data[s] = data[0];
    for (uint8_t* p : m_bbt_page) std::memset(p, 0xFF, m_page_sz_bytes);
    if (page != 0) {
        // A blank page.
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            if (data[s] != nullptr) data[s] = m_bbt_page[s];
        return;
    }
    dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", int(block), int(page), int(m_page_sz_bytes));
    mode = DATA_MODE_PER_DUT;
    struct Lines : mtd_bbt::PageLines {
        Lines(BBMgr_GMPF_NFC_IMX25_BBT& m, uint32_t skt, uint32_t b) : self(m), s(skt), block(b) {}
        void SelfTestFailed(uint32_t k, uint8_t want, uint8_t got) override
        {
            self.Log("BB-TABLE ECC Calculation Error! %X %X %X ", unsigned(k), want, got);
        }
        void Added(uint32_t b, uint32_t at, uint8_t value) override
        {
            dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", unsigned(4 - s),
                      unsigned(self.m_dev_blocks - block), int(b), at, value, b % 4);
        }
        BBMgr_GMPF_NFC_IMX25_BBT& self;
        uint32_t s, block;
    };
    const mtd_bbt::SectorCoding coding = {&SectorCode, dev / 4 > 512 ? 2u : 1u, kEmptyCodes,
                                          mtd_bbt::Swap16::Page};
    const mtd_bbt::Copy copy = block == dev - 1 ? mtd_bbt::Copy::Main : mtd_bbt::Copy::Mirror;
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (data[s] == nullptr) continue;
        if ((active & (1u << s)) != 0) {
            Lines lines(*this, s, block);
            BbtSectorPageBuild(s, m_bbt_page[s], copy, coding, &lines, kFile);
        }
        data[s] = m_bbt_page[s];
    }
    if (data[0] != nullptr)
        dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", int(block), int(page), data[0][512], data[0][513]);
}

int BBMgr_GMPF_NFC_IMX25_BBT::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    struct Lines : mtd_bbt::Events {
        explicit Lines(BBMgr_GMPF_NFC_IMX25_BBT& m) : self(m) {}
        void PageCopied(uint32_t s, uint32_t b, int i, const uint8_t* p) override
        {
            dbgprintf("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n", int(s), b,
                      i, unsigned(self.m_page_size), unsigned(ActiveDUTMaskGet()), s, p[512], p[513]);
        }
        void Accepted(uint32_t s, uint32_t b, int i) override
        {
            dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n", int(4 - s), int(b), i);
        }
        void OwnBlockFound(uint32_t s, uint32_t b, int i, uint32_t, mtd_bbt::OwnAction) override
        {
            dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n", int(4 - s),
                      int(b), i);
        }
        BBMgr_GMPF_NFC_IMX25_BBT& self;
    } lines(*this);
    return BbtAnalyze(index, data, 1, &lines);
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Generic MPF NFC IMX25 BBT",
                                                         .BBUniqueID = 252,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GMPF_NFC_IMX25_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "QMP Partition %d End",
     .Accepted = "the partition's last block, Start to 2047; -1 for an unused partition; the last used "
                 "partition (at least one) holds the tables: it ends at block 2047 and spans at least 4 blocks; other "
                 "values stop the job with 553",
     .Numbered = "1-16"},
    {.Name = kOffsetKey,
     .Absent = "0 (the mark in spare byte 0 only)",
     .Accepted = "0-62: the spare byte that holds a bad-block mark beside spare byte 0; other values stop the job "
                 "with 553",
     .HasDefault = true}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(partition::kQmpLayerPartitionNotes, kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 252, .Options = kOptions, .Sample = partition::kQmpTwoPartSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
