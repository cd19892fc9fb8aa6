// "QMP with BRCM ECC" (ID 231): the Qualcomm Multiple Partition scheme with debug lines of its own.
#include "ose.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {
class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_BRCM_ECC(const BB_SCHEME_PARAMS& p) : BBMgr_QualcommMPF(p)
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_QMP_BRCM_ECC>(params);
    }
    void Initialize() override
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "QMP with BRCM ECC",
                                                         .BBUniqueID = 231,
                                                         .BBFileName = "BBMgr_QMPBRCMECC",
                                                         .fpBBSchemeCtr = &BBMgr_QMP_BRCM_ECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 231, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
