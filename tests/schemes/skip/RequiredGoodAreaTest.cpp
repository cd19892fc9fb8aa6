// Skip schemes with required good blocks (Inventec, RGB), a private area (PRA) and the EMP file
// system's MBBS and IFBS blocks.
#include <string>
#include <vector>

#include "SkipPlacementSupport.h"

using bbmtest::BadLists;
using skip_placement::Phys;

namespace {

// Checks four skip schemes that treat some blocks specially: two fail a socket for a bad block in
// a required area, one caps the logical block count by an option, and one needs blocks 0 and 1
// good. The fixture sets the options before each test, which then builds schemes by ID and
// compares translations, lists, logs and failure reports. Required-area failures arise in
// ReportBadBlock during the scan, those of the EMP scheme afterwards in BadBlocksReadNotify. The
// host's policy answer decides whether the job goes on.
constexpr int kInventec = 88;
constexpr int kRgb = 94;
constexpr int kPra = 107;
constexpr int kEmp = 146;

class RequiredGood : public skip_placement::Skip1Test {
protected:
    void SetUp() override
    {
        Skip1Test::SetUp();
        // These values make the RGB area 100 to 103. The Inventec scheme is expected to use 0 to 9
        // whatever they say.
        Options({{"Required good block area: Start block", 100},
                 {"Required good block area: Number of blocks", 4},
                 {"Blocks of Private Area", 500}});
    }
    std::vector<uint32_t> Listed(uint32_t dut)
    {
        uint32_t* t = nullptr;
        // The call sets t and returns the number of entries. A count of 0 gives an empty vector
        // without reading t.
        const uint32_t n = mgr->GetBadBlockTable(dut, &t);
        return std::vector<uint32_t>(t, t + n);
    }
};

TEST_F(RequiredGood, ABadBlockInTheAreaFailsItsSocketDuringTheScan)
{
    struct Case {
        int id;
        BadLists bad;
        std::vector<sim::host::FailReport> reports;
        std::string debug;  // the scheme's debug line
        std::vector<uint32_t> listed[4];
    };
    BadLists inv;
    inv[2] = {9, 10};
    inv[0] = {12, 40};
    BadLists rgb;
    rgb[1] = {99, 103, 104};
    BadLists both;  // one block bad on two sockets: one report per socket
    both[0] = {101};
    both[3] = {101};
    // A report's address is the block number shifted left by 12 plus 0x800: block 9 gives 0x9000 +
    // 0x800 = 0x9800. The mask has bit d for DUT d, so DUT 2 gives 0x04. Blocks in the area are
    // reported and kept out of the list; those outside are listed without a report. Of 99, 103 and
    // 104 against 100 to 103, just 103 fails.
    const Case cases[] = {
        {kInventec,
         inv,
         {{AlgorithmTypes::DEV_OP_E(6), 0x04, 0x9800, 0}},
         "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not "
         "allowed\n",
         {{12, 40}, {}, {10}, {}}},
        {kRgb,
         rgb,
         {{AlgorithmTypes::DEV_OP_E(6), 0x02, (103u << 12) + 0x800, 0}},
         "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#103 found within the block#100~#103 is not "
         "allowed\n",
         {{}, {99, 104}, {}, {}}},
        {kRgb,
         both,
         {{AlgorithmTypes::DEV_OP_E(6), 0x01, (101u << 12) + 0x800, 0},
          {AlgorithmTypes::DEV_OP_E(6), 0x08, (101u << 12) + 0x800, 0}},
         "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#101 found within the block#100~#103 is not "
         "allowed\n"
         "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#101 found within the block#100~#103 is not "
         "allowed\n",
         {{}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        Init(c.id);
        // The fixture's own Scan would clear the reports made during the scan, so bbmtest::Scan is
        // called directly and the sockets and outputs are prepared by hand.
        rig.host.SocketStatusInit(SKT_ENABLE);
        rig.host.FailReportsClear();
        sim::ose::DebugClear();
        EXPECT_FALSE(bbmtest::Scan(*mgr, c.bad));
        const auto& got = rig.host.FailReports();
        // Has to stop on a mismatch, because the loop below indexes the expected reports by the
        // actual count.
        ASSERT_EQ(got.size(), c.reports.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].op, c.reports[k].op);
            EXPECT_EQ(got[k].mask, c.reports[k].mask);
            EXPECT_EQ(got[k].address, c.reports[k].address);
            EXPECT_EQ(got[k].data, c.reports[k].data);
        }
        EXPECT_EQ(sim::ose::DebugOutput(), c.debug);
        for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(Listed(d), c.listed[d]) << "DUT " << d;
    }
}

TEST_F(RequiredGood, AreaBlocksCountAsFoundAndShiftNothing)
{
    BadLists bad;
    bad[2] = {9, 10};
    bad[0] = {12, 40};
    Init(kInventec);
    rig.host.EventLogClear();
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));  // sockets stay in the job
    bbmtest::Scan(*mgr, bad);
    // Area block 9 is bad on DUT 2 yet maps to itself and moves nothing. From 10 on, listed blocks
    // are skipped: on DUT 0, logical 39 moves to 40 because of bad block 12, finds 40 bad too and
    // ends at 41.
    EXPECT_EQ(Translate(9), (Phys{9, 9, 9, 9}));
    EXPECT_EQ(Translate(10), (Phys{10, 10, 11, 10}));
    EXPECT_EQ(Translate(12), (Phys{13, 12, 13, 12}));
    EXPECT_EQ(Translate(39), (Phys{41, 39, 40, 39}));
    // Two found and listed on socket 4; socket 2 found two and lists one.
    EXPECT_TRUE(Logged("Skt4 bad blocks= < 2> 12, 40,"));
    // Socket numbers run against DUT numbers: DUT 0 is Skt4 and DUT 2 is Skt2. Block 9 is counted
    // but not listed.
    EXPECT_TRUE(Logged("Skt2 bad blocks= < 2> found(only  1 listed) 10,"));
}

TEST_F(RequiredGood, TheHostLeavingNoSocketStopsTheScan)
{
    for (int id : {kInventec, kRgb}) {
        Init(id);
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
        mgr->NewDevicesNotify();
        // Each block lies in its scheme's own area, 3 in 0 to 9 and 102 in 100 to 103, so a false
        // policy answer makes the call return 1. Block 500 is outside both areas and returns 0
        // under the same policy.
        EXPECT_EQ(mgr->ReportBadBlock(0x1, id == kInventec ? 3 : 102), 1) << id;
        EXPECT_EQ(mgr->ReportBadBlock(0x1, 500), 0) << id;
        rig.host.SetFailReportPolicy({});
    }
}

TEST_F(RequiredGood, ReportBeforeInitializeIsRefused)
{
    for (int id : {kInventec, kRgb}) {
        // Build leaves out Initialize. Block 3 is outside the RGB area, so the refusal does not
        // depend on the block being a required one.
        Build(id);
        auto e = Raised([&] { mgr->ReportBadBlock(0x1, 3); });
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "not intialized");
    }
}

TEST_F(RequiredGood, InitializeTracesAndOptions)
{
    sim::ose::DebugClear();
    Init(kRgb);
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_PalmMP::Initialize ()\n"), std::string::npos);
    EXPECT_NE(
        sim::ose::DebugOutput().find("RequiredGood Block start=#100, Number of Required good block=#4\n"),
        std::string::npos);
    // Destroyed before the output is cleared; otherwise Init would destroy it and its destructor
    // line would come first, failing the starts-with check.
    Destroy();
    sim::ose::DebugClear();
    Init(kInventec);
    EXPECT_EQ(sim::ose::DebugOutput().rfind("BBMgr_PalmMP::Initialize ()\n", 0), 0u);
    Destroy();
    sim::ose::DebugClear();
    Init(kPra);
    EXPECT_EQ(sim::ose::DebugOutput().rfind("BBMgr_Skip_PRA::Initialize ()\n", 0), 0u);
    EXPECT_NE(sim::ose::DebugOutput().find("Blocks of Private Area=#500\n"), std::string::npos);

    struct Case {
        int id;
        const char* erase;  // option removed
        const char* text;
    };
    for (Case c : {Case{kRgb, "Required good block area: Start block",
                        "Missed Special Feature 'Required good block area: Start block'"},
                   Case{kRgb, "Required good block area: Number of blocks",
                        "Missed Special Feature 'Required good block area: Number of blocks'"},
                   Case{kPra, "Blocks of Private Area", "Missed Special Feature 'Blocks of Private Area'"}}) {
        // All options are put back on each pass, because the pass before erased one.
        Options({{"Required good block area: Start block", 100},
                 {"Required good block area: Number of blocks", 4},
                 {"Blocks of Private Area", 500}});
        rig.host.OptionErase(c.erase);
        Build(c.id);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        // The private area scheme goes by two names: BBMgr_Skip_PrivateArea in errors and
        // BBMgr_Skip_PRA in traces.
        EXPECT_EQ(e.file, c.id == kRgb ? "BBMgr_Skip_RGB" : "BBMgr_Skip_PrivateArea");
        EXPECT_EQ(e.text, c.text);
    }
}

TEST_F(RequiredGood, OnlyLargePageDevices)
{
    // The geometry reaches the scheme through params in Build, so it is set first. The refusal
    // comes from Initialize, not from construction.
    params.main_words = 512;
    params.spare_words = 16;
    for (auto [id, file] : {std::pair{kInventec, "BBMgr_Skip_Inventec"}, std::pair{kRgb, "BBMgr_Skip_RGB"},
                            std::pair{kPra, "BBMgr_Skip_PrivateArea"}}) {
        Build(id);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.file, file);
        EXPECT_EQ(e.text, "Only Large page devices supportted by this BBM now");
    }
    Init(kEmp);  // no such limit
}

TEST_F(RequiredGood, PrivateAreaLimitsTheLogicalBlocksOnly)
{
    struct Case {
        uint32_t pra;
        bool raises;
        uint32_t prog;
    };
    // 1968 is the highest value accepted, the same count the other schemes give for this device.
    // Zero is accepted too and leaves no logical blocks.
    for (Case c : {Case{500, false, 500}, Case{1968, false, 1968}, Case{0, false, 0}, Case{1969, true, 0},
                   Case{0xFFFFFFFFu, true, 0}}) {
        rig.host.OptionSet("Blocks of Private Area", c.pra);
        Build(kPra);
        auto e = rig.host.Call([&] { mgr->Initialize(); });
        ASSERT_EQ(e.has_value(), c.raises) << c.pra;
        if (e) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->text, "the value of 'Blocks of Private Area' is over range!");
            continue;
        }
        EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(mgr->NumBlocksReadGet(), c.prog);
    }
    rig.host.OptionSet("Blocks of Private Area", 500);
    BadLists bad;
    bad[1] = {10, 20, 30};
    InitScan(kPra, bad);
    // The option does not limit physical blocks: on DUT 1, logical 499 passes three bad blocks and
    // lands on 502.
    EXPECT_EQ(Translate(499), (Phys{499, 502, 499, 499}));
    params.img_blocks = 300;
    Init(kPra);
    // The smaller limit wins, 300 image blocks against the option's 500.
    EXPECT_EQ(mgr->NumBlocksProgGet(), 300u);
}

TEST_F(RequiredGood, CountsAndTranslationPastTheDeviceEnd)
{
    for (auto [id, file] : {std::pair{kInventec, "BBMgr_Skip_Inventec"}, std::pair{kRgb, "BBMgr_Skip_RGB"},
                            std::pair{kPra, "BBMgr_Skip_PrivateArea"}, std::pair{kEmp, "BBMgr_EMP_SDKR2A"}}) {
        BadLists bad;
        bad[3] = {2000, 2001};
        InitScan(id, bad);
        EXPECT_EQ(mgr->NumBlocksProgGet(), id == kPra ? 500u : 1968u);
        // Two bad blocks push logical 2046 on DUT 3 to 2048, one past the last block. The mask 0x7
        // leaves DUT 3 out, yet the error is still expected.
        ActiveSet(0x7);
        auto e = Raised([&] { Translate(2046); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.file, file);
        ActiveSet(0xF);
    }
}

TEST_F(RequiredGood, EmpBlocks0And1MustBeGood)
{
    struct Case {
        BadLists bad;
        std::vector<std::string> log;
        std::vector<uint8_t> masks;
    };
    BadLists ifbs;
    ifbs[3] = {1, 7};
    BadLists both;
    both[1] = {0, 1};
    BadLists other;
    other[0] = {2, 3};
    // DUT index 1 appears as DUT2 in the scheme's lines and as Skt3 in the framework's. A bad
    // block 0 is reported by both, so blocks 0 and 1 together give three reports. Blocks 2, 3 and
    // 7 cause none.
    const Case cases[] = {
        {ifbs, {"\tIFBS block of DUT4\tis bad\n"}, {0x08}},
        {both,
         {"Block 0 is bad on Skt3", "\tMBBS block of DUT2\tis bad\n", "\tIFBS block of DUT2\tis bad\n"},
         {0x02, 0x02, 0x02}},
        {other, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(InitScan(kEmp, c.bad));
        // Scan clears the log and the reports just before BadBlocksReadNotify, so both hold that
        // call's output alone.
        EXPECT_EQ(Log(), c.log);
        const auto& got = rig.host.FailReports();
        ASSERT_EQ(got.size(), c.masks.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].mask, c.masks[k]);
            EXPECT_EQ(got[k].address, 0u);
            EXPECT_EQ(got[k].data,
                      k == 0 && c.log.size() == 3 ? 1u : 0u);  // the framework's report has data 1
        }
    }
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    // The scheme of the last case is scanned again without a rebuild. With the policy now
    // answering false, bad block 1 turns the result to true.
    EXPECT_TRUE(Scan(ifbs));
}

TEST_F(RequiredGood, EmpDescriptor)
{
    for (uint32_t width : {8u, 16u}) {
        params.width_bits = width;
        // Both widths describe the same page of 2048 + 64 bytes, and the same seven entries are
        // expected for each.
        params.main_words = width == 8 ? 2048 : 1024;
        params.spare_words = width == 8 ? 64 : 32;
        Init(kEmp);
        EXPECT_TRUE(mgr->HasSpecialBBmark());
        const uint16_t* d = mgr->GetSpecialBBmark();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(d, d + 7), (std::vector<uint16_t>{3, 3, 0, 0, 0, 3, 15}));
        NoRaise([&] { mgr->Initialize(); });
        // The second Initialize must keep the table at its address, unlike the read-back scheme,
        // which builds a new one.
        EXPECT_EQ(mgr->GetSpecialBBmark(), d);  // built once
    }
    params.width_bits = 32;
    Build(kEmp);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "device\tdata width specified niether 16\tnor\t8!?");
    // The 32-bit width is still in params, but these schemes are only built, so the check for it
    // is not reached.
    for (int id : {kInventec, kRgb, kPra}) {
        Build(id);
        EXPECT_FALSE(mgr->HasSpecialBBmark());
    }
}

TEST_F(RequiredGood, DestructorTraces)
{
    struct Case {
        int id;
        const char* trace;
    };
    // The comparison is exact, including the tab in the EMP line, and the base class line comes
    // last in each trace.
    for (Case c : {Case{kInventec, "BBMgr_Skip_Inventec: dtor\nBadBlockMgr: dtor\n"},
                   Case{kRgb, "BBMgr_Skip_RGB: dtor\nBadBlockMgr: dtor\n"},
                   Case{kPra, "BBMgr_Skip_PRA: dtor\nBadBlockMgr: dtor\n"},
                   Case{kEmp, "BBMgr_EMP_SDKR2A:\tdtor\nBadBlockMgr: dtor\n"}}) {
        Init(c.id);
        EXPECT_EQ(DestroyTrace(), c.trace) << c.id;
    }
}

}  // namespace
