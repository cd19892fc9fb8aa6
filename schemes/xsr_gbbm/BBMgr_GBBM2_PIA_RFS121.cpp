// Samsung GBBM2.2 For PIA File (ID 77).
#include "schemes/xsr_gbbm/BBMgr_GBBM2_PIA_RFS121.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_GBBM2_PIA_RFS121";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Samsung GBBM2.2 For PIA File",
                                                         .BBUniqueID = 77,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GBBM2_PIA_RFS121::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(kReservedAreaNotes, kRbaOf6Notes, xsr::kPartitionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 77, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr BBMgr_ReservedArea::Rules kRules =
    BBMgr_ReservedArea::XsrSixRules(kFile, BBMgr_ReservedArea::LargeCode::PiaGetEcc);
}  // namespace

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& p) : BBMgr_ReservedArea(p)
{
    dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

BadBlockMgr* BBMgr_GBBM2_PIA_RFS121::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_GBBM2_PIA_RFS121>(params);
}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121()
{
    dbgprintf("BBMgr_GBBM2_PIA_RFS121: dtor\n");
}

const BBMgr_ReservedArea::Rules& BBMgr_GBBM2_PIA_RFS121::AreaRules() const
{
    return kRules;
}

void BBMgr_GBBM2_PIA_RFS121::InitializePartInfo()
{
    const uint32_t read = xsr::PartitionListRead(*this, kFile, Slots(), false);
    m_partition_num = uint8_t(xsr::PartitionEntriesCount(m_part_start, read));
    dbgprintf("m_partition_num = %d\n", int(m_partition_num));
}

bool BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate()
{
    xsr::PartitionTableFill(*this, kFile, Slots(), m_partition_num, m_pages_per_blk * m_mainarea_sz_bytes,
                            m_part_table);
    return BBMgr_ReservedArea::PCBBufferGenerate();
}

void BBMgr_GBBM2_PIA_RFS121::PartiPageBuild(uint32_t i)
{
    gbbm::PartiWrite(m_XSRPARTI_page[i], gbbm::kPartiHeader, gbbm::kPartiVersion, m_part_table, m_partition_num);
    PageFinish(m_XSRPARTI_page[i], gbbm::kBlankPage);
}

void BBMgr_GBBM2_PIA_RFS121::ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                            uint8_t* data[4], ImagePageInfo&)
{
    PlanXsr(c, block, page, mode, data, nullptr);
}
