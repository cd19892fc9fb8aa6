// Scheme "Skip_iMX51_2Kpage" (ID 197): the linear skip from block 0 over the whole device, SMP
// partitions given in bytes that only decide which blocks are programmed, and per socket an
// MTD-style table pair in page 0 of the last two blocks (mirror "1tbB", then main "Bbt0"), each
// page protected by the i.MX51 controller's 8-byte BCH code. No table is read back.
#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/LinearSkip.h"
#include "bbm/PartitionMapped.h"
#include "ecc/EccBch4.h"
#include "ose.h"
#include "schemes/partition_tables/MtdBbt.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_iMX51_2Kpage";
constexpr uint32_t kReadOp = 6;        // operation code of failures found at power-up
constexpr uint32_t kPageBytes = 2112;  // the table page: 2048 main and 64 spare bytes
constexpr uint32_t kTableBytes = 512;  // codes of blocks 0 to 2047
constexpr uint32_t kCoded = 520;       // bytes the code covers
constexpr uint32_t kMaxParts = 16;
}  // namespace

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_PartitionMapped<BBMgr_Skip, kMaxParts> {
public:
    // The mark offset is the engine's question before Initialize.
    explicit BBMgr_Skip_iMX51_2Kpage(const BB_SCHEME_PARAMS& p) : BBMgr_PartitionMapped(p)
    {
        uint32_t offset = 0;
        m_bb_mark_offset =
            m_prog_api != nullptr && m_prog_api->SFValueGet("Bad Block Marker Offset", &offset) ? offset : 0;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_iMX51_2Kpage>(params);
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void MapBlocks() override;
    ~BBMgr_Skip_iMX51_2Kpage() override;

    // Table byte of a block and the mask that clears its code.
    static void ParseBlockNum(uint32_t block, uint32_t& byte, uint32_t& mask)
    {
        byte = block / 4;
        mask = mtd_bbt::kBlockMask[block % 4];
    }
    static void ECC_Skip_iMX51_8BYTE(const uint8_t* data520, uint8_t* out8)
    {
        imx51_2k::ECC_Skip_iMX51_8BYTE(data520, out8);
    }

    uint32_t m_main_bytes = 0, m_spare_bytes = 0, m_page_bytes = 0, m_block_bytes = 0;
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_bbt_chunk = nullptr;  // per socket s: the mirror page at s x 4224, the main page after it
    uint32_t m_part_count = 0;       // "SMP Partition Number"

private:
    uint8_t* Table(uint32_t s, mtd_bbt::Copy c) const
    {
        return m_bbt_chunk + size_t(s) * 2 * kPageBytes + (c == mtd_bbt::Copy::Main ? kPageBytes : 0);
    }
    // Both table pages of socket s, with its listed bad blocks or none.
    void TablesBuild(uint32_t s, bool withBad);
    // Logical blocks below this one are skipped linearly; at and above it only the table blocks
    // take data.
    uint32_t SkipEnd() const;
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Skip_iMX51_2Kpage",
    .BBUniqueID = 197,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_Skip_iMX51_2Kpage::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr const char* kNumbered = "1 to \"SMP Partition Number\"";
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Bad Block Marker Offset",
     .Absent = "0 (the marks at \"BB: mark position\")",
     .Accepted =
         "the spare byte of the factory bad-block marks, by its low byte (0: \"BB: mark position\"); 64 "
         "or more stops the job with 553",
     .HasDefault = true},
    {.Name = "SMP Partition Number", .Accepted = "0-16 partitions; more stop the job with 553"},
    {.Name = "SMP Partition %d Start",
     .Accepted = "the main-area byte where the partition starts (rounded down to its block of 131072 bytes)",
     .Numbered = kNumbered},
    {.Name = "SMP Partition %d End",
     .Accepted = "the partition's last main-area byte (End + 1 rounded down to a block); a block beyond 2047 "
                 "stops the job with 553; 0xFFFFFFFF: no end",
     .Numbered = kNumbered},
    {.Name = "SMP Partition %d Length",
     .Accepted =
         "the partition's image bytes (rounded up to blocks); data reaching past the skipped area (the "
         "device's blocks less its maximum of bad blocks, 1968 by default) stops the job with 553",
     .Numbered = kNumbered}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 197, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

uint32_t BBMgr_Skip_iMX51_2Kpage::SkipEnd() const
{
    const int64_t end = int64_t(m_dev_blocks) - int64_t(m_blk_bad_max);
    const int64_t tables = int64_t(m_dev_blocks) - 2;
    const int64_t e = end < tables ? end : tables;
    return e > 0 ? uint32_t(e) : 0;
}

void BBMgr_Skip_iMX51_2Kpage::Initialize()
{
    BadBlockMgr::Initialize();
    m_main_bytes = m_dev_word_size * m_page_size;
    m_spare_bytes = m_dev_word_size * m_spare_words;
    m_page_bytes = m_main_bytes + m_spare_bytes;
    m_block_bytes = m_pages_per_blk * m_page_bytes;
    const uint64_t blockMain = uint64_t(m_pages_per_blk) * m_main_bytes;  // B

    uint32_t count = 0;
    SFValueGetPrivate("SMP Partition Number", &count, __LINE__, kFile);
    if (count > kMaxParts) ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"SMP Partition Number\"");
    m_part_count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const partition::KeyText k = partition::KeyTextFormat("SMP", i + 1);
        uint32_t start = 0, end = 0, len = 0;
        SFValueGetPrivate(k.start, &start, __LINE__, kFile);
        SFValueGetPrivate(k.end, &end, __LINE__, kFile);
        SFValueGetPrivate(k.length, &len, __LINE__, kFile);
        // Bytes of the main area to blocks (End + 1 as the option's 32 bits: 0xFFFFFFFF stays).
        m_part_start[i] = blockMain != 0 ? uint32_t(start / blockMain) : 0;
        m_part_end[i] = blockMain != 0 ? uint32_t(uint32_t(end + 1) / blockMain) - 1 : 0;
        m_part_len[i] = blockMain != 0 ? uint32_t((uint64_t(len) + blockMain - 1) / blockMain) : 0;
        m_part_blocks[i] = m_part_end[i] - m_part_start[i] + 1;
        if (m_part_end[i] >= m_dev_blocks && m_part_end[i] != partition::kUnused)
            ExcErrorMsg(553, __LINE__, kFile, "Partition End Address exceeds device size.");
        // Data past the skipped blocks would get no device block (or a table's).
        if (m_part_len[i] != 0 && uint64_t(m_part_start[i]) + m_part_len[i] > SkipEnd())
            ExcErrorMsg(553, __LINE__, kFile, "Partition Length is invalid value.");
    }
    m_part_count = count;
    // The table pages are fixed 2112-byte pages.
    if (m_main_bytes != 2048 || m_spare_bytes != kPageBytes - 2048) {
        dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }
    TablesAlloc(kFile);

    // Program enables: each partition's data on, its reserve off; the blocks after the last
    // partition off but the two table blocks; the blocks above the skipped ones off.
    FlashProgAPI* api = m_prog_api;
    const int64_t dev = m_dev_blocks;
    auto set = [&](int64_t b, bool on) {
        if (b >= 0 && b < dev) api->SectorEnableSet(1, uint32_t(b), on);
    };
    for (uint32_t i = 0; i < m_part_count; ++i) {
        const int64_t start = int32_t(m_part_start[i]), end = int32_t(m_part_end[i]);
        const int64_t data = start + int64_t(m_part_len[i]);
        for (int64_t b = start; b < data && b < dev; ++b) set(b, true);
        for (int64_t b = data; b <= end; ++b) set(b, false);
    }
    const int64_t after = m_part_count == 0 ? 0 : int64_t(int32_t(m_part_end[m_part_count - 1])) + 1;
    for (int64_t b = after < 0 ? 0 : after; b < dev; ++b) set(b, b >= dev - 2);
    for (int64_t b = SkipEnd(); b < dev - 2; ++b) set(b, false);
    set(dev - 2, true);
    set(dev - 1, true);
    api->SectorEnableApply();

    if (m_bbt_chunk == nullptr)
        m_bbt_chunk = static_cast<uint8_t*>(
            HostAllocZeroed(MAX_SOCKET_NUM * 2 * kPageBytes, "the bad block table pages", __LINE__, kFile));
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) TablesBuild(s, false);
    for (auto& p : m_page_buf)
        if (p == nullptr) {
            p = static_cast<uint8_t*>(api->HostBufAlloc(m_page_bytes));
            if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough memory allocated\n");
        }
}

void BBMgr_Skip_iMX51_2Kpage::TablesBuild(uint32_t s, bool withBad)
{
    for (mtd_bbt::Copy c : {mtd_bbt::Copy::Mirror, mtd_bbt::Copy::Main}) {
        uint8_t* t = Table(s, c);
        std::memset(t, 0xFF, kPageBytes);
        std::memcpy(t + kTableBytes, mtd_bbt::Signature(c), 4);
        t[kTableBytes + 4] = 0x01;
        if (withBad && m_bb_list[s] != nullptr) {
            const uint32_t listed = partition::ListedCount(*this, s);
            for (uint32_t k = 0; k < listed; ++k) {
                uint32_t byte = 0, mask = 0;
                ParseBlockNum(m_bb_list[s][k].block, byte, mask);
                if (byte < kTableBytes) t[byte] = uint8_t(t[byte] & mask);  // blocks past 2047 have no place
            }
        }
        ECC_Skip_iMX51_8BYTE(t, t + kCoded);
    }
}

void BBMgr_Skip_iMX51_2Kpage::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    if (block >= m_dev_blocks) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    BBMgr_PartitionMapped::BlockNumTranslate(block, phys);
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    MapBlocks();
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A program-enabled block whose skip reaches the table blocks would overwrite a table.
        for (uint32_t l = 0; l < SkipEnd(); ++l) {
            if (m_block_map[s][l] != kNoBlock || !m_prog_api->SectorEnableGet(1, l)) continue;
            if ((active & (1u << s)) == 0) break;
            char line[64];
            std::snprintf(line, sizeof line, "Image reaches the BBT blocks on Skt%d",
                          int(SocketNumChange(s + 1)));
            m_prog_api->Post2EvtLog(line);
            if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1))
                stop = true;
            break;
        }
        TablesBuild(s, true);
    }
    return stop;
}

void BBMgr_Skip_iMX51_2Kpage::MapBlocks()
{
    const uint32_t dev = m_dev_blocks;
    const uint32_t end = SkipEnd();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_block_map[s];
        const uint32_t listed = m_bb_list[s] != nullptr ? partition::ListedCount(*this, s) : 0;
        for (uint32_t l = 0; l < dev; ++l) map[l] = kNoBlock;
        for (uint32_t l = 0; l < end; ++l) {
            const uint32_t b = LinearSkip(l, m_bb_list[s], listed, 0);
            map[l] = b < dev - 2 ? b : kNoBlock;  // never onto a table block
        }
        // The tables lie in the last two blocks, bad or not.
        if (dev >= 2) {
            map[dev - 2] = dev - 2;
            map[dev - 1] = dev - 1;
        }
    }
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                          ImagePageInfo& win)
{
    BBMgr_PartitionMapped::PageDataGet(block, page, mode, data, win);
    if (page != 0 || m_bbt_chunk == nullptr || block + 2 < m_dev_blocks || block >= m_dev_blocks) return;
    const mtd_bbt::Copy c = block == m_dev_blocks - 1 ? mtd_bbt::Copy::Main : mtd_bbt::Copy::Mirror;
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Table(s, c);
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage()
{
    dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
    for (auto& p : m_page_buf) {
        HostFree(p);
        p = nullptr;
    }
    HostFree(m_bbt_chunk);
    m_bbt_chunk = nullptr;
}
