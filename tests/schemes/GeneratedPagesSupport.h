// Test support for the skip schemes with generated pages (boot tables, list pages, block tables,
// mark block, partition header): schemes built by ID through the registry, image windows over
// buffers of the test's own, page fetches through the scheme interface, byte helpers and reference
// codes written from their definitions.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/bbm/BbmTestSupport.h"

namespace generated_pages {

using bbmtest::BadLists;
using Bytes = std::vector<uint8_t>;
using Phys = std::array<uint32_t, 4>;

// "42 23 1A BB" -> bytes.
inline Bytes Hex(const std::string& s)
{
    Bytes b;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

inline Bytes Slice(const uint8_t* p, size_t from, size_t n)
{
    return Bytes(p + from, p + from + n);
}

// Index of the first differing byte ("" when equal, "size" when the sizes differ).
inline std::string FirstDiff(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size()) return "size " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            char t[64];
            std::snprintf(t, sizeof t, "byte %zu: %02X vs %02X", i, a[i], b[i]);
            return t;
        }
    return "";
}

inline bool AllBytes(const uint8_t* p, size_t from, size_t to, uint8_t v)
{
    for (size_t i = from; i < to; ++i)
        if (p[i] != v) return false;
    return true;
}

inline uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void SetLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Deterministic bytes.
inline void Fill(uint8_t* p, size_t n, uint32_t seed)
{
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[i] = uint8_t(x >> 11);
    }
}

// Reference line/column parity pairs of a bit field (bit p = 8 x byte + bit): p0[t] / p1[t] the
// XOR of the bits whose number has bit t clear / set.
inline void ParityPairs(const uint8_t* d, size_t bytes, unsigned addrBits, unsigned* p0, unsigned* p1)
{
    for (unsigned t = 0; t < addrBits; ++t) p0[t] = p1[t] = 0;
    for (size_t i = 0; i < bytes; ++i)
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned bit = (d[i] >> b) & 1u;
            const size_t p = 8 * i + b;
            for (unsigned t = 0; t < addrBits; ++t) ((p >> t) & 1u ? p1 : p0)[t] ^= bit;
        }
}

// The DPS sector parity code of 512 bytes, as the three stored bytes.
inline Bytes RefSectorCode(const uint8_t* d)
{
    unsigned p0[12], p1[12];
    ParityPairs(d, 512, 12, p0, p1);
    uint32_t c = 0;
    for (unsigned k = 0; k < 8; ++k) c |= ((p0[k + 4] ^ 1u) | (p1[k + 4] ^ 1u) << 1) << (2 * k);
    for (unsigned u = 0; u < 4; ++u) c |= ((p0[u] ^ 1u) | (p1[u] ^ 1u) << 1) << (16 + 2 * u);
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}

// The 10-bit spare code of three bytes, as the two stored bytes.
inline Bytes RefSpareCode(const uint8_t* d)
{
    unsigned p0[5], p1[5];
    ParityPairs(d, 3, 5, p0, p1);
    uint32_t c = (p0[4] ^ 1u) | (p1[4] ^ 1u) << 1;
    for (unsigned u = 0; u < 4; ++u) c |= ((p0[u] ^ 1u) | (p1[u] ^ 1u) << 1) << (2 + 2 * u);
    return {uint8_t(c), uint8_t(c >> 8)};
}

// CRC-32/BZIP2 bit by bit (polynomial 0x04C11DB7, most significant bit first).
inline uint32_t RefBzip2(const uint8_t* d, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(d[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

// An image window of `count` blocks from `first` over a buffer of the test's own, for any geometry.
struct Window {
    Window(uint32_t first, uint32_t count, uint32_t pageBytes, uint32_t pagesPerBlock, uint8_t fill = 0x5A)
        : page_bytes(pageBytes),
          pages(pagesPerBlock),
          first_block(first),
          buf(size_t(count) * pageBytes * pagesPerBlock, fill)
    {
        info.beg_data_p = buf.data();
        info.end_data_p = buf.data() + buf.size() - 1;
        info.OffsetSet(uint64_t(first) * pageBytes * pagesPerBlock);
        info.sector_num = first;
        info.num_sectors = count;
    }
    uint8_t* Page(uint32_t block, uint32_t page)
    {
        return buf.data() + (size_t(block - first_block) * pages + page) * page_bytes;
    }
    uint32_t page_bytes, pages, first_block;
    std::vector<uint8_t> buf;
    ImagePageInfo info;
};

struct PageOut {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    std::array<uint8_t*, 4> data{};
};

class Skip2Test : public bbmtest::SchemeTest {
protected:
    static constexpr uint32_t kPageBytes = 2048 + 64;

    // Builds the scheme registered under id (no Initialize).
    BadBlockMgr* Build(int id)
    {
        Destroy();
        BadBlockMgr::QueryFn q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &q)) << "ID " << id << " is not registered";
        if (q == nullptr) return nullptr;
        EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &params, &mgr));
        return mgr;
    }
    template <class T>
    T* Build(int id)
    {
        Build(id);
        T* t = dynamic_cast<T*>(mgr);
        EXPECT_NE(t, nullptr);
        return t;
    }
    template <class T = BadBlockMgr>
    T* Init(int id)
    {
        T* t = Build<T>(id);
        if (mgr != nullptr) NoRaise([&] { mgr->Initialize(); });
        return t;
    }
    // Scans the bad blocks with clear event log and failure reports; returns the scheme's answer.
    bool ScanFresh(const BadLists& bad)
    {
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        bool stop = false;
        NoRaise([&] { stop = bbmtest::Scan(*mgr, bad); });
        return stop;
    }
    Phys Translate(uint32_t block)
    {
        uint32_t p[4] = {0, 0, 0, 0};
        mgr->BlockNumTranslate(block, p);
        return {p[0], p[1], p[2], p[3]};
    }
    // The page the scheme hands out; a raised error fails the test.
    PageOut Page(uint32_t block, uint32_t page, Window& w)
    {
        PageOut o;
        NoRaise([&] { o = PageCall(block, page, w); });
        return o;
    }
    // The same without a host-call boundary of its own (for Raised).
    PageOut PageCall(uint32_t block, uint32_t page, Window& w)
    {
        PageOut o;
        uint8_t* d[4] = {nullptr, nullptr, nullptr, nullptr};
        mgr->PageDataGet(block, page, o.mode, d, w.info);
        for (int i = 0; i < 4; ++i) o.data[size_t(i)] = d[i];
        return o;
    }
    // Blocks switched out of program, verify and read in the host's applied selection.
    std::vector<uint32_t> OffBlocks() const
    {
        std::vector<uint32_t> off;
        const auto& sel = rig.host.AppliedProgramSelection();
        for (uint32_t b = 0; b < sel.size(); ++b)
            if (!sel[b]) off.push_back(b);
        return off;
    }
    bool Logged(const std::string& line) const
    {
        for (const auto& l : Log())
            if (l == line) return true;
        return false;
    }
    std::string DestroyTrace()
    {
        sim::ose::DebugClear();
        Destroy();
        return sim::ose::DebugOutput();
    }
};

}  // namespace generated_pages
