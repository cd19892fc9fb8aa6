// Scheme "MTK NAND FDM 4.5" (ID 157).
#include "schemes/ftl/BBMgr_MTK_FDM45.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_FDM45";
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK NAND FDM 4.5",
                                                         .BBUniqueID = 157,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_FDM45::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr MtkRegionScheme::Rules kRules = {.file = kFile,
                                           .flag_key = "MRFlag",
                                           .max_key = "Max blocks",
                                           .resb_mark = true,
                                           .count_bytes = 4,
                                           .trace = false};
}  // namespace

BadBlockMgr* BBMgr_MTK_FDM45::Construct(BB_SCHEME_PARAMS* params)
{
    BBMgr_MTK_FDM45* p = PoolConstruct<BBMgr_MTK_FDM45>(params);
    dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    return p;
}

const MtkRegionScheme::Rules& BBMgr_MTK_FDM45::MtkRules() const
{
    return kRules;
}

void BBMgr_MTK_FDM45::JobOptionsRead()
{
    SFValueGetPrivate("Version", &m_version, __LINE__, kFile);
    SFValueGetPrivate("Feature set", &m_feature_set, __LINE__, kFile);
    m_ecc2 = m_version == 2;
    m_reserved_span = (m_feature_set & 1u) == 0;
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45()
{
    dbgprintf("BBMgr_MTK_FDM45: dtor\n");
}
