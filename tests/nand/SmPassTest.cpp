// Program and verify on the accelerated FPGA builds' state machine: pages programmed and compared
// by the machine from alternating page buffers, failures per socket (with the page about to be
// written, or the compared page), per-socket pages with standard cycles in between, the verify
// level, the verify left to the program pass, and bit-error budgets judged from the machine's
// counts.
#include <gtest/gtest.h>

#include "SmRig.h"

namespace smtest {
namespace {

using AlgorithmTypes::PROGRAM;
using AlgorithmTypes::VERIFY;
using sim::board::NandFaults;

// Machine starts that use address set 1 and 2 in turn, as many as given.
std::vector<int> Alternating(size_t n)
{
    std::vector<int> v;
    for (size_t i = 0; i < n; ++i) v.push_back(int(i % 2) + 1);
    return v;
}

TEST(SmProgram, EveryPageGoesThroughTheMachineFromAlternatingBuffers)
{
    // Revision 4 has its own second buffer RAM; older builds keep both buffers in the first one.
    for (auto [version, revision] : {std::pair<uint16_t, uint8_t>{kAccelerated, 4}, {0xF110, 3}}) {
        SCOPED_TRACE(testing::Message() << std::hex << version << " rev " << int(revision));
        SmJob j(version, revision, 4, {{{1}, {}, {2, 4}, {3}}});
        j.r.Start();
        ASSERT_EQ(j.Program(0, 2), 0);
        ASSERT_EQ(j.Program(2, 2), 0);
        j.ExpectImageOnAll(4);
        EXPECT_EQ(j.Machine().programs, 4u * kPages);
        EXPECT_EQ(j.Machine().verifyAfterProgram, 0u);
        EXPECT_EQ(j.AddressSets(), Alternating(4 * kPages));
        EXPECT_FALSE(j.r.dev(0).BlockTouched(1));
        EXPECT_FALSE(j.r.dev(2).BlockTouched(2));
        EXPECT_FALSE(j.r.dev(2).BlockTouched(4));
        EXPECT_FALSE(j.r.dev(3).BlockTouched(3));

        j.r.board().Machine().TraceClear();
        EXPECT_EQ(j.Verify(0, 4), 0);
        EXPECT_EQ(j.Machine().compares, 4u * kPages);
        EXPECT_EQ(j.AddressSets(), Alternating(4 * kPages));
        EXPECT_TRUE(j.r.host().FailReports().empty());
        EXPECT_TRUE(EngineRig::DebugHas("StdNand::Program_SM() blk 2 to 3\n"));
        EXPECT_TRUE(EngineRig::DebugHas("StdNand::Verify_SM() blk 0 to 3\n"));
        ASSERT_FALSE(j.r.PowerDown());
        j.NoProtocolErrors();
    }
}

TEST(SmProgram, FailingSocketIsReportedWithThePageAboutToBeWrittenAndLeaves)
{
    struct Case {
        uint32_t page;      // failing page of logical block 1
        uint32_t reported;  // page field of the report
    };
    for (const Case c : {Case{5, 6}, Case{63, 64}}) {
        SCOPED_TRACE(c.page);
        SmJob j(kAccelerated, 4, 3, {{{}, {}, {1}, {}}});
        j.r.dev(2).Faults().programFail = {{j.Target(2, 1), int(c.page)}};
        j.r.Start();
        ASSERT_EQ(j.Program(0, 3), 0);
        const auto rep = j.r.Reports(PROGRAM);
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].mask, 0x4);
        EXPECT_EQ(rep[0].address, (1u << 12) | c.reported);
        EXPECT_EQ(rep[0].data, 0xC0);
        EXPECT_EQ(j.r.host().SocketStatusGet(2), SKT_DISABLE);
        // The platform layer's record names the failure too.
        AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_NONE;
        uint64_t address = 0;
        theLM_Phapi.SocketFailStatusGet(2, op, address);
        EXPECT_EQ(op, PROGRAM);
        EXPECT_EQ(address, (1u << 12) | c.reported);
        for (int d : {0, 1, 3})
            for (uint32_t n = 0; n < 3; ++n) EXPECT_TRUE(j.Holds(d, n)) << d << " " << n;
        EXPECT_FALSE(j.r.dev(2).BlockTouched(j.Target(2, 2)));  // it left the job
        EXPECT_EQ(j.Verify(0, 3), 0);
        EXPECT_TRUE(j.r.Reports(VERIFY).empty());
        j.NoProtocolErrors();
    }
}

// A machine that never finishes counts every socket as failed, a socket that stays busy only
// itself; either way only socket bits reach the host and the failure records.
TEST(SmProgram, MachineAndSocketTimeOutsReportOnlySocketBits)
{
    {
        SmJob j(kAccelerated, 4, 1);
        j.r.Start();
        j.r.board().Machine().Faults().hang = true;
        EXPECT_EQ(j.Program(0, 1), 6);
        const auto rep = j.r.Reports(PROGRAM);
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].mask, 0x0F);
        EXPECT_EQ(rep[0].address, 1u);  // page 0 collected before page 1 starts
        EXPECT_TRUE(EngineRig::DebugHas("ProgData_GetResult: SM timeout\n"));
    }
    {
        SmJob j(kAccelerated, 4, 2);
        j.r.dev(1).Faults().stuckBusy = sim::board::kBusyProgram;
        j.r.dev(1).Faults().stuckBusyBlock = 1;
        j.r.Start();
        EXPECT_EQ(j.Program(0, 2), 0);
        const auto rep = j.r.Reports(PROGRAM);
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].mask, 0x02);  // not 0x22: the time-out mark stays with the engine
        EXPECT_EQ(rep[0].address, (1u << 12) | 1u);
        EXPECT_TRUE(EngineRig::DebugHas("ProgData_GetResult: DUT timeout, mask 0x2\n"));
        for (int d : {0, 2, 3}) EXPECT_TRUE(j.Holds(d, 1)) << d;
    }
}

TEST(SmProgram, PerSocketPageUsesStandardCyclesAndItsStatusIsChecked)
{
    SmJob j(kAccelerated, 4, 3, {{{5}, {}, {}, {2}}});
    SmScheme::cfg.perSocket = {{1, 10}};
    // DUT 3's per-socket page fails: the standard cycles' status must catch it.
    j.r.dev(3).Faults().programFail = {{j.Target(3, 1), 10}};
    j.r.Start();
    ASSERT_EQ(j.Program(0, 3), 0);

    const auto rep = j.r.Reports(PROGRAM);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x8);
    EXPECT_EQ(rep[0].address, (1u << 12) | 10u);
    EXPECT_EQ(j.r.host().SocketStatusGet(1), SKT_DISABLE);
    for (int d : {0, 1, 2}) {
        EXPECT_EQ(j.r.DevPage(d, j.Target(d, 1), 10), SmScheme::Generated(1, 10, d)) << d;
        for (uint32_t p : {9u, 11u}) EXPECT_EQ(j.r.DevPage(d, j.Target(d, 1), p), j.r.ImagePage(1, p)) << d;
        for (uint32_t n : {0u, 2u}) EXPECT_TRUE(j.Holds(d, n)) << d << " " << n;
    }
    // One page of the window went out with standard cycles; the page after it took the other
    // buffer than the per-socket page, so the machine's address sets keep alternating by page.
    EXPECT_EQ(j.Machine().programs, 3u * kPages - 1);
    std::vector<int> sets;
    for (uint32_t k = 0; k < 3 * kPages; ++k)
        if (k != kPages + 10) sets.push_back(int(k % 2) + 1);
    EXPECT_EQ(j.AddressSets(), sets);

    EXPECT_EQ(j.Verify(0, 3), 0);
    EXPECT_TRUE(j.r.Reports(VERIFY).empty());
    EXPECT_EQ(j.Machine().compares, 3u * kPages - 1);
    j.NoProtocolErrors();
}

TEST(SmVerify, VerifyLevelLimitsThePagesAndAMismatchNamesItsOwnPage)
{
    struct Case {
        uint32_t level;  // option value
        uint32_t pages;  // pages compared per block
    };
    for (const Case c : {Case{10, 6}, Case{25, 16}, Case{100, 64}}) {
        SCOPED_TRACE(c.level);
        SmJob j(kAccelerated, 4, 2);
        j.r.host().OptionSet("Verify Level", c.level);
        j.r.Start();
        ASSERT_EQ(j.Program(0, 2), 0);
        // The last compared page of block 1 differs on DUT 0: collected after the page loop.
        j.r.dev(0).Faults().readFlips = {{1 * kPages + c.pages - 1, 100, 0xFF}};
        EXPECT_EQ(j.Verify(0, 2), 0);
        EXPECT_EQ(j.Machine().compares, 2u * c.pages);
        const auto rep = j.r.Reports(VERIFY);
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].mask, 0x1);
        EXPECT_EQ(rep[0].address, (1u << 12) | (c.pages - 1));
        char line[80];
        std::snprintf(line, sizeof line, "Verify fail, blk 1, page %u\n", unsigned(c.pages - 1));
        EXPECT_TRUE(EngineRig::DebugHas(line));
        std::snprintf(line, sizeof line,
                      "StdNand::Verify_SM() - Verifying %u device pages per device block\n",
                      unsigned(c.pages));
        EXPECT_EQ(EngineRig::DebugHas(line), c.pages != kPages);
        j.NoProtocolErrors();
    }
}

TEST(SmVerify, ProgramWithInterleavedVerifyLeavesOutTheSeparateVerify)
{
    SmJob j(kAccelerated, 4, 2);
    j.r.host().OptionSet("Verify After Programming", 1);
    j.r.Start();
    ASSERT_EQ(j.Program(0, 2), 0);
    EXPECT_EQ(j.Machine().verifyAfterProgram, 2u * kPages);
    j.ExpectImageOnAll(2);
    j.r.host().CurrentDevOpSet(AlgorithmTypes::PROG_VERIFY_PRE_SEC);
    EXPECT_EQ(j.Verify(0, 2), 0);
    EXPECT_EQ(j.Machine().compares, 0u);
    EXPECT_TRUE(EngineRig::DebugHas("Verify After Programming - Skip separate Verify\n"));
    // A stand-alone verify still compares.
    j.r.host().CurrentDevOpSet(AlgorithmTypes::VERIFY);
    EXPECT_EQ(j.Verify(0, 2), 0);
    EXPECT_EQ(j.Machine().compares, 2u * kPages);
}

// The read-back of the program pass fails a socket whose page does not take the data.
TEST(SmVerify, InterleavedReadBackMismatchFailsTheProgram)
{
    SmJob k(kAccelerated, 4, 1);
    k.r.host().OptionSet("Verify After Programming", 1);
    k.r.dev(1).Faults().readFlips = {{4, 7, 0x01}};
    k.r.Start();
    EXPECT_EQ(k.Program(0, 1), 0);
    const auto rep = k.r.Reports(PROGRAM);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x2);
    EXPECT_EQ(rep[0].address, 5u);
}

// Page budget 2, block allowance 1: the machine's counts are judged per socket and charged once.
TEST(SmVerify, BitErrorsAreJudgedAgainstPageAndBlockBudgetsOncePerPage)
{
    SmJob j(kAccelerated, 4, 1);
    j.r.host().OptionSet("Error bits allowed in one page", 2);
    SmScheme::cfg.errorBitsInBlock = 1;
    SmScheme::cfg.perSocket = {{0, 10}};
    j.r.Start();
    ASSERT_EQ(j.Program(0, 1), 0);
    auto& f0 = j.r.dev(0).Faults().readFlips;
    f0 = {{3, 10, 0x01}};                             // one bit: within both budgets
    j.r.dev(1).Faults().readFlips = {{3, 10, 0x07}};  // three bits: over the page budget
    // One bit on page 9, then the per-socket page: page 9's counts must not be charged twice.
    j.r.dev(2).Faults().readFlips = {{9, 10, 0x01}};
    j.r.dev(3).Faults().readFlips = {{3, 10, 0x01}, {20, 5, 0x01}};  // the second is over the block
    EXPECT_EQ(j.Verify(0, 1), 0);

    const auto rep = j.r.Reports(VERIFY);
    ASSERT_EQ(rep.size(), 2u);
    EXPECT_EQ(rep[0].mask, 0x2);
    EXPECT_EQ(rep[0].address, 3u);
    EXPECT_EQ(rep[1].mask, 0x8);
    EXPECT_EQ(rep[1].address, 20u);
    EXPECT_EQ(j.r.host().SocketStatusGet(4), SKT_ENABLE);  // DUT 0
    EXPECT_EQ(j.r.host().SocketStatusGet(2), SKT_ENABLE);  // DUT 2
    EXPECT_TRUE(j.r.EventLogHas("Verify blk 0 page 3 - fail Skt3 (3 bit-errors) - PageErrorBitsAllowed 2"));
    EXPECT_TRUE(j.r.EventLogHas("fail Skt1 (1 bit-errors, only 0 bit-errors left allowed"));
    EXPECT_TRUE(EngineRig::DebugHas("Verify blk 0 page 9 - pass Skt2 (1 bit-errors)\n"));
    j.NoProtocolErrors();
}

}  // namespace
}  // namespace smtest
