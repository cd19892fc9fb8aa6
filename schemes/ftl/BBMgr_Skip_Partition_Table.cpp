// Scheme "Skip in Partitions with Table" (ID 183): the image placed in block pairs (a pair holding a
// bad block is skipped whole), and the image's table pages in the first eight blocks of the table
// partition patched per socket with the real device blocks, each changed 512-byte sector given its
// 13-byte BCH code again.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/PageUtil.h"
#include "ecc/Bch13.h"
#include "ose.h"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_Partition_Table>(params);
    }

    static constexpr uint32_t kTableBlocks = 8;

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        BadBlockMgr::PageDataGetRead(block, page, data, win);
    }
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override;

    bool MapBlocks();
    // A 4-byte field: the value's low 16 bits little-endian, then two zero bytes.
    static void UpdateInfo(uint8_t* field, uint32_t value);

    uint32_t* m_blk_map[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_dwDevPartitionSt[2] = {0, 64};
    uint32_t m_dwDevPartitionLen[2] = {0, 3776};
    uint32_t m_data_start = 112;
    uint32_t m_free_blocks = 208;
    uint32_t m_good_blocks[MAX_SOCKET_NUM] = {};
    uint32_t m_bad_pair_blocks[MAX_SOCKET_NUM] = {};
    uint32_t m_free_pairs[MAX_SOCKET_NUM] = {};

private:
    uint32_t Listed(uint32_t s) const;
    uint32_t Map(uint32_t s, uint64_t logical) const;
    void Field(uint8_t* page, uint32_t offset, uint32_t value) const;
    void SectorCode(uint8_t* page, uint32_t sector) const;
};

namespace {
constexpr const char* kFile = "BBMgr_Skip_Partition_Table";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip in Partitions with Table",
                                                         .BBUniqueID = 183,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_Partition_Table::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "SPWT:Table Partition Start Block",
     .Absent = "64",
     .Accepted = "first logical and device block of the table partition; the blocks below it are not "
                 "programmed",
     .HasDefault = true,
     .Default = 64},
    {.Name = "SPWT:Table Partition Block Number",
     .Absent = "3776 (blocks), which the scheme refuses on this device",
     .Accepted = "blocks of the table partition, with \"SPWT:Table Partition Start Block\" + this at most "
                 "2048; other values stop the job with 553"},
    {.Name = "SPWT:Data Partition Start Block",
     .Absent = "112",
     .Accepted = "first logical block the table's data map describes",
     .HasDefault = true,
     .Default = 112},
    {.Name = "SPWT:Free Block Numer",
     .Absent = "208 (blocks)",
     .Accepted = "blocks at the device's end left out of programming, at most 2048 less \"SPWT:Table "
                 "Partition Start Block\"; larger values stop the job with 553",
     .HasDefault = true,
     .Default = 208}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 183, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kProgSectors = 1;
constexpr uint32_t kReadOp = 6;
constexpr uint32_t kFirstListed = 64;  // the 24 pairs every table page lists start at logical 64
}  // namespace

void BBMgr_Skip_Partition_Table::Initialize()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_page_buf[s] == nullptr)
            m_page_buf[s] = bbm::HostPageAlloc(*this, m_page_buf_bytes, 0xFF, "the table pages", __LINE__, kFile);
        if (m_blk_map[s] == nullptr)
            m_blk_map[s] = reinterpret_cast<uint32_t*>(
                bbm::HostPageAlloc(*this, 4 * m_dev_blocks, 0xFF, "the block maps", __LINE__, kFile));
    }
    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionSt[1] = 64;
    m_dwDevPartitionLen[1] = 3776;
    m_data_start = 112;
    m_free_blocks = 208;
    m_prog_api->SFValueGet("SPWT:Table Partition Start Block", &m_dwDevPartitionSt[1]);
    m_prog_api->SFValueGet("SPWT:Table Partition Block Number", &m_dwDevPartitionLen[1]);
    m_prog_api->SFValueGet("SPWT:Data Partition Start Block", &m_data_start);
    m_prog_api->SFValueGet("SPWT:Free Block Numer", &m_free_blocks);
    // The table partition must fit the device (its end check reads the map there), and the free
    // blocks must leave it room.
    const uint32_t T = m_dwDevPartitionSt[1];
    if (uint64_t(T) + m_dwDevPartitionLen[1] > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"SPWT:Table Partition Block Number\"");
    if (m_free_blocks > m_dev_blocks - T)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"SPWT:Free Block Numer\"");
    for (uint32_t i = 0; i < 2; ++i) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
                      int(i), unsigned(m_dwDevPartitionSt[i]), unsigned(m_dwDevPartitionLen[i]),
                      unsigned(m_free_blocks), unsigned(m_data_start));
        m_prog_api->Post2EvtLog(text);
    }
    for (uint32_t b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < T; ++b)
        m_prog_api->SectorEnableSet(int(kProgSectors), b, false);
    m_prog_api->SectorEnableApply();
    BadBlockMgr::Initialize();
}

uint32_t BBMgr_Skip_Partition_Table::Listed(uint32_t s) const
{
    if (m_bb_list[s] == nullptr) return 0;
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    return uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap);
}

uint32_t BBMgr_Skip_Partition_Table::Map(uint32_t s, uint64_t logical) const
{
    return logical < m_dev_blocks ? m_blk_map[s][logical] : kNoBlock;
}

bool BBMgr_Skip_Partition_Table::MapBlocks()
{
    bool stop = false;
    const uint32_t T = m_dwDevPartitionSt[1], dev = m_dev_blocks, prog = NumBlocksProgGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_blk_map[s];
        std::memset(map, 0xFF, size_t(dev) * 4);
        m_free_pairs[s] = 0;
        const BadBlkTable* list = m_bb_list[s];
        const uint32_t n = Listed(s);
        uint32_t k = 0;
        uint64_t cursor = 0;
        auto pair = [&](uint64_t L) {
            // Step past the listed blocks up to cursor + 1; a pair holding one moves on whole.
            while (k < n && list[k].block <= cursor + 1) {
                if (list[k].block == cursor || list[k].block == cursor + 1) cursor += 2;
                ++k;
            }
            for (uint64_t i = 0; i < 2; ++i)
                if (L + i < dev) map[L + i] = uint32_t(cursor + i < kNoBlock ? cursor + i : kNoBlock);
            cursor += 2;
        };
        bool failed = false;
        auto fail = [&](uint32_t part) {
            char text[96];
            std::snprintf(text, sizeof text, "Not enough blocks in partition %d on DUT%d \n", int(part),
                          int(SocketNumChange(s + 1)));
            m_prog_api->Post2EvtLog(text);
            failed = true;
            if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1)) stop = true;
        };
        uint32_t check = 0;
        for (uint32_t part = 0; part < 2; ++part) {
            const uint32_t start = m_dwDevPartitionSt[part], end = part == 0 ? T : dev - m_free_blocks;
            cursor = start;
            // Each partition walks the list from its own start: a pair the previous partition's
            // walk passed over is still skipped here.
            for (k = 0; k < n && list[k].block < start; ++k) {
            }
            for (uint64_t L = start; L < end; L += 2) pair(L);
            if (m_dwDevPartitionLen[part] == 0) continue;
            check = Map(s, uint64_t(start) + m_dwDevPartitionLen[part] - 1);
            const uint32_t limit = part == 0 ? T : dev;
            if (check >= limit) {
                dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n",
                          int(start + m_dwDevPartitionLen[part] - 1), int(dev), int(check));
                dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n",
                          int(start + m_dwDevPartitionLen[part]));
                fail(part);
            }
        }
        // A block the engine programs must have its pair inside the device.
        if (!failed)
            for (uint32_t L = T; L < prog; ++L)
                if (map[L] >= dev) {
                    fail(1);
                    break;
                }
        if (check >= dev) continue;
        for (uint64_t L = dev - m_free_blocks; L < dev; L += 2) {
            pair(L);
            if (map[L] < dev) ++m_free_pairs[s];
            if (cursor >= dev) break;
        }
    }
    return stop;
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const bool stop = MapBlocks();
    const uint32_t T = m_dwDevPartitionSt[1];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t bad = 0;
        const uint32_t n = Listed(s);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t b = m_bb_list[s][k].block;
            if (b < T) continue;
            bad += 2;
            if (b % 2 == 0 && k + 1 < n && m_bb_list[s][k + 1].block == b + 1) ++k;  // the pair counts once
        }
        m_bad_pair_blocks[s] = bad;
        m_good_blocks[s] = m_dev_blocks - T - bad;
    }
    return stop;
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = Map(s, block);
}

uint32_t BBMgr_Skip_Partition_Table::NumBlocksProgGet()
{
    const uint32_t room = m_dev_blocks - m_free_blocks;
    return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_Skip_Partition_Table::UpdateInfo(uint8_t* field, uint32_t value)
{
    field[0] = uint8_t(value);
    field[1] = uint8_t(value >> 8);
    field[2] = 0;
    field[3] = 0;
}

void BBMgr_Skip_Partition_Table::Field(uint8_t* page, uint32_t offset, uint32_t value) const
{
    // Fields laid out for larger pages than this device's are left out.
    if (uint64_t(offset) + 4 <= m_mainarea_sz_bytes) UpdateInfo(page + offset, value);
}

void BBMgr_Skip_Partition_Table::SectorCode(uint8_t* page, uint32_t sector) const
{
    if (512 * (sector + 1) > m_mainarea_sz_bytes || 16 * (sector + 1) > m_spare_sz_bytes) return;
    uint8_t msg[515];
    uint8_t* chunk = page + m_mainarea_sz_bytes + 16 * sector;
    std::memcpy(msg, page + 512 * sector, 512);
    std::memcpy(msg + 512, chunk, 3);
    Ecc_13B_BCH(msg, chunk + 3, 515);
}

void BBMgr_Skip_Partition_Table::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                             ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    const uint32_t T = m_dwDevPartitionSt[1], half = m_pages_per_blk / 2;
    if (block < T || block >= uint64_t(T) + kTableBlocks) return;
    const uint32_t q = (block - T) / 2;
    if (q == 3 && page / 2 + 3 * uint64_t(half) >= 236) return;  // past the chunks: the image's page
    const bool listPage = q == 3 && page % 2 == 0 && page / 2 + 3 * uint64_t(half) == 235;
    const uint64_t c = uint64_t(q) * half + page / 2;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_page_buf[s];
        std::memcpy(p, image, m_page_buf_bytes);
        if (page % 2 == 0) {
            for (uint32_t j = 0; j < 24; ++j) Field(p, 12 + 4 * j, Map(s, kFirstListed + 2 * j));
            for (uint32_t j = 0; j < 8; ++j) Field(p, 1208 + 4 * j, Map(s, m_data_start + 16 * c + 2 * j));
            Field(p, 1804, Map(s, 2 * (block / 2)));
            Field(p, 3284, m_good_blocks[s]);
            Field(p, 3288, m_bad_pair_blocks[s]);
            if (listPage) {
                Field(p, 2256, m_free_pairs[s]);
                for (uint32_t i = 0; i < m_free_pairs[s]; ++i)
                    Field(p, 2260 + 4 * i, Map(s, uint64_t(m_dev_blocks) - m_free_blocks + 2 * i));
                for (uint32_t i = 0; i < m_mainarea_sz_bytes / 512; ++i) SectorCode(p, i);
            } else {
                for (uint32_t i : {0u, 2u, 3u, 6u}) SectorCode(p, i);
            }
        } else {
            for (uint32_t j = 0; j < 8; ++j) Field(p, 16 + 4 * j, Map(s, m_data_start + 16 * c + 2 * j));
            SectorCode(p, 0);
        }
        data[s] = p;
    }
}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table()
{
    dbgprintf("BBMgr_Skip_Partition_Table: dtor\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_blk_map[s]);
        HostFree(m_page_buf[s]);
        m_blk_map[s] = nullptr;
        m_page_buf[s] = nullptr;
    }
}
