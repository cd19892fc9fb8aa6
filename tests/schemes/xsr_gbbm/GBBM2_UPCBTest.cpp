// "Samsung GBBM2_UPCB" (ID 28): the 2048-byte control pages assembled over the user's image, the
// two UPCBs naming each other, the LPCB page over a chosen image block, the image page read beside
// the host's window, the read job over the control blocks, the small-page layout on a 16-bit bus.
#include "ReservedAreaSupport.h"
#include "schemes/xsr_gbbm/BBMgr_GBBM2_UPCB.h"

using namespace gbbmtest;

namespace {

// `under` with sectors 0 and 1 = `sector` (512 bytes) and spare pieces 0 and 1 = `piece`.
Bytes Over(Bytes under, const Bytes& sector, const Bytes& piece)
{
    for (size_t n = 0; n < 2; ++n) {
        std::copy(sector.begin(), sector.begin() + 512, under.begin() + long(512 * n));
        std::copy(piece.begin(), piece.begin() + 16, under.begin() + long(2048 + 16 * n));
    }
    return under;
}

// The assembled map page: the sector twice, its header sector twice, four pieces.
Bytes MapPage(const Bytes& sector, const Bytes& piece)
{
    Bytes p(2112, 0xFF);
    for (size_t n = 0; n < 4; ++n) {
        if (n < 2)
            std::copy(sector.begin(), sector.begin() + 512, p.begin() + long(512 * n));
        else
            std::copy(sector.begin(), sector.begin() + 4, p.begin() + long(512 * n));
        std::copy(piece.begin(), piece.begin() + 16, p.begin() + long(2048 + 16 * n));
    }
    return p;
}

class Upcb : public GbbmTest {
protected:
    BBMgr_GBBM2_UPCB* Init(const Areas& a, uint32_t location = 0)
    {
        rig.host.OptionSet("LPCB location in image file", location);
        Destroy();
        Options(a);
        rig.host.OptionSet("LPCB location in image file", location);
        rig.host.OptionSet("Bad block handling type", 28);
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        auto* s = dynamic_cast<BBMgr_GBBM2_UPCB*>(mgr);
        EXPECT_NE(s, nullptr);
        if (s != nullptr) NoRaise([&] { s->Initialize(); });
        return s;
    }
};

// This device's pages; a large RBA keeps the image short: UBA 4, locked area 4 to 9, unlocked
// area 10 to 19, RBA from 20; 16 data blocks, control blocks 16 (first UPCB), 17 and 18 (LPCB).
const Areas kShort = {4, 10, 20, 2028};

TEST_F(Upcb, PagesOf2048BytesOverTheImage)
{
    ImageMake(19);
    auto* s = Init(kShort);
    BadLists bad;
    bad[1] = {5, 12, 20};  // UPCB blocks 21 and 22; 5 -> 2046, 12 -> 23
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    ImagePageInfo win = Window(19);
    const Bytes piece = LargeSpare(64);
    struct Socket {
        uint32_t dut, first, second, lpcb;
        std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;
    };
    const Socket sockets[] = {{0, 20, 21, 2047, {}, {}}, {1, 21, 22, 2047, {{12, 23}}, {{5, 2046}}}};
    for (const Socket& k : sockets) {
        EXPECT_EQ(Map(k.dut, 16, 18), (std::vector<uint32_t>{k.first, k.second, k.lpcb}));
        Got g = Page(16, 0, win);
        EXPECT_EQ(g.mode, Mode::DATA_MODE_PER_DUT);
        EXPECT_EQ(Of(g, k.dut), Over(ImagePageBytes(16, 0), PcbMain("ULOCKPCH", k.second, 512), piece));
        g = Page(17, 0, win);  // the second UPCB names the first
        EXPECT_EQ(Of(g, k.dut), Over(ImagePageBytes(17, 0), PcbMain("ULOCKPCH", k.first, 512), piece));
        g = Page(18, 0, win);
        EXPECT_EQ(Of(g, k.dut), Over(ImagePageBytes(18, 0), PcbMain("LOCKPCHD", k.lpcb, 512), piece));
        const Bytes unlocked = MapPage(MapMain(k.unlocked, 20, 512), piece);
        EXPECT_EQ(Of(Page(16, 1, win), k.dut), unlocked);
        EXPECT_EQ(Of(Page(17, 1, win), k.dut), unlocked);
        EXPECT_EQ(Of(Page(18, 1, win), k.dut), MapPage(MapMain(k.locked, 20, 512), piece));
    }
    for (uint32_t b : {16u, 17u, 18u})
        for (uint32_t p : {2u, 63u}) {
            Got g = Page(b, p, win);
            EXPECT_EQ(g.mode, Mode::DATA_MODE_ALL_DUTS);
            EXPECT_EQ(g.data[0], s->m_ff_page);
            EXPECT_EQ(Of(g, 0), Bytes(2112, 0xFF));
        }
    EXPECT_EQ(s->NumBlocksReadGet(), 19u);
}

// A small device whose image holds the last block: 64 blocks of 8 pages, UBA 2, locked area 2 to
// 5, unlocked 6 to 31, RBA 32 to 63; 30 data blocks, control blocks 30 to 32.
constexpr Geometry kTiny = {64, 8, 2048, 64, 8};
const Areas kTinyAreas = {2, 6, 32, 32};

TEST_F(Upcb, LpcbLocationOption)
{
    GeometrySet(kTiny);
    ImageMake(64);
    struct Row {
        uint32_t value;
        std::string line;
        uint32_t kept;
        uint32_t underBlock;  // the image block the LPCB page is built over
    };
    const Row rows[] = {{0, "m_LPCB_Location=0, Next block after UPCB#2", 0, 32},
                        {1, "m_LPCB_Location=1, Last block of device image", 1, 63},
                        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 2, 63},
                        {7, "Error: m_LPCB_Location = 7 is larger than 2", 0, 32}};
    for (const Row& r : rows) {
        rig.host.EventLogClear();
        auto* s = Init(kTinyAreas, r.value);
        EXPECT_EQ(s->m_LPCB_Location, r.kept) << r.value;
        // Right after the areas are posted.
        auto at = std::find(Log().begin(), Log().end(), "m_UnlockedAreaStartBlk=6");
        ASSERT_NE(at, Log().end());
        ASSERT_NE(at + 1, Log().end());
        EXPECT_EQ(at[1], r.line);
        ASSERT_FALSE(bbmtest::Scan(*s, {}));
        const Bytes lpcb =
            Over(ImagePageBytes(r.underBlock, 0), PcbMain("LOCKPCHD", 63, 512), LargeSpare(64));
        // Over a window of the first 33 blocks (block 63 read beside it) and over the whole image.
        for (uint32_t winBlocks : {33u, 64u}) {
            Got g = Page(32, 0, Window(winBlocks));
            EXPECT_EQ(Of(g, 2), lpcb) << r.value << " window " << winBlocks;
        }
        // A read job covers the control blocks; with 1 the LPCB block reads image block 63.
        EXPECT_EQ(s->NumBlocksReadGet(), 33u);
        ImagePageInfo win = Window(64);
        for (uint32_t p : {0u, 5u}) {
            uint8_t* data = nullptr;
            NoRaise([&] { s->PageDataGetRead(32, p, data, win); });
            EXPECT_EQ(At(data, 2112), ImagePageBytes(r.value == 1 ? 63 : 32, p)) << r.value;
        }
    }
}

TEST_F(Upcb, ImagePageBesideTheWindow)
{
    GeometrySet(kTiny);
    ImageMake(64);
    auto* s = Init(kTinyAreas);
    ImagePageInfo win = Window(4, 10);  // blocks 10 to 13
    Got g;
    NoRaise([&] { s->PageDataGetExtra(11, 3, g.mode, g.data, win); });
    EXPECT_EQ(g.mode, Mode::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(g.data[0], win.beg_data_p + (8 + 3) * 2112);  // inside the window: the window's bytes
    NoRaise([&] { s->PageDataGetExtra(50, 7, g.mode, g.data, win); });
    EXPECT_EQ(g.data[3], s->m_extra_page);
    EXPECT_EQ(Of(g, 3), ImagePageBytes(50, 7));

    EXPECT_EQ(Raised([&] { s->PageDataGetExtra(64, 0, g.mode, g.data, win); }).code, 40u);
    EXPECT_EQ(Raised([&] { s->PageDataGetExtra(50, 8, g.mode, g.data, win); }).code, 40u);
    // An image that ends inside the page, or before it: nothing of it is programmed.
    Bytes img = rig.host.Image();
    img.resize(size_t(50 * 8 + 7) * 2112 + 100);
    rig.host.ImageSet(img);
    auto e = Raised([&] { s->PageDataGetExtra(50, 7, g.mode, g.data, win); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_FALSE(e.has_text);
    EXPECT_EQ(e.file, "BBMgr_GBBM2_UPCB");
    EXPECT_EQ(Raised([&] { s->PageDataGetExtra(60, 0, g.mode, g.data, win); }).code, 40u);
}

TEST_F(Upcb, SixteenBitBusExchangesTheWordsUnlessTheHostDoes)
{
    for (bool flag : {false, true}) {
        // 1024 words: the patched block field of the second UPCB follows the exchange.
        GeometrySet(kLarge16);
        ImageMake(19);
        rig.host.HostFlagSet(8, flag);
        auto* s = Init(kShort);
        ASSERT_FALSE(bbmtest::Scan(*s, {}));
        ImagePageInfo win = Window(19);
        Bytes sector = PcbMain("ULOCKPCH", 20, 512);
        if (!flag) sector = Exchanged(sector);
        const Bytes piece = flag ? LargeSpare(16) : Exchanged(LargeSpare(16));
        EXPECT_EQ(Of(Page(17, 0, win), 0), Over(ImagePageBytes(17, 0), sector, piece)) << flag;
        EXPECT_EQ(At(Of(Page(17, 0, win), 0).data() + 10, 2), flag ? (Bytes{20, 0}) : (Bytes{0, 20}));

        // 512 words: the small-page layout with its code, computed before the exchange.
        GeometrySet(kSmall16);
        s = Init(kShort);
        ASSERT_FALSE(bbmtest::Scan(*s, {}));
        const Bytes main = PcbMain("ULOCKPCH", 21, 1024);
        Bytes page = Join(Join(main, SmallSpare(main, 0, 20 * 32)), Bytes(16, 0xFF));
        if (!flag) page = Exchanged(page);
        EXPECT_EQ(At(s->m_UPCB_page[0], 1056), page) << flag;
    }
}

TEST_F(Upcb, GeometriesWithoutA2048BytePlanAreRefused)
{
    for (Geometry g : {Geometry{2048, 64, 1024, 32, 8}, Geometry{2048, 64, 2048, 64, 16},
                       Geometry{2048, 64, 2048, 32, 8}}) {
        GeometrySet(g);
        Destroy();
        Options(kShort);
        rig.host.OptionSet("Bad block handling type", 28);
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.text, "Not defined spare area.");
    }
}

TEST_F(Upcb, SmallPagesIgnoreTheLocation)
{
    GeometrySet(kSmall8);
    ImageMake(19);
    auto* s = Init(kShort, 1);
    ASSERT_FALSE(bbmtest::Scan(*s, {}));
    ImagePageInfo win = Window(19);
    for (uint32_t p : {2u, 3u}) EXPECT_EQ(Of(Page(18, p, win), 1), ImagePageBytes(18, p));
    EXPECT_EQ(Page(18, 0, win).data[1], s->m_LPCB_page[1]);
    EXPECT_EQ(Page(17, 0, win).data[1], s->m_ff_page);
}

}  // namespace
