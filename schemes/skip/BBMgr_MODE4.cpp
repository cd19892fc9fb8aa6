// Scheme "Techsonic Mode4 style" (ID 53): linear skip shifted up by one block, device block 0 holding the
// per-socket "NAND128MMODE4" bad-block list page in every page.
#include "schemes/skip/ModeListPageSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_MODE4";

constexpr ModeListFormat kFormat = {.header = "NAND128MMODE4",
                                    .count_bytes = 1,
                                    .list_from = 19,
                                    .switch_on_list = false,
                                    .file = kFile,
                                    .dtor_text = "BBMgr_MODE4: dtor\n"};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Techsonic Mode4 style",
    .BBUniqueID = 53,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<ModeListPageSkip, kFormat>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 53, .Options = kModeListNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
