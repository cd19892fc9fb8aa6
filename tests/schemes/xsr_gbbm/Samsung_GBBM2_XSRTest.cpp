// "Samsung GBBM2 XSR" (ID 262): the reference line's three control blocks with the partition
// page "PARTI" behind the LPCB, the locked-area map headed FE FC 00 00, the page plans of 512- and
// 1024-word pages (the marked blank sectors and each sector's code in its piece), and 2048-word
// pages stopping at the first control page.
#include "XsrSupport.h"
#include "ecc/EccHammingSpare.h"
#include "schemes/xsr_gbbm/BBMgr_Samsung_GBBM2_XSR.h"

using namespace xsrtest;

namespace {

// With the UBA at 4 and an RBA of 2028 blocks from 20, 2048 - 4 - 2028 = 16 data blocks remain, so
// the control blocks are logical blocks 16 to 18.
constexpr uint32_t kData = 16;  // logical blocks of image data with kShort

class Gbbm2Xsr : public XsrTest {
protected:
    // Options and partitions must be in place before Init creates the scheme by its ID. The cast
    // yields null if ID 262 leads to another class, which the registration test checks.
    BBMgr_Samsung_GBBM2_XSR* Make(const Areas& a = kShort, const std::vector<Part>& parts = {{1, 2, 3, 4}})
    {
        Job(a, parts);
        return dynamic_cast<BBMgr_Samsung_GBBM2_XSR*>(Init(262));
    }
};

// The locked-area map sector of this scheme: header FE FC 00 00.
Bytes LockedMain(const std::vector<std::pair<uint32_t, uint32_t>>& entries, size_t bytes)
{
    // Entries are counted from RBA start 20. Just the third header byte differs from the common
    // map, 0x00 instead of 0x01; the unlocked-area map keeps the common header.
    Bytes b = MapMain(entries, 20, bytes);
    b[2] = 0x00;
    return b;
}

Bytes PartiXsr(const std::vector<Part>& parts, size_t bytes)
{
    // The name field has eight bytes: five letters, the two zeros written here and the terminator
    // the literal adds itself.
    return PartiMain("PARTI\0\0", 0x00011000, parts, bytes, 0x00);
}

// Two partitions are passed to see the trace run through both. The ID 0x1234 appears there as
// 1234, in hexadecimal without a prefix.
TEST_F(Gbbm2Xsr, RegistrationOptionsAndTraces)
{
    auto* s = Make(kShort, {{0x1234, 1, 0, 8}, {0x55, 2, 8, 8}});
    ASSERT_NE(s, nullptr);
    const std::string dbg = sim::ose::DebugOutput();
    EXPECT_NE(dbg.find("BBMgr_Samsung_GBBM2_XSR::ctor\n"), std::string::npos);
    EXPECT_NE(
        dbg.find("OK1\nm_Partition = 0, m_dwDevicePartitionID = 1234, m_dwDevicePartitionAttribute =    1, "
                 "m_dwDevicePartitionStart =    0, m_dwDevicePartitionLength =    8, \nm_Partition = 1, "),
        std::string::npos);
    EXPECT_NE(dbg.find("m_partition_num = 2\nOK1\n"), std::string::npos);
    // Looks at the last four lines because preparing the job may log others before them. The
    // warning must come after the three area lines.
    EXPECT_EQ(std::vector<std::string>(Log().end() - 4, Log().end()),
              (std::vector<std::string>{
                  "m_usRBAStartNo=20, m_usRBABlkAmount=2028", "m_usUBAStartNo=4", "m_UnlockedAreaStartBlk=10",
                  "Warning: control pages of 2048-word pages are not supported; the job stops "
                  "at the first control block"}));
    EXPECT_EQ(s->m_blk_bad_max, 2025u);
    EXPECT_EQ(s->NumBlocksProgGet(), kData + 3);
    EXPECT_EQ(s->NumBlocksReadGet(), kData);
    for (uint32_t b = kData; b < kData + 3; ++b) {
        EXPECT_TRUE(rig.host.AppliedProgramSelection()[b]) << b;
        EXPECT_TRUE(rig.host.SectorEnableGet(0, b)) << b;
    }
    // Destroyed here rather than in teardown, so that the destructor's trace can be checked.
    Destroy();
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_Samsung_GBBM2_XSR: dtor\n"), std::string::npos);
}

// This device: the image blocks and the pages are there, the first control page stops the job.
TEST_F(Gbbm2Xsr, PagesOf2048WordsStopAtTheFirstControlPage)
{
    auto* s = Make();
    BadLists bad;
    // One block in each area and the first RBA block. 20 is skipped, so the control blocks are 21,
    // 22 and 2047; locked block 5 takes 2046 from the top, and unlocked block 12 takes 23, the
    // first block after the UPCBs. 20 keeps its own number.
    bad[0] = {5, 12, 20};
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    EXPECT_EQ(Control(0), (std::vector<uint32_t>{21, 22, 2047}));
    EXPECT_EQ(Aux(0), (std::vector<uint32_t>{2046, 23, 20}));
    EXPECT_EQ(At(s->m_locked_map_page[0], 2112), Join(LockedMain({{5, 2046}}, 2048), LargeSpare(64)));
    EXPECT_EQ(At(s->m_XSRPARTI_page[0], 2112), Join(PartiXsr({{1, 2, 3, 4}}, 2048), LargeSpare(64)));
    ImageMake(1);
    EXPECT_EQ(Of(Page(0, 5, Window(1)), 0), ImagePageBytes(0, 5));
    Got g;
    ImagePageInfo w{};
    // The scan has already built the buffers without error; the stop comes when the first control
    // page is requested.
    const auto e = Raised([&] { s->PageDataGet(kData, 0, g.mode, g.data, w); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Under development.");
}

// 128 listed blocks fail a socket: its maps blank, its partition page's main area 0x00.
TEST_F(Gbbm2Xsr, RefusedSocketKeepsABlankPartitionPage)
{
    auto* s = Make({4, 300, 1908, 140});
    BadLists bad;
    bad[0] = Range(10, 136);
    bad[1] = Range(10, 137);
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(At(s->m_XSRPARTI_page[1], 2112), Join(Bytes(2048, 0x00), Bytes(64, 0xFF)));
    EXPECT_EQ(At(s->m_locked_map_page[1], 2112), Bytes(2112, 0xFF));
    EXPECT_EQ(At(s->m_locked_map_page[0], 4), (Bytes{0xFE, 0xFC, 0x00, 0x00}));
}

// Each sector's code in its spare piece, as the 1024-word plan stores it.
Bytes Coded(Bytes p)
{
    // Sector n is the 512 bytes from 512 * n and its piece the 16 bytes from 2048 + 16 * n. Call
    // this last, on the assembled page: a later change to a sector would leave its code stale.
    for (size_t n = 0; n < 4; ++n) gbbm2_xsr::StoreSectorCode(&p[512 * n], &p[2048 + 16 * n]);
    return p;
}

TEST_F(Gbbm2Xsr, PlansOf512And1024Words)
{
    const std::vector<Part> parts = {{1, 1, 0, 4}, {2, 2, 4, 4}, {3, 3, 8, 4}};
    for (const PlanGeometry& r : kPlanGeometries) {
        SCOPED_TRACE(r.name);
        GeometrySet(r.g);
        rig.host.HostFlagSet(8, r.flag8);
        auto* s = Make(kShort, parts);
        BadLists bad;
        // All RBA blocks are good, so the control blocks are 20, 21 and 2047, and the replacements
        // are 5 to 2046 and 12 to 22.
        bad[3] = {5, 12};
        ASSERT_FALSE(bbmtest::Scan(*s, bad));
        const size_t mainBytes = MainBytes();
        const bool wide = r.g.width == 16, swap = wide && !r.flag8;
        const uint32_t c0 = s->m_img_data_blks, pages = r.g.pages;
        auto finish = [&](const Bytes& main, uint32_t kind, uint32_t address) {
            return Finished(r, main, kind, address, [](const Bytes&, size_t n) { return LargeSpare(n); });
        };
        const Bytes upcb = finish(PcbMain("ULOCKPCH", 21, mainBytes), 0, 20 * pages),
                    lpcb = finish(PcbMain("LOCKPCHD", 2047, mainBytes), 2, 2047 * pages),
                    parti = finish(PartiXsr(parts, mainBytes), 1, 0),
                    unlocked = finish(MapMain({{12, 22}}, 20, mainBytes), 3, 20 * pages + 2),
                    locked = finish(LockedMain({{5, 2046}}, mainBytes), 4, 0);
        EXPECT_EQ(At(s->m_UPCB_page[3], PageBytes()), upcb);
        EXPECT_EQ(At(s->m_LPCB_page[3], PageBytes()), lpcb);
        EXPECT_EQ(At(s->m_XSRPARTI_page[3], PageBytes()), parti);
        EXPECT_EQ(At(s->m_unlocked_map_page[3], PageBytes()), unlocked);
        EXPECT_EQ(At(s->m_locked_map_page[3], PageBytes()), locked);
        // Checks the raw bytes without the helpers: the name, 0x00011000 and the partition count
        // 3, both little-endian. Skipped where the bytes of each word are exchanged.
        if (!swap) {
            EXPECT_EQ(At(s->m_XSRPARTI_page[3], 16), (Bytes{0x50, 0x41, 0x52, 0x54, 0x49, 0x00, 0x00, 0x00,
                                                            0x00, 0x10, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00}));
        }
        const Bytes ff(PageBytes(), 0xFF);
        // A map page of the 1024-word plan: the full map in sectors 0 and 1, then two sectors of
        // 0xFF that carry nothing but the map's four header bytes. All four spare pieces come from
        // the map page.
        auto headers = [&](const Bytes& map) {
            Bytes h(512, 0xFF);
            std::copy(map.begin(), map.begin() + 4, h.begin());
            return Coded(Assembled({map, map, h, h}, {map, map, map, map}));
        };
        struct Want {
            uint32_t c, page;
            Bytes bytes;
            Mode mode = Mode::DATA_MODE_PER_DUT;
        };
        std::vector<Want> want;
        if (r.g.main == 512 && !wide) {
            want = {{0, 0, upcb},      {0, 1, upcb},  {0, 2, ff},    {0, 3, ff},   {0, 4, unlocked},
                    {0, 31, unlocked}, {1, 0, ff},    {1, 5, ff},    {2, 0, lpcb}, {2, 1, lpcb},
                    {2, 2, parti},     {2, 3, parti}, {2, 4, locked}};
        } else if (r.g.main == 512) {
            // A page holds twice the bytes of the 8-bit case, so page numbers halve: pages 0 and 1
            // there become page 0 here, 2 and 3 become page 1, and the maps start at page 2
            // instead of 4. From page 4 on, the blank page is served once for all sockets, unlike
            // the blank pages before it.
            want = {{0, 0, Doubled(upcb)},
                    {0, 1, ff},
                    {0, 2, Doubled(unlocked)},
                    {0, 3, Doubled(unlocked)},
                    {0, 4, ff, Mode::DATA_MODE_ALL_DUTS},
                    {1, 0, ff},
                    {2, 0, Doubled(lpcb)},
                    {2, 1, Doubled(parti)},
                    {2, 2, Doubled(locked)},
                    {2, 3, Doubled(locked)},
                    {2, 4, ff, Mode::DATA_MODE_ALL_DUTS}};
        } else {
            // Sectors 2 and 3 of the UPCB page: 0xFF marked 01 F8 00 00 at bytes 4 to 7, their
            // pieces 0xFE at byte 4.
            Bytes marked = ff;
            for (size_t k = 0; k < 4; ++k) marked[4 + k] = Bytes{0x01, 0xF8, 0x00, 0x00}[k];
            marked[2048 + 4] = 0xFE;
            // Page 0 gathers what the 8-bit plan spreads over pages 0 to 3, one sector each: the
            // control page twice, then two blank sectors in the UPCB block or the partition page
            // twice in the LPCB block.
            want = {{0, 0, Coded(Assembled({upcb, upcb, marked, marked}, {upcb, upcb, marked, marked}))},
                    {0, 1, headers(unlocked)},
                    {0, 2, ff},
                    {1, 0, ff},
                    {2, 0, Coded(Assembled({lpcb, lpcb, parti, parti}, {lpcb, lpcb, parti, parti}))},
                    {2, 1, headers(locked)},
                    {2, 5, ff}};
        }
        for (const Want& w : want) {
            Got g = Page(c0 + w.c, w.page);
            EXPECT_EQ(g.mode, w.mode) << "c " << w.c << " page " << w.page;
            EXPECT_EQ(Of(g, 3), w.bytes) << "c " << w.c << " page " << w.page;
        }
        if (r.g.main == 1024) {
            const Bytes p = Of(Page(c0, 0), 3);
            // Bytes 4 to 7 of sectors 2 and 3 land at 1024 + 4 and 1536 + 4; byte 4 of their spare
            // pieces lands at 2048 + 32 + 4 = 2084 and 2048 + 48 + 4 = 2100.
            EXPECT_EQ(Bytes(p.begin() + 1028, p.begin() + 1032), (Bytes{0x01, 0xF8, 0x00, 0x00}));
            EXPECT_EQ(Bytes(p.begin() + 1540, p.begin() + 1544), (Bytes{0x01, 0xF8, 0x00, 0x00}));
            EXPECT_EQ(p[2084], 0xFE);
            EXPECT_EQ(p[2100], 0xFE);
            // The marks must not reach the shared FF page, which other pages of the plan still
            // hand out as plain 0xFF.
            EXPECT_EQ(At(s->m_ff_page, PageBytes()), ff);
        }
    }
}

}  // namespace
