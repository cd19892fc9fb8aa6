// Scheme "Skip PalmOne" (ID 39): linear skip with a per-socket bad-block list page (magic words,
// little-endian count and blocks, CRC-32 in the spare area) in page 15 of logical block 0.
#include "schemes/skip/BBMgr_Skip_PalmOne.h"

#include <cstdio>
#include <cstring>

#include "ecc/CrcMsbFirst.h"
#include "ose.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_PalmOne";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip PalmOne",
                                                         .BBUniqueID = 39,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_PalmOne::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr uint32_t kEarlyBlocks = 4;   // blocks 0 to 3
constexpr uint32_t kEarlyAllowed = 2;  // bad blocks allowed among them
constexpr uint32_t kReadOp = 6;
}  // namespace

const char* BBMgr_Skip_PalmOne::SkipFile() const
{
    return kFile;
}

BadBlockMgr* BBMgr_Skip_PalmOne::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip_PalmOne>(params);
}

void BBMgr_Skip_PalmOne::Initialize()
{
    m_list_magic_head = kMagicHead;
    m_list_magic_tail = kMagicTail;
    // The list, both magic words and the CRC must fit the main area and the spare bytes.
    if (12 + 4 * (uint64_t(m_blk_bad_max) + 1) > m_mainarea_sz_bytes || m_mainarea_sz_bytes < 8 ||
        m_spare_sz_bytes < 5 || m_dev_blocks / 2 < m_blk_bad_max + 1)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_list_count[s] = 0;
        if (m_list_page[s] == nullptr)
            m_list_page[s] =
                skip::HostPageAlloc(*this, m_page_buf_bytes, 0xFF, "the list pages", __LINE__, kFile);
        if (m_list_blocks[s] == nullptr)
            m_list_blocks[s] = reinterpret_cast<uint32_t*>(
                skip::HostPageAlloc(*this, 2 * m_dev_blocks, 0xFF, "the list tables", __LINE__, kFile));
        if (m_list_hi[s] == nullptr)
            m_list_hi[s] = skip::HostPageAlloc(*this, m_dev_blocks, 0x00, "the list tables", __LINE__, kFile);
        if (m_list_lo[s] == nullptr)
            m_list_lo[s] = skip::HostPageAlloc(*this, m_dev_blocks, 0x00, "the list tables", __LINE__, kFile);
        std::memset(m_list_page[s], 0xFF, m_page_buf_bytes);
        std::memset(m_list_blocks[s], 0xFF, 2 * size_t(m_dev_blocks));
    }
    m_bb_mark_offset = m_page_size == 2048 ? 0 : 5;
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_PalmOne::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                     ImagePageInfo& win)
{
    if (block != 0 || page != kListPage || page >= m_pages_per_blk) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        ListPageBuild(s);
        data[s] = m_list_page[s];
    }
}

void BBMgr_Skip_PalmOne::ListPageBuild(uint32_t s)
{
    uint8_t* p = m_list_page[s];
    if (p == nullptr || m_list_blocks[s] == nullptr) return;
    const uint32_t m = m_mainarea_sz_bytes;
    const uint32_t n = m_list_count[s];
    std::memset(p, 0xFF, m_page_buf_bytes);
    skip::PutBE32(p, m_list_magic_head);
    skip::PutLE32(p + 4, n);
    for (uint32_t i = 0; i < n; ++i) skip::PutLE32(p + 8 + 4 * i, m_list_blocks[s][i]);
    skip::PutBE32(p + 8 + 4 * n, m_list_magic_tail);
    const uint32_t crc = calc_crc(p, int(m));
    // Spare byte 0 stays 0xFF where it is the factory mark position; otherwise the CRC takes
    // spare bytes 0 to 3.
    skip::PutLE32(p + (m_page_size == 2048 ? m + 1 : m / 4 * 4), crc);
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    MapBlocks();
    return stop;
}

void BBMgr_Skip_PalmOne::MapBlocks()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t early = 0;
        const uint32_t c = skip::Listed(*this, s);
        for (uint32_t i = 0; i < c; ++i) {
            const uint32_t b = m_bb_list[s][i].block;
            if (b < kEarlyBlocks && ++early > kEarlyAllowed) {
                char text[64];
                std::snprintf(text, sizeof text, "Too many early bad blocks on Skt%d",
                              int(SocketNumChange(s + 1)));
                m_prog_api->Post2EvtLog(text);
                m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
            }
            if (m_list_hi[s] == nullptr || m_list_lo[s] == nullptr || m_list_blocks[s] == nullptr) continue;
            m_list_hi[s][i] = uint8_t(b >> 8);
            m_list_lo[s][i] = uint8_t(b & 0xFF);
            m_list_blocks[s][i] = uint32_t(m_list_hi[s][i]) * 256 + m_list_lo[s][i];
        }
        m_list_count[s] = c;
    }
}

uint32_t BBMgr_Skip_PalmOne::calc_crc(const uint8_t* buffer, int n)
{
    if (n < 4) return 0;
    const auto& t = ecc::kCrc32MsbTable;
    uint32_t r =
        ~(uint32_t(buffer[0]) << 24 | uint32_t(buffer[1]) << 16 | uint32_t(buffer[2]) << 8 | buffer[3]);
    for (int i = 4; i < n; ++i) r = ((r << 8) | buffer[i]) ^ t[r >> 24];
    return ~r;
}

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne()
{
    for (auto& c : m_list_count) c = 0;
    dbgprintf("BBMgr_Skip_PalmOne: dtor\n");
    skip::HostPagesFree(*this, m_list_page);
    skip::HostPagesFree(*this, m_list_hi);
    skip::HostPagesFree(*this, m_list_lo);
    for (auto& b : m_list_blocks) {
        HostFree(b);
        b = nullptr;
    }
}
