// The i.MX NFC Hamming table schemes: set-up, the coded table bytes and the read-back words.
#include "schemes/partition_tables/ImxNfcTable.h"

#include <cstring>

#include "ecc/EccHammingSpare.h"

namespace {
constexpr uint32_t kReadOp = 6;              // operation code of failures found at power-up
constexpr uint32_t kTableFailData = 0x4444;  // data word of a table partition without its block
constexpr uint32_t kHeaderBytes = 11;        // signature, version, filler and the two code words
constexpr uint32_t kCodedBytes = 512;        // the page bytes the first code word covers
}  // namespace

BBMgr_ImxNfcTable::~BBMgr_ImxNfcTable()
{
    BbtFree();
}

void BBMgr_ImxNfcTable::AlgDebugRead()
{
    m_prog_api->SFValueGet("Debug Messages in Eventlog", &m_alg_debug);
}

void BBMgr_ImxNfcTable::Initialize()
{
    const char* file = SchemeFile();
    Log("%s was built on %s %s", file, __DATE__, __TIME__);
    BadBlockMgr::Initialize();
    const uint32_t n = HeaderAt();
    if (uint64_t(n) + kHeaderBytes > m_page_sz_bytes || m_page_sz_bytes < kCodedBytes)
        ExcErrorMsg(553, __LINE__, file, "Page Size is not supported");
    m_format = {.place = {0, 0, 0, n},
                .header = {n, {0x01, 0xFF}, 2, 2},
                .accept = TableAccept(),
                .own = {{mtd_bbt::OwnAction::None, mtd_bbt::OwnAction::Disable, mtd_bbt::OwnAction::Enable}},
                .stop_when_all_found = TableSearchStopsWhenAllFound()};
    BbtAlloc(file);
    // The layer's rule for a table that comes with the image: every used partition is switched on
    // from its Start, none is taken as a table partition of its own; the schemes place their tables.
    m_bbt_enabled = 1;
    PartitionsInitialize(file);
    TableSetUp();
}

void BBMgr_ImxNfcTable::NewDevicesNotify()
{
    BBMgr_QmpPartitions::NewDevicesNotify();
    for (auto& b : m_bbt_found_block) b = 0;
}

void BBMgr_ImxNfcTable::TableBytesBuild(uint32_t s, uint8_t* page, mtd_bbt::Copy copy)
{
    const uint32_t n = HeaderAt();
    std::memset(page, 0xFF, n);
    std::memcpy(page + n, mtd_bbt::Signature(copy), 4);
    page[n + 4] = 0x01;
    page[n + 5] = 0xFF;
    BbtCodesClear(s, page);
    BBMgr_SwapEndian(page, 0, nullptr, 0);  // a 16-bit bus: the device gets the table in byte order
    const uint32_t w = imx_nfc::make_ecc_512byte(page);
    const uint32_t c = imx_nfc::make_ecc_3byte(page + n);
    page[n + 6] = uint8_t(w);
    page[n + 7] = uint8_t(w >> 8);
    page[n + 8] = uint8_t(w >> 16);
    page[n + 9] = uint8_t(c);
    page[n + 10] = uint8_t(c >> 8);
}

int BBMgr_ImxNfcTable::PreProgBlockPost(uint32_t logical, uint32_t* block)
{
    BlockNumTranslate(logical, block);
    Log("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", int(logical));
    return int(logical);
}

void BBMgr_ImxNfcTable::TablePartitionFail(uint32_t s, uint32_t part)
{
    const uint32_t bad = m_bad_in_part[s][part];
    Log("Too many bad (%d) blocks in partition %d on DUT%d", int(bad), int(part),
        int(SocketNumChange(s + 1)));
    m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), bad,
                                 uint16_t(kTableFailData));
}

int BBMgr_ImxNfcTable::BB_QueryStyle()
{
    return BBMARK_TABLE;
}

int BBMgr_ImxNfcTable::BB_InitialHandleBBMark()
{
    return BbtInitialHandle();
}

int BBMgr_ImxNfcTable::BB_TableQueryPage(int index, int& block, int& page)
{
    return BbtQueryPage(index, block, page);
}

int BBMgr_ImxNfcTable::BB_TableGetNumPages()
{
    return int(BbtFormat().search_pages);
}

int BBMgr_ImxNfcTable::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index == 0) Log("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index, unsigned(m_page_size));
    AlgDebugRead();
    struct Lines : mtd_bbt::Events {
        explicit Lines(BBMgr_ImxNfcTable& m) : self(m) {}
        void Accepted(uint32_t s, uint32_t b, int i) override
        {
            if (self.m_alg_debug > 1)
                self.Log("BB-Signature found in device: %d  block: %d  index: %d", int(4 - s), int(b), i);
        }
        void OwnBlockFound(uint32_t s, uint32_t b, int i, uint32_t, mtd_bbt::OwnAction a) override
        {
            if (a == mtd_bbt::OwnAction::None) return;
            self.Log("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.", int(4 - s),
                     int(b), i, a == mtd_bbt::OwnAction::Enable ? "Enabling" : "Disabling");
        }
        BBMgr_ImxNfcTable& self;
    } lines(*this);
    return BbtAnalyze(index, data, m_alg_debug, &lines);
}

bool BBMgr_ImxNfcTable::BB_GetBadBlockInfo(uint8_t* info)
{
    return BbtBadBlockInfo(info);
}
