// "Qualcomm Multiple Partition style" under ID 217: the Qualcomm Multiple Partition scheme with a
// mark descriptor sized by the main area (512 bytes: 16 entries, 2048: 64, 4096: 224).
#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MPF_OMAP";
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Skt};

class BBMgr_Skip_MPF_OMAP : public BBMgr_QmpCopy {
public:
    explicit BBMgr_Skip_MPF_OMAP(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_MPF_OMAP>(params);
    }
    ~BBMgr_Skip_MPF_OMAP() override { dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }

protected:
    void DescriptorBuild() override
    {
        uint32_t entries = 0;
        switch (uint64_t(m_dev_word_size) * m_page_size) {
            case 512:
                entries = 16;
                break;
            case 2048:
                entries = 64;
                break;
            case 4096:
                entries = 224;
                break;
            default:
                ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
        }
        DescriptorFromOptionsBuild(entries);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm Multiple Partition style",
                                                         .BBUniqueID = 217,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_MPF_OMAP::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
