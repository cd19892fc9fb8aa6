// Scheme "1000 Logical Block Skip" (ID 21): zones of 1024 device blocks, zone 0 with logical
// blocks 0 to 1000 and zone z >= 1 with logical blocks 1000z + 1 to 1000z + 1000; a socket fails
// when one of its zones holds more than 22 bad blocks.
#include "schemes/skip/ZoneSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_1000_Logical_Block_Skip";
constexpr zoneskip::Rule kRule = {.zone0_extra = 1,
                                  .zone_bad_max = 22,
                                  .file = kFile,
                                  .dtor_text = "BBMgr_1000_Logical_Block_Skip: dtor\n",
                                  .marker_offset_option = true};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "1000 Logical Block Skip",
    .BBUniqueID = 21,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<ZoneSkipScheme, kRule>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 21, .Options = zoneskip::kMarkerOffsetNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
