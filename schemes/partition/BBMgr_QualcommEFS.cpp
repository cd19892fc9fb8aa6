// Qualcomm MSM6100 EFS style (ID 9) and the part the EFS schemes share: the region options, the
// gap switched out of the job, the per-socket tables of the two regions, translation, page data.
#include "schemes/partition/BBMgr_QualcommEFS.h"

#include <cstdio>

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommEFS";
constexpr uint32_t kReadOp = 6;  // operation code of the socket failures found after the scan

constexpr BBMgr_QualcommEFSBase::Rules kRules = {.file = kFile,
                                                 .dtor_text = "BBMgr_QualcommEFS: dtor\n",
                                                 .check = BBMgr_QualcommEFSBase::ScanCheck::StartThenPadding,
                                                 .walk_gap = false};
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Qualcomm MSM6100 EFS style",
    .BBUniqueID = 9,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<BBMgr_QualcommEFSBase, kRules>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 9, .Options = kEfsOptionNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr const char* kDevStartKey = "EFS: Device Start block";
constexpr const char* kImgStartKey = "EFS: Image Start block";
constexpr const char* kBootSizeKey = "EFS: Boot/Code Partition Size";
}  // namespace

// ---- shared part ----

BBMgr_QualcommEFSBase::BBMgr_QualcommEFSBase(const BB_SCHEME_PARAMS& p, const Rules& rules)
    : BBMgr_Qualcomm(p),
      m_efs_key_names{kDevStartKey, kImgStartKey, kBootSizeKey},
      m_rules(rules),
      m_file(rules.file)
{
}

BBMgr_QualcommEFSBase::~BBMgr_QualcommEFSBase()
{
    dbgprintf("%s", m_rules.dtor_text);
    partition::BlockMapsFree(*this, m_block_map);
}

void BBMgr_QualcommEFSBase::Initialize()
{
    BadBlockMgr::Initialize();
    uint32_t* values[3] = {&m_efs_dev_start, &m_efs_img_start, &m_boot_size};
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 0;
        if (m_prog_api->SFValueGet(m_efs_key_names[i], &v)) *values[i] = v;
    }
    if (m_efs_img_start > m_efs_dev_start)
        ExcErrorMsg(553, __LINE__, m_file, "Device FS start is less than the Image FS start.");
    // The regions must fit: the boot/code region before the EFS start, the EFS start on the
    // device, and the EFS region's blocks (without bad ones) before the device end.
    if (m_efs_dev_start > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, m_file, "Invalid setting for \"EFS: Device Start block\"");
    if (m_boot_size > m_efs_dev_start)
        ExcErrorMsg(553, __LINE__, m_file, "Invalid setting for \"EFS: Boot/Code Partition Size\"");
    const uint32_t blocks = NumBlocksProgGet();
    if (EfsFirst() < blocks && uint64_t(m_efs_dev_start) + (blocks - EfsFirst()) > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, m_file, "Invalid setting for \"EFS: Device Start block\"");
    m_efs_padding = m_efs_dev_start - m_boot_size;

    partition::BlockMapsAlloc(*this, m_block_map, m_file);
    for (uint32_t k = m_boot_size; k < m_efs_img_start && k < m_dev_blocks; ++k)
        m_prog_api->SectorEnableSet(1, k, false);
}

uint16_t BBMgr_QualcommEFSBase::UnmappedMask(uint32_t logical) const
{
    return partition::UnmappedMask(m_block_map, m_dev_blocks, logical);
}

void BBMgr_QualcommEFSBase::BlockNumTranslate(uint32_t logical, uint32_t phys[4])
{
    const uint16_t unmapped = UnmappedMask(logical);
    const uint16_t beforeEfs = m_efs_img_start > 0 ? UnmappedMask(m_efs_img_start - 1) : 0xF;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((unmapped & (1u << s)) == 0)
            phys[s] = m_block_map[s][logical];
        else if ((beforeEfs & (1u << s)) == 0)
            phys[s] = m_block_map[s][m_efs_img_start - 1];
        else
            phys[s] = logical < m_dev_blocks ? logical : 0;
    }
}

void BBMgr_QualcommEFSBase::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                        ImagePageInfo& win)
{
    partition::PageDataLeaveOut(*this, UnmappedMask(block), block, page, mode, data, win);
}

void BBMgr_QualcommEFSBase::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    partition::PageDataReadLeaveOut(*this, UnmappedMask(block), block, page, data, win);
}

bool BBMgr_QualcommEFSBase::SocketFail(uint32_t s, const char* line)
{
    m_prog_api->Post2EvtLog(line);
    return m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
}

bool BBMgr_QualcommEFSBase::PaddingCheck(uint32_t s, bool& failed)
{
    const uint32_t bad = partition::BadInRange(*this, s, 0, m_efs_dev_start);
    failed = bad > m_efs_padding;
    if (!failed) return true;
    char line[128];
    std::snprintf(
        line, sizeof line,
        "There are too many bad blocks before the FS start on the device need:%d blocks of padding on "
        "DUT%d \n",
        int(m_efs_padding), int(SocketNumChange(s + 1)));
    return SocketFail(s, line);
}

void BBMgr_QualcommEFSBase::TableBuild(uint32_t s, uint32_t bootBlocks)
{
    uint32_t* map = m_block_map[s];
    if (map == nullptr) ExcErrorMsg(32, __LINE__, m_file, "assert failed: m_block_map != NULL");
    for (uint32_t k = 0; k < m_dev_blocks; ++k) map[k] = kNoBlock;
    const uint32_t listed = partition::ListedCount(*this, s);
    if (bootBlocks > 0) partition::WalkFrom(map, m_dev_blocks, m_bb_list[s], listed, 0, bootBlocks - 1, 0);
    const uint32_t blocks = NumBlocksProgGet();
    const uint32_t first = EfsFirst();
    if (first >= blocks) return;
    partition::WalkFrom(map, m_dev_blocks, m_bb_list[s], listed, first, blocks - 1, m_efs_dev_start);
    for (uint32_t k = first; k < blocks && k < m_dev_blocks; ++k) {
        if (map[k] != kNoBlock) continue;
        partition::ReserveFail(*this, s, 1, partition::ReserveText::Dut);  // beyond the device
        break;
    }
}

// ---- after the scan ----

bool BBMgr_QualcommEFSBase::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool left = true;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t listed = partition::ListedCount(*this, s);
        if (m_rules.check == ScanCheck::AllListed) {
            if (listed <= m_efs_padding) continue;
            char line[80];
            std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          int(listed), int(SocketNumChange(s + 1)));
            if (!SocketFail(s, line)) left = false;
            continue;
        }
        bool startBad = false;
        if (m_rules.check == ScanCheck::StartThenPadding)
            for (uint32_t k = 0; k < listed; ++k)
                startBad = startBad || m_bb_list[s][k].block == m_efs_dev_start;
        if (startBad) {
            char line[64];
            std::snprintf(line, sizeof line, "Device FS Start block is bad on DUT %d.",
                          int(SocketNumChange(s + 1)));
            if (!SocketFail(s, line)) left = false;
        } else {
            bool failed = false;
            if (!PaddingCheck(s, failed)) left = false;
        }
    }
    if (!left) return true;
    MapBlocks();
    return false;
}

void BBMgr_QualcommEFSBase::MapBlocks()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_rules.walk_gap) {
            TableBuild(s, m_boot_size);
            continue;
        }
        TableBuild(s, EfsFirst());
        uint32_t* map = m_block_map[s];
        for (uint32_t k = m_boot_size; k < m_efs_img_start && k < m_dev_blocks; ++k) {
            if (map[k] < m_efs_dev_start) continue;
            m_prog_api->SectorEnableSet(0, k, false);
            map[k] = kNoBlock;
        }
    }
}
