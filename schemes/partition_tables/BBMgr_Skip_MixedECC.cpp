// "Skip with mixed ECC" (ID 259): QMP partitions with bad blocks skipped inside each, and the
// device's on-chip ECC off below the start of partition 2 and on from there to the device end.
#include "schemes/partition_tables/SkipMixedEcc.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MixedECC";
constexpr BBMgr_QmpCopy::Rules kRules = SkipMixedEccRules(kFile, "BBMgr_Skip_MixedECC: dtor\n");
constexpr uint8_t kEccOn = 15;

class BBMgr_Skip_MixedECC : public BBMgr_QmpCopy {
public:
    explicit BBMgr_Skip_MixedECC(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_MixedECC>(params); }

    // Partition 2 not in use (Start 0xFFFFFFFF): off everywhere.
    uint8_t QueryExpOnChipECCState(int block) override
    {
        return uint32_t(block) < m_part_start[1] ? 0 : kEccOn;
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with mixed ECC",
                                                         .BBUniqueID = 259,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_MixedECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr partition::KeySet kKeys = BBMgr_QmpCopy::KeysOf(kRules);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 259,
                                                 .Options = partition::KeyNotes<kKeys>::kNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
