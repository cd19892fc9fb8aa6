// Scheme "Monahans with InternalECC" (ID 230): Monahans BBM written with the device's on-chip ECC
// on every block; with "Spare area" set, the table page's on-chip ECC bytes are 0xFF.
#include "ose.h"
#include "schemes/replacement/RelocationTable.h"

namespace {

// Keeps the relocation handling of RelocationTableMgr and changes how the on-chip ECC is treated.
// QueryExpOnChipECCState reports the same state for each block, and TableSpareWrite clears the
// table page's ECC bytes instead of computing codes in software.
class BBMgr_Monahans_InternalECC : public RelocationTableMgr {
public:
    using RelocationTableMgr::RelocationTableMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Monahans_InternalECC>(params);
    }
    ~BBMgr_Monahans_InternalECC() override { dbgprintf("BBMgr_Monahans_InternalECC: dtor\n"); }
    // The block number is ignored, so the table block gets 15 like the others;
    // BBMgr_Monahans_InternalECC_V2 returns 0 for its leading blocks.
    uint8_t QueryExpOnChipECCState(int) override { return 15; }

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = "BBMgr_Monahans_InternalECC",
                                         .name = "BBMgr_Monahans_InternalECC"};
        return kRules;
    }
    void TableSpareWrite(uint8_t* page) override
    {
        // With m_update_ecc at 0 the bytes stay as the caller passed them.
        if (m_update_ecc != 0) OnChipEccBytesClear(page);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Monahans with InternalECC",
    .BBUniqueID = 230,
    .BBFileName = "BBMgr_Monahans_InternalECC",
    .fpBBSchemeCtr = &BBMgr_Monahans_InternalECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {MonSpareNote(
    "0 as absent; other values: the table page's on-chip ECC bytes are 0xFF")};
// kMonSixByteSpareNotes is not joined here, as no 6-byte code is written.
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMonReserveNotes, kOwnNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 230, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
