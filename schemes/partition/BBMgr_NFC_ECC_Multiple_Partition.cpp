// "NFC MPF" (ID 129): the Generic Multiple Partition scheme with its own 64-entry mark descriptor,
// handed out on every page size, and bad blocks programmed with zeros.
#include <new>

#include "schemes/partition/BBMgr_GenericMPF.h"

namespace {
constexpr const char* kFile = "BBMgr_NFC_ECC_Multiple_Partition";
constexpr uint32_t kEntries = 64;

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    explicit BBMgr_NFC_ECC_Multiple_Parition(const BB_SCHEME_PARAMS& p)
        : BBMgr_GenericMPF(p), m_nfc_bbmark(nullptr)
    {
        uint16_t* d = nullptr;
        if (m_dev_word_size == 1) {
            d = Allocate();
            d[0] = partition::kMarkLowAnd;
            d[53] = partition::kMarkLowAnd;
            d[54] = partition::kMarkEnd;
        } else if (m_dev_word_size == 2) {
            d = Allocate();
            d[0] = partition::kMarkWordAnd;
            d[5] = partition::kMarkWordAnd;
            d[6] = partition::kMarkEnd;
        } else {
            ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        }
        m_nfc_bbmark = d;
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

    uint16_t* m_nfc_bbmark;  // module heap, kEntries codes

private:
    static uint16_t* Allocate()
    {
        auto* d = new (std::nothrow) uint16_t[kEntries]{};
        if (d == nullptr)
            ExcErrorMsg(553, __LINE__, kFile, "Not enough memory for the bad block mark descriptor");
        return d;
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "NFC MPF",
    .BBUniqueID = 129,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_NFC_ECC_Multiple_Parition::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
