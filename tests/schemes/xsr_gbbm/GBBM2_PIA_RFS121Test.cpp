// "Samsung GBBM2.2 For PIA File" (ID 77): six control blocks and the replacement around them,
// the five control pages byte for byte with the 4-byte code in their large-page spare areas, the
// page plans of 512-, 1024- and 2048-word pages, the map limit and the refused settings.
#include "XsrSupport.h"
#include "ecc/EccHammingSpare.h"

using namespace xsrtest;

namespace {

constexpr uint32_t kData = 16;  // logical blocks of image data with kShort

class Pia : public XsrTest {
protected:
    BBMgr_GBBM2_PIA_RFS121* Make(const Areas& a = kShort, const std::vector<Part>& parts = {{1, 2, 3, 4}})
    {
        Job(a, parts);
        return dynamic_cast<BBMgr_GBBM2_PIA_RFS121*>(Init(77));
    }
};

// The large-page spare area: FF FF FF FF FF FE FF FF, the code of the main area's first sector.
Bytes PiaSpare(const Bytes& main, size_t bytes)
{
    Bytes s = LargeSpare(bytes);
    gbbm_pia::GetECC(main.data(), &s[8]);
    return s;
}

TEST_F(Pia, RegistrationOptionsAndTraces)
{
    auto* s = Make();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_GBBM2_PIA_RFS121::ctor\n"), std::string::npos);
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(std::vector<std::string>(Log().end() - 3, Log().end()),
              (std::vector<std::string>{"m_usRBAStartNo=20, m_usRBABlkAmount=2028", "m_usUBAStartNo=4",
                                        "m_UnlockedAreaStartBlk=10"}));
    EXPECT_EQ(s->m_blk_bad_max, 2022u);
    // A read job covers the control blocks too.
    EXPECT_EQ(s->NumBlocksProgGet(), kData + 6);
    EXPECT_EQ(s->NumBlocksReadGet(), kData + 6);
    for (uint32_t b = 20; b < 26; ++b) {
        EXPECT_TRUE(rig.host.AppliedProgramSelection()[b]) << b;
        EXPECT_TRUE(rig.host.SectorEnableGet(0, b)) << b;
    }
    Destroy();
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_GBBM2_PIA_RFS121: dtor\n"), std::string::npos);
}

// The v2.2 line's six control blocks: a bad RBA start block moves the bottom four up; the
// replacements start above them and below the two top ones.
TEST_F(Pia, ControlBlocksReplacementAndTranslation)
{
    auto* s = Make();
    BadLists bad;
    bad[2] = {5, 12, 20, 2047};
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    EXPECT_EQ(Control(2), (std::vector<uint32_t>{21, 22, 23, 24, 2046, 2045}));
    EXPECT_EQ(Control(0), (std::vector<uint32_t>{20, 21, 22, 23, 2047, 2046}));
    EXPECT_EQ(Aux(2), (std::vector<uint32_t>{2044, 25, 20, 2047}));
    EXPECT_EQ(Map(2, 0, 15),
              (std::vector<uint32_t>{4, 2044, 6, 7, 8, 9, 10, 11, 25, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_NE(sim::ose::DebugOutput().find(" m_first_UPCB_blk[2] = 23 m_first_LPCB_blk[2] = 2046"),
              std::string::npos);
}

// The five page buffers of a socket on this device and the 2048-word plan byte for byte.
TEST_F(Pia, FivePagesAndThePlanOf2048Words)
{
    const std::vector<Part> parts = {{0x1234, 1, 0, 8}, {0x55, 2, 8, 8}, {0x66, 3, 16, 100}};
    auto* s = Make(kShort, parts);
    BadLists bad;
    bad[1] = {5, 6, 12, 20, 2047};  // control 21 22 23 24 2046 2045; 5 -> 2044, 6 -> 2043, 12 -> 25
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    struct Socket {
        uint32_t dut, upcb2, lpcb1;
        std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;
    };
    const Socket sockets[] = {{0, 23, 2047, {}, {}}, {1, 24, 2046, {{12, 25}}, {{5, 2044}, {6, 2043}}}};
    const Bytes ff(2112, 0xFF);
    for (const Socket& k : sockets) {
        SCOPED_TRACE("DUT " + std::to_string(k.dut));
        auto page = [](const Bytes& main) { return Join(main, PiaSpare(main, 64)); };
        const Bytes upcb = page(PcbMain("ULOCKPCH", k.upcb2, 2048)),
                    lpcb = page(PcbMain("LOCKPCHD", k.lpcb1, 2048)),
                    parti = page(PartiMain("XSRPARTI", 0x00011000, parts, 2048, 0xFF)),
                    unlocked = page(MapMain(k.unlocked, 20, 2048)),
                    locked = page(MapMain(k.locked, 20, 2048));
        EXPECT_EQ(At(s->m_UPCB_page[k.dut], 2112), upcb);
        EXPECT_EQ(At(s->m_XSRPARTI_page[k.dut], 2112), parti);
        EXPECT_EQ(At(s->m_LPCB_page[k.dut], 2112), lpcb);
        EXPECT_EQ(At(s->m_unlocked_map_page[k.dut], 2112), unlocked);
        EXPECT_EQ(At(s->m_locked_map_page[k.dut], 2112), locked);
        // Every piece is copied from the buffer of its sector; map pages end in header sectors.
        const Bytes header = MapMain({}, 20, 512);
        const struct {
            uint32_t c, page;
            Bytes want;
        } plan[] = {
            {2, 0, Assembled({upcb, upcb, ff, ff}, {upcb, upcb, ff, ff})},
            {2, 1, Assembled({unlocked, unlocked, header, header}, {unlocked, unlocked, unlocked, unlocked})},
            {4, 0, Assembled({lpcb, lpcb, parti, parti}, {lpcb, lpcb, parti, parti})},
            {4, 1, Assembled({locked, locked, header, header}, {locked, locked, locked, locked})},
        };
        for (const auto& w : plan) {
            Got g = Page(kData + w.c, w.page);
            EXPECT_EQ(g.mode, Mode::DATA_MODE_PER_DUT);
            EXPECT_EQ(Of(g, k.dut), w.want) << "c " << w.c << " page " << w.page;
        }
    }
    // The UPCB's piece: FF FF FF FF FF FE FF FF, the four code bytes, FF FF FF FF.
    Bytes code(4);
    gbbm_pia::GetECC(s->m_UPCB_page[0], code.data());
    EXPECT_EQ(At(s->m_UPCB_page[0] + 2048, 16),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], code[3], 0xFF,
                     0xFF, 0xFF, 0xFF}));
    // Blank blocks and pages: the reserved blocks for all sockets at once, the rest per socket.
    for (uint32_t c = 0; c < 6; ++c)
        for (uint32_t p : {0u, 1u, 2u, 63u}) {
            if ((c == 2 || c == 4) && p < 2) continue;
            Got g = Page(kData + c, p);
            EXPECT_EQ(g.mode, c < 2 ? Mode::DATA_MODE_ALL_DUTS : Mode::DATA_MODE_PER_DUT) << c << "/" << p;
            for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(g.data[d], s->m_ff_page) << c << "/" << p;
        }
    // Page 0 of logical block 0 does not rebuild the pages: a block listed after the scan stays out.
    ImageMake(1);
    const Bytes before = At(s->m_locked_map_page[0], 2112);
    s->ReportBadBlock(0x1, 7);
    Page(0, 0, Window(1));
    EXPECT_EQ(At(s->m_locked_map_page[0], 2112), before);
}

// With an RBA of 140 blocks the lists take 134 blocks: 127 are served, 128 fail the socket and
// leave its map and partition pages blank.
TEST_F(Pia, MapSectorTakes127ListedBlocks)
{
    const Areas a{4, 300, 1908, 140};
    auto* s = Make(a);
    BadLists bad;
    bad[0] = Range(10, 136);  // 127 locked-area blocks
    bad[1] = Range(10, 137);  // 128
    rig.host.EventLogClear();
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_NE(std::find(Log().begin(), Log().end(), "Map table is too small for 128 blocks on DUT2 \n"),
              Log().end());
    EXPECT_EQ(s->m_locked_map_page[0][508] | s->m_locked_map_page[0][509] << 8, 136);
    for (const uint8_t* p : {s->m_locked_map_page[1], s->m_unlocked_map_page[1], s->m_XSRPARTI_page[1]})
        EXPECT_EQ(At(p, 2112), Bytes(2112, 0xFF));
}

TEST_F(Pia, PlansOf512And1024Words)
{
    for (const PlanGeometry& r : kPlanGeometries) {
        SCOPED_TRACE(r.name);
        GeometrySet(r.g);
        rig.host.HostFlagSet(8, r.flag8);
        auto* s = Make();
        BadLists bad;
        bad[3] = {5, 12};
        ASSERT_FALSE(bbmtest::Scan(*s, bad));
        const size_t mainBytes = MainBytes();
        const bool wide = r.g.width == 16;
        const uint32_t c0 = s->m_img_data_blks, pages = r.g.pages;
        auto finish = [&](const Bytes& main, uint32_t kind, uint32_t address) {
            return Finished(r, main, kind, address, PiaSpare);
        };
        const Bytes upcb = finish(PcbMain("ULOCKPCH", 23, mainBytes), 0, 20 * pages),
                    lpcb = finish(PcbMain("LOCKPCHD", 2047, mainBytes), 2, 2047 * pages),
                    parti = finish(PartiMain("XSRPARTI", 0x00011000, {{1, 2, 3, 4}}, mainBytes, 0xFF), 1, 0),
                    unlocked = finish(MapMain({{12, 24}}, 20, mainBytes), 3, 20 * pages + 2),
                    locked = finish(MapMain({{5, 2045}}, 20, mainBytes), 4, 0);
        EXPECT_EQ(At(s->m_UPCB_page[3], PageBytes()), upcb);
        EXPECT_EQ(At(s->m_LPCB_page[3], PageBytes()), lpcb);
        EXPECT_EQ(At(s->m_XSRPARTI_page[3], PageBytes()), parti);
        EXPECT_EQ(At(s->m_unlocked_map_page[3], PageBytes()), unlocked);
        EXPECT_EQ(At(s->m_locked_map_page[3], PageBytes()), locked);
        const Bytes ff(PageBytes(), 0xFF);
        struct Want {
            uint32_t c, page;
            Bytes bytes;
        };
        std::vector<Want> want;
        if (r.g.main == 512 && !wide)
            want = {{2, 0, upcb}, {2, 1, upcb},  {2, 2, ff},     {2, 4, unlocked}, {3, 0, ff},
                    {4, 1, lpcb}, {4, 3, parti}, {4, 4, locked}, {5, 0, ff},       {0, 4, ff}};
        else if (r.g.main == 512)
            want = {{2, 0, Doubled(upcb)},     {2, 1, ff},
                    {2, 3, Doubled(unlocked)}, {2, 4, ff},
                    {4, 0, Doubled(lpcb)},     {4, 1, Doubled(parti)},
                    {4, 2, Doubled(locked)},   {4, 4, ff}};
        else
            want = {{2, 0, Assembled({upcb, upcb, ff, ff}, {upcb, upcb, ff, ff})},
                    {4, 0, Assembled({lpcb, lpcb, parti, parti}, {lpcb, lpcb, parti, parti})},
                    {4, 1,
                     Assembled({locked, locked, Sector(locked), Sector(locked)},
                               {locked, locked, locked, locked})},
                    {2, 2, ff},
                    {3, 0, ff}};
        if (r.g.main == 1024) {
            // The header sectors: the map's first four bytes over 0xFF.
            Bytes h(512, 0xFF);
            std::copy(locked.begin(), locked.begin() + 4, h.begin());
            want[2].bytes = Assembled({locked, locked, h, h}, {locked, locked, locked, locked});
        }
        for (const Want& w : want)
            EXPECT_EQ(Of(Page(c0 + w.c, w.page), 3), w.bytes) << "c " << w.c << " page " << w.page;
    }
}

}  // namespace
