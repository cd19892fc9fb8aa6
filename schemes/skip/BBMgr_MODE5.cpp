// Scheme "Techsonic Mode5 style" (ID 72): linear skip shifted up by one block, device block 0 holding the
// per-socket "NAND002GMODE5" bad-block list page in every page.
#include "schemes/skip/ModeListPageSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_MODE5";

constexpr ModeListFormat kFormat = {.header = "NAND002GMODE5",
                                    .count_bytes = 2,
                                    .list_from = 20,
                                    .switch_on_list = true,
                                    .file = kFile,
                                    .dtor_text = "BBMgr_MODE5: dtor\n"};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Techsonic Mode5 style",
    .BBUniqueID = 72,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<ModeListPageSkip, kFormat>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 72, .Options = kModeListNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
