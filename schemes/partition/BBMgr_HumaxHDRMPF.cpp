// "Humax Multiple Partition style" (ID 154): the Qualcomm Multiple Partition scheme for main areas
// of 512, 2048 or 4096 bytes, with one descriptor entry per spare byte.
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_HumaxHDRMPF";
constexpr std::array<uint32_t, 3> kMarkEntries = {0, 0, 0};
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Skt,
                                         .mark_entries = &kMarkEntries,
                                         .dtor_text = "BBMgr_HumaxHDRMPF: dtor\n"};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Humax Multiple Partition style",
    .BBUniqueID = 154,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<BBMgr_QmpCopy, kRules>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 154, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
