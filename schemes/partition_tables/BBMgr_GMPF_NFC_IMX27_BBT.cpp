// Scheme "Generic MPF IMX27 BBT" (ID 270): QMP partitions whose first Length blocks are
// programmed, and the last four device blocks kept for the tables: per socket "Bbt0" on the highest
// good one and its mirror "1tbB" on the next good one below, both generated with the socket's bad
// blocks and the i.MX NFC Hamming code. A table found at power-up (a mirror only while the socket
// has none) replaces the factory marks.
#include <cstring>

#include "schemes/partition_tables/ImxNfcTable.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX27_BBT";
constexpr uint32_t kReadOp = 6;                 // operation code of failures found at power-up
constexpr uint32_t kReservedFailData = 0x5555;  // data word of a socket short of table blocks
constexpr uint32_t kReserved = 4;               // the last blocks kept for the two tables
}  // namespace

class BBMgr_GMPF_NFC_IMX27_BBT : public BBMgr_ImxNfcTable {
public:
    using BBMgr_ImxNfcTable::BBMgr_ImxNfcTable;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_GMPF_NFC_IMX27_BBT>(params);
    }

    bool BadBlocksReadNotify() override;
    void MapBlocks() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    // Two: the main table's block, then the mirror's.
    uint32_t GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(uint32_t index, uint32_t* block) override;

protected:
    const char* SchemeFile() const override { return kFile; }
    void PartitionsChecked(const char* file) override;
    void TableSetUp() override;
    mtd_bbt::Accept TableAccept() const override { return mtd_bbt::Accept::MirrorWhileNone; }
    bool TableSearchStopsWhenAllFound() const override { return true; }
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Generic MPF IMX27 BBT",
    .BBUniqueID = 270,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_GMPF_NFC_IMX27_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kEndNote[] = {
    {.Name = "QMP Partition %d End",
     .Accepted = "the partition's last block, Start to 2043 (blocks 2044-2047 hold the tables); -1 for an unused "
                 "partition (at least one is used); other values stop the job with 553",
     .Numbered = "1-16"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 270, .Options = kImxNfcOptionNotes<kEndNote>,
                                                   .Sample = partition::kQmpOnePartSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

void BBMgr_GMPF_NFC_IMX27_BBT::PartitionsChecked(const char* file)
{
    // The reserved blocks stay outside every partition (and there is no table without a partition).
    const uint32_t dev = m_dev_blocks;
    if (m_part_count == 0 || dev <= kReserved || m_part_end[m_part_count - 1] > dev - kReserved - 1)
        ExcErrorMsg(553, __LINE__, file, "There are no enough blocks for BBTs.");
}

void BBMgr_GMPF_NFC_IMX27_BBT::TableSetUp()
{
    const uint32_t dev = m_dev_blocks;
    m_prog_api->SectorEnableSet(1, dev - 1, true);
    m_prog_api->SectorEnableSet(1, dev - 2, true);
    m_prog_api->SectorEnableApply();
}

bool BBMgr_GMPF_NFC_IMX27_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    AlgDebugRead();
    if (m_alg_debug == 0) return false;
    const uint16_t active = ActiveDUTMaskGet();
    for (int s = 3; s >= 0; --s) {
        if ((active & (1u << s)) == 0) continue;
        for (int32_t p = 0; p < m_part_count; ++p) PrintPartitionTable(uint32_t(s), uint32_t(p));
    }
    return false;
}

void BBMgr_GMPF_NFC_IMX27_BBT::MapBlocks()
{
    AlgDebugRead();
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    r.identity_fill = true;
    TablesBuild(r, kFile, uint32_t(m_part_count));

    const uint32_t dev = m_dev_blocks;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The main table on the highest good reserved block, the mirror on the next one below.
        uint32_t placed[2] = {0, 0};
        uint32_t k = 0;
        for (uint32_t j = dev - 1; j > dev - kReserved - 1 && k < 2; --j)
            if (partition::BadInRange(*this, s, j, j) == 0) placed[k++] = j;
        if (k > 0) m_block_map[s][dev - 1] = placed[0];
        if (k == 2) {
            m_block_map[s][dev - 2] = placed[1];
            Log("SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", int(4 - s), int(dev - 1),
                int(placed[0]), int(dev - 2), int(placed[1]));
            continue;
        }
        Log("Too many bad (%d) blocks in BBTs reserved blocks on DUT%d", int(kReserved - k),
            int(SocketNumChange(s + 1)));
        m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), kReserved - k,
                                     uint16_t(kReservedFailData));
    }
}

void BBMgr_GMPF_NFC_IMX27_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                           ImagePageInfo& win)
{
    BBMgr_ImxNfcTable::PageDataGet(block, page, mode, data, win);
    if (block < m_dev_blocks - 2) return;
    if (page != 0) {
        // Only page 0 of the table blocks is written.
        mode = DATA_MODE_ALL_DUTS;
        for (int s = 0; s < 4; ++s) data[s] = nullptr;
        return;
    }
    const mtd_bbt::Copy copy = block == m_dev_blocks - 1 ? mtd_bbt::Copy::Main : mtd_bbt::Copy::Mirror;
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_bbt_page[s], 0xFF, m_page_buf_bytes);
        TableBytesBuild(s, m_bbt_page[s], copy);
        data[s] = m_bbt_page[s];
    }
}

int BBMgr_GMPF_NFC_IMX27_BBT::GetPreProgBlock(uint32_t index, uint32_t* block)
{
    return PreProgBlockPost(m_dev_blocks - 1 - (index < 2 ? index : 1), block);
}
