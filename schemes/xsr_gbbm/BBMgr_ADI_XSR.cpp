// XSR with ADI solution (ID 172).
#include "schemes/xsr_gbbm/BBMgr_ADI_XSR.h"

#include <cstdio>
#include <cstring>

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_ADI_XSR";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "XSR with ADI solution",
                                                         .BBUniqueID = 172,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_ADI_XSR::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = BBMgr_ADI_XSR::m_unlocked_start_str,
     .Accepted = "8 (past the boot-code area) to below \"RBA area: Start block\"; other values stop the "
                 "job with 553",
     .HasSample = true,
     .Sample = 10},
    {.Name = BBMgr_ADI_XSR::m_spec_func_RBA_start,
     .Accepted = "the image's blocks less \"RBA area: Number of blocks\" (the RBA ends where the image "
                 "ends); other values stop the job with 553",
     .HasSample = true,
     .Sample = 2008},
    {.Name = BBMgr_ADI_XSR::m_bootcode_str,
     .Accepted = "0-7: image blocks of boot code, placed past bad blocks in the device's first 8 blocks; "
                 "larger values stop the job with 553",
     .HasSample = true,
     .Sample = 2}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kOwnOptions, kRbaOf6Notes, xsr::kPartitionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 172, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kReadOp = 6;  // operation code of the socket failures found after the scan

// The XSR six-block rules with no replacement for the boot-code area, the LPCB naming the second
// LPCB block, the empty map sector as a sixth page kind and the 3-byte code.
constexpr BBMgr_ReservedArea::Rules AdiRules()
{
    BBMgr_ReservedArea::Rules r =
        BBMgr_ReservedArea::XsrSixRules(kFile, BBMgr_ReservedArea::LargeCode::AdiGetEcc);
    r.maxLargeKind = BBMgr_ADI_XSR::kEmptyMapPage;
    r.keptBelow = BBMgr_ADI_XSR::kBootArea;
    r.lpcbNamesSecond = true;
    return r;
}
constexpr BBMgr_ReservedArea::Rules kRules = AdiRules();
}  // namespace

BadBlockMgr* BBMgr_ADI_XSR::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_ADI_XSR>(params);
}

BBMgr_ADI_XSR::~BBMgr_ADI_XSR()
{
    dbgprintf("BBMgr_ADI_XSR: dtor\n");
    PageDelete(m_empty_map_page);
}

const BBMgr_ReservedArea::Rules& BBMgr_ADI_XSR::AreaRules() const
{
    return kRules;
}

void BBMgr_ADI_XSR::BuffersAllocate()
{
    BBMgr_ReservedArea::BuffersAllocate();
    PageDelete(m_empty_map_page);
    m_empty_map_page = PageNew();
}

// ---- areas and options ----

void BBMgr_ADI_XSR::InitializePartInfo()
{
    m_partition_num = uint8_t(xsr::PartitionListRead(*this, kFile, Slots(), false));
    dbgprintf("m_partition_num = %d\n", int(m_partition_num));
}

void BBMgr_ADI_XSR::Initialize()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    const uint32_t unlocked = InitializeLists();

    char text[96];
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
    SFValueGetPrivate(m_bootcode_str, &m_dwBootLoaderBlks, __LINE__, kFile);
    std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                  int(m_usRBAStartNo), int(m_usRBABlkAmount), int(m_dwBootLoaderBlks));
    m_prog_api->Post2EvtLog(text);
    m_UnlockedAreaStartBlk = unlocked;
    std::snprintf(text, sizeof text, "m_UnlockedAreaStartBlk=%d", int(m_UnlockedAreaStartBlk));
    m_prog_api->Post2EvtLog(text);

    // The control blocks are the logical blocks from the RBA start on, while the block counts and
    // the page plan count them from the end of the image data: the RBA must end where the image
    // ends, or image pages would be planned into control blocks.
    const uint64_t rbaEnd = uint64_t(m_usRBAStartNo) + m_usRBABlkAmount;
    const char* fault = nullptr;
    if (m_img_blocks > m_dev_blocks)
        fault = "Image blks exceed device blks";
    else if (rbaEnd > m_dev_blocks)
        fault = "RBA area exceeds device size.";
    else if (rbaEnd != m_img_blocks)
        fault = "RBA area is not at the end of the device";
    else if (m_UnlockedAreaStartBlk < kBootArea)
        fault = "Start of second partition is below UBA start";
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        fault = "Start of second partition overlaps with RBA area";
    else if (m_dwBootLoaderBlks >= kBootArea)
        fault = "bootloader block size overlaps with XSR area";
    if (fault != nullptr) ExcErrorMsg(553, __LINE__, kFile, fault);
    m_img_data_blks = m_img_blocks - m_usRBABlkAmount;

    // Program, verify and read: the boot code without the boot-code area's spare blocks, the
    // image data, the six control blocks and none of the replacement blocks; erase as the job
    // has it.
    for (uint32_t b = m_dwBootLoaderBlks; b < kBootArea; ++b) m_prog_api->SectorEnableSet(1, b, false);
    for (uint32_t b = m_usRBAStartNo; b < m_dev_blocks; ++b)
        m_prog_api->SectorEnableSet(1, b, b < m_usRBAStartNo + ControlBlocks());
    m_prog_api->SectorEnableApply();
}

// ---- bad-block checks and translation ----

bool BBMgr_ADI_XSR::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        char text[160];
        // These two lines name the host's socket number.
        const int socket = int(SocketNumChange(i + 1));
        if (m_bb_listed[i] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(m_bb_listed[i]), socket, int(m_blk_bad_max));
        } else {
            uint32_t boot = 0;
            for (uint32_t k = 0; k < m_bb_listed[i]; ++k)
                if (m_bb_list[i][k].block < kBootArea) ++boot;
            if (boot <= kBootArea - m_dwBootLoaderBlks) continue;
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding "
                          "on DUT%d \n",
                          int(kBootArea - m_dwBootLoaderBlks), socket);
        }
        m_prog_api->Post2EvtLog(text);
        if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << i), 0, 1)) stop = true;
    }
    if (stop) return true;
    return PCBBufferGenerate();
}

uint32_t BBMgr_ADI_XSR::BootBlock(uint32_t i, uint32_t b) const
{
    const uint32_t n = m_bb_listed[i] <= m_blk_bad_max ? m_bb_listed[i] : m_blk_bad_max;
    uint64_t d = b;
    uint64_t lower = 0;
    for (;;) {
        uint32_t k = 0;
        for (uint32_t e = 0; e < n; ++e) {
            const uint32_t x = m_bb_list[i][e].block;
            if (x != 0 && lower <= x && x <= d) ++k;
        }
        lower = d + 1;
        d += k;
        if (k == 0) break;
    }
    return uint32_t(d);
}

void BBMgr_ADI_XSR::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    if (block >= NumBlocksProgGet()) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    if (block < kBootArea) {
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = BootBlock(i, block);
        return;
    }
    if (block < m_usRBAStartNo) {
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (block >= m_dev_blocks)
                ExcErrorMsg(553, __LINE__, kFile, "effective block number exceeds device size");
            uint32_t aux = 0;
            phys[i] = Listed(i, block, &aux) ? aux : block;
        }
        return;
    }
    const uint32_t c = block - m_usRBAStartNo;
    if (c >= ControlBlocks()) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = ControlBlockGet(c, i);
}

// ---- control pages ----

bool BBMgr_ADI_XSR::PCBBufferGenerate()
{
    xsr::PartitionTableFill(*this, kFile, Slots(), m_partition_num, m_pages_per_blk * m_mainarea_sz_bytes,
                            m_part_table);
    return BBMgr_ReservedArea::PCBBufferGenerate();
}

void BBMgr_ADI_XSR::PartiPageBuild(uint32_t i)
{
    gbbm::PartiWrite(m_XSRPARTI_page[i], gbbm::kPartiHeader, gbbm::kAdiPartiVersion, m_part_table,
                     m_partition_num);
    PageFinish(m_XSRPARTI_page[i], gbbm::kBlankPage);
}

void BBMgr_ADI_XSR::SocketPagesBuild(uint32_t i)
{
    BBMgr_ReservedArea::SocketPagesBuild(i);
    // The shared empty map sector is built afresh with every socket's pages.
    std::memset(m_empty_map_page, 0xFF, m_page_buf_size);
    gbbm::MapSectorsWrite(m_empty_map_page, 1, gbbm::kMapHeader, nullptr, 0, 0, 0, m_usRBAStartNo);
    PageFinish(m_empty_map_page, kEmptyMapPage);
}

void BBMgr_ADI_XSR::ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                   uint8_t* data[4], ImagePageInfo&)
{
    PlanXsr(c, block, page, mode, data, m_empty_map_page);
}
