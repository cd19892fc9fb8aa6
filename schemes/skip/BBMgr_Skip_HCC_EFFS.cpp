// Scheme "Skip HCC EFFS" (ID 166): linear skip with a per-socket HCC EFFS bad-block list page in
// the last page of logical block 0.
#include "schemes/skip/BBMgr_Skip_HCC_EFFS.h"

#include <bit>
#include <cstring>

#include "ecc/Crc.h"
#include "ose.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_HCC_EFFS";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip HCC EFFS",
                                                         .BBUniqueID = 166,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_HCC_EFFS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr uint8_t kHeadSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr uint8_t kSpareSignature[4] = {0x53, 0x74, 0x98, 0x78};
constexpr uint32_t kCrcAt = 4, kCountAt = 8, kListAt = 10, kCheckAt = 2052, kSpareSignatureAt = 2056;

constexpr std::array<uint32_t, 256> kListCrcTable = ecc::ReflectedCrcTable<uint32_t>(0x84088000u);
}  // namespace

BadBlockMgr* BBMgr_Skip_HCC_EFFS::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip_HCC_EFFS>(params);
}

void BBMgr_Skip_HCC_EFFS::Initialize()
{
    BBMgr_Skip::Initialize();
    // The list page's fields sit at fixed offsets of a 2048-byte main area and its spare bytes.
    if (m_mainarea_sz_bytes != kMainBytes || m_list_bytes < kLayoutBytes)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    if (kListAt + 2 * (uint64_t(m_blk_bad_max) + 1) > kMainBytes)
        ExcErrorMsg(553, __LINE__, kFile, "too many bad blocks for the list page");
    for (auto& p : m_list_page)
        if (p == nullptr)
            p = skip::HostPageAlloc(*this, m_list_bytes, 0xFF, "the list pages", __LINE__, kFile);
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                      ImagePageInfo& win)
{
    if (block == 0 && page == m_pages_per_blk - 1) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_list_page[s];
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) ListPageBuild(s);
    return stop;
}

void BBMgr_Skip_HCC_EFFS::ListPageBuild(uint32_t s)
{
    uint8_t* p = m_list_page[s];
    if (p == nullptr) return;
    std::memset(p, 0xFF, m_list_bytes);
    std::memcpy(p, kHeadSignature, 4);
    std::memcpy(p + kSpareSignatureAt, kSpareSignature, 4);
    const uint32_t c = skip::Listed(*this, s);
    skip::PutLE16(p + kCountAt, c);
    for (uint32_t k = 0; k < c; ++k) skip::PutLE16(p + kListAt + 2 * k, m_bb_list[s][k].block);
    skip::PutLE32(p + kCrcAt, ListCrc(p + kCountAt, kMainBytes - kCountAt));
    CalculateECC_SpareArea(p + kCheckAt, p, kMainBytes);
}

uint32_t BBMgr_Skip_HCC_EFFS::ListCrc(const uint8_t* data, uint32_t length)
{
    uint32_t crc = 1;
    for (uint32_t i = 0; i < length; ++i) crc = kListCrcTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(uint8_t* out, const uint8_t* data, uint32_t length)
{
    uint32_t check = 0;
    for (uint32_t i = 0; i + 4 <= length; i += 4) {
        uint32_t w = skip::GetLE32(data + i);
        while (w != 0) {
            const uint32_t j = uint32_t(std::countr_zero(w));
            w &= w - 1;
            const uint32_t k = 8 * i + j;
            check ^= 0xFFFFu * (k + 1);
        }
    }
    skip::PutLE32(out, check);
}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS()
{
    dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
    skip::HostPagesFree(*this, m_list_page);
}
