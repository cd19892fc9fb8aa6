// Samsung GBBM2_UPCB (ID 28): the reference reserved-area scheme with two UPCBs and the LPCB
// page over a chosen image block.
#include "schemes/xsr_gbbm/BBMgr_GBBM2_UPCB.h"

#include <cstdio>

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "bbm/PageUtil.h"
#include "ose.h"
#include "schemes/xsr_gbbm/GbbmPages.h"

namespace {
constexpr const char* kFile = "BBMgr_GBBM2_UPCB";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Samsung GBBM2_UPCB",
                                                         .BBUniqueID = 28,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GBBM2_UPCB::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = BBMgr_GBBM2_UPCB::m_LPCB_location_str,
     .Accepted = "0: the LPCB page over the image block after the second UPCB; 1 or 2: over the image's "
                 "last block (1: a read job reads it there too); larger values are logged as an error and "
                 "read as 0"}};
constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(kReservedAreaNotes, kRbaOf3Notes, kOsNotes, kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 28, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr BBMgr_ReservedArea::Rules kRules =
    BBMgr_ReservedArea::ReferenceRules(kFile, BBMgr_ReservedArea::WideSmallSpare::SmallLayout, true);

constexpr uint32_t kLpcbBlock = 2;  // control block of the LPCB
}  // namespace

BadBlockMgr* BBMgr_GBBM2_UPCB::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_GBBM2_UPCB>(params);
}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB()
{
    dbgprintf("BBMgr_GBBM2_UPCB: dtor\n");
    PageDelete(m_extra_page);
}

const BBMgr_ReservedArea::Rules& BBMgr_GBBM2_UPCB::AreaRules() const
{
    return kRules;
}

void BBMgr_GBBM2_UPCB::BuffersAllocate()
{
    BBMgr_ReservedArea::BuffersAllocate();
    PageDelete(m_extra_page);
    m_extra_page = PageNew();
}

void BBMgr_GBBM2_UPCB::OptionsRead()
{
    uint32_t v = 0;
    SFValueGetPrivate(m_LPCB_location_str, &v, __LINE__, kFile);
    char text[80];
    m_LPCB_Location = v;
    switch (v) {
        case 0:
            std::snprintf(text, sizeof text, "m_LPCB_Location=0, Next block after UPCB#2");
            break;
        case 1:
            std::snprintf(text, sizeof text, "m_LPCB_Location=1, Last block of device image");
            break;
        case 2:
            std::snprintf(text, sizeof text, "m_LPCB_Location=2, Last block of device image (DLL handle)");
            break;
        default:
            std::snprintf(text, sizeof text, "Error: m_LPCB_Location = %d is larger than 2", int(v));
            m_LPCB_Location = 0;
    }
    m_prog_api->Post2EvtLog(text);
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                        ImagePageInfo& win)
{
    mode = DATA_MODE_ALL_DUTS;
    const uint64_t bytes = m_page_sz_bytes;
    const uint64_t offset = (uint64_t(block) * m_pages_per_blk + page) * bytes;
    if (offset >= uint64_t(m_img_blocks) * m_pages_per_blk * bytes || page >= m_pages_per_blk)
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    uint8_t* p = bbm::WindowBytes(win, offset, bytes);
    if (p == nullptr) {
        // A short read is refused too: the page would be programmed with bytes the image lacks.
        if (bbm::ImageReadTry(m_prog_api, offset, m_extra_page, m_page_sz_bytes) !=
            bbm::ImageRead_E::IMAGE_READ_OK)
            ExcErrorMsg(40, __LINE__, kFile, nullptr);
        p = m_extra_page;
    }
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    if (m_LPCB_Location == 1 && block == m_img_data_blks + kLpcbBlock) {
        DATA_MODE_E mode;
        uint8_t* ptrs[4] = {nullptr, nullptr, nullptr, nullptr};
        PageDataGetExtra(m_dev_blocks - 1, page, mode, ptrs, win);
        data = ptrs[0];
        return;
    }
    BadBlockMgr::PageDataGetRead(block, page, data, win);
}

void BBMgr_GBBM2_UPCB::ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                      uint8_t* data[4], ImagePageInfo& win)
{
    if (m_page_size == 512) return Plan512(c, block, page, mode, data, win);
    if (m_page_size == 256) ExcErrorMsg(552, __LINE__, kFile, "Under development.");
    if (m_page_size != 1024 && m_page_size != 2048) NoPlan(__LINE__);

    // 1024 and 2048 words: pages of 2048 main bytes assembled per socket; page 0 over the image.
    if (page >= 2) return FfPages(mode, data, DATA_MODE_ALL_DUTS);
    mode = DATA_MODE_PER_DUT;
    const bool lpcb = c == kLpcbBlock;
    if (page == 1) {
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i)
            data[i] = AssembledMap(i, lpcb ? m_locked_map_page[i] : m_unlocked_map_page[i]);
        return;
    }
    const uint8_t* under = nullptr;
    if (lpcb && m_LPCB_Location != 0) {
        DATA_MODE_E m;
        uint8_t* ptrs[4] = {nullptr, nullptr, nullptr, nullptr};
        PageDataGetExtra(m_dev_blocks - 1, 0, m, ptrs, win);
        under = ptrs[0];
    } else {
        under = ImagePage(block, 0, win);
    }
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        uint8_t* dst = AssembledOver(i, under, lpcb ? m_LPCB_page[i] : m_UPCB_page[i]);
        data[i] = dst;
        if (c != 1) continue;
        // The second UPCB names the first, in both sector copies and in the pages' byte lanes.
        for (uint32_t n = 0; n < 2; ++n) {
            uint8_t* field = dst + n * gbbm::kSectorBytes + gbbm::kPcbBlockField;
            if (m_pages_exchanged)
                bbm::PutBE16(field, m_first_UPCB_blk[i] & 0xFFFFu);
            else
                bbm::PutLE16(field, m_first_UPCB_blk[i] & 0xFFFFu);
        }
    }
}
