// "Multi bad block scheme multi partition style" with the BCH-4 table (ID 249): the group and skip
// partitions, the table copies from "BB-Table location" down, the table page in logical and device
// order with its version, the read-back, the required good blocks and the configuration errors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Bch4TablePage.h"
#include "MbbsSupport.h"

namespace {

using mbbs::Kept;
using mbbs::kNone;
using mbbs::MPart;
using partition_scheme::Cat;
using partition_scheme::Seq;
using tables::At;
using tables::Bytes;
using tables::Lists;

constexpr uint32_t kId = 249;
constexpr uint32_t kPage = partition_scheme::kPageBytes;

// U-Boot in groups of 3 (0-5), a skip partition 6-13 with 6 data blocks.
const std::vector<MPart> kParts = {{0, 6, 6}, {6, 6, 8}};

// The device-order page of a table with the signature's text.
Bytes DevicePage(const std::vector<uint32_t>& bad, const char* sig, uint8_t version)
{
    return mbbs::Bch4TablePage(bad, reinterpret_cast<const uint8_t*>(sig), version);
}

class MbbsBch4 : public mbbs::MbbsTest {
protected:
    BadBlockMgr* Init(const std::vector<MPart>& parts = kParts)
    {
        Parts(parts);
        return MakeInit(kId);
    }
    // The device pages of both copies on the DUTs, as a later read-back finds them.
    Devices Written(uint16_t duts)
    {
        Devices d;
        TablePagesTake(d, duts);
        return d;
    }
};

TEST_F(MbbsBch4, TablePageInDeviceOrder)
{
    Init();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{5}, {}, {2047}, {}})); });
    const PageOut main = Page(2047, 0);
    ASSERT_EQ(main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* p = main.data[0];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[1], 0xF3) << "block 5 bad";
    EXPECT_EQ(At(p, 512, 8), (Bytes{0x30, 0x5F, 0x1D, 0x90, 0xC4, 0x57, 0x40, 0x00})) << "sector 0's parity";
    for (uint32_t s = 1; s < 4; ++s)
        EXPECT_EQ(At(p, 520 * s + 512, 8), (Bytes{0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00})) << "sector " << s;
    EXPECT_EQ(At(p, 2104, 5), (Bytes{0x42, 0x62, 0x74, 0x30, 0xFF})) << "a fresh socket's version 0xFF";
    EXPECT_EQ(Bytes(p, p + kPage), DevicePage({5}, "Bbt0", 0xFF));
    EXPECT_EQ(Bytes(main.data[2], main.data[2] + kPage), DevicePage({2047}, "Bbt0", 0xFF));
    const PageOut mirror = Page(2046, 0);
    EXPECT_EQ(Bytes(mirror.data[1], mirror.data[1] + kPage), DevicePage({}, "1tbB", 0xFF));
    // Copies from the location down past bad blocks; the other pages of the copies stay erased.
    EXPECT_EQ(Entries(2, 2046, 2047), (std::vector<uint32_t>{2045, 2046}));
    EXPECT_EQ(Entries(0, 2046, 2047), (std::vector<uint32_t>{2046, 2047}));
    const PageOut next = Page(2047, 1);
    EXPECT_EQ(next.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(next.data[0], nullptr);
    EXPECT_EQ(mgr->BB_QueryStyle(), 2);
    EXPECT_EQ(mgr->BBMDisturbBlankCheck(), 1);
    EXPECT_EQ(mgr->GetNumBlocksPreProg(), 0u);
}

TEST_F(MbbsBch4, VersionCountsProgrammings)
{
    struct Case {
        const char* name;
        std::map<std::string, uint32_t> options;
        uint8_t read;  // version on the devices
        uint8_t next;  // version written next
    };
    const std::vector<Case> cases = {
        {"a table read back: one more", {}, 5, 6},
        {"the init option sets it", {{"MBBS BCH4: BB-Table Init Version", 1}}, 5, 1},
        {"init version 0 leaves the count", {{"MBBS BCH4: BB-Table Init Version", 0}}, 0xFF, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
        Init();
        // The devices hold tables of their own bad blocks in 2047 (socket 1 also in 2046).
        Devices dev;
        const std::vector<std::vector<uint32_t>> bad = {{9}, {12}, {}, {700}};
        for (int d = 0; d < 4; ++d) dev[2047][d] = DevicePage(bad[d], "Bbt0", c.read);
        dev[2046][1] = DevicePage(bad[1], "1tbB", c.read);
        Bytes info;
        bool got = false;
        NoRaise([&] { got = ReadBack(dev, info); });
        ASSERT_TRUE(got);
        EXPECT_EQ(info[9], 0x1);
        EXPECT_EQ(info[12], 0x2);
        EXPECT_EQ(info[700], 0x8);
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists(bad)); });
        const PageOut main = Page(2047, 0);
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(Bytes(main.data[d], main.data[d] + kPage), DevicePage(bad[d], "Bbt0", c.next)) << "DUT" << d;
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
}

TEST_F(MbbsBch4, MixedSetMapsTheTableAndTheScan)
{
    // DUT 0's table knows block 9, whose factory mark is gone; DUT 1 is fresh.
    Init();
    Devices dev;
    dev[2047][0] = DevicePage({9}, "Bbt0", 3);
    Bytes info;
    bool got = true;
    NoRaise([&] { got = ReadBack(dev, info); });
    EXPECT_FALSE(got) << "one enabled socket without a table";
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{10}, {4}, {}, {}})); });
    EXPECT_EQ(Entries(0, 6, 11), (std::vector<uint32_t>{6, 7, 8, 11, 12, 13})) << "9 and 10 skipped";
    EXPECT_EQ(Bytes(Page(2047, 0).data[0], Page(2047, 0).data[0] + kPage), DevicePage({9, 10}, "Bbt0", 4));
    EXPECT_EQ(Bytes(Page(2047, 0).data[1], Page(2047, 0).data[1] + kPage), DevicePage({4}, "Bbt0", 0xFF));
}

TEST_F(MbbsBch4, PartitionsAndTableBlocksPerSocket)
{
    struct Case {
        const char* name;
        std::vector<MPart> parts;
        std::map<std::string, uint32_t> options;
        std::vector<uint32_t> bad;  // on DUT 1
        uint32_t first;
        std::vector<uint32_t> want;  // DUT 1's entries from `first`
        uint8_t failed;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"groups keep place, skip up to End",
         kParts,
         {},
         {4, 7},
         0,
         Cat({Kept(0, 6, {4}), {6, 8, 9, 10, 11, 12, 13, kNone}}),
         0,
         {}},
        {"a group without a good block",
         kParts,
         {},
         {3, 4, 5},
         0,
         Cat({Seq(0, 3), {kNone, kNone, kNone}}),
         0x2,
         {"Not enough blocks in partition 0 on SKT 3 \n"}},
        {"the last group is cut at End",
         {{0, 6, 7}, {7, 2, 4}},
         {},
         {6},
         0,
         {0, 1, 2, 3, 4, 5, kNone, 7, 8},
         0x2,
         {"Not enough blocks in partition 0 on SKT 3 \n"}},
        {"2047 bad: the copies in 2046 and 2045", kParts, {}, {2047}, 2046, {2045, 2046}, 0, {}},
        {"one good block for the table: no mirror",
         kParts,
         {{"BB-Table reserved block number", 2}},
         {2046},
         2046,
         {kNone, 2047},
         0,
         {}},
        {"no good block for the table",
         kParts,
         {{"BB-Table location", 100}, {"BB-Table reserved block number", 2}},
         {99, 100},
         2046,
         {kNone, kNone},
         0x2,
         {"Not enough blocks to store BBTable on SKT 3 \n"}},
        {"a copy on a block of a partition's switched-on blocks",
         {{0, 3, 3}, {2040, 4, 8}},
         {},
         {2047},
         2044,
         {2044, 2045, 2045, 2046},
         0x2,
         {"Not enough blocks in partition 1 on SKT 3 \n"}},
        {"required good block found bad",
         kParts,
         {{"Good Block 0 number", 7}},
         {7},
         6,
         {6, 8},
         0x2,
         {"Dut 1 found bad block at 7", "0. block 7 must be good"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
        Init(c.parts);
        NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists({{}, c.bad, {}, {}}))); });
        EXPECT_EQ(Entries(1, c.first, c.first + uint32_t(c.want.size()) - 1), c.want);
        EXPECT_EQ(Failed(), c.failed);
        for (const auto& l : c.lines) EXPECT_TRUE(Logged(l)) << "missing: " << l;
        if (c.want.size() == 2 && c.first == 2046 && c.want[0] == kNone) {
            EXPECT_EQ(Page(2046, 0).data[1], nullptr) << "the mirror is not written";
        }
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
    // The required-good failure carries 0xFF.
    rig.host.OptionSet("Good Block 0 number", 7);
    rig.host.FailReportsClear();
    Init();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {7}, {}, {}})); });
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 0xFF);
    rig.host.OptionErase("Good Block 0 number");
}

TEST_F(MbbsBch4, TableBlocksSwitchedOnWithAWarning)
{
    // A partition over the table blocks keeps them on.
    SelectAll();
    rig.host.EventLogClear();
    Init({{0, 6, 6}, {6, 6, 8}, {2040, 4, 8}});
    EXPECT_TRUE(Logged("Warning: BBT reserved block 2047 may be replaced with BBT information!\n"));
    EXPECT_TRUE(Logged("Warning: BBT reserved block 2046 may be replaced with BBT information!\n"));
    EXPECT_TRUE(rig.host.AppliedProgramSelection()[2047]);
    EXPECT_FALSE(rig.host.AppliedProgramSelection()[14]) << "between the partitions";
    // Without one they are switched on all the same, without the warning.
    SelectAll();
    rig.host.EventLogClear();
    Init();
    EXPECT_TRUE(Lines("Warning").empty());
    EXPECT_TRUE(rig.host.AppliedProgramSelection()[2046]);
    EXPECT_FALSE(rig.host.AppliedProgramSelection()[2045]);
}

TEST_F(MbbsBch4, ConfigurationErrors)
{
    struct Case {
        const char* name;
        std::vector<MPart> parts;
        std::map<std::string, uint32_t> options;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"group size 0", kParts, {{"MBBS BCH4: Blocks Group for U-Boot", 0}},
         "Invalid setting for \"MBBS BCH4: Blocks Group for U-Boot\""},
        {"U-Boot Length not a multiple", {{0, 4, 6}}, {}, "U-Boot Size must be multiple of Blocks Group."},
        {"location beyond the device", kParts, {{"BB-Table location", 2048}},
         "BB-Table location or reserved block number error."},
        {"one reserved block", kParts, {{"BB-Table reserved block number", 1}},
         "BB-Table location or reserved block number error."},
        {"more reserved blocks than below the location", kParts,
         {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}},
         "BB-Table location or reserved block number error."},
        {"past the device end", {{0, 6, 6}, {2040, 4, 9}}, {}, "Partition End Address exceeds device size."},
        {"boundary above 15", kParts, {{"ALG_MBBS: BBS 0 partition", 16}},
         "Invalid setting for \"ALG_MBBS: BBS 0 partition\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts(c.parts);
        WithOptions(c.options, [&] { ExpectInitRaises(kId, c.text, "BBMgr_MBBS_MPF_BCH4"); });
    }
    // The layout fills a 2112-byte page; the table one main area.
    struct Geometry {
        uint32_t blocks, main, spare;
        const char* text;
    };
    for (const Geometry& g : {Geometry{2048, 2048, 32, "This BBM only support large page device."},
                              Geometry{2048, 2048, 16, "This BBM only support large page device."},
                              Geometry{2048, 512, 64, "This BBM only support large page device."},
                              Geometry{8196, 2048, 64, "BBTable format is wrong."}}) {
        SCOPED_TRACE(g.text);
        params.dev_blocks = params.img_blocks = g.blocks;
        params.main_words = g.main;
        params.spare_words = g.spare;
        Parts(kParts);
        ExpectInitRaises(kId, g.text, "BBMgr_MBBS_MPF_BCH4");
    }
}

}  // namespace
