// Scheme "Datalight FlashFX Pro 4.1" (ID 210): the Pro 3.0 map with, in the map page's spare area,
// the block-status byte 0x0F and two copies of the 3-byte code of each 512-byte sector.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/replacement/BBMgr_Datalight_v3.h"

namespace {
constexpr const char* kFile = "BBMgr_Datalight_v41";

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    using BBMgrDatalight_v3::BBMgrDatalight_v3;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        BadBlockMgr* m = PoolConstruct<BBMgrDatalight_v41>(params);
        dbgprintf("BBMgrDatalight_v41 construct\n");
        return m;
    }
    ~BBMgrDatalight_v41() override { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

    void Initialize() override
    {
        dbgprintf("BBMgrDatalight_v41 Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        uint32_t v = 0;
        m_ecc1_pos = 12;
        m_ecc2_pos = 8;
        // A position must leave room for a whole 3-byte code.
        if (m_prog_api->SFValueGet("ECC1 store from", &v) && uint64_t(v) + 3 <= m_spare_sz_bytes)
            m_ecc1_pos = uint16_t(v);
        if (m_prog_api->SFValueGet("ECC2 store from", &v) && uint64_t(v) + 3 <= m_spare_sz_bytes)
            m_ecc2_pos = uint16_t(v);
        m_status_pos = uint16_t(m_ecc2_pos - 1);
        m_hw_ecc = 0;
        if (m_prog_api->SFValueGet("Hardware ECC", &v) && v == 1) {
            m_hw_ecc = 1;
            m_status_pos = 3;
        }
        if (m_prog_api->SFValueGet("Block Status Position", &v)) m_status_pos = uint16_t(v);
        char text[96];
        if (m_hw_ecc != 0)
            std::snprintf(text, sizeof text, "HW ECC will be used for the header.");
        else
            std::snprintf(text, sizeof text,
                          "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                          int(m_ecc1_pos), int(m_ecc2_pos));
        m_prog_api->Post2EvtLog(text);
        if (m_status_pos < m_spare_sz_bytes) {
            std::snprintf(text, sizeof text,
                          "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                          int(m_status_pos));
            m_prog_api->Post2EvtLog(text);
        }
        m_header_ecc = 1;
        if (m_prog_api->SFValueGet("FlashFX: Header ECC", &v) && v == 0) m_header_ecc = 0;
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        BBMgrDatalight_v3::PageDataGet(block, page, mode, data, win);
        if (page != 0 || block < m_uba_blocks || m_header_ecc == 0) return;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            if (data[s] != nullptr) SpareFill(data[s]);
    }

    bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }

    uint16_t m_ecc1_pos = 12;
    uint16_t m_ecc2_pos = 8;
    uint16_t m_status_pos = 7;
    uint8_t m_hw_ecc = 0;
    uint8_t m_header_ecc = 1;

private:
    void SpareFill(uint8_t* page)
    {
        uint8_t* spare = page + m_mainarea_sz_bytes;
        if (m_status_pos < m_spare_sz_bytes) spare[m_status_pos] = 0x0F;
        if (m_hw_ecc != 0) return;
        // The codes are computed over the page in natural byte order.
        BBMgr_SwapEndian(page, 0, nullptr, 0);
        const uint32_t apart = uint32_t(std::abs(int(m_ecc1_pos) - int(m_ecc2_pos)));
        for (uint32_t s = 0; 512 * s < m_mainarea_sz_bytes; ++s) {
            const uint32_t o = 3 * s;
            if (o + 3 > apart) break;  // the two copies never overlap
            uint8_t code[3];
            datalight::SectorEccBytes(page + 512 * s, code);
            for (uint32_t at : {uint32_t(m_ecc1_pos) + o, uint32_t(m_ecc2_pos) + o})
                if (uint64_t(at) + 3 <= m_spare_sz_bytes)
                    for (uint32_t k = 0; k < 3; ++k) spare[at + k] = code[k];
        }
        BBMgr_SwapEndian(page, 0, nullptr, 0);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Datalight FlashFX Pro 4.1",
                                                         .BBUniqueID = 210,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrDatalight_v41::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 210, .Options = kFlashFxPro41Notes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
