// Whole nandhost jobs of the GBBM v2.2 line (IDs 112 and 95) on the four model sockets: the image
// blocks in the UBA with each socket's bad blocks replaced from the RBA, and the six control
// blocks in the dumps: blank reserved blocks, the two UPCB pages with the EPIA page, the LPCB with
// the partition-information page, the four-sector maps, every sector's code in its spare piece.
#include <cstring>

#include "ecc/EccHamming.h"
#include "tests/schemes/SchemeJobsSupport.h"
#include "GbbmSectors.h"

namespace e2e {
namespace {

// UBA 2, locked area 2 to 5, unlocked area 6 to 11, RBA 12 to 2047: ten data blocks (logical 0
// to 9 in device blocks 2 to 11), control blocks logical 10 to 15.
constexpr uint32_t kData = 10;
constexpr uint32_t kRba = 12;

const std::vector<PartOpt> kParts = {{0x1234, 1, 2, 4}, {0xBEEF, 0x10, 6, 6}};
const std::string kInf1 = "EPIA first text";
const std::string kInf2(300, 'z');  // longer than its field: the first 252 bytes

Options AreaOptions()
{
    Options o = {{"UBA area: Start block", 2},
                 {"Unlocked area: Start block", 6},
                 {"RBA area: Start block", kRba},
                 {"RBA area: Number of blocks", 2048 - kRba},
                 {"NumOfPartEntry", uint32_t(kParts.size())},
                 {"EPIAID", 0xA1B2C3D4},
                 {"EPIASize", 0x400}};
    for (size_t n = 0; n < kParts.size(); ++n) {
        const std::string k = "Partition " + std::to_string(n + 1);
        o[k + " ID"] = kParts[n].id;
        o[k + " Attribute"] = kParts[n].attribute;
        o[k + " Start"] = kParts[n].start;
        o[k + " Length"] = kParts[n].length;
    }
    return o;
}

struct Layout {
    int socket;
    std::vector<uint32_t> bad;
    std::vector<uint32_t> devices;                                // of logical blocks 0 to 9
    std::vector<uint32_t> control;                                // reserved 1, 2, UPCB 1, 2, LPCB 1, 2
    std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;  // map entries {bad, replacement}
};

const std::vector<Layout> kLayouts = {
    {1, {}, Seq(2, 10), {12, 13, 14, 15, 2047, 2046}, {}, {}},
    {2, {3}, {2, 2045, 4, 5, 6, 7, 8, 9, 10, 11}, {12, 13, 14, 15, 2047, 2046}, {}, {{3, 2045}}},
    {3, {8, 10}, {2, 3, 4, 5, 6, 7, 16, 9, 17, 11}, {12, 13, 14, 15, 2047, 2046}, {{8, 16}, {10, 17}}, {}},
    {4,
     {4, 9, 12, 2047},
     {2, 3, 2044, 5, 6, 7, 8, 17, 10, 11},
     {13, 14, 15, 16, 2046, 2045},
     {{9, 17}},
     {{4, 2044}}},
};

std::vector<Socket> Sockets()
{
    std::vector<Socket> v;
    for (const Layout& l : kLayouts) v.push_back({l.socket, l.bad});
    return v;
}

// ---- the control pages as the target reads them ----

Sector Epia()
{
    Sector s;
    s.fill(0xFF);
    Le32(&s[0], 0xA1B2C3D4);
    Le32(&s[4], 0x400);
    std::memcpy(&s[8], kInf1.c_str(), kInf1.size() + 1);
    std::memcpy(&s[260], kInf2.data(), 252);
    return s;
}

// Map sector k of an area's four-sector map.
Sector Map(const std::vector<std::pair<uint32_t, uint32_t>>& entries, size_t k)
{
    Sector s;
    s.fill(0xFF);
    s[0] = 0xFE;
    s[1] = 0xFC;
    s[2] = 0x01;
    s[3] = 0x00;
    for (size_t n = 127 * k; n < entries.size() && n < 127 * (k + 1); ++n) {
        uint8_t* e = &s[4 + 4 * (n - 127 * k)];
        const uint32_t r = entries[n].second - kRba;
        e[0] = uint8_t(entries[n].first);
        e[1] = uint8_t(entries[n].first >> 8);
        e[2] = uint8_t(r);
        e[3] = uint8_t(r >> 8);
    }
    return s;
}

// Four sectors, each spare piece FF FF FF FF FF FE FF FF, the inverted code of its sector, FF.
Bytes Page(const Sector& a, const Sector& b, const Sector& c, const Sector& d)
{
    Bytes p(kPage, 0xFF);
    const Sector* s[] = {&a, &b, &c, &d};
    for (size_t n = 0; n < 4; ++n) {
        std::copy(s[n]->begin(), s[n]->end(), p.begin() + long(512 * n));
        uint8_t* piece = &p[kMain + 16 * n];
        piece[5] = 0xFE;
        EccGen3Into(s[n]->data(), true, piece + 8);
    }
    return p;
}

class Gbbm22Jobs : public SchemeJob, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Gbbm22Jobs, ImageInTheUbaSixControlBlocksInTheRba)
{
    StrictPages();
    TextOptionsSet({{"EPIAInf1", kInf1}, {"EPIAInf2", kInf2}});
    Bytes image = ImageMake(kData + 6, GetParam());
    const std::vector<std::string> ops = {"erase", "program", "verify", "read"};
    const auto out = Run(GetParam(), image, AreaOptions(), Sockets(), ops, 20, {2044, 2045, 2046, 2047});
    ASSERT_TRUE(RanThrough(out));
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE("Skt" + std::to_string(l.socket));
        ExpectPassed(out, l.socket, ops);
        for (uint32_t b = 0; b < kData; ++b) ExpectHolds(l.socket, l.devices[b], image, b);
        for (uint32_t b : l.bad)
            EXPECT_FALSE(touched[l.socket].count(b)) << "bad block " << b << " was touched";
        // The read job covers the image blocks.
        const Bytes& read = out.reads.at(l.socket);
        ASSERT_GE(read.size(), size_t(kData) * kBlock);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + long(size_t(kData) * kBlock), read.begin()));

        const uint32_t upcb1 = l.control[2], upcb2 = l.control[3], lpcb2 = l.control[5];
        const Sector epia = Epia();
        struct Control {
            uint32_t device;
            std::vector<Bytes> pages;  // pages 0, 1, ...; the rest erased or programmed 0xFF
        };
        const Control controls[] = {
            {l.control[0], {}},
            {l.control[1], {}},
            {upcb1,
             {Page(Pcb("ULOCKPCH", upcb2), Pcb("ULOCKPCH", upcb2), epia, epia),
              Page(Map(l.unlocked, 0), Map(l.unlocked, 0), Map(l.unlocked, 1), Map(l.unlocked, 1))}},
            {upcb2,
             {Page(Pcb("ULOCKPCH", upcb1), Pcb("ULOCKPCH", upcb1), epia, epia),
              Page(Map(l.unlocked, 0), Map(l.unlocked, 0), Map(l.unlocked, 1), Map(l.unlocked, 1))}},
            {l.control[4],
             {Page(Pcb("LOCKPCHD", lpcb2), Pcb("LOCKPCHD", lpcb2), Parti(0x00011000, kParts), Parti(0x00011000, kParts)),
              Page(Map(l.locked, 0), Map(l.locked, 0), Map(l.locked, 1), Map(l.locked, 1))}},
            {lpcb2, {}},
        };
        for (const Control& c : controls) {
            SCOPED_TRACE("control block " + std::to_string(c.device));
            ASSERT_TRUE(dev[l.socket].count(c.device));
            const Bytes& d = dev[l.socket][c.device];
            for (size_t p = 0; p < c.pages.size(); ++p)
                EXPECT_TRUE(std::equal(c.pages[p].begin(), c.pages[p].end(), d.begin() + long(p * kPage)))
                    << "page " << p;
            const size_t from = c.pages.size() * kPage;
            EXPECT_TRUE(Erased(&d[from], d.size() - from)) << "pages " << c.pages.size() << " and up";
            EXPECT_TRUE(flags[l.socket][c.device][0] & sim::board::kPageProgrammed)
                << "page 0 not programmed";
        }
    }
    // Every socket took its map pages.
    EXPECT_FALSE(LogHas(out, "Map table is too small"));
}

INSTANTIATE_TEST_SUITE_P(Ids, Gbbm22Jobs, ::testing::Values(112u, 95u),
                         [](const auto& p) { return "Id" + std::to_string(p.param); });

}  // namespace
}  // namespace e2e
