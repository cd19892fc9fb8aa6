// Visteon partition scheme (ID 265): 256 QMP partitions with logged pad blocks, partitions that
// never spill past their End, and one partition exempt from the reserve check.
#include "schemes/partition/BBMgr_Visteon.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Visteon";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BBM_Visteon",
                                                         .BBUniqueID = 265,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Visteon::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr partition::KeySet kKeys = {.prefix = "QMP",
                                     .first_number = 1,
                                     .count = BBMgr_Visteon::kMaxParts,
                                     .mandatory = true,
                                     .unit = partition::Unit::Blocks};
}  // namespace

BBMgr_Visteon::BBMgr_Visteon(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                             uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                             uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                             uint32_t dieImgEnd, uint32_t devAvailBytes, uint32_t markOffset)
    : BBMgr_Qualcomm(devBlocks, imgBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api, widthBits,
                     dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes, markOffset),
      m_part_start{},
      m_part_end{},
      m_part_len{},
      m_part_blocks{},
      m_bad_in_part{},
      m_special_bbmark(nullptr),
      m_dwPad{},
      m_block_map{nullptr, nullptr, nullptr, nullptr},
      m_MTD1_StartBLK(partition::kUnused)
{
}

BadBlockMgr* BBMgr_Visteon::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Visteon>(params);
}

void BBMgr_Visteon::Initialize()
{
    BadBlockMgr::Initialize();
    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    partition::SwitchOffGaps(*this, PartLayout(), m_dwPad);
    // The pad trace, from the last partition index down, as the pads were worked out.
    int lastUsed = -1;
    for (uint32_t i = 0; i < kMaxParts; ++i)
        if (IsPartitionUsed(i)) lastUsed = int(i);
    for (int n = int(kMaxParts) - 1; n >= 0; --n) {
        if (!IsPartitionUsed(uint32_t(n))) {
            if (lastUsed >= 0 && n - 1 == lastUsed) dbgprintf("m_dwPad[%d]=%x\n", n, unsigned(m_dwPad[n]));
        } else if (n == 0) {
            dbgprintf("PassCCCCC\n");
            dbgprintf("m_dwPad[%d]=%x\n", 0, unsigned(m_dwPad[0]));
        } else if (n < int(kMaxParts) - 1) {
            dbgprintf("PassCCCCC\n");
        }
    }
    partition::BlockMapsAlloc(*this, m_block_map, kFile);

    const uint64_t mainBytes = uint64_t(m_dev_word_size) * m_page_size;
    if (mainBytes != 512 && mainBytes != 2048 && mainBytes != 4096 && mainBytes != 8192)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    if (m_special_bbmark == nullptr) {  // built once per object
        const uint32_t entries = m_spare_words * m_dev_word_size;
        const partition::MarkOptions marks = partition::MarkOptionsRead(m_prog_api);
        partition::MarkOptionsCheck(*this, entries, marks, kFile);
        m_special_bbmark = partition::MarkDescriptorAlloc(*this, entries, kFile);
        partition::MarkCodesApply(*this, m_special_bbmark, entries, marks, kFile);
    }

    uint32_t v = 0;
    if (m_prog_api->SFValueGet("MTD1 Start block", &v)) {
        m_MTD1_StartBLK = v;
        dbgprintf("m_MTD1_StartBLK=%x\n", unsigned(m_MTD1_StartBLK));
    }
}

void BBMgr_Visteon::BlockNumTranslate(uint32_t logical, uint32_t phys[4])
{
    partition::TranslateMapped(m_block_map, m_dev_blocks, logical, phys);
}

uint32_t BBMgr_Visteon::NumBlocksProgGet()
{
    return m_dev_blocks;
}

void BBMgr_Visteon::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                ImagePageInfo& win)
{
    partition::PageDataLeaveOut(*this, partition::UnmappedMask(m_block_map, m_dev_blocks, block), block, page,
                                mode, data, win);
}

void BBMgr_Visteon::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    partition::PageDataReadLeaveOut(*this, partition::UnmappedMask(m_block_map, m_dev_blocks, block), block,
                                    page, data, win);
}

bool BBMgr_Visteon::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

void BBMgr_Visteon::MapBlocks()
{
    partition::WalkRules r;
    r.text = partition::ReserveText::Skt;
    r.exempt_start = m_MTD1_StartBLK;
    r.stop_at_end = true;
    partition::MapBlocks(*this, PartLayout(), m_block_map, &m_bad_in_part[0][0], kMaxParts, r, kFile);
}

bool BBMgr_Visteon::IsPartitionUsed(uint32_t index) const
{
    return index < kMaxParts && m_part_start[index] != partition::kUnused;
}

bool BBMgr_Visteon::HasSpecialBBmark()
{
    return m_special_bbmark != nullptr;
}

uint16_t* BBMgr_Visteon::GetSpecialBBmark()
{
    return m_special_bbmark;
}

BBMgr_Visteon::~BBMgr_Visteon()
{
    dbgprintf("BBMgr_Visteon: dtor\n");
    partition::BlockMapsFree(*this, m_block_map);
    HostFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}
