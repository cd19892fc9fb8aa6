// Registration of "Harman Multiple Partition V3 Qoros" (ID 256): the Qualcomm Multiple Partition
// scheme under another name.
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Harman Multiple Partition V3 Qoros",
                                                         .BBUniqueID = 256,
                                                         .BBFileName = "BBMgr_HarmanMPF_V3",
                                                         .fpBBSchemeCtr = &BBMgr_QualcommMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 256, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
