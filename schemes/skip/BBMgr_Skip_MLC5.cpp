// Scheme "Skip bad blocks MLC5" (ID 186): the linear skip from block 0 on every socket; pages 4 to 9, 126 and
// 127 of logical block 0 are left unprogrammed.
#include "ose.h"
#include "schemes/skip/MlcSkip.h"

namespace {
constexpr uint32_t kPages[] = {4, 5, 6, 7, 8, 9, 126, 127};
constexpr mlcskip::Rule kRule = {
    .file = "BBMgr_Skip_MLC5", .pages = kPages, .page_count = sizeof kPages / sizeof kPages[0]};

class BBMgr_Skip_MLC5 : public mlcskip::FixedPagesSkip<kRule> {
public:
    using FixedPagesSkip::FixedPagesSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_MLC5>(params); }
    ~BBMgr_Skip_MLC5() override { dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip bad blocks MLC5",
                                                         .BBUniqueID = 186,
                                                         .BBFileName = "BBMgr_Skip_MLC5",
                                                         .fpBBSchemeCtr = &BBMgr_Skip_MLC5::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
