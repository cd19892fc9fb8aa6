// Registration of "QMP v2.1 Enhance" (ID 266): the Qualcomm Multiple Partition v2.1 scheme under
// another name.
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "QMP v2.1 Enhance",
                                                         .BBUniqueID = 266,
                                                         .BBFileName = "BBMgr_QualcommMPF_21_Enhance",
                                                         .fpBBSchemeCtr = &BBMgr_QualcommMPF_21::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 266, .Options = kQmpV21Notes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
