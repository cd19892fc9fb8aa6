// Scheme "Datalight FlashFX Pro 3.0" (ID 76): the FlashFX block-map page with an all-0xFF spare
// area, map blocks and replacements by the block-map walk.
#include "schemes/replacement/BBMgr_Datalight_v3.h"

#include <cstdio>

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Datalight_v3";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Datalight FlashFX Pro 3.0",
                                                         .BBUniqueID = 76,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrDatalight_v3::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 76, .Options = kFlashFxOwnReserveNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BadBlockMgr* BBMgrDatalight_v3::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgrDatalight_v3>(params);
}

BBMgrDatalight_v3::~BBMgrDatalight_v3()
{
    dbgprintf("BBMgrDatalight_v3: dtor\n");
}

const FlashFxMgr::Rules& BBMgrDatalight_v3::RulesGet() const
{
    static constexpr Rules kRules = {.file = kFile, .own_reserve = true, .checks_after_map = false};
    return kRules;
}

void BBMgrDatalight_v3::SocketMapBuild(uint32_t dut, uint32_t* map)
{
    m_bmp_blk[dut] = BlockMapGenerate(int(dut), map, true) - 1;
}

uint32_t BBMgrDatalight_v3::BlockMapGenerate(int socket, uint32_t* map, bool fromTop)
{
    const uint32_t dut = uint32_t(socket);
    const uint32_t n = repl::Listed(*this, dut);
    BadBlkTable* list = m_bb_list[dut];
    const int64_t floor = int64_t(m_dev_blocks) - m_blk_bad_max;
    const int64_t last = m_last_blk;
    char text[64];
    for (uint32_t k = 0; k < MapEntries(); ++k) map[k] = kFree;

    // Bad blocks of the reserve, from the top.
    for (uint32_t j = n; j-- > 0 && int64_t(list[j].block) >= floor;) {
        EntrySet(map, last - list[j].block, kBadInReserve);
        std::snprintf(text, sizeof text, "RBA area bad blocks - Skt:%X Index:%X", unsigned(dut),
                      unsigned(last - list[j].block));
        m_prog_api->Post2EvtLog(text);
    }

    // The map blocks: the first two neighbouring free entries from the top.
    uint32_t result = m_last_blk;
    for (int64_t k = 0; k + 3 <= int64_t(m_blk_bad_max); ++k)
        if (EntryGet(map, k) == kFree && EntryGet(map, k + 1) == kFree) {
            EntrySet(map, k, kMapBlock);
            EntrySet(map, k + 1, kMapBlock);
            result = uint32_t(last - k);
            break;
        }

    // Replacements from the top down, passing every block already in use.
    int64_t cursor = fromTop ? last : int64_t(result) - 2;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t b = list[j].block;
        if (int64_t(b) >= floor) break;
        while (cursor >= floor && EntryGet(map, last - cursor) != kFree) --cursor;
        // Only a socket the scan's checks let through gets here: its reserve has room.
        if (cursor < floor) ExcErrorMsg(553, __LINE__, kFile, "BlockMapGenerate found too many blocks!\n");
        list[j].aux = uint32_t(cursor);
        EntrySet(map, last - cursor, 0x80000000u | b);
        std::snprintf(text, sizeof text, "Main Area bad blocks - Skt:%x Index:%X", unsigned(dut),
                      unsigned(last - cursor));
        m_prog_api->Post2EvtLog(text);
        --cursor;
    }
    return result;
}
