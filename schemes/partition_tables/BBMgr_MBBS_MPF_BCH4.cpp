// Scheme "Multi bad block scheme multi partition style" (ID 249): partitions 0 to BBS 0 kept in
// place in groups of blocks (the target's boot ROM reads U-Boot from groups), the others skip bad
// blocks inside the partition, and an MTD-style table per socket whose copies move down from
// "BB-Table location" past bad blocks. The table page holds each 512-byte sector followed by its
// 4-bit BCH parity, and its version byte counts the programmings of a device that had a table.
#include <cstdio>
#include <cstring>

#include "bbm/PageUtil.h"
#include "ecc/EccBch4.h"
#include "ose.h"
#include "schemes/partition_tables/MbbsPartitions.h"
#include "schemes/partition_tables/MtdBbt.h"

namespace {
constexpr const char* kFile = "BBMgr_MBBS_MPF_BCH4";
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytes = 64;  // the layout below fills 2112 bytes
constexpr uint32_t kSector = 512;
constexpr uint32_t kParity = 8;
constexpr uint32_t kSectors = 4;
constexpr uint32_t kParityAt = 2048;  // logical page: the four parities from here
constexpr uint32_t kTailAt = 2080;    // both pages: bytes 2080-2111 in place
constexpr uint32_t kSigAt = 2104;
constexpr uint32_t kVersionAt = 2108;
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kReadOp = 6;

class BBMgr_MBBS_MPF_BCH4 : public BBMgr_MbbsPartitions {
public:
    using BBMgr_MbbsPartitions::BBMgr_MbbsPartitions;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MBBS_MPF_BCH4>(params); }
    ~BBMgr_MBBS_MPF_BCH4() override;

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void MapBlocks() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return int(m_bbt_reserved); }
    bool BB_GetBadBlockInfo(uint8_t* info) override;

    // Sector s at 520 s, its parity at 520 s + 512, bytes 2080-2111 in place.
    void ConvertLogicPageToPhysicalPage(const uint8_t* logical, uint8_t* physical);
    void ConvertPhysicalPageToLogicPage(const uint8_t* physical, uint8_t* logical);
    // Every socket's next table page: version + 1 over a table read back (with the bad blocks
    // found since), or a new table of the socket's bad blocks with version 0xFF; the init option
    // sets the version.
    void CreateBBT();

    uint8_t* m_good_required = nullptr;
    uint32_t m_bbt_location = 0;
    uint32_t m_bbt_reserved = 4;
    uint32_t m_uboot_group = 3;
    uint32_t m_bbt_init_version = 0;
    uint8_t m_bbt_reset_version = 0;
    uint8_t* m_bbt_logical[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_bbt_physical[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t m_BBTExist = 0;
    uint8_t m_bbt_read = 0;  // sockets whose table was accepted at the last scan

private:
    // Adds a block to socket s's bad-block list (ascending, once, as the framework keeps it).
    void ListAdd(uint32_t s, uint32_t block);
    bool SocketEnabled(uint32_t s) { return m_prog_api->SocketStatusGet(int(4 - s)) == SKT_ENABLE; }
};

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4()
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n");
    HostFree(m_good_required);
    bbm::HostPagesFree(*this, m_bbt_logical);
    bbm::HostPagesFree(*this, m_bbt_physical);
}

void BBMgr_MBBS_MPF_BCH4::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareBytes)
        ExcErrorMsg(553, __LINE__, kFile, "This BBM only support large page device.");
    if (m_dev_blocks > 4 * m_mainarea_sz_bytes) ExcErrorMsg(553, __LINE__, kFile, "BBTable format is wrong.");
    MbbsPartitionsRead(kFile, true);
    MbbsBoundaryRead(0, kFile);
    dbgprintf("BBS %d End block 0x%X\n", 0, unsigned(m_bbs_part[0]));

    m_uboot_group = 3;
    m_prog_api->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &m_uboot_group);
    if (m_uboot_group == 0)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"MBBS BCH4: Blocks Group for U-Boot\"");
    const uint32_t uboot = m_bbs_part[0];
    if (Defined(uboot) && m_part_len[uboot] % m_uboot_group != 0)
        ExcErrorMsg(553, __LINE__, kFile, "U-Boot Size must be multiple of Blocks Group.");
    dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", int(m_uboot_group));

    uint32_t v = 0;
    const bool given = m_prog_api->SFValueGet("MBBS BCH4: BB-Table Init Version", &v);
    m_bbt_init_version = v;
    dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", int(m_bbt_init_version));
    m_bbt_reset_version = (given && v != 0) ? 1 : 0;
    if (m_bbt_reset_version != 0) dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", int(m_bbt_reset_version));

    MbbsSwitchOff();

    m_bbt_location = m_dev_blocks - 1;
    m_bbt_reserved = 4;
    m_prog_api->SFValueGet("BB-Table location", &m_bbt_location);
    m_prog_api->SFValueGet("BB-Table reserved block number", &m_bbt_reserved);
    dbgprintf("BB-Table location %d\n", int(m_bbt_location));
    dbgprintf("BB-Table reserved block number %d\n", int(m_bbt_reserved));
    if (m_bbt_location >= m_dev_blocks || m_bbt_reserved < 2 || m_bbt_reserved - 1 > m_bbt_location)
        ExcErrorMsg(553, __LINE__, kFile, "BB-Table location or reserved block number error.");

    for (uint32_t b : {m_dev_blocks - 1, m_dev_blocks - 2}) {
        if (m_prog_api->SectorEnableGet(1, b))
            bbm::EventLine(*this, "Warning: BBT reserved block %d may be replaced with BBT information!\n", int(b));
        m_prog_api->SectorEnableSet(1, b, true);
        m_prog_api->SectorEnableApply();
    }

    MbbsTablesAlloc(kFile);
    for (uint32_t s = 0; s < kSockets; ++s)
        for (uint8_t** p : {&m_bbt_logical[s], &m_bbt_physical[s]})
            if (*p == nullptr) *p = bbm::HostPageAlloc(*this, m_page_sz_bytes, 0xFF, "the table pages", __LINE__, kFile);
    if (m_good_required == nullptr)
        m_good_required = bbm::HostPageAlloc(*this, m_dev_blocks, 0, "the good block list", __LINE__, kFile);
    std::memset(m_good_required, 0, m_dev_blocks);

    bbm::EventLine(*this, "Good block information start");
    for (uint32_t k = 0;; ++k) {
        char key[40];
        std::snprintf(key, sizeof key, "Good Block %u number", unsigned(k));
        uint32_t b = 0;
        if (!m_prog_api->SFValueGet(key, &b)) break;
        if (b < m_dev_blocks) m_good_required[b] = 1;
        if (k < 20) bbm::EventLine(*this, "%d. block %d must be good", int(k), int(b));
        if (k == 20) bbm::EventLine(*this, "Only 20 items listed");
    }
    bbm::EventLine(*this, "Good block information end");
}

void BBMgr_MBBS_MPF_BCH4::ListAdd(uint32_t s, uint32_t block)
{
    BadBlkTable* list = m_bb_list[s];
    if (list == nullptr) return;
    const uint32_t n = partition::ListedCount(*this, s);
    uint32_t at = 0;
    while (at < n && list[at].block < block) ++at;
    if (at < n && list[at].block == block) return;
    ++m_bb_found[s];
    if (n > m_blk_bad_max) return;  // the list is full, as the framework keeps it
    std::memmove(&list[at + 1], &list[at], size_t(n - at) * sizeof(BadBlkTable));
    list[at] = {block, 0};
    m_bb_listed[s] = n + 1;
}

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify()
{
    // A socket whose table was read keeps the table's bad blocks even when the scan came from the
    // factory marks (another socket had no table): a programmed device may have lost their marks.
    for (uint32_t s = 0; s < kSockets; ++s) {
        if ((m_bbt_read & (1u << s)) == 0) continue;
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            if (mtd_bbt::CodeBad(m_bbt_logical[s][b / 4], b % 4)) ListAdd(s, b);
    }
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    uint8_t failed = 0;
    for (uint32_t s = 0; s < kSockets; ++s) {
        FlagsBuild(s);
        const uint32_t listed = partition::ListedCount(*this, s);
        for (uint32_t k = 0; k < listed; ++k) {
            const uint32_t b = m_bb_list[s][k].block;
            if (b >= m_dev_blocks || m_good_required == nullptr || m_good_required[b] == 0) continue;
            bbm::EventLine(*this, "Dut %d found bad block at %d", int(s), int(b));
            failed = uint8_t(failed | (1u << s));
            break;
        }
    }
    if (failed != 0 && !m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), failed, 0, 0xFF))
        return true;
    MapBlocks();
    CreateBBT();
    return false;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks()
{
    SkipPartitionsMap(m_bbs_part[0] + 1, kFile);
    const uint32_t dev = m_dev_blocks;
    for (uint32_t s = 0; s < kSockets; ++s) {
        FlagsBuild(s);
        for (uint32_t j = 0; j <= m_bbs_part[0] && j < kMaxParts; ++j) {
            if (!Defined(j) || KeepPlaceWalk(s, j, m_uboot_group, false)) continue;
            partition::ReserveFail(*this, s, j, partition::ReserveText::Skt);
            break;
        }
        // The table copies: the first two good blocks from the location downwards.
        uint32_t* map = m_block_map[s];
        map[dev - 1] = map[dev - 2] = kNoBlock;
        uint32_t found = 0;
        for (uint32_t k = 0; k < m_bbt_reserved && found < 2; ++k) {
            const uint32_t b = m_bbt_location - k;
            if (m_bad_flag[s][b] != 0) continue;
            map[found == 0 ? dev - 1 : dev - 2] = b;
            ++found;
        }
        if (found == 0) {
            bbm::EventLine(*this, "Not enough blocks to store BBTable on SKT %d \n", int(SocketNumChange(s + 1)));
            m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
            continue;
        }
        // A copy on a block that a partition's block also reaches would overwrite its data.
        TableClashCheck(s, map[dev - 1], map[dev - 2], dev - 2);
    }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT()
{
    for (uint32_t s = 0; s < kSockets; ++s) {
        uint8_t* l = m_bbt_logical[s];
        if (l == nullptr) continue;
        l[kVersionAt] = uint8_t(l[kVersionAt] + 1);
        const bool read = (m_bbt_read & (1u << s)) != 0;
        if (!read) {
            std::memset(l, 0xFF, m_page_sz_bytes);
        } else {
            // The table bytes and the version stay; the rest of the layout is erased.
            std::memset(l + kMainBytes, 0xFF, kSigAt - kMainBytes);
            std::memset(l + kVersionAt + 1, 0xFF, kPageBytes - kVersionAt - 1);
        }
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            if (m_bad_flag[s] != nullptr && m_bad_flag[s][b] != 0)
                l[b / 4] = uint8_t(l[b / 4] & mtd_bbt::kBlockMask[b & 3]);
        if (m_bbt_reset_version != 0) l[kVersionAt] = uint8_t(m_bbt_init_version);
        dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", int(s), int(l[kVersionAt]));
        if (!read) dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", int(s));
    }
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(const uint8_t* logical, uint8_t* physical)
{
    if (logical == nullptr || physical == nullptr)
        ExcErrorMsg(553, __LINE__, kFile, "ConvertLogicPageToPhysicalPage() Parameter error");
    for (uint32_t s = 0; s < kSectors; ++s) {
        std::memcpy(physical + (kSector + kParity) * s, logical + kSector * s, kSector);
        std::memcpy(physical + (kSector + kParity) * s + kSector, logical + kParityAt + kParity * s, kParity);
    }
    std::memcpy(physical + kTailAt, logical + kTailAt, kPageBytes - kTailAt);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(const uint8_t* physical, uint8_t* logical)
{
    if (logical == nullptr || physical == nullptr)
        ExcErrorMsg(553, __LINE__, kFile, "ConvertPhysicalPageToLogicPage() Parameter error");
    for (uint32_t s = 0; s < kSectors; ++s) {
        std::memcpy(logical + kSector * s, physical + (kSector + kParity) * s, kSector);
        std::memcpy(logical + kParityAt + kParity * s, physical + (kSector + kParity) * s + kSector, kParity);
    }
    std::memcpy(logical + kTailAt, physical + kTailAt, kPageBytes - kTailAt);
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                      ImagePageInfo& win)
{
    const uint32_t dev = m_dev_blocks;
    if (block != dev - 1 && block != dev - 2) return BBMgr_MbbsPartitions::PageDataGet(block, page, mode, data, win);
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (page != 0) {
        // The table blocks hold only their table page.
        mode = DATA_MODE_ALL_DUTS;
        for (uint32_t s = 0; s < kSockets; ++s) data[s] = nullptr;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const uint8_t* sig = block == dev - 1 ? mtd_bbt::kSigMain : mtd_bbt::kSigMirror;
    for (uint32_t s = 0; s < kSockets; ++s) {
        // A copy without a good block on the socket is not written there.
        if (m_block_map[s] == nullptr || m_block_map[s][block] >= dev) {
            data[s] = nullptr;
            continue;
        }
        uint8_t* l = m_bbt_logical[s];
        std::memcpy(l + kSigAt, sig, 4);
        for (uint32_t k = 0; k < kSectors; ++k)
            mbbs_bch4::BCH_4bits_m13(l + kSector * k, l + kParityAt + kParity * k, kSector, kParity);
        ConvertLogicPageToPhysicalPage(l, m_bbt_physical[s]);
        BBMgr_SwapEndian(m_bbt_physical[s], 0, nullptr, 0);
        data[s] = m_bbt_physical[s];
    }
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark()
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
    m_BBTExist = 0xF0;
    m_bbt_read = 0;
    for (uint32_t s = 0; s < kSockets; ++s) {
        if (!SocketEnabled(s)) m_BBTExist = uint8_t(m_BBTExist | (1u << s));
        for (uint8_t* p : {m_bbt_logical[s], m_bbt_physical[s]})
            if (p != nullptr) std::memset(p, 0xFF, m_page_sz_bytes);
    }
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", unsigned(m_BBTExist));
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int& block, int& page)
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", index);
    if (index < 0 || uint32_t(index) >= m_bbt_reserved || uint32_t(index) > m_bbt_location) return 0;
    block = int(m_bbt_location - uint32_t(index));
    page = 0;
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult pageindex %d\n", index);
    for (uint32_t s = 0; s < kSockets; ++s) {
        if ((m_BBTExist & (1u << s)) != 0 || data == nullptr || data[s] == nullptr) continue;
        if (m_bbt_physical[s] == nullptr || m_bbt_logical[s] == nullptr) continue;
        mtd_bbt::WordsToBytes(data[s], m_page_words, m_dev_word_size, m_bbt_physical[s]);
        ConvertPhysicalPageToLogicPage(m_bbt_physical[s], m_bbt_logical[s]);
        BBMgr_SwapEndian(m_bbt_logical[s], 0, nullptr, 0);
        const uint8_t* sig = m_bbt_logical[s] + kSigAt;
        if (std::memcmp(sig, mtd_bbt::kSigMain, 4) != 0 && std::memcmp(sig, mtd_bbt::kSigMirror, 4) != 0) continue;
        m_BBTExist = uint8_t(m_BBTExist | (1u << s));
        m_bbt_read = uint8_t(m_bbt_read | (1u << s));
        dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n", int(s));
    }
    return (m_BBTExist & 0xF) != 0xF ? 1 : 0;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(uint8_t* info)
{
    dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", unsigned(m_BBTExist));
    if (info == nullptr || (m_BBTExist & 0xF) != 0xF) return false;
    std::memset(info, 0, m_dev_blocks);
    for (uint32_t s = 0; s < kSockets; ++s) {
        if (!SocketEnabled(s) || m_bbt_logical[s] == nullptr) continue;
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            if (mtd_bbt::CodeBad(m_bbt_logical[s][b / 4], b % 4)) info[b] = uint8_t(info[b] | (1u << s));
    }
    return true;
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Multi bad block scheme multi partition style",
    .BBUniqueID = 249,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_MBBS_MPF_BCH4::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "ALG_MBBS: BBS 0 partition",
     .Absent = "0 (partition 0 kept in groups)",
     .Accepted =
         "0-15 (above stops the job with 553): the last partition kept in place by groups of \"MBBS BCH4: "
         "Blocks Group for U-Boot\" blocks (a group's bad block left out on that socket); the partitions "
         "after skip their bad blocks",
     .HasDefault = true},
    {.Name = "MBBS BCH4: Blocks Group for U-Boot",
     .Absent = "3 (blocks)",
     .Accepted =
         "blocks per group, 1 or more; 0, or a Length of the BBS 0 partition that is not a multiple of it, "
         "stops the job with 553",
     .HasDefault = true,
     .Default = 3},
    {.Name = "MBBS BCH4: BB-Table Init Version",
     .Absent = "0 (each table written carries the version read back plus 1)",
     .Accepted = "0 as absent; another value: the version every table written carries (its low byte)",
     .HasDefault = true},
    {.Name = "BB-Table location",
     .Absent = "2047 (the device's last block)",
     .Accepted =
         "the highest block for a table copy, 0-2047 and at least \"BB-Table reserved block number\" - 1; "
         "otherwise the job stops with 553",
     .HasDefault = true,
     .Default = 2047},
    {.Name = "BB-Table reserved block number",
     .Absent = "4 (blocks)",
     .Accepted =
         "blocks searched downwards from the location for the two table copies: 2 to \"BB-Table location\" "
         "+ 1; otherwise the job stops with 553",
     .HasDefault = true,
     .Default = 4},
    {.Name = "Good Block %d number",
     .Absent = "none: the list ends before the first number left out",
     .Accepted =
         "a block that must be good: a socket where it is listed bad fails; blocks beyond 2047 are ignored",
     .Numbered = "0, 1, 2 ... to the first one left out"}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMbbsPartitionNotes, kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 249, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
