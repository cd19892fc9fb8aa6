// "Qualcomm MSM6280 EFS style" (ID 56): the MSM6100 EFS scheme, with every bad block of a socket
// counted against the padding and no check of the EFS start block.
#include "schemes/partition/BBMgr_QualcommEFS.h"

namespace {
constexpr const char* kFile = "BBMgr_Qualcomm6280EFS";
constexpr BBMgr_QualcommEFSBase::Rules kRules = {
    .file = kFile,
    .dtor_text = "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n",
    .check = BBMgr_QualcommEFSBase::ScanCheck::AllListed,
    .walk_gap = false};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Qualcomm MSM6280 EFS style",
    .BBUniqueID = 56,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<BBMgr_QualcommEFSBase, kRules>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 56, .Options = kEfsOptionNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
