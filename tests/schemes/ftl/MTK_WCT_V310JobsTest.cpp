// Whole jobs of "MTK WCT/SE2/CS5 Style V310" (ID 232) on four sockets with different bad blocks:
// an IM file with two boot entries, a CBR, a code image with mapping-table pages and an FMD5
// file-system record. Each device holds its own control pages and BCH codes in the sector layout
// and the re-mark block on its last good block; a second job with "bad block detection" on those
// devices recognises every one of them as re-marked and programs them again, and a third with one
// device swapped for a fresh one leaves the re-marked ones out.
#include <cstring>

#include "V310Reference.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

constexpr uint32_t kKeep = 32;  // the blocks the job programs ("BB: max allowed" 2016)

void Le32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}
uint32_t GetLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Main-area address to raw image offset.
size_t Raw(size_t a)
{
    return a + a / kMain * (kPage - kMain);
}

// Boot entries {1, 2, area 0} (BRLYT at block 1, page 1) and {3, 1, area 2}; the CBR image at 4
// with an area of 6 positions and 2 normal CBR blocks (4 image blocks); a code image at 12 of 3
// blocks with mapping-table pages, area 5; a file-system image at 20 of one record: header block
// 20, remap block 21, data blocks 22-27, region-table entry e = device block 100 + e in group
// e % 2, reserve from entry 20; the control list names device blocks 0 to 39.
Bytes V310Image()
{
    Bytes img = ImageMake(kKeep, 232);
    auto put = [&](size_t a, uint32_t v, int n) {
        for (int k = 0; k < n; ++k) img[Raw(a + k)] = uint8_t(v >> (8 * k));
    };
    for (size_t a = 0; a < 48; ++a) img[Raw(a)] = 0;
    put(0, 2048, 2);
    put(2, 128, 2);
    put(8, 8, 1);
    put(12, 0x500, 2);
    put(14, 3, 2);
    put(16, 1, 4);
    put(32, 64, 4);
    put(36, 256, 4);
    put(40, 1024, 4);
    put(44, 2, 2);
    put(46, 3, 2);
    const uint32_t boot[2][4] = {{1, 2, 0, 0}, {3, 1, 0, 2}};
    const uint32_t images[3][4] = {{4, 6, 0, 0}, {12, 3, 0x01, 5}, {20, 8, 0x04, 0}};
    for (int e = 0; e < 2; ++e)
        for (int w = 0; w < 4; ++w) put(64 + 16 * e + 4 * w, boot[e][w], 4);
    for (int e = 0; e < 3; ++e)
        for (int w = 0; w < 4; ++w) put(256 + 16 * e + 4 * w, images[e][w], 4);
    put(1024, 40, 4);
    for (uint32_t n = 0; n < 40; ++n) put(1028 + 4 * n, n, 4);
    put(size_t(4) * kMainBlock + 20, 2, 4);  // m_normalCBRBlockCount
    uint8_t* h = PageOf(img, 20, 0);
    const uint32_t words[8] = {1, 2, 24, 6, 0, 20, 0, 2048};
    for (int w = 0; w < 8; ++w) Le32(h + 4 * w, words[w]);
    for (uint32_t e = 0; e < 24; ++e) Le32(h + 48 + 4 * e, (100 + e) << 8 | (e % 2));
    return img;
}

Bytes Converted(const uint8_t* page)
{
    return v310test::SectorLayout(page);
}

// What one socket's layout gives its control pages.
struct Layout {
    int socket;
    std::vector<uint32_t> bad;
    std::map<uint32_t, uint32_t> place;  // logical -> device block
    uint32_t bootStart, bootEnd, cbrFirst;
    uint32_t img1First, img1LastPage;  // pages
    std::vector<uint32_t> mapping;     // positions of logical blocks 13, 14, 15
    bool remapped;                     // data block 5 replaced by entry 21
    uint32_t remark;
};

std::map<uint32_t, uint32_t> Place(std::vector<uint32_t> boot, std::vector<uint32_t> cbr,
                                   std::vector<uint32_t> img1, uint32_t data5)
{
    std::map<uint32_t, uint32_t> m;
    for (uint32_t i = 0; i < 3; ++i) m[1 + i] = boot[i];
    for (uint32_t i = 0; i < 4; ++i) m[4 + i] = cbr[i];
    for (uint32_t i = 0; i < 3; ++i) m[12 + i] = img1[i];
    m[21] = 122;
    for (uint32_t d = 0; d < 6; ++d) m[22 + d] = 100 + d;
    m[27] = data5;
    return m;
}

std::vector<Layout> Layouts()
{
    // clang-format off
    return {
        // Device block 2 bad: boot entry 1 on position 3, everything after it one further.
        {1, {2}, Place({0, 1, 3}, {5, 6, 7, 8}, {11, 12, 13}, 105), 192, 320, 5, 704, 895, {12, 13, kNone}, false, 2047},
        // The CBR's second nominal position bad: served from position 4 + 4.
        {2, {5}, Place({0, 1, 2}, {4, 8, 6, 7}, {10, 11, 12}, 105), 128, 256, 4, 640, 831, {11, 12, kNone}, false, 2047},
        // Position 11 bad inside the code image; the last block bad too.
        {3, {11, 2047}, Place({0, 1, 2}, {4, 5, 6, 7}, {10, 12, 13}, 105), 128, 256, 4, 640, 895, {12, 13, kNone}, false, 2046},
        // Data block 5 of the record bad: entry 21 of its group, the mapping table patched.
        {4, {105}, Place({0, 1, 2}, {4, 5, 6, 7}, {10, 11, 12}, 121), 128, 256, 4, 640, 831, {11, 12, kNone}, true, 2047},
    };
    // clang-format on
}

class V310Jobs : public SchemeJob {
protected:
    static Options V310Options(uint32_t detection = 0)
    {
        // The sector layout puts data where the factory marks were: the engine's own check of the
        // marks in the image (and its rescan at power-down) would read data as marks.
        Options o = {{"BB: max allowed", 2048 - kKeep}, {"Check BB Marker In DataFile", 0}};
        if (detection != 0) o["bad block detection"] = detection;
        return o;
    }
    Bytes Dev(int socket, uint32_t block, uint32_t page)
    {
        const Bytes& b = dev[socket][block];
        return Bytes(&b[size_t(page) * kPage], &b[size_t(page + 1) * kPage]);
    }
    // The image's page with the socket's fields, converted and coded.
    Bytes Generated(const Bytes& image, uint32_t block, uint32_t page,
                    const std::vector<std::pair<uint32_t, uint32_t>>& fields,
                    const std::vector<std::pair<uint32_t, uint8_t>>& bytes = {}, bool space = false)
    {
        Bytes p(PageOf(const_cast<Bytes&>(image), block, page),
                PageOf(const_cast<Bytes&>(image), block, page) + kPage);
        for (auto [at, v] : fields) Le32(&p[at], v);
        for (auto [at, v] : bytes) p[at] = v;
        if (space) {
            uint32_t sum = 0;
            for (int m = 0; m < 67; ++m) sum += GetLe32(&p[4 * m]);
            Le32(&p[4 * 67], sum);
        }
        return v310test::WithCode(Converted(p.data()));
    }
    // Each socket holds its layout: image pages in the sector layout, its own control pages and
    // remap page, the re-mark page; every page verified and read back as programmed.
    void ExpectLayout(const Layout& l, const Bytes& image, const nandhost::JobOutcome& out)
    {
        SCOPED_TRACE("Skt" + std::to_string(l.socket));
        ExpectPassed(out, l.socket, {"erase", "program", "verify", "read"});
        const uint32_t ppb = kPages;
        std::map<PageKey, Bytes> gen;
        gen[{1, 1}] =
            Generated(image, 1, 1, {{12, l.bootStart}, {16, l.bootEnd}, {28, l.bootStart}, {32, l.bootEnd}});
        gen[{4, 0}] = Generated(image, 4, 0, {{64, l.cbrFirst}});
        gen[{4, 2}] = Generated(image, 4, 2,
                                {{20, l.cbrFirst - 1},
                                 {24, l.cbrFirst},
                                 {28, l.cbrFirst + 5},
                                 {52, l.img1First},
                                 {56, l.img1First + 5 * ppb - 1}});
        gen[{4, 3}] = Generated(image, 4, 3,
                                {{8, l.img1First / ppb},
                                 {12, l.img1LastPage / ppb},
                                 {16, l.img1First / ppb + 4},
                                 {128, kNone},
                                 {132, kNone},
                                 {136, kNone},
                                 {140, kNone}},
                                {}, true);
        gen[{12, 0}] = Generated(image, 12, 0, {{0, l.mapping[0]}, {4, l.mapping[1]}, {8, l.mapping[2]}});
        if (l.remapped)
            gen[{21, 0}] = Generated(image, 21, 0, {}, {{10, 10}, {11, 0}, {2034, 11}, {2035, 0}});
        std::set<uint32_t> used;
        for (const auto& [logical, device] : l.place) {
            SCOPED_TRACE("logical block " + std::to_string(logical) + " in " + std::to_string(device));
            used.insert(device);
            ASSERT_TRUE(dev[l.socket].count(device));
            for (uint32_t p = 0; p < kPages; ++p) {
                const Bytes got = Dev(l.socket, device, p);
                EXPECT_TRUE(flags[l.socket][device][p] & sim::board::kPageVerified) << "page " << p;
                const auto g = gen.find({logical, p});
                const Bytes want =
                    g != gen.end() ? g->second : Converted(PageOf(const_cast<Bytes&>(image), logical, p));
                const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
                EXPECT_EQ(diff.first, want.end()) << "page " << p << " byte " << (diff.first - want.begin());
                const uint8_t* read = &out.reads.at(l.socket)[(size_t(logical) * kPages + p) * kPage];
                EXPECT_TRUE(std::equal(got.begin(), got.end(), read)) << "read-back of page " << p;
            }
        }
        // The re-mark block: the text and the indicator, no code; the other pages erased.
        const Bytes remark = Dev(l.socket, l.remark, 0);
        EXPECT_EQ(std::string(remark.begin(), remark.begin() + 14), "REMARKED BLOCK");
        EXPECT_TRUE(Erased(&remark[14], 512 - 14));
        EXPECT_EQ(remark[512], 0x34);
        EXPECT_EQ(remark[513], 0x12);
        EXPECT_TRUE(Erased(&remark[514], kPage - 514));
        EXPECT_TRUE(Erased(&dev[l.socket][l.remark][kPage], kBlock - kPage));
        for (uint32_t b = 0; b < kKeep; ++b)
            if (!used.count(b)) ExpectUnprogrammed(l.socket, b);
        for (uint32_t b : l.bad) EXPECT_FALSE(touched[l.socket].count(b)) << "bad block " << b << " touched";
    }
    // What the devices of the last job hold, with page 0 of each bad block marked at bytes 512-513
    // (where this target keeps its indicator), for the next job's devices.
    void Reload(const std::vector<Layout>& layouts, const std::set<int>& fresh = {})
    {
        m_left = dev;
        m_layouts = layouts;
        m_fresh = fresh;
        Prepare([this](sim::board::Board& board) {
            for (const Layout& l : m_layouts) {
                if (m_fresh.count(l.socket)) continue;
                auto& d = board.Device(4 - l.socket);
                for (const auto& [block, bytes] : m_left[l.socket])
                    for (uint32_t p = 0; p < kPages; ++p)
                        if (!Erased(&bytes[size_t(p) * kPage], kPage))
                            d.PageWrite(block * kPages + p, &bytes[size_t(p) * kPage]);
                for (uint32_t b : l.bad) {
                    Bytes page(kPage, 0xFF);
                    page[512] = page[513] = 0x00;
                    page[kMain] = 0x00;
                    d.PageWrite(b * kPages, page.data());
                }
            }
        });
    }
    std::vector<Socket> Sockets(const std::vector<Layout>& layouts)
    {
        std::vector<Socket> v;
        for (const Layout& l : layouts) v.push_back({l.socket, l.bad});
        return v;
    }
    std::map<int, std::map<uint32_t, Bytes>> m_left;
    std::vector<Layout> m_layouts;
    std::set<int> m_fresh;
};

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};
const std::vector<uint32_t> kTop = {2046, 2047};

TEST_F(V310Jobs, FourSocketsThenReprogrammedThenOneFresh)
{
    StrictPages();
    const Bytes image = V310Image();
    const std::vector<Layout> layouts = Layouts();
    {
        SCOPED_TRACE("first job: fresh devices");
        const auto out = Run(232, image, V310Options(), Sockets(layouts), kOps, kKeep,
                             {2046, 2047, 100, 101, 102, 103, 104, 105, 121, 122});
        ASSERT_TRUE(RanThrough(out));
        for (const Layout& l : layouts) ExpectLayout(l, image, out);
    }
    {
        SCOPED_TRACE("second job: every device re-marked");
        Reload(layouts);
        const auto out = Run(232, image, V310Options(2), Sockets(layouts), kOps, kKeep,
                             {2046, 2047, 100, 101, 102, 103, 104, 105, 121, 122});
        ASSERT_TRUE(RanThrough(out));
        EXPECT_TRUE(LogHas(out, "BBM Use BBMARK_PAGECHECK BB mark style"));
        EXPECT_FALSE(LogHas(out, "BB mark style As error met"));
        for (const Layout& l : layouts) {
            ExpectLayout(l, image, out);
            EXPECT_EQ(Verdict(out, l.socket)->bad_blocks, l.bad) << "Skt" << l.socket << ": the indicators";
        }
    }
    {
        SCOPED_TRACE("third job: socket 4 swapped for a fresh device");
        Reload(layouts, {4});
        const auto out = Run(232, image, V310Options(2), Sockets(layouts), kOps, kKeep,
                             {2046, 2047, 100, 101, 102, 103, 104, 105, 121, 122});
        ASSERT_TRUE(RanThrough(out));
        // Socket 4 is index 0: the re-marked indices 1-3 are left out of programming.
        EXPECT_TRUE(LogHas(out, "BYTE 14 will to disable re-program ones"));
        EXPECT_TRUE(LogHas(out, "Use BBMARK_DEFAULT BB mark style As error met"));
        ExpectLayout(layouts[3], image, out);
        for (int s : {1, 2, 3}) EXPECT_TRUE(Verdict(out, s)->failed) << "Skt" << s;
    }
}

}  // namespace
}  // namespace e2e
