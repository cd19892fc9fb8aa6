// Scheme "None" (ID 0): every image block goes to the same device block on every socket.
#include "bbm/BBMgr_None.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_None";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "None", .BBUniqueID = 0, .BBFileName = kFile, .fpBBSchemeCtr = &BBMgr_None::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 0, .Options = kMarkerOffset48Notes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BBMgr_None::BBMgr_None(const BB_SCHEME_PARAMS& p) : BadBlockMgr(p)
{
    // Offset 1 asks for the mark of 2048-word pages at spare word 48.
    uint32_t v = 0;
    if (m_prog_api != nullptr && m_prog_api->SFValueGet("Bad Block Marker Offset", &v) && v == 1) {
        if (m_page_size != 2048)
            ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = 48;
    }
}

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_None>(params);
}

void BBMgr_None::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (int d = 0; d < 4; ++d) phys[d] = block;
}

uint32_t BBMgr_None::NumBlocksProgGet()
{
    return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

uint32_t BBMgr_None::NumBlocksReadGet()
{
    return m_img_blocks;
}

bool BBMgr_None::BadBlocksReadNotify()
{
    return false;
}

BBMgr_None::~BBMgr_None()
{
    dbgprintf("BBMgr_None: dtor\n");
}
