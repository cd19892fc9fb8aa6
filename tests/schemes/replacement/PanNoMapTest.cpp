// PAN No Map (127) and PAN No Map Config (169): the boot area 0-511 with its reserve 480-511,
// replacements from the top down without a table, the two socket checks, and failed sockets on
// the identity map.
#include <string>

#include "ReplacementAreaSupport.h"

using namespace replacement_area;

namespace {

using bbmtest::Range;

// Takes the first list by value, so appending leaves the caller's list alone.
std::vector<uint32_t> Plus(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bad lists and Phys values are ordered by socket index, while the log text numbers sockets the
// other way: index 0 is SKT4 and index 3 is SKT1. Bit i of the failed mask stands for index i.
struct PanCase {
    const char* name;
    int id;
    uint32_t allowed;  // Config's option (0: absent)
    BadLists bad;
    std::vector<std::pair<uint32_t, Phys>> translate;
    uint16_t failed;
    const char* line;
};

class PanNoMap : public ReplTest, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanNoMap, BootAreaReplacements)
{
    const PanCase& c = GetParam();
    // A 0 leaves the option unset, so the row runs on the scheme's own default.
    if (c.allowed != 0) rig.host.OptionSet("# of Allowable Bad Blocks in Boot Area", c.allowed);
    Init(c.id);
    EXPECT_FALSE(ScanFresh(c.bad));
    uint16_t mask = 0;
    // The reports are merged, so an expected 0 means that no socket was failed.
    for (const auto& r : rig.host.FailReports()) mask = uint16_t(mask | r.mask);
    EXPECT_EQ(mask, c.failed);
    if (c.line != nullptr) {
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
    for (const auto& [block, want] : c.translate) EXPECT_EQ(Translate(block), want) << "block " << block;
}

// One more than the 32 blocks of the reserve 480-511.
const std::vector<uint32_t> k33 = Range(100, 132);                  // 33 bad user blocks
// 2 + 38 = 40 bad blocks. Scheme 127 counts all of them and fails the socket; 169 counts the two
// in the boot area and replaces them with 511 and 510.
const std::vector<uint32_t> k40 = Plus({10, 20}, Range(600, 637));  // 2 in the boot area
// Tests the option from both sides: 5 allowed fails the socket, 6 allowed passes it, and blocks 1
// to 6 then go to 511 down to 511 - 5 = 506.
const std::vector<uint32_t> k6 = {1, 2, 3, 4, 5, 6};

// Replacements are handed out per socket. With 511 itself bad, block 10 takes 510 on index 0,
// while on index 1 block 10 takes 511 and block 20 takes 510.
INSTANTIATE_TEST_SUITE_P(
    Pan, PanNoMap,
    ::testing::Values(
        PanCase{"NoBadBlocks", 127, 0, {}, {{0, {0, 0, 0, 0}}, {479, {479, 479, 479, 479}}}, 0, nullptr},
        PanCase{"ReserveBadBlockPassedOver",
                127,
                0,
                {{{10, 511}, {10, 20}, {}, {}}},
                {{10, {510, 511, 10, 10}}, {20, {20, 510, 20, 20}}},
                0,
                nullptr},
        // 33 bad user blocks: the socket is failed and keeps every block; the job goes on.
        PanCase{"TooManyOnOneSocket",
                127,
                0,
                {{k33, {100}, {}, {}}},
                {{100, {100, 511, 100, 100}}, {132, {132, 132, 132, 132}}},
                0x01,
                "Too many bad blocks in SKT4 (33 bad blks)"},
        PanCase{"CountsEveryListedBlock",
                127,
                0,
                {{{}, {}, {}, k40}},
                {{10, {10, 10, 10, 10}}},
                0x08,
                "Too many bad blocks in SKT1 (40 bad blks)"},
        PanCase{"ConfigCountsTheBootArea",
                169,
                0,
                {{{}, {}, {}, k40}},
                {{10, {10, 10, 10, 511}}, {20, {20, 20, 20, 510}}},
                0,
                nullptr},
        PanCase{"ConfigOption",
                169,
                5,
                {{{}, k6, {}, {}}},
                {{1, {1, 1, 1, 1}}},
                0x02,
                "Too many bad blocks in Boot Storage Area of SKT3 (6 bad blks)"},
        PanCase{"ConfigOptionMet",
                169,
                6,
                {{{}, k6, {}, {}}},
                {{1, {1, 511, 1, 1}}, {6, {6, 506, 6, 6}}},
                0,
                nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

class PanNoMapSetUp : public ReplTest {};

TEST_F(PanNoMapSetUp, SectorsCountsAndTraces)
{
    for (int id : {127, 169}) {
        SCOPED_TRACE("ID " + std::to_string(id));
        // Read before Init, so that a change in the count could come from this set-up alone.
        const int applies = rig.host.SectorEnableApplyCount();
        Init(id);
        // The boot area less its reserve: 512 - 32 = 480, although the image is larger.
        EXPECT_EQ(mgr->NumBlocksProgGet(), 480u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 480u);
        // Switched off without an apply: the host's selection shows it at once.
        EXPECT_EQ(rig.host.SectorEnableApplyCount(), applies);
        // 479 and 480 are the two sides of the boundary between user blocks and reserve.
        EXPECT_TRUE(rig.host.SectorEnableGet(1, 479));
        for (uint32_t b : {480u, 511u, 512u, 2047u}) EXPECT_FALSE(rig.host.SectorEnableGet(1, b)) << b;
        EXPECT_FALSE(ScanFresh({}));
        EXPECT_EQ(Raised([&] { Translate(512); }).code, 40u);  // beyond the boot area
        // An image shorter than the user area lowers the count to its own length.
        params.img_blocks = 100;
        Init(id);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 100u);
        params.img_blocks = 2048;
        // The derived destructor logs before the base one, so the trace also shows which class the
        // ID built.
        EXPECT_EQ(DestroyTrace(), std::string(id == 127 ? "BBMgrPAN_No_Map" : "BBMgrPAN_No_Map_Config") +
                                      ": dtor\nBadBlockMgr: dtor\n");
        // Switches the sectors back on for the next ID; otherwise its checks on blocks 480 and up
        // would pass on what the previous scheme had switched off.
        for (uint32_t b = 0; b < 2048; ++b) rig.host.SectorEnableSet(1, b, true);
    }
}

// A socket the check lets through whose bad user blocks outnumber the reserve's good blocks ends
// the job.
TEST_F(PanNoMapSetUp, ReplacementBelowTheReserveEndsTheJob)
{
    // A limit of 40 lets the 33 bad blocks past the socket check. Blocks 100 to 131 use up 511
    // down to 480, and 132 would need 479, which is a user block.
    rig.host.OptionSet("# of Allowable Bad Blocks in Boot Area", 40);
    Init(169);
    rig.host.EventLogClear();
    // The error comes out of the scan itself, before any block is translated.
    auto e = Raised([&] { bbmtest::Scan(*mgr, {{k33, {}, {}, {}}}); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.text, "Too many bad blocks in Device");
    EXPECT_EQ(e.file, "BBMgr_PAN_No_Map_Config");
}

TEST_F(PanNoMapSetUp, GeometryNotInTheTable)
{
    // A page size the schemes have no entry for; the rest of the geometry stays as the fixture set
    // it.
    params.main_words = 1024;
    for (int id : {127, 169}) {
        BadBlockMgr::QueryFn q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &q));
        // The ID lookup above still succeeds; the geometry is refused during construction, without
        // a call to Initialize.
        auto e = Raised([&] { BadBlockMgr::BBSchemeContruct(q, &params, &mgr); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.text, "Device with these parameters is not found in table");
        // A refused construction must leave no manager behind.
        EXPECT_EQ(mgr, nullptr);
    }
}

}  // namespace
