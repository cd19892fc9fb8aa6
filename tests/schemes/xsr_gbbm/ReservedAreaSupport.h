// Test support for the reserved-area schemes: the area options of a job, schemes built through
// the registry (or a test scheme on the mechanism), control blocks and replacements per socket,
// page requests, and the control pages as the target expects them, written out byte by byte.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ecc/EccHamming.h"
#include "schemes/xsr_gbbm/ReservedArea.h"
#include "tests/bbm/BbmTestSupport.h"

namespace gbbmtest {

using bbmtest::BadLists;
using bbmtest::Range;
using Bytes = std::vector<uint8_t>;
using Mode = BadBlockMgr::DATA_MODE_E;

// Areas of a job: UBA start, unlocked-area start, RBA start and size.
struct Areas {
    uint32_t uba = 4;
    uint32_t unlocked = 100;
    uint32_t rbaStart = 1948;
    uint32_t rbaSize = 100;
};

// Device geometries as BB_SCHEME_PARAMS gives them.
struct Geometry {
    uint32_t blocks, pages, main, spare, width;
};
constexpr Geometry kThisDevice = {2048, 64, 2048, 64, 8};
constexpr Geometry kSmall8 = {2048, 32, 512, 16, 8};
constexpr Geometry kSmall16 = {2048, 32, 512, 16, 16};
constexpr Geometry kLarge16 = {2048, 64, 1024, 32, 16};

// The geometries of the plan tests: 512 words on either bus, 1024 words on a 16-bit bus with
// the words exchanged by the scheme or laid out by the host (host flag 8).
struct PlanGeometry {
    const char* name;
    Geometry g;
    bool flag8;
};
inline const PlanGeometry kPlanGeometries[] = {{"512 words, 8-bit", kSmall8, false},
                                               {"512 words, 16-bit, exchanged", kSmall16, false},
                                               {"1024 words, 16-bit, exchanged", kLarge16, false},
                                               {"1024 words, 16-bit, host lays the words out", kLarge16, true}};

inline void PutLE16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void PutLE32(Bytes& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

struct Part {
    uint32_t id, attribute, start, length;
};

// A partition-information page main area over `fill`: the 8-byte header, the version, the count,
// then one 16-byte entry per partition.
inline Bytes PartiMain(const char* header, uint32_t version, const std::vector<Part>& parts, size_t bytes,
                       uint8_t fill)
{
    Bytes b(bytes, fill);
    std::memcpy(b.data(), header, 8);
    PutLE32(b, 8, version);
    PutLE32(b, 12, uint32_t(parts.size()));
    for (size_t n = 0; n < parts.size(); ++n) {
        PutLE32(b, 16 + 16 * n, parts[n].id);
        PutLE32(b, 20 + 16 * n, parts[n].attribute);
        PutLE32(b, 24 + 16 * n, parts[n].start);
        PutLE32(b, 28 + 16 * n, parts[n].length);
    }
    return b;
}

// ---- the control pages as the target reads them ----

// PCB main area over 0xFF: header, 01 00, the named block, eight zeros.
inline Bytes PcbMain(const char* header, uint32_t block, size_t bytes)
{
    Bytes b(bytes, 0xFF);
    std::memcpy(b.data(), header, 8);
    PutLE16(b, 8, 1);
    PutLE16(b, 10, block);
    std::fill(b.begin() + 12, b.begin() + 20, 0);
    return b;
}

// One map sector (header FE FC 01 00) with {bad, replacement - rbaStart} entries over 0xFF.
inline Bytes MapMain(const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint32_t rbaStart,
                     size_t bytes)
{
    Bytes b(bytes, 0xFF);
    const uint8_t h[4] = {0xFE, 0xFC, 0x01, 0x00};
    std::memcpy(b.data(), h, 4);
    for (size_t n = 0; n < entries.size(); ++n) {
        PutLE16(b, 4 + 4 * n, entries[n].first);
        PutLE16(b, 6 + 4 * n, entries[n].second - rbaStart);
    }
    return b;
}

// The small-page spare area of a page kind over 16 bytes, with the code of main[0..511].
inline Bytes SmallSpare(const Bytes& main, uint32_t kind, uint32_t address)
{
    uint8_t code[3];
    EccGen3Into(main.data(), false, code);
    Bytes s(16, 0xFF);
    size_t at = 0;
    if (kind == 0 || kind == 2 || kind == 3) {
        s[0] = uint8_t(address);
        s[1] = uint8_t(address >> 8);
        s[2] = uint8_t(address >> 16);
        at = 3;
    }
    s[at] = 0xFE;
    s[at + 3] = code[0];
    s[at + 4] = code[1];
    s[at + 5] = code[2];
    s[at + 6] = s[at + 7] = 0x00;
    return s;
}

inline Bytes LargeSpare(size_t bytes)
{
    Bytes s(bytes, 0xFF);
    s[5] = 0xFE;
    return s;
}

inline Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The two bytes of every 16-bit word exchanged.
inline Bytes Exchanged(Bytes b)
{
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

inline Bytes At(const uint8_t* p, size_t n)
{
    return p == nullptr ? Bytes{} : Bytes(p, p + n);
}

class GbbmTest : public bbmtest::SchemeTest {
protected:
    void GeometrySet(const Geometry& g)
    {
        params = {g.blocks, g.blocks, g.pages, 80, g.main, g.spare, &rig.host, g.width, 0, 0, 0, 0, 0};
    }
    uint32_t PageBytes() const { return (params.main_words + params.spare_words) * params.width_bits / 8; }
    uint32_t MainBytes() const { return params.main_words * params.width_bits / 8; }

    // A generated control page as the plan tests expect it on geometry r: `main`, then its spare
    // area (the small-page layout of `kind` on 512 words of 8 bits, none for kind 1; 0xFE at bytes
    // 5 and 21 on 512 words of 16 bits; large(main, spare bytes) on 1024 words), with the words
    // exchanged unless the host lays them out.
    template <class Large>
    Bytes Finished(const PlanGeometry& r, const Bytes& main, uint32_t kind, uint32_t address, Large large) const
    {
        const size_t spareBytes = PageBytes() - MainBytes();
        const bool wide = r.g.width == 16;
        Bytes spare(spareBytes, 0xFF);
        if (r.g.main == 512 && !wide && kind != 1) spare = SmallSpare(main, kind, address);
        if (r.g.main == 512 && wide) spare[5] = spare[21] = 0xFE;
        if (r.g.main == 1024) spare = large(main, spareBytes);
        Bytes p = Join(main, spare);
        return wide && !r.flag8 ? Exchanged(p) : p;
    }
    // Page x of a 512-word plan on a 16-bit bus: its first 512 main bytes again at 512.
    static Bytes Doubled(Bytes x)
    {
        std::copy(x.begin(), x.begin() + 512, x.begin() + 512);
        return x;
    }

    void Options(const Areas& a)
    {
        rig.host.OptionSet("UBA area: Start block", a.uba);
        rig.host.OptionSet("Unlocked area: Start block", a.unlocked);
        rig.host.OptionSet("RBA area: Start block", a.rbaStart);
        rig.host.OptionSet("RBA area: Number of blocks", a.rbaSize);
        rig.host.OptionSet("OS: Start block", 0);
        rig.host.OptionSet("OS: Number of blocks", 0);
        rig.host.OptionSet("LPCB location in image file", 0);
    }

    // The four keys of each partition: "Partition 1 ID" ... "Partition n Length".
    void PartitionKeysSet(const std::vector<Part>& parts)
    {
        for (size_t n = 0; n < parts.size(); ++n) {
            const std::string k = "Partition " + std::to_string(n + 1);
            rig.host.OptionSet(k + " ID", parts[n].id);
            rig.host.OptionSet(k + " Attribute", parts[n].attribute);
            rig.host.OptionSet(k + " Start", parts[n].start);
            rig.host.OptionSet(k + " Length", parts[n].length);
        }
    }

    // The scheme the job names, built by the registry and initialised.
    BBMgr_ReservedArea* Make(uint32_t id, const Areas& a = {})
    {
        Destroy();
        Options(a);
        rig.host.OptionSet("Bad block handling type", id);
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        auto* s = dynamic_cast<BBMgr_ReservedArea*>(mgr);
        EXPECT_NE(s, nullptr) << "ID " << id;
        if (s != nullptr) NoRaise([&] { s->Initialize(); });
        return s;
    }

    // Device blocks of logical blocks first..last on DUT index dut.
    std::vector<uint32_t> Map(uint32_t dut, uint32_t first, uint32_t last)
    {
        std::vector<uint32_t> v;
        for (uint32_t k = first; k <= last; ++k) {
            uint32_t phys[4] = {};
            NoRaise([&] { mgr->BlockNumTranslate(k, phys); });
            v.push_back(phys[dut]);
        }
        return v;
    }
    // The aux word of every listed entry of DUT dut, in list order.
    std::vector<uint32_t> Aux(uint32_t dut) const
    {
        std::vector<uint32_t> v;
        for (uint32_t k = 0; k < mgr->m_bb_listed[dut]; ++k) v.push_back(mgr->m_bb_list[dut][k].aux);
        return v;
    }

    // An image of `blocks` blocks, every byte from its offset, every page's first bytes its block
    // and page number.
    void ImageMake(uint32_t blocks)
    {
        const uint32_t pb = PageBytes();
        Bytes img(size_t(blocks) * params.pages_per_blk * pb);
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 + i / 4096);
        for (uint32_t b = 0; b < blocks; ++b)
            for (uint32_t p = 0; p < params.pages_per_blk; ++p) {
                uint8_t* page = &img[(size_t(b) * params.pages_per_blk + p) * pb];
                page[0] = uint8_t(b);
                page[1] = uint8_t(b >> 8);
                page[2] = uint8_t(p);
            }
        rig.host.ImageSet(std::move(img));
    }
    Bytes ImagePageBytes(uint32_t block, uint32_t page)
    {
        const uint32_t pb = PageBytes();
        ImagePageInfo w = Window(block + 1);
        const uint8_t* p = w.beg_data_p + (size_t(block) * params.pages_per_blk + page) * pb;
        return Bytes(p, p + pb);
    }
    ImagePageInfo Window(uint32_t blocks, uint32_t first = 0)
    {
        return rig.host.ImageWindow(first, blocks, params.pages_per_blk * PageBytes());
    }

    // Page data of (block, page) per socket; `win` is the window over the image's first blocks.
    struct Got {
        Mode mode = Mode::DATA_MODE_ALL_DUTS;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    };
    Got Page(uint32_t block, uint32_t page, ImagePageInfo win = {})
    {
        Got g;
        NoRaise([&] { mgr->PageDataGet(block, page, g.mode, g.data, win); });
        return g;
    }
    // The bytes socket dut receives (data[0] in ALL_DUTS).
    Bytes Of(const Got& g, uint32_t dut)
    {
        const uint8_t* p = g.mode == Mode::DATA_MODE_ALL_DUTS ? g.data[0] : g.data[dut];
        return At(p, PageBytes());
    }
};

}  // namespace gbbmtest
