// Scheme "FlashFX Pro 3.0 with MarvelECC" (ID 142): the Pro 3.0 map page with the Monahans 6-byte
// code of each 512-byte sector in its spare area; map blocks by the top walk, replacements right
// below them.
#include "ecc/ECC_Monahans.h"
#include "ose.h"
#include "schemes/replacement/FlashFxMap.h"

namespace {
constexpr const char* kFile = "BBMgr_Datalight_v3_MVECC";

class BBMgrDatalight_v3MVECC : public FlashFxMgr {
public:
    using FlashFxMgr::FlashFxMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgrDatalight_v3MVECC>(params);
    }
    ~BBMgrDatalight_v3MVECC() override { dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = kFile, .own_reserve = true, .checks_after_map = true};
        return kRules;
    }
    void SocketMapBuild(uint32_t dut, uint32_t* map) override
    {
        uint32_t used = 0, next = 0;
        if (!TopWalk(dut, map, used, next)) return;
        ReplacementPass(dut, map, used, next, 0, [](uint32_t bad) { return 0x80000000u | bad; });
    }
    void MapSpareWrite(uint8_t* page) override
    {
        uint8_t* spare = page + m_mainarea_sz_bytes;
        // Codes that would not fit the spare area are left out.
        for (uint32_t s = 0; s < m_mainarea_sz_bytes / 512 && 40 + 6 * (s + 1) <= m_spare_sz_bytes; ++s) {
            uint8_t c[6];
            ECC_Monahans_6BYTE(page + 512 * s, c, uint8_t(m_dev_word_size));
            for (uint32_t k = 0; k < 6; ++k) spare[40 + 6 * s + k] = c[m_dev_word_size == 2 ? k ^ 1u : k];
        }
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "FlashFX Pro 3.0 with MarvelECC",
                                                         .BBUniqueID = 142,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrDatalight_v3MVECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 142, .Options = kFlashFxOwnReserveNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
