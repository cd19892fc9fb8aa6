// Scheme "FlashFX Pro 4.1 with OMAP" (ID 212): the Pro 3.0 map with spare byte 3 of the map page
// 0x00, and the first logical blocks written without the device's on-chip ECC.
#include <cstdio>

#include "ose.h"
#include "schemes/replacement/BBMgr_Datalight_v3.h"

namespace {
constexpr const char* kFile = "BBMgr_Datalight_v41_OMAP";

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    using BBMgrDatalight_v3::BBMgrDatalight_v3;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        BadBlockMgr* m = PoolConstruct<BBMgrDatalight_v41_OMAP>(params);
        dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
        return m;
    }
    ~BBMgrDatalight_v41_OMAP() override { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    void Initialize() override
    {
        dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        uint32_t v = 0;
        m_omap_ecc_blocks = 4;
        if (m_prog_api->SFValueGet("OMAP ECC Block Cnt", &v)) m_omap_ecc_blocks = v;
        m_omap_ecc_pos = 2;
        char text[112];
        if (m_prog_api->SFValueGet("ECC store from", &v)) {
            // Room for one 3-byte code per 512-byte sector.
            const int64_t limit = int64_t(m_spare_sz_bytes) - 3 * int64_t(m_mainarea_sz_bytes / 512);
            if (int64_t(v) < limit) {
                m_omap_ecc_pos = uint16_t(v);
            } else {
                std::snprintf(text, sizeof text,
                              "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                              int(v), int(limit - 1));
                m_prog_api->Post2EvtLog(text);
            }
        }
        std::snprintf(text, sizeof text, "OMAP ECC result store from #%d byte of spare area, 0 based.\n",
                      int(m_omap_ecc_pos));
        m_prog_api->Post2EvtLog(text);
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        BBMgrDatalight_v3::PageDataGet(block, page, mode, data, win);
        if (page != 0 || block < m_uba_blocks) return;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data[s] == nullptr) continue;
            BBMgr_SwapEndian(data[s], 0, nullptr, 0);
            if (m_spare_sz_bytes > 3) data[s][m_mainarea_sz_bytes + 3] = 0x00;
            BBMgr_SwapEndian(data[s], 0, nullptr, 0);
        }
    }

    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }

    uint8_t QueryExpOnChipECCState(int block) override { return block < int(m_omap_ecc_blocks) ? 0 : 15; }

    uint16_t m_omap_ecc_pos = 2;
    uint32_t m_omap_ecc_blocks = 4;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "FlashFX Pro 4.1 with OMAP",
    .BBUniqueID = 212,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgrDatalight_v41_OMAP::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "OMAP ECC Block Cnt",
     .Absent = "4 (logical blocks 0-3 written without on-chip ECC)",
     .Accepted = "the logical blocks from block 0 written without on-chip ECC, the others with it",
     .HasDefault = true,
     .Default = 4},
    {.Name = "ECC store from",
     .Absent = "2",
     .Accepted =
         "0-51: a spare byte the event log names, nothing else; larger values are ignored with a warning",
     .HasDefault = true,
     .Default = 2}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 212, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
