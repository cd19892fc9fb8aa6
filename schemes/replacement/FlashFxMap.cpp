// The FlashFX block-map page writer, set-up, translation and top walk shared by the FlashFX schemes.
#include "schemes/replacement/FlashFxMap.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "bbm/ByteOrder.h"
#include "ose.h"

namespace {
constexpr const char* kNoMalloc = "Malloc is not successful.";
constexpr uint8_t kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

// Host scratch memory given back however the caller leaves.
class HostScratch {
public:
    HostScratch(BadBlockMgr& m, uint32_t bytes, const char* file)
        : m_mgr(m), m_p(static_cast<uint32_t*>(m.m_prog_api->HostBufAlloc(bytes)))
    {
        if (m_p == nullptr) ExcErrorMsg(553, __LINE__, file, kNoMalloc);
    }
    ~HostScratch() { m_mgr.HostFree(m_p); }
    HostScratch(const HostScratch&) = delete;
    HostScratch& operator=(const HostScratch&) = delete;
    uint32_t* get() const { return m_p; }

private:
    BadBlockMgr& m_mgr;
    uint32_t* m_p;
};

template <class T>
void ParityInsert(T& value, int mode, int position, const char* file)
{
    constexpr int kWidth = int(sizeof(T) * 8);
    if (position < 0 || position >= kWidth) ExcErrorMsg(553, __LINE__, file, "parity bit location invalid");
    const T bit = T(T(1) << position);
    int ones = 0;
    for (int i = 0; i < kWidth; ++i)
        if (i != position && ((value >> i) & 1u) != 0) ++ones;
    value = T(value & ~bit);
    if (mode == 1 ? ones % 2 == 0 : ones % 2 == 1) value = T(value | bit);
}
}  // namespace

void FlashFxMgr::InsertParityBit(uint16_t& value, int mode, int position)
{
    ParityInsert(value, mode, position, "BBMgr_Datalight_v3");
}

void FlashFxMgr::InsertParityBit(uint32_t& value, int mode, int position)
{
    ParityInsert(value, mode, position, "BBMgr_Datalight_v3");
}

// ---- set-up ----

void FlashFxMgr::Initialize()
{
    const Rules& r = RulesGet();
    // Before the framework's set-up, which sizes the lists for this many bad blocks.
    if (r.own_reserve) m_blk_bad_max = uint32_t((uint64_t(m_dev_blocks) * 24) >> 10);
    BadBlockMgr::Initialize();
    OwnSetUp();
    for (auto& c : m_bb_listed) c = 0;
    m_bmp_bytes = (m_page_size + m_spare_words) * m_dev_word_size;
    BuffersAlloc();

    m_rba_start = m_dev_blocks - m_blk_bad_max;
    m_rba_blocks = m_blk_bad_max;
    m_uba_start = 0;
    if (m_img_blocks > m_dev_blocks) ExcErrorMsg(553, __LINE__, r.file, "Image blks exceed device blks");
    if (m_uba_start >= m_dev_blocks) ExcErrorMsg(553, __LINE__, r.file, "UBA area exceeds device size.");
    if (m_rba_blocks > m_dev_blocks || uint64_t(m_rba_start) + m_rba_blocks > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, r.file, "RBA area exceeds device size.");
    if (m_uba_start >= m_rba_start && m_rba_start + m_rba_blocks >= m_uba_start)
        ExcErrorMsg(553, __LINE__, r.file, "UBA start block is in RBA area.");
    const uint64_t below = uint64_t(m_uba_start) + (m_uba_start < m_rba_start ? m_rba_blocks : 0);
    m_uba_blocks = m_img_blocks > below ? uint32_t(m_img_blocks - below) : 0;

    // The map blocks are written whatever the job's block selection says.
    BlockSectorSet(m_uba_blocks, true);
    BlockSectorSet(m_uba_blocks + 1, true);
    m_prog_api->SectorEnableApply();

    if (!r.own_reserve) return;
    DescriptorBuild();
    const uint64_t words = m_page_size + (m_prog_spare == 1 ? m_spare_words : 0);
    char text[80];
    std::snprintf(text, sizeof text, "Max user data size = %llu bytes",
                  static_cast<unsigned long long>(words * m_dev_word_size * m_uba_blocks * m_pages_per_blk));
    m_prog_api->Post2EvtLog(text);
}

void FlashFxMgr::BuffersAlloc()
{
    const char* file = RulesGet().file;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        for (uint32_t j = 0; j < 2; ++j) {
            if (m_bmp_buf[s][j] == nullptr) m_bmp_buf[s][j] = new (std::nothrow) uint8_t[m_bmp_bytes];
            if (m_bmp_buf[s][j] == nullptr) ExcErrorMsg(553, __LINE__, file, kNoMalloc);
            std::memset(m_bmp_buf[s][j], 0x50 + 2 * s + j, m_bmp_bytes);
        }
    if (m_blank_page == nullptr) m_blank_page = new (std::nothrow) uint8_t[m_bmp_bytes];
    if (m_blank_page == nullptr) ExcErrorMsg(553, __LINE__, file, kNoMalloc);
    std::memset(m_blank_page, 0xFF, m_bmp_bytes);
}

void FlashFxMgr::DescriptorBuild()
{
    if (m_special_bbmark != nullptr || !HasSpecialBBmark()) return;
    auto* d = static_cast<uint16_t*>(m_prog_api->HostBufAlloc(9 * sizeof(uint16_t)));
    if (d == nullptr) return;
    m_special_bbmark = d;
    const char* file = RulesGet().file;
    if (m_dev_word_size == 1)
        ExcErrorMsg(553, __LINE__, file,
                    "should not be calculating special BBMark if device has 8 bit words!?");
    if (m_dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, file, "device data width specified niether 16 nor 8!?");
    // Entries the engine reads before the end code are all set.
    for (uint32_t i = 0; i < 9; ++i) d[i] = 0;
    d[0] = 3;
    d[2] = 3;
    d[6] = 15;
}

bool FlashFxMgr::HasSpecialBBmark()
{
    return m_dev_word_size == 2;
}

uint16_t* FlashFxMgr::GetSpecialBBmark()
{
    return m_special_bbmark;
}

FlashFxMgr::~FlashFxMgr()
{
    for (auto& socket : m_bmp_buf)
        for (auto& b : socket) {
            delete[] b;
            b = nullptr;
        }
    HostFree(m_special_bbmark);
    m_special_bbmark = nullptr;
    delete[] m_blank_page;
    m_blank_page = nullptr;
}

// ---- the engine's questions ----

uint32_t FlashFxMgr::NumBlocksProgGet()
{
    return m_uba_blocks + 2;
}

uint32_t FlashFxMgr::NumBlocksReadGet()
{
    return m_uba_blocks;
}

uint32_t FlashFxMgr::NumWordsProgPerPageGet(uint32_t block, uint32_t)
{
    return m_page_size + (m_prog_spare != 0 || block >= m_uba_blocks ? m_spare_words : 0);
}

uint32_t FlashFxMgr::NumWordsReadPerPageGet(uint32_t, uint32_t)
{
    return m_page_size + (m_prog_spare != 0 ? m_spare_words : 0);
}

void FlashFxMgr::BlockNumTranslate(uint32_t logical, uint32_t phys[4])
{
    const uint32_t e = m_uba_blocks;
    repl::TranslateServed(
        *this, m_scan.Mask(), logical, phys,
        [&](uint32_t d) -> uint32_t {
            if (logical == e || logical == e + 1) return m_bmp_blk[d] + (logical - e);
            if (logical < FrontBlocks()) return FrontTranslate(d, logical);
            uint64_t a = uint64_t(logical) + m_uba_start;
            if (m_uba_start <= m_rba_start && a >= m_rba_start) a += m_rba_blocks;
            if (a >= m_dev_blocks) return kNoBlock;
            const uint32_t n = repl::Listed(*this, d);
            for (uint32_t j = 0; j < n; ++j)
                if (m_bb_list[d][j].block == a) return m_bb_list[d][j].aux;
            return uint32_t(a);
        },
        __LINE__, RulesGet().file);
}

void FlashFxMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                             ImagePageInfo& win)
{
    if (block < m_uba_blocks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    const uint32_t copy = block - m_uba_blocks;
    if (page == 0) {
        if (copy >= 2) ExcErrorMsg(32, __LINE__, RulesGet().file, "assert failed: bmp_copy<2 && bmp_copy>=0");
        mode = DATA_MODE_PER_DUT;
        // A socket failed at the scan has no map: it is left out of the page.
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_scan.Failed(s) ? nullptr : m_bmp_buf[s][copy];
        return;
    }
    mode = DATA_MODE_ALL_DUTS;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page;
}

// ---- the map pages ----

bool FlashFxMgr::BadBlocksReadNotify()
{
    m_scan.Begin(*this);
    if (m_scan.Stop()) return true;
    return BMPBufferGenerate();
}

bool FlashFxMgr::BMPBufferGenerate()
{
    const Rules& r = RulesGet();
    HostScratch scratch(*this, MapEntries() * 4, r.file);
    uint32_t* map = scratch.get();
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (uint32_t j = 0; j < 2; ++j) std::memset(m_bmp_buf[i][j], 0x50 + 2 * i + j, m_bmp_bytes);
        std::memset(map, 0xFF, MapEntries() * 4);
        if (!r.checks_after_map) CountChecks(i);
        // A socket failed at this scan is left out of the job: it gets no map.
        if (m_scan.Failed(i)) {
            if (r.checks_after_map) CountChecks(i);
            continue;
        }
        SocketMapBuild(i, map);
        if (r.checks_after_map && !m_scan.Failed(i)) CountChecks(i);
        for (uint32_t j = 0; j < 2; ++j) MapPageWrite(i, j, map);
    }
    return m_scan.Stop();
}

void FlashFxMgr::CountChecks(uint32_t dut)
{
    const uint32_t n = repl::Listed(*this, dut);
    char text[96];
    if (m_blk_bad_max < n || int64_t(m_rba_blocks) - 2 < int64_t(n)) ReserveTooSmall(dut);
    if (int64_t(n) > int64_t(MapEntries()) - 2) {
        std::snprintf(text, sizeof text, "Map table is too small for %d blocks on DUT%d \n", int(n),
                      int(dut + 1));
        m_scan.Fail(*this, dut, text);
    }
}

void FlashFxMgr::ReserveTooSmall(uint32_t dut)
{
    char text[96];
    std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                  int(repl::Listed(*this, dut)), int(dut + 1));
    m_scan.Fail(*this, dut, text);
}

void FlashFxMgr::MapPageWrite(uint32_t dut, uint32_t copy, const uint32_t* map)
{
    uint8_t* p = m_bmp_buf[dut][copy];
    std::memset(p, 0xFF, m_bmp_bytes);
    std::memcpy(p, kSignature, sizeof kSignature);
    uint32_t a = HeaderA();
    InsertParityBit(a, 1, 31);
    // Main-area bytes of a block, as its base-2 logarithm where it is one of these sizes.
    uint32_t b = m_mainarea_sz_bytes * m_pages_per_blk;
    for (uint32_t log = 15; log <= 21; ++log)
        if (b == 1u << log) {
            b = log;
            break;
        }
    InsertParityBit(b, 1, 15);
    uint16_t e = uint16_t(HeaderE());
    InsertParityBit(e, 1, 15);
    for (uint32_t at : {8u, 16u}) {
        bbm::PutLE32(p + at, a);
        bbm::PutLE16(p + at + 4, b & 0xFFFFu);
    }
    bbm::PutLE16(p + 14, copy == 0 ? 0x0000 : 0xFFFF);
    bbm::PutLE16(p + 22, m_mainarea_sz_bytes <= 512 ? 512 : 2048);
    bbm::PutLE16(p + 26, e);
    bbm::PutLE16(p + 28, e);
    for (uint32_t k = 0; k < MapEntries(); ++k) bbm::PutLE32(p + 32 + 4 * k, map[k]);
    // The device words of a 16-bit device carry the little-endian byte sequence.
    BBMgr_SwapEndian(p, m_bmp_bytes, nullptr, 0);
    MapSpareWrite(p);
}

bool FlashFxMgr::TopWalk(uint32_t dut, uint32_t* map, uint32_t& used, uint32_t& next)
{
    const uint32_t n = repl::Listed(*this, dut);
    const BadBlkTable* list = m_bb_list[dut];
    int64_t c = m_last_blk;
    int64_t k = 0;
    used = 2;
    if (n == 0) {
        EntrySet(map, 0, kMapBlock);
        EntrySet(map, 1, kMapBlock);
        k = 2;
    }
    for (uint32_t j = n; j-- > 0;) {
        const int64_t b = list[j].block;
        if (b == c) {
            EntrySet(map, k++, kBadInReserve);
            EntrySet(map, k, kMapBlock);
            EntrySet(map, k + 1, kMapBlock);
            c -= 1;
            used += 1;
            continue;
        }
        if (b == c - 1) {  // block c is good but left unused
            EntrySet(map, k++, kBadInReserve);
            EntrySet(map, k++, kBadInReserve);
            EntrySet(map, k, kMapBlock);
            EntrySet(map, k + 1, kMapBlock);
            c -= 2;
            used += 2;
            continue;
        }
        EntrySet(map, k, kMapBlock);
        EntrySet(map, k + 1, kMapBlock);
        k += 2;
        break;
    }
    next = uint32_t(k);
    // Bad blocks all the way down the top: no two neighbouring good blocks left in the reserve.
    if (c - 1 < int64_t(m_dev_blocks) - m_blk_bad_max) {
        ReserveTooSmall(dut);
        return false;
    }
    m_bmp_blk[dut] = uint32_t(c - 1);
    return true;
}
