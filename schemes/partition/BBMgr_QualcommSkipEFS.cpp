// "Qualcomm MSM EFS Skip" (ID 43): the EFS layout with the padding behind the boot/code region
// mapped to the gap's logical blocks; a gap block that would reach the EFS region is left without
// a device block and switched out of the erase.
#include "schemes/partition/BBMgr_QualcommEFS.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommSkipEFS";
constexpr BBMgr_QualcommEFSBase::Rules kRules = {.file = kFile,
                                                 .dtor_text = "BBMgr_QualcommSkipEFS: dtor\n",
                                                 .check = BBMgr_QualcommEFSBase::ScanCheck::Padding,
                                                 .walk_gap = true};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Qualcomm MSM EFS Skip",
    .BBUniqueID = 43,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<BBMgr_QualcommEFSBase, kRules>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 43, .Options = kEfsOptionNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
