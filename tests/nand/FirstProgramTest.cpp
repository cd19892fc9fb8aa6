// The work of the first program request after power-up: blocks the scheme wants marked bad,
// factory bad blocks filled with zeros, and the scheme's pre-programmed blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EngineRig.h"

namespace nandtest {
namespace {

using sim::board::kPageProgrammed;

TEST(FirstProgram, BlocksToMarkBadAreWrittenOnTheirSocketOnly)
{
    EngineRig r(kTestSchemeId);
    r.FactoryBad(0, {3});
    TestScheme::cfg.markResult = 0;
    TestScheme::cfg.markPages = 2;
    TestScheme::cfg.markBad[0] = {20, 3};  // 3 is bad already: left alone
    TestScheme::cfg.markBad[2] = {21};
    r.ImageSet(2);
    r.Start();
    // The blocks to mark count as bad from power-up on.
    EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[20], 0x1);
    EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[21], 0x4);
    EXPECT_NE(std::find(TestScheme::calls.begin(), TestScheme::calls.end(), "bad 20 1"),
              TestScheme::calls.end());
    ASSERT_EQ(r.Program(0, 1), 0);
    auto page = r.DevPage(0, 20, 1);
    EXPECT_EQ(page[0], 0x00);
    EXPECT_EQ(page[kMarkColumn], 0x00);
    EXPECT_EQ(page[100], 0xFF);
    EXPECT_FALSE(r.dev(0).PageErased(20 * kPages));
    EXPECT_TRUE(r.dev(0).PageErased(20 * kPages + 2));
    EXPECT_FALSE(r.dev(2).PageErased(21 * kPages));
    for (int d : {1, 2, 3}) EXPECT_FALSE(r.dev(d).BlockTouched(20)) << d;
    for (int d : {0, 1, 3}) EXPECT_FALSE(r.dev(d).BlockTouched(21)) << d;
    EXPECT_FALSE(r.dev(0).BlockTouched(3));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_ENABLE);
    EXPECT_TRUE(EngineRig::DebugHas("DUT0-20, DUT2-21, "));

    // Only the first request marks.
    const uint32_t programs = uint32_t(r.dev(0).Counters().programs);
    ASSERT_EQ(r.Program(1, 1), 0);
    EXPECT_EQ(r.dev(0).Counters().programs - programs, 64u);
    // The re-scan finds the marks where the power-up table has them: no mismatch.
    ASSERT_FALSE(r.PowerDown());
    EXPECT_TRUE(r.host().FailReports().empty());
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(FirstProgram, BadBlocksFilledWithZerosOnTheirSocketsOnly)
{
    EngineRig r;
    r.host().OptionSet("Fill bad block with zero", 1);
    r.FactoryBad(1, {7});
    r.FactoryBad(3, {7, 9});
    for (int d = 0; d < 4; ++d) r.dev(d).Config().factoryBadFails = false;
    r.ImageSet(1);
    r.Start();
    ASSERT_EQ(r.Program(0, 1), 0);
    const std::vector<uint8_t> zeros(kPageBytes, 0x00);
    for (uint32_t p : {0u, 1u}) {
        EXPECT_EQ(r.DevPage(1, 7, p), zeros);
        EXPECT_EQ(r.DevPage(3, 7, p), zeros);
        EXPECT_EQ(r.DevPage(3, 9, p), zeros);
    }
    EXPECT_TRUE(r.dev(3).PageErased(7 * kPages + 2));
    for (int d : {0, 2}) EXPECT_FALSE(r.dev(d).BlockTouched(7)) << d;
    EXPECT_FALSE(r.dev(1).BlockTouched(9));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_ENABLE);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

struct PreProgJob {
    EngineRig r{kTestSchemeId};
    PreProgJob()
    {
        TestScheme::cfg.preProg = {{5, {100, 101, 102, 103}}, {6, {110, 110, 110, 110}}};
        r.ImageSet(8);
        r.host().JobStringSet(18, std::to_string(6 * kBlockBytes));  // user data: blocks 0-5
    }
};

TEST(FirstProgram, PreProgrammedBlocksGoWhereTheSchemeSays)
{
    PreProgJob j;
    EngineRig& r = j.r;
    r.Start();
    ASSERT_EQ(r.Program(0, 8), 0);
    // Entry 0: image block 5 on each socket's own block, its sector taken out of the job.
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(r.HoldsBlock(d, 100 + uint32_t(d), 5)) << d;
    EXPECT_FALSE(r.host().SectorEnableGet(1, 5));
    EXPECT_EQ(r.alg->m_PreProgFlags_p[0], 1);
    EXPECT_TRUE(r.dev(0).PageErased(5 * kPages));  // the main pass left logical 5 out
    // Entry 1 lies beyond the user data: programmed with 0xFF, its sector stays in the job.
    EXPECT_TRUE(r.dev(2).PageFlags(110 * kPages) & kPageProgrammed);
    EXPECT_TRUE(r.dev(2).PageErased(110 * kPages));
    EXPECT_TRUE(r.host().SectorEnableGet(1, 6));
    EXPECT_EQ(r.alg->m_PreProgFlags_p[1], 0);
    EXPECT_TRUE(r.HoldsBlock(1, 6, 6));
    EXPECT_TRUE(r.EventLogHas("PreProgVeriBlocks() LogicBlock 5, ImageSize 0xC6000"));
    EXPECT_EQ(r.Verify(0, 8), 0);
    EXPECT_TRUE(r.host().FailReports().empty());
    // The next power-up puts the sector back.
    ASSERT_FALSE(r.PowerDown());
    ASSERT_FALSE(r.PowerUp());
    EXPECT_TRUE(r.host().SectorEnableGet(1, 5));
    EXPECT_EQ(r.alg->m_PreProgFlags_p[0], 0);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

// The scheme's entries are checked against the sector table, the flag array and the device.
TEST(FirstProgram, PreProgrammedEntriesOutOfRangeAreRefusedWith40)
{
    struct Case {
        const char* what;
        std::function<void()> setup;
        uint32_t code;
    };
    const Case cases[] = {
        {"logical block past the sector table",
         [] {
             TestScheme::cfg.preProg = {{2078, {100, 100, 100, 100}}};
         },
         40},
        {"device block past the device",
         [] {
             TestScheme::cfg.preProg = {{2, {100, 2048, 100, 100}}};
         },
         40},
        {"more entries than the job's flags", [] { TestScheme::cfg.preProgCountOverride = 4; }, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreProgJob j;
        EngineRig& r = j.r;
        ASSERT_FALSE(r.Init());
        c.setup();
        // Power-up puts taken-out sectors back and reads the entries already.
        auto e = r.PowerUp();
        if (!e) {
            ImagePageInfo w = r.Window(0, 8);
            e = r.host().Call([&] { r.alg->Program(w); });
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->file, "stdnand");
        for (int d = 0; d < 4; ++d) EXPECT_FALSE(r.dev(d).BlockTouched(100)) << d;
    }
    // A user-data size that is not a decimal number.
    for (const char* bad : {"", "12x", "-5", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        PreProgJob j;
        j.r.host().JobStringSet(18, bad);
        j.r.Start();
        ImagePageInfo w = j.r.Window(0, 8);
        auto e = j.r.host().Call([&] { j.r.alg->Program(w); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
    }
}

TEST(FirstProgram, FailingPreProgrammingIsRepeatedByTheNextRequest)
{
    PreProgJob j;
    EngineRig& r = j.r;
    for (int d = 0; d < 4; ++d) r.dev(d).Faults().programFail = {{100 + uint32_t(d), 3}};
    r.Start();
    EXPECT_EQ(r.Program(0, 8), 6);
    EXPECT_NE(r.alg->m_FirstCallFlags & 0x01, 0);
    EXPECT_TRUE(r.dev(0).PageErased(0));  // no image block was written
}

}  // namespace
}  // namespace nandtest
