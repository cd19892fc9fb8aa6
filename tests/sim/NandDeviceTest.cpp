// NAND device model: storage semantics, timing, protocol checking, factory marks, faults, OTP,
// files, shared storage and observation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "NandDriver.h"
#include "sim/board/NandDevice.h"
#include "sim/board/PageStore.h"

namespace boardtest {
namespace {

using sim::board::NandConfig;
using sim::board::NandFaults;
using sim::board::NandState;
using sim::board::PageStore;

// Drives one NAND device model cycle by cycle through NandDriver and checks what it returns,
// stores, counts and reports. Each test starts with a device that is powered, past its power-on
// time and reset, and time moves only on the simulated clock. Status bytes tell most of the story:
// 0xE0 is ready and passed, 0xE1 ready and failed, 0x80 busy, and 0x60 write-protected. Misuse
// does not throw; the device records a protocol error, and a test that leaves any behind fails
// unless it sets errorsExpected. Further devices built on the same store show how pages are
// shared.
class NandModel : public ::testing::Test {
protected:
    // Starts the shared clock afresh, then follows the power-up rule: wait out the power-on time,
    // and send RESET before any other command.
    void SetUp() override
    {
        SimClock::Reset();
        dev.PowerSet(true);
        NandDriver::Wait(dev.Config().timing.powerOnNs);
        io.Cmd(nand::kCmdReset);
        io.WaitReady();
    }
    void TearDown() override
    {
        if (!errorsExpected) {
            EXPECT_TRUE(dev.ProtocolErrors().empty()) << ::testing::PrintToString(ErrorTexts(dev));
        }
    }

    // The order of these members counts: the device is built from the store and the driver from
    // the device.
    std::shared_ptr<PageStore> store = std::make_shared<PageStore>();
    NandDevice dev{store, NandConfig{}, "DUT0"};
    NandDriver io{dev};
    bool errorsExpected = false;
};

TEST_F(NandModel, IdBytesStatusAndOnfiSignature)
{
    io.Cmd(nand::kCmdReadId);
    io.Addr(0x00);
    std::vector<uint8_t> id(5);
    // Each read cycle returns the next ID byte, so the loop collects them in order.
    for (auto& b : id) b = io.Read();
    EXPECT_EQ(id, (std::vector<uint8_t>{0x2C, 0xDA, 0x90, 0x95, 0x06}));
    io.Cmd(nand::kCmdReadId);
    // The address byte after the ID command chooses the answer: 0x00 gives the ID bytes, 0x20 the
    // signature.
    io.Addr(0x20);
    std::string onfi;
    for (int i = 0; i < 4; ++i) onfi += char(io.Read());
    EXPECT_EQ(onfi, "ONFI");
    io.Cmd(nand::kCmdStatus);
    EXPECT_EQ(io.Read(), 0xE0);
    EXPECT_EQ(io.Read(), 0xE0);  // status repeats until the next command

    // The configuration may be changed on a live device; the next ID read uses it without a reset.
    dev.Config().id = {0x2C, 0xAA};  // a configured (or wrong) ID
    io.Cmd(nand::kCmdReadId);
    io.Addr(0x00);
    EXPECT_EQ(io.Read(), 0x2C);
    EXPECT_EQ(io.Read(), 0xAA);
}

TEST_F(NandModel, ProgramReadEraseRoundTripAndAndProgramming)
{
    const uint32_t row = nand::Row(7, 3);
    const auto a = Pattern(1);
    EXPECT_EQ(io.Program(row, a), 0xE0);
    EXPECT_EQ(io.ReadPage(row), a);

    // A second program only clears bits: the page holds a AND b.
    const auto b = Pattern(2);
    EXPECT_EQ(io.Program(row, b), 0xE0);
    std::vector<uint8_t> both(a.size());
    // Programming can turn 1 into 0 but not back, so 0xF0 followed by 0x3C would leave 0x30. Only
    // an erase restores 0xFF.
    for (size_t i = 0; i < a.size(); ++i) both[i] = a[i] & b[i];
    EXPECT_EQ(io.ReadPage(row), both);

    // Partial program of the spare area leaves the main area alone; reads may start at a column.
    EXPECT_EQ(io.Program(nand::Row(7, 4), {0x12, 0x34}, 2048), 0xE0);
    // Reads three bytes from column 2047, the last main byte and the first two spare bytes. The
    // 0xFF in front shows that the main area was not touched.
    EXPECT_EQ(io.ReadPage(nand::Row(7, 4), 3, 2047), (std::vector<uint8_t>{0xFF, 0x12, 0x34}));

    EXPECT_EQ(io.Erase(7), 0xE0);
    EXPECT_EQ(io.ReadPage(row), Erased());
    EXPECT_TRUE(dev.PageErased(row));
    EXPECT_EQ(dev.ProgrammedPages(), 0u);
    EXPECT_EQ(dev.BlockInfo(7).eraseAttempts, 1u);
    // Two programs of page 3 and one of page 4. The erase counted above does not reset this
    // number.
    EXPECT_EQ(dev.BlockInfo(7).programAttempts, 3u);
}

TEST_F(NandModel, BusyTimesFollowTheDatasheetAndStatusShowsBusy)
{
    struct Case {
        const char* what;
        std::function<void()> start;
        uint64_t busyNs;
    };
    const auto& t = dev.Config().timing;
    // Block 1 starts at row 64, which is also the first address byte of the erase case below.
    const uint32_t row = nand::Row(1, 0);
    const std::vector<Case> cases = {
        {"read", [&] { io.Cmd(0x00), io.RowCol(row, 0), io.Cmd(0x30); }, t.readNs},
        {"program", [&] { io.Cmd(0x80), io.RowCol(row, 0), io.Data(0), io.Cmd(0x10); }, t.programNs},
        {"erase", [&] { io.Cmd(0x60), io.Addr(64), io.Addr(0), io.Addr(0), io.Cmd(0xD0); }, t.eraseNs},
        {"reset", [&] { io.Cmd(0xFF); }, t.resetIdleNs},
    };
    for (const auto& c : cases) {
        c.start();
        const uint64_t t0 = SimClock::NowNs();
        io.Cmd(nand::kCmdStatus);
        EXPECT_EQ(io.Read(), 0x80) << c.what;
        // Stops 1 ns before the end of the busy time, so the status must still be 0x80; the 1 ns
        // wait after it reaches the end exactly, where it must be 0xE0. An error of a single
        // nanosecond either way fails the test.
        SimClock::AdvanceTo(t0 + c.busyNs - 1);
        EXPECT_EQ(io.Read(), 0x80) << c.what;
        NandDriver::Wait(1);
        EXPECT_EQ(io.Read(), 0xE0) << c.what;
    }
    // A slow device: the busy time is per socket.
    dev.Config().timing.programNs = 600'000;
    io.Cmd(0x80), io.RowCol(row + 1, 0), io.Data(0), io.Cmd(0x10);
    // 599 us of the 600 us have passed here, and the last microsecond below completes the program.
    NandDriver::Wait(599'000);
    EXPECT_TRUE(dev.Busy());
    NandDriver::Wait(1'000);
    EXPECT_FALSE(dev.Busy());
}

TEST_F(NandModel, StatusReturnsToDataOutputAfterReadCommand)
{
    const uint32_t row = nand::Row(2, 5);
    const auto a = Pattern(3);
    io.Program(row, a);
    // The status poll in WaitReady leaves the device in status output, so a bare 00h is needed
    // afterwards to get the page data.
    io.Cmd(0x00);
    io.RowCol(row, 100);
    io.Cmd(0x30);
    io.WaitReady();
    io.Cmd(0x00);
    EXPECT_EQ(io.Read(), a[100]);
    EXPECT_EQ(io.Read(), a[101]);
    io.Cmd(nand::kCmdStatus);  // status in the middle of the output, then back at the same column
    EXPECT_EQ(io.Read(), 0xE0);
    io.Cmd(0x00);
    // Column 102 follows the 101 read before, so the status read in between did not move the
    // column.
    EXPECT_EQ(io.Read(), a[102]);

    // A read set-up left for a status poll (the one-command read form) and a program sequence
    // cancelled by RESET are legal: nothing is reported.
    io.Cmd(0x00);
    io.RowCol(row, 0);
    io.Cmd(nand::kCmdStatus);
    EXPECT_EQ(io.Read(), 0xE0);
    io.Cmd(0x00);
    io.Cmd(0x80);
    io.RowCol(row + 1, 0);
    io.Data(0x00);
    // RESET may drop a program that was set up but not started. Dropping it with another command
    // such as 00h is reported, as the protocol error table further down shows.
    io.Cmd(nand::kCmdReset);
    io.WaitReady();
    EXPECT_TRUE(dev.PageErased(row + 1));
}

TEST_F(NandModel, ProtocolErrorsAreRecorded)
{
    errorsExpected = true;
    const uint32_t row = nand::Row(3, 0);
    struct Case {
        const char* what;
        std::function<void()> run;
        const char* error;
    };
    // Each case makes one mistake and names a piece of the expected message. The limits are met
    // exactly: column 2112 is the first past a page of 2112 bytes, and row 131072 the first past
    // 2048 blocks of 64 pages. Two cases call WriteCycle directly because they need a chip enable
    // or latch state that the driver's command and address calls do not offer here.
    const std::vector<Case> cases = {
        {"unknown command", [&] { io.Cmd(0x85); }, "unknown command 85h"},
        {"short read address",
         [&] { io.Cmd(0x00), io.Addr(0), io.Addr(0), io.Addr(0), io.Addr(0), io.Cmd(0x30); },
         "30h after 4 address cycles"},
        {"long read address", [&] { io.Cmd(0x00), io.RowCol(row, 0), io.Addr(0); },
         "more than 5 address cycles"},
        {"short erase address", [&] { io.Cmd(0x60), io.Addr(0), io.Addr(0), io.Cmd(0xD0); },
         "D0h after 2 address"},
        {"column past page", [&] { io.Cmd(0x00), io.RowCol(row, 2112), io.Cmd(0x30); },
         "column 2112 past the end"},
        {"row past device", [&] { io.Cmd(0x80), io.RowCol(nand::kRows, 0); },
         "row 131072 (block 2048 page 0) past"},
        {"address without command", [&] { io.Cmd(0x70), io.Addr(1); },
         "address cycle 01h without a pending command"},
        {"data without program", [&] { io.Cmd(0x70), io.Data(1); },
         "data input 01h without a program command"},
        {"output without read",
         [&] { io.Cmd(0x80), io.RowCol(row, 0), io.Cmd(0x10), io.WaitReady(), io.Cmd(0x00), io.Read(); },
         "data output without a read"},
        {"command while busy", [&] { io.Cmd(0x80), io.RowCol(row + 1, 0), io.Cmd(0x10), io.Cmd(0x90); },
         "command 90h while busy"},
        {"data out while busy", [&] { io.Cmd(0x00), io.RowCol(row, 0), io.Cmd(0x30), io.Read(); },
         "data output while busy without a status command"},
        {"write past page", [&] { io.Cmd(0x80), io.RowCol(row + 2, 2111), io.Data(0), io.Data(0); },
         "data input past the end of the page"},
        {"abandoned program", [&] { io.Cmd(0x80), io.RowCol(row + 3, 0), io.Data(0), io.Cmd(0x00); },
         "command 00h abandons the pending program"},
        {"chip enable high", [&] { dev.WriteCycle(false, true, false, 0x70); }, "while chip enable is high"},
        {"latches together", [&] { dev.WriteCycle(true, true, true, 0x70); }, "CLE and ALE both high"},
        {"erase in OTP mode", [&] { io.SetFeature(0x90, 0x01), io.Cmd(0x60); }, "OTP area cannot be erased"},
        {"read past page", [&] { io.ReadPage(row, 2113); }, "data output past the end of the page"},
    };
    for (const auto& c : cases) {
        dev.ProtocolErrorsClear();
        // A case may leave the device busy, in the middle of a sequence or in OTP mode. RESET and
        // the wait bring it back to idle, so the cases do not depend on their order.
        io.Cmd(nand::kCmdReset);
        io.WaitReady();
        NandDriver::Wait(1'000'000);
        c.run();
        // Looks for the message among the recorded errors, as one mistake may lead to more than
        // one.
        EXPECT_TRUE(HasError(dev, c.error)) << c.what << ": " << ::testing::PrintToString(ErrorTexts(dev));
    }
}

TEST_F(NandModel, PowerAndFirstResetRules)
{
    errorsExpected = true;
    // Removing power loses the reset state as well, so the whole power-up sequence is needed again
    // below.
    dev.PowerSet(false);
    io.Cmd(0x70);
    EXPECT_TRUE(HasError(dev, "write cycle 70h while unpowered"));
    dev.ProtocolErrorsClear();
    dev.PowerSet(true);
    EXPECT_EQ(dev.State(), NandState::PowerOnBusy);
    NandDriver::Wait(dev.Config().timing.powerOnNs);
    // The power-on time alone does not make the device usable; it now waits for RESET.
    EXPECT_EQ(dev.State(), NandState::NeedReset);
    io.Cmd(0x90);
    EXPECT_TRUE(HasError(dev, "command 90h before the first RESET after power-up"));
    dev.ProtocolErrorsClear();
    io.Cmd(0xFF);
    io.WaitReady();
    io.Cmd(0x90);
    io.Addr(0);
    EXPECT_EQ(io.Read(), 0x2C);
    EXPECT_TRUE(dev.ProtocolErrors().empty());

    // Power removed in the middle of a program is flagged.
    io.Cmd(0x80), io.RowCol(0, 0), io.Data(0), io.Cmd(0x10);
    // The program was started and no time has passed, so it is still running.
    dev.PowerSet(false);
    EXPECT_TRUE(HasError(dev, "power removed during the program of row 0"));
}

TEST_F(NandModel, OptionalStrictnessPartialProgramsAndPageOrder)
{
    errorsExpected = true;
    const uint32_t b = 9;
    // Four one-byte programs of the same page at columns 0 to 3, which count as four partial
    // programs even though they do not overlap.
    for (int i = 0; i < 4; ++i) io.Program(nand::Row(b, 0), {uint8_t(0xFF >> i)}, uint32_t(i));
    EXPECT_TRUE(dev.ProtocolErrors().empty()) << "limits are off by default";
    io.Program(nand::Row(b, 5), {0});
    // Page 1 after page 5 goes against the ascending order, which is not checked until
    // strictPageOrder is set.
    io.Program(nand::Row(b, 1), {0});
    EXPECT_TRUE(dev.ProtocolErrors().empty());

    // Clears the block's program count and page order, so the strict part starts from zero.
    io.Erase(b);
    dev.Config().strictPartialProgram = true;
    dev.Config().strictPageOrder = true;
    for (int i = 0; i < 4; ++i) io.Program(nand::Row(b, 0), {0x00}, uint32_t(i));
    EXPECT_TRUE(dev.ProtocolErrors().empty()) << "four partial programs are allowed";
    // The fifth program of the page is one too many, although column 4 has not been written yet.
    io.Program(nand::Row(b, 0), {0x00}, 4);
    EXPECT_TRUE(HasError(dev, "block 9 page 0 programmed more than 4 times"));
    io.Program(nand::Row(b, 5), {0});
    io.Program(nand::Row(b, 1), {0});
    EXPECT_TRUE(HasError(dev, "block 9 page 1 programmed after page 5"));
}

TEST_F(NandModel, ResetAbortsABusyProgramOrErase)
{
    const uint32_t row = nand::Row(4, 2);
    io.Cmd(0x80), io.RowCol(row, 0), io.Data(0x00), io.Cmd(0x10);
    // Sent while the program is running. RESET is accepted by a busy device, unlike the 90h in the
    // protocol error table.
    io.Cmd(0xFF);
    const uint64_t t0 = SimClock::NowNs();
    io.WaitReady();
    EXPECT_GE(SimClock::NowNs() - t0, dev.Config().timing.resetProgramNs);
    // The model drops the data of an aborted program completely; the abort is visible only in the
    // page flag and the counter.
    EXPECT_TRUE(dev.PageErased(row));
    EXPECT_TRUE(dev.PageFlags(row) & sim::board::kPageAborted);
    EXPECT_EQ(dev.Counters().aborted, 1u);
}

TEST_F(NandModel, FactoryBadBlocksKeepTheirMark)
{
    dev.FactoryBadBlockSet(12);
    // A mark other than 0x00 counts as well, and 0x5A must be recognised like the default.
    dev.FactoryBadBlockSet(13, 0x5A);
    EXPECT_TRUE(dev.MarkedBad(12));
    EXPECT_TRUE(dev.MarkedBad(13));
    EXPECT_FALSE(dev.MarkedBad(14));
    // By default the mark is on the first two pages of the block; the check after this one finds
    // page 2 without it.
    for (uint32_t page : {0u, 1u}) EXPECT_EQ(io.ReadPage(nand::Row(12, page), 1, nand::kMarkColumn)[0], 0x00);
    EXPECT_EQ(io.ReadPage(nand::Row(12, 2), 1, nand::kMarkColumn)[0], 0xFF);
    // 0xE1 is the good status 0xE0 with the FAIL bit, bit 0, set. The failed erase also leaves the
    // mark in place.
    EXPECT_EQ(io.Erase(12), 0xE1);
    EXPECT_EQ(io.Program(nand::Row(12, 5), {0x00}), 0xE1);
    EXPECT_TRUE(dev.MarkedBad(12));
    EXPECT_TRUE(dev.PageErased(nand::Row(12, 5)));
    EXPECT_EQ(io.Erase(14), 0xE0);  // a good block next to it

    // Page 0 only, and a device whose bad blocks erase like good ones.
    NandConfig cfg;
    cfg.markOnPage1 = false;
    cfg.factoryBadFails = false;
    NandDevice other(store, cfg, "DUT1");
    NandDriver o{other};
    o.PowerUpAndReset();
    other.FactoryBadBlockSet(20);
    EXPECT_TRUE(other.PageErased(nand::Row(20, 1)));
    EXPECT_EQ(o.Erase(20), 0xE0);
    // Here the erase succeeds and wipes the mark. With such a device a bad block can no longer be
    // recognised once it has been erased, so the marks have to be read first.
    EXPECT_FALSE(other.MarkedBad(20));
}

TEST_F(NandModel, FaultInjection)
{
    errorsExpected = true;  // the stuck device's later commands are refused while busy
    // A reference to the live settings, so each change below acts on the next operation.
    auto& f = dev.Faults();
    f.programFail.push_back({30, 4});
    // Without a page number the entry covers the block: page 63 fails below, whereas for block 30
    // page 3 passes and only page 4 fails.
    f.programFail.push_back({31});
    f.eraseFail.push_back(32);
    EXPECT_EQ(io.Program(nand::Row(30, 3), {0}), 0xE0);
    EXPECT_EQ(io.Program(nand::Row(30, 4), {0}), 0xE1);
    // A failed program leaves the page erased and sets a flag, so the two cases can be told apart.
    EXPECT_TRUE(dev.PageErased(nand::Row(30, 4)));
    EXPECT_TRUE(dev.PageFlags(nand::Row(30, 4)) & sim::board::kPageProgramFailed);
    EXPECT_EQ(io.Program(nand::Row(31, 63), {0}), 0xE1);
    EXPECT_EQ(io.Erase(32), 0xE1);
    EXPECT_EQ(io.Erase(33), 0xE0);
    EXPECT_EQ(dev.Counters().programFails, 2u);
    EXPECT_EQ(dev.Counters().eraseFails, 1u);
    io.Cmd(0xFF);
    io.WaitReady();
    io.Cmd(0x70);
    EXPECT_EQ(io.Read(), 0xE0) << "reset clears FAIL";

    // Write protect: status bit 7 low, program ignored.
    f.writeProtected = true;
    // 0x60 has bit 7 low for write protection and FAIL clear, so code that looks only at the FAIL
    // bit would take this ignored program for a success.
    EXPECT_EQ(io.Program(nand::Row(40, 0), {0}), 0x60);
    EXPECT_TRUE(dev.PageErased(nand::Row(40, 0)));
    f.writeProtected = false;

    // Bit flips: fixed positions and a seeded random sequence that repeats with the seed.
    const uint32_t row = nand::Row(41, 0);
    io.Program(row, Pattern(9));
    // Row, column and the bits to invert. The flip applies to what is read; the stored page keeps
    // its data.
    f.readFlips.push_back({row, 10, 0x81});
    auto r = io.ReadPage(row);
    EXPECT_EQ(r[10], Pattern(9)[10] ^ 0x81);
    EXPECT_EQ(dev.PageFlags(row) & sim::board::kPageProgrammed, sim::board::kPageProgrammed);
    f.readFlips.clear();
    // First row, last row and the highest number of flipped bits per read.
    f.randomFlips.push_back({row, row, 3});
    f.seed = 77;
    // The seed takes effect only when the sequence is started again.
    dev.ReseedFaults();
    // The two reads take successive parts of the random sequence, so they differ. Starting over
    // with the same seed gives the first result again, which makes a failing run repeatable.
    const auto first = io.ReadPage(row), second = io.ReadPage(row);
    dev.ReseedFaults();
    EXPECT_EQ(io.ReadPage(row), first);
    int bits = 0;
    // Counts the bits that differ from the programmed data; the range below allows one to three.
    for (size_t i = 0; i < first.size(); ++i) bits += __builtin_popcount(first[i] ^ Pattern(9)[i]);
    EXPECT_GE(bits, 1);
    EXPECT_LE(bits, 3);
    EXPECT_NE(first, second);
    f.randomFlips.clear();

    // A device that stays busy after a program; RESET frees it unless resets hang too.
    f.stuckBusy = sim::board::kBusyProgram;
    io.Cmd(0x80), io.RowCol(nand::Row(42, 0), 0), io.Data(0), io.Cmd(0x10);
    // 100 ms is far beyond the program time, so the device is stuck and not merely slow.
    NandDriver::Wait(100'000'000);
    EXPECT_EQ(dev.State(), NandState::ProgramBusy);
    io.Cmd(0x70);
    EXPECT_EQ(io.Read(), 0x80);
    io.Cmd(0xFF);
    // Waits a fixed time rather than polling for ready, since a device that hangs might not get
    // there.
    NandDriver::Wait(dev.Config().timing.resetProgramNs);
    EXPECT_EQ(dev.State(), NandState::Idle);
    // Now RESET hangs too, and nothing the test sends afterwards frees the device.
    f.stuckBusy = sim::board::kBusyAll;
    io.Cmd(0xFF);
    NandDriver::Wait(100'000'000);
    EXPECT_TRUE(dev.Busy());
}

TEST_F(NandModel, OtpAreaWithDedicatedCommands)
{
    const auto a = Pattern(20);
    // The OTP command replaces the usual 80h, and page 29 is the last of the 30 OTP pages.
    EXPECT_EQ(io.Program(nand::Row(0, 29), a, 0, nand::kCmdOtpProgram), 0xE0);
    EXPECT_EQ(io.ReadPage(nand::Row(0, 29), nand::kPageBytes, 0, nand::kCmdOtpRead), a);
    EXPECT_TRUE(dev.PageErased(nand::Row(0, 29))) << "the main array is separate";
    // Program only clears bits in the OTP area too, and it is never erased.
    EXPECT_EQ(io.Erase(0), 0xE0);
    std::vector<uint8_t> out(nand::kPageBytes);
    // Reads the model's storage directly, past the command interface, so the device state plays no
    // part.
    dev.OtpPageRead(29, out.data());
    EXPECT_EQ(out, a);

    // Protect: A5h, address, 10h; afterwards programs fail and leave the page alone.
    EXPECT_FALSE(dev.OtpProtected());
    io.Cmd(nand::kCmdOtpProtect);
    io.RowCol(nand::Row(0, 1), 0);
    io.Cmd(0x10);
    EXPECT_EQ(io.WaitReady(), 0xE0);
    EXPECT_TRUE(dev.OtpProtected());
    // The status reports the refusal as FAIL, and the page must still be erased afterwards.
    EXPECT_EQ(io.Program(nand::Row(0, 3), {0x00}, 0, nand::kCmdOtpProgram), 0xE1);
    dev.OtpPageRead(3, out.data());
    EXPECT_EQ(out, Erased());
}

TEST_F(NandModel, OtpAreaThroughSetFeaturesMode)
{
    errorsExpected = true;
    // In this mode the ordinary read and program commands reach the OTP area, so a device left in
    // it would take array data there.
    io.SetFeature(nand::kFeatureArrayMode, nand::kModeOtp);
    EXPECT_TRUE(dev.OtpMode());
    io.Cmd(nand::kCmdGetFeatures);
    io.Addr(nand::kFeatureArrayMode);
    // The feature value is available only after the feature busy time.
    NandDriver::Wait(dev.Config().timing.featureNs);
    EXPECT_EQ(io.Read(), nand::kModeOtp);
    const auto a = Pattern(21);
    EXPECT_EQ(io.Program(nand::Row(0, 2), a), 0xE0);
    EXPECT_EQ(io.ReadPage(nand::Row(0, 2)), a);
    // Outside the 30 OTP pages.
    io.Cmd(0x00);
    // The address alone is enough to raise the error; no 30h follows.
    io.RowCol(nand::Row(0, 30), 0);
    EXPECT_TRUE(HasError(dev, "outside the OTP area (block 0, pages 0-29)"));
    dev.ProtocolErrorsClear();
    io.Cmd(0xFF);
    io.WaitReady();
    EXPECT_FALSE(dev.OtpMode()) << "RESET returns to the array";
    // The earlier program went to the OTP page of the same number and not to the array.
    EXPECT_TRUE(dev.PageErased(nand::Row(0, 2)));

    // The protect form of OTP mode: 80h to block 0 page 1 column 0, one data byte 00h, 10h.
    io.SetFeature(nand::kFeatureArrayMode, nand::kModeOtp);
    EXPECT_EQ(io.Program(nand::Row(0, 1), {0x00}), 0xE0);
    EXPECT_TRUE(dev.OtpProtected());
    // Leaves OTP mode by setting the feature back; RESET, used above, is the other way.
    io.SetFeature(nand::kFeatureArrayMode, nand::kModeNormal);
    EXPECT_FALSE(dev.OtpMode());
    EXPECT_TRUE(dev.ProtocolErrors().empty()) << ::testing::PrintToString(ErrorTexts(dev));

    // OTP protection mode 03h: any program sequence protects.
    NandDevice other(store, NandConfig{}, "DUT1");
    NandDriver o{other};
    o.PowerUpAndReset();
    std::vector<uint8_t> prefill = Pattern(22);
    // Written straight into the model, so there is known data to compare after the protect
    // sequence.
    other.OtpPageWrite(0, prefill.data());
    o.SetFeature(nand::kFeatureArrayMode, nand::kModeOtpProtect);
    EXPECT_EQ(o.Program(nand::Row(0, 0), {0x00}), 0xE0);
    EXPECT_TRUE(other.OtpProtected());
    std::vector<uint8_t> out(nand::kPageBytes);
    other.OtpPageRead(0, out.data());
    EXPECT_EQ(out, prefill) << "protect does not program data";
    EXPECT_TRUE(other.ProtocolErrors().empty());
}

TEST_F(NandModel, DumpAndLoadRoundTrip)
{
    auto page0 = Pattern(30);
    // Load is told below to take marks as factory bad blocks. A pattern byte other than 0xFF at
    // this column would make block 0 bad in the copy.
    page0[nand::kMarkColumn] = 0xFF;  // data that does not look like a bad-block mark
    io.Program(nand::Row(0, 0), page0);
    io.Program(nand::Row(2, 63), Pattern(31));
    dev.FactoryBadBlockSet(1);
    const auto otp = Pattern(32);
    dev.OtpPageWrite(5, otp.data());

    std::stringstream image, otpImage;
    // Only the first three blocks go into the image, which makes 3 * 64 * 2112 = 405504 bytes.
    ASSERT_TRUE(dev.Save(image, 3));
    ASSERT_TRUE(dev.SaveOtp(otpImage));
    EXPECT_EQ(image.str().size(), 3u * 64 * nand::kPageBytes);
    EXPECT_EQ(otpImage.str().size(), 30u * nand::kPageBytes);
    // The raw layout: page p of block b at (b * 64 + p) * 2112, main then spare.
    EXPECT_EQ(uint8_t(image.str()[(2 * 64 + 63) * nand::kPageBytes + 5]), Pattern(31)[5]);
    // Byte 2048 of the page is the first spare byte, where block 1 has its factory mark. Its
    // offset in the image is 64 * 2112 + 2048 = 137216.
    EXPECT_EQ(uint8_t(image.str()[(1 * 64 + 0) * nand::kPageBytes + 2048]), 0x00);

    NandDevice copy(store, NandConfig{}, "copy");
    std::string err;
    // With true, marked blocks become factory bad blocks of the copy and not just pages with a
    // 0x00 byte.
    ASSERT_TRUE(copy.Load(image, true, &err)) << err;
    ASSERT_TRUE(copy.LoadOtp(otpImage, &err)) << err;
    std::vector<uint8_t> a(nand::kPageBytes), b(nand::kPageBytes);
    // Goes one block past the image: block 3 was not saved and must read erased in both devices.
    for (uint32_t row = 0; row < 4 * 64; ++row) {
        dev.PageRead(row, a.data());
        copy.PageRead(row, b.data());
        ASSERT_EQ(a, b) << "row " << row;
    }
    EXPECT_TRUE(copy.FactoryBad(1));
    EXPECT_FALSE(copy.FactoryBad(0));
    copy.OtpPageRead(5, b.data());
    EXPECT_EQ(b, otp);
    EXPECT_EQ(copy.ProgrammedPages(), dev.ProgrammedPages());

    // Files, and refusals of malformed images.
    const std::string path = ::testing::TempDir() + "nand_dump_test-" + std::to_string(::getpid()) + ".bin";
    ASSERT_TRUE(dev.SaveFile(path, 3));
    NandDevice fromFile(store, NandConfig{}, "file");
    // With false the mark is loaded as ordinary data: MarkedBad sees the byte, but FactoryBad
    // stays false.
    ASSERT_TRUE(fromFile.LoadFile(path, false, &err)) << err;
    EXPECT_FALSE(fromFile.FactoryBad(1));
    EXPECT_TRUE(fromFile.MarkedBad(1));
    std::remove(path.c_str());
    // 100 bytes are not a multiple of 2112, so the image is refused before it can be taken for a
    // short page.
    std::stringstream bad(std::string(100, 'x'));
    EXPECT_FALSE(copy.Load(bad, true, &err));
    EXPECT_NE(err.find("whole number of 2112-byte pages"), std::string::npos);
    EXPECT_FALSE(copy.LoadFile("/nonexistent/dir/x.bin", true, &err));
}

TEST_F(NandModel, SocketsWithTheSameDataShareStorage)
{
    // Built on the fixture's store; devices with separate stores would not share pages.
    NandDevice other(store, NandConfig{}, "DUT1");
    NandDriver o{other};
    o.PowerUpAndReset();
    const auto a = Pattern(40), b = Pattern(41);
    for (uint32_t p = 0; p < 8; ++p) {
        io.Program(nand::Row(5, p), a);
        o.Program(nand::Row(5, p), a);
    }
    EXPECT_EQ(store->UniquePages(), 1u);
    // Eight pages on two devices, each reference pointing at the same stored page.
    EXPECT_EQ(store->ReferenceCount(), 16u);
    // Copy on write: changing one socket's page leaves the other's.
    o.Program(nand::Row(5, 0), b);
    // The changed page holds a AND b and needs a copy of its own, while the other 15 references
    // stay with the first.
    EXPECT_EQ(store->UniquePages(), 2u);
    EXPECT_EQ(io.ReadPage(nand::Row(5, 0)), a);
    io.Erase(5);
    // Only the second device's eight references are left. A stored page goes away with its last
    // reference, as the checks after the next erase show.
    EXPECT_EQ(store->ReferenceCount(), 8u);
    other.BlockErase(5);
    EXPECT_EQ(store->UniquePages(), 0u);
    EXPECT_EQ(store->BytesHeld(), 0u);
}

TEST_F(NandModel, PagesWithLentBytesReferenceTheLentMemory)
{
    // Two pages of an "image": one lent page with data, one erased (skipped).
    const auto a = Pattern(42);
    std::vector<uint8_t> image(2 * PageStore::kPageBytes, 0xFF);
    std::copy(a.begin(), a.end(), image.begin());
    // The store refers to this memory instead of copying it, so the buffer must keep its contents
    // as long as devices use its pages.
    store->Lend(image.data(), 2);
    io.Program(nand::Row(5, 0), a);
    io.Program(nand::Row(5, 1), Pattern(43));
    // The page with the lent bytes takes no copy; the other one does.
    EXPECT_EQ(store->UniquePages(), 1u);
    // References count both kinds of page, whereas UniquePages counts only the copies that the
    // store itself holds.
    EXPECT_EQ(store->ReferenceCount(), 2u);
    EXPECT_EQ(io.ReadPage(nand::Row(5, 0)), a);
    io.Erase(5);
    EXPECT_EQ(store->UniquePages(), 0u);
    EXPECT_EQ(store->ReferenceCount(), 0u);
    // The lent page stays known after its last device reference went, and a change is seen.
    io.Program(nand::Row(6, 0), a);
    // Programming the same bytes in another block finds the lent page again, so still no copy is
    // made.
    EXPECT_EQ(store->UniquePages(), 0u);
    EXPECT_TRUE(store->LentIntact());
    // One flipped bit in the lent buffer changes what the device would read back; LentIntact is
    // the way to notice it.
    image[7] ^= 1;
    EXPECT_FALSE(store->LentIntact());
}

TEST_F(NandModel, TraceCountersAndPageFlags)
{
    dev.TraceEnable(true);
    // Row 5 * 64 + 2 = 322 is 0x142, which appears in the trace as A42 A01 A00.
    const uint32_t row = nand::Row(5, 2);
    const auto a = Pattern(50);
    io.Program(row, a);
    // Equal cycles are joined with a count. The number of status reads depends on how often the
    // driver polled, so it is taken from the trace itself.
    EXPECT_EQ(dev.TraceText(),
              "C80 A00 A00 A42 A01 A00 W2112 C10 C70 S" + std::to_string(dev.Trace().back().count));
    dev.TraceClear();
    io.ReadPage(row, nand::kPageBytes, 0, nand::kCmdRead, true);
    const std::string t = dev.TraceText();
    EXPECT_EQ(t.substr(0, 27), "C00 A00 A00 A42 A01 A00 C30");
    // Checks only the start and the end of the trace, because the polls in between vary in number.
    EXPECT_EQ(t.substr(t.size() - 9), "C00 R2112");
    const auto& c = dev.Counters();
    EXPECT_EQ(c.programs, 1u);
    EXPECT_EQ(c.pageReads, 1u);
    EXPECT_EQ(c.byCommand[0x80], 1u);
    EXPECT_EQ(c.dataIn, nand::kPageBytes);

    const uint8_t f = dev.PageFlags(row);
    EXPECT_TRUE(f & sim::board::kPageProgrammed);
    // Needs each of the 2112 bytes to be compared, which the last argument of the read above asks
    // for.
    EXPECT_TRUE(f & sim::board::kPageVerified);
    // A partly compared read does not count as verified; a new program clears the mark.
    io.Program(nand::Row(5, 3), a);
    // Only 2000 of the 2112 bytes are compared, so the page is marked as compared but not as
    // verified.
    io.ReadPage(nand::Row(5, 3), 2000, 0, nand::kCmdRead, true);
    EXPECT_FALSE(dev.PageFlags(nand::Row(5, 3)) & sim::board::kPageVerified);
    EXPECT_TRUE(dev.PageFlags(nand::Row(5, 3)) & sim::board::kPageCompared);
    // The same data again leaves the page unchanged, but the mark still goes: it applies to the
    // latest program and not to the contents.
    io.Program(row, a);
    EXPECT_FALSE(dev.PageFlags(row) & sim::board::kPageVerified);
    EXPECT_TRUE(dev.BlockTouched(5));
    EXPECT_FALSE(dev.BlockTouched(6));
    dev.FlagsClear();
    EXPECT_FALSE(dev.BlockTouched(5));
}

}  // namespace
}  // namespace boardtest
