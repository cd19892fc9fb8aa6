// Scheme "Monahans with AtmelECC" (ID 201): Monahans BBM with two 3-byte Hamming codes per
// 512-byte sector in the table page; "ECC Byte Swap Enable" keeps them in computed order on a
// 16-bit device.
#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/replacement/RelocationTable.h"

namespace {

// Differs from its base RelocationTableMgr in names, one option and the codes of the table page.
// OwnOptionsRead turns the swap option into m_ecc_swap, and TableSpareWrite passes that flag to
// SectorCodesPut, so the option has to be read before a table page is written. Without the read,
// the flag keeps its initial 0.
class BBMgr_Monahans_AtmelECC : public RelocationTableMgr {
public:
    using RelocationTableMgr::RelocationTableMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Monahans_AtmelECC>(params);
    }
    ~BBMgr_Monahans_AtmelECC() override { dbgprintf("BBMgr_Monahans_AtmelECC: dtor\n"); }

    // Holds 0 or 1, whatever nonzero number the option has.
    uint8_t m_ecc_swap = 0;

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = "BBMgr_Monahans_AtmelECC",
                                         .name = "BBMgr_Monahans_AtmelECC"};
        return kRules;
    }
    void OwnOptionsRead() override
    {
        uint32_t v = 0;
        // An option that is not set gives 0, since && then skips the value test; a value of 2
        // gives 1.
        m_ecc_swap = m_prog_api->SFValueGet("ECC Byte Swap Enable", &v) && v != 0;
    }
    void TableSpareWrite(uint8_t* page) override
    {
        if (m_update_ecc == 0) return;
        // ECC_Monahans_2_3BByte goes in directly, without a lambda, because it needs nothing from
        // this object; the 6-byte code of scheme 108 also takes the word size.
        SectorCodesPut(page, m_ecc_swap != 0, ECC_Monahans_2_3BByte);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Monahans with AtmelECC",
    .BBUniqueID = 201,
    .BBFileName = "BBMgr_Monahans_AtmelECC",
    .fpBBSchemeCtr = &BBMgr_Monahans_AtmelECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {{.Name = "ECC Byte Swap Enable",
                                                      .Absent = "0 (off)",
                                                      .Accepted = "not used on this 8-bit device",
                                                      .HasDefault = true},
                                                     MonSpareNote("0 as absent; other values: the table page's "
                                                                  "spare area gets two 3-byte codes of each "
                                                                  "512-byte sector")};
// The spare-area note comes from kOwnNotes rather than kMonSixByteSpareNotes, because this scheme
// writes different codes.
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMonReserveNotes, kOwnNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 201, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
