// Generic Multiple Partition scheme (ID 116): QMP partitions with only their data blocks in the
// job, skip inside each partition, short fixed mark descriptor.
#include "schemes/partition/BBMgr_GenericMPF.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_GenericMPF";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Generic Multiple Partition",
                                                         .BBUniqueID = 116,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GenericMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::DataOnly,
                                         .text = partition::ReserveText::Dut,
                                         .checks = partition::kCheckEndInside};
}  // namespace

BBMgr_GenericMPF::BBMgr_GenericMPF(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock,
                                   uint32_t maxBad, uint32_t mainWords, uint32_t spareWords,
                                   FlashProgAPI* api, uint8_t widthBits, uint32_t dieDevStart,
                                   uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                                   uint32_t devAvailBytes, uint32_t markOffset)
    : BBMgr_QmpCopy(devBlocks, imgBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api, widthBits,
                    dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes, markOffset, kRules)
{
}

BadBlockMgr* BBMgr_GenericMPF::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_GenericMPF>(params);
}

bool BBMgr_GenericMPF::HasSpecialBBmark()
{
    return m_page_size <= 512 && m_special_bbmark != nullptr;
}

BBMgr_GenericMPF::~BBMgr_GenericMPF()
{
    dbgprintf("BBMgr_GenericMPF: dtor\n");
}

void BBMgr_GenericMPF::DescriptorBuild()
{
    DescriptorShortBuild();
}
