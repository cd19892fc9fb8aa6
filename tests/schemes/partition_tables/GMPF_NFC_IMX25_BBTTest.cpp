// "Generic MPF NFC IMX25 BBT" (ID 252): the table partition at the device's end with its four
// table blocks, the NFC-coded table pages, the descriptor, its checks and its debug-output traces.
#include <gtest/gtest.h>

#include "TableSchemeSupport.h"
#include "sim/ose/OseSim.h"

namespace {

using partition_scheme::Cat;
using partition_scheme::Seq;
using tables::At;
using tables::Bytes;
using tables::Lists;
using tables::NonErased;
using tables::Part;

constexpr uint32_t kId = 252;
const std::vector<Part> kTablePart = {{0, 99, 90}, {2040, 2047, 1}};

class Imx25 : public tables::TableSchemeTest {
protected:
    bool Debugged(const std::string& text) const
    {
        return sim::ose::DebugOutput().find(text) != std::string::npos;
    }
};

TEST_F(Imx25, TablePartitionGoesToTheFourHighestGoodBlocks)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::vector<uint32_t> bad;     // on DUT 2
        std::vector<uint32_t> want;    // device blocks of logical blocks 2047 down to 2044 on DUT 2
        uint32_t failAddress;          // 0: no failure
        std::vector<std::string> dbg;  // debug output expected
    };
    const std::vector<Case> cases = {
        {"in place", kTablePart, {}, {2047, 2046, 2045, 2044}, 0, {}},
        {"two bad at the end",
         kTablePart,
         {2047, 2046},
         {2045, 2044, 2043, 2042},
         0,
         {"Mapped socket: 2  BB/PP-table 2047 blocks to: 2045 \n",
          "Mapped socket: 2  BB/PP-table 2044 blocks to: 2042 \n"}},
        {"five bad: a table block five away", kTablePart, Seq(2043, 5), {2042, 2041, 2040}, 5, {}},
        {"never below Start", {{0, 99, 90}, {2043, 2047, 1}}, {2045, 2046}, {2047, 2044, 2043}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        sim::ose::DebugClear();
        SelectAll();
        Init(kId, c.parts);
        EXPECT_EQ(Off(), Cat({Seq(90, 1954)})) << "the four table blocks on, whatever the Length";
        NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists({{}, {}, c.bad, {}}))); });
        std::vector<uint32_t> got = Map(2, 2047 - uint32_t(c.want.size()) + 1, 2047);
        std::reverse(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(Map(1, 2044, 2047), Seq(2044, 4)) << "other sockets in place";
        if (c.failAddress == 0) {
            EXPECT_TRUE(rig.host.FailReports().empty());
        } else {
            ASSERT_EQ(rig.host.FailReports().size(), 1u) << "one report per socket";
            const auto& r = rig.host.FailReports()[0];
            EXPECT_EQ(r.mask, 0x4);
            EXPECT_EQ(r.address, c.failAddress);
            EXPECT_EQ(r.data, 0x4444);
            EXPECT_TRUE(
                Logged("Too many bad (" + std::to_string(c.failAddress) + ") blocks in part 1 on DUT2"));
        }
        for (const auto& l : c.dbg) EXPECT_TRUE(Debugged(l)) << l;
        EXPECT_TRUE(Lines("Skt P StartB").empty()) << "no partition lines";
    }
    // An ordinary partition without its reserve: this scheme's text.
    rig.host.FailReportsClear();
    Init(kId, {{0, 9, 8}, {2040, 2047, 1}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {1, 2, 3}, {}, {}})); });
    EXPECT_TRUE(Logged("Not enough blocks in part 0 on DUT3 \n"));
    EXPECT_EQ(Failed(), 0x2);
}

TEST_F(Imx25, TablePagesAndBlankPages)
{
    Init(kId, kTablePart);
    ActiveSet(0x3);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {5}, {}, {}})); });
    sim::ose::DebugClear();
    const PageOut main = Page(2047, 0);
    ASSERT_EQ(main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(At(main.data[0], 512, 16), Bytes({0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1,
                                                0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_EQ(NonErased(main.data[0]).size(), 16u - 2u) << "all else erased, sector 1's code too";
    EXPECT_EQ(At(main.data[1], 519, 9), Bytes({0xC3, 0xE2, 0xDF, 0x9D, 0x10, 0x65, 0xD1, 0xFD, 0xFB}));
    EXPECT_EQ(NonErased(main.data[2]).size(), 0u) << "a socket out of the operation gets an erased page";
    EXPECT_TRUE(Debugged("PageDataGet Blk:2047 P:0 S:2112\n"));
    EXPECT_TRUE(Debugged("skt: 3 Tbl:1: Adding B.Blk#    5 loc:   1 dat:f3  1\n"));
    EXPECT_TRUE(Debugged("ECC : C3 E2 DF 9D 10 65 D1 FD FB "));
    EXPECT_TRUE(Debugged("Added BB-TABLE in image.bin 2047 0 42 62\n"));
    EXPECT_TRUE(Lines("PageDataGet").empty()) << "traces go to the debug output";
    const PageOut mirror = Page(2046, 0);
    EXPECT_EQ(At(mirror.data[0], 512, 16), Bytes({0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B,
                                                  0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
    const PageOut blank = Page(2047, 3);
    EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(NonErased(blank.data[0]).size(), 0u) << "pages 1 and up of the table blocks are blank";

    uint32_t blocks[4] = {};
    EXPECT_EQ(mgr->GetNumBlocksPreProg(), 0u);
    EXPECT_EQ(mgr->GetPreProgBlock(0, blocks), 2047);
    EXPECT_TRUE(Debugged("PreProgram (BB-table) Block # 2047 \n"));
}

TEST_F(Imx25, ConfigurationErrors)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        uint32_t width;
        std::map<std::string, uint32_t> options;
        std::string text;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"no partition", {}, 8, {}, "No partition in use."},
        {"table partition short of the end",
         {{0, 99, 90}, {2040, 2046, 1}},
         8,
         {},
         "BBT partition must end at the last device block."},
        {"three blocks for four tables",
         {{0, 99, 90}, {2045, 2047, 1}},
         8,
         {},
         "There are no enough blocks for BBTs."},
        {"Length above the size",
         {{0, 9, 11}, {2040, 2047, 1}},
         8,
         {},
         "Partition length exceeds part size."},
        {"overlap", {{0, 2040, 11}, {2040, 2047, 1}}, 8, {}, "Partition overlap."},
        {"offset at the end entry",
         kTablePart,
         8,
         {{"Bad Block Marker Offset", 63}},
         "Invalid setting for \"Bad Block Marker Offset\""},
        {"16-bit offset in bytes",
         kTablePart,
         16,
         {{"Bad Block Marker Offset", 126}},
         "Invalid setting for \"Bad Block Marker Offset\""},
        {"16-bit offset below", kTablePart, 16, {{"Bad Block Marker Offset", 125}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.width_bits = c.width;
        params.main_words = c.width == 8 ? 2048 : 1024;
        params.spare_words = c.width == 8 ? 64 : 32;
        Qmp(c.parts);
        for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
        auto* s = Make(kId);
        const int applies = rig.host.SectorEnableApplyCount();
        if (c.text.empty()) {
            NoRaise([&] { s->Initialize(); });
        } else {
            const auto e = Raised([&] { s->Initialize(); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, c.text);
            EXPECT_EQ(e.file, "BBMgr_GMPF_NFC_IMX25_BBT");
            EXPECT_EQ(rig.host.SectorEnableApplyCount(), applies) << "nothing switched";
        }
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
}

TEST_F(Imx25, MarkDescriptor)
{
    struct Case {
        uint32_t main, spare, width;
        int offset;                          // -1: absent
        std::map<uint32_t, uint16_t> codes;  // non-zero entries
    };
    const std::vector<Case> cases = {
        {2048, 64, 8, -1, {{0, 3}, {63, 15}}},
        {2048, 64, 8, 53, {{0, 3}, {53, 3}, {63, 15}}},
        {512, 16, 8, -1, {{5, 3}, {63, 15}}},
        {1024, 32, 16, 10, {{0, 1}, {5, 1}, {63, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main << " words, offset " << c.offset);
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        if (c.offset >= 0) rig.host.OptionSet("Bad Block Marker Offset", uint32_t(c.offset));
        Init(kId, kTablePart);
        ASSERT_TRUE(mgr->HasSpecialBBmark());
        const uint16_t* d = mgr->GetSpecialBBmark();
        std::map<uint32_t, uint16_t> got;
        for (uint32_t k = 0; k < 64; ++k)
            if (d[k] != 0) got[k] = d[k];
        EXPECT_EQ(got, c.codes);
        rig.host.OptionErase("Bad Block Marker Offset");
    }
}

TEST_F(Imx25, TableCallingItsOwnBlockBadSwitchesThatBlockOn)
{
    Init(kId, kTablePart);
    ActiveSet(0x1);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{2045, 300}, {}, {}, {}})); });
    Devices dev;
    const PageOut o = Page(2047, 0);
    dev[2045][0] =
        Bytes(o.data[0], o.data[0] + partition_scheme::kPageBytes);  // found in block 2045 (index 1)
    for (int kind : {0, 1}) rig.host.SectorEnableSet(kind, 2045, false);
    rig.host.SectorEnableApply();
    sim::ose::DebugClear();
    Bytes info;
    bool got = false;
    NoRaise([&] { got = ReadBack(dev, info); });
    ASSERT_TRUE(got);
    EXPECT_EQ(info[300], 1);
    EXPECT_EQ(info[2045], 0);
    for (int kind : {0, 1}) EXPECT_TRUE(rig.host.SectorEnableGet(kind, 2045)) << "kind " << kind;
    EXPECT_TRUE(Debugged("BBmark found: s:4 b:2045 i:1, Enabling Erase & Program for BBTABLE block.\n"));
    EXPECT_TRUE(Debugged("BB-Signature found in device: 4  block: 2045  index: 1\n"));
    EXPECT_TRUE(Debugged("GMPF_NFC_BBT_ECC- Hello=>Dut:0 Page:7fd indx:1 p_size:800 A_dut:1 dut:0,42 62\n"));
}

}  // namespace
