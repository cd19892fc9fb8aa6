// Scheme "Skip With 3 ByteECC" (ID 278): the Skip Bad Blocks scheme under another name; this file
// holds nothing but its registration.
#include "bbm/BBMgr_Skip.h"

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip With 3 ByteECC",
                                                         .BBUniqueID = 278,
                                                         .BBFileName = "BBMgr_Skip_With_3ByteECC",
                                                         .fpBBSchemeCtr = &BBMgr_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
