// GBBM v2.2 for SMD Image Format (ID 95).
#include "schemes/xsr_gbbm/BBMgr_GBBM22_SMDImageFormat.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_GBBM22_SMDImageFormat";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "GBBM v2.2 for SMD Image Format",
    .BBUniqueID = 95,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_GBBM22_SMDImageFormat::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 95, .Options = kGbbm22Options};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr BBMgr_ReservedArea::Rules kRules = BBMgr_ReservedArea::V22Rules(kFile);
}  // namespace

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& p) : BBMgr_Gbbm22(p)
{
    dbgprintf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
}

BadBlockMgr* BBMgr_GBBM22_SMDImageFormat::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_GBBM22_SMDImageFormat>(params);
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat()
{
    dbgprintf("BBMgr_GBBM22_SMDImageFormat: dtor\n");
}

const BBMgr_ReservedArea::Rules& BBMgr_GBBM22_SMDImageFormat::AreaRules() const
{
    return kRules;
}
