// The hardware layer's state-machine and streaming control registers on the board model: the
// geometry set-up, the defaults, the clear and its wait on the tick counter, result polling,
// switch masks, multiplexer and data input, and the mass-storage control helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SmDriver.h"

namespace smtest {
namespace {

// Each row builds a fresh board for one version and revision, runs SM_InitNandParameters and
// compares both the registers and the driver's own fields. The buffer offsets count units of the
// data width: the streaming offset is 0x2400 at width 8 and 0x1200 at width 16, which is 0x2400
// bytes in both cases.
TEST(SmRegisters, NandParametersPerBuildAndWidth)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t width;
        uint32_t count;  // expected count register
        // smBuf depends on the revision as well as the version: 0xF111 has 0x4000 at revision 5
        // but 0x1000 at revision 3, so neither number alone can select it.
        uint32_t smBuf, qvBuf, dataMask;
        bool busyWait;  // the build takes the delay before the busy poll
    };
    const std::vector<Case> cases = {
        {0xF110, 6, 8, 0x1315, 0x4000, 0x2400, 0xFF, true},
        {0xF111, 5, 8, 0x1315, 0x4000, 0x2400, 0xFF, false},
        {0xF111, 3, 8, 0x1315, 0x1000, 0x2400, 0xFF, false},
        {0xF116, 1, 16, 0x1415, 0x800, 0x1200, 0xFFFF, true},
        {0xF116, 6, 16, 0x1415, 0x1000, 0x1200, 0xFFFF, true},
        {0xF112, 2, 8, 0x1315, 0x1000, 0x2400, 0xFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.revision) + " width " +
                     std::to_string(c.width));
        SmHw hw(c.version, c.revision, SmOptions{1, 150, 0, 0});
        NAND_API_PARMS p = hw.Parms(c.width);
        // Drops earlier output, so the texts searched for below were printed from this call on.
        sim::ose::DebugClear();
        ASSERT_FALSE(hw.Raise([&] { hw.api->SM_InitNandParameters(&p); }));
        EXPECT_EQ(bus::Read32(hw.api->SM_COUNT_REG), c.count);
        EXPECT_EQ(bus::Read32(hw.api->m_SM_START_ADDR_REG), kPage);
        EXPECT_EQ(hw.api->m_SmBufOffset, c.smBuf);
        EXPECT_EQ(hw.api->m_QvBufOffset, c.qvBuf);
        EXPECT_EQ(hw.api->m_DataMask, c.dataMask);
        EXPECT_EQ(hw.api->m_DataWidth, c.width);
        const std::string dbg = sim::ose::DebugOutput();
        EXPECT_NE(dbg.find("NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=1\n"),
                  std::string::npos)
            << dbg;
        // The 150 microseconds from SmOptions become clocks at 48 per microsecond, 150 * 48 =
        // 7200, the number the debug line prints. A build without the delay has to leave the
        // register at 0.
        EXPECT_EQ(hw.rig.board.SmWord(addr::kSmBusyWait), c.busyWait ? 150u * 48u : 0u);
        EXPECT_EQ(dbg.find("*m_SM_BUSYWAIT_REG = #7200(clks at 48Mhz)\n") != std::string::npos, c.busyWait);
        // The counterpart of the check above: a build either programs the delay or warns that it
        // ignores the option, so each row expects exactly one of the two texts.
        EXPECT_EQ(
            dbg.find(
                "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #150!!!!!\n") !=
                std::string::npos,
            !c.busyWait);
    }
}

TEST(SmRegisters, NandParameterFaults)
{
    SmHw hw(0xF110, 6);
    NAND_API_PARMS p = hw.Parms(12);
    auto e = hw.Raise([&] { hw.api->SM_InitNandParameters(&p); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->text, "unsupported data width");
    EXPECT_EQ(e->file, "NANDAPI");

    p = hw.Parms(8);
    // Bit 14 is clear in the 0x1315 that gets written, so holding it high turns the read-back into
    // 0x5315. A stuck bit that agrees with the written value would go unnoticed.
    hw.rig.board.StuckBitsSet(addr::kSmCount, 0x4000, 0x4000);
    e = hw.Raise([&] { hw.api->SM_InitNandParameters(&p); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "SM_COUNT_REG verify fail");
    hw.rig.board.StuckBitsClear();
    hw.rig.board.StuckBitsSet(addr::kSmStartAddr, 0x1, 0x0);
    // The usual page length 0x840 has bit 0 clear and would hide a bit stuck low. With 0x10841 the
    // register is given 0x0841 and reads back 0x0840, which fails the verify.
    p.page_words = 0x10841;  // only the low 16 bits are written
    e = hw.Raise([&] { hw.api->SM_InitNandParameters(&p); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "m_SM_START_ADDR_REG verify fail");
}

TEST(SmRegisters, DefaultsClearEverythingAndAreChecked)
{
    SmHw hw(0xF111, 5);
    auto& b = hw.rig.board;
    // The registers start out non-zero, so the zeros found afterwards must come from
    // SetFPGADefaults and not from a fresh board.
    for (uint32_t a : {addr::kSmCount, addr::kSmStartAddr, addr::kSmSwitchMask0, addr::kSmSwitchMask1,
                       addr::kSmSwitchMask2, addr::kSmPinRouting})
        b.SmWordSet(a, 0x1234);
    b.RegSet(5, 0x4000);
    ASSERT_FALSE(hw.Raise([&] { hw.api->SetFPGADefaults(); }));
    for (uint32_t a : {addr::kSmCount, addr::kSmStartAddr, addr::kSmSwitchMask0, addr::kSmSwitchMask1,
                       addr::kSmSwitchMask2, addr::kSmPinRouting})
        EXPECT_EQ(b.SmWord(a), 0u) << std::hex << a;
    EXPECT_EQ(b.Reg(5) & 0x4000, 0u) << "socket-specific chip enables off (revision 5)";
    // One bit held high in one register is enough: the mask cannot read back as zero after the
    // reset, and the call raises.
    b.StuckBitsSet(addr::kSmSwitchMask1, 0x10, 0x10);
    const auto e = hw.Raise([&] { hw.api->SetFPGADefaults(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->text, "SetFPGADefaults: Register reset fail");
}

TEST(SmRegisters, ClearWaitsForOneTickAndGivesUpOnAStoppedCounter)
{
    SmHw hw(0xF110, 6);
    // One tick is one microsecond: the clear takes a little more than that.
    sim::SimClock::Reset(0x10000ull * 1000 * 5 + 500);
    // The clock stands five full wraps of the 16-bit counter plus 500 ns in, so the counter reads
    // 0 and changes next in 500 ns. That gives the lower bound; the upper one leaves room for the
    // register accesses.
    uint64_t t0 = sim::SimClock::NowNs();
    ASSERT_FALSE(hw.Raise([&] { hw.api->SM_Clear(); }));
    EXPECT_GE(sim::SimClock::NowNs() - t0, 500u);
    EXPECT_LT(sim::SimClock::NowNs() - t0, 3000u);
    // At 0xFFFF the wait ends when the counter leaves it (wraps to 0).
    sim::SimClock::Reset(0xFFFFull * 1000 + 100);
    // This start is 100 ns into tick 0xFFFF, with 900 ns left before the wrap. Waiting for a
    // reading greater than the first one could not succeed here.
    t0 = sim::SimClock::NowNs();
    ASSERT_FALSE(hw.Raise([&] { hw.api->SM_Clear(); }));
    EXPECT_LT(sim::SimClock::NowNs() - t0, 3000u);
    // A counter that never moves ends the wait with a hardware error instead of hanging.
    hw.rig.board.StuckBitsSet(addr::kTickCounter, 0xFFFF, 0x1234);
    auto e = hw.Raise([&] { hw.api->SM_Clear(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->text, "Clear: tick counter stopped");
    hw.rig.board.StuckBitsClear();
    // The checks after the clear.
    hw.rig.board.StuckBitsSet(addr::kSmCtrl, 0x1, 0x1);
    e = hw.Raise([&] { hw.api->SM_Clear(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "Clear: SM busy fail");
    hw.rig.board.StuckBitsClear();
    // This word keeps its value through the clear, so SM_Clear still finds 0x100 when it checks
    // that the bit-error result is gone.
    hw.rig.board.SmWordSet(addr::kSmBitErrResult, 0x100);
    e = hw.Raise([&] { hw.api->SM_Clear(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "Clear: BitError result reset failed");
}

// In the result byte the low nibble holds failed sockets and the high nibble timed-out ones; a
// timed-out socket is set in both. Status 0x30 names sockets 0 and 1 in bits 4 and 5, giving 0x30
// | 0x03 = 0x33. Status 0x20 with compare result 0x1 gives 0x20 | 0x02 | 0x01 = 0x23. The rows
// expect 0xFF where the status names no socket.
TEST(SmRegisters, ResultPolling)
{
    struct Case {
        const char* what;
        uint32_t status;  // control status left by the machine (board side)
        uint32_t compQ;   // compare result that survives the clear
        bool compare;
        uint8_t result;
        const char* debug;  // "" = none
    };
    const std::vector<Case> cases = {
        {"program passed", 0x00, 0x0, false, 0x00, ""},
        {"compare idle with sockets 0 and 2 different", 0x00, 0x5, true, 0x05, ""},
        {"program: sockets 0 and 1 timed out", 0x30, 0x0, false, 0x33,
         "ProgData_GetResult: DUT timeout, mask 0x3\n"},
        {"program: machine still running", 0x01, 0x0, false, 0xFF, "ProgData_GetResult: SM timeout\n"},
        {"program: no socket bit", 0x04, 0x0, false, 0xFF, "ProgData_GetResult: unexpected failure \n"},
        {"compare: socket 1 timed out, socket 0 differed", 0x20, 0x1, true, 0x23,
         "VerData_GetResult: DUT timeout, mask 0x2\n"},
        {"compare: machine still running", 0x01, 0x4, true, 0xFF, "VerData_GetResult: SM timeout\n"},
    };
    SmHw hw(0xF116, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hw.rig.board.SmWordSet(addr::kSmCtrl, c.status);
        hw.rig.board.SmWordSet(addr::kSmCompQ, c.compQ);
        sim::ose::DebugClear();
        // The access count shows how long the call polled. In these rows an idle status ends the
        // polling at once, while any other status is read up to the limit before it is turned into
        // a result.
        const uint64_t reads = hw.rig.board.AccessCount();
        uint8_t r = 0;
        ASSERT_FALSE(hw.Raise(
            [&] { r = c.compare ? hw.api->SM_VerData_GetResult() : hw.api->SM_ProgData_GetResult(); }));
        EXPECT_EQ(r, c.result);
        const uint64_t limit = c.compare ? 100'000 : 1'000'000;
        if (c.status == 0) {
            EXPECT_LT(hw.rig.board.AccessCount() - reads, 5u) << "an idle machine answers at once";
        } else {
            EXPECT_GE(hw.rig.board.AccessCount() - reads, limit);
            // The mask takes in the status byte and bit 16, so after a time-out neither the old
            // status nor the clear pulse itself may be left standing.
            EXPECT_EQ(hw.rig.board.SmWord(addr::kSmCtrl) & 0x100FF, 0u) << "the clear was pulsed";
        }
        if (*c.debug) {
            EXPECT_NE(sim::ose::DebugOutput().find(c.debug), std::string::npos) << sim::ose::DebugOutput();
        }
    }
    // A compare result that cannot be a socket mask is a hardware fault.
    hw.rig.board.SmWordSet(addr::kSmCtrl, 0);
    // The status is idle, so polling ends at once and only the compare register can cause the
    // error. 0x100 lies above the bits of the four sockets; the debug output carries the value,
    // which the error text does not.
    hw.rig.board.SmWordSet(addr::kSmCompQ, 0x100);
    sim::ose::DebugClear();
    const auto e = hw.Raise([&] { hw.api->SM_VerData_GetResult(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->text, "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_NE(sim::ose::DebugOutput().find("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"),
              std::string::npos);
    hw.rig.board.SmWordSet(addr::kSmCompQ, 0);
}

TEST(SmRegisters, SwitchMasksMultiplexerAndDataInput)
{
    SmHw hw(0xF112, 2);
    hw.Ready();
    auto& b = hw.rig.board;
    // The first argument goes to the top two bits of the mass-storage control register, 2 << 30 =
    // 0x80000000, and the second to bit 17 of the machine's control register, 1 << 17 = 0x20000.
    hw.api->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(b.SmWord(addr::kSmSwitchMask0), 0xFFu);
    EXPECT_EQ(b.SmWord(addr::kSmSwitchMask1), 0xF0u) << "legacy strobe pins";
    EXPECT_EQ(b.SmWord(addr::kSmSwitchMask2), 0u);
    EXPECT_EQ(b.SmWord(addr::kSmCtrl), 0x20000u);
    EXPECT_EQ(b.SmWord(addr::kMsCtrl) & 0xC0000000u, 0x80000000u);
    hw.api->SM_SetSwitchMask(2, 0);
    EXPECT_EQ(b.SmWord(addr::kSmCtrl), 0u);
    hw.api->SM_ResetSwitchMask();
    for (uint32_t a : {addr::kSmSwitchMask0, addr::kSmSwitchMask1, addr::kSmSwitchMask2, addr::kSmCtrl})
        EXPECT_EQ(b.SmWord(a), 0u);
    EXPECT_EQ(b.SmWord(addr::kMsCtrl) & 0xC0000000u, 0u);

    // Both multiplexer bits are set beforehand, so finding them at 0 shows that the field was
    // written before the value 1 was rejected.
    b.SmWordSet(addr::kMsCtrl, 0xC0000000u);
    auto e = hw.Raise([&] { hw.api->QV_SetBRAM_Mux(1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "assert failed: false");
    EXPECT_EQ(b.SmWord(addr::kMsCtrl) & 0xC0000000u, 0u) << "cleared before the error";
    e = hw.Raise([&] { hw.api->QV_DataInputSel(2); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "assert failed: false");

    // Interleaving is bit 5 of the count register: 0x1315 | 0x20 = 0x1335. Switching it off must
    // bring back 0x1315, with the geometry bits untouched.
    bus::Write32(hw.api->SM_COUNT_REG, 0x1315);
    hw.api->SM_SetInterleavedVerify(true);
    EXPECT_EQ(b.SmWord(addr::kSmCount), 0x1335u);
    hw.api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(b.SmWord(addr::kSmCount), 0x1315u);
}

TEST(SmRegisters, PageStartSetUpPerBuild)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        // The upper half holds the buffer offset and the lower half the count. With m_SmBufOffset
        // at 0x4000 this is (0x4000 | 0x2000) << 16 | 0x840 = 0x60000840; with 0x1000 it is
        // 0x30000840. The 0x2000 belongs to the compare and is absent from the program start
        // below.
        uint32_t secondStart;   // start register for the second buffer
        uint32_t secondOffset;  // streaming page offset for the second buffer
    };
    for (const Case& c : {Case{0xF110, 6, 0x60000840u, 0}, Case{0xF111, 3, 0x30000840u, 0},
                          Case{0xF112, 2, 0x30000840u, 0x2400}}) {
        SmHw hw(c.version, c.revision);
        hw.Ready();
        hw.rig.board.Machine().Faults().hang = true;  // keep the machine from touching the sockets
        hw.api->SM_SetSwitchMask(2, 1);
        hw.api->SM_DataCompareBuff8(kPage, true, false);
        EXPECT_EQ(hw.rig.board.SmWord(addr::kSmStartAddr), c.secondStart) << c.version;
        EXPECT_EQ(hw.rig.board.SmWord(addr::kSmStreamOffset), c.secondOffset) << c.version;
        // The hung compare does not end by itself, so the machine is cleared before the next
        // start.
        hw.api->SM_Clear();
        hw.api->SM_SetSwitchMask(2, 1);  // the clear dropped the data input select
        hw.api->SM_DataWriteBuff8(100, false);
        // A program from the first buffer puts nothing in the upper half, leaving the bare length.
        // The streaming offset must also be back at 0, which matters in the 0xF112 row, where the
        // compare had set 0x2400.
        EXPECT_EQ(hw.rig.board.SmWord(addr::kSmStartAddr), 100u);
        EXPECT_EQ(hw.rig.board.SmWord(addr::kSmStreamOffset), 0u);
        EXPECT_EQ(hw.rig.board.Machine().Counters().programs, 1u);
        EXPECT_EQ(hw.rig.board.Machine().Counters().compares, 1u);
        EXPECT_EQ(hw.rig.board.Machine().Counters().interleavedStarts, 0u);
        hw.api->SM_Clear();
        hw.api->SM_ResetSwitchMask();
    }
}

TEST(SmRegisters, MassStorageControlHelpers)
{
    SmHw hw(0xF117, 0);
    auto& b = hw.rig.board;
    hw.api->SD_MassStorageSetNumPages(16);
    hw.api->QV_MassStorageSetAddrWrapMode(1);
    // The page count is stored less one from bit 24 up, (16 - 1) << 24 = 0x0F000000, and wrap mode
    // adds 0x800000. Counts of 1 to 64 become 0 to 63, six bits that end just below the
    // multiplexer field.
    EXPECT_EQ(b.SmWord(addr::kMsCtrl), 0x0F800000u);
    EXPECT_EQ(hw.api->QV_MassStorageGetCurrentBRAMBuffer(), 0);
    b.SmWordSet(addr::kMsCtrl, b.SmWord(addr::kMsCtrl) | 0x4000);
    EXPECT_EQ(hw.api->QV_MassStorageGetCurrentBRAMBuffer(), 1);
    hw.api->SM_SetSwitchMask(2, 1);
    hw.api->QV_Reset();
    EXPECT_EQ(b.SmWord(addr::kMsCtrl), 0x0F004000u) << "wrap off, multiplexer 0, 16 pages";
    EXPECT_EQ(b.SmWord(addr::kSmSwitchMask0), 0u);
    for (int pages : {0, 65}) {
        const auto e = hw.Raise([&] { hw.api->SD_MassStorageSetNumPages(pages); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->text, "assert failed: pages>=1 && pages<=64");
    }
    // The buffer-select load names the half and strobes.
    hw.api->SD_MassStorageLoad(false);
    EXPECT_EQ(hw.api->QV_MassStorageGetCurrentBRAMBuffer(), 0);
    EXPECT_EQ(b.MassStorage().CountersGet().loads, 1u);
    hw.rig.errorsExpected = true;  // no image behind the interface: the source fails
    hw.api->SD_MassStorageLoad(true);
    EXPECT_EQ(b.MassStorage().CountersGet().loads, 1u) << "refused: the first load is still running";
    auto e = hw.Raise([&] { hw.api->SD_MassStorageLoad(2); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_FALSE(e->has_text);
    e = hw.Raise([&] { hw.api->SD_MassStorageWaitDone(); });
    ASSERT_TRUE(e) << "the load found no sector to take";
    EXPECT_EQ(e->code, 553u);
    // A failed load leaves bit 0x800 set in the control register.
    EXPECT_NE(b.SmWord(addr::kMsCtrl) & 0x800, 0u);
}

}  // namespace
}  // namespace smtest
