// Scheme "Monahans with BCH ECC" (ID 248): Monahans BBM whose table page carries the boot ROM's
// 30-byte BCH code in spare bytes 32 to 61. The code covers the device's byte order, so a 16-bit
// device's page is brought into it in a scratch host buffer first.
#include "ose.h"
#include "schemes/replacement/RelocationTable.h"

namespace {

class BBMgr_Monahans_with_BCH_ECC : public RelocationTableMgr {
public:
    using RelocationTableMgr::RelocationTableMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Monahans_with_BCH_ECC>(params);
    }
    // The target's boot loader knows this scheme by the Monahans BBM texts.
    ~BBMgr_Monahans_with_BCH_ECC() override { dbgprintf("BBMgr_Monahans: dtor\n"); }

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = "BBMgr_Monahans_with_BCH_ECC", .name = "BBMgr_Monahans"};
        return kRules;
    }
    void OwnOptionsRead() override { BootRomPageCheck(); }
    void TableSpareWrite(uint8_t* page) override
    {
        if (m_update_ecc == 0) return;
        if (m_dev_word_size != 2) {
            BootRomCodePut(page, page);
            return;
        }
        uint8_t* copy =
            repl::HostBuf(*this, PageBytes(), 0, "No Enough memory allocated\n", __LINE__, RulesGet().file);
        BBMgr_SwapEndian(page, PageBytes(), copy, 16);
        BootRomCodePut(page, copy);
        HostFree(copy);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Monahans with BCH ECC",
    .BBUniqueID = 248,
    .BBFileName = "BBMgr_Monahans_with_BCH_ECC",
    .fpBBSchemeCtr = &BBMgr_Monahans_with_BCH_ECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {MonSpareNote(
    "0 as absent; other values: the table page gets the 30-byte BCH code in spare bytes 32-61")};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMonReserveNotes, kOwnNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 248, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
