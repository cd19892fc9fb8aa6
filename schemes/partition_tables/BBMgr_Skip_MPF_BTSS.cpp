// Scheme "Skip MPF BTSS" (ID 237): up to 16 QMP partitions with bad blocks skipped inside each, and
// two records for the target's boot software in the first pages of logical block 0 on every
// socket: the bad-block record (magic BA DD B1 0C, count, list, CRC-16) in pages 0 to 2 and the
// "STAT" record in page 3, each page with a 13-byte BCH code per 512-byte sector in its spare area.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/ByteOrder.h"
#include "bbm/PartitionMap.h"
#include "bbm/PartitionMapped.h"
#include "ecc/BchSector512.h"
#include "ecc/CrcMsbFirst.h"
#include "ose.h"

class BBMgr_MPF_BTTS : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MPF_BTTS>(params); }

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void MapBlocks() override;
    ~BBMgr_MPF_BTTS() override { dbgprintf("BBMgr_MPF_BTTS: dtor\n"); }

    // The record's CRC-16 (0x8005 from 0x4F4E) with its two bytes exchanged: stored most
    // significant byte first it reads low byte first.
    static uint16_t CalcCRC(const uint8_t* data, uint32_t length);
    // The BCH parity of four 512-byte sectors of `main` into spare bytes 4 + 14 i to 16 + 14 i.
    static void CalcECC(const uint8_t* main, uint8_t* spare);

    uint32_t m_part_attr[kMaxParts] = {};
    uint32_t m_work_size = 0;
    uint8_t* m_work = nullptr;

private:
    uint8_t* RecordPage(uint32_t s, uint32_t page) const { return m_work + (size_t(s) * 2 + page) * m_page_sz_bytes; }
    void RecordsBuild();
};

namespace {
constexpr const char* kFile = "BBMgr_Skip_MPF_BTSS";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip MPF BTSS",
                                                         .BBUniqueID = 237,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MPF_BTTS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 237, .Options = partition::kQmpAttributeKeyNotes,
                                                   .Sample = partition::kQmpAttributeKeyUnusedSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;


constexpr uint32_t kProgSectors = 1;
constexpr uint32_t kMainBytes = 2048;  // four 512-byte sectors; page B's CRC sits at 2020
constexpr uint32_t kSpareNeeded = 4 + 14 * 3 + 13;
constexpr uint8_t kMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr uint16_t kCrcInit = 0x4F4E;
}  // namespace

uint16_t BBMgr_MPF_BTTS::CalcCRC(const uint8_t* data, uint32_t length)
{
    const uint16_t c = ecc::Crc16Msb8005(kCrcInit, data, length);
    return uint16_t(c >> 8 | c << 8);
}

void BBMgr_MPF_BTTS::CalcECC(const uint8_t* main, uint8_t* spare)
{
    bch512::codeparams cp{};
    bch512::initialize_BCH(&cp, nullptr);
    for (uint32_t i = 0; i < 4; ++i) bch512::bch_compute_checks(&cp, main + 512 * i, spare + 4 + 14 * i);
}

void BBMgr_MPF_BTTS::Initialize()
{
    BadBlockMgr::Initialize();
    // The records are laid out for 2048-byte main areas with room for four codes in the spare area.
    if (m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes - m_mainarea_sz_bytes < kSpareNeeded)
        ExcErrorMsg(553, __LINE__, kFile, "Not supported NAND GEOMETRY ");
    partition::Layout l = PartLayout();
    l.attr = m_part_attr;
    partition::OptionsRead(*this, partition::kQmpKeysAttributeRequired, l, kFile);
    // Block 0 carries the records in every job.
    partition::SwitchOnDataBlocksOnly(*this, l, kFile);
    m_prog_api->SectorEnableSet(int(kProgSectors), 0, true);
    partition::UsedPartitionsCheck(*this, l, kFile);
    m_prog_api->SectorEnableApply();
    void* ws = nullptr;
    m_work_size = m_prog_api->WorkSpaceGet(&ws);
    m_work = static_cast<uint8_t*>(ws);
    if (m_work == nullptr || uint64_t(m_work_size) < uint64_t(MAX_SOCKET_NUM) * 2 * m_page_sz_bytes)
        ExcErrorMsg(545, __LINE__, kFile, "Work Space not large enough, check Database !!!");
    TablesAlloc(kFile);
}

void BBMgr_MPF_BTTS::MapBlocks()
{
    partition::MapBlocks(*this, PartLayout(), m_block_map, &m_bad_in_part[0][0], kMaxParts,
                         partition::ReserveText::Dut, kFile);
    // A block 0 that no partition covers keeps its records where the target reads them.
    for (auto* map : m_block_map)
        if (map[0] == kNoBlock) map[0] = 0;
}

bool BBMgr_MPF_BTTS::BadBlocksReadNotify()
{
    const bool stop = BBMgr_PartitionMapped::BadBlocksReadNotify();
    RecordsBuild();
    return stop;
}

void BBMgr_MPF_BTTS::RecordsBuild()
{
    std::memset(m_work, 0xFF, m_work_size);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // No more entries than the framework keeps before it fails the socket, and never past the
        // page.
        const uint32_t n = std::min({partition::ListedCount(*this, s), m_blk_bad_max, (kMainBytes - 8) / 2});
        uint8_t* a = RecordPage(s, 0);
        std::memcpy(a, kMagic, 4);
        bbm::PutBE16(a + 4, n);
        for (uint32_t k = 0; k < n; ++k) bbm::PutBE16(a + 6 + 2 * k, m_bb_list[s][k].block & 0xFFFFu);
        bbm::PutBE16(a + 6 + 2 * n, CalcCRC(a, 6 + 2 * n));

        uint8_t* b = RecordPage(s, 1);
        std::memcpy(b, "STAT", 4);
        bbm::PutBE16(b + 4, n);
        bbm::PutBE16(b + 6, 1);
        bbm::PutBE16(b + 8, 1);
        std::memset(b + 10, 0, 6);
        std::memset(b + 1266, 0, 4);
        bbm::PutBE16(b + 2020, CalcCRC(b, 2020));

        CalcECC(a, a + m_mainarea_sz_bytes);
        CalcECC(b, b + m_mainarea_sz_bytes);
    }
}

void BBMgr_MPF_BTTS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    if (block != 0 || page > 3 || m_work == nullptr) {
        BBMgr_PartitionMapped::PageDataGet(block, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = RecordPage(s, page == 3 ? 1 : 0);
}
