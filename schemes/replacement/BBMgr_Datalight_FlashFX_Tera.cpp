// Scheme "Datalight FlashFX Tera" (ID 263): the dBBM5.00 header in the highest good block (logical
// block m_img_blocks - 1), naming the second, with the spare-area signature, the sector codes from
// "ECC store from" and the fixed bytes C2 C2.
#include <cstdio>

#include "ose.h"
#include "schemes/replacement/DbbmHeader.h"

namespace {
constexpr const char* kFile = "BBMgr_Datalight_FlashFX_Tera";

constexpr DbbmHeaderMgr::Rules kRules = {.file = kFile,
                                         .dtor = "BBMgr_Datalight_FlashFX_Tera: dtor\n",
                                         .default_share = 20,
                                         .header_in_highest = true};

class BBMgr_Datalight_FlashFX_Tera : public DbbmHeaderMgr {
public:
    explicit BBMgr_Datalight_FlashFX_Tera(const BB_SCHEME_PARAMS& p) : DbbmHeaderMgr(kRules, p) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Datalight_FlashFX_Tera>(params);
    }

    uint32_t m_ecc_pos = 0;  // "ECC store from": spare byte of the first sector code

protected:
    void SchemeOptionsRead() override
    {
        if (!m_prog_api->SFValueGet("ECC store from", &m_ecc_pos))
            ExcErrorMsg(545, __LINE__, kFile, "<<ECC store from>> missed, check Database !!!");
        // The sector codes must lie inside the spare area.
        if (uint64_t(m_ecc_pos) + 3ull * (m_mainarea_sz_bytes / 512) > m_spare_sz_bytes)
            ExcErrorMsg(545, __LINE__, kFile, "<<ECC store from>> out of the spare area, check Database !!!");
        dbgprintf("m_ECCStoreFrom_Byte = %x\n", unsigned(m_ecc_pos));
    }

    void HeaderPageFinish(uint8_t* page) override
    {
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        uint8_t* spare = page + m_mainarea_sz_bytes;
        if (!dbbm::SignatureWrite(spare, m_mainarea_sz_bytes)) ExcErrorMsg(545, __LINE__, kFile, nullptr);
        if (m_mainarea_sz_bytes == 2048) {
            spare[0] = 0xFF;
            spare[44] = spare[45] = 0xC2;
        } else {
            spare[5] = 0xFF;
            spare[11] = spare[12] = 0xC2;
        }
        dbbm::SectorCodesWrite(page, m_mainarea_sz_bytes, m_ecc_pos);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Datalight FlashFX Tera",
                                                         .BBUniqueID = 263,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Datalight_FlashFX_Tera::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {
    {.Name = "ECC store from",
     .Accepted =
         "0-52: the spare byte of the header page's first sector code (four codes of 3 bytes; at 0 "
         "\"Check BB Marker In DataFile\" takes the first for a bad-block mark, so give that 0); larger "
         "values stop the job with 545"},
    {.Name = "BB: max allowed", .Absent = "40 (the reserved area: the top 42 blocks)", .Accepted = dbbm::kMaxAllowedAccepted}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(dbbm::kSerialNotes, kOwnNotes);
constexpr BadBlockMgr::BB_OPTION_SAMPLE kSample[] = {{"ECC store from", 32}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 263, .Options = kOptions, .Sample = kSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
