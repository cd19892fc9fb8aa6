// Scheme "Monahans BBM" (ID 108): the relocation table in block 0's last page; with "Spare area"
// set, the table page carries the Monahans 6-byte code of each 512-byte sector.
#include "ecc/ECC_Monahans.h"
#include "ose.h"
#include "schemes/replacement/RelocationTable.h"

namespace {

// Takes everything from RelocationTableMgr except two overrides. RulesGet supplies the file and
// scheme names, and TableSpareWrite adds the sector codes to the table page. The constants after
// the class tie Construct and the option notes to ID 108.
class BBMgr_Monahans : public RelocationTableMgr {
public:
    using RelocationTableMgr::RelocationTableMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Monahans>(params); }
    ~BBMgr_Monahans() override { dbgprintf("BBMgr_Monahans: dtor\n"); }

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = "BBMgr_Monahans", .name = "BBMgr_Monahans"};
        return kRules;
    }
    // With m_update_ecc at 0 the page's spare area stays as the caller passed it.
    void TableSpareWrite(uint8_t* page) override
    {
        if (m_update_ecc == 0) return;
        // The false is the argument where BBMgr_Monahans_AtmelECC passes its swap option; this
        // scheme has no such option. The lambda captures this because the code routine also needs
        // the device word size.
        SectorCodesPut(page, false, [&](const uint8_t* sector, uint8_t* code) {
            ECC_Monahans_6BYTE(sector, code, uint8_t(m_dev_word_size));
        });
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Monahans BBM",
                                                         .BBUniqueID = 108,
                                                         .BBFileName = "BBMgr_Monahans",
                                                         .fpBBSchemeCtr = &BBMgr_Monahans::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMonReserveNotes, kMonSixByteSpareNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 108, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
