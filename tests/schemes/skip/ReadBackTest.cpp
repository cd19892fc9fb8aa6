// Read-back window scheme: the window in place or moved to the start of the image, blocks listed
// bad left out, the optional mark descriptor and the summary written to the event log.
#include <string>
#include <vector>

#include "SkipPlacementSupport.h"

using bbmtest::BadLists;
using skip_placement::Phys;

namespace {

// Checks how scheme 140 picks its window of device blocks, which pages it hands out and what it
// logs about both. Most tests go through Setup, which stores options, builds and initialises the
// scheme and replays a scan of bad blocks; they then compare translations and page pointers with a
// host buffer. Options stay in the fixture's host until overwritten or erased, so a test that
// builds the scheme twice must settle them before each build. Tests of the initialisation log call
// Init directly, because the scan clears the log.
constexpr int kReadBack = 140;

class ReadBack : public skip_placement::Skip1Test {
protected:
    // Initialises with the given options (all others absent).
    void Setup(std::initializer_list<std::pair<const char*, uint32_t>> opts, const BadLists& bad = {})
    {
        Options(opts);
        Init(kReadBack);
        rig.host.FailReportsClear();
        // The answer must be false whatever bad blocks are listed. EXPECT_FALSE does not end the
        // test, so later checks still run.
        EXPECT_FALSE(Scan(bad));
    }
    uint8_t* ReadPage(skip_placement::Window& w, uint32_t block, uint32_t page)
    {
        // The dummy address 1 is neither null nor in the buffer, so a null result proves that the
        // scheme wrote it.
        uint8_t* data = reinterpret_cast<uint8_t*>(1);
        mgr->PageDataGetRead(block, page, data, w.info);
        return data;
    }
    // The window lines of the summary.
    std::vector<std::string> WindowLines() const
    {
        std::vector<std::string> v;
        // rfind from position 0 matches at the start of a line alone, so the notice and the
        // closing remark are dropped.
        for (const auto& l : Log())
            if (l.rfind("Only blocks", 0) == 0 || l.rfind("#", 0) == 0) v.push_back(l);
        return v;
    }
};

// With no options set, the window is the whole device, blocks 0 to 2047, left in place. The log is
// compared whole and in order, so even a changed line break or spelling fails.
TEST_F(ReadBack, InitializeWritesItsNoticeAndSummary)
{
    rig.host.EventLogClear();
    Init(kReadBack);
    const std::string bang(58, '!');
    const std::vector<std::string> want = {
        "BBMgr_ReadBack::Initialize()\n",
        "\n" + bang + "\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Tessaryn Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
        "properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        bang + "\n\n",
        "\nAccording the default settings and/or the special feature settings, \n",
        "This BBM will work as below information: \n",
        "Only blocks #0th ~ #2047th of the chip will be read and other location of the image file is "
        "meaningless\n",
        "#0th ~ #2047th blocks of the chip will located at the same location of the image file.\n",
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
        "range!\n",
    };
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 2048u);
    EXPECT_FALSE(mgr->HasSpecialBBmark());

    // 50 blocks from 100 end at 100 + 50 - 1 = 149 on the device and, once moved, fill 0 to 49 of
    // the image.
    rig.host.EventLogClear();
    Options({{"BBM RB: Read Bad Blocks", 1},
             {"BBM RB: Move Read Blocks", 1},
             {"BBM RB: Read Chip Blocks From", 100},
             {"BBM RB: Total Read Blocks", 50}});
    Init(kReadBack);
    // Has to stop the test on failure: with fewer than six lines, end() - 6 would point before the
    // start of the log.
    ASSERT_GE(Log().size(), 6u);
    const std::vector<std::string> tail(Log().end() - 6, Log().end());
    EXPECT_EQ(
        tail,
        (std::vector<std::string>{
            "As enabled to read the bad block, Please pay attention to the below settings:\n",
            "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
            "___2nd, Verify may have errors because of the error-bits;\n\n",
            "Only blocks #100th ~ #149th of the chip will be read and other location of the image file "
            "is meaningless\n",
            "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n",
            "\nPlease Note that this BBM may automatically adjust some parameters if you settings had "
            "been over range!\n",
        }));
}

TEST_F(ReadBack, WindowSettings)
{
    struct Case {
        bool move;
        std::optional<uint32_t> from, total;
        uint32_t first, last;  // device blocks of the window, as the summary gives them
        uint32_t prog;
    };
    // In place, the program count stays at 2048 because image and device numbers agree. Moved, it
    // shrinks to last - first + 1, as in 2047 - 100 + 1 = 1948. A start of 2047 is the highest one
    // kept.
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, 0, 2047, 2048},
        {false, 100u, 50u, 100, 149, 2048},
        {false, 100u, 0u, 100, 2047, 2048},     // total 0: as many as fit (1948)
        {false, 3000u, 50u, 0, 49, 2048},       // a start outside the device becomes 0
        {false, 100u, 1949u, 100, 2047, 2048},  // too many for the rest: as many as fit
        {true, 100u, 50u, 100, 149, 50},
        {true, 100u, 3000u, 100, 2047, 1948},  // total past the device end: the rest of the device
        {true, 100u, 0u, 100, 2047, 1948},
        {true, 2047u, 1u, 2047, 2047, 1},
        {true, 2048u, 10u, 0, 9, 10},
        // No total given: the moved window still ends at the device's last block.
        {true, 100u, std::nullopt, 100, 2047, 1948},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.move ? "moved" : "in place") + " from " +
                     std::to_string(c.from.value_or(0)) + " total " + std::to_string(c.total.value_or(0)));
        rig.host.OptionSet("BBM RB: Move Read Blocks", c.move ? 1 : 0);
        // The host keeps options from case to case, so an absent one must be erased or the
        // previous value would carry over.
        if (c.from)
            rig.host.OptionSet("BBM RB: Read Chip Blocks From", *c.from);
        else
            rig.host.OptionErase("BBM RB: Read Chip Blocks From");
        if (c.total)
            rig.host.OptionSet("BBM RB: Total Read Blocks", *c.total);
        else
            rig.host.OptionErase("BBM RB: Total Read Blocks");
        rig.host.EventLogClear();
        Init(kReadBack);
        EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
        char only[160], where[160];
        std::snprintf(
            only, sizeof only,
            "Only blocks #%uth ~ #%uth of the chip will be read and other location of the image file is "
            "meaningless\n",
            c.first, c.last);
        if (c.move)
            std::snprintf(
                where, sizeof where,
                "#%uth ~ #%uth blocks of the chip will located from 0th ~ #%uth blocks of the image file.\n",
                c.first, c.last, c.last - c.first);
        else
            std::snprintf(
                where, sizeof where,
                "#%uth ~ #%uth blocks of the chip will located at the same location of the image file.\n",
                c.first, c.last);
        EXPECT_EQ(WindowLines(), (std::vector<std::string>{only, where}));
        // Every logical block the engine asks for lies on the device.
        for (uint32_t b : {0u, c.prog - 1}) {
            // Both ends are tried. Moved from 100 with 1948 blocks, the last logical block 1947
            // lands on 100 + 1947 = 2047.
            const Phys p = Translate(b);
            EXPECT_LT(p[0], 2048u) << b;
        }
    }
}

TEST_F(ReadBack, ImageWithFewerBlocksThanTheDevice)
{
    // Without a total the window runs to the device end: 2048 - 1500 = 548 blocks, fewer than the
    // image's 1000. Logical 547 is then device block 2047.
    params.img_blocks = 1000;
    Setup({{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 1500}});
    EXPECT_EQ(mgr->NumBlocksProgGet(), 548u);
    EXPECT_EQ(Translate(547), (Phys{2047, 2047, 2047, 2047}));
    // Here the image is the tighter limit: 2000 blocks from 10 fit on the device, but the image
    // holds 1000.
    Setup({{"BBM RB: Move Read Blocks", 1},
           {"BBM RB: Read Chip Blocks From", 10},
           {"BBM RB: Total Read Blocks", 2000}});
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1000u);
}

TEST_F(ReadBack, InPlaceWindowAndBadBlocks)
{
    BadLists bad;
    bad[2] = {7};
    bad[0] = {120};
    Setup({{"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}}, bad);
    EXPECT_TRUE(rig.host.FailReports().empty());
    // The buffer spans blocks 0 to 159, wider than the scheme's window of 100 to 149, so a null
    // for 99 or 150 comes from the scheme's own range check.
    skip_placement::Window w(0, 160);
    sim::ose::DebugClear();
    for (uint32_t b : {0u, 7u, 99u, 150u, 159u}) {
        EXPECT_EQ(ReadPage(w, b, 0), nullptr) << b;
        EXPECT_EQ(ReadPage(w, b, 1), nullptr) << b;
    }
    EXPECT_EQ(ReadPage(w, 100, 0), w.Page(100, 0));
    EXPECT_EQ(ReadPage(w, 149, 63), w.Page(149, 63));
    EXPECT_EQ(ReadPage(w, 120, 3), nullptr);  // bad on one socket: left out for all
    std::string dbg = sim::ose::DebugOutput();
    EXPECT_NE(dbg.find("PageDataGetRead Block #99 over range A\n"), std::string::npos);
    EXPECT_EQ(dbg.find("PageDataGetRead Block #120 over range A\n"), std::string::npos);
    // One line per block (page 0 only).
    size_t n = 0;
    // Block 150 was read at pages 0 and 1, so a count of one shows that page 1 added no line.
    for (size_t at = dbg.find("Block #150 over range A"); at != std::string::npos;
         at = dbg.find("Block #150 over range A", at + 1))
        ++n;
    EXPECT_EQ(n, 1u);

    sim::ose::DebugClear();
    // A bad block gives 0 for the DUT that lists it and its own number for the others, even
    // outside the window. Nothing shifts: 121, right after bad block 120, still maps to 121.
    EXPECT_EQ(Translate(7), (Phys{7, 7, 0, 7}));
    EXPECT_EQ(sim::ose::DebugOutput(), "BlockNumTranslate Bad block at dut #2, block #7\n");
    EXPECT_EQ(Translate(120), (Phys{0, 120, 120, 120}));
    EXPECT_EQ(Translate(121), (Phys{121, 121, 121, 121}));
    // Translating block 120 adds debug output of its own, which must go before the exact
    // comparison below.
    sim::ose::DebugClear();
    EXPECT_EQ(ReadPage(w, 120, 0), nullptr);
    EXPECT_EQ(sim::ose::DebugOutput(), "PageDataGetRead Bad block at dut #0, block #120\n");

    // Program and verify see the same window as a read.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    uint8_t* data[4] = {};
    mgr->PageDataGet(100, 2, mode, data, w.info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    for (auto* p : data) EXPECT_EQ(p, w.Page(100, 2));
    // data still holds the pointers of block 100, so nulls here were written by this call. Block
    // 120 is bad on DUT 0 alone, yet all four entries become null.
    mgr->PageDataGet(120, 2, mode, data, w.info);
    for (auto* p : data) EXPECT_EQ(p, nullptr);
}

TEST_F(ReadBack, ReadingBadBlocksToo)
{
    BadLists bad;
    bad[2] = {7};
    Setup({{"BBM RB: Read Bad Blocks", 1}}, bad);
    skip_placement::Window w(0, 8);
    // The option overrides the list in both calls: DUT 2 gets 7 instead of 0, and the page comes
    // back instead of null.
    EXPECT_EQ(Translate(7), (Phys{7, 7, 7, 7}));
    EXPECT_EQ(ReadPage(w, 7, 0), w.Page(7, 0));
}

TEST_F(ReadBack, MovedWindowTestsTheDeviceBlocks)
{
    // Logical block n reads device block 100 + n, and the list holds device numbers. So 105 on DUT
    // 1 hits logical 5, while 5 on DUT 3 lies outside the window and has no effect.
    BadLists bad;
    bad[1] = {105};
    bad[3] = {5};  // logical 5 reads device block 105, not 5
    Setup({{"BBM RB: Move Read Blocks", 1},
           {"BBM RB: Read Chip Blocks From", 100},
           {"BBM RB: Total Read Blocks", 50}},
          bad);
    skip_placement::Window w(0, 60);
    EXPECT_EQ(Translate(0), (Phys{100, 100, 100, 100}));
    EXPECT_EQ(Translate(49), (Phys{149, 149, 149, 149}));
    EXPECT_EQ(Translate(5), (Phys{105, 0, 105, 105}));
    EXPECT_EQ(ReadPage(w, 5, 0), nullptr);
    EXPECT_EQ(ReadPage(w, 4, 0), w.Page(4, 0));
    EXPECT_EQ(ReadPage(w, 49, 63), w.Page(49, 63));
    sim::ose::DebugClear();
    // Block 50 is the first past the 50-block window but still inside the 60-block buffer, so the
    // refusal is the scheme's. A moved window logs range B where one in place logs range A.
    EXPECT_EQ(ReadPage(w, 50, 0), nullptr);
    EXPECT_EQ(sim::ose::DebugOutput(), "PageDataGetRead Block #50 over range B\n");
}

TEST_F(ReadBack, NoSocketIsFailedForBadBlocks)
{
    Options(
        {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 10}});
    BadLists bad;
    // Blocks 0 and 3 lie inside the required area 0 to 9 set above, which this scheme must not
    // turn into a failure.
    bad[0] = {0, 3};
    bad[1] = bbmtest::Range(200, 300);
    Setup({}, bad);
    EXPECT_TRUE(rig.host.FailReports().empty());
    // All 81 listed blocks of DUT 1 count.
    skip_placement::Window w(250, 40);
    // 81 entries starting at 200 end at 200 + 80 = 280, so 280 is withheld and 281 is returned.
    EXPECT_EQ(ReadPage(w, 280, 0), nullptr);
    EXPECT_EQ(ReadPage(w, 281, 0), w.Page(281, 0));
}

TEST_F(ReadBack, MarkDescriptor)
{
    Options({{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 0}});
    rig.host.EventLogClear();
    // Init is used instead of Setup because the scan would clear the log line checked below.
    Init(kReadBack);
    EXPECT_TRUE(mgr->HasSpecialBBmark());
    const uint16_t* d = mgr->GetSpecialBBmark();
    ASSERT_NE(d, nullptr);
    // The table has 65 entries: 0 before the mark's location, the style at it and 15 after it.
    // Location 0 leaves no zeros.
    std::vector<uint16_t> want(65, 15);
    want[0] = 3;
    EXPECT_EQ(std::vector<uint16_t>(d, d + 65), want);
    EXPECT_TRUE(Logged("BB mark located at #0th of spare area, style is 0x3\n"));

    Setup({{"BBM RB: BB Mark Style", 6}, {"BBM RB: BB Mark Location", 63}});
    // The pointer is fetched again because Setup destroyed the scheme that returned the first one.
    // Location 63 leaves room for a single 15, at entry 64.
    d = mgr->GetSpecialBBmark();
    want.assign(65, 0);
    want[63] = 6;
    want[64] = 15;
    EXPECT_EQ(std::vector<uint16_t>(d, d + 65), want);

    // A new Initialize builds a new descriptor and gives the old one back; style 0 builds none.
    Options({{"BBM RB: BB Mark Style", 0}});
    // Initialize runs again on the same object, so the old descriptor must be given back without
    // help from the destructor.
    NoRaise([&] { mgr->Initialize(); });
    EXPECT_FALSE(mgr->HasSpecialBBmark());
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 5u);

    struct Case {
        std::optional<uint32_t> location;
        const char* text;
    };
    // 64 is the first location refused, since 63 was accepted above. An absent location has its
    // own message.
    for (Case c : {Case{64u, "'BBM RB: BB Mark Location' has bad value"},
                   Case{0xFFFFFFFFu, "'BBM RB: BB Mark Location' has bad value"},
                   Case{std::nullopt, "'BBM RB: BB Mark Location' missed"}}) {
        rig.host.OptionSet("BBM RB: BB Mark Style", 3);
        if (c.location)
            rig.host.OptionSet("BBM RB: BB Mark Location", *c.location);
        else
            rig.host.OptionErase("BBM RB: BB Mark Location");
        Build(kReadBack);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.file, "BBMgr_ReadBack");
        EXPECT_EQ(e.text, c.text);
    }
}

TEST_F(ReadBack, PagesOutsideTheHostWindowAreRefused)
{
    Setup({});
    // The buffer holds blocks 10 and 11, while the scheme's window is the whole device. Blocks 9
    // and 12 therefore pass the scheme's range and raise an error instead of giving null.
    skip_placement::Window w(10, 2);
    auto e = Raised([&] { ReadPage(w, 12, 0); });
    EXPECT_EQ(e.code, 40u);
    e = Raised([&] { ReadPage(w, 9, 63); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(ReadPage(w, 11, 63), w.Page(11, 63));
}

TEST_F(ReadBack, DestructorTrace)
{
    // The mark options make the scheme hold a descriptor when it is destroyed. C++ runs the
    // derived destructor before the base one, which fixes the order of the trace.
    Setup({{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 2}});
    EXPECT_EQ(DestroyTrace(), "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
