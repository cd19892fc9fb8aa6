// AMAX GBBM v2.2 (ID 112).
#include "schemes/xsr_gbbm/BBMgr_GBBM22_AMAX.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_GBBM22_AMAX";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "AMAX GBBM v2.2",
                                                         .BBUniqueID = 112,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GBBM22_AMAX::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 112, .Options = kGbbm22Options};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr BBMgr_ReservedArea::Rules kRules = BBMgr_ReservedArea::V22Rules(kFile);
}  // namespace

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(const BB_SCHEME_PARAMS& p) : BBMgr_Gbbm22(p)
{
    dbgprintf("BBMgr_GBBM22_AMAX::ctor\n");
}

BadBlockMgr* BBMgr_GBBM22_AMAX::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_GBBM22_AMAX>(params);
}

BBMgr_GBBM22_AMAX::~BBMgr_GBBM22_AMAX()
{
    dbgprintf("BBMgr_GBBM22_AMAX: dtor\n");
}

const BBMgr_ReservedArea::Rules& BBMgr_GBBM22_AMAX::AreaRules() const
{
    return kRules;
}
