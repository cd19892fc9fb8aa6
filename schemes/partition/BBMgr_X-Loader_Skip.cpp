// "X-Loader Skip" (ID 114): the Generic Multiple Partition scheme under another name.
#include "schemes/partition/BBMgr_GenericMPF.h"

namespace {
class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_XLoader_Skip>(params);
    }
    ~BBMgr_XLoader_Skip() override = default;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "X-Loader Skip",
                                                         .BBUniqueID = 114,
                                                         .BBFileName = "BBMgr_X-Loader_Skip",
                                                         .fpBBSchemeCtr = &BBMgr_XLoader_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 114, .Options = kGenericMpfNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
