// Bad-block scheme framework: base behaviour of the scheme interface, the per-socket bad-block
// lists and their checks, the registry, construction, and the shared services.
#include "bbm/BadBlockMgr.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bbm/LinearSkip.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BadBlockMgr";
constexpr size_t kLogLine = 85;  // characters per event-log line

constexpr uint32_t kReadOp = 6;  // operation code of the socket failures found after the scan

const char* SpareAreaName(uint32_t v)
{
    switch (v) {
        case 0:
            return "unused";
        case 1:
            return "enabled";
        case 2:
            return "ecc";
        case 3:
            return "ecc linux";
        case 4:
            return "update ecc field";
        case 5:
            return "ecc imx31";
        default:
            return "unkonw option";
    }
}

// Appends formatted text at *len within cap (always NUL-terminated, never past cap).
template <class... A>
void Append(char* buf, size_t cap, size_t* len, const char* fmt, A... args)
{
    if (*len + 1 >= cap) return;
    const int n = std::snprintf(buf + *len, cap - *len, fmt, args...);
    if (n < 0) return;
    *len += size_t(n) < cap - *len ? size_t(n) : cap - *len - 1;
}
}  // namespace

// ---- construction ----

BadBlockMgr::BadBlockMgr(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                         uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                         uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                         uint32_t devAvailBytes, uint32_t markOffset)
    : m_dev_blocks(devBlocks),
      m_img_blocks(imgBlocks),
      m_die_dev_start(dieDevStart),
      m_die_img_start(dieImgStart),
      m_dev_avail_bytes(devAvailBytes),
      m_die_dev_end(dieDevEnd),
      m_die_img_end(dieImgEnd),
      m_pages_per_blk(pagesPerBlock),
      m_page_size(mainWords),
      m_mainarea_words(mainWords),
      m_spare_words(spareWords),
      m_page_words(mainWords + spareWords),
      m_mainarea_sz_bytes(mainWords * widthBits / 8),
      m_spare_sz_bytes(spareWords * widthBits / 8),
      m_page_buf_bytes((mainWords + spareWords) * (widthBits / 8u)),
      m_page_sz_bytes((mainWords + spareWords) * (widthBits / 8u)),
      m_dev_word_size(widthBits / 8u),
      m_dev_width_bits(widthBits),
      m_prog_spare(0),
      m_blk_bad_max(maxBad),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_bb_initialized(false),
      m_prog_api(api),
      m_bb_list{nullptr, nullptr, nullptr, nullptr},
      m_bb_table(nullptr),
      m_bb_listed{0, 0, 0, 0},
      m_bb_found{0, 0, 0, 0},
      m_bb_mark_offset(markOffset),
      m_post_count(0)
{
}

BadBlockMgr::BadBlockMgr(const BB_SCHEME_PARAMS& p)
    : BadBlockMgr(p.dev_blocks, p.img_blocks, p.pages_per_blk, p.blk_bad_max, p.main_words, p.spare_words,
                  p.prog_api, uint8_t(p.width_bits), p.die_dev_start, p.die_img_start, p.die_dev_end,
                  p.die_img_end, p.dev_avail_bytes, 0)
{
}

BadBlockMgr::~BadBlockMgr()
{
    dbgprintf("BadBlockMgr: dtor\n");
    FreeLists();
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

void BadBlockMgr::FreeLists()
{
    for (auto& l : m_bb_list) {
        HostFree(l);
        l = nullptr;
    }
    HostFree(m_bb_table);
    m_bb_table = nullptr;
}

void BadBlockMgr::ParamsCheck(const BB_SCHEME_PARAMS* p)
{
    if (p == nullptr || p->prog_api == nullptr) ExcErrorMsg(553, __LINE__, kFile, ErrMsgConBBScheme);
}

void* BadBlockMgr::operator new(size_t size, ALIGNED_BUF_E)
{
    void* p = LM_Phapi::AlignedBufGet(uint32_t(size));
    if (p == nullptr) ExcErrorMsg(31, __LINE__, kFile, "unable to alloc scheme object");
    return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) noexcept
{
    if (p != nullptr) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) noexcept
{
    if (p != nullptr) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj()
{
    void* block = dynamic_cast<void*>(this);
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(block);
}

// ---- host memory ----

void BadBlockMgr::AllocFailed(const char* what, uint16_t line, const char* file)
{
    char text[128];
    std::snprintf(text, sizeof text, "Not enough host memory for %s", what);
    ExcErrorMsg(553, line, file, text);
}

void* BadBlockMgr::HostAllocZeroed(uint32_t bytes, const char* what, uint16_t line, const char* file)
{
    void* p = m_prog_api->HostBufAlloc(bytes);
    if (p == nullptr) AllocFailed(what, line, file);
    std::memset(p, 0, bytes);
    return p;
}

void BadBlockMgr::HostFree(void* p)
{
    if (p != nullptr && m_prog_api != nullptr) m_prog_api->HostBufFree(p);
}

// ---- the interface's base behaviour ----

void BadBlockMgr::Initialize()
{
    uint32_t v = 0;
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 0;
    if (m_prog_api->SFValueGet(m_spec_func_needed_good_blk_start, &v)) m_needed_good_blk_start = v;
    v = 0;
    if (m_prog_api->SFValueGet(m_spec_func_needed_good_blk_size, &v)) m_needed_good_blk_size = v;
    if (uint64_t(m_needed_good_blk_start) + m_needed_good_blk_size > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");

    m_prog_spare = 1;

    v = 0;
    if (m_prog_api->SFValueGet(m_spec_func_spare_area_type, &v)) {
        char text[64];
        std::snprintf(text, sizeof text, "Spare Area settings = %s", SpareAreaName(v));
        m_prog_api->Post2EvtLog(text);
        dbgprintf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other "
            "handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A repeated Initialize starts with fresh lists sized from the current maximum.
    FreeLists();
    const uint64_t entries = uint64_t(m_blk_bad_max) + 1;
    if (entries * sizeof(BadBlkTable) > 0xFFFFFFFFu) AllocFailed("the bad block lists", __LINE__, kFile);
    for (auto& l : m_bb_list)
        l = static_cast<BadBlkTable*>(
            HostAllocZeroed(uint32_t(entries * sizeof(BadBlkTable)), "the bad block lists", __LINE__, kFile));
    m_bb_table = static_cast<uint32_t*>(
        HostAllocZeroed(uint32_t(entries * sizeof(uint32_t)), "the bad block table", __LINE__, kFile));
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) m_bb_listed[i] = m_bb_found[i] = 0;
    m_post_count = 0;
    m_bb_initialized = true;

    if (!LM_Phapi::m_initialized) {
        if (LM_Phapi::m_flashapi_p == nullptr)
            LM_Phapi::LMRegisterAPI(m_prog_api);
        else
            LM_Phapi::Initialize();
    }
    LM_Phapi::RegisterAPI(this);
}

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t, uint32_t)
{
    return m_page_size + (m_prog_spare != 0 ? m_spare_words : 0);
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t block, uint32_t page)
{
    return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                              ImagePageInfo& win)
{
    mode = DATA_MODE_ALL_DUTS;
    if (page >= m_pages_per_blk) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    if (block >= NumBlocksProgGet() && block >= NumBlocksReadGet()) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint64_t pageBytes = m_page_sz_bytes;
    const uint64_t pageIndex = uint64_t(block) * m_pages_per_blk + page;
    const uint64_t imgPages = uint64_t(m_img_blocks) * m_pages_per_blk;
    if (pageIndex >= imgPages) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint64_t o = pageIndex * pageBytes;  // below 2^64: pageIndex < 2^64 / 2^32

    // The whole page must lie inside the window before a pointer into it is formed.
    if (win.beg_data_p == nullptr || win.end_data_p == nullptr || win.end_data_p < win.beg_data_p)
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint64_t winOff = win.Offset();
    const uint64_t winLen = uint64_t(win.end_data_p - win.beg_data_p) + 1;
    if (o < winOff) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint64_t rel = o - winOff;
    if (rel > winLen || winLen - rel < pageBytes) ExcErrorMsg(40, __LINE__, kFile, nullptr);

    uint8_t* p = win.beg_data_p + rel;
    for (int i = 0; i < 4; ++i) data[i] = p;
}

void BadBlockMgr::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    DATA_MODE_E mode;
    uint8_t* ptrs[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(block, page, mode, ptrs, win);
    data = ptrs[0];
}

int BadBlockMgr::ReportBadBlock(uint16_t dutMask, uint32_t block)
{
    if (!m_bb_initialized) ExcErrorMsg(32, __LINE__, kFile, "not intialized");
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        if ((dutMask & (1u << i)) == 0) continue;
        if (m_bb_listed[i] <= m_blk_bad_max) {
            m_bb_list[i][m_bb_listed[i]].block = block;
            ++m_bb_listed[i];
        }
        ++m_bb_found[i];
    }
    return 0;
}

int BadBlockMgr::ReportBackBadBlock(uint8_t*)
{
    return 0;
}

void BadBlockMgr::NewDevicesNotify()
{
    if (!m_bb_initialized) ExcErrorMsg(32, __LINE__, kFile, "not intialized");
    const size_t entries = size_t(m_blk_bad_max) + 1;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(m_bb_list[i], 0, entries * sizeof(BadBlkTable));
        m_bb_listed[i] = 0;
        m_bb_found[i] = 0;
    }
}

bool BadBlockMgr::BadBlocksReadNotify()
{
    bool stop = false;
    BadBlocksCheck(true, stop);
    return stop;
}

uint16_t BadBlockMgr::BadBlocksCheck(bool block0Test, bool& stop)
{
    uint16_t failed = 0;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        const int skt = int(SocketNumChange(i + 1));
        char text[96];
        bool finding = false;
        if (m_bb_listed[i] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "To many bad blocks on Skt%d, need:%d blocks", skt,
                          int(m_bb_listed[i] + 1));
            m_bb_listed[i] = m_blk_bad_max;
            finding = true;
        } else {
            const uint64_t areaEnd = uint64_t(m_needed_good_blk_start) + m_needed_good_blk_size;
            for (uint32_t k = 0; k < m_bb_listed[i] && !finding; ++k) {
                const uint32_t b = m_bb_list[i][k].block;
                if (b == 0) {
                    if (!block0Test) continue;  // a bad block 0 is allowed and not an area finding
                    std::snprintf(text, sizeof text, "Block 0 is bad on Skt%d", skt);
                    finding = true;
                } else if (b >= m_needed_good_blk_start && b < areaEnd) {
                    std::snprintf(text, sizeof text, "Bad block in Required good block area on Skt%d", skt);
                    finding = true;
                }
            }
        }
        if (!finding) continue;
        failed = uint16_t(failed | (1u << i));
        m_prog_api->Post2EvtLog(text);
        if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << i), 0, 1))
            stop = true;
    }
    return failed;
}

void BadBlockMgr::NewImageDataNotify() {}

uint32_t BadBlockMgr::GetBadBlockMarkOffset()
{
    return m_bb_mark_offset;
}

void BadBlockMgr::PostBadBlockInfo()
{
    ++m_post_count;
    uint32_t most = 0;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_bb_listed[i] > most) most = m_bb_listed[i];
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;  // a list never holds more
    if (most > cap) most = uint32_t(cap);
    const size_t bufLen = size_t(8) * most + 60;
    std::unique_ptr<char[]> msg(new char[bufLen]);
    const uint16_t active = ActiveDUTMaskGet();

    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        size_t len = 0;
        msg[0] = '\0';
        Append(msg.get(), bufLen, &len, "Skt%d bad blocks= ", int(SocketNumChange(i + 1)));
        const uint32_t listed = m_bb_listed[i] < most ? m_bb_listed[i] : most;
        if ((active & (1u << i)) == 0) {
            Append(msg.get(), bufLen, &len, "%s", "<disabled> ");
        } else {
            Append(msg.get(), bufLen, &len, "<%2d>", int(m_bb_found[i]));
            if (m_bb_found[i] > m_bb_listed[i])
                Append(msg.get(), bufLen, &len, " found(only %2d listed)", int(listed));
        }
        for (uint32_t k = 0; k < listed; ++k) {
            if (!(std::strlen(msg.get()) + 6 < bufLen))
                ExcErrorMsg(32, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
            Append(msg.get(), bufLen, &len, " %d,", int(m_bb_list[i][k].block));
        }
        if (bufLen <= kLogLine)
            m_prog_api->Post2EvtLog(msg.get());
        else
            MgrLogMsg(msg.get(), int(bufLen));
    }
}

int BadBlockMgr::GetBlocksToMarkBad(int*, uint32_t**, uint8_t*, int*)
{
    return 2;
}
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, uint32_t**) {}
int BadBlockMgr::FillBadBlocksWithZeros()
{
    return 0;
}
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros()
{
    return 0;
}
bool BadBlockMgr::HasSpecialBBmark()
{
    return false;
}
uint16_t* BadBlockMgr::GetSpecialBBmark()
{
    return nullptr;
}
uint32_t BadBlockMgr::GetNumBlocksPreProg()
{
    return 0;
}
int BadBlockMgr::GetPreProgBlock(uint32_t, uint32_t*)
{
    return -1;
}

void BadBlockMgr::SkipTranslate(uint32_t block, uint32_t phys[4], uint32_t start, uint16_t checkMask,
                                uint16_t line, const char* file)
{
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    for (uint32_t d = 0; d < MAX_SOCKET_NUM; ++d) {
        const uint32_t count =
            m_bb_list[d] == nullptr ? 0 : uint32_t(m_bb_listed[d] < cap ? m_bb_listed[d] : cap);
        phys[d] = LinearSkip(block, m_bb_list[d], count, start);
    }
    for (uint32_t d = 0; d < MAX_SOCKET_NUM; ++d)
        if ((checkMask & (1u << d)) != 0 && phys[d] >= m_dev_blocks) ExcErrorMsg(40, line, file, nullptr);
}

void BadBlockMgr::BlockNumTranslate_Skip(uint32_t block, uint32_t phys[4], uint32_t start)
{
    SkipTranslate(block, phys, start, ActiveDUTMaskGet(), __LINE__, kFile);
}

void BadBlockMgr::BBMgr_SwapEndian(uint8_t* src, uint32_t count, uint8_t* dst, uint8_t widthBits)
{
    if (src == nullptr) ExcErrorMsg(553, __LINE__, kFile, "wrong parameters 1\n");
    if (widthBits == 0) widthBits = uint8_t(m_dev_word_size * 8);
    if (count == 0) count = m_page_sz_bytes;
    uint8_t* out = dst != nullptr ? dst : src;
    switch (widthBits) {
        case 8:
            if (out != src) std::memmove(out, src, count);
            return;
        case 16:
            if (count % 2 != 0) ExcErrorMsg(553, __LINE__, kFile, "wrong parameters A\n");
            for (uint32_t i = 0; i < count; i += 2) {
                const uint8_t a = src[i], b = src[i + 1];
                out[i] = b;
                out[i + 1] = a;
            }
            return;
        case 32:
            if (count % 4 != 0) ExcErrorMsg(553, __LINE__, kFile, "wrong parameters A\n");
            for (uint32_t i = 0; i < count; i += 4) {
                const uint8_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
                out[i] = d;
                out[i + 1] = c;
                out[i + 2] = b;
                out[i + 3] = a;
            }
            return;
        default:
            ExcErrorMsg(553, __LINE__, kFile, "wrong parameters 2\n");
    }
}

int BadBlockMgr::BBMDisturbBlankCheck()
{
    return 0;
}

void BadBlockMgr::BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t words, uint8_t widthBits)
{
    if (widthBits == 0) widthBits = uint8_t(m_dev_word_size * 8);
    if (words == 0) words = m_page_words;
    if (dst == nullptr || src == nullptr) ExcErrorMsg(553, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    switch (widthBits) {
        case 16:
            std::memmove(dst, src, size_t(words) * 2);
            return;
        case 8:
            // The source holds the engine's 16-bit words in native order; an 8-bit device's data
            // is each word's low byte, wherever that lies in memory.
            for (uint32_t k = 0; k < words; ++k) {
                uint16_t w;
                std::memcpy(&w, src + 2 * size_t(k), sizeof w);
                dst[k] = uint8_t(w & 0xFFu);
            }
            return;
        default:
            ExcErrorMsg(553, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

int BadBlockMgr::BB_QueryStyle()
{
    return BBMARK_DEFAULT;
}
int BadBlockMgr::BB_InitialHandleBBMark()
{
    return 1;
}
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, uint16_t*, uint16_t*)
{
    return 0;
}
int BadBlockMgr::BB_MarkAnalyzePageResult(int, int, uint16_t*)
{
    return 0xFF00;
}
int BadBlockMgr::BB_MarkGetNumPages(int)
{
    return 0;
}
int BadBlockMgr::BB_TableQueryPage(int, int&, int&)
{
    return 0;
}
int BadBlockMgr::BB_TableAnalyzeResult(int, uint16_t**)
{
    return 0;
}
int BadBlockMgr::BB_TableGetNumPages()
{
    return 0;
}
bool BadBlockMgr::BB_GetBadBlockInfo(uint8_t*)
{
    return false;
}
int BadBlockMgr::GetPIValue(uint32_t*, uint32_t)
{
    return 0;
}
uint8_t BadBlockMgr::QueryExpOnChipECCState(int)
{
    return 0;
}
bool BadBlockMgr::NeedBBMStyleErase()
{
    return false;
}
bool BadBlockMgr::OtpPageServed(uint32_t)
{
    return false;
}

void BadBlockMgr::OtpPageDataGet(uint32_t sector, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    if (OtpPageServed(sector)) {
        PageDataGet(sector, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_ALL_DUTS;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = win.beg_data_p;
}

uint32_t BadBlockMgr::ErrorBitsAllowedPerSector(int)
{
    return 0xFFFFFFFFu;
}
uint32_t BadBlockMgr::TotallyErrorBitsAllowedInBlock(int)
{
    return 0xFFFFFFFFu;
}

// ---- non-virtual operations ----

uint32_t BadBlockMgr::GetBadBlockTable(uint32_t dut, uint32_t** table)
{
    if (table == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: pBBTable != NULL");
    if (dut >= MAX_SOCKET_NUM) ExcErrorMsg(32, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
    *table = m_bb_table;
    if (m_bb_table == nullptr || m_bb_list[dut] == nullptr) return 0;
    const uint32_t entries = m_blk_bad_max + 1;
    std::memset(m_bb_table, 0, size_t(entries) * sizeof(uint32_t));
    const uint32_t n = m_bb_listed[dut] < entries ? m_bb_listed[dut] : entries;
    for (uint32_t k = 0; k < n; ++k) m_bb_table[k] = m_bb_list[dut][k].block;
    return n;
}

bool BadBlockMgr::SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* file)
{
    if (name == nullptr || !m_prog_api->SFValueGet(name, value)) {
        char text[160];
        std::snprintf(text, sizeof text, "Missing parameter: %s", name != nullptr ? name : "");
        ExcErrorMsg(553, line, file, text);
    }
    return true;
}

void BadBlockMgr::MgrLogMsg(const char* text, int length)
{
    if (text == nullptr) return;
    size_t n = 0;
    while (length > 0 && n < size_t(length) && text[n] != '\0') ++n;
    char line[kLogLine + 1];
    auto post = [&](size_t from, size_t len) {
        std::memcpy(line, text + from, len);
        line[len] = '\0';
        m_prog_api->Post2EvtLog(line);
    };
    if (n <= kLogLine) {
        post(0, n);
        return;
    }
    size_t pos = 0;
    while (n - pos > kLogLine) {
        // The line ends after the last comma among the next 85 characters, or after all 85.
        size_t len = kLogLine;
        for (size_t k = kLogLine; k > 0; --k) {
            if (text[pos + k - 1] == ',') {
                len = k;
                break;
            }
        }
        post(pos, len);
        pos += len;
    }
    if (pos < n) post(pos, n - pos);
}

uint32_t BadBlockMgr::UserDataSizeCheck(uint32_t limit)
{
    const char* s = m_prog_api->JobStringGet(18);
    uint64_t size = 0;
    bool valid = s != nullptr;
    if (valid) {
        while (*s == ' ' || *s == '\t') ++s;
        int digits = 0;
        for (; *s >= '0' && *s <= '9'; ++s, ++digits) {
            size = size * 10 + uint64_t(*s - '0');
            if (size > 0xFFFFFFFFu) {
                valid = false;
                break;
            }
        }
        while (valid && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
        valid = valid && digits > 0 && *s == '\0';
    }
    if (!valid) ExcErrorMsg(553, __LINE__, kFile, "Missing parameter: user data size (job string 18)");
    const uint32_t sz = uint32_t(size);

    char text[192];
    auto fail = [&](const char* what, uint32_t a, uint32_t b) {
        std::snprintf(text, sizeof text, "%s (%u bytes provided, %u bytes max)", what, unsigned(a),
                      unsigned(b));
        ExcErrorMsg(41, __LINE__, kFile, text);
    };
    if (m_dev_avail_bytes == 0) {
        if (sz > limit) fail("User data image size exceeds maximum available size", sz, limit);
        return sz;
    }
    const uint32_t dieImg = m_die_img_end - m_die_img_start;
    const uint32_t dieDev = m_die_dev_end - m_die_dev_start;
    if (sz > m_dev_avail_bytes)
        fail("Whole user data image size exceeds whole maximum available size on the devic", sz,
             m_dev_avail_bytes);
    else if (dieImg > dieDev)
        fail("User data image size for the Die exceeds maximum available size on the Die", dieImg, dieDev);
    else if (dieDev > limit)
        fail(
            "User data image size exceeds maximum available size on the Die for the requirement of the "
            "BadBlockScheme",
            dieDev, limit);
    return sz;
}

// ---- registry ----

int BadBlockMgr::AddBBScheme(QueryFn query)
{
    if (iNumBBQEntries >= kMaxSchemes) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries++] = query;
    return iNumBBQEntries;
}

int BadBlockMgr::AddBBSchemeNotes(const BB_SCHEME_NOTES* notes)
{
    if (notes == nullptr || iNumBBNotes >= kMaxSchemes) return -1;
    BBNotes_Ptrs[iNumBBNotes++] = notes;
    return iNumBBNotes;
}

const BadBlockMgr::BB_SCHEME_NOTES* BadBlockMgr::BBSchemeNotesGet(int id)
{
    for (int i = 0; i < iNumBBNotes; ++i)
        if (BBNotes_Ptrs[i] != nullptr && BBNotes_Ptrs[i]->BBUniqueID == id) return BBNotes_Ptrs[i];
    return nullptr;
}

bool BadBlockMgr::BBSchemeQuery(const BB_SCHEME_REGISTRATION& r, BB_SUPPORT_QUERY_E query, void** out)
{
    if (out == nullptr) return false;
    switch (query) {
        case BB_SCHEME_NAME:
            *out = const_cast<char*>(r.BBSchemeName);
            return true;
        case BB_UNIQUE_ID:
            *out = IdToSlot(r.BBUniqueID);
            return true;
        case BB_FILE_NAME:
            *out = const_cast<char*>(r.BBFileName);
            return true;
        case BB_SCHEME_CTR:
            *out = CtrToSlot(r.fpBBSchemeCtr);
            return true;
    }
    return false;
}

int BadBlockMgr::GetAllBBSchemes()
{
    constexpr size_t kBuf = 2048, kFlush = 1024;
    char buf[kBuf];
    size_t len = 0;
    buf[0] = '\0';
    Append(buf, kBuf, &len, "%s", "Registered Bad Blocking schemes are:\n");
    for (int i = 0; i < iNumBBQEntries; ++i) {
        QueryFn q = BBQ_Ptrs[i];
        if (q == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: fpQuery!=NULL");
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        char line[256];
        if (q(BB_SCHEME_NAME, &name) && q(BB_UNIQUE_ID, &id) && q(BB_FILE_NAME, &file) &&
            q(BB_SCHEME_CTR, &ctr) && name != nullptr && file != nullptr)
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          static_cast<const char*>(name), unsigned(SlotToId(id)),
                          static_cast<const char*>(file));
        else
            std::snprintf(line, sizeof line, "%s\n", ErrMsgQueryBBScheme);
        if (len + std::strlen(line) + 1 > kBuf) {  // never cut a line: write what is there first
            dbgprintf("%s", buf);
            len = 0;
            buf[0] = '\0';
        }
        Append(buf, kBuf, &len, "%s", line);
        if (len >= kFlush) {
            dbgprintf("%s", buf);
            len = 0;
            buf[0] = '\0';
        }
    }
    if (len > 0) dbgprintf("%s", buf);
    return iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, QueryFn* out)
{
    if (out == nullptr) return false;
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        QueryFn q = BBQ_Ptrs[i];
        void* slot = nullptr;
        if (q != nullptr && q(BB_UNIQUE_ID, &slot) && SlotToId(slot) == id) {
            *out = q;
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(QueryFn query, const char** name)
{
    if (name == nullptr) return false;
    *name = nullptr;
    if (query == nullptr) return false;
    void* p = nullptr;
    const bool ok = query(BB_SCHEME_NAME, &p);
    *name = static_cast<const char*>(p);
    return ok && p != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(QueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** out)
{
    if (query == nullptr || out == nullptr) return false;
    void* c = nullptr;
    if (!query(BB_SCHEME_CTR, &c) || c == nullptr) return false;
    *out = SlotToCtr(c)(params);
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* optionName)
{
    ParamsCheck(params);
    FlashProgAPI* api = params->prog_api;
    char opt[100];
    std::snprintf(opt, sizeof opt, "%s", optionName != nullptr ? optionName : m_spec_func_BB_type);

    char text[192];
    uint32_t value = 0;
    if (!api->SFValueGet(opt, &value)) {
        std::snprintf(text, sizeof text, "Missing parameter: %s", opt);
        ExcErrorMsg(553, __LINE__, kFile, text);
    }

    QueryFn q = nullptr;
    for (int i = 0; i < iNumBBQEntries && q == nullptr; ++i) {
        void* slot = nullptr;
        if (BBQ_Ptrs[i] != nullptr && BBQ_Ptrs[i](BB_UNIQUE_ID, &slot) && uint32_t(SlotToId(slot)) == value)
            q = BBQ_Ptrs[i];
    }
    if (q == nullptr) {
        std::snprintf(text, sizeof text, "Unsupported %s ID=0x%2X", opt, unsigned(value));
        ExcErrorMsg(553, __LINE__, kFile, text);
    }

    const char* name = nullptr;
    if (!BBSchemeGetName(q, &name)) ExcErrorMsg(553, __LINE__, kFile, ErrMsgQueryBBScheme);
    std::snprintf(text, sizeof text, "Bad blocking scheme = %s", name);
    api->Post2EvtLog(text);

    void* c = nullptr;
    if (q(BB_SCHEME_CTR, &c) && c != nullptr) {
        BadBlockMgr* obj = SlotToCtr(c)(params);
        if (obj != nullptr) return obj;
    }
    ExcErrorMsg(553, __LINE__, kFile, ErrMsgConBBScheme);
}
