// "Infinion Multiple Partitions style" (ID 136): the Qualcomm Multiple Partition scheme with the
// keys "IMP Partition %d Start/End/Length" and a fixed 55-entry mark descriptor that is handed out
// on large-page devices only.
#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_InfinionMPF";
constexpr uint32_t kEntries = 55;
constinit const std::array<partition::KeyText, 16> kImpKeys = partition::KeyTexts<16>("IMP", 1);
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "IMP",
                                         .keys = &kImpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Dut};

class BBMgr_InfinionMPF : public BBMgr_QmpCopy {
public:
    explicit BBMgr_InfinionMPF(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_InfinionMPF>(params);
    }
    ~BBMgr_InfinionMPF() override { dbgprintf("BBMgr_InfinionMPF: dtor\n"); }

    bool HasSpecialBBmark() override { return m_page_size > 512 && m_special_bbmark != nullptr; }

protected:
    void DescriptorBuild() override
    {
        if (m_special_bbmark != nullptr) return;
        uint32_t second = 0, end = 0;
        uint16_t code = 0;
        if (m_dev_word_size == 1) {
            second = 52, end = 54, code = partition::kMarkLowAnd;
        } else if (m_dev_word_size == 2) {
            second = 26, end = 28, code = partition::kMarkWordAnd;
        } else {
            ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        }
        auto* d = static_cast<uint16_t*>(
            HostAllocZeroed(kEntries * sizeof(uint16_t), "the bad block mark descriptor", __LINE__, kFile));
        d[0] = code;
        d[second] = code;
        d[second + 1] = code;
        d[end] = partition::kMarkEnd;
        m_special_bbmark = d;
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Infinion Multiple Partitions style",
                                                         .BBUniqueID = 136,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_InfinionMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "IMP Partition %d Start", .Accepted = partition::kStartNoteText, .Numbered = "1-16"},
    {.Name = "IMP Partition %d End", .Accepted = partition::kEndNoteText, .Numbered = "1-16"},
    {.Name = "IMP Partition %d Length", .Accepted = partition::kLengthNoteText, .Numbered = "1-16"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 136, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
