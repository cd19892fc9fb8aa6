// Construction, dispatch and ownership shared by the two FlashFX composite schemes.
#include "schemes/replacement/FlashFxComposite.h"

#include <cstdio>
#include <cstring>

#include "ose.h"

namespace {
constexpr uint8_t kSignature[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
constexpr const char* kNotBuilt = "Error, BBM not contructed";
}  // namespace

BadBlockMgr* FlashFxComposite::InnerConstruct(BB_SCHEME_PARAMS* params, int id, const char* file)
{
    char text[96];
    QueryFn query = nullptr;
    if (!GetBBSchemeCallBack(id, &query)) {
        std::snprintf(text, sizeof text, "%s ID=0x%2X", "Unsupported ", unsigned(id));
        ExcErrorMsg(553, __LINE__, file, text);
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name)) ExcErrorMsg(553, __LINE__, file, kNotBuilt);
    std::snprintf(text, sizeof text, "Bad blocking scheme = %s", name);
    params->prog_api->Post2EvtLog(text);
    BadBlockMgr* object = nullptr;
    if (!BBSchemeContruct(query, params, &object) || object == nullptr)
        ExcErrorMsg(553, __LINE__, file, kNotBuilt);
    return object;
}

void FlashFxComposite::Invalid(const char* option, uint16_t line) const
{
    char text[96];
    std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", option);
    ExcErrorMsg(553, line, RulesGet().file, text);
}

void FlashFxComposite::Initialize()
{
    const Rules& r = RulesGet();
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", r.name, int(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        ExcErrorMsg(553, __LINE__, r.file, "Only 2048 page devices supportted by this BBM now");
    LayoutRead();

    BB_SCHEME_PARAMS p = {m_dev_blocks,  m_img_blocks,  m_pages_per_blk,  m_blk_bad_max,   m_page_size,
                          m_spare_words, m_prog_api,    m_dev_width_bits, m_die_dev_start, m_die_img_start,
                          m_die_dev_end, m_die_img_end, m_dev_avail_bytes};
    if (m_lower == nullptr) m_lower = InnerConstruct(&p, r.lower_id, r.file);
    if (m_fx41 == nullptr) {
        BB_SCHEME_PARAMS q = p;
        q.dev_blocks = m_fx_dev_blocks;
        q.img_blocks = m_fx_img_blocks;
        m_fx41 = InnerConstruct(&q, 210, r.file);
    }
    if (m_lower == nullptr) ExcErrorMsg(553, __LINE__, r.file, r.lower_missing);
    m_lower->Initialize();
    m_lower->NewImageDataNotify();
    if (m_fx41 == nullptr) ExcErrorMsg(553, __LINE__, r.file, "FX41 not contructed");
    // The sectors the FlashFX scheme switches are the composite's blocks of its area.
    m_fx41->m_sector_base = m_fx_base;
    m_fx41->Initialize();
    m_fx41->NewImageDataNotify();

    const uint32_t map = MapBlock();
    m_prog_api->SectorEnableSet(1, map, true);
    m_prog_api->SectorEnableSet(1, map + 1, true);
    m_prog_api->SectorEnableApply();
    // The inner schemes registered themselves while set up: the job's scheme is the composite.
    LM_Phapi::RegisterAPI(this);
}

uint32_t FlashFxComposite::NumBlocksProgGet()
{
    const uint64_t fx = uint64_t(m_fx_base) + FxBlocks();
    uint64_t n = m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
    return uint32_t(fx < n ? fx : n);
}

uint32_t FlashFxComposite::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void FlashFxComposite::FxTranslate(uint32_t fxBlock, uint32_t phys[4])
{
    m_fx41->BlockNumTranslate(fxBlock, phys);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] += m_fx_base;
}

void FlashFxComposite::LowerPageData(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                     ImagePageInfo& win)
{
    m_lower->PageDataGet(block, page, mode, data, win);
}

void FlashFxComposite::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                   ImagePageInfo& win)
{
    const char* file = RulesGet().file;
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) ExcErrorMsg(40, __LINE__, file, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block < MapBlock() || page != 0) {
        LowerPageData(block, page, mode, data, win);
        return;
    }
    if (block >= m_fx_base + m_fx_dev_blocks)
        ExcErrorMsg(553, __LINE__, file, "PageDataGet() block_num over range!");
    m_fx41->PageDataGet(block - m_fx_base, 0, mode, data, win);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        if (data[s] != nullptr && m_spare_sz_bytes >= sizeof kSignature)
            std::memcpy(data[s] + m_mainarea_sz_bytes, kSignature, sizeof kSignature);
}

void FlashFxComposite::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    DATA_MODE_E mode = DATA_MODE_ALL_DUTS;
    uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(block, page, mode, p, win);
    data = p[0];
}

int FlashFxComposite::ReportBadBlock(uint16_t dutMask, uint32_t block)
{
    int r = BadBlockMgr::ReportBadBlock(dutMask, block);
    if (r != 0) return r;
    if (m_lower != nullptr && LowerOwns(block)) r = m_lower->ReportBadBlock(dutMask, block);
    if (m_fx41 != nullptr && block >= m_fx_base && block - m_fx_base < m_fx_dev_blocks)
        r = m_fx41->ReportBadBlock(dutMask, block - m_fx_base);
    return r;
}

void FlashFxComposite::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_lower != nullptr) m_lower->NewDevicesNotify();
    if (m_fx41 != nullptr) m_fx41->NewDevicesNotify();
}

bool FlashFxComposite::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_lower != nullptr && m_lower->BadBlocksReadNotify()) return true;
    return m_fx41 != nullptr && m_fx41->BadBlocksReadNotify();
}

FlashFxComposite::~FlashFxComposite()
{
    if (m_lower != nullptr) m_lower->DeleteObj();
    m_lower = nullptr;
    if (m_fx41 != nullptr) m_fx41->DeleteObj();
    m_fx41 = nullptr;
}
