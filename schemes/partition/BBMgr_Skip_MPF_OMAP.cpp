// "Qualcomm Multiple Partition style" under ID 217: the Qualcomm Multiple Partition scheme with a
// mark descriptor sized by the main area (512 bytes: 16 entries, 2048: 64, 4096: 224).
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MPF_OMAP";
constexpr std::array<uint32_t, 3> kMarkEntries = {16, 64, 224};
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Skt,
                                         .mark_entries = &kMarkEntries,
                                         .dtor_text = "BBMgr_Skip_MPF_OMAP: dtor\n"};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Qualcomm Multiple Partition style",
    .BBUniqueID = 217,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<BBMgr_QmpCopy, kRules>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 217, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
