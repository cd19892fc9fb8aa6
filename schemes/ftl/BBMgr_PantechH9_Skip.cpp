// Scheme "Pantech Bad Block Management" (ID 118): region skip with a per-socket NAND system block.
#include "schemes/ftl/BBMgr_PantechH9_Skip.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/PageUtil.h"
#include "bbm/PartitionMap.h"
#include "ecc/EccRsSpare.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_PantechH9_Skip";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Pantech Bad Block Management",
                                                         .BBUniqueID = 118,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_PantechH9_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// Each region's image blocks come first, skipped past bad blocks; the rest of the region pads them.
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = BBMgr_PantechH9_Skip::m_sBootDMSSSize,
     .Absent = "0 (an empty region)",
     .Accepted = "0-384: image blocks in blocks 0-383; larger values stop the job with 553",
     .HasDefault = true,
     .Default = 0},
    {.Name = BBMgr_PantechH9_Skip::m_sData1Size,
     .Absent = "0 (an empty region)",
     .Accepted = "0-640: image blocks in blocks 384-1023; larger values stop the job with 553",
     .HasDefault = true,
     .Default = 0},
    {.Name = BBMgr_PantechH9_Skip::m_sData2Size,
     .Absent = "0 (an empty region)",
     .Accepted = "0-1023, with 1024 + this at most the blocks programmed: image blocks in blocks "
                 "1024-2046; other values stop the job with 553",
     .HasDefault = true,
     .Default = 0}};
constexpr BadBlockMgr::BB_OPTION_SAMPLE kSample[] = {{"Pantech_Skip: Boot and DMSS Size (in blocks)", 4}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 118, .Options = kOptions, .Sample = kSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kProgSectors = 1;
constexpr const char* kRegionEnd = "Device Block in block map exceeds device FS start.";

// Drive descriptors {flags, first unit, units} at 528 + 164 d; 16 units per block.
constexpr uint32_t kDrive[3][3] = {{0x00010001, 16, 6128}, {0x00010001, 6144, 10240}, {0x00010001, 16384, 16384}};

uint32_t OptionOr0(FlashProgAPI* api, const char* name)
{
    uint32_t v = 0;
    return api->SFValueGet(name, &v) ? v : 0;  // an absent size is an empty region
}
}  // namespace

BadBlockMgr* BBMgr_PantechH9_Skip::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_PantechH9_Skip>(params);
}

void BBMgr_PantechH9_Skip::Initialize()
{
    // The regions and the system block are laid out for 2048 + 64-byte pages and 2048 blocks.
    if (m_mainarea_sz_bytes != kSysMain || m_page_buf_bytes != kSysPage || m_pages_per_blk < kSysPages ||
        m_dev_blocks < 2048)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    m_region_size[0] = OptionOr0(m_prog_api, m_sBootDMSSSize);
    m_region_size[1] = OptionOr0(m_prog_api, m_sData1Size);
    m_region_size[2] = OptionOr0(m_prog_api, m_sData2Size);
    if (m_region_size[0] > 384) ExcErrorMsg(553, __LINE__, kFile, "Too many bytes in Boot and DMSS Code");
    if (m_region_size[1] > 640) ExcErrorMsg(553, __LINE__, kFile, "Data 1 Size too large");
    // Region 2 ends where the scheme stops programming: a larger size would leave image blocks
    // unwritten while the job passes.
    const uint32_t prog = NumBlocksProgGet();
    if (m_region_size[2] > 1023 || uint64_t(m_region_size[2]) + 1024 > prog)
        ExcErrorMsg(553, __LINE__, kFile, "Data 2 Size too large");
    m_region_end[0] = 384;
    m_region_end[1] = 1024;
    m_region_end[2] = 2047;

    for (auto& map : m_blkMap)
        if (map == nullptr)
            map = reinterpret_cast<uint32_t*>(
                bbm::HostPageAlloc(*this, 4 * m_dev_blocks, 0xFF, "the block maps", __LINE__, kFile));

    // Padding blocks take no part in programming; the image's blocks keep the job's selection.
    uint32_t start = 0;
    for (int r = 0; r < 3; ++r) {
        for (uint32_t b = start + m_region_size[r]; b < m_region_end[r] && (r < 2 || b < 2047); ++b)
            m_prog_api->SectorEnableSet(int(kProgSectors), b, false);
        start = m_region_end[r];
    }
    m_prog_api->SectorEnableSet(int(kProgSectors), 0, true);
    m_prog_api->SectorEnableApply();
    BadBlockMgr::Initialize();
    dbgprintf("Initialize Function Out\n");
}

void BBMgr_PantechH9_Skip::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    // A read walks every block of the host's window, padding included: a padding block reads
    // from a stand-in and its pages are left out (PageDataGetRead).
    const AlgorithmTypes::DEV_OP_E* op = m_prog_api->CurrentDevOpGet();
    if (op != nullptr && *op == AlgorithmTypes::READ) {
        partition::TranslateMapped(m_blkMap, m_dev_blocks, block, phys);
        return;
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t d = (m_blkMap[s] == nullptr || block >= m_dev_blocks) ? kNoBlock : m_blkMap[s][block];
        if (d == kNoBlock) ExcErrorMsg(553, __LINE__, kFile, "A bad block (unused) padding sector is being translated.");
        phys[s] = d;
    }
}

uint32_t BBMgr_PantechH9_Skip::NumBlocksProgGet()
{
    const uint32_t room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_PantechH9_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_PantechH9_Skip::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                       ImagePageInfo& win)
{
    mode = DATA_MODE_ALL_DUTS;
    const uint64_t offset = (uint64_t(block) * m_pages_per_blk + page) * m_page_sz_bytes;
    if (offset >= uint64_t(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes || block > NumBlocksProgGet() ||
        page > m_pages_per_blk)
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", int(block), int(page));
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != 0 || page >= kSysPages) return;

    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        data[s] = m_sys_images[s] == nullptr ? nullptr : m_sys_images[s] + size_t(page) * kSysPage;
        if (data[s] == nullptr) continue;
        dbgprintf("\n\n\n SKT num = %d\n\n", int(s));
        char line[16 * 3 + 16];
        for (uint32_t i = 0; i < kSysPage; i += 16) {
            int n = std::snprintf(line, sizeof line, "\n%08X :", unsigned(i));
            for (uint32_t k = i; k < i + 16 && k < kSysPage; ++k)
                n += std::snprintf(line + n, sizeof line - size_t(n), "%02X ", data[s][k]);
            dbgprintf("%s", line);
        }
    }
}

void BBMgr_PantechH9_Skip::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    partition::PageDataReadLeaveOut(*this, partition::UnmappedMask(m_blkMap, m_dev_blocks, block), block, page,
                                    data, win);
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify()
{
    bool stop = false;
    const uint16_t failed = BadBlocksCheck(true, stop);
    if (stop) return true;  // no socket left: the job ends here
    BMPBufferGenerate(uint16_t(ActiveDUTMaskGet() & ~failed & 0xF));
    return false;
}

void BBMgr_PantechH9_Skip::BMPBufferGenerate(uint16_t checkMask)
{
    for (int s = 0; s < int(MAX_SOCKET_NUM); ++s) {
        init_system_block(s);
        fill_h9_system_parameters(s);
        MapBlocks(s, (checkMask & (1u << s)) != 0);
        gen_nand_system_block_image(s);
    }
}

void BBMgr_PantechH9_Skip::MapBlocks(int socket, bool check)
{
    dbgprintf("MapBlocks Function In Socket Count = %d\n", socket);
    const uint32_t s = uint32_t(socket);
    uint32_t* map = m_blkMap[s];
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    const uint32_t listed = m_bb_list[s] == nullptr ? 0 : uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap);
    const BadBlkTable* list = m_bb_list[s];
    uint32_t next = 0;  // the list is ascending: the next listed block at or after the cursor
    auto skipBad = [&](uint32_t& d) {
        for (;;) {
            while (next < listed && list[next].block < d) ++next;
            if (next >= listed || list[next].block != d) return;
            add_bad_block(getLogicalPartion(int(d)), int(d));
            ++d;
        }
    };

    const uint32_t prog = NumBlocksProgGet();
    uint32_t start = 0;
    for (int r = 0; r < 3; ++r) {
        uint32_t d = start;
        next = 0;
        const uint32_t end = r < 2 ? start + m_region_size[r] : prog;
        for (uint32_t L = start; L < end; ++L) {
            skipBad(d);
            map[L] = d++;
        }
        if (r < 2) {
            if (check && d > m_region_end[r]) ExcErrorMsg(553, __LINE__, kFile, kRegionEnd);
            for (uint32_t L = end; L < m_region_end[r]; ++L) map[L] = kNoBlock;
        }
        start = m_region_end[r];
    }
    for (int drive = 0; drive < 3; ++drive)
        bbm::PutLE32(m_cur_contents + kRecord0 + kRecordBytes * uint32_t(drive) + 8, m_drive_count[drive]);
}

void BBMgr_PantechH9_Skip::add_bad_block(int drive, int block)
{
    if (drive < 0 || drive > 2 || m_cur_contents == nullptr) return;
    uint32_t& n = m_drive_count[drive];
    if (n < kRecordEntries) {
        bbm::PutLE32(m_cur_contents + kRecord0 + kRecordBytes * uint32_t(drive) + 12 + 4 * n, uint32_t(block) * 16);
        ++n;
    }
    dbgprintf("add_bad_block drive = %d, bad_block = %d\n", drive, block);
}

int BBMgr_PantechH9_Skip::getLogicalPartion(int block)
{
    if (block > 1024) return 2;
    if (block > 384) return 1;
    return 0;
}

void BBMgr_PantechH9_Skip::init_system_block(int socket)
{
    const uint32_t s = uint32_t(socket);
    if (m_sys_contents[s] == nullptr && m_sys_images[s] == nullptr) {
        m_sys_contents[s] = bbm::HostPageAlloc(*this, kContents, 0xFF, "the system block", __LINE__, kFile);
        m_sys_images[s] = bbm::HostPageAlloc(*this, kImages, 0xFF, "the system block", __LINE__, kFile);
    }
    std::memset(m_sys_contents[s], 0xFF, kContents);
    std::memset(m_sys_images[s], 0xFF, kImages);
}

void BBMgr_PantechH9_Skip::fill_h9_system_parameters(int socket)
{
    uint8_t* c = m_sys_contents[uint32_t(socket)];
    const size_t ver = std::strlen(m_OKNFS_SYS_VER) + 1;  // with its terminating zero
    std::memcpy(c, m_OKNFS_SYS_VER, ver);
    bbm::PutLE32(c + 512, 3);
    bbm::PutLE32(c + 516, 13);
    bbm::PutLE32(c + 520, 11);
    for (uint32_t d = 0; d < 3; ++d) {
        for (uint32_t w = 0; w < 3; ++w) bbm::PutLE32(c + 528 + 164 * d + 4 * w, kDrive[d][w]);
        uint8_t* rec = c + kRecord0 + kRecordBytes * d;
        std::memcpy(rec, m_nand_nfs_id, 8);
        bbm::PutLE32(rec + 8, 0);
        std::memcpy(rec + kRecordBytes - 8, m_nand_nfs_id, 8);
    }
    std::memcpy(c + 15872, m_OKNFS_SYS_VER, ver);
    m_cur_contents = c;
    for (auto& n : m_drive_count) n = 0;
}

void BBMgr_PantechH9_Skip::gen_nand_system_block_image(int socket)
{
    const uint8_t* c = m_sys_contents[uint32_t(socket)];
    uint8_t* images = m_sys_images[uint32_t(socket)];
    uint8_t work[kSysPage];
    for (uint32_t k = 0; k < kSysPages; ++k) {
        std::memset(work, 0xFF, sizeof work);
        for (uint32_t j = 0; j < 4; ++j) std::memcpy(work + kSector * j, c + kSysMain * k + 512 * j, 512);
        if (k < 2) {
            // Main bytes 2000-2003 would sit in the spare's place of sector 3: they move to sector 0.
            std::memcpy(work + 512, c + kSysMain * k + 2000, 4);
            std::memset(work + 2048, 0xFF, 4);
        }
        for (uint32_t j = 0; j < 4; ++j) pantech::shm_gen_ecc520(work + kSector * j, images + kSysPage * k + kSector * j);
    }
}

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip()
{
    dbgprintf("BBMgr_PantechH9_Skip: dtor\n");
    m_cur_contents = nullptr;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_sys_contents[s]);
        HostFree(m_sys_images[s]);
        HostFree(m_blkMap[s]);
        m_sys_contents[s] = m_sys_images[s] = nullptr;
        m_blkMap[s] = nullptr;
    }
}
