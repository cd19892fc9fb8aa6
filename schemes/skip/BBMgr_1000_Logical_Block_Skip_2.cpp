// Scheme "1000 Logical Block Skip 2.0" (ID 54): zones of 1024 device blocks, zone z with logical
// blocks 1000z to 1000z + 999; a socket fails when one of its zones holds more bad blocks than the
// zone's 24 spare blocks, which would push logical blocks into the next zone.
#include "schemes/skip/ZoneSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_1000_Logical_Block_Skip_2";
constexpr zoneskip::Rule kRule = {.zone0_extra = 0,
                                  .zone_bad_max = zoneskip::kZoneSpare,
                                  .file = kFile,
                                  .dtor_text = "BBMgr_2_1000_LogBlock_Skip: dtor\n"};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "1000 Logical Block Skip 2.0",
    .BBUniqueID = 54,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_With<ZoneSkipScheme, kRule>::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
