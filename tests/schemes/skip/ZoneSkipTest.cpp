// Zone skip schemes: 1000 logical blocks per 1024-block zone, zone 0 taking one more in the first
// scheme; bad blocks shift only their own zone, and a zone holding more bad blocks than it may
// fails its socket.
#include <string>
#include <vector>

#include "SkipPlacementSupport.h"

using bbmtest::BadLists;
using bbmtest::Range;
using skip_placement::Phys;

namespace {

constexpr int kZone = 21;   // "1000 Logical Block Skip"
constexpr int kZone2 = 54;  // "1000 Logical Block Skip 2.0"

class ZoneSkip : public skip_placement::Skip1Test {};

TEST_F(ZoneSkip, Placement)
{
    struct Case {
        int id;
        BadLists bad;
        std::vector<std::pair<uint32_t, Phys>> map;
    };
    BadLists none;
    BadLists b5;
    b5[0] = {5};
    BadLists b1030;
    b1030[2] = {1030};
    BadLists z1full;  // 22 bad blocks at the start of zone 1
    z1full[1] = Range(1024, 1045);
    BadLists z1full54;  // 24 bad blocks in zone 1, 1 in zone 0
    z1full54[3] = Range(2000, 2023);
    z1full54[3].insert(z1full54[3].begin(), 999);
    const Case cases[] = {
        {kZone,
         none,
         {{0, {0, 0, 0, 0}},
          {1000, {1000, 1000, 1000, 1000}},
          {1001, {1024, 1024, 1024, 1024}},
          {2000, {2023, 2023, 2023, 2023}}}},
        {kZone,
         b5,
         {{4, {4, 4, 4, 4}},
          {5, {6, 5, 5, 5}},
          {1000, {1001, 1000, 1000, 1000}},
          {1001, {1024, 1024, 1024, 1024}}}},
        {kZone, b1030, {{1006, {1029, 1029, 1029, 1029}}, {1007, {1030, 1030, 1031, 1030}}}},
        {kZone,
         z1full,
         {{1000, {1000, 1000, 1000, 1000}},
          {1001, {1024, 1046, 1024, 1024}},
          {2000, {2023, 2045, 2023, 2023}}}},
        {kZone2,
         none,
         {{999, {999, 999, 999, 999}}, {1000, {1024, 1024, 1024, 1024}}, {1999, {2023, 2023, 2023, 2023}}}},
        {kZone2,
         z1full54,
         {{998, {998, 998, 998, 998}},
          {999, {999, 999, 999, 1000}},
          {1000, {1024, 1024, 1024, 1024}},
          {1976, {2000, 2000, 2000, 2024}},
          {1999, {2023, 2023, 2023, 2047}}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(InitScan(c.id, c.bad));
        EXPECT_TRUE(rig.host.FailReports().empty()) << c.id;
        for (const auto& [block, want] : c.map)
            EXPECT_EQ(Translate(block), want) << c.id << " block " << block;
    }
}

TEST_F(ZoneSkip, Counts)
{
    Init(kZone);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2001u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 2001u);
    Init(kZone2);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2000u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 2000u);
    params.img_blocks = 1500;
    Init(kZone);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1500u);
}

TEST_F(ZoneSkip, AZoneWithTooManyBadBlocksFailsItsSocket)
{
    struct Case {
        int id;
        BadLists bad;
        std::vector<std::string> log;
        std::vector<uint8_t> masks;
    };
    BadLists z1of23;  // DUT 1: 23 in zone 1
    z1of23[1] = Range(1030, 1052);
    BadLists z0and1;  // 31 in zone 0 and 1 in zone 1: the first zone found is reported
    z0and1[0] = Range(10, 40);
    z0and1[0].push_back(1030);
    BadLists z1of24;
    z1of24[3] = Range(1030, 1053);
    BadLists z1of25;
    z1of25[3] = Range(1030, 1054);
    const Case cases[] = {
        {kZone, z1of23, {"Too many bad blocks in DUT2 (Zone 1: 23 blks)"}, {0x2}},
        {kZone, z0and1, {"Too many bad blocks in DUT1 (Zone 0: 31 blks)"}, {0x1}},
        {kZone, z1of24, {"Too many bad blocks in DUT4 (Zone 1: 24 blks)"}, {0x8}},
        {kZone2, z1of24, {}, {}},  // the zone's 24 spare blocks hold them
        {kZone2, z1of25, {"Too many bad blocks in DUT4 (Zone 1: 25 blks)"}, {0x8}},
        {kZone2, z0and1, {"Too many bad blocks in DUT1 (Zone 0: 31 blks)"}, {0x1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        EXPECT_FALSE(InitScan(c.id, c.bad));
        EXPECT_EQ(Log(), c.log);
        ASSERT_EQ(rig.host.FailReports().size(), c.masks.size());
        for (size_t k = 0; k < c.masks.size(); ++k) {
            const auto& r = rig.host.FailReports()[k];
            EXPECT_EQ(r.mask, c.masks[k]);
            EXPECT_EQ(r.op, AlgorithmTypes::DEV_OP_E(6));
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
        }
    }
    // 22 in a zone are accepted.
    BadLists z1of22;
    z1of22[1] = Range(1030, 1051);
    EXPECT_FALSE(InitScan(kZone, z1of22));
    EXPECT_TRUE(Log().empty());
}

TEST_F(ZoneSkip, TheFrameworkChecksComeFirst)
{
    for (int id : {kZone, kZone2}) {
        BadLists bad;
        bad[2] = Range(0, 30);  // block 0 bad and 31 in zone 0
        EXPECT_FALSE(InitScan(id, bad));
        EXPECT_EQ(Log(), (std::vector<std::string>{"Block 0 is bad on Skt2",
                                                   "Too many bad blocks in DUT3 (Zone 0: 31 blks)"}));
        // A host that leaves no socket stops the power-up after the framework's finding.
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
        rig.host.EventLogClear();
        EXPECT_TRUE(Scan(bad));
        EXPECT_EQ(Log(), std::vector<std::string>{"Block 0 is bad on Skt2"});
        rig.host.SetFailReportPolicy({});
    }
    // ... and after the zone finding.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    BadLists bad;
    bad[1] = Range(1030, 1060);
    EXPECT_TRUE(InitScan(kZone2, bad));
}

TEST_F(ZoneSkip, AFailedSocketCannotEndTheJobOfTheOthers)
{
    struct Case {
        int id;
        BadLists bad;
        uint32_t block;
    };
    BadLists tooMany;  // 81 bad blocks in zone 1: the framework fails the socket
    tooMany[2] = Range(1100, 1180);
    BadLists zoneFull;  // 40 in zone 1: the zone limit fails the socket
    zoneFull[0] = Range(2000, 2039);
    for (Case c : {Case{kZone, tooMany, 2000}, Case{kZone2, tooMany, 1999}, Case{kZone, zoneFull, 2000},
                   Case{kZone2, zoneFull, 1999}}) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        InitScan(c.id, c.bad);
        EXPECT_FALSE(rig.host.FailReports().empty());
        Phys p{};
        NoRaise([&] { p = Translate(c.block); });
        for (int d = 0; d < 4; ++d)
            if (!c.bad[d].empty())
                EXPECT_GE(p[d], 2048u);
            else
                EXPECT_EQ(p[d], 2023u);
        // A new scan starts afresh: until its checks fail the socket again, it is held to the end.
        mgr->NewDevicesNotify();
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : c.bad[d]) mgr->ReportBadBlock(uint16_t(1u << d), b);
        auto e = Raised([&] { Translate(c.block); });
        EXPECT_EQ(e.code, 40u);
    }
}

TEST_F(ZoneSkip, TranslationPastTheDeviceEndOnAnySocket)
{
    struct Case {
        int id;
        uint32_t block;
        const char* file;
    };
    for (Case c : {Case{kZone, 2001, "BBMgr_1000_Logical_Block_Skip"},
                   Case{kZone2, 2000, "BBMgr_1000_Logical_Block_Skip_2"}}) {
        Init(c.id);
        ActiveSet(0x1);
        for (uint32_t block : {c.block, 0xFFFFFFFFu, 0xFFFFFFFFu - 5000}) {  // never wraps to a small block
            auto e = Raised([&] { Translate(block); });
            EXPECT_EQ(e.code, 40u);
            EXPECT_EQ(e.file, c.file);
            EXPECT_FALSE(e.has_text);
        }
    }
}

TEST_F(ZoneSkip, MarkerOffsetOptionOfTheFirstScheme)
{
    struct Case {
        int id;
        uint32_t mainWords;
        std::optional<uint32_t> option;
        uint32_t offset;
        bool raises;
    };
    for (Case c : {Case{kZone, 2048, 1u, 53, false}, Case{kZone, 2048, 0u, 0, false},
                   Case{kZone, 2048, std::nullopt, 0, false}, Case{kZone, 1024, 2u, 0, false},
                   Case{kZone, 1024, 1u, 0, true}, Case{kZone2, 2048, 1u, 0, false}}) {
        params.main_words = c.mainWords;
        if (c.option)
            rig.host.OptionSet("Bad Block Marker Offset", *c.option);
        else
            rig.host.OptionErase("Bad Block Marker Offset");
        Destroy();
        auto e = rig.host.Call([&] { Build(c.id); });
        EXPECT_EQ(e.has_value(), c.raises);
        if (e) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, "BBMgr_1000_Logical_Block_Skip");
            EXPECT_EQ(e->text, "Invalid setting for \"BB Marker Offset\"");
            EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
            mgr = nullptr;
        } else {
            EXPECT_EQ(mgr->GetBadBlockMarkOffset(), c.offset);
        }
    }
}

TEST_F(ZoneSkip, ADeviceWithoutAWholeZoneIsRefused)
{
    params.dev_blocks = 1023;
    params.img_blocks = 1023;
    struct Case {
        int id;
        const char* file;
    };
    for (Case c :
         {Case{kZone, "BBMgr_1000_Logical_Block_Skip"}, Case{kZone2, "BBMgr_1000_Logical_Block_Skip_2"}}) {
        Build(c.id);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.file, c.file);
        EXPECT_EQ(e.text, "Device does not contain the correct number of blocks for this method");
    }
}

TEST_F(ZoneSkip, DestructorTraces)
{
    Init(kZone);
    EXPECT_EQ(DestroyTrace(), "BBMgr_1000_Logical_Block_Skip: dtor\nBadBlockMgr: dtor\n");
    Init(kZone2);
    EXPECT_EQ(DestroyTrace(), "BBMgr_2_1000_LogBlock_Skip: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
