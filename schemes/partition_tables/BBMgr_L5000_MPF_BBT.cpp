// Scheme "L5000 Multiple Partition style" (ID 117): up to 16 SMP partitions that skip their own bad
// blocks, and the last logical block of the device kept for the loader's two pages: a fixed
// signature page (page 0) and each socket's bad-block table page (page 1), both in chunks of 512
// data bytes followed by a 7-byte BCH-4 code. The two pages go to the highest good block of the
// last four; a socket with four bad blocks in a row fails.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"
#include "ecc/EccBch4.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_L5000_MPF_BBT";
constexpr uint32_t kReadOp = 6;  // operation code of the failures found after the scan
constexpr uint32_t kParts = 16;

// The page both formats are laid out for: 2048 main and 64 spare bytes.
constexpr uint32_t kMainBytes = 2048, kSpareBytes = 64, kPageBytes = kMainBytes + kSpareBytes;
constexpr uint32_t kChunk = 519;  // 512 data bytes and their code
constexpr uint32_t kChunkData = 512;
constexpr uint32_t kTailAt = 2076;  // the last piece: 29 bytes and their code at 2105
constexpr uint32_t kTailData = 29;
constexpr uint32_t kCodeBytes = 7;
constexpr uint32_t kTableBlocks = 1024;  // blocks the table page has room for: 256 per chunk
constexpr uint8_t kBadMark = 0x3F;
constexpr uint8_t kTag[4] = {0xBB, 0xBB, 0xAC, 0xAC};
constexpr uint32_t kSigTagAt = 28, kTableTagAt = 2084;
constexpr uint32_t kTableCandidates = 4;  // the pages go to one of the last four blocks

// The signature page's codes: of 512 bytes with byte 3 = 00 and 28-31 = BB BB AC AC, of 512 erased
// bytes, and of the 29 erased bytes at the end.
constexpr uint8_t kSigCode0[kCodeBytes] = {0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0};
constexpr uint8_t kErasedChunkCode[kCodeBytes] = {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80};
constexpr uint8_t kErasedTailCode[kCodeBytes] = {0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0};
// The code of the table page's last piece, which holds BB BB AC AC at 2084.
constexpr uint8_t kTableTailCode[kCodeBytes] = {0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90};

std::unique_ptr<uint8_t[]> PageTake()
{
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[kPageBytes]);
    if (p == nullptr) BadBlockMgr::AllocFailed("the L5000 pages", __LINE__, kFile);
    return p;
}

// All 48 keys must be there; partitions in order, each inside its own span.
constexpr partition::KeySet kKeys = {
    .prefix = "SMP",
    .first_number = 1,
    .count = kParts,
    .mandatory = true,
    .unit = partition::Unit::Blocks,
    .checks = partition::kCheckEndInside | partition::kCheckLength | partition::kCheckOverlap};

class BBMgr_L5000_MPF_BBT : public BBMgr_PartitionMapped<BBMgr_Qualcomm, kParts> {
public:
    explicit BBMgr_L5000_MPF_BBT(const BB_SCHEME_PARAMS& p) : BBMgr_PartitionMapped(p)
    {
        dbgprintf("BBMgr_L5000_MPF_BBT: ctor\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return PoolConstruct<BBMgr_L5000_MPF_BBT>(p); }
    ~BBMgr_L5000_MPF_BBT() override { dbgprintf("BBMgr_L5000_MPF_BBT: dtor\n"); }

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void MapBlocks() override;

    // The five codes of a page in place.
    static void MakeSpare(uint8_t* page);
    void SwapEndianBuff(uint8_t* buffer, uint32_t n) { BBMgr_SwapEndian(buffer, n, nullptr, 16); }

    uint32_t m_part_gap[kParts] = {};
    std::unique_ptr<uint8_t[]> m_sig_page;
    std::unique_ptr<uint8_t[]> m_bbt_page[MAX_SOCKET_NUM];

private:
    void TablePageBuild(uint32_t s);
    // The block for the two pages on socket s: the highest good one from D - 1 down; false when it
    // lies below the last four blocks or a data block of a partition goes there too.
    bool TableBlockChoose(uint32_t s);
    bool SocketFail(uint32_t s, const char* text);
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "L5000 Multiple Partition style",
                                                         .BBUniqueID = 117,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_L5000_MPF_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(partition::KeyNotes<kKeys>::kNotes, partition::kMarkOptionNotes);
// Partition 1 on blocks 0-5 with 4 image blocks, the others unused: a sample that runs here.
constexpr BadBlockMgr::BB_OPTION_SAMPLE kSample[] = {
    {"SMP Partition %d Start", 0xFFFFFFFFu}, {"SMP Partition %d End", 0xFFFFFFFFu}, {"SMP Partition %d Length", 0xFFFFFFFFu},
    {"SMP Partition 1 Start", 0},           {"SMP Partition 1 End", 5},           {"SMP Partition 1 Length", 4}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 117, .Options = kOptions, .Sample = kSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

void BBMgr_L5000_MPF_BBT::MakeSpare(uint8_t* page)
{
    for (uint32_t k = 0; k < 4; ++k)
        l5000::CalculateECC(page + kChunk * k + kChunkData, page + kChunk * k, kChunkData);
    l5000::CalculateECC(page + kTailAt + kTailData, page + kTailAt, kTailData);
    dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : MakeSpare\n");
}

void BBMgr_L5000_MPF_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_L5000_MPF_BBT: Initialize\n");
    // Both pages have fixed offsets in a 2048 + 64 byte page, and the descriptor is sized by it.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");

    if (m_sig_page == nullptr) {
        m_sig_page = PageTake();
        uint8_t* p = m_sig_page.get();
        std::memset(p, 0xFF, kPageBytes);
        p[3] = 0x00;
        std::memcpy(p + kSigTagAt, kTag, sizeof kTag);
        std::memcpy(p + kChunkData, kSigCode0, kCodeBytes);
        for (uint32_t k = 1; k < 4; ++k)
            std::memcpy(p + kChunk * k + kChunkData, kErasedChunkCode, kCodeBytes);
        std::memcpy(p + kTailAt + kTailData, kErasedTailCode, kCodeBytes);
        dbgprintf("Write the signature in the 1st page of the last block.\n");
        if (m_dev_word_size == 2) SwapEndianBuff(p, kPageBytes);
    }
    for (auto& page : m_bbt_page) {
        if (page != nullptr) continue;
        page = PageTake();
        std::memset(page.get(), 0xFF, kPageBytes);
        std::memcpy(page.get() + kTableTagAt, kTag, sizeof kTag);
        std::memcpy(page.get() + kTailAt + kTailData, kTableTailCode, kCodeBytes);
    }
    dbgprintf("Write the signature in the 2nd page of the last block.\n");

    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    partition::SwitchOffGaps(*this, PartLayout(), m_part_gap);
    BlockSectorSet(m_dev_blocks - 1, true);
    m_prog_api->SectorEnableApply();
    TablesAlloc(kFile);
    DescriptorFromOptionsBuild(m_spare_sz_bytes, kFile);
}

void BBMgr_L5000_MPF_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                      ImagePageInfo& win)
{
    BBMgr_PartitionMapped::PageDataGet(block, page, mode, data, win);
    if (block != m_dev_blocks - 1 || page > 1) return;
    if (page == 0) {
        mode = DATA_MODE_ALL_DUTS;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_sig_page.get();
        dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 1st page\n");
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_bbt_page[s].get();
    dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 2nd page\n");
}

bool BBMgr_L5000_MPF_BBT::SocketFail(uint32_t s, const char* text)
{
    m_prog_api->Post2EvtLog(text);
    return !m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
}

bool BBMgr_L5000_MPF_BBT::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_L5000_MPF_BBT: BadBlocksReadNotify\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    char text[80];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t listed = partition::ListedCount(*this, s);
        for (uint32_t i = 3; i < listed; ++i) {
            const uint32_t b = m_bb_list[s][i].block;
            if (m_bb_list[s][i - 1].block + 1 != b || m_bb_list[s][i - 2].block + 2 != b ||
                m_bb_list[s][i - 3].block + 3 != b)
                continue;
            std::snprintf(text, sizeof text, "There are 4 bad blocks straight on SKT %d \n",
                          int(SocketNumChange(s + 1)));
            if (SocketFail(s, text)) stop = true;
            break;
        }
    }
    if (stop) return true;
    MapBlocks();
    return false;
}

void BBMgr_L5000_MPF_BBT::TablePageBuild(uint32_t s)
{
    uint8_t* p = m_bbt_page[s].get();
    std::memset(p, 0xFF, kPageBytes);
    const uint32_t listed = partition::ListedCount(*this, s);
    bool beyond = false;
    for (uint32_t i = 0; i < listed; ++i) {
        const uint32_t b = m_bb_list[s][i].block;
        if (b < kTableBlocks) {
            p[kChunk * (b / 256) + 2 * (b % 256) + 1] = kBadMark;
        } else if (!beyond && uint64_t(b) + kTableCandidates < m_dev_blocks) {
            // The target would take a block the table cannot name as good. The last four blocks
            // are the pages' own, which the loader searches for the signature.
            beyond = true;
            char text[80];
            std::snprintf(text, sizeof text, "Bad block %d on SKT %d is beyond the bad block table \n",
                          int(b), int(SocketNumChange(s + 1)));
            SocketFail(s, text);
        }
    }
    std::memcpy(p + kTableTagAt, kTag, sizeof kTag);
    MakeSpare(p);
    if (m_dev_word_size == 2) SwapEndianBuff(p, kPageBytes);
}

bool BBMgr_L5000_MPF_BBT::TableBlockChoose(uint32_t s)
{
    const uint32_t last = m_dev_blocks - 1;
    const uint32_t listed = partition::ListedCount(*this, s);
    uint32_t choice = last;
    for (uint32_t i = listed; i > 0; --i)
        if (m_bb_list[s][i - 1].block == choice && choice > 0) --choice;
    uint32_t* map = m_block_map[s];
    map[last] = choice;
    if (last - choice >= kTableCandidates) return false;
    // A data block that the walk sent to the same device block would be overwritten.
    for (uint32_t j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j)) continue;
        for (uint64_t k = m_part_start[j]; k < uint64_t(m_part_start[j]) + m_part_len[j] && k < last; ++k)
            if (map[k] == choice) return false;
    }
    return true;
}

void BBMgr_L5000_MPF_BBT::MapBlocks()
{
    dbgprintf("BBMgr_L5000_MPF_BBT: MapBlocks\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) TablePageBuild(s);
    TablesBuild(partition::WalkRules{}, kFile);
    char text[80];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (TableBlockChoose(s)) continue;
        std::snprintf(text, sizeof text, "There is no block for the bad block table on SKT %d. \n",
                      int(SocketNumChange(s + 1)));
        SocketFail(s, text);
    }
}
}  // namespace
