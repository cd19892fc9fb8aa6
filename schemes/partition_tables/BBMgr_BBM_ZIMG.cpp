// Scheme "BBM ZIMG" (ID 75): QMP partitions with bad blocks skipped per partition and socket, an
// MTD-style table per socket in page 0 of two blocks at the device's end (its signature in the
// spare area), Hamming ECC with the A-F-M marker in the spare area of every generated page, and two
// block heads ("KFS0", "KFS1") in the first three blocks of two partitions, each listing where the
// blocks of its partition's image landed on the socket's device, with a CRC in its last word. At
// power-up an old table replaces the factory marks.
#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/ByteOrder.h"
#include "bbm/PageUtil.h"
#include "bbm/PartitionMapped.h"
#include "ecc/CrcMsbFirst.h"
#include "ecc/EccHamming.h"
#include "ose.h"
#include "schemes/partition_tables/MtdBbt.h"

namespace {
constexpr const char* kFile = "BBMgr_BBM_ZIMG";
constexpr uint32_t BLOCKHEADTOTAL = 3;      // blocks of a partition that hold its head
constexpr uint32_t kHeadBytes = 0x20000;    // one head: 32768 little-endian words
constexpr uint32_t kHeadWords = kHeadBytes / 4;
constexpr uint32_t kMaxTotalBlocks = kHeadWords - 2;  // word 0 the version, the last the CRC
constexpr uint32_t kTableImageBytes = 2048;
constexpr uint32_t kSector = 512;
constexpr uint32_t kChunk = 16;  // spare bytes per sector
constexpr uint32_t kSigAt = 8;   // spare bytes of the table signature and its version
constexpr uint8_t kVersion = 0x01;
constexpr uint32_t kReadOp = 6;
constexpr uint32_t kBlankCheckOp = 3;

// The parity of all bits of n bytes.
uint8_t BitParity(const uint8_t* p, uint32_t n)
{
    uint8_t x = 0;
    for (uint32_t k = 0; k < n; ++k) x = uint8_t(x ^ p[k]);
    x = uint8_t(x ^ (x >> 4));
    x = uint8_t(x ^ (x >> 2));
    x = uint8_t(x ^ (x >> 1));
    return uint8_t(x & 1);
}

// Reverses the bytes of every 32-bit word of n bytes (n a multiple of 4).
void WordsReverse(uint8_t* p, uint32_t n)
{
    for (uint32_t k = 0; k + 4 <= n; k += 4) bbm::PutLE32(p + k, bbm::GetBE32(p + k));
}

class BBMgr_BBM_ZIMG : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16>, public MtdBbt {
public:
    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_BBM_ZIMG>(params); }
    ~BBMgr_BBM_ZIMG() override;

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override
    {
        BadBlockMgr::NewDevicesNotify();
        for (auto& b : m_bbt_found_block) b = 0;
    }
    bool BadBlocksReadNotify() override;
    void MapBlocks() override;
    uint32_t GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(uint32_t index, uint32_t* block) override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override { return BbtInitialHandle(); }
    int BB_TableQueryPage(int index, int& block, int& page) override { return BbtQueryPage(index, block, page); }
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return int(m_format.search_pages); }
    bool BB_GetBadBlockInfo(uint8_t* info) override { return BbtBadBlockInfo(info); }

    BadBlockMgr& BbtMgr() override { return *this; }
    const BadBlockMgr& BbtMgr() const override { return *this; }
    const mtd_bbt::Format& BbtFormat() const override { return m_format; }

    // Device block of a table copy's image block (the last or the one before) on socket s.
    uint32_t GETBBTBLOCK(uint32_t s, uint32_t block);
    // Per socket: the table image (the socket's bad blocks, every 32-bit word byte-reversed).
    void mapBBT();
    // Per socket: both heads and their CRCs.
    void GenerateBlockHead();
    // The ECC and marker bytes of every sector of the page, each over a copy of the sector with its
    // 32-bit words byte-reversed.
    void SetSpareECC(uint8_t* page);
    void SetSpareBBTSignature(uint8_t* page, uint32_t block);

    uint32_t m_dwDevicePartitionStartBlock[kMaxParts + 1] = {};  // by QMP partition number from 1
    uint32_t m_SwVersion = 0;
    uint32_t m_TotalBlocks = 0;
    uint32_t m_BlockHeadStartPartition = 2;
    uint8_t* m_bbt_image[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_page_buf[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_kfs0_head[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_kfs1_head[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t alg_debug = 0;

private:
    // Index (from 0) of the partition whose head block `block` is, with the head (0 or 1); false
    // when it is none.
    bool HeadBlock(uint32_t block, uint32_t& head) const;
    uint8_t* Take(uint32_t bytes, uint8_t fill);

    mtd_bbt::Format m_format = {};
};

uint8_t* BBMgr_BBM_ZIMG::Take(uint32_t bytes, uint8_t fill)
{
    return bbm::HostPageAlloc(*this, bytes, fill, "the ZIMG buffers", __LINE__, kFile);
}

BBMgr_BBM_ZIMG::~BBMgr_BBM_ZIMG()
{
    dbgprintf("BBMgr_BBM_ZIMG: dtor\n");
    for (uint8_t** pages : {m_bbt_image, m_page_buf, m_kfs0_head, m_kfs1_head}) bbm::HostPagesFree(*this, pages);
    BbtFree();
}

void BBMgr_BBM_ZIMG::Initialize()
{
    dbgprintf("Build ALGO data and time : %s  %s\n", __DATE__, __TIME__);
    BadBlockMgr::Initialize();
    partition::OptionsRead(*this, partition::kQmpKeysRequired, PartLayout(), kFile);
    m_dwDevicePartitionStartBlock[0] = partition::kUnused;
    for (uint32_t j = 0; j < kMaxParts; ++j) m_dwDevicePartitionStartBlock[j + 1] = m_part_start[j];
    partition::SwitchOffGaps(*this, PartLayout(), nullptr);
    TablesAlloc(kFile);
    m_prog_api->SectorEnableSet(1, m_dev_blocks - 1, true);
    m_prog_api->SectorEnableSet(1, m_dev_blocks - 2, true);

    if (m_prog_api->SFValueGet("ZIMG: SwVersion", &m_SwVersion))
        dbgprintf("ZIMG: SwVersion = 0x%X\n", unsigned(m_SwVersion));
    if (m_prog_api->SFValueGet("ZIMG: TotalBlocks", &m_TotalBlocks))
        dbgprintf("ZIMG: TotalBlocks = 0x%X\n", unsigned(m_TotalBlocks));
    if (m_prog_api->SFValueGet("ZIMG: BlockHeadStartPartition", &m_BlockHeadStartPartition))
        dbgprintf("ZIMG: BlockHeadStartPartition = 0x%X\n", unsigned(m_BlockHeadStartPartition));
    // Both heads' partitions must be in use: the heads go into their first blocks.
    const uint32_t hs = m_BlockHeadStartPartition;
    if (hs < 1 || hs > kMaxParts - 1 || m_dwDevicePartitionStartBlock[hs] == partition::kUnused ||
        m_dwDevicePartitionStartBlock[hs + 1] == partition::kUnused)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"ZIMG: BlockHeadStartPartition\"");
    // Every head entry must fit the head and name a block of the device.
    for (uint32_t n : {hs, hs + 1})
        if (m_TotalBlocks > kMaxTotalBlocks ||
            uint64_t(m_dwDevicePartitionStartBlock[n]) + BLOCKHEADTOTAL + m_TotalBlocks > m_dev_blocks)
            ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"ZIMG: TotalBlocks\"");
    dbgprintf("m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition] = 0x%X\n",
              unsigned(m_dwDevicePartitionStartBlock[hs]));
    dbgprintf("BLOCKHEADTOTAL = 0x%X\n", unsigned(BLOCKHEADTOTAL));
    for (uint32_t n : {hs, hs + 1})
        for (uint32_t k = 0; k < BLOCKHEADTOTAL; ++k)
            m_prog_api->SectorEnableSet(1, m_dwDevicePartitionStartBlock[n] + k, true);
    m_prog_api->SectorEnableApply();

    m_format.place = {0, 0, 0, m_mainarea_sz_bytes};
    m_format.header = {m_mainarea_sz_bytes + kSigAt, {kVersion}, 1, 1};
    m_format.search_pages = 2;
    m_format.search_descending = true;
    m_format.accept = mtd_bbt::Accept::MirrorWhileNone;
    m_format.own = {{mtd_bbt::OwnAction::None, mtd_bbt::OwnAction::Disable, mtd_bbt::OwnAction::Enable}, true};
    m_format.stop_when_all_found = true;
    m_format.alloc_text = "No memory while Malloc";
    if (m_spare_sz_bytes < kSigAt + 5) ExcErrorMsg(553, __LINE__, kFile, "Spare area too small for the table signature");
    for (uint32_t s = 0; s < kSockets; ++s) {
        if (m_bbt_image[s] == nullptr) m_bbt_image[s] = Take(kTableImageBytes, 0xFF);
        if (m_page_buf[s] == nullptr) m_page_buf[s] = Take(m_page_buf_bytes + 100, 0xFF);
        if (m_kfs0_head[s] == nullptr) m_kfs0_head[s] = Take(kHeadBytes, 0);
        if (m_kfs1_head[s] == nullptr) m_kfs1_head[s] = Take(kHeadBytes, 0);
    }
    BbtAlloc(kFile);
}

bool BBMgr_BBM_ZIMG::HeadBlock(uint32_t block, uint32_t& head) const
{
    for (uint32_t h = 0; h < 2; ++h) {
        const uint32_t start = m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition + h];
        if (block >= start && block - start < BLOCKHEADTOTAL) {
            head = h;
            return true;
        }
    }
    return false;
}

void BBMgr_BBM_ZIMG::MapBlocks()
{
    partition::WalkRules r;
    r.text = partition::ReserveText::Skt;
    TablesBuild(r, kFile);
    const uint32_t dev = m_dev_blocks;
    // The blocks the job keeps on from each partition's Start: its data, and the head blocks.
    uint32_t on[kMaxParts];
    for (uint32_t j = 0; j < kMaxParts; ++j) {
        on[j] = m_part_len[j];
        const bool head = j + 1 == m_BlockHeadStartPartition || j == m_BlockHeadStartPartition;
        if (head && on[j] < BLOCKHEADTOTAL) on[j] = BLOCKHEADTOTAL;
    }
    for (uint32_t s = 0; s < kSockets; ++s) {
        m_block_map[s][dev - 1] = GETBBTBLOCK(s, dev - 1);
        m_block_map[s][dev - 2] = GETBBTBLOCK(s, dev - 2);
        // A copy on a block that a partition's block also reaches would overwrite its data.
        for (uint32_t b : {dev - 1, dev - 2}) {
            const uint32_t j = partition::PartReaching(m_block_map[s], dev, PartLayout(), on, m_block_map[s][b], dev - 2);
            if (j == partition::kUnused) continue;
            partition::ReserveFail(*this, s, j, partition::ReserveText::Skt);
            break;
        }
    }
}

uint32_t BBMgr_BBM_ZIMG::GETBBTBLOCK(uint32_t s, uint32_t block)
{
    const uint32_t dev = m_dev_blocks;
    if (block != dev - 1 && block != dev - 2)
        ExcErrorMsg(553, __LINE__, kFile, "Paremeter Out of range only could be 2 choices");
    // The highest good block at or below the last one; the mirror's the next one below it.
    uint32_t found = kNoBlock;
    uint32_t copies = block == dev - 1 ? 1 : 2;
    for (uint32_t b = dev; b-- > 0 && copies > 0;) {
        if (partition::BadInRange(*this, s, b, b) != 0) continue;
        found = b;
        --copies;
    }
    if (copies != 0) return kNoBlock;
    if (found + 4 < dev) {
        bbm::EventLine(*this, "Dut %d BB in the BBT area exceed 2, cause BBT to block %d\n", int(s), int(found));
        m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kBlankCheckOp), uint8_t(1u << s), dev - 1,
                                     uint16_t(dev - 5));
    }
    return found;
}

void BBMgr_BBM_ZIMG::mapBBT()
{
    for (uint32_t s = 0; s < kSockets; ++s) {
        uint8_t* t = m_bbt_image[s];
        if (t == nullptr) continue;
        std::memset(t, 0xFF, kTableImageBytes);
        const uint32_t listed = partition::ListedCount(*this, s);
        for (uint32_t k = 0; k < listed; ++k) {
            const uint32_t b = m_bb_list[s][k].block;
            if (b < m_dev_blocks && b / 4 < kTableImageBytes) t[b / 4] = uint8_t(t[b / 4] & mtd_bbt::kBlockMask[b & 3]);
        }
        WordsReverse(t, kTableImageBytes);
    }
}

void BBMgr_BBM_ZIMG::GenerateBlockHead()
{
    FlashProgAPI* api = m_prog_api;
    auto* words = static_cast<uint32_t*>(api->HostBufAlloc(kHeadBytes));
    if (words == nullptr) ExcErrorMsg(553, __LINE__, kFile, "Error while malloc for tmp_buff: no memory\n");
    struct Free {
        FlashProgAPI* api;
        uint32_t* p;
        ~Free() { api->HostBufFree(p); }
    } guard{api, words};
    for (uint32_t s = 0; s < kSockets; ++s) {
        dbgprintf("m_TotalBlocks = %d\n", int(m_TotalBlocks));
        for (uint32_t h = 0; h < 2; ++h) {
            uint8_t* head = h == 0 ? m_kfs0_head[s] : m_kfs1_head[s];
            if (head == nullptr || m_block_map[s] == nullptr) continue;
            const uint32_t start = m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition + h];
            std::memset(words, 0, kHeadBytes);
            words[0] = m_SwVersion;
            // Checked at Initialize: every entry's image block lies inside the device.
            for (uint32_t k = 0; k < m_TotalBlocks; ++k)
                words[1 + k] = m_block_map[s][start + BLOCKHEADTOTAL + k] - m_block_map[s][start];
            words[kHeadWords - 1] = zimg::crc32word(words, (kHeadWords - 1) * 4);
            dbgprintf(h == 0 ? "KFS0 tmp_CRC = 0x%X\n" : "KFS1 tmp_CRC = 0x%X\n", unsigned(words[kHeadWords - 1]));
            for (uint32_t w = 0; w < kHeadWords; ++w) bbm::PutLE32(head + 4 * w, words[w]);
        }
    }
}

bool BBMgr_BBM_ZIMG::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    mapBBT();
    GenerateBlockHead();
    return stop;
}

void BBMgr_BBM_ZIMG::SetSpareECC(uint8_t* page)
{
    uint8_t* spare = page + m_mainarea_sz_bytes;
    uint8_t copy[kSector];
    for (uint32_t k = 0; k < m_mainarea_sz_bytes / kSector && kChunk * (k + 1) <= m_spare_sz_bytes; ++k) {
        std::memcpy(copy, page + kSector * k, kSector);
        WordsReverse(copy, kSector);
        uint8_t* c = spare + kChunk * k;
        zimg::stm_ecc_gen(copy, c);
        c[3] = 0x41;  // A
        c[4] = 0x46;  // F
        c[5] = 0x4D;  // M
        c[6] = uint8_t(BitParity(copy, kSector / 2) | BitParity(copy + kSector / 2, kSector / 2) << 1);
    }
}

void BBMgr_BBM_ZIMG::SetSpareBBTSignature(uint8_t* page, uint32_t block)
{
    const uint32_t dev = m_dev_blocks;
    if (block != dev - 1 && block != dev - 2)
        ExcErrorMsg(553, __LINE__, kFile, "Paremeter Out of range int SetSpareBBTSignature :only could be 2 choices");
    uint8_t* at = page + m_mainarea_sz_bytes + kSigAt;
    std::memcpy(at, mtd_bbt::Signature(block == dev - 1 ? mtd_bbt::Copy::Main : mtd_bbt::Copy::Mirror), 4);
    at[4] = kVersion;
}

void BBMgr_BBM_ZIMG::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    const uint32_t dev = m_dev_blocks;
    const bool table = page == 0 && (block == dev - 1 || block == dev - 2);
    uint32_t head = 0;
    if (!table && !HeadBlock(block, head)) return BBMgr_PartitionMapped::PageDataGet(block, page, mode, data, win);
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    mode = DATA_MODE_PER_DUT;
    const uint16_t unmapped = UnmappedMask(block);
    const uint16_t active = ActiveDUTMaskGet();
    const uint32_t main = m_mainarea_sz_bytes;
    for (uint32_t s = 0; s < kSockets; ++s) {
        uint8_t* buf = m_page_buf[s];
        data[s] = nullptr;
        if ((unmapped & (1u << s)) != 0 || buf == nullptr) continue;
        std::memset(buf, 0xFF, m_page_buf_bytes);
        if (table) {
            if ((active & (1u << s)) == 0) continue;
            std::memcpy(buf, m_bbt_image[s], main < kTableImageBytes ? main : kTableImageBytes);
            SetSpareECC(buf);
            SetSpareBBTSignature(buf, block);
            WordsReverse(buf, main);
        } else {
            const uint8_t* h = head == 0 ? m_kfs0_head[s] : m_kfs1_head[s];
            const uint64_t from = uint64_t(page) * main;
            if (from < kHeadBytes) std::memcpy(buf, h + from, size_t(main < kHeadBytes - from ? main : kHeadBytes - from));
            SetSpareECC(buf);
        }
        data[s] = buf;
    }
}

int BBMgr_BBM_ZIMG::GetPreProgBlock(uint32_t index, uint32_t* block)
{
    if (index > 1) ExcErrorMsg(553, __LINE__, kFile, "GetPreProgBlock =>Paremeter Out of range");
    const uint32_t b = m_dev_blocks - 1 - index;
    BlockNumTranslate(b, block);
    bbm::EventLine(*this, "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # %d ", int(b));
    return int(b);
}

int BBMgr_BBM_ZIMG::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    alg_debug = 0;
    m_prog_api->SFValueGet("Debug Messages in Eventlog", &alg_debug);
    struct Lines : mtd_bbt::Events {
        explicit Lines(BBMgr_BBM_ZIMG& m) : self(m) {}
        void Accepted(uint32_t s, uint32_t b, int i) override
        {
            if (self.alg_debug > 1)
                bbm::EventLine(self, "BB-Signature found in device: %d  block: %d  index: %d", int(4 - s), int(b), i);
        }
        void OwnBlockFound(uint32_t s, uint32_t b, int i, uint32_t, mtd_bbt::OwnAction a) override
        {
            if (a == mtd_bbt::OwnAction::None) return;
            bbm::EventLine(self, "BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.", int(4 - s), int(b), i,
                     a == mtd_bbt::OwnAction::Enable ? "Enabling" : "Disabling");
        }
        BBMgr_BBM_ZIMG& self;
    } lines(*this);
    return BbtAnalyze(index, data, alg_debug, &lines);
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BBM ZIMG",
                                                         .BBUniqueID = 75,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_BBM_ZIMG::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "ZIMG: SwVersion", .Absent = "0", .Accepted = "word 0 of both block heads", .HasDefault = true},
    {.Name = "ZIMG: TotalBlocks",
     .Absent = "0 (no entries)",
     .Accepted =
         "entries of each block head, 0-32766, with both heads' partitions' Start + 3 + entries at most "
         "2048; other values stop the job with 553",
     .HasDefault = true},
    {.Name = "ZIMG: BlockHeadStartPartition",
     .Absent = "2 (the heads in partitions 2 and 3)",
     .Accepted = "1-15, the partition of the first head, the next one holding the second; both must be used, "
                 "otherwise the job stops with 553",
     .HasDefault = true,
     .Default = 2},
    {.Name = "Debug Messages in Eventlog",
     .Absent = "0 (a read-back table that marks its own block bad leaves that block's erase and program as they "
               "are)",
     .Accepted = "1: that block is then neither erased nor programmed; 2 and more: it is erased and programmed, "
                 "and the table search lines are logged"}};
constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(partition::KeyNotes<partition::kQmpKeysRequired>::kNotes, kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {
    .BBUniqueID = 75, .OwnDataInSpareByte0 = true, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
