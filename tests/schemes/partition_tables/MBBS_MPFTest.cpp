// "Multi bad block scheme multi partition style" (ID 243): the three styles per socket, the
// boundaries, the switch-off rule, the descriptor and the configuration errors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MbbsSupport.h"

namespace {

using mbbs::Kept;
using mbbs::kNone;
using mbbs::MPart;
using partition_scheme::Cat;
using partition_scheme::Seq;
using tables::Lists;

constexpr uint32_t kId = 243;

class MbbsMpf : public mbbs::MbbsTest {};

// Partition 0 keep place (0-9), partition 1 pairs (10-19), partition 2 skip (20-27, 5 data blocks).
const std::vector<MPart> kThree = {{0, 10, 10}, {10, 10, 10}, {20, 5, 8}};

TEST_F(MbbsMpf, StylesPerSocket)
{
    struct Case {
        const char* name;
        std::vector<MPart> parts;
        std::map<std::string, uint32_t> options;
        std::vector<uint32_t> bad;  // on DUT 2
        std::vector<uint32_t> want;  // DUT 2's entries of logical blocks 0..want.size() - 1
        uint8_t failed;
        std::string line;    // expected event-log line ("" none)
        uint32_t first = 0;  // logical block of want[0]
    };
    const std::vector<Case> cases = {
        {"defaults: keep place, pairs, skip without spilling past End",
         kThree,
         {},
         {4, 13, 21},
         Cat({Kept(0, 12, {4}), {kNone, kNone}, Seq(14, 6), {20, 22, 23, 24, 25, 26, 27, kNone}}),
         0,
         ""},
        {"keep place: no good block",
         {{4, 2, 2}, {10, 2, 2}},
         {},
         {4, 5},
         Cat({std::vector<uint32_t>(10, kNone), {10, 11}}),
         0x4,
         "Not enough blocks in partition 0 on SKT 2 \n"},
        {"pairs: every pair holds a bad block",
         {{0, 4, 4}, {10, 4, 4}},
         {},
         {10, 13},
         Cat({Seq(0, 4), std::vector<uint32_t>(10, kNone)}),
         0x4,
         "Not enough blocks in partition 1 on SKT 2 \n"},
        {"skip: more bad blocks than the reserve",
         kThree,
         {},
         {21, 22, 23, 24},
         Cat({Seq(0, 20), {20, 25, 26, 27, kNone, kNone, kNone, kNone}}),
         0x4,
         "Not enough blocks in partition 2 on SKT 2 \n"},
        {"boundaries 1 and 1: two keep-place partitions, the rest skip",
         kThree,
         {{"ALG_MBBS: BBS 0 partition", 1}, {"ALG_MBBS: BBS 1 partition", 1}},
         {13, 21},
         Cat({Kept(10, 10, {13}), {20, 22, 23, 24, 25, 26, 27, kNone}}),
         0,
         "",
         10},
        {"undefined partitions in the keep-place and pair ranges are passed over",
         {{kNone, 0, 0}, {10, 4, 4}, {14, 2, 4}},
         {},
         {11},
         Cat({std::vector<uint32_t>(10, kNone), {kNone, kNone, 12, 13, 14, 15, 16, 17}}),
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        Parts(c.parts);
        for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
        MakeInit(kId);
        NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists({{}, {}, c.bad, {}}))); });
        EXPECT_EQ(Entries(2, c.first, c.first + uint32_t(c.want.size()) - 1), c.want);
        // The other sockets keep every block of the partitions in place.
        const auto other = Entries(1, 20, 24);
        if (c.parts.size() == 3 && c.parts[2].start == 20) {
            EXPECT_EQ(other, Seq(20, 5));
        }
        EXPECT_EQ(Failed(), c.failed);
        if (!c.line.empty()) {
            EXPECT_TRUE(Logged(c.line)) << "missing: " << c.line;
        }
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
}

TEST_F(MbbsMpf, BadBlocksOfTheKeepPlaceStylesAreLeftOutOfPagesAndBlankCheck)
{
    Parts(kThree);
    auto* s = MakeInit(kId);
    NoRaise([&] { partition_scheme::Scan(*s, Lists({{}, {}, {4}, {}})); });
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 1);
    ImagePageInfo w = Window(0, 8);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    NoRaise([&] { s->PageDataGet(4, 0, mode, data, w); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[2], nullptr);
    EXPECT_NE(data[1], nullptr);
    uint32_t phys[4] = {};
    s->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[1], 4u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
}

TEST_F(MbbsMpf, SwitchOffRule)
{
    SelectAll();
    Parts(kThree);
    MakeInit(kId);
    EXPECT_EQ(Off(), Seq(28, 2020)) << "a partition keeps its whole Size";
    // Partition 15 keeps only its Length; gaps between partitions go.
    std::vector<MPart> all;
    for (uint32_t j = 0; j < 16; ++j) all.push_back({12 * j, 5, 10});
    SelectAll();
    Parts(all);
    MakeInit(kId);
    std::vector<uint32_t> off;
    for (uint32_t j = 0; j < 15; ++j) off = Cat({off, Seq(12 * j + 10, 2)});
    EXPECT_EQ(Off(), Cat({off, Seq(185, 2048 - 185)}));
}

TEST_F(MbbsMpf, ConfigurationErrors)
{
    struct Case {
        const char* name;
        std::vector<MPart> parts;
        std::map<std::string, uint32_t> options;
        std::string text;  // "" passes
    };
    const std::vector<Case> cases = {
        {"Length above Size", {{0, 11, 10}}, {}, "Partition size too small for data."},
        {"partition 2 inside partition 1", {{0, 4, 4}, {10, 4, 4}, {13, 1, 1}}, {}, "Partition overlap."},
        {"partition 1 may overlap partition 0", {{0, 4, 10}, {6, 4, 4}}, {}, ""},
        {"a defined partition after an undefined one", {{0, 4, 4}, {kNone, 0, 0}, {20, 4, 4}}, {}, "Partition overlap."},
        {"past the device end", {{0, 4, 4}, {10, 4, 4}, {2040, 4, 9}}, {}, "Partition End Address exceeds device size."},
        {"up to the device end", {{0, 4, 4}, {10, 4, 4}, {2040, 4, 8}}, {}, ""},
        {"boundary above 15", kThree, {{"ALG_MBBS: BBS 0 partition", 16}},
         "Invalid setting for \"ALG_MBBS: BBS 0 partition\""},
        {"odd Size of a pair partition", {{0, 4, 4}, {10, 4, 5}}, {}, "Invalid setting for \"ALG_MBBS: Partition 1 Size\""},
        {"odd Size of a keep-place partition", {{0, 4, 5}, {10, 4, 4}}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts(c.parts);
        WithOptions(c.options, [&] {
            if (c.text.empty())
                MakeInit(kId);
            else
                ExpectInitRaises(kId, c.text, "BBMgr_MBBS_MPF");
        });
    }
    // Start and Length without Size: not defined, nothing mapped.
    Parts({{0, 4, 4}});
    rig.host.OptionErase("ALG_MBBS: Partition 0 Size");
    MakeInit(kId);
    NoRaise([&] { partition_scheme::Scan(*mgr, {}); });
    EXPECT_EQ(Entries(0, 0, 3), std::vector<uint32_t>(4, kNone));
}

TEST_F(MbbsMpf, DescriptorOneEntryPerSpareWord)
{
    rig.host.OptionSet("Special BB Mark Valid", 1);
    rig.host.OptionSet("Bad Block Marker Offset", 7);
    Parts(kThree);
    auto* s = MakeInit(kId);
    ASSERT_TRUE(s->HasSpecialBBmark());
    const uint16_t* d = s->GetSpecialBBmark();
    std::map<uint32_t, uint16_t> got;
    for (uint32_t k = 0; k < 64; ++k)
        if (d[k] != 0) got[k] = d[k];
    EXPECT_EQ(got, (std::map<uint32_t, uint16_t>{{0, 3}, {7, 3}, {63, 15}}));
    rig.host.OptionErase("Special BB Mark Valid");
    rig.host.OptionErase("Bad Block Marker Offset");
}

}  // namespace
