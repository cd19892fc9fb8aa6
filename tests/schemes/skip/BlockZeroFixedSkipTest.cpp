// Plain skip variants: the Skip Bad Blocks scheme under other names, block 0 fixed to device
// block 0 (with and without the block-0 check), and the job that covers only block 0.
#include <cctype>
#include <string>
#include <vector>

#include "SkipPlacementSupport.h"

using bbmtest::BadLists;
using skip_placement::Phys;

namespace {

class PlainSkip : public skip_placement::Skip1Test {
protected:
    // Every logical block's device block on every socket.
    std::vector<Phys> Placement(int id, const BadLists& bad)
    {
        InitScan(id, bad);
        std::vector<Phys> v;
        const uint32_t n = mgr->NumBlocksProgGet();
        for (uint32_t b = 0; b < n; ++b) v.push_back(Translate(b));
        return v;
    }
};

TEST_F(PlainSkip, RenamedSkipSchemesPlaceLikeSkipBadBlocks)
{
    BadLists bad;
    bad[0] = {3, 4, 10, 2000};
    bad[1] = {1};
    bad[3] = {9, 1967, 1968, 1969};
    const auto want = Placement(1, bad);
    ASSERT_EQ(want.size(), 1968u);
    EXPECT_EQ(want[3], (Phys{5, 4, 3, 3}));
    // 228 fixes block 0 to device block 0, which is Skip's placement while block 0 is good.
    for (int id : {181, 278, 251, 228}) {
        SCOPED_TRACE("ID " + std::to_string(id));
        EXPECT_EQ(Placement(id, bad), want);
        EXPECT_TRUE(rig.host.FailReports().empty());
    }
}

TEST_F(PlainSkip, CountsAndTranslationPastTheDeviceEnd)
{
    params.img_blocks = 3000;
    struct Case {
        int id;
        uint32_t prog;
        const char* file;
    };
    for (Case c : {Case{251, 1968, "BBMgr_Skip"}, Case{228, 1968, "BBMgr_SKIP_OMAP4FX7500"},
                   Case{254, 1968, "BBMgr_Skip_with_Check_image_ECC"}, Case{209, 2048, "BBMgr_Skip"},
                   Case{181, 1968, "BBMgr_Skip"}}) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        BadLists bad;
        bad[2] = {2040, 2041};
        InitScan(c.id, bad);
        EXPECT_EQ(mgr->NumBlocksProgGet(), c.prog);
        EXPECT_EQ(mgr->NumBlocksReadGet(), c.prog);
        ActiveSet(0xB);  // the socket that runs out takes no part, and still stops the job
        auto e = Raised([&] { Translate(2046); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.file, c.file);
        EXPECT_FALSE(e.has_text);
        ActiveSet(0xF);
        EXPECT_EQ(Translate(2045), (Phys{2045, 2045, 2047, 2045}));
    }
}

TEST_F(PlainSkip, Block0FixedToDeviceBlock0)
{
    struct Case {
        int id;
        BadLists bad;
        Phys want0, want1, want2;
        std::vector<std::string> log;  // event-log lines of the checks
    };
    BadLists block0;
    block0[1] = {0};
    BadLists block2;
    block2[0] = {2};
    const Case cases[] = {
        // A bad block 0 stays logical block 0; logical 1 goes to the second good block.
        {254, block0, {0, 0, 0, 0}, {1, 2, 1, 1}, {2, 3, 2, 2}, {}},
        {228, block0, {0, 0, 0, 0}, {1, 2, 1, 1}, {2, 3, 2, 2}, {"Block 0 is bad on Skt3"}},
        {254, block2, {0, 0, 0, 0}, {1, 1, 1, 1}, {3, 2, 2, 2}, {}},
        {228, block2, {0, 0, 0, 0}, {1, 1, 1, 1}, {3, 2, 2, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        EXPECT_FALSE(InitScan(c.id, c.bad));
        EXPECT_EQ(Translate(0), c.want0);
        EXPECT_EQ(Translate(1), c.want1);
        EXPECT_EQ(Translate(2), c.want2);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(rig.host.FailReports().size(), c.log.size());
        for (const auto& r : rig.host.FailReports()) {
            EXPECT_EQ(r.mask, 0x2);
            EXPECT_EQ(r.op, AlgorithmTypes::DEV_OP_E(6));
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
        }
    }
}

TEST_F(PlainSkip, CheckImageEccKeepsTheOtherChecks)
{
    // Required area 0 to 4: a bad block 0 inside it is allowed, block 3 is not.
    Options(
        {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 5}});
    BadLists bad;
    bad[0] = {0};
    bad[1] = {0, 3};
    bad[2] = bbmtest::Range(100, 180);  // 81 listed: one more than allowed
    EXPECT_FALSE(InitScan(254, bad));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Bad block in Required good block area on Skt3",
                                               "To many bad blocks on Skt2, need:82 blocks"}));
    ASSERT_EQ(rig.host.FailReports().size(), 2u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(rig.host.FailReports()[1].mask, 0x4);
    EXPECT_TRUE(mgr->NeedBBMStyleErase());
    // The host leaving no socket stops the power-up.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(Scan(bad));
}

TEST_F(PlainSkip, OnlyCheckImageEccAsksForTheSchemeStyleErase)
{
    for (int id : {181, 278, 251, 228, 209}) {
        Build(id);
        EXPECT_FALSE(mgr->NeedBBMStyleErase()) << id;
    }
}

TEST_F(PlainSkip, Block0OnlySwitchesOffAllButTheFirstAndLastBlock)
{
    rig.host.SectorEnableSet(1, 0, false);
    rig.host.SectorEnableSet(1, 2047, false);  // the job's own choice for the last block stays
    sim::ose::DebugClear();
    Build(209);
    EXPECT_EQ(sim::ose::DebugOutput(), "BBMgr_Block0OnlyType: construct\n");
    sim::ose::DebugClear();
    NoRaise([&] { mgr->Initialize(); });
    // The build time of day, hh:mm:ss, stands between the stars.
    const std::string dbg = sim::ose::DebugOutput();
    const std::string head = "*******StdNand was built at ", tail = "*******************\n";
    ASSERT_GE(dbg.size(), head.size() + 8 + tail.size());
    EXPECT_EQ(dbg.substr(0, head.size()), head);
    const std::string time = dbg.substr(head.size(), 8);
    EXPECT_TRUE(std::isdigit(time[0]) && std::isdigit(time[1]) && time[2] == ':' && time[5] == ':') << time;
    EXPECT_EQ(dbg.substr(head.size() + 8, tail.size()), tail);
    EXPECT_EQ(rig.host.SectorEnableApplyCount(), 1);
    const auto& sel = rig.host.AppliedProgramSelection();
    ASSERT_GE(sel.size(), 2048u);
    EXPECT_TRUE(sel[0]);
    for (uint32_t b = 1; b <= 2046; ++b) ASSERT_FALSE(sel[b]) << b;
    EXPECT_FALSE(sel[2047]);
    EXPECT_TRUE(sel[2048]);  // OTP sectors are not the scheme's

    // A tiny device switches nothing off and does not run past its blocks.
    params.dev_blocks = 1;
    params.img_blocks = 1;
    params.blk_bad_max = 0;
    rig.host.SectorEnableSet(1, 1, true);
    Init(209);
    EXPECT_TRUE(rig.host.AppliedProgramSelection()[1]);
}

TEST_F(PlainSkip, DestructorTraces)
{
    struct Case {
        int id;
        const char* trace;
    };
    for (Case c : {Case{181, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                   Case{278, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                   Case{251, "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                   Case{228, "BBMgr_SKIP_OMAP4FX7500: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                   Case{254, "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                   Case{209, "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}}) {
        Init(c.id);
        EXPECT_EQ(DestroyTrace(), c.trace) << c.id;
    }
}

}  // namespace
