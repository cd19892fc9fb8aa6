// Whole nandhost jobs of the XSR schemes on the four model sockets: the partition list ended by a
// missing key (ID 77), boot code past a bad boot block (ID 172), the job stopped at the first
// control page (ID 262 on this device); the image blocks each socket's device holds, the bad
// blocks nobody touched, and the control blocks in the dumps, every control page with its code
// in its spare piece.
#include <cstring>

#include "GbbmSectors.h"
#include "ecc/EccHammingSpare.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;  // map entries {bad, replacement}

// Partitions 1 to 3; "Partition 4 ID" is missing, which ends the list.
const std::vector<PartOpt> kParts = {{0x1234, 1, 0, 4}, {0xBEEF, 0x10, 4, 2}, {0x77, 2, 6, 4}};

void PartOptions(Options& o, const std::vector<PartOpt>& parts)
{
    o["Partition Table Format start size"] = 0;
    for (size_t n = 0; n < parts.size(); ++n) {
        const std::string k = "Partition " + std::to_string(n + 1);
        o[k + " ID"] = parts[n].id;
        o[k + " Attribute"] = parts[n].attribute;
        o[k + " Start"] = parts[n].start;
        o[k + " Length"] = parts[n].length;
    }
}

// ---- the control pages as the target reads them ----

// A map sector (header FE FC 01 00) of {bad, replacement - rbaStart} entries; with entries false
// only its header (a header sector).
Sector Map(const Entries& entries, uint32_t rbaStart, bool withEntries = true)
{
    Sector s = Blank();
    s[0] = 0xFE;
    s[1] = 0xFC;
    s[2] = 0x01;
    s[3] = 0x00;
    for (size_t n = 0; withEntries && n < entries.size(); ++n) {
        uint8_t* e = &s[4 + 4 * n];
        const uint32_t r = entries[n].second - rbaStart;
        e[0] = uint8_t(entries[n].first);
        e[1] = uint8_t(entries[n].first >> 8);
        e[2] = uint8_t(r);
        e[3] = uint8_t(r >> 8);
    }
    return s;
}

// The large-page spare piece of a generated control page: FF FF FF FF FF FE FF FF, then the
// scheme's code of the page's first sector from byte 8; a blank sector's piece is all 0xFF.
using Piece = std::array<uint8_t, 16>;
Piece PiaPiece(const Sector& s)
{
    Piece p;
    p.fill(0xFF);
    p[5] = 0xFE;
    gbbm_pia::GetECC(s.data(), &p[8]);
    return p;
}
Piece AdiPiece(const Sector& s)
{
    Piece p;
    p.fill(0xFF);
    p[5] = 0xFE;
    adi_xsr::GetECC(s.data(), &p[8], 1);
    return p;
}
Piece BlankPiece()
{
    Piece p;
    p.fill(0xFF);
    return p;
}

Bytes Page(const std::array<Sector, 4>& sectors, const std::array<Piece, 4>& pieces)
{
    Bytes p(kPage, 0xFF);
    for (size_t n = 0; n < 4; ++n) {
        std::copy(sectors[n].begin(), sectors[n].end(), p.begin() + long(512 * n));
        std::copy(pieces[n].begin(), pieces[n].end(), p.begin() + long(kMain + 16 * n));
    }
    return p;
}

class XsrJob : public SchemeJob {
protected:
    struct Control {
        uint32_t device;
        std::vector<Bytes> pages;  // pages 0, 1, ...; the rest erased
    };
    // The socket's control blocks hold these pages, the rest of each block erased.
    void ExpectControl(int socket, const std::vector<Control>& controls)
    {
        for (const Control& c : controls) {
            SCOPED_TRACE("Skt" + std::to_string(socket) + " control block " + std::to_string(c.device));
            ASSERT_TRUE(dev[socket].count(c.device));
            const Bytes& d = dev[socket][c.device];
            for (size_t p = 0; p < c.pages.size(); ++p) {
                const auto diff =
                    std::mismatch(c.pages[p].begin(), c.pages[p].end(), d.begin() + long(p * kPage));
                EXPECT_EQ(diff.first, c.pages[p].end())
                    << "page " << p << " byte " << (diff.first - c.pages[p].begin());
            }
            const size_t from = c.pages.size() * kPage;
            EXPECT_TRUE(Erased(&d[from], d.size() - from)) << "pages " << c.pages.size() << " and up";
        }
    }
};

// ID 77: UBA 2, locked area 2 to 5, unlocked area 6 to 11, RBA 12 to 2047: ten data blocks and
// the six control blocks behind them, the partition list ended at "Partition 4 ID".
TEST_F(XsrJob, PiaFileWithThePartitionListEndedByAMissingKey)
{
    constexpr uint32_t kData = 10, kRba = 12;
    struct Layout {
        int socket;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> devices;  // of logical blocks 0 to 9
        std::vector<uint32_t> control;  // reserved 1, 2, UPCB 1, 2, LPCB 1, 2
        Entries unlocked, locked;
    };
    const std::vector<Layout> layouts = {
        {1, {}, Seq(2, 10), {12, 13, 14, 15, 2047, 2046}, {}, {}},
        {2, {3}, {2, 2045, 4, 5, 6, 7, 8, 9, 10, 11}, {12, 13, 14, 15, 2047, 2046}, {}, {{3, 2045}}},
        {3,
         {8, 10},
         {2, 3, 4, 5, 6, 7, 16, 9, 17, 11},
         {12, 13, 14, 15, 2047, 2046},
         {{8, 16}, {10, 17}},
         {}},
        {4,
         {4, 9, 12, 2047},
         {2, 3, 2044, 5, 6, 7, 8, 17, 10, 11},
         {13, 14, 15, 16, 2046, 2045},
         {{9, 17}},
         {{4, 2044}}},
    };
    Options o = {{"UBA area: Start block", 2},
                 {"Unlocked area: Start block", 6},
                 {"RBA area: Start block", kRba},
                 {"RBA area: Number of blocks", 2048 - kRba}};
    PartOptions(o, kParts);
    std::vector<Socket> sockets;
    for (const Layout& l : layouts) sockets.push_back({l.socket, l.bad});
    StrictPages();
    Bytes image = ImageMake(kData + 6, 77);
    const std::vector<std::string> ops = {"erase", "program", "verify", "read"};
    const auto out = Run(77, image, o, sockets, ops, 20, {2044, 2045, 2046, 2047});
    ASSERT_TRUE(RanThrough(out));
    // The caught raise of the missing key leaves only the scheme's two lines.
    EXPECT_TRUE(LogHas(out, "Partition info number is 3 "));
    EXPECT_TRUE(
        LogHas(out, "Last partition info = 3, ID =   77, Attribute =    2, Start =    6, m_Length =    4, "));
    const Sector parti = Parti(0x00011000, kParts);
    for (const Layout& l : layouts) {
        SCOPED_TRACE("Skt" + std::to_string(l.socket));
        ExpectPassed(out, l.socket, ops);
        for (uint32_t b = 0; b < kData; ++b) ExpectHolds(l.socket, l.devices[b], image, b);
        for (uint32_t b : l.bad)
            EXPECT_FALSE(touched[l.socket].count(b)) << "bad block " << b << " was touched";
        const Bytes& read = out.reads.at(l.socket);
        ASSERT_GE(read.size(), size_t(kData) * kBlock);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + long(size_t(kData) * kBlock), read.begin()));

        const Sector upcb = Pcb("ULOCKPCH", l.control[3]), lpcb = Pcb("LOCKPCHD", l.control[4]),
                     unlocked = Map(l.unlocked, kRba), locked = Map(l.locked, kRba),
                     header = Map({}, kRba, false);
        ExpectControl(
            l.socket,
            {{l.control[0], {}},
             {l.control[1], {}},
             {l.control[2],
              {Page({upcb, upcb, Blank(), Blank()},
                    {PiaPiece(upcb), PiaPiece(upcb), BlankPiece(), BlankPiece()}),
               Page({unlocked, unlocked, header, header},
                    {PiaPiece(unlocked), PiaPiece(unlocked), PiaPiece(unlocked), PiaPiece(unlocked)})}},
             {l.control[3], {}},
             {l.control[4],
              {Page({lpcb, lpcb, parti, parti},
                    {PiaPiece(lpcb), PiaPiece(lpcb), PiaPiece(parti), PiaPiece(parti)}),
               Page({locked, locked, header, header},
                    {PiaPiece(locked), PiaPiece(locked), PiaPiece(locked), PiaPiece(locked)})}},
             {l.control[5], {}}});
    }
}

// ID 172: boot code in blocks 0 and 1 ("BootCode SizeBlock" 2), moved past a bad boot block;
// image blocks 8 to 19 at their own numbers, replaced from the RBA 20 to 2047 when bad; the six
// control blocks are logical 20 to 25.
TEST_F(XsrJob, AdiBootCodePastABadBootBlock)
{
    constexpr uint32_t kRba = 20;
    struct Layout {
        int socket;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> devices;  // of logical blocks 0, 1, then 8 to 19
        std::vector<uint32_t> control;  // reserved 1, 2, UPCB 1, 2, LPCB 1, 2
        Entries unlocked, locked;
    };
    std::vector<uint32_t> own = {0, 1};
    for (uint32_t b = 8; b < 20; ++b) own.push_back(b);
    auto with = [&](std::vector<std::pair<uint32_t, uint32_t>> changes) {
        std::vector<uint32_t> d = own;
        for (auto [logical, device] : changes) d[logical < 8 ? logical : logical - 6] = device;
        return d;
    };
    const std::vector<Layout> layouts = {
        {1, {}, own, {20, 21, 22, 23, 2047, 2046}, {}, {}},
        {2, {1}, with({{1, 2}}), {20, 21, 22, 23, 2047, 2046}, {}, {}},
        {3, {9, 12}, with({{9, 2045}, {12, 24}}), {20, 21, 22, 23, 2047, 2046}, {{12, 24}}, {{9, 2045}}},
        {4, {1, 3, 21}, with({{1, 2}}), {20, 22, 23, 24, 2047, 2046}, {}, {}},
    };
    const std::vector<PartOpt> parts(kParts.begin(), kParts.begin() + 2);
    Options o = {{"Unlocked area: Start block", 10},
                 {"RBA area: Start block", kRba},
                 {"RBA area: Number of blocks", 2048 - kRba},
                 {"BootCode SizeBlock", 2}};
    PartOptions(o, parts);
    std::vector<Socket> sockets;
    for (const Layout& l : layouts) sockets.push_back({l.socket, l.bad});
    StrictPages();
    Bytes image = ImageMake(kRba + 6, 172);
    std::fill(image.begin() + 2 * kBlock, image.begin() + 8 * kBlock, 0xFF);  // the boot area's spare blocks
    const std::vector<std::string> ops = {"erase", "program", "verify", "read"};
    const auto out = Run(172, image, o, sockets, ops, 30, {2044, 2045, 2046, 2047});
    ASSERT_TRUE(RanThrough(out));
    const Sector parti = Parti(0x00010000, parts), empty = Map({}, kRba);
    for (const Layout& l : layouts) {
        SCOPED_TRACE("Skt" + std::to_string(l.socket));
        ExpectPassed(out, l.socket, ops);
        for (size_t k = 0; k < own.size(); ++k) ExpectHolds(l.socket, l.devices[k], image, own[k]);
        for (uint32_t b : l.bad)
            EXPECT_FALSE(touched[l.socket].count(b)) << "bad block " << b << " was touched";
        // Nothing of the boot area's spare blocks is programmed but where boot code moved.
        for (uint32_t b = 2; b < 8; ++b)
            if (!Listed(l.devices, b) && !Listed(l.bad, b)) ExpectUnprogrammed(l.socket, b);
        const Bytes& read = out.reads.at(l.socket);
        ASSERT_GE(read.size(), size_t(kRba) * kBlock);
        for (uint32_t b : own)
            EXPECT_TRUE(std::equal(image.begin() + long(b * kBlock), image.begin() + long((b + 1) * kBlock),
                                   read.begin() + long(b * kBlock)))
                << "read back block " << b;

        const Sector upcb = Pcb("ULOCKPCH", l.control[3]), lpcb = Pcb("LOCKPCHD", l.control[5]),
                     unlocked = Map(l.unlocked, kRba), locked = Map(l.locked, kRba);
        ExpectControl(l.socket,
                      {{l.control[0], {}},
                       {l.control[1], {}},
                       {l.control[2],
                        {Page({upcb, upcb, Blank(), Blank()},
                              {AdiPiece(upcb), AdiPiece(upcb), BlankPiece(), BlankPiece()}),
                         Page({unlocked, unlocked, empty, empty},
                              {AdiPiece(unlocked), AdiPiece(unlocked), AdiPiece(empty), AdiPiece(empty)})}},
                       {l.control[3], {}},
                       {l.control[4],
                        {Page({lpcb, lpcb, parti, parti},
                              {AdiPiece(lpcb), AdiPiece(lpcb), AdiPiece(parti), AdiPiece(parti)}),
                         Page({locked, locked, empty, empty},
                              {AdiPiece(locked), AdiPiece(locked), AdiPiece(empty), AdiPiece(empty)})}},
                       {l.control[5], {}}});
    }
}

// ID 262 on this device: the image blocks are placed, the first control page stops the job.
TEST_F(XsrJob, Gbbm2XsrStopsAtTheFirstControlPage)
{
    constexpr uint32_t kData = 10;
    struct Layout {
        int socket;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> devices;  // of logical blocks 0 to 9
        std::vector<uint32_t> control;  // UPCB 1, 2, LPCB
    };
    const std::vector<Layout> layouts = {
        {1, {}, Seq(2, 10), {12, 13, 2047}},
        {2, {3}, {2, 2046, 4, 5, 6, 7, 8, 9, 10, 11}, {12, 13, 2047}},
        {3, {8, 10}, {2, 3, 4, 5, 6, 7, 14, 9, 15, 11}, {12, 13, 2047}},
        {4, {4, 12, 2047}, {2, 3, 2045, 5, 6, 7, 8, 9, 10, 11}, {13, 14, 2046}},
    };
    Options o = {{"UBA area: Start block", 2},
                 {"Unlocked area: Start block", 6},
                 {"RBA area: Start block", 12},
                 {"RBA area: Number of blocks", 2036}};
    PartOptions(o, kParts);
    std::vector<Socket> sockets;
    for (const Layout& l : layouts) sockets.push_back({l.socket, l.bad});
    StrictPages();
    const Bytes image = ImageMake(kData + 3, 262);
    const auto out = Run(262, image, o, sockets, {"erase", "program"}, 20, {2045, 2046, 2047});
    ASSERT_TRUE(out.raised);
    EXPECT_EQ(out.raised_during, "program");
    EXPECT_EQ(out.raised->code, 552u);
    EXPECT_EQ(out.raised->text, "Under development.");
    EXPECT_EQ(out.raised->file, "BBMgr_Samsung_GBBM2_XSR");
    EXPECT_TRUE(LogHas(out, "Warning: control pages of 2048-word pages are not supported"));
    EXPECT_TRUE(LogHas(out, "Partition info number is 3 "));
    for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
    for (const Layout& l : layouts) {
        SCOPED_TRACE("Skt" + std::to_string(l.socket));
        // The program of the last image page may still be under way when the raise ends the job.
        for (uint32_t b = 0; b + 1 < kData; ++b) ExpectHolds(l.socket, l.devices[b], image, b, {}, false);
        for (uint32_t b : l.control) ExpectUnprogrammed(l.socket, b);
        for (uint32_t b : l.bad)
            EXPECT_FALSE(touched[l.socket].count(b)) << "bad block " << b << " was touched";
    }
}

}  // namespace
}  // namespace e2e
