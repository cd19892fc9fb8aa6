// Scheme "Generic MPF NFC BBT ECC" (ID 220): MPF MECC for targets whose NAND flash controller
// checks its Reed-Solomon spare code: every sector of the table page carries that code, and a
// table that calls its own block bad switches the last device block off or on by debug level.
#include "ecc/EccNfcRs.h"
#include "schemes/partition_tables/BBMgr_MPF_MECC.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX35_BBT";

// The controller's code of sector bytes 0-518.
void NfcSectorCode(const uint8_t* sector, uint8_t out[9])
{
    NfcRsCode(sector, out);
}

class BBMgr_GMPF_NFC_IMX35_BBT : public BBMgr_MPF_MECC {
public:
    using BBMgr_MPF_MECC::BBMgr_MPF_MECC;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_GMPF_NFC_IMX35_BBT>(params);
    }

    // The code of the 519 bytes at page + offset into out[0..8].
    static void ComputeNFC_ECC_IMX35(const uint8_t* page, uint8_t* out, int offset)
    {
        NfcRsCode(page + offset, out);
    }

protected:
    const Rules& MeccRules() const override { return kNfcRules; }
    partition::SameBlockLine SameBlockMapped() const override { return partition::SameBlockLine::NotUsed; }

private:
    static const Rules kNfcRules;
};

const BBMgr_MPF_MECC::Rules BBMgr_GMPF_NFC_IMX35_BBT::kNfcRules = {
    .file = kFile,
    .stamp = "BBMgr_GMPF_NFC_BBT_ECC",
    .prefix = "GMPF_NFC_BBT_ECC- ",
    .code = &NfcSectorCode,
    .coded_sectors = 4,
    .empty_code = {{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB},
                   {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
    .code_line_level = {1, 1, 1, 1},
    .page_line_always = true,
    .own_line_offset = true,
    .format = {.place = mtd_bbt::SectorPlacement(4),
               .header = {512, {0x01, 0xFF, 0xFF}, 3, 2},
               .own = {.at_debug = {mtd_bbt::OwnAction::None, mtd_bbt::OwnAction::Disable,
                                    mtd_bbt::OwnAction::Enable}}}};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Generic MPF NFC BBT ECC",
                                                         .BBUniqueID = 220,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GMPF_NFC_IMX35_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 220, .Options = kMpfMeccOptionNotes<1>,
                                                   .Sample = partition::kQmpTwoPartSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
