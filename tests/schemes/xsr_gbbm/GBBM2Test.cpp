// "Samsung GBBM2" (ID 33): the reference scheme's page plans for 512 and 1024 main words, and on
// this device's 2048-word pages the image blocks served and the first control page refused.
#include "ReservedAreaSupport.h"
#include "schemes/xsr_gbbm/BBMgr_GBBM2.h"

using namespace gbbmtest;

namespace {

class Gbbm2 : public GbbmTest {};

// UBA 4, locked area 4 to 9, unlocked 10 to 19, RBA from 20: 16 data blocks, control blocks 16
// (first UPCB), 17 and 18 (LPCB).
const Areas kShort = {4, 10, 20, 2028};

TEST_F(Gbbm2, Plan1024AssemblesTheControlPages)
{
    GeometrySet(kLarge16);
    rig.host.HostFlagSet(8, true);
    ImageMake(19);
    auto* s = Make(33, kShort);
    BadLists bad;
    bad[2] = {7, 15, 21};  // UPCB blocks 20 and 22; 7 -> 2046, 15 -> 23
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    ImagePageInfo win = Window(19);
    const Bytes piece = LargeSpare(64);
    Bytes ffUpcb(2112, 0xFF), lpcb = ImagePageBytes(18, 0);
    const Bytes upcbSector = PcbMain("ULOCKPCH", 22, 512), lpcbSector = PcbMain("LOCKPCHD", 2047, 512);
    for (size_t n = 0; n < 2; ++n) {
        std::copy(upcbSector.begin(), upcbSector.end(), ffUpcb.begin() + long(512 * n));
        std::copy(lpcbSector.begin(), lpcbSector.end(), lpcb.begin() + long(512 * n));
        std::copy(piece.begin(), piece.begin() + 16, ffUpcb.begin() + long(2048 + 16 * n));
        std::copy(piece.begin(), piece.begin() + 16, lpcb.begin() + long(2048 + 16 * n));
    }
    EXPECT_EQ(Map(2, 16, 18), (std::vector<uint32_t>{20, 22, 2047}));
    Got g = Page(16, 0, win);
    EXPECT_EQ(g.mode, Mode::DATA_MODE_PER_DUT);
    EXPECT_EQ(Of(g, 2), ffUpcb);
    EXPECT_EQ(Of(Page(18, 0, win), 2), lpcb);
    // Page 1: the map sector twice, its header sector twice, four pieces.
    for (auto [block, entries] :
         {std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>{16, {{15, 23}}},
          {18, {{7, 2046}}}}) {
        const Bytes sector = MapMain(entries, 20, 512);
        Bytes want(2112, 0xFF);
        for (size_t n = 0; n < 4; ++n) {
            std::copy(sector.begin(), sector.begin() + (n < 2 ? 512 : 4), want.begin() + long(512 * n));
            std::copy(piece.begin(), piece.begin() + 16, want.begin() + long(2048 + 16 * n));
        }
        EXPECT_EQ(Of(Page(block, 1, win), 2), want) << block;
    }
    // The second UPCB block and every later page: the FF page for every socket.
    for (auto [block, page] : {std::pair{17u, 0u}, {17u, 1u}, {16u, 2u}, {18u, 63u}}) {
        g = Page(block, page, win);
        EXPECT_EQ(g.mode, Mode::DATA_MODE_PER_DUT);
        for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(g.data[d], s->m_ff_page) << block << "/" << page;
    }
    EXPECT_EQ(s->NumBlocksReadGet(), 16u);
}

TEST_F(Gbbm2, SmallPagesOnA16BitBusCarryAnErasedSpare)
{
    GeometrySet(kSmall16);
    auto* s = Make(33, kShort);
    ASSERT_FALSE(bbmtest::Scan(*s, {}));
    EXPECT_EQ(At(s->m_UPCB_page[0], 1056), Exchanged(Join(PcbMain("ULOCKPCH", 21, 1024), Bytes(32, 0xFF))));
    GeometrySet(kSmall8);
    s = Make(33, kShort);
    ASSERT_FALSE(bbmtest::Scan(*s, {}));
    const Bytes main = PcbMain("ULOCKPCH", 21, 512);
    EXPECT_EQ(At(s->m_UPCB_page[0], 528), Join(main, SmallSpare(main, 0, 20 * 32)));
}

TEST_F(Gbbm2, ThisDeviceStopsAtTheFirstControlPage)
{
    ImageMake(19);
    auto* s = Make(33, kShort);
    EXPECT_NE(std::find(Log().begin(), Log().end(),
                        "Warning: control pages of 2048-word pages are not supported; the job stops at the "
                        "first control block"),
              Log().end());
    ASSERT_FALSE(bbmtest::Scan(*s, {}));
    ImagePageInfo win = Window(19);
    EXPECT_EQ(Of(Page(15, 63, win), 0), ImagePageBytes(15, 63));
    Mode mode;
    uint8_t* data[4];
    const auto e = Raised([&] { s->PageDataGet(16, 0, mode, data, win); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Under development.");
    EXPECT_EQ(e.file, "BBMgr_GBBM2");
    // The pages themselves are built, with the large-page spare.
    EXPECT_EQ(At(s->m_UPCB_page[0], 2112), Join(PcbMain("ULOCKPCH", 21, 2048), LargeSpare(64)));
    sim::ose::DebugClear();
    Destroy();
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_GBBM2: dtor\n"), std::string::npos);
}

}  // namespace
