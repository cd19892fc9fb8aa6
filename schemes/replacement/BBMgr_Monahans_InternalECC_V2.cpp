// Scheme "Monahans with InternalECC V2" (ID 233): the first "OMAP ECC Block Cnt" blocks (default 1)
// are written without on-chip ECC and the table page carries the Monahans 6-byte codes; with a
// count of 0 or less every block uses on-chip ECC and the table page's ECC bytes are 0xFF.
#include "ecc/ECC_Monahans.h"
#include "ose.h"
#include "schemes/replacement/RelocationTable.h"

namespace {

class BBMgr_Monahans_InternalECC_V2 : public RelocationTableMgr {
public:
    using RelocationTableMgr::RelocationTableMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Monahans_InternalECC_V2>(params);
    }
    ~BBMgr_Monahans_InternalECC_V2() override { dbgprintf("BBMgr_Monahans_InternalECC_V2: dtor\n"); }
    uint8_t QueryExpOnChipECCState(int block) override { return block < m_omap_ecc_blks ? 0 : 15; }

    // The library's Monahans 6-byte code, under the name this scheme's target knows it by.
    static void ECC_Monahans_6BYTE(const uint8_t* sector, uint8_t* code, uint8_t mode)
    {
        ::ECC_Monahans_6BYTE(sector, code, mode);
    }

    int32_t m_omap_ecc_blks = 1;  // blocks from block 0 written without on-chip ECC

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = "BBMgr_Monahans_InternalECC_V2",
                                         .name = "BBMgr_Monahans_InternalECC_V2"};
        return kRules;
    }
    void OwnOptionsRead() override
    {
        uint32_t v = 0;
        m_omap_ecc_blks = 1;
        if (m_prog_api->SFValueGet("OMAP ECC Block Cnt", &v)) m_omap_ecc_blks = int32_t(v);
    }
    void TableSpareWrite(uint8_t* page) override
    {
        if (m_update_ecc == 0) return;
        if (m_omap_ecc_blks <= 0) {
            OnChipEccBytesClear(page);
            return;
        }
        SectorCodesPut(page, false, [&](const uint8_t* sector, uint8_t* code) {
            ECC_Monahans_6BYTE(sector, code, uint8_t(m_dev_word_size));
        });
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Monahans with InternalECC V2",
    .BBUniqueID = 233,
    .BBFileName = "BBMgr_Monahans_InternalECC_V2",
    .fpBBSchemeCtr = &BBMgr_Monahans_InternalECC_V2::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {
    {.Name = "OMAP ECC Block Cnt",
     .Absent = "1 (block 0 written without on-chip ECC)",
     .Accepted =
         "the blocks from block 0 written without on-chip ECC; 0 or 2147483648 and up: every block with it "
         "(with \"Spare area\" set, the table page then gets 0xFF in its on-chip ECC bytes instead of the "
         "6-byte codes)",
     .HasDefault = true,
     .Default = 1},
    MonSpareNote("0 as absent; other values: the table page's spare area gets the 6-byte code of each 512-byte "
                 "sector, or with \"OMAP ECC Block Cnt\" 0 0xFF in its on-chip ECC bytes")};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMonReserveNotes, kOwnNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 233, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
