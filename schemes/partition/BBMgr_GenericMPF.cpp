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
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 116, .Options = kGenericMpfNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::DataOnly,
                                         .text = partition::ReserveText::Dut,
                                         .checks = partition::kCheckEndInside};
}  // namespace

BBMgr_GenericMPF::BBMgr_GenericMPF(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}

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
