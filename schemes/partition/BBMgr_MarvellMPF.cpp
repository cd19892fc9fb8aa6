// "Marvell Multiple Partition style" (ID 283): the Qualcomm Multiple Partition scheme with the keys
// "MMP Partition %d Start/End/Length" and a fixed descriptor of 224 code entries (112 on a 16-bit
// bus) with marks at entries 0 and 90 (45), for devices whose spare area holds that many words.
#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_MarvellMPF";
constinit const std::array<partition::KeyText, 16> kMmpKeys = partition::KeyTexts<16>("MMP", 1);
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "MMP",
                                         .keys = &kMmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Skt};

class MarvellMPF : public BBMgr_QmpCopy {
public:
    explicit MarvellMPF(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<MarvellMPF>(params); }
    ~MarvellMPF() override { dbgprintf("MarvellMPF: dtor\n"); }

protected:
    void DescriptorBuild() override
    {
        if (m_special_bbmark != nullptr) return;
        uint32_t codes = 0, second = 0;
        uint16_t code = 0;
        if (m_dev_word_size == 1) {
            codes = 224, second = 90, code = partition::kMarkLowAnd;
        } else if (m_dev_word_size == 2) {
            codes = 112, second = 45, code = partition::kMarkWordAnd;
        } else {
            ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        }
        // One code per spare-area word: a descriptor longer than the spare area would send the
        // engine's mark check past the page.
        if (m_spare_words < codes) ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
        uint16_t* d = partition::MarkDescriptorAlloc(*this, codes + 1, kFile);
        d[0] = code;
        d[second] = code;
        m_special_bbmark = d;
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Marvell Multiple Partition style",
                                                         .BBUniqueID = 283,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &MarvellMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "MMP Partition %d Start", .Accepted = partition::kStartNoteText, .Numbered = "1-16"},
    {.Name = "MMP Partition %d End", .Accepted = partition::kEndNoteText, .Numbered = "1-16"},
    {.Name = "MMP Partition %d Length", .Accepted = partition::kLengthNoteText, .Numbered = "1-16"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {
    .BBUniqueID = 283,
    .NotOnThisDevice = "its mark at spare position 90 lies beyond the 64-byte spare area",
    .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
