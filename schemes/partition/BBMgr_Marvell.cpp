// "Marvell File System" (ID 105): the Qualcomm Multiple Partition scheme whose last partition,
// when used, keeps the blocks behind its data in the job, with the short fixed mark descriptor.
#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_Marvell";
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::GapsOpenTail,
                                         .text = partition::ReserveText::Dut};

class BBMgr_Marvell : public BBMgr_QmpCopy {
public:
    explicit BBMgr_Marvell(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Marvell>(params); }
    ~BBMgr_Marvell() override { dbgprintf("BBMgr_Marvell: dtor\n"); }

protected:
    void DescriptorBuild() override { DescriptorShortBuild(); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Marvell File System",
                                                         .BBUniqueID = 105,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Marvell::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 105, .Options = partition::kQmpPartitionNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
