// Erase (whole device, factory bad blocks left alone unless the scheme is None; or only the
// scheme's blocks) and blank check in the standard mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineRig.h"

namespace nandtest {
namespace {

// Only these sectors take part in the blank check (kind 1); reading the whole device word by
// word would take the test minutes.
void SelectOnly(EngineRig& r, std::initializer_list<uint32_t> sectors)
{
    for (uint32_t s = 0; s < dt::kNumSectors; ++s) r.host().SectorEnableSet(1, s, false);
    for (uint32_t s : sectors) r.host().SectorEnableSet(1, s, true);
}

void WritePattern(EngineRig& r, int dut, uint32_t block, uint32_t page)
{
    std::vector<uint8_t> v(kPageBytes);
    FillPage(v.data(), block, page);
    r.dev(dut).PageWrite(block * kPages + page, v.data());
}

TEST(Erase, WholeDeviceLeavesFactoryBadBlocksAloneExceptWithSchemeNone)
{
    for (uint32_t scheme : {1u, 0u}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        EngineRig r(scheme);
        r.FactoryBad(1, {4, 2000});
        r.FactoryBad(3, {4});
        for (int d = 0; d < 4; ++d) r.dev(d).Config().factoryBadFails = false;
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : {3u, 5u, 2047u}) WritePattern(r, d, b, 7);
        r.Start();
        EXPECT_EQ(r.Op([&] { return r.alg->Erase(); }), 0);
        for (int d = 0; d < 4; ++d) {
            for (uint32_t b : {3u, 5u, 2047u})
                EXPECT_TRUE(r.dev(d).PageErased(b * kPages + 7)) << d << " " << b;
            const bool bad = (d == 1 || d == 3);
            EXPECT_EQ(r.dev(d).BlockInfo(4).eraseAttempts, (bad && scheme == 1) ? 0u : 1u) << d;
        }
        EXPECT_EQ(r.dev(1).BlockInfo(2000).eraseAttempts, scheme == 1 ? 0u : 1u);
        EXPECT_EQ(r.dev(0).BlockInfo(1000).eraseAttempts, 1u);
        EXPECT_TRUE(r.host().FailReports().empty());
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_ENABLE);
        EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    }
}

TEST(Erase, FailureIsReportedWithTheBlockAndTheOthersGoOn)
{
    {
        EngineRig r;
        r.dev(2).Faults().eraseFail = {9};
        r.Start();
        EXPECT_EQ(r.Op([&] { return r.alg->Erase(); }), 0);
        auto rep = r.Reports(AlgorithmTypes::ERASE);
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_EQ(rep[0].mask, 0x4);
        EXPECT_EQ(rep[0].address, 9u << 12);
        EXPECT_EQ(rep[0].data, 0xC0);
        EXPECT_TRUE(EngineRig::DebugHas("StdNand::EraseBlock(): Erase fail on logblock = #9"));
        EXPECT_EQ(r.dev(0).BlockInfo(100).eraseAttempts, 1u);
        EXPECT_EQ(r.dev(2).BlockInfo(100).eraseAttempts, 0u);  // failed socket is out of the job
    }
    {
        // Scheme None erasing a block that cannot be erased on every socket: 10.
        EngineRig n(0);
        n.FactoryBad(0, {2});
        n.FactoryBad(1, {2});
        n.FactoryBad(2, {2});
        n.FactoryBad(3, {2});
        n.Start();
        EXPECT_EQ(n.Op([&] { return n.alg->Erase(); }), 10);
        ASSERT_EQ(n.Reports(AlgorithmTypes::ERASE).size(), 1u);
        EXPECT_EQ(n.Reports(AlgorithmTypes::ERASE)[0].mask, 0xF);
    }
}

TEST(Erase, SelectionAbortAndTheSchemesBlocks)
{
    {
        EngineRig r;
        for (uint32_t s = 0; s < 1968; ++s) r.host().SectorEnableSet(0, s, s == 10);
        r.Start();
        EXPECT_EQ(r.Op([&] { return r.alg->Erase(); }), 0);
        EXPECT_EQ(r.dev(0).BlockInfo(10).eraseAttempts, 1u);
        EXPECT_EQ(r.dev(0).BlockInfo(11).eraseAttempts, 0u);
        EXPECT_EQ(r.dev(0).BlockInfo(1968).eraseAttempts, 1u);  // past the scheme's blocks: always erased
        r.host().AbortAfter(1);
        EXPECT_EQ(r.Op([&] { return r.alg->Erase(); }), 1);
        r.host().AbortAfter(0);
    }
    {
        // Device flag 3 bit 0: only the blocks the scheme maps the image to.
        EngineRig b;
        b.parms.flags3 = 0x01;
        b.FactoryBad(0, {1});
        for (uint32_t s = 0; s < 1968; ++s) b.host().SectorEnableSet(0, s, s < 3);
        b.Start();
        EXPECT_EQ(b.Op([&] { return b.alg->Erase(); }), 0);
        EXPECT_TRUE(EngineRig::DebugHas("StdNand::EraseUsingBBM()\n"));
        EXPECT_EQ(b.dev(0).BlockInfo(1).eraseAttempts, 0u);
        EXPECT_EQ(b.dev(0).BlockInfo(3).eraseAttempts, 1u);  // logical 2 on DUT 0
        EXPECT_EQ(b.dev(1).BlockInfo(2).eraseAttempts, 1u);
        EXPECT_EQ(b.dev(1).BlockInfo(3).eraseAttempts, 0u);
        EXPECT_EQ(b.dev(1).BlockInfo(1968).eraseAttempts, 0u);
    }
}

TEST(BlankCheck, ErasedDevicesPassAndANonBlankWordIsReported)
{
    EngineRig r;
    SelectOnly(r, {0, 3, 7});
    r.Start();
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 0);
    EXPECT_TRUE(r.host().FailReports().empty());

    // Preloaded device: byte 100 of page 2 of block 7 on DUT 1.
    std::vector<uint8_t> page(kPageBytes, 0xFF);
    page[100] = 0x7F;
    r.dev(1).PageWrite(7 * kPages + 2, page.data());
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 0);
    auto rep = r.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x2);
    EXPECT_EQ(rep[0].address, ((7u << 12) | 2u) + 100u);
    EXPECT_EQ(rep[0].data, 0xFFFF);
    EXPECT_EQ(r.host().SocketStatusGet(3), SKT_DISABLE);

    // Every socket not blank: 3.
    for (int d : {0, 2, 3}) r.dev(d).PageWrite(3 * kPages, page.data());
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 3);
    r.host().AbortAfter(1);
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 1);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

// With the FPGA's state machine each page is compared whole against a page of 0xFF.
TEST(BlankCheck, StateMachineComparesWholePages)
{
    EngineRig r;
    r.board().FpgaVersionSet(0xF116, 4);
    r.host().OptionSet("Verify Level", 50);  // pages 0-31 of each block
    SelectOnly(r, {2, 6});
    r.Start();
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 0);
    EXPECT_TRUE(EngineRig::DebugHas("StdNand::BlankCheck_SM() - Checking 32 device pages per device block\n"));
    EXPECT_TRUE(r.host().FailReports().empty());

    std::vector<uint8_t> page(kPageBytes, 0xFF);
    page[2100] = 0xEF;
    r.dev(2).PageWrite(6 * kPages + 9, page.data());
    r.dev(1).PageWrite(6 * kPages + 40, page.data());  // beyond the checked pages
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 0);
    auto rep = r.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x4);
    EXPECT_EQ(rep[0].address, (6u << 12) | 9u);
    EXPECT_EQ(rep[0].data, 0xFFFF);
    EXPECT_TRUE(EngineRig::DebugHas("BlankCheck fail, blk 6, page 9\n"));
    // The pass's two dummy loads of the gang port come while the chip enables are still high and
    // while the state machine holds the data lines; the devices and the FPGA ignore them, the
    // model names them. Nothing else may show up.
    for (const auto& e : r.protocolErrors)
        EXPECT_TRUE(e.find("read cycle while chip enable is high") != std::string::npos ||
                    e.find("gang read while switch mask") != std::string::npos)
            << e;
}

// A scheme that disturbs the blank check asks for page 0 of each block through a window of its
// own; sockets without data for the block sit it out.
TEST(BlankCheck, SchemeWindowLeavesSocketsWithoutDataOut)
{
    EngineRig r(kTestSchemeId);
    TestScheme::cfg.disturbBlankCheck = true;
    TestScheme::cfg.perDut = true;
    TestScheme::cfg.perDutMask = 0x3;
    SelectOnly(r, {5});
    std::vector<uint8_t> page(kPageBytes, 0xFF);
    page[0] = 0;
    r.dev(3).PageWrite(5 * kPages + 1, page.data());  // DUT 3 is out: not reported
    r.Start();
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 0);
    EXPECT_TRUE(r.host().FailReports().empty());
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_ENABLE);
    r.dev(0).PageWrite(5 * kPages + 1, page.data());  // DUT 0 takes part
    const size_t buffers = r.host().LiveHostBuffers();
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheck(); }), 0);
    ASSERT_EQ(r.host().FailReports().size(), 1u);
    EXPECT_EQ(r.host().FailReports()[0].mask, 0x1);
    EXPECT_EQ(r.host().LiveHostBuffers(), buffers);  // the window's buffer went back
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

}  // namespace
}  // namespace nandtest
