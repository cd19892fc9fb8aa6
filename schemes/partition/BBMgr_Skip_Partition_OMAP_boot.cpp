// Skip with Partition style with OMAP boot copies (ID 120): partition 1 is the boot partition, all
// its blocks but the last switched on and filled with copies of image block 0 taken into the
// host's work space at Initialize.
#include "schemes/partition/BBMgr_Skip_Partition_OMAP_boot.h"

#include <cstring>

#include "bbm/ImageRead.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Partition_OMAP_boot";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Partition style",
                                                         .BBUniqueID = 120,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SkipMPF_OMAP::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kNumberNotes[] = {
    {.Name = "SMP Partition Number",
     .Accepted = "0-16 partitions; a larger count stops the job with 553. Partition 1 is the boot partition: each of "
                 "its blocks but the last gets a copy of image block 0 (its Length is not used)"}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kNumberNotes, kSmpPartitionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 120, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr int kProgSectors = 1;  // sector kind: program, verify and read
}  // namespace

BBMgr_SkipMPF_OMAP::BBMgr_SkipMPF_OMAP(const BB_SCHEME_PARAMS& p)
    : BBMgr_SkipMPF_No_OMAP(p, {kFile, "BBMgr_SkipMPF_OMAP: dtor\n", kParts}), m_work_buf(nullptr)
{
}

BadBlockMgr* BBMgr_SkipMPF_OMAP::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_SkipMPF_OMAP>(params);
}

void BBMgr_SkipMPF_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead(1);  // the Length of partition 1 is replaced below
    if (m_part_num > 0) {
        const uint32_t start = m_part_start[0], end = m_part_end[0];
        if (end < start) ExcErrorMsg(553, __LINE__, kFile, "Partition Start address exceeds end address.");
        // Every block but the last carries a copy; the last is the one reserve block.
        for (uint32_t b = start; b < end && b < m_dev_blocks; ++b)
            m_prog_api->SectorEnableSet(kProgSectors, b, true);
        if (end < m_dev_blocks) m_prog_api->SectorEnableSet(kProgSectors, end, false);
        m_part_len[0] = m_part_blocks[0] - 1;
    }
    BlocksSwitch(1);
    TablesAlloc(m_file);

    // Image block 0, main and spare bytes of each page, into the host's work space.
    const uint64_t bytes = uint64_t(m_page_bytes) * m_pages_per_blk;
    void* ws = nullptr;
    const uint32_t size = m_prog_api->WorkSpaceGet(&ws);
    m_work_buf = static_cast<uint8_t*>(ws);
    if (m_work_buf == nullptr || size < bytes) {
        m_work_buf = nullptr;
        ExcErrorMsg(545, __LINE__, kFile, "host work space too small");
    }
    if (bbm::ImageReadTry(m_prog_api, 0, m_work_buf, uint32_t(bytes)) != bbm::ImageRead_E::IMAGE_READ_OK) {
        m_work_buf = nullptr;
        ExcErrorMsg(552, __LINE__, kFile, "ImageBufGet Failed");
    }
}

void BBMgr_SkipMPF_OMAP::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                     ImagePageInfo& win)
{
    if (m_part_num == 0 || block > m_part_end[0]) {
        BBMgr_SkipMPF_No_OMAP::PageDataGet(block, page, mode, data, win);
        return;
    }
    if (page >= m_pages_per_blk || m_work_buf == nullptr) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    mode = DATA_MODE_PER_DUT;
    uint8_t* copy = m_work_buf + size_t(page) * m_page_sz_bytes;
    const uint16_t unmapped = UnmappedMask(block);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = (unmapped & (1u << s)) != 0 ? nullptr : copy;
}
