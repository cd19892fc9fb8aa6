// The Mode4 / Mode5 list-page schemes' shared behaviour.
#include "schemes/skip/ModeListPageSkip.h"

#include <cstring>
#include <new>

#include "ose.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr uint32_t kCountAt = 16;
}

ModeListPageSkip::ModeListPageSkip(const BB_SCHEME_PARAMS& p, const ModeListFormat& format)
    : BBMgr_Skip(p),
      m_format(format),
      m_list_page{nullptr, nullptr, nullptr, nullptr},
      m_blk_offset(0),
      m_short_mask(0)
{
}

void ModeListPageSkip::Initialize()
{
    BBMgr_Skip::Initialize();
    const uint64_t listEnd = m_format.list_from + 2 * (uint64_t(m_blk_bad_max) + 1);
    if (listEnd > m_page_size + uint64_t(m_spare_words))
        ExcErrorMsg(553, __LINE__, m_format.file, "too many bad blocks for the list page");
    // The whole page buffer (every byte the engine writes on a 16-bit bus too) comes from the heap.
    for (auto& p : m_list_page) {
        if (p != nullptr) continue;
        p = new (std::nothrow) uint8_t[m_page_buf_bytes];
        if (p == nullptr) BadBlockMgr::AllocFailed("the list pages", __LINE__, m_format.file);
        std::memset(p, 0xFF, m_page_buf_bytes);
    }
    uint32_t v = 0;  // absent: no blocks reserved below the image
    m_prog_api->SFValueGet("device blocks offset", &v);
    if (uint64_t(v) + m_blk_bad_max >= m_dev_blocks)
        ExcErrorMsg(553, __LINE__, m_format.file, "Invalid setting for \"device blocks offset\"");
    m_blk_offset = v;
    m_short_mask = 0;
    if (m_format.switch_on_list) {
        const uint32_t n = NumBlocksProgGet();
        if (n > 0) {
            m_prog_api->SectorEnableSet(1, n - 1, true);
            m_prog_api->SectorEnableSet(0, n - 1, true);
        }
        m_prog_api->SectorEnableApply();
    }
}

void ModeListPageSkip::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    if (m_blk_offset == 0 && block == NumBlocksProgGet() - 1) {
        BBMgr_Skip::BlockNumTranslate(0, phys, 0);
        return;
    }
    // A socket failed for too few good blocks never raises here: it takes no part in the job.
    uint64_t limit[4];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        limit[s] = (m_short_mask & (1u << s)) != 0 ? ~uint64_t(0) : m_dev_blocks;
    skip::SkipTranslateLimited(*this, block + m_blk_offset + 1, phys, limit, __LINE__, m_format.file);
}

uint32_t ModeListPageSkip::NumBlocksProgGet()
{
    return NumBlocksReadGet() + (m_blk_offset == 0 ? 1 : 0);
}

uint32_t ModeListPageSkip::NumBlocksReadGet()
{
    const uint32_t usable = m_dev_blocks - m_blk_offset - m_blk_bad_max;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

void ModeListPageSkip::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                   ImagePageInfo& win)
{
    const uint32_t n = NumBlocksProgGet();
    if (block >= n || page >= m_pages_per_blk) ExcErrorMsg(40, __LINE__, m_format.file, nullptr);
    if (block == n - 1 && m_blk_offset == 0) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_list_page[s];
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
}

bool ModeListPageSkip::BadBlocksReadNotify()
{
    m_short_mask = 0;
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // The last image block goes to good block number NumBlocksReadGet() + m_blk_offset; a socket
    // without that many good blocks cannot take the image.
    const uint32_t images = NumBlocksReadGet();
    if (images > 0) {
        m_short_mask = skip::ShortSockets(*this, images + m_blk_offset, m_dev_blocks);
        if (skip::ShortSocketsFail(*this, m_short_mask, "Not enough good blocks for the image on Skt%d"))
            return true;
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) ListPageBuild(s);
    return false;
}

void ModeListPageSkip::ListPageBuild(uint32_t s)
{
    uint8_t* p = m_list_page[s];
    if (p == nullptr) return;
    std::memset(p, 0xFF, m_page_buf_bytes);
    std::memcpy(p, m_format.header, 13);
    p[13] = 0x00;
    const uint32_t c = skip::Listed(*this, s);
    if (m_format.count_bytes == 1) {
        p[kCountAt] = uint8_t(c + 1);  // modulo 256
    } else {
        skip::PutLE16(p + kCountAt, c + 1);
    }
    for (uint32_t b = kCountAt + m_format.count_bytes; b < m_format.list_from; ++b) p[b] = 0x00;
    for (uint32_t k = 0; k < c; ++k) skip::PutLE16(p + m_format.list_from + 2 * k, m_bb_list[s][k].block);
}

ModeListPageSkip::~ModeListPageSkip()
{
    dbgprintf("%s", m_format.dtor_text);
    for (auto& p : m_list_page) {
        delete[] p;
        p = nullptr;
    }
}
