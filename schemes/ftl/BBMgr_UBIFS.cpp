// Scheme "UBIFS Multiple Partition Style" (ID 282): partitions from the image partition table, each
// blank block of a UBI partition given the partition's template page (image block 0, page i + 1)
// as its page 0. When the last partition's blank blocks reach past the image's block count, the
// table block's logical number serves the device's last block.
#include <cstdio>

#include "bbm/ImageRead.h"
#include "bbm/PageUtil.h"
#include "ose.h"
#include "schemes/ftl/UbiPartitionTable.h"

class BBMgr_UBIFSMPF : public BBMgr_UbiTable {
public:
    using BBMgr_UbiTable::BBMgr_UbiTable;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_UBIFSMPF>(params); }

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_UBIFSMPF() override { dbgprintf("BBMgr_UBIFSMPF: dtor\n"); }

    Range (&dwinfo)[kMaxParts] = m_blank_info;
    uint8_t m_blk0_wrap = 0;

private:
    void TemplatePage(uint32_t part, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4]);
};

namespace {
constexpr const char* kFile = "BBMgr_UBIFS";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "UBIFS Multiple Partition Style",
                                                         .BBUniqueID = 282,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_UBIFSMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace

void BBMgr_UBIFSMPF::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_UBIFSMPF::Initialize\n");
    TableLoad();
    dbgprintf("m_num_partitions = %d\n", int(m_num_partitions));
    dbgprintf("IsUBIFS = ");
    for (uint32_t i = 0; i < m_num_partitions; ++i) dbgprintf("Part[%d] : 0x%X ", int(i), unsigned(IsUBIFS[i]));
    dbgprintf("\n");
    TableConvert();
    dbgprintf("m_tot_real_img_blks = %d\n", int(m_tot_real_img_blks));
    m_blk0_wrap = SectorsSelect(true) ? 1 : 0;
    for (uint32_t i = 0; i < m_num_partitions; ++i)
        dbgprintf("ubi: [%d], dwinfo -> start = %d, end = %d\n", int(i), int(dwinfo[i].start), int(dwinfo[i].end));
    dbgprintf("m_tot_img_blks = %d\n", int(m_tot_img_blks));
    dbgprintf("m_tot_real_img_blks = %d\n", int(m_tot_real_img_blks));
    MapsAlloc();
    const uint32_t P = PageBytes();
    for (uint32_t i = 0; i < m_num_partitions; ++i) {
        if (IsUBIFS[i] != 1) continue;
        if (m_ubi_pages[i] == nullptr)
            m_ubi_pages[i] = bbm::HostPageAlloc(*this, P, 0xFF, "the template pages", __LINE__, kFile);
        bbm::ImageRead(m_prog_api, uint64_t(i + 1) * P, m_ubi_pages[i], P, __LINE__, kFile);
    }
    dbgprintf("UBI Loading complete\n");
}

bool BBMgr_UBIFSMPF::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_UBIFSMPF::BadBlocksReadNotify\n");
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const bool stop = MapBlocks("BBMgr_UBIFSMPF::MapBlocks \n");
    if (m_blk0_wrap)
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            m_dwBlockMap[s][0] = m_bb_listed[s] == 0 ? m_dev_blocks - 1 : kNoBlock;
    return stop;
}

void BBMgr_UBIFSMPF::TemplatePage(uint32_t part, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4])
{
    if (page != 0) {
        mode = DATA_MODE_ALL_DUTS;
        data[0] = nullptr;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s][block] == kNoBlock) {
            dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n", int(s), int(block), int(page));
            data[s] = nullptr;
        } else {
            data[s] = m_ubi_pages[part];
        }
    }
}

void BBMgr_UBIFSMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block == 0) {
        const int part = BlankPart(m_img_blocks - 1);
        if (part >= 0) TemplatePage(uint32_t(part), block, page, mode, data);
        return;
    }
    if (block >= m_tot_real_img_blks && block < m_tot_img_blks) {
        const int part = BlankPart(block);
        if (part >= 0) TemplatePage(uint32_t(part), block, page, mode, data);
        return;
    }
    LeaveOut(Unmapped(block), mode, data);  // a socket whose walk ran past the device
}
