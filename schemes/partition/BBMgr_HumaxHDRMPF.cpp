// "Humax Multiple Partition style" (ID 154): the Qualcomm Multiple Partition scheme for main areas
// of 512, 2048 or 4096 bytes, with one descriptor entry per spare byte.
#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_HumaxHDRMPF";
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Skt};

class BBMgr_HumaxHDRMPF : public BBMgr_QmpCopy {
public:
    explicit BBMgr_HumaxHDRMPF(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_HumaxHDRMPF>(params);
    }
    ~BBMgr_HumaxHDRMPF() override { dbgprintf("BBMgr_HumaxHDRMPF: dtor\n"); }

protected:
    void DescriptorBuild() override
    {
        const uint64_t mainBytes = uint64_t(m_dev_word_size) * m_page_size;
        if (mainBytes != 512 && mainBytes != 2048 && mainBytes != 4096)
            ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
        DescriptorFromOptionsBuild(m_spare_words * m_dev_word_size);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Humax Multiple Partition style",
                                                         .BBUniqueID = 154,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_HumaxHDRMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
