// Whole nandhost jobs of the GBBM2 line on the four model sockets: the image blocks in the UBA
// with each socket's bad blocks replaced from the RBA, and the control pages in each socket's
// control blocks (ID 28), or the job stopped at the first control page (ID 33 on this device).
#include <cstring>

#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

// UBA 2, locked area 2 to 5, unlocked area 6 to 11, RBA 12 to 2047: ten data blocks (logical 0
// to 9 in device blocks 2 to 11), control blocks logical 10 to 12.
const Options kAreas = {{"UBA area: Start block", 2},
                        {"Unlocked area: Start block", 6},
                        {"RBA area: Start block", 12},
                        {"RBA area: Number of blocks", 2036},
                        {"OS: Start block", 0},
                        {"OS: Number of blocks", 0}};
// GBBM2_UPCB builds its LPCB page over an image block of its own choice (GBBM2 reads no such option).
Options WithLpcb()
{
    Options o = kAreas;
    o["LPCB location in image file"] = 0;
    return o;
}
constexpr uint32_t kData = 10;

struct Layout {
    int socket;
    std::vector<uint32_t> bad;
    std::vector<uint32_t> devices;  // of logical blocks 0 to 9
    uint32_t upcb1, upcb2, lpcb;
    std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;  // map entries {bad, replacement}
};

const std::vector<Layout> kLayouts = {
    {1, {}, Seq(2, 10), 12, 13, 2047, {}, {}},
    {2, {3}, {2, 2046, 4, 5, 6, 7, 8, 9, 10, 11}, 12, 13, 2047, {}, {{3, 2046}}},
    {3, {8, 10}, {2, 3, 4, 5, 6, 7, 14, 9, 15, 11}, 12, 13, 2047, {{8, 14}, {10, 15}}, {}},
    {4, {4, 12, 2047}, {2, 3, 2045, 5, 6, 7, 8, 9, 10, 11}, 13, 14, 2046, {}, {{4, 2045}}},
};

std::vector<Socket> Sockets()
{
    std::vector<Socket> v;
    for (const Layout& l : kLayouts) v.push_back({l.socket, l.bad});
    return v;
}

class GbbmJobs : public SchemeJob {
protected:
    // Device block `device` of the socket holds image block `img` in its first `pages` pages.
    void ExpectImage(int socket, uint32_t device, const Bytes& image, uint32_t img, uint32_t pages = kPages)
    {
        ASSERT_TRUE(dev[socket].count(device)) << "device block " << device << " was not kept";
        const Bytes& d = dev[socket][device];
        for (uint32_t p = 0; p < pages; ++p) {
            const auto want = image.begin() + long((size_t(img) * kPages + p) * kPage);
            EXPECT_TRUE(std::equal(want, want + kPage, d.begin() + long(size_t(p) * kPage)))
                << "Skt" << socket << " device block " << device << " page " << p
                << " does not hold image block " << img << " flags " << int(flags[socket][device][p]);
        }
    }
    static std::vector<uint32_t> Extra() { return {2045, 2046, 2047}; }
};

TEST_F(GbbmJobs, Gbbm2PlacesTheImageThenStopsAtTheFirstControlPage)
{
    StrictPages();
    const Bytes image = ImageMake(kData + 3, 33);
    const auto out = Run(33, image, kAreas, Sockets(), {"erase", "program"}, 20, Extra());
    ASSERT_TRUE(out.raised);
    EXPECT_EQ(out.raised_during, "program");
    EXPECT_EQ(out.raised->code, 552u);
    EXPECT_EQ(out.raised->text, "Under development.");
    EXPECT_EQ(out.raised->file, "BBMgr_GBBM2");
    EXPECT_TRUE(LogHas(out, "Warning: control pages of 2048-word pages are not supported"));
    for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE("Skt" + std::to_string(l.socket));
        // The program of the last image page is still under way when the raise ends the job (the
        // model completes a program as simulated time passes), so that page is left out.
        for (uint32_t b = 0; b < kData; ++b)
            ExpectImage(l.socket, l.devices[b], image, b, b + 1 < kData ? kPages : kPages - 1);
        for (uint32_t b : {l.upcb1, l.upcb2, l.lpcb}) ExpectUnprogrammed(l.socket, b);
        for (uint32_t b : l.bad)
            EXPECT_FALSE(touched[l.socket].count(b)) << "bad block " << b << " was touched";
    }
}

// `under` (a 2112-byte page) with sectors 0 and 1 = the PCB and spare pieces 0 and 1 = the
// large-page spare piece.
Bytes PcbOver(const uint8_t* under, const char* header, uint32_t block)
{
    Bytes p(under, under + kPage);
    for (size_t n = 0; n < 2; ++n) {
        uint8_t* s = &p[512 * n];
        std::fill(s, s + 512, 0xFF);
        std::memcpy(s, header, 8);
        s[8] = 1;
        s[9] = 0;
        s[10] = uint8_t(block);
        s[11] = uint8_t(block >> 8);
        std::fill(s + 12, s + 20, 0);
        uint8_t* piece = &p[2048 + 16 * n];
        std::fill(piece, piece + 16, 0xFF);
        piece[5] = 0xFE;
    }
    return p;
}

// The assembled map page: the sector twice, its header sector twice, four spare pieces.
Bytes MapPage(const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    Bytes p(kPage, 0xFF);
    for (size_t n = 0; n < 4; ++n) {
        uint8_t* s = &p[512 * n];
        s[0] = 0xFE;
        s[1] = 0xFC;
        s[2] = 0x01;
        s[3] = 0x00;
        for (size_t k = 0; n < 2 && k < entries.size(); ++k) {
            const uint32_t r = entries[k].second - 12;
            s[4 + 4 * k] = uint8_t(entries[k].first);
            s[5 + 4 * k] = uint8_t(entries[k].first >> 8);
            s[6 + 4 * k] = uint8_t(r);
            s[7 + 4 * k] = uint8_t(r >> 8);
        }
        p[2048 + 16 * n + 5] = 0xFE;
    }
    return p;
}

TEST_F(GbbmJobs, Gbbm2UpcbWritesBothUpcbsTheLpcbAndBothMaps)
{
    StrictPages();
    Bytes image = ImageMake(kData + 3, 28);
    const auto out = Run(28, image, WithLpcb(), Sockets(), {"erase", "program", "verify", "read"}, 20, Extra());
    ASSERT_FALSE(out.raised) << "raised during " << out.raised_during << ": error " << out.raised->code << " "
                             << out.raised->text;
    for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE("Skt" + std::to_string(l.socket));
        const auto* verdict = Verdict(out, l.socket);
        ASSERT_NE(verdict, nullptr);
        EXPECT_FALSE(verdict->failed);
        for (uint32_t b = 0; b < kData; ++b) ExpectHolds(l.socket, l.devices[b], image, b);
        for (uint32_t b : l.bad)
            EXPECT_FALSE(touched[l.socket].count(b)) << "bad block " << b << " was touched";

        struct Control {
            uint32_t device, logical;
            const char* header;
            uint32_t names;
            const std::vector<std::pair<uint32_t, uint32_t>>& map;
        };
        const Control controls[] = {{l.upcb1, 10, "ULOCKPCH", l.upcb2, l.unlocked},
                                    {l.upcb2, 11, "ULOCKPCH", l.upcb1, l.unlocked},
                                    {l.lpcb, 12, "LOCKPCHD", l.lpcb, l.locked}};
        const Bytes& read = out.reads.at(l.socket);
        for (const Control& c : controls) {
            SCOPED_TRACE("control block " + std::to_string(c.device));
            ASSERT_TRUE(dev[l.socket].count(c.device));
            const Bytes& d = dev[l.socket][c.device];
            const Bytes page0 = PcbOver(PageOf(image, c.logical, 0), c.header, c.names);
            EXPECT_TRUE(std::equal(page0.begin(), page0.end(), d.begin())) << "page 0";
            const Bytes page1 = MapPage(c.map);
            EXPECT_TRUE(std::equal(page1.begin(), page1.end(), d.begin() + kPage)) << "page 1";
            EXPECT_TRUE(Erased(&d[2 * kPage], size_t(kPages - 2) * kPage)) << "pages 2 and up";
            // The read job covers the control blocks and brings the pages back as programmed.
            EXPECT_TRUE(std::equal(d.begin(), d.end(), read.begin() + long(size_t(c.logical) * kBlock)));
        }
    }
}

}  // namespace
}  // namespace e2e
