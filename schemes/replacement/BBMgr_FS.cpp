// Scheme "File System style" (ID 11): the reserve is the device's top m_blk_bad_max blocks; a bad
// block is replaced on its socket by a good reserve block counted up from the reserve's start, and
// the {bad, replacement} list goes into block 0 page 0 from byte 8 on (no count, no signature: the
// list ends where 0xFF begins).
#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/PageUtil.h"
#include "ose.h"
#include "schemes/replacement/ReplacementSupport.h"

namespace {

constexpr const char* kFile = "BBMgr_FS";
constexpr uint32_t kListStart = 8;  // the image keeps bytes 0 to 7 of the page

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrFS>(params); }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override
    {
        const uint32_t below = m_dev_blocks - m_usRBABlkAmount;
        return m_img_blocks < below ? m_img_blocks : below;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        DATA_MODE_E mode = DATA_MODE_ALL_DUTS;
        uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
        BadBlockMgr::PageDataGet(block, page, mode, p, win);
        data = p[0];
    }
    bool BadBlocksReadNotify() override
    {
        m_scan.Begin(*this);
        if (m_scan.Stop()) return true;
        return BMPBufferGenerate();
    }
    ~BBMgrFS() override
    {
        dbgprintf("BBMgrFS: dtor\n");
        bbm::HostPagesFree(*this, m_map_page);
        bbm::HostPagesFree(*this, m_page0);
    }
    // Every socket's replacements and map; true when a failure report was answered false.
    bool BMPBufferGenerate();

    uint32_t m_usRBAStartNo = 0;               // first reserve block
    uint32_t m_usRBABlkAmount = 0;             // reserve blocks: m_blk_bad_max
    uint32_t m_page_bytes = 0;                 // main + spare bytes of a page
    uint8_t* m_map_page[MAX_SOCKET_NUM] = {};  // per socket, the list as it goes into page 0
    uint8_t* m_page0[MAX_SOCKET_NUM] = {};     // per socket, the assembled page 0

private:
    void FieldPut(uint8_t* p, uint32_t value)
    {
        if (m_dev_word_size == 2 && !m_prog_api->HostFlagGet(8))
            bbm::PutBE16(p, value);  // the device word carries the value
        else
            bbm::PutLE16(p, value);
    }

    repl::ScanFailures m_scan;
};

void BBMgrFS::Initialize()
{
    m_prog_api->Post2EvtLog("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    m_page_bytes = (m_page_size + m_spare_words) * m_dev_word_size;
    BadBlockMgr::Initialize();
    // Every socket's list must fit its page: a socket may list up to m_blk_bad_max blocks.
    if (m_page_bytes < kListStart || m_blk_bad_max > (m_page_bytes - kListStart) / 4)
        ExcErrorMsg(553, __LINE__, kFile, "No Enough space for the BB table\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_map_page[s] == nullptr)
            m_map_page[s] =
                repl::HostBuf(*this, m_page_bytes, 0xFF, "Allocation of FS map Failed.", __LINE__, kFile);
        if (m_page0[s] == nullptr)
            m_page0[s] = repl::HostBuf(*this, m_page_bytes, 0xFF, "Allocation of FS map page 0 Failed.",
                                       __LINE__, kFile);
    }
    // Block 0 carries the map: the framework's check fails a socket whose block 0 is bad.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) m_bb_listed[s] = 0;

    const int64_t start = int64_t(m_dev_blocks) - m_blk_bad_max;
    m_usRBAStartNo = start < 0 ? 0 : uint32_t(start);
    char text[96];
    std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(start),
                  int(m_usRBABlkAmount));
    m_prog_api->Post2EvtLog(text);
    std::snprintf(text, sizeof text, "m_usUBAStartNo=%d", 0);
    m_prog_api->Post2EvtLog(text);

    if (m_img_blocks > m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "Image blks exceed device blks");
    if (m_dev_blocks == 0) ExcErrorMsg(553, __LINE__, kFile, "UBA area exceeds device size.");
    if (start < 0) ExcErrorMsg(553, __LINE__, kFile, "RBA area exceeds device size.");
    if (m_usRBAStartNo == 0) ExcErrorMsg(553, __LINE__, kFile, "UBA start block is in RBA area.");

    const uint64_t max = uint64_t(m_page_bytes) * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    std::snprintf(text, sizeof text, "Max user data size = %llu bytes", static_cast<unsigned long long>(max));
    m_prog_api->Post2EvtLog(text);
    UserDataSizeCheck(max > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(max));
}

void BBMgrFS::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    repl::TranslateServed(
        *this, m_scan.Mask(), block, phys,
        [&](uint32_t d) {
            const uint32_t n = repl::Listed(*this, d);
            for (uint32_t k = 0; k < n; ++k)
                if (m_bb_list[d][k].block == block) return m_bb_list[d][k].aux;
            return block < m_usRBAStartNo ? block : block + m_usRBABlkAmount;
        },
        __LINE__, kFile);
}

bool BBMgrFS::BMPBufferGenerate()
{
    char text[128];
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        const uint32_t n = repl::Listed(*this, i);
        if (n > m_blk_bad_max) {
            std::snprintf(text, sizeof text,
                          "Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n",
                          int(n), int(i + 1));
            m_scan.Fail(*this, i, text);
            continue;  // keeps its previous map
        }
        BadBlkTable* list = m_bb_list[i];
        for (uint32_t k = 0; k < n; ++k)
            if (list[k].block == 0) {
                std::snprintf(text, sizeof text, "Block 0 for map table is bad on DUT%d.", int(i + 1));
                m_scan.Fail(*this, i, text, 0);  // the map is built all the same
                break;
            }
        uint8_t* map = m_map_page[i];
        std::memset(map + kListStart, 0xFF, m_page_bytes - kListStart);
        for (uint32_t k = 0; k < n; ++k) {
            list[k].aux = repl::RankUp(list, n, m_usRBAStartNo, k + 1);
            FieldPut(map + kListStart + 4 * k, list[k].block & 0xFFFFu);
            FieldPut(map + kListStart + 4 * k + 2, list[k].aux & 0xFFFFu);
        }
    }
    return m_scan.Stop();
}

void BBMgrFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                          ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    mode = DATA_MODE_ALL_DUTS;
    if (block != 0 || page != 0) return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memcpy(m_page0[s], image, m_page_bytes);
        std::memcpy(m_page0[s] + kListStart, m_map_page[s] + kListStart, m_page_bytes - kListStart);
        data[s] = m_page0[s];
    }
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "File System style",
                                                         .BBUniqueID = 11,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrFS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The scheme's own required good area (block 0, which carries the map) replaces the job's.
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Required good block area: Start block",
     .Absent = "not used (block 0 is the area)",
     .Accepted = "not used"},
    {.Name = "Required good block area: Number of blocks",
     .Absent = "not used (block 0 is the area)",
     .Accepted = "not used"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 11, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
