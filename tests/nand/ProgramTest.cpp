// Program, verify and read in the standard mode on four model sockets: where each image block
// lands per scheme, bad blocks left untouched, failures reported with their addresses while the
// other sockets go on, free-page skipping, marks in the image, and per-socket page data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "bbm/LinearSkip.h"
#include "sim/host/MassStorage.h"

namespace nandtest {
namespace {

using sim::board::kPageProgrammed;
using sim::board::kPageVerified;

// Device block of logical block n on a socket with the given bad blocks (skip from block 0).
uint32_t SkipTarget(uint32_t n, std::vector<uint32_t> bad)
{
    std::sort(bad.begin(), bad.end());
    uint32_t p = n;
    for (uint32_t b : bad)
        if (b <= p) ++p;
    return p;
}

// A job of `blocks` image blocks on four sockets with the given factory bad blocks.
struct Job {
    EngineRig r;
    std::array<std::vector<uint32_t>, 4> bad;
    uint32_t blocks;
    Job(uint32_t scheme, uint32_t imageBlocks, std::array<std::vector<uint32_t>, 4> badBlocks)
        : r(scheme), bad(std::move(badBlocks)), blocks(imageBlocks)
    {
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : bad[size_t(d)]) r.dev(d).FactoryBadBlockSet(b);
        r.ImageSet(blocks);
    }
    uint32_t Target(int dut, uint32_t n, uint32_t scheme) const
    {
        return scheme == 0 ? n : SkipTarget(n, bad[size_t(dut)]);
    }
};

TEST(Program, SchemesPlaceEveryImageBlockAndLeaveBadBlocksAlone)
{
    for (uint32_t scheme : {0u, 1u}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        // With scheme None the bad blocks lie past the image (it would program them).
        Job j(scheme, 6,
              scheme == 0 ? std::array<std::vector<uint32_t>, 4>{{{10}, {}, {7, 8}, {2040}}}
                          : std::array<std::vector<uint32_t>, 4>{{{1}, {}, {0 + 3, 4}, {5, 7}}});
        j.r.Start();
        ASSERT_EQ(j.r.Program(0, 3), 0);
        ASSERT_EQ(j.r.Program(3, 3), 0);
        for (int d = 0; d < 4; ++d) {
            for (uint32_t n = 0; n < j.blocks; ++n)
                EXPECT_TRUE(j.r.HoldsBlock(d, j.Target(d, n, scheme), n)) << "DUT" << d << " block " << n;
            for (uint32_t b : j.bad[size_t(d)])
                EXPECT_FALSE(j.r.dev(d).BlockTouched(b)) << "DUT" << d << " bad " << b;
        }
        EXPECT_TRUE(j.r.host().FailReports().empty());

        // Verify compares every page of every socket in one pass.
        for (int d = 0; d < 4; ++d) j.r.dev(d).FlagsClear();
        ASSERT_EQ(j.r.Verify(0, 6), 0);
        for (int d = 0; d < 4; ++d)
            for (uint32_t n = 0; n < j.blocks; ++n)
                for (uint32_t p = 0; p < kPages; ++p)
                    ASSERT_TRUE(j.r.dev(d).PageFlags(j.Target(d, n, scheme) * kPages + p) & kPageVerified)
                        << "DUT" << d << " block " << n << " page " << p;

        // Read returns the image from the socket the host selects.
        for (int d = 0; d < 4; ++d) {
            std::vector<uint8_t> back(size_t(6) * kBlockBytes, 0);
            ImagePageInfo w{};
            w.beg_data_p = back.data();
            w.end_data_p = back.data() + back.size() - 1;
            w.sector_num = 0;
            w.num_sectors = 6;
            j.r.host().ReadSocketSet(SocketOf(d));
            ASSERT_EQ(j.r.Op([&] { return j.r.alg->Read(w); }), 0);
            EXPECT_TRUE(back == j.r.host().Image()) << "DUT" << d;
        }
        EXPECT_TRUE(j.r.host().FailReports().empty());
        ASSERT_FALSE(j.r.PowerDown());
        EXPECT_TRUE(j.r.host().FailReports().empty());
        EXPECT_TRUE(j.r.protocolErrors.empty()) << j.r.protocolErrors.front();
    }
}

// On the FPGA builds with the program-and-verify state machine the same job gives the same
// devices: the accelerated build programs from the page buffers, the streaming build streams the
// kind-4 window from the host's mass storage.
TEST(Program, AcceleratedFpgaBuildsProgramAndVerify)
{
    for (uint16_t version : {uint16_t(0xF116), uint16_t(0xF117)}) {
        SCOPED_TRACE(version);
        Job j(1, 2, {{{}, {1}, {}, {}}});
        j.r.board().FpgaVersionSet(version, 4);
        sim::host::MassStorage ms(j.r.host(), j.r.board());
        j.r.Start();
        ImagePageInfo w = version == 0xF117 ? ms.Window(0, 2, kBlockBytes) : j.r.Window(0, 2);
        w.kind = 4;
        ASSERT_EQ(j.r.Op([&] { return j.r.alg->Program(w); }), 0);
        for (int d = 0; d < 4; ++d)
            for (uint32_t n = 0; n < 2; ++n)
                EXPECT_TRUE(j.r.HoldsBlock(d, j.Target(d, n, 1), n)) << d << " " << n;
        EXPECT_EQ(j.r.Op([&] { return j.r.alg->Verify(w); }), 0);
        ASSERT_FALSE(j.r.PowerDown());
        EXPECT_TRUE(j.r.host().FailReports().empty());
        EXPECT_TRUE(j.r.protocolErrors.empty()) << j.r.protocolErrors.front();
    }
}

TEST(Program, FailureOnOneSocketIsReportedWithTheNextPageAndTheOthersPass)
{
    Job j(1, 4, {{{}, {2}, {}, {}}});
    j.r.dev(2).Faults().programFail = {{1, 5}};  // device block 1, page 5 on DUT 2 (socket 2)
    j.r.Start();
    ASSERT_EQ(j.r.Program(0, 4), 0);
    auto rep = j.r.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x4);
    EXPECT_EQ(rep[0].address, (1u << 12) | 6u);  // logical block 1, the page about to be written
    EXPECT_EQ(rep[0].data, 0xC0);                // ready and not write-protected
    EXPECT_EQ(j.r.host().SocketStatusGet(2), SKT_DISABLE);
    for (int d : {0, 1, 3})
        for (uint32_t n = 0; n < 4; ++n)
            EXPECT_TRUE(j.r.HoldsBlock(d, j.Target(d, n, 1), n)) << d << " " << n;
    EXPECT_EQ(j.r.Verify(0, 4), 0);
    EXPECT_EQ(j.r.Reports(AlgorithmTypes::VERIFY).size(), 0u);
    EXPECT_TRUE(j.r.protocolErrors.empty()) << j.r.protocolErrors.front();
}

TEST(Program, LastPageFailureComesFromTheFinalStatusCheck)
{
    Job j(1, 2, {});
    j.r.dev(0).Faults().programFail = {{1, 63}};
    j.r.Start();
    ASSERT_EQ(j.r.Program(0, 2), 0);
    auto rep = j.r.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x1);
    EXPECT_EQ(rep[0].address, 0u);
}

TEST(Program, NoSocketLeftGives6)
{
    Job j(1, 2, {});
    for (int d = 0; d < 4; ++d) j.r.dev(d).Faults().programFail = {{0, 2}};
    j.r.Start();
    EXPECT_EQ(j.r.Program(0, 2), 6);
    auto rep = j.r.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0xF);
    EXPECT_EQ(rep[0].address, 3u);
}

TEST(Program, AbortAndWindowsBeyondTheScheme)
{
    Job j(1, 4, {});
    j.r.Start();
    j.r.host().AbortAfter(3);  // the third block's abort check
    EXPECT_EQ(j.r.Program(0, 4), 1);
    // The abort's reset may cut the last page of block 1 short; block 2 is never started.
    EXPECT_TRUE(j.r.HoldsBlock(0, 0, 0));
    EXPECT_EQ(j.r.DevPage(0, 1, 0), j.r.ImagePage(1, 0));
    EXPECT_TRUE(j.r.dev(0).PageErased(2 * kPages));
    EXPECT_TRUE(j.r.host().FailReports().empty());
    j.r.host().AbortAfter(0);

    // Blocks past the scheme's count (1968 with 80 reserved) are cut off.
    std::vector<uint8_t> buf(size_t(4) * kBlockBytes);
    for (uint32_t b = 0; b < 4; ++b)
        for (uint32_t p = 0; p < kPages; ++p)
            FillPage(&buf[(size_t(b) * kPages + p) * kPageBytes], 1966 + b, p);
    ImagePageInfo w{};
    w.beg_data_p = buf.data();
    w.end_data_p = buf.data() + buf.size() - 1;
    w.OffsetSet(uint64_t(1966) * kBlockBytes);
    w.sector_num = 1966;
    w.num_sectors = 4;
    ASSERT_EQ(j.r.Op([&] { return j.r.alg->Program(w); }), 0);
    std::vector<uint8_t> want(kPageBytes);
    FillPage(want.data(), 1967, 63);
    EXPECT_EQ(j.r.DevPage(2, 1967, 63), want);
    EXPECT_TRUE(j.r.dev(2).PageErased(1968 * kPages));
    w.sector_num = 2000;
    EXPECT_EQ(j.r.Op([&] { return j.r.alg->Program(w); }), 0);
    EXPECT_TRUE(j.r.protocolErrors.empty()) << j.r.protocolErrors.front();
}

TEST(Program, SectorsTakenOutOfTheJobAreNeitherProgrammedNorVerified)
{
    Job j(1, 3, {});
    j.r.host().SectorEnableSet(1, 1, false);
    j.r.Start();
    ASSERT_EQ(j.r.Program(0, 3), 0);
    EXPECT_TRUE(j.r.HoldsBlock(3, 2, 2));
    for (int d = 0; d < 4; ++d) EXPECT_FALSE(j.r.dev(d).BlockTouched(1));
    EXPECT_EQ(j.r.Verify(0, 3), 0);
}

// A device block that no die holds (a table entry of 0xFFFFFFFF, or past the device) is refused
// before any cycle reaches it: nothing is programmed in place of the logical block.
TEST(Program, UnmappedDeviceBlockIsRefusedWith40)
{
    for (uint32_t bad : {0xFFFFFFFFu, 2048u}) {
        SCOPED_TRACE(bad);
        EngineRig r(kTestSchemeId);
        r.ImageSet(3);
        TestScheme::cfg.table[1] = {1, 1, bad, 1};
        r.Start();
        ImagePageInfo w = r.Window(0, 3);
        auto e = r.host().Call([&] { r.alg->Program(w); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        EXPECT_EQ(e->file, "stdnand");
        for (int d = 0; d < 4; ++d) EXPECT_FALSE(r.dev(d).BlockTouched(1)) << d;
    }
    // A socket out of the job does not stop it.
    EngineRig r(kTestSchemeId);
    r.ImageSet(3);
    TestScheme::cfg.table[1] = {1, 1, 0xFFFFFFFFu, 1};
    r.host().SocketStatusSet(SKT_DISABLE, SocketOf(2));
    r.Start();
    EXPECT_EQ(r.Program(0, 3), 0);
    EXPECT_TRUE(r.HoldsBlock(3, 1, 1));
    EXPECT_FALSE(r.dev(2).BlockTouched(1));
}

TEST(Program, ImagePageWithABadBlockMarkIsRefused)
{
    {
        EngineRig r;
        r.ImageSet(2);
        r.Start();
        auto img = r.host().Image();
        img[size_t(kBlockBytes) + kPageBytes + kMarkColumn] = 0x00;  // block 1, page 1
        r.host().ImageSet(img);
        ImagePageInfo w = r.Window(0, 2);
        auto e = r.host().Call([&] { r.alg->Program(w); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text,
                  "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, "
                  "m_BadBlkmarkOffset = 0\n");
        EXPECT_TRUE(r.EventLogHas("Datafile has invalid bad block mark: blk=1, page=1"));
        // Not a mark page: page 2 may hold anything there.
        img = MakeImage(2);
        img[size_t(2) * kPageBytes + kMarkColumn] = 0x00;
        r.host().ImageSet(img);
        w = r.Window(0, 2);
        EXPECT_EQ(r.Op([&] { return r.alg->Program(w); }), 0);
    }
    {
        // With a descriptor: the position coded 3 must read 0xFF.
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.descriptor = {0, 3, 15};
        r.ImageSet(1);
        auto img = r.host().Image();
        img[kMarkColumn + 1] = 0x12;
        r.host().ImageSet(img);
        r.Start();
        ImagePageInfo w = r.Window(0, 1);
        auto e = r.host().Call([&] { r.alg->Program(w); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text, "Datafile has invalid bad block mark: blk=0, page=0 BBmark != NULL i =  2\n");
    }
    {
        // The option switches the check off.
        EngineRig r;
        r.host().OptionSet("Check BB Marker In DataFile", 0);
        r.ImageSet(1);
        auto img = r.host().Image();
        img[kMarkColumn] = 0x00;
        r.host().ImageSet(img);
        r.Start();
        EXPECT_EQ(r.Program(0, 1), 0);
    }
}

TEST(Program, PerSocketPageData)
{
    EngineRig r(kTestSchemeId);
    r.ImageSet(2);
    TestScheme::cfg.perDut = true;
    TestScheme::cfg.perDutMask = 0x5;  // DUTs 0 and 2 get data, 1 and 3 skip every page
    r.Start();
    ASSERT_EQ(r.Program(0, 2), 0);
    for (int d = 0; d < 4; ++d) {
        for (uint32_t p = 0; p < kPages; ++p) {
            auto want = r.ImagePage(1, p);
            want[0] = uint8_t(want[0] ^ (0x11 * (d + 1)));
            if (d == 0 || d == 2)
                ASSERT_EQ(r.DevPage(d, 1, p), want) << d << " " << p;
            else
                ASSERT_TRUE(r.dev(d).PageErased(kPages + p));
        }
    }
    // While frozen for a page a socket is in freeze mode and comes back afterwards.
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_ENABLE);
    EXPECT_EQ(r.alg->m_FrozenDutMask, 0u);
    EXPECT_EQ(r.Verify(0, 2), 0);
    EXPECT_TRUE(r.host().FailReports().empty());

    // A socket whose data differs fails verify at the first differing byte.
    auto page = r.DevPage(2, 1, 3);
    page[10] = uint8_t(page[10] & 0xF0);
    if (page == r.DevPage(2, 1, 3)) page[10] = 0x00;
    r.dev(2).PageWrite(kPages + 3, page.data());
    EXPECT_EQ(r.Verify(0, 2), 0);
    auto rep = r.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x4);
    EXPECT_EQ(rep[0].address, ((1u << 12) | 3u) + 10u);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(Verify, MismatchesAndBitErrorBudgets)
{
    struct Case {
        uint32_t budget;
        std::vector<std::pair<uint16_t, uint8_t>> flips;  // column, bits on DUT 1, block 0 page 4
        bool fails;
    };
    const Case cases[] = {
        {0, {{100, 0x01}}, true},
        {2, {{100, 0x07}}, true},
        {2, {{100, 0x01}, {200, 0x01}}, false},
        {2, {{100, 0x01}, {200, 0x03}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("budget " + std::to_string(c.budget) + " flips " + std::to_string(c.flips.size()));
        EngineRig r;
        if (c.budget) r.host().OptionSet("Error bits allowed in one page", c.budget);
        r.ImageSet(1);
        r.Start();
        ASSERT_EQ(r.Program(0, 1), 0);
        for (auto [col, bits] : c.flips) r.dev(1).Faults().readFlips.push_back({4, col, bits});
        EXPECT_EQ(r.Verify(0, 1), 0);
        auto rep = r.Reports(AlgorithmTypes::VERIFY);
        if (!c.fails) {
            EXPECT_TRUE(rep.empty());
            continue;
        }
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].mask, 0x2);
        EXPECT_EQ(rep[0].address, 4u);
        if (c.budget == 0) {
            EXPECT_FALSE(r.EventLogHas("Dut#"));
        } else {
            const uint16_t col = c.flips.back().first;
            EXPECT_TRUE(r.EventLogHas("Dut#1 found ErrorBits#3 till byte#" + std::to_string(col) +
                                      " (in one page), block=#0, page=#4"));
            EXPECT_TRUE(
                r.EventLogHas("Verify blk 0 page 4 - fail Skt3 (3 bit-errors) - PageErrorBitsAllowed 2"));
        }
    }
}

TEST(Verify, BlockAllowanceOfTheSchemeNeedsTheStateMachine)
{
    EngineRig r(kTestSchemeId);
    TestScheme::cfg.errorBitsInBlock = 100;
    r.ImageSet(1);
    r.Start();
    ImagePageInfo w = r.Window(0, 1);
    auto e = r.host().Call([&] { r.alg->Verify(w); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->text, "TotallyErrorBitsAllowedInBlock not supported on ZK1");
}

TEST(Read, ReturnsTheSelectedSocketAndSkipsPagesWithoutDestination)
{
    Job j(1, 2, {{{}, {1}, {}, {}}});
    j.r.Start();
    ASSERT_EQ(j.r.Program(0, 2), 0);
    std::vector<uint8_t> back(size_t(2) * kBlockBytes, 0);
    ImagePageInfo w{};
    w.beg_data_p = back.data();
    w.end_data_p = back.data() + back.size() - 1;
    w.num_sectors = 2;
    j.r.host().ReadSocketSet(SocketOf(1));
    ASSERT_EQ(j.r.Op([&] { return j.r.alg->Read(w); }), 0);
    EXPECT_TRUE(back == j.r.host().Image());
    EXPECT_EQ(j.r.host().AccessMode(), 2);

    // Every socket busy for good: no socket left after the ready wait gives 12.
    for (int d = 0; d < 4; ++d) j.r.dev(d).Faults().stuckBusy = sim::board::kBusyRead;
    EXPECT_EQ(j.r.Op([&] { return j.r.alg->Read(w); }), 12);
}

// Free pages: all-0xFF pages of the image are never written; each job learns them from its own
// image only.
TEST(Program, FreePagesAreSkippedAndLearntPerJob)
{
    EngineRig r;
    auto img = MakeImage(2);
    auto erase = [&](uint32_t b, uint32_t p) {
        std::fill_n(img.begin() + long((size_t(b) * kPages + p) * kPageBytes), kPageBytes, uint8_t(0xFF));
    };
    erase(0, 5);
    for (uint32_t p = 40; p < kPages; ++p) erase(1, p);
    r.host().ImageSet(img);
    r.host().OptionSet("Skip Free Pages", 1);
    r.Start();
    for (int d = 0; d < 4; ++d) r.dev(d).FlagsClear();
    ASSERT_EQ(r.Program(0, 2), 0);
    EXPECT_FALSE(r.dev(0).PageFlags(5) & kPageProgrammed);
    EXPECT_TRUE(r.dev(0).PageFlags(6) & kPageProgrammed);
    EXPECT_FALSE(r.dev(3).PageFlags(kPages + 40) & kPageProgrammed);
    EXPECT_TRUE(r.HoldsBlock(2, 0, 0));
    EXPECT_TRUE(r.HoldsBlock(2, 1, 1));
    EXPECT_EQ(r.Verify(0, 2), 0);
    EXPECT_TRUE(r.host().FailReports().empty());
    ASSERT_FALSE(r.PowerDown());

    // The next job programs an image without free pages on fresh devices: nothing is skipped.
    for (int d = 0; d < 4; ++d)
        for (uint32_t b = 0; b < 2; ++b) r.dev(d).BlockErase(b);
    r.host().ImageSet(MakeImage(2, 7));
    r.Start();
    ASSERT_EQ(r.Program(0, 2), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(r.HoldsBlock(d, 0, 0)) << d;
        EXPECT_TRUE(r.HoldsBlock(d, 1, 1)) << d;
    }
    EXPECT_EQ(r.Verify(0, 2), 0);
    EXPECT_TRUE(r.host().FailReports().empty());
}

TEST(Program, LastFreeSpaceOfABlockIsSkipped)
{
    EngineRig r;
    auto img = MakeImage(2);
    for (uint32_t p = 40; p < kPages; ++p)
        std::fill_n(img.begin() + long((size_t(1) * kPages + p) * kPageBytes), kPageBytes, uint8_t(0xFF));
    std::fill_n(img.begin() + long(size_t(10) * kPageBytes), kPageBytes,
                uint8_t(0xFF));  // free, not at the end
    r.host().ImageSet(img);
    r.host().OptionSet("Skip Last Free Space", 1);
    r.Start();
    ASSERT_EQ(r.Program(0, 2), 0);
    EXPECT_TRUE(r.dev(1).PageFlags(10) & kPageProgrammed);
    EXPECT_TRUE(r.dev(1).PageFlags(kPages + 39) & kPageProgrammed);
    EXPECT_FALSE(r.dev(1).PageFlags(kPages + 40) & kPageProgrammed);
    EXPECT_EQ(r.alg->m_pBlockLastFreeSpaceBgnPage[1], 40);
    EXPECT_EQ(r.alg->m_pBlockLastFreeSpaceBgnPage[0], 0xFFFF);
}

}  // namespace
}  // namespace nandtest
