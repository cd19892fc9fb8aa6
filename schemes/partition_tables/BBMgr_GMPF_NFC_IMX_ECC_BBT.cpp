// Scheme "Generic MPF NFC_IMX_ECC & BBT" (ID 173): QMP partitions whose first Length blocks are
// programmed; the last used partition holds the table: the image's last block goes to the
// socket's highest good block of it, and its page 0, a placeholder table page in the image, is
// rebuilt per socket with the socket's bad blocks and the i.MX NFC Hamming code. An old main table
// replaces the factory marks at power-up.
#include <cstring>

#include "schemes/partition_tables/ImxNfcTable.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX_ECC_BBT";

bool Listed(const BadBlockMgr& m, uint32_t s, uint32_t block)
{
    return partition::BadInRange(m, s, block, block) != 0;
}
}  // namespace

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_ImxNfcTable {
public:
    using BBMgr_ImxNfcTable::BBMgr_ImxNfcTable;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_GMPF_NFC_IMX_ECC_BBT>(params);
    }

    bool BadBlocksReadNotify() override;
    void MapBlocks() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    uint32_t GetNumBlocksPreProg() override;
    int GetPreProgBlock(uint32_t index, uint32_t* block) override;

protected:
    const char* SchemeFile() const override { return kFile; }
    void PartitionsChecked(const char* file) override;
    mtd_bbt::Accept TableAccept() const override { return mtd_bbt::Accept::MainOnly; }
    bool TableSearchStopsWhenAllFound() const override { return false; }

private:
    static void TablePartitionMap(void* ctx, uint32_t s, uint32_t j);
    // The last used partition's data reach the last device block: its page 0 is the table.
    bool TableWritten() const;
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Generic MPF NFC_IMX_ECC & BBT",
    .BBUniqueID = 173,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kEndNote[] = {
    {.Name = "QMP Partition %d End",
     .Accepted = "the partition's last block, Start to 2047; -1 for an unused partition; other values stop "
                 "the job with 553. The last used partition (at least one) holds the table: where its data reach "
                 "block 2047, the image's page 0 there must be a placeholder table (\"Bbt0\", 01h, FFh at byte 512)",
     .Numbered = "1-16"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 173, .Options = kImxNfcOptionNotes<kEndNote>,
                                                   .Sample = partition::kQmpOnePartSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PartitionsChecked(const char* file)
{
    // Without a used partition there is no table partition to place the table in.
    if (m_part_count == 0) ExcErrorMsg(553, __LINE__, file, "No partition in use.");
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::TableWritten() const
{
    if (m_part_count == 0) return false;
    const uint32_t j = uint32_t(m_part_count - 1);
    return uint64_t(m_part_start[j]) + m_part_len[j] >= m_dev_blocks;
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    AlgDebugRead();
    if (m_alg_debug != 0)
        partition::PrintPartitionsAndMapping(*this, PartLayout(), &m_bad_in_part[0][0], kMaxParts,
                                             uint32_t(m_part_count), m_block_map,
                                             partition::SameBlockLine::Number);
    return false;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::MapBlocks()
{
    AlgDebugRead();
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    r.identity_fill = true;
    r.unwalked_part = m_part_count > 0 ? uint32_t(m_part_count - 1) : partition::kUnused;
    r.unwalked = &TablePartitionMap;
    r.unwalked_ctx = this;
    TablesBuild(r, kFile, uint32_t(m_part_count));
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::TablePartitionMap(void* ctx, uint32_t s, uint32_t j)
{
    auto* self = static_cast<BBMgr_GMPF_NFC_IMX_ECC_BBT*>(ctx);
    const uint32_t dev = self->m_dev_blocks;
    const uint32_t start = self->m_part_start[j], end = self->m_part_end[j];
    if (int32_t(end) <= int32_t(start) || end >= dev) return self->TablePartitionFail(s, j);
    // The main table: the highest good block of the partition.
    int64_t main = end;
    while (main >= int64_t(start) && Listed(*self, s, uint32_t(main))) --main;
    if (main < int64_t(start)) return self->TablePartitionFail(s, j);
    self->m_block_map[s][dev - 1] = uint32_t(main);
    if (uint32_t(main) != dev - 1)
        self->Log("Mapped socket: %d  BB/PP-table blocks to: %d ", int(4 - s), int(main));
    // The partition's data blocks stay where they are: a bad one would be programmed in place.
    const uint64_t dataEnd = uint64_t(start) + self->m_part_len[j];
    for (uint64_t l = start; l < dataEnd && l < dev; ++l)
        if (Listed(*self, s, uint32_t(l))) return self->TablePartitionFail(s, j);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                             uint8_t* data[4], ImagePageInfo& win)
{
    BBMgr_ImxNfcTable::PageDataGet(block, page, mode, data, win);
    if (page != 0 || block != m_dev_blocks - 1) return;
    const uint8_t* image = nullptr;
    for (int s = 0; s < 4 && image == nullptr; ++s) image = data[s];
    if (image == nullptr) return;
    for (uint8_t* p : m_bbt_page) std::memcpy(p, image, m_page_sz_bytes);
    // The placeholder: the image's own table page, signed where a table page carries its signature.
    const uint32_t n = HeaderAt();
    static constexpr uint8_t kPlaceholder[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    if (std::memcmp(m_bbt_page[0] + n, kPlaceholder, sizeof kPlaceholder) != 0) {
        Log("BB-TABLE not found in image.bin - %d", int(page));
        ExcErrorMsg(552, __LINE__, kFile, "Bbt0 Signature not found in image.bin");
    }
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        TableBytesBuild(s, m_bbt_page[s], mtd_bbt::Copy::Main);
        data[s] = m_bbt_page[s];
    }
}

uint32_t BBMgr_GMPF_NFC_IMX_ECC_BBT::GetNumBlocksPreProg()
{
    // Only a table block that takes image data goes first: outside the job the engine would
    // program it from an image that may not reach it.
    return TableWritten() ? 1 : 0;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(uint32_t, uint32_t* block)
{
    return PreProgBlockPost(m_dev_blocks - 1, block);
}
