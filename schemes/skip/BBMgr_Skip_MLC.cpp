// Scheme "Skip Bad Blocks for MLC" (ID 98): the linear skip from block 0 on every socket; pages 2 to 5, 126
// and 127 of logical block 0 are left unprogrammed.
#include "ose.h"
#include "schemes/skip/MlcSkip.h"

namespace {
constexpr uint32_t kPages[] = {2, 3, 4, 5, 126, 127};
constexpr mlcskip::Rule kRule = {
    .file = "BBMgr_Skip_MLC", .pages = kPages, .page_count = sizeof kPages / sizeof kPages[0]};

class BBMgr_Skip_MLC : public mlcskip::FixedPagesSkip<kRule> {
public:
    using FixedPagesSkip::FixedPagesSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_MLC>(params); }
    ~BBMgr_Skip_MLC() override { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip Bad Blocks for MLC",
                                                         .BBUniqueID = 98,
                                                         .BBFileName = "BBMgr_Skip_MLC",
                                                         .fpBBSchemeCtr = &BBMgr_Skip_MLC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
