// "Harman Multiple Partition style" (ID 190): the Qualcomm Multiple Partition scheme for any page
// size, with a 64-entry mark descriptor and the DUT form of the reserve text.
#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_HarmanMPF";
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Dut};

class BBMgr_HarmanMPF : public BBMgr_QmpCopy {
public:
    explicit BBMgr_HarmanMPF(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_HarmanMPF>(params); }
    ~BBMgr_HarmanMPF() override { dbgprintf("BBMgr_HarmanMPF: dtor\n"); }

protected:
    void DescriptorBuild() override { DescriptorFromOptionsBuild(64); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Harman Multiple Partition style",
                                                         .BBUniqueID = 190,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_HarmanMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 190, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
