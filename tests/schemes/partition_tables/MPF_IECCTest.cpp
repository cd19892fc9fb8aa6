// "MPF IECC" (ID 257): the QMP partition layer with every partition ordinary, the on-chip ECC state
// from "Internal ECC Starting Block #", the build line and the table words it answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/partition_tables/QmpPartitions.h"
#include "tests/schemes/partition/PartitionSchemeSupport.h"

using namespace partition_scheme;

namespace {

constexpr uint32_t kId = 257;

class MpfIecc : public Part2Test {
protected:
    BBMgr_QmpPartitions* Init(const std::vector<Part>& parts)
    {
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        SelectAll();
        Qmp(parts);
        return MakeInit<BBMgr_QmpPartitions>(kId);
    }
};

const std::vector<Part> kTwo = {{0, 99, 90}, {100, 2047, 1900}};

TEST_F(MpfIecc, OnChipEccFromTheStartingBlock)
{
    struct Case {
        const char* what;
        bool given;
        uint32_t value;
        uint32_t on_from;  // first block answering 15; 2048: none
    };
    const std::vector<Case> cases = {
        {"block 100", true, 100, 100},
        {"absent: every block on", false, 0, 0},
        {"0: every block on", true, 0, 0},
        {"at the device size: every block off", true, 2048, 2048},
        {"far beyond it", true, 0xFFFFFFFFu, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.host.OptionErase("Internal ECC Starting Block #");
        if (c.given) rig.host.OptionSet("Internal ECC Starting Block #", c.value);
        ASSERT_NE(Init(kTwo), nullptr);
        // Whatever the bad blocks are.
        NoRaise([&] { Scan(*mgr, {{{5, 101}, {}, {99}, {}}}); });
        for (uint32_t b : {0u, 5u, 99u, 100u, 101u, 1000u, 2047u})
            EXPECT_EQ(mgr->QueryExpOnChipECCState(int(b)), b < c.on_from ? 0 : 15) << "block " << b;
    }
}

TEST_F(MpfIecc, InitializeStartsWithTheBuildLine)
{
    auto firstLine = [&] {
        Qmp(kTwo);
        Make(kId);
        rig.host.EventLogClear();
        NoRaise([&] { mgr->Initialize(); });
        return Log().empty() ? std::string() : Log().front();
    };
    rig.host.OptionSet("Internal ECC Starting Block #", 100);
    const std::string l = firstLine();
    EXPECT_EQ(l.rfind("BBMgr_MPF_IECC was built on " __DATE__ " ", 0), 0u) << l;
    const std::string tail = "  Int. ECC Block# :100 dbg:1";
    ASSERT_GE(l.size(), tail.size());
    EXPECT_EQ(l.substr(l.size() - tail.size()), tail) << l;
    rig.host.OptionSet("Debug Messages in Eventlog", 3);
    EXPECT_NE(firstLine().find("Int. ECC Block# :100 dbg:3"), std::string::npos);
}

TEST_F(MpfIecc, OrdinaryPartitionsOnly)
{
    ASSERT_NE(Init({{0, 99, 90}, {2044, 2047, 2}}), nullptr);
    // Every used partition keeps its data from its Start; nothing is a table partition.
    EXPECT_EQ(Off(), Cat({Seq(90, 2044 - 90), {2046, 2047}}));
    NoRaise([&] { EXPECT_FALSE(Scan(*mgr, {{{}, {3, 4}, {}, {2044}}})); });
    EXPECT_EQ(Map(1, 0, 5), (std::vector<uint32_t>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(Map(1, 88, 89), (std::vector<uint32_t>{90, 91}));
    EXPECT_EQ(Map(3, 2044, 2045), (std::vector<uint32_t>{2045, 2046}));
    EXPECT_EQ(Map(0, 150, 151), (std::vector<uint32_t>{150, 151})) << "outside the partitions: the block itself";
    EXPECT_NE(std::count(Log().begin(), Log().end(), "  3 0    0   99   90    2"), 0);
    EXPECT_NE(std::count(Log().begin(), Log().end(), "SKT:3, Blocks mapped 3 --> 5"), 0);
    EXPECT_EQ(Failed(), 0);
    EXPECT_TRUE(mgr->HasSpecialBBmark());
    EXPECT_EQ(mgr->GetSpecialBBmark()[0], 3);
    EXPECT_EQ(mgr->GetSpecialBBmark()[63], 15);
    const auto e = Raised([&] {
        uint32_t phys[4];
        mgr->BlockNumTranslate(2048, phys);
    });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Wrong Block # Passed In");
}

TEST_F(MpfIecc, PartitionChecksAndReserve)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"partition 2 used while 1 is not", {{kNone, kNone, kNone}, {0, 99, 90}}, "Partition overlap."},
        {"End at the device size", {{0, 2048, 90}}, "Partition End Address exceeds device size."},
        {"Length above the size", {{0, 99, 101}}, "Partition length exceeds partition size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Qmp(c.parts);
        Make(kId);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
    }
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    ASSERT_NE(Init({{0, 11, 10}}), nullptr);
    NoRaise([&] { Scan(*mgr, {{{}, {}, {1, 2, 3}, {}}}); });
    EXPECT_EQ(Failed(), 0x4);
    EXPECT_NE(std::count(Log().begin(), Log().end(), "Not enough blocks in partition 0 on DUT2 \n"), 0);
}

TEST_F(MpfIecc, FactoryMarksDecideAtPowerUp)
{
    ASSERT_NE(Init(kTwo), nullptr);
    // No table is read back: the engine reads the factory marks, also with "bad block detection".
    EXPECT_EQ(mgr->BB_QueryStyle(), 0);
    EXPECT_EQ(mgr->BB_TableGetNumPages(), 0);
    for (int i = 0; i < 4; ++i) {
        int block = -1, page = -1;
        EXPECT_EQ(mgr->BB_TableQueryPage(i, block, page), 1);
        EXPECT_EQ(block, 2044 + i);
        EXPECT_EQ(page, 0);
    }
    int block = 7, page = 9;
    EXPECT_EQ(mgr->BB_TableQueryPage(4, block, page), 0);
    EXPECT_EQ(block, 7);
    EXPECT_EQ(page, 9);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 2048u);
}

}  // namespace
