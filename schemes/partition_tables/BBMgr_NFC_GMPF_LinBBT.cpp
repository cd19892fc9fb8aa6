// Scheme "Multi-Partition w NFC an BBT" (ID 160): QMP partitions with only their data blocks in the
// job, and page 0 of every block of the highest used partition (the table partition) carrying a
// one-sector MTD-style table of the socket's bad blocks with the NFC Reed-Solomon code. The tables
// are built after every scan; the scheme never reads one back.
#include "ecc/EccNfcRs.h"
#include "ose.h"
#include "schemes/partition/QmpCopy.h"
#include "schemes/partition_tables/MtdBbt.h"

namespace {
constexpr const char* kFile = "BBMgr_NFC_GMPF_LinBBT";
constexpr const char* kNoMemory = "No Enough memory allocated\n";

constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::DataOnly,
                                         .text = partition::ReserveText::Dut,
                                         // Two image blocks never share a device block; unused
                                         // partitions may lie between used ones.
                                         .checks = partition::kCheckEndInside | partition::kCheckUsedOrder |
                                                   partition::kCheckUsedLength | partition::kCheckUsedOverlap,
                                         .dtor_text = "BBMgr_NFC_GMPF_LinBBT: dtor\n",
                                         .alloc_text = kNoMemory};

void NfcSectorCode(const uint8_t* sector, uint8_t out[9])
{
    NfcRsCode(sector, out);
}

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_QmpCopy, public MtdBbt {
public:
    explicit BBMgr_NFC_GMPF_LinBBT(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_NFC_GMPF_LinBBT>(params); }
    ~BBMgr_NFC_GMPF_LinBBT() override
    {
        BbtFree();
        delete[] m_nfc_bbmark;
        m_nfc_bbmark = nullptr;
    }

    void Initialize() override
    {
        BBMgr_QmpCopy::Initialize();
        BbtAlloc(kFile, false);
    }
    // The socket's table entry; a block no partition maps raises 40 for a socket in the operation
    // (the others get the block itself as a stand-in).
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void MapBlocks() override
    {
        dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
        BBMgr_QmpCopy::MapBlocks();
    }
    int FillBadBlocksWithZeros() override { return 1; }
    bool HasSpecialBBmark() override { return m_nfc_bbmark != nullptr; }
    uint16_t* GetSpecialBBmark() override { return m_nfc_bbmark; }

    BadBlockMgr& BbtMgr() override { return *this; }
    const BadBlockMgr& BbtMgr() const override { return *this; }
    const mtd_bbt::Format& BbtFormat() const override { return kFormat; }

    uint32_t m_bbt_start_block = 0;  // Start of the table partition; m_dev_blocks for none
    uint16_t* m_nfc_bbmark = nullptr;

protected:
    void PartitionsRead() override;
    void DescriptorBuild() override;

private:
    static constexpr mtd_bbt::Format kFormat = {.place = mtd_bbt::SectorPlacement(1),
                                                .header = {512, {0x01, 0xFF, 0xFF}, 3, 2},
                                                .alloc_text = kNoMemory};
    static constexpr mtd_bbt::SectorCoding kCoding = {&NfcSectorCode, 1, nullptr, mtd_bbt::Swap16::Header};
};

void BBMgr_NFC_GMPF_LinBBT::PartitionsRead()
{
    m_bbt_start_block = m_dev_blocks;
    for (uint32_t j = 0; j < kMaxParts; ++j) {
        if (m_part_start[j] == partition::kUnused) continue;
        // A used partition must say where it ends: an End of -1 escapes every other check.
        if (m_part_end[j] == partition::kUnused)
            ExcErrorMsg(553, __LINE__, kFile, "Partition End Address exceeds device size.");
        m_bbt_start_block = m_part_start[j];
    }
    // Only one partition: no table partition.
    if (m_bbt_start_block == m_part_start[0]) m_bbt_start_block = m_dev_blocks;
}

void BBMgr_NFC_GMPF_LinBBT::DescriptorBuild()
{
    if (m_nfc_bbmark == nullptr) m_nfc_bbmark = NfcMarkDescriptorNew(m_dev_word_size, kFile, kNoMemory);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    if (block >= m_dev_blocks) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t v = m_block_map[s] != nullptr ? m_block_map[s][block] : kNoBlock;
        if (v < m_dev_blocks) {
            phys[s] = v;
            continue;
        }
        if ((active & (1u << s)) != 0) ExcErrorMsg(40, __LINE__, kFile, nullptr);
        phys[s] = block;
    }
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                        ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    BBMgr_QmpCopy::PageDataGet(block, page, mode, data, win);
    if (block < m_bbt_start_block || page != 0) return;
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", int(block), int(page));
    // A socket the tables leave out of the block keeps no data.
    if (mode == DATA_MODE_ALL_DUTS)
        for (int s = 1; s < 4; ++s) data[s] = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        if (data[s] != nullptr) data[s] = m_bbt_page[s];
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()
{
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_bbt_page[s] == nullptr) continue;
        BbtSectorPageBuild(s, m_bbt_page[s], mtd_bbt::Copy::Main, kCoding, nullptr, kFile);
        dbgprintf("\n ECC for Socket# %d: ", int(4 - s));
        for (uint32_t k = 0; k < 9; ++k) dbgprintf("%02X ", m_bbt_page[s][mtd_bbt::kCodeAt + k]);
        dbgprintf("\n");
    }
    dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    MapBlocks();
    return false;
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Multi-Partition w NFC an BBT",
                                                         .BBUniqueID = 160,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_NFC_GMPF_LinBBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr partition::KeySet kKeys = BBMgr_QmpCopy::KeysOf(kRules);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 160,
                                                 .Options = partition::KeyNotes<kKeys>::kNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
