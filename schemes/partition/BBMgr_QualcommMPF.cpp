// Qualcomm Multiple Partition scheme (ID 26): partitions from job options, bad blocks skipped per
// socket inside each partition, block tables rebuilt after every scan, special mark descriptor.
#include "schemes/partition/BBMgr_QualcommMPF.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommMPF";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm Multiple Partition style",
                                                         .BBUniqueID = 26,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_QualcommMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr partition::KeySet kKeys = {
    .prefix = "QMP", .first_number = 1, .count = 16, .mandatory = true, .unit = partition::Unit::Blocks};
}  // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock,
                                     uint32_t maxBad, uint32_t mainWords, uint32_t spareWords,
                                     FlashProgAPI* api, uint8_t widthBits, uint32_t dieDevStart,
                                     uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                                     uint32_t devAvailBytes, uint32_t markOffset)
    : BBMgr_Qualcomm(devBlocks, imgBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api, widthBits,
                     dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes, markOffset),
      m_part_start{},
      m_part_end{},
      m_part_len{},
      m_part_blocks{},
      m_bad_in_part{},
      m_special_bbmark(nullptr),
      m_part_gap{},
      m_block_map{nullptr, nullptr, nullptr, nullptr},
      m_len_names{},
      m_start_names{},
      m_end_names{}
{
}

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_QualcommMPF>(params);
}

void BBMgr_QualcommMPF::Initialize()
{
    BadBlockMgr::Initialize();
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        m_start_names[i] = partition::kQmpKeys[i].start;
        m_end_names[i] = partition::kQmpKeys[i].end;
        m_len_names[i] = partition::kQmpKeys[i].length;
    }
    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    partition::SwitchOffGaps(*this, PartLayout(), m_part_gap);
    partition::BlockMapsAlloc(*this, m_block_map, kFile);

    const uint64_t mainBytes = uint64_t(m_dev_word_size) * m_page_size;
    if (mainBytes != 512 && mainBytes != 2048 && mainBytes != 4096 && mainBytes != 8192)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");

    // The descriptor is built once per object; a repeated Initialize keeps it.
    if (m_special_bbmark != nullptr) return;
    const uint32_t entries = m_spare_words * m_dev_word_size;
    const partition::MarkOptions marks = partition::MarkOptionsRead(m_prog_api);
    partition::MarkOptionsCheck(*this, entries, marks, kFile);
    m_special_bbmark = partition::MarkDescriptorAlloc(*this, entries, kFile);
    partition::MarkCodesApply(*this, m_special_bbmark, entries, marks, kFile);
}

void BBMgr_QualcommMPF::BlockNumTranslate(uint32_t logical, uint32_t phys[4])
{
    partition::TranslateMapped(m_block_map, m_dev_blocks, logical, phys);
}

void BBMgr_QualcommMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                    ImagePageInfo& win)
{
    partition::PageDataLeaveOut(*this, partition::UnmappedMask(m_block_map, m_dev_blocks, block), block, page,
                                mode, data, win);
}

void BBMgr_QualcommMPF::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    partition::PageDataReadLeaveOut(*this, partition::UnmappedMask(m_block_map, m_dev_blocks, block), block,
                                    page, data, win);
}

uint32_t BBMgr_QualcommMPF::NumBlocksProgGet()
{
    return m_dev_blocks;
}

bool BBMgr_QualcommMPF::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

bool BBMgr_QualcommMPF::HasSpecialBBmark()
{
    return m_special_bbmark != nullptr;
}

uint16_t* BBMgr_QualcommMPF::GetSpecialBBmark()
{
    return m_special_bbmark;
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF()
{
    dbgprintf("BBMgr_QualcommMPF: dtor\n");
    partition::BlockMapsFree(*this, m_block_map);
    HostFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}

void BBMgr_QualcommMPF::MapBlocks()
{
    partition::MapBlocks(*this, PartLayout(), m_block_map, &m_bad_in_part[0][0], kMaxParts,
                         partition::ReserveText::Skt, kFile);
}

bool BBMgr_QualcommMPF::IsPartitionUsed(uint32_t index) const
{
    return index < kMaxParts && m_part_start[index] != partition::kUnused;
}
