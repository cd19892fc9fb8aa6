// Registration of "Harman Multiple Partition V2.1" (ID 167): the Qualcomm Multiple Partition
// scheme under another name.
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Harman Multiple Partition V2.1",
                                                         .BBUniqueID = 167,
                                                         .BBFileName = "BBMgr_HarmanMPF_V21",
                                                         .fpBBSchemeCtr = &BBMgr_QualcommMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 167, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
