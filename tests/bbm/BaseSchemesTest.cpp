// Base schemes None, Skip Bad Blocks and Qualcomm MSM6100 style, and the linear skip they share.
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/LinearSkip.h"
#include "tests/bbm/BbmTestSupport.h"

using bbmtest::BadLists;
using bbmtest::Scan;

namespace {

std::vector<BadBlockMgr::BadBlkTable> List(const std::vector<uint32_t>& blocks)
{
    std::vector<BadBlockMgr::BadBlkTable> l;
    for (uint32_t b : blocks) l.push_back({b, 0});
    return l;
}

TEST(LinearSkip, TheNthGoodBlockCountedFromTheStart)
{
    struct Case {
        std::vector<uint32_t> bad;
        uint32_t start, block, want;
    };
    for (Case c :
         {Case{{3, 4, 10}, 0, 2, 2}, Case{{3, 4, 10}, 0, 3, 5}, Case{{3, 4, 10}, 0, 5, 7},
          Case{{3, 4, 10}, 0, 8, 11}, Case{{10, 4, 3}, 0, 8, 11},  // any order
          Case{{3, 4, 10}, 4, 3, 3},                               // bad, but below the start
          Case{{3, 4, 10}, 4, 4, 5}, Case{{}, 0, 7, 7}, Case{{0xFFFFFFFFu}, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        const auto l = List(c.bad);
        EXPECT_EQ(LinearSkip(c.block, l.data(), uint32_t(l.size()), c.start), c.want)
            << "block " << c.block << " start " << c.start;
    }
    EXPECT_EQ(LinearSkip(5, nullptr, 3, 0), 5u);
}

TEST(LinearSkip, AgreesWithCountingGoodBlocks)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::set<uint32_t> bad;
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) bad.insert(rng() % 120);
        std::vector<uint32_t> order(bad.begin(), bad.end());
        std::shuffle(order.begin(), order.end(), rng);
        const auto l = List(order);
        const uint32_t start = rng() % 20;
        for (uint32_t block = 0; block < 100; ++block) {
            uint32_t want = block;
            if (block >= start) {  // the (block - start + 1)-th good block at or after start
                uint32_t good = 0;
                for (want = start;; ++want)
                    if (!bad.count(want) && ++good == block - start + 1) break;
            }
            ASSERT_EQ(LinearSkip(block, l.data(), uint32_t(l.size()), start), want)
                << "round " << round << " block " << block << " start " << start;
        }
    }
}

class BaseSchemes : public bbmtest::SchemeTest {};

TEST_F(BaseSchemes, NoneMapsEveryBlockToItselfAndChecksNothing)
{
    params.img_blocks = 3000;
    auto* s = Build<BBMgr_None>(&BBMgr_None::Construct);
    NoRaise([&] { s->Initialize(); });
    BadLists bad;
    bad[0] = {0, 5};
    EXPECT_FALSE(Scan(*s, bad));
    EXPECT_TRUE(rig.host.FailReports().empty());  // block 0 bad is not a finding here
    uint32_t phys[4] = {};
    s->BlockNumTranslate(5, phys);
    for (uint32_t p : phys) EXPECT_EQ(p, 5u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s->NumBlocksReadGet(), 3000u);
    sim::ose::DebugClear();
    Destroy();
    EXPECT_EQ(sim::ose::DebugOutput(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}

TEST_F(BaseSchemes, NoneMarkerOffsetOption)
{
    struct Case {
        uint32_t mainWords;
        std::optional<uint32_t> option;
        uint32_t offset;  // expected
        bool raises;
    };
    for (Case c : {Case{2048, 1u, 48, false}, Case{2048, 2u, 0, false}, Case{2048, std::nullopt, 0, false},
                   Case{1024, 0u, 0, false}, Case{1024, 1u, 0, true}}) {
        params.main_words = c.mainWords;
        if (c.option)
            rig.host.OptionSet("Bad Block Marker Offset", *c.option);
        else
            rig.host.OptionErase("Bad Block Marker Offset");
        Destroy();
        auto e = rig.host.Call([&] { mgr = BBMgr_None::Construct(&params); });
        EXPECT_EQ(e.has_value(), c.raises);
        if (e) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, "BBMgr_None");
            EXPECT_EQ(e->text, "Invalid setting for \"BB Marker Offset\"");
            EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);  // the raising constructor gave its block back
        } else {
            EXPECT_EQ(mgr->GetBadBlockMarkOffset(), c.offset);
        }
    }
}

TEST_F(BaseSchemes, SkipTranslatesPerSocketList)
{
    auto* s = Build<BBMgr_Skip>(&BBMgr_Skip::Construct);
    NoRaise([&] { s->Initialize(); });
    BadLists bad;
    bad[1] = {3, 4, 10};
    bad[3] = {0 + 1};
    Scan(*s, bad);
    struct Case {
        uint32_t block;
        uint32_t want[4];
    };
    for (Case c :
         {Case{2, {2, 2, 2, 3}}, Case{3, {3, 5, 3, 4}}, Case{5, {5, 7, 5, 6}}, Case{8, {8, 11, 8, 9}}}) {
        uint32_t phys[4] = {};
        s->BlockNumTranslate(c.block, phys);
        for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], c.want[d]) << "block " << c.block << " DUT " << d;
    }
    uint32_t phys[4] = {};
    s->BlockNumTranslate(3, phys, 4);  // from start 4: block 3 is below it
    EXPECT_EQ(phys[1], 3u);
    s->BlockNumTranslate(4, phys, 4);
    EXPECT_EQ(phys[1], 5u);
    EXPECT_EQ(s->NumBlocksProgGet(), 1968u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1968u);
    params.img_blocks = 1000;
    s = Build<BBMgr_Skip>(&BBMgr_Skip::Construct);
    EXPECT_EQ(s->NumBlocksProgGet(), 1000u);
}

TEST_F(BaseSchemes, OnlyListedBadBlocksAreSkipped)
{
    params.blk_bad_max = 2;
    auto* s = Build<BBMgr_Skip>(&BBMgr_Skip::Construct);
    NoRaise([&] { s->Initialize(); });
    s->NewDevicesNotify();
    for (uint32_t b : {1u, 2u, 3u, 4u})
        s->ReportBadBlock(0x1, b);  // 3 listed (max + 1), block 4 only counted
    uint32_t phys[4] = {};
    s->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[0], 4u);
}

TEST_F(BaseSchemes, TranslationPastTheDeviceEnd)
{
    auto* s = Build<BBMgr_Skip>(&BBMgr_Skip::Construct);
    NoRaise([&] { s->Initialize(); });
    BadLists bad;
    bad[2] = {2040, 2041};
    Scan(*s, bad);
    ActiveSet(0xB);  // DUT 2 not active
    uint32_t phys[4] = {};
    // The Skip scheme refuses on any socket, active or not.
    auto e = Raised([&] { s->BlockNumTranslate(2046, phys); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_Skip");
    EXPECT_FALSE(e.has_text);
    // The framework's skip ignores an inactive socket and returns its value unchanged.
    NoRaise([&] { s->BlockNumTranslate_Skip(2046, phys, 0); });
    EXPECT_EQ(phys[2], 2048u);
    EXPECT_EQ(phys[0], 2046u);
    ActiveSet(0xF);
    e = Raised([&] { s->BlockNumTranslate_Skip(2046, phys, 0); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BadBlockMgr");
    NoRaise([&] { s->BlockNumTranslate(2045, phys); });
    EXPECT_EQ(phys[2], 2047u);
}

TEST_F(BaseSchemes, QualcommBehavesAsSkip)
{
    auto* q = Build<BBMgr_Qualcomm>(&BBMgr_Qualcomm::Construct);
    NoRaise([&] { q->Initialize(); });
    BadLists bad;
    bad[0] = {0};
    bad[1] = {3, 4, 10};
    rig.host.EventLogClear();
    Scan(*q, bad);
    // The base checks still apply: block 0 bad fails that socket.
    EXPECT_NE(std::find(Log().begin(), Log().end(), "Block 0 is bad on Skt4"), Log().end());
    q->NewImageDataNotify();
    uint32_t phys[4] = {};
    q->BlockNumTranslate(8, phys);
    EXPECT_EQ(phys[1], 11u);
    EXPECT_EQ(phys[0], 9u);
    EXPECT_EQ(q->NumBlocksProgGet(), 1968u);
}

}  // namespace
