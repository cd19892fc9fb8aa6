// Scheme "Skip with Atmel BBM Largepage" (ID 181): the Skip Bad Blocks scheme under another name;
// this file holds nothing but its registration.
#include "bbm/BBMgr_Skip.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Atmel BBM Largepage",
                                                         .BBUniqueID = 181,
                                                         .BBFileName = "BBMgr_Skip_Atmel_Largepage",
                                                         .fpBBSchemeCtr = &BBMgr_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
