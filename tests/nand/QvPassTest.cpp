// Program and verify through the streaming path (streaming FPGA build, kind-4 windows over the
// host's mass storage): pages taken from the stream alone, the stream's position and levels, a
// first pass consuming its whole window (also with no socket left, a shorter range or an abort),
// repeated windows, per-socket pages with standard cycles, blocks left out of the job, and the
// schemes the stream cannot serve.
#include <gtest/gtest.h>

#include <cstdio>

#include "SmRig.h"

namespace smtest {
namespace {

using AlgorithmTypes::PROGRAM;
using AlgorithmTypes::VERIFY;
using Data = MassStorage::WindowData;

constexpr uint64_t kPreload = 0x2000;  // what the host preloads before a run

TEST(QvProgram, WindowsAreProgrammedAndVerifiedFromTheStreamAlone)
{
    SmJob j(kStreaming, 4, 4, {{{}, {2}, {4}, {1, 3}}});
    j.r.Start();
    auto& ms = *j.ms;
    auto& io = j.r.board().MassStorage();
    io.CountersClear();
    io.CountedCrcReset();
    // Scratch windows read 0: whatever the devices get came through the stream.
    ASSERT_EQ(j.Program(j.Window(0, 2, Data::Scratch)), 0);
    ASSERT_EQ(j.Program(j.Window(2, 2, Data::Scratch)), 0);
    j.ExpectImageOnAll(4);
    EXPECT_EQ(j.Machine().programs, 4u * kPages);
    EXPECT_EQ(j.Machine().streamBytes, 4u * kBlockBytes);
    EXPECT_EQ(io.CountersGet().countedBytes, 4u * kBlockBytes);
    EXPECT_EQ(io.CountedCrc(), Crc32(j.r.host().Image().data(), 4 * kBlockBytes));
    // Each run tells the host how far it loaded: the window's end, less the preload.
    const std::vector<uint64_t> want = {2 * kBlockBytes - kPreload, 4 * kBlockBytes - kPreload};
    EXPECT_EQ(ms.Reports(), want);
    EXPECT_EQ(ms.Seeks(), 1);  // the first window starts where the stream stands
    EXPECT_TRUE(EngineRig::DebugHas("StdNand::PV_QV runs blk 2 to 3\n"));
    EXPECT_TRUE(EngineRig::DebugHas("StdNand::Program_QV() blk 2 to 3\n"));

    EXPECT_EQ(j.Verify(j.Window(0, 2, Data::Scratch)), 0);
    EXPECT_EQ(j.Verify(j.Window(2, 2, Data::Scratch)), 0);
    EXPECT_EQ(j.Machine().compares, 4u * kPages);
    EXPECT_TRUE(j.r.host().FailReports().empty());
    ASSERT_FALSE(j.r.PowerDown());
    j.NoProtocolErrors();
}

TEST(QvProgram, RepeatedWindowStreamsAgainWithoutSeekAndEndsWhenNoSocketIsLeft)
{
    SmJob j(kStreaming, 4, 2);
    j.r.Start();
    auto& ms = *j.ms;
    ASSERT_EQ(j.Program(0, 2), 0);
    const int seeks = ms.Seeks();
    const uint64_t counted = j.r.board().MassStorage().CountersGet().countedBytes;

    // Same window again: no seek, no byte counts, and the host preloaded the other half of the
    // page RAM, so the machine starts at 0x2000.
    j.r.board().Machine().TraceClear();
    EXPECT_EQ(j.Verify(0, 2), 0);
    EXPECT_EQ(ms.Seeks(), seeks);
    EXPECT_EQ(j.r.board().MassStorage().CountersGet().countedBytes, counted);
    ASSERT_FALSE(j.r.board().Machine().Trace().empty());
    EXPECT_NE(j.r.board().Machine().Trace().front().find("data at 0x2000 (stream)"), std::string::npos)
        << j.r.board().Machine().Trace().front();
    EXPECT_FALSE(EngineRig::DebugHas("StdNand::PV_QV: runnning Seek\n"));

    // Once more, with every socket failing page 2 of block 0: this is not a first pass, so the
    // run ends with the failure code right there.
    for (int d = 0; d < 4; ++d) j.r.dev(d).Faults().readFlips = {{2, 9, 0x80}};
    const uint64_t compares = j.Machine().compares;
    EXPECT_EQ(j.Verify(0, 2), 11);
    EXPECT_EQ(j.Machine().compares - compares, 3u);  // page 2's result comes before page 3 starts
    const auto rep = j.r.Reports(VERIFY);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0xF);
    EXPECT_EQ(rep[0].address, 2u);
    EXPECT_TRUE(EngineRig::DebugHas("Prog/Verify fail @ blk 0, page 2\n"));
    j.NoProtocolErrors();  // the host's check of the reported position included
}

TEST(QvProgram, FirstPassConsumesTheWholeWindowWhenNoSocketIsLeft)
{
    SmJob j(kStreaming, 4, 3);
    for (int d = 0; d < 4; ++d) j.r.dev(d).Faults().programFail = {{0, 0}};
    j.r.Start();
    auto& io = j.r.board().MassStorage();
    io.CountersClear();
    io.CountedCrcReset();
    EXPECT_EQ(j.Program(0, 3), 6);
    EXPECT_EQ(io.CountersGet().countedBytes, 3u * kBlockBytes);
    EXPECT_EQ(io.CountedCrc(), Crc32(j.r.host().Image().data(), 3 * kBlockBytes));
    ASSERT_FALSE(j.ms->Reports().empty());
    EXPECT_EQ(j.ms->Reports().back(), 3 * kBlockBytes - kPreload);
    const auto rep = j.r.Reports(PROGRAM);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0xF);
    EXPECT_EQ(rep[0].address, 0u);  // the page that failed
    for (int d = 0; d < 4; ++d) {
        AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::DEV_OP_NONE;
        uint64_t address = 1;
        theLM_Phapi.SocketFailStatusGet(d, op, address);
        EXPECT_EQ(op, PROGRAM) << d;
        EXPECT_EQ(address, 0u) << d;
        EXPECT_FALSE(j.r.dev(d).BlockTouched(1)) << d;
    }
    j.NoProtocolErrors();
}

// A first pass that stops early still leaves the stream at the window's end.
TEST(QvProgram, FirstPassThatStopsEarlyDrainsTheRestOfTheWindow)
{
    struct Case {
        const char* what;
        uint32_t progBlocks;  // scheme's programmed range (0: the whole image)
        long abortAt;         // SysEvtChk call that answers abort (0: none)
        int result;
        const char* drained;  // debug line of the drain
        uint32_t programmed;  // blocks that got data
    };
    const Case cases[] = {
        {"range cut by the scheme", 1, 0, 0, "StdNand::Program_QV() blk 1 to 2 - Calc CRC\n", 1},
        {"abort before the first block", 0, 1, 6, "StdNand::Program_QV() blk 0 to 2 - Calc CRC\n", 0},
        {"abort at the first block", 0, 2, 1, "StdNand::Program_QV() blk 0 to 2 - Calc CRC\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmJob j(kStreaming, 4, 3);
        SmScheme::cfg.progBlocks = c.progBlocks;
        j.r.Start();
        auto& io = j.r.board().MassStorage();
        io.CountersClear();
        io.CountedCrcReset();
        ImagePageInfo w = j.Window(0, 3);
        sim::ose::DebugClear();
        if (c.abortAt != 0) j.r.host().AbortAfter(c.abortAt);
        EXPECT_EQ(j.r.Op([&] { return j.r.alg->Program(w); }), c.result);
        j.r.host().AbortAfter(0);
        EXPECT_TRUE(EngineRig::DebugHas(c.drained));
        EXPECT_EQ(io.CountersGet().countedBytes, 3u * kBlockBytes);
        EXPECT_EQ(io.CountedCrc(), Crc32(j.r.host().Image().data(), 3 * kBlockBytes));
        EXPECT_EQ(j.ms->Reports().back(), 3 * kBlockBytes - kPreload);
        for (int d = 0; d < 4; ++d)
            for (uint32_t b = 0; b < 3; ++b)
                EXPECT_EQ(j.r.dev(d).BlockTouched(b), b < c.programmed) << d << " " << b;
        j.NoProtocolErrors();
    }
}

TEST(QvProgram, PerSocketPageGoesOutWithStandardCyclesBetweenStreamedPages)
{
    SmJob j(kStreaming, 4, 3, {{{}, {1}, {}, {}}});
    SmScheme::cfg.perSocket = {{1, 10}};
    j.r.dev(3).Faults().programFail = {{j.Target(3, 1), 10}};
    j.r.Start();
    auto& io = j.r.board().MassStorage();
    io.CountersClear();
    const size_t buffers = j.r.host().LiveHostBuffers();
    ASSERT_EQ(j.Program(0, 3), 0);
    EXPECT_EQ(j.r.host().LiveHostBuffers(), buffers);  // the probe window went back
    // The page's stream bytes are passed over; every other page takes its own.
    EXPECT_EQ(io.CountersGet().countedBytes, 3u * kBlockBytes - kPageBytes);
    EXPECT_EQ(j.Machine().programs, 3u * kPages - 1);
    const auto rep = j.r.Reports(PROGRAM);
    ASSERT_EQ(rep.size(), 1u);  // the standard cycles' own status
    EXPECT_EQ(rep[0].mask, 0x8);
    EXPECT_EQ(rep[0].address, (1u << 12) | 10u);
    for (int d : {0, 1, 2}) {
        EXPECT_EQ(j.r.DevPage(d, j.Target(d, 1), 10), SmScheme::Generated(1, 10, d)) << d;
        for (uint32_t p : {9u, 11u, 63u})
            EXPECT_EQ(j.r.DevPage(d, j.Target(d, 1), p), j.r.ImagePage(1, p)) << d;
        for (uint32_t n : {0u, 2u}) EXPECT_TRUE(j.Holds(d, n)) << d << " " << n;
    }
    char probe[80];
    std::snprintf(probe, sizeof probe, "blk_idx = #1 page_idx = #10 i = 0x%X\n",
                  unsigned((64 + 10) * kPageBytes));
    EXPECT_TRUE(EngineRig::DebugHas(probe));

    EXPECT_EQ(j.Verify(0, 3), 0);
    EXPECT_TRUE(j.r.Reports(VERIFY).empty());
    j.NoProtocolErrors();
}

TEST(QvProgram, BlockLeftOutOfTheJobKeepsTheStreamOnTheFollowingBlocks)
{
    SmJob j(kStreaming, 4, 3, {{{}, {1}, {}, {}}});
    j.r.Start();
    j.r.host().SectorEnableSet(1, 1, false);
    ASSERT_EQ(j.Program(0, 3), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(j.Holds(d, 0)) << d;
        EXPECT_TRUE(j.Holds(d, 2)) << d;
        EXPECT_FALSE(j.r.dev(d).BlockTouched(j.Target(d, 1))) << d;
    }
    EXPECT_EQ(j.Verify(0, 3), 0);
    EXPECT_TRUE(j.r.host().FailReports().empty());
    j.NoProtocolErrors();
}

TEST(QvProgram, SchemesTheStreamCannotServeAreRefused)
{
    struct Case {
        const char* what;
        void (*setup)(SmSchemeConfig&);
        uint32_t code;
        const char* text;
        const char* debug;  // debug line before the raise (null: none)
    };
    const Case cases[] = {
        {"short page",
         [](SmSchemeConfig& c) {
             c.shortPages = {{0, 3}};
         },
         553, "QV des not support  partial page yet\n", nullptr},
        {"page from the scheme's memory",
         [](SmSchemeConfig& c) {
             c.ownCopy = {{0, 3}};
         },
         553, "buf_p != data_pp[0]", "This special BBM might can't run with QV\n"},
        {"per-socket page the scheme does not fill",
         [](SmSchemeConfig& c) {
             c.perSocket = {{0, 3}};
             c.fillWindow = false;
         },
         552, "QV not compatible with this BBM\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmJob j(kStreaming, 4, 1);
        c.setup(SmScheme::cfg);
        j.r.Start();
        const size_t buffers = j.r.host().LiveHostBuffers();
        ImagePageInfo w = j.Window(0, 1);
        auto e = j.r.host().Call([&] { j.r.alg->Program(w); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, c.code);
        EXPECT_EQ(e->text, c.text);
        EXPECT_EQ(j.r.host().LiveHostBuffers(), buffers);
        if (c.debug != nullptr) {
            EXPECT_TRUE(EngineRig::DebugHas(c.debug));
        }
    }
}

}  // namespace
}  // namespace smtest
