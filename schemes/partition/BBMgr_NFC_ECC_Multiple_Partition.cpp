// "NFC MPF" (ID 129): the Generic Multiple Partition scheme with its own 64-entry mark descriptor,
// handed out on every page size, and bad blocks programmed with zeros.
#include "schemes/partition/BBMgr_GenericMPF.h"

namespace {
constexpr const char* kFile = "BBMgr_NFC_ECC_Multiple_Partition";

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(const BB_SCHEME_PARAMS& p)
        : BBMgr_GenericMPF(p),
          m_nfc_bbmark(NfcMarkDescriptorNew(m_dev_word_size, kFile, "Not enough memory for the bad block mark descriptor"))
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_NFC_ECC_Multiple_Parition>(params);
    }

    int FillBadBlocksWithZeros() override { return 1; }
    bool HasSpecialBBmark() override { return m_nfc_bbmark != nullptr; }
    uint16_t* GetSpecialBBmark() override { return m_nfc_bbmark; }
    ~BBMgr_NFC_ECC_Multiple_Parition() override
    {
        delete[] m_nfc_bbmark;
        m_nfc_bbmark = nullptr;
    }

    uint16_t* m_nfc_bbmark;  // module heap, kNfcMarkEntries codes
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "NFC MPF",
    .BBUniqueID = 129,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_NFC_ECC_Multiple_Parition::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 129, .Options = kGenericMpfNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
