// Scheme "FlashFX Pro 3.3 with BCM5892" (ID 208): the dBBM5.00 header page of FlashFX Pro 3.3 with
// the controller's spare-area signature, the sector codes and a code over the spare prefix.
#include <cstdio>
#include <cstring>

#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/replacement/BBMgr_Datalight_v33.h"

namespace {
constexpr const char* kFile = "BBMgr_Datalight_v33_BCM5892";

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    explicit BBMgrDatalight_v33_BCM5892(const BB_SCHEME_PARAMS& p) : BBMgrDatalight_v33(p)
    {
        dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    ~BBMgrDatalight_v33_BCM5892() override { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgrDatalight_v33_BCM5892>(params);
    }

    void Initialize() override
    {
        dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
        BBMgrDatalight_v33::Initialize();
        m_ecc_pos = m_mainarea_sz_bytes == 512 ? 8 : 32;
        uint32_t v = 0;
        if (m_prog_api->SFValueGet("ECC store from", &v)) {
            // Room for the sector codes and the two bytes of the prefix code behind them: the codes
            // may start at most two bytes before the spare area's end less their own bytes.
            const int64_t limit = int64_t(m_spare_sz_bytes) - 3 * int64_t(m_mainarea_sz_bytes / 512) - 1;
            if (int64_t(v) < limit) {
                m_ecc_pos = uint16_t(v);
            } else {
                char text[120];
                std::snprintf(text, sizeof text, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                              int(v), int(limit - 1));
                m_prog_api->Post2EvtLog(text);
            }
        }
        char text[80];
        std::snprintf(text, sizeof text, "ECC result store from #%d byte of spare area, 0 based.\n", int(m_ecc_pos));
        m_prog_api->Post2EvtLog(text);
    }

    uint16_t m_ecc_pos = 32;  // spare byte of the first sector code

protected:
    void HeaderPageFinish(uint8_t* page) override
    {
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        uint8_t* spare = page + m_mainarea_sz_bytes;
        if (!dbbm::SignatureWrite(spare, m_mainarea_sz_bytes))
            ExcErrorMsg(553, __LINE__, kFile, "Page size note supported yet!\n");
        const uint32_t prefix = m_mainarea_sz_bytes == 512 ? 8 : 32;
        dbbm::SectorCodesWrite(page, m_mainarea_sz_bytes, m_ecc_pos);
        // The code of the spare prefix, taken as a 512-byte block padded with 0xFF.
        uint8_t block[512];
        std::memset(block, 0xFF, sizeof block);
        std::memcpy(block, spare, prefix);
        const uint32_t c = ~NANDCalcSwEcc(block, 512);
        const uint32_t j = m_ecc_pos + 3 * (m_mainarea_sz_bytes / 512);
        spare[j] = uint8_t(c);
        spare[j + 1] = uint8_t(uint8_t(c >> 8) >> 4 | uint8_t(c >> 16) << 4);
        BBMgr_SwapEndian(page, 0, nullptr, 0);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "FlashFX Pro 3.3 with BCM5892",
                                                         .BBUniqueID = 208,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrDatalight_v33_BCM5892::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {
    {.Name = "ECC store from",
     .Absent = "32 (the header page's sector codes at spare bytes 32-43, their prefix's code at 44-45)",
     .Accepted =
         "0-50: the spare byte of the first sector code (at 0 \"Check BB Marker In DataFile\" takes it "
         "for a bad-block mark); larger values are ignored with a warning",
     .HasDefault = true,
     .Default = 32}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(dbbm::kSerialNotes, dbbm::kMaxAllowed48Notes, kOwnNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 208, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
