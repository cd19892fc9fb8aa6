// Samsung GBBM2 (ID 33): the reference reserved-area scheme.
#include "schemes/xsr_gbbm/BBMgr_GBBM2.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_GBBM2";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Samsung GBBM2",
                                                         .BBUniqueID = 33,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GBBM2::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kReservedAreaNotes, kRbaOf3Notes, kOsNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 33, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr BBMgr_ReservedArea::Rules Gbbm2Rules()
{
    BBMgr_ReservedArea::Rules r =
        BBMgr_ReservedArea::ReferenceRules(kFile, BBMgr_ReservedArea::WideSmallSpare::AllFF, false);
    r.warn2048 = true;
    return r;
}
constexpr BBMgr_ReservedArea::Rules kRules = Gbbm2Rules();
}  // namespace

BadBlockMgr* BBMgr_GBBM2::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_GBBM2>(params);
}

BBMgr_GBBM2::~BBMgr_GBBM2()
{
    dbgprintf("BBMgr_GBBM2: dtor\n");
}

const BBMgr_ReservedArea::Rules& BBMgr_GBBM2::AreaRules() const
{
    return kRules;
}

void BBMgr_GBBM2::ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                 uint8_t* data[4], ImagePageInfo& win)
{
    if (m_page_size == 512) return Plan512(c, block, page, mode, data, win);
    if (m_page_size == 2048 || m_page_size == 256) ExcErrorMsg(552, __LINE__, kFile, "Under development.");
    if (m_page_size != 1024) NoPlan(__LINE__);

    // 1024 words: pages of 2048 main bytes assembled per socket.
    if (c == 1 || page >= 2) return FfPages(mode, data);
    mode = DATA_MODE_PER_DUT;
    if (page == 1) {
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i)
            data[i] = AssembledMap(i, c == 0 ? m_unlocked_map_page[i] : m_locked_map_page[i]);
        return;
    }
    const uint8_t* under = c == 0 ? m_ff_page : ImagePage(block, 0, win);
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i)
        data[i] = AssembledOver(i, under, c == 0 ? m_UPCB_page[i] : m_LPCB_page[i]);
}
