// FPGA model of the board: address map and refusals, gang and single-socket cycles, selection
// rules, compare logic, build layouts, board-side faults and simulated time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GangCycles.h"
#include "NandDriver.h"
#include "frame/BusAccess.h"
#include "sim/board/Board.h"

namespace boardtest {
namespace {

using sim::board::Board;
using sim::board::BusFault;
using sim::board::FpgaBuild;
using sim::board::NandState;
namespace addr = sim::board::addr;

// Checks the board model from the processor's side: a bus access goes in, and the test looks at
// the value read back, the device traces, the stored pages or the reported error. The fixture
// powers four devices and sends the first RESET, so a test starts with idle sockets. Command and
// address bytes go out by pulsing a bit of the pin-control register around a gang store, data by
// stores alone, and a gang load returns one mismatch bit per socket. Refused accesses throw
// BusFault; protocol errors go to a list that must end empty unless the test expects them.
constexpr uint32_t kPin = addr::RegAddr(4);

// Board with four powered, reset devices on an enabled interface, driven through the bus layer.
class BoardBus : public ::testing::Test {
protected:
    // The order matters: supplies, interface and sockets come up first, then the power-on time
    // passes, and only then does RESET go out, because a device reports any other command before
    // its first RESET. Tracing starts last, so the set-up cycles do not show up in a test's trace.
    void SetUp() override
    {
        SimClock::Reset();
        board.Install();
        board.ErrorHandlerSet([this](const std::string& e) { errors.push_back(e); });
        for (int s = 1; s <= 3; ++s) board.SupplySet(s, 330);
        board.DutInterfaceEnable(true);
        for (int i = 0; i < 4; ++i) board.SocketActiveSet(i, true);
        SimClock::Advance(board.Device(0).Config().timing.powerOnNs);
        bus::Write32(kPin, 0);  // all chip enables low
        Cmd(0xFF);
        SimClock::Advance(10'000);
        for (int i = 0; i < 4; ++i) board.Device(i).TraceEnable(true);
    }
    void TearDown() override
    {
        if (!errorsExpected) {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        }
    }

    void Cmd(uint8_t c) { GangCmd(c); }
    void Addr(uint8_t a) { GangAddr(a); }
    // One address cycle with a byte of its own for every socket.
    void AddrPerSocket(const uint8_t a[4])
    {
        // Registers 0 to 3 hold one byte per socket, and register 7 selects which sockets take
        // theirs instead of the value stored to the gang port. The 0 stored there is therefore
        // seen by no socket. Register 7 must go back to 0, or later common cycles would still send
        // the per-socket bytes.
        for (int i = 0; i < 4; ++i) bus::Write16(addr::RegAddr(i), a[i]);
        bus::Write16(addr::RegAddr(7), 0xFFFF);
        bus::Set32(kPin, kAleBit);
        bus::Write16(addr::kGangPort, 0);
        bus::Clear32(kPin, kAleBit);
        bus::Write16(addr::RegAddr(7), 0);
    }
    // Five address cycles, column low and high byte, then three row bytes, lowest first. Row 320
    // with column 0 goes out as 00 00 40 01 00.
    void RowCol(uint32_t row, uint32_t col)
    {
        for (uint32_t b : {col, col >> 8, row, row >> 8, row >> 16}) Addr(uint8_t(b));
    }
    // Bits set in ignore are left out of the comparison, so 0xFF00 compares the low byte only.
    // Both registers keep their values until written again.
    void Compare(uint16_t value, uint16_t ignore)
    {
        bus::Write16(addr::kCompareReg, value);
        bus::Write16(addr::kCompareMaskReg, ignore);
    }
    // One read cycle on the selected sockets. Bit i of the result is set when socket i differs
    // from the expected value, so 0 means that they agree; each call also moves the devices on to
    // their next output byte.
    uint16_t Load() { return bus::Read16(addr::kGangPort); }
    std::string Trace(int i) { return board.Device(i).TraceText(); }
    void TraceClear()
    {
        for (int i = 0; i < 4; ++i) board.Device(i).TraceClear();
    }

    Board board;
    std::vector<std::string> errors;
    // Set by tests that provoke protocol errors; they check the list themselves.
    bool errorsExpected = false;
};

// Turns a refusal into its message so that tests can compare it. Only BusFault is caught; another
// exception still ends the test.
std::string FaultText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const BusFault& e) {
        return e.what();
    }
    return "no fault";
}

TEST_F(BoardBus, RefusesUnmappedAddressesWrongWidthsAndReadOnlyStores)
{
    struct Case {
        const char* what;
        std::function<void()> access;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"hole in the window", [] { bus::Read16(addr::kFpgaBase + 0x300); }, "unmapped address"},
        {"unused register id", [] { bus::Read16(addr::RegAddr(10)); }, "unmapped FPGA register"},
        {"pin control as 16 bits", [] { bus::Read16(kPin); }, "wrong access width"},
        {"control A as 32 bits", [] { bus::Write32(addr::RegAddr(6), 0); }, "wrong access width"},
        {"gang port as 32 bits", [] { bus::Write32(addr::kGangPort, 0); }, "wrong access width"},
        {"compare as 8 bits", [] { bus::Read8(addr::kCompareReg); }, "wrong access width"},
        {"version store", [] { bus::Write32(addr::RegAddr(12), 0x0F116); }, "read-only FPGA register"},
        {"read-back store", [] { bus::Write16(addr::RegAddr(13), 1); }, "read-only FPGA register"},
        {"compare-result store", [] { bus::Write32(addr::kSmCompQ, 1); }, "read-only state-machine register"},
        {"SM register as 16 bits", [] { bus::Read16(addr::kSmCount); }, "32-bit accesses"},
        {"misaligned", [] { bus::Read16(addr::RegAddr(6) + 1); }, "misaligned load"},
        {"page buffer of a standard build", [] { bus::Read32(addr::kPageBuf1); }, "unmapped address"},
        {"mass storage of a standard build", [] { bus::Read32(addr::kMsCtrl); }, "unmapped address"},
        {"tick counter store", [] { bus::Write16(addr::kTickCounter, 0); }, "read-only tick counter"},
        {"memory controller as 16 bits", [] { bus::Read16(addr::kOR3); }, "memory-controller"},
    };
    // The table holds just the telling part of each message, hence the substring search.
    for (const auto& c : cases) EXPECT_NE(FaultText(c.access).find(c.fault), std::string::npos) << c.what;
    // The refusal names the width and the address.
    EXPECT_EQ(FaultText([] { bus::Read16(addr::kFpgaBase + 0x300); }),
              "board: unmapped address: 16-bit access at bus address 0xFA400300");
}

TEST_F(BoardBus, RegistersStoreWhatTheyHold)
{
    bus::Write16(addr::RegAddr(9), 0xABCD);
    EXPECT_EQ(bus::Read16(addr::RegAddr(9)), 0x00CD) << "register id 9 holds 8 bits";
    bus::Write32(addr::RegAddr(21), 0x00120000);
    bus::Write16(addr::RegAddr(21), 0x0800);
    EXPECT_EQ(bus::Read32(addr::RegAddr(21)), 0x00120800u) << "a 16-bit store replaces the low half";
    board.FpgaVersionSet(0xF111, 5);
    // The version register is put together from both arguments: revision 5 in the top byte and
    // version 0xF111 in the low half.
    EXPECT_EQ(bus::Read32(addr::RegAddr(12)), 0x0500F111u);
    bus::Write32(addr::kSmCount, 0x3305);
    EXPECT_EQ(bus::Read32(addr::kSmCount), 0x3305u);
    board.SmWordSet(addr::kSmCompQ, 0x5);  // the board side sets read-only results
    EXPECT_EQ(bus::Read32(addr::kSmCompQ), 0x5u);
}

TEST_F(BoardBus, GangCyclesReachEverySelectedSocket)
{
    TraceClear();
    Cmd(0x80);
    // The row bytes 0x40 to 0x43 followed by the common bytes 0x01 and 0x00 make rows 0x140 to
    // 0x143, that is pages 0 to 3 of block 5, one for each socket.
    const uint8_t col0[4] = {0x00, 0x00, 0x00, 0x00};
    const uint8_t rows[4] = {0x40, 0x41, 0x42, 0x43};  // a different page on every socket
    AddrPerSocket(col0);
    AddrPerSocket(col0);
    AddrPerSocket(rows);
    Addr(0x01);
    Addr(0x00);
    for (uint8_t v : {0x11, 0x22, 0x33}) bus::Write16(addr::kGangPort, v);
    // Data cycles with per-socket bytes where the mask register says so (sockets 1 and 3 here).
    for (int i = 0; i < 4; ++i) bus::Write16(addr::RegAddr(i), uint16_t(0xA0 + i));
    // 0x000A has bits 1 and 3 set: those sockets take 0xA1 and 0xA3 from their registers, while
    // sockets 0 and 2 take the 0x44 stored to the port.
    bus::Write16(addr::RegAddr(7), 0x000A);
    bus::Write16(addr::kGangPort, 0x44);
    bus::Write16(addr::RegAddr(7), 0);
    // No cycle while register id 8 drives the data pins.
    bus::Set32(addr::RegAddr(8), 0x40);
    bus::Write16(addr::kGangPort, 0x55);
    bus::Read16(addr::kGangPort);
    // Released before the 10h command, which would otherwise not reach the devices either.
    bus::Clear32(addr::RegAddr(8), 0x40);
    Cmd(0x10);
    for (int i = 0; i < 4; ++i) {
        // W4 shows that the 0x55 store made no cycle. The decimal text of 40 + i happens to spell
        // the hexadecimal bytes 40h to 43h.
        EXPECT_EQ(Trace(i), "C80 A00 A00 A" + std::to_string(40 + i) + " A01 A00 W4 C10") << "DUT" << i;
    }
    SimClock::Advance(1'000'000);
    board.Sync();
    std::vector<uint8_t> page(nand::kPageBytes);
    for (int i = 0; i < 4; ++i) {
        board.Device(i).PageRead(0x140 + uint32_t(i), page.data());
        // The byte after this one is expected to be 0xFF, which proves again that 0x55 was not
        // programmed.
        const uint8_t fourth = (i == 1 || i == 3) ? uint8_t(0xA0 + i) : 0x44;
        EXPECT_EQ(std::vector<uint8_t>(page.begin(), page.begin() + 5),
                  (std::vector<uint8_t>{0x11, 0x22, 0x33, fourth, 0xFF}))
            << "DUT" << i;
    }
}

TEST_F(BoardBus, FrozenSocketsAndChipEnablesDecideWhoTakesPart)
{
    errorsExpected = true;
    TraceClear();
    board.SocketActiveSet(2, false);  // the host froze DUT 2: off the bus
    bus::Write32(kPin, 0x2);          // DUT 1's chip enable high while it is active
    // 0xB is DUTs 0, 1 and 3, the active ones. DUT 1 still takes part but its chip enable is high,
    // so only DUTs 0 and 3 (0x9) are selected.
    EXPECT_EQ(board.ParticipatingMask(), 0xB);
    EXPECT_EQ(board.SelectedMask(), 0x9);
    Cmd(0x70);
    EXPECT_EQ(Trace(0), "C70");
    EXPECT_EQ(Trace(2), "");
    EXPECT_EQ(Trace(1), "");
    // One error, not two: the frozen DUT 2 misses the cycle silently, whereas an active socket
    // with its chip enable high is reported.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("DUT1: write cycle 70h while chip enable is high"), std::string::npos);

    // DUT interface off: nothing reaches the sockets, and the board notes the stray cycle.
    errors.clear();
    board.DutInterfaceEnable(false);
    Cmd(0x70);
    // The trace was not cleared, so an unchanged C70 means that the second command did not arrive.
    EXPECT_EQ(Trace(0), "C70");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("while the DUT interface is disabled"), std::string::npos);

    // Supplies off: the devices lose power and are not selected.
    board.DutInterfaceEnable(true);
    // The interface is on again at this point, so the empty selection below comes from the supply
    // alone. Removing one of the three supplies is enough to turn the devices off.
    board.SupplySet(2, 0);
    EXPECT_FALSE(board.DevicesPowered());
    EXPECT_EQ(board.Device(0).State(), NandState::Off);
    EXPECT_EQ(board.SelectedMask(), 0);
}

TEST_F(BoardBus, GangLoadComparesEverySocketAndKeepsItsValue)
{
    Cmd(0x90);
    Addr(0x00);
    // Changed after the ID command was sent: the model takes the ID bytes from the configuration
    // when they are read out.
    board.Device(2).Config().id = {0x2C, 0xDC, 0x90, 0x95, 0x06};
    Compare(0x2C, 0xFF00);
    EXPECT_EQ(Load(), 0);
    Compare(0xDA, 0xFF00);
    EXPECT_EQ(Load(), 0x4) << "DUT 2 answers 0xDC";
    // Register 13 + i keeps the byte that socket i returned in the last gang load, here 0xDA for
    // DUT 0 and 0xDC for DUT 2.
    EXPECT_EQ(bus::Read16(addr::RegAddr(13)), 0xDA);
    EXPECT_EQ(bus::Read16(addr::RegAddr(15)), 0xDC);
    // The third byte compared with only bits 4-7 (set mask bits are not compared).
    Compare(0x9F, 0xFF0F);
    EXPECT_EQ(Load(), 0);

    // Per-socket compare: each socket against its own register.
    Cmd(0x90);
    Addr(0x00);
    // DUT 3 is given a value that its first ID byte, 0x2C, cannot match.
    for (int i = 0; i < 4; ++i) bus::Write16(addr::RegAddr(i), i == 3 ? 0x00 : 0x2C);
    bus::Write16(addr::RegAddr(26), 0x08);
    Compare(0x0000, 0xFF00);
    // The common value 0x0000 would fail on the four sockets and give 0xF. A result of 0x8 shows
    // that each one was compared with its own register.
    EXPECT_EQ(Load(), 0x8);
    // Back to the common value, which the status compare below relies on.
    bus::Write16(addr::RegAddr(26), 0);

    // Status with the FPGA compare: only the ready bit.
    Cmd(0x70);
    Compare(0x40, uint16_t(~0x40));
    EXPECT_EQ(Load(), 0);
}

TEST_F(BoardBus, SingleSocketPortAndEmptySockets)
{
    errorsExpected = true;
    Cmd(0x90);
    Addr(0x00);
    bus::Write16(addr::RegAddr(6), 0xF000 | 0x0200);  // read DUT 2
    board.Device(2).Config().id = {0x2C, 0xDE};
    // Each load of the single-socket port takes one byte from DUT 2 alone, so the second load
    // gives its second ID byte.
    EXPECT_EQ(bus::Read16(addr::kSinglePort), 0x2C);
    EXPECT_EQ(bus::Read16(addr::kSinglePort), 0xDE);
    EXPECT_EQ(board.SingleLoads(), 2u);
    EXPECT_EQ(Trace(2).substr(Trace(2).size() - 2), "R2");
    EXPECT_EQ(Trace(0).substr(Trace(0).size() - 3), "A00") << "only the read DUT sees the cycle";

    // A read DUT that is not selected is refused by the board.
    board.SocketActiveSet(2, false);
    // The refused load returns 0 and reports an error instead of throwing, since the bus access
    // itself is legal.
    EXPECT_EQ(bus::Read16(addr::kSinglePort), 0x0000);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("single-socket read of DUT2, which is not selected"), std::string::npos);

    // An empty socket reads the undriven bus and fails the compare.
    board.SocketActiveSet(2, true);
    board.SocketEmptySet(1, true);
    Cmd(0x90);
    Addr(0x00);
    Compare(0x2C, 0xFF00);
    // Only bit 1 is set: the empty socket reads 0x0000 against 0x2C, while DUT 2 still starts with
    // 0x2C in its replaced ID.
    EXPECT_EQ(Load(), 0x2);
    EXPECT_EQ(bus::Read16(addr::RegAddr(14)), 0x0000);
    board.FloatingBusSet(0xFFFF);
    Compare(0xFF, 0xFF00);
    // The other sockets are now at their second ID byte and differ from 0xFF, so only the empty
    // socket's bit is looked at.
    EXPECT_EQ(Load() & 0x2, 0);
}

TEST_F(BoardBus, BuildLayoutsMapTheirStateMachineBlocks)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        FpgaBuild build;
        bool buf1, buf2, bitErr, qvRam, massStorage;
    };
    const std::vector<Case> cases = {
        {0x0031, 0, FpgaBuild::Standard, false, false, false, false, false},
        {0xF019, 0, FpgaBuild::Standard, false, false, false, false, false},
        {0xF111, 3, FpgaBuild::Accelerated, true, false, false, false, true},
        {0xF110, 4, FpgaBuild::Accelerated, true, true, false, false, true},
        {0xF116, 6, FpgaBuild::Accelerated, true, true, true, false, true},
        {0xF112, 2, FpgaBuild::Streaming, false, false, false, true, true},
        {0xF117, 1, FpgaBuild::Streaming, false, false, true, true, true},
    };
    // Probes with a 32-bit load. Any BusFault counts as unmapped, so the address given must allow
    // loads of that width.
    auto mapped = [](uint32_t a) { return FaultText([a] { bus::Read32(a); }) == "no fault"; };
    for (const auto& c : cases) {
        board.FpgaVersionSet(c.version, c.revision);
        const std::string v = "version " + std::to_string(c.version);
        EXPECT_EQ(board.Build(), c.build) << v;
        // Offset 0x1FFC is the last word of an 8 KB buffer, so this checks that the block is
        // mapped up to its end.
        EXPECT_EQ(mapped(addr::kPageBuf1 + 0x1FFC), c.buf1) << v;
        EXPECT_EQ(mapped(addr::kPageBuf2), c.buf2) << v;
        EXPECT_EQ(mapped(addr::kBitErrRecords + 254 * 4), c.bitErr) << v;
        EXPECT_EQ(mapped(addr::kQvPageRam + 0x47FC), c.qvRam) << v;
        EXPECT_EQ(mapped(addr::kQvPageRamWindow), c.qvRam) << v;
        EXPECT_EQ(mapped(addr::kMsCtrl), c.massStorage) << v;
        EXPECT_EQ(mapped(addr::kNandAddrArea + 0x3C), c.build != FpgaBuild::Standard) << v;
        EXPECT_TRUE(mapped(addr::kSmPinRouting)) << v;
    }
    // Streaming page RAM: the processor's window and the FPGA's view are one RAM; the
    // bit-error records are written by the FPGA only.
    bus::Write32(addr::kQvPageRam + 0x2400, 0x12345678);
    // The layout of the last table row, 0xF117, is still set. It is the only row with both the
    // page RAM and the bit-error records, so a new row must not be added after it without setting
    // the version again here.
    EXPECT_EQ(bus::Read32(addr::kQvPageRamWindow + 0x2400), 0x12345678u);
    EXPECT_NE(FaultText([] { bus::Write32(addr::kBitErrRecords, 1); }).find("read-only"), std::string::npos);
    EXPECT_NE(FaultText([] { bus::Read16(addr::kQvPageRam); }).find("32-bit"), std::string::npos);
}

TEST_F(BoardBus, StuckBitsOverrideWhatIsRead)
{
    // The arguments after the address are the stuck bits and their level: bit 4 held at 0 turns
    // 0xFFFF into 0xFFEF.
    board.StuckBitsSet(addr::RegAddr(7), 0x0010, 0x0000);
    bus::Write16(addr::RegAddr(7), 0xFFFF);
    EXPECT_EQ(bus::Read16(addr::RegAddr(7)), 0xFFEF);
    board.FpgaVersionSet(0xF110, 4);
    board.StuckBitsSet(addr::kPageBuf2 + 8, 0x80000000, 0x80000000);
    bus::Write32(addr::kPageBuf2 + 8, 0);
    EXPECT_EQ(bus::Read32(addr::kPageBuf2 + 8), 0x80000000u);
    board.StuckBitsClear();
    // The full value comes back without a new store, so stuck bits change what is read and not
    // what the register holds.
    EXPECT_EQ(bus::Read16(addr::RegAddr(7)), 0xFFFF);
}

TEST_F(BoardBus, EveryAccessAndSpinCostsSimulatedTime)
{
    const uint64_t t0 = SimClock::NowNs();
    EXPECT_EQ(board.AccessNs(), 60u + 15u * 3u);
    bus::Read16(addr::RegAddr(6));
    bus::Write16(addr::kCompareReg, 0x70);
    bus::Spin(10);
    // With 3 wait states an access costs 60 + 45 = 105 ns, so the two accesses make up 210 ns of
    // the total.
    EXPECT_EQ(SimClock::NowNs() - t0, 2 * board.AccessNs() + 10 * Board::kSpinNs);
    // The wait states of the memory controller set the access cost.
    board.McRegSet(addr::kOR3, (board.McReg(addr::kOR3) & ~0xF0u) | (9u << 4));
    // Bits 4 to 7 of the controller register carry the wait states; 9 of them make 60 + 135 = 195
    // ns.
    EXPECT_EQ(board.AccessNs(), 60u + 15u * 9u);
    // The tick counter counts microseconds of simulated time, 16 bits wide.
    SimClock::Reset(0x12345 * 1000 + 800);  // the read itself takes 105 ns
    // 0x12345 microseconds do not fit in 16 bits, so the counter shows the low part, 0x2345.
    EXPECT_EQ(bus::Read16(addr::kTickCounter), 0x2345);
}

TEST_F(BoardBus, FourSocketsProgrammedAlikeShareOnePageImage)
{
    const auto data = Pattern(60);
    Cmd(0x80);
    RowCol(nand::Row(3, 0), 0);
    for (uint8_t v : data) bus::Write16(addr::kGangPort, v);
    Cmd(0x10);
    Cmd(0x70);
    Compare(0x40, uint16_t(~0x40));
    int polls = 0;
    while (Load() != 0) ++polls;
    // Each poll advances the clock by its own access time, which is what lets the loop above end.
    EXPECT_GT(polls, 100) << "tPROG passes on the simulated clock only";
    EXPECT_EQ(board.Store()->UniquePages(), 1u);
    // Four devices refer to the one stored copy.
    EXPECT_EQ(board.Store()->ReferenceCount(), 4u);

    // Verify with the FPGA compare: one read cycle per byte on all sockets.
    Cmd(0x00);
    RowCol(nand::Row(3, 0), 0);
    Cmd(0x30);
    Cmd(0x70);
    // Waits on the ready-bit compare that was set before the program poll; the registers have not
    // been written since.
    while (Load() != 0) {
    }
    // Leaves status output and returns to the page data. Without it the loads below would compare
    // status bytes.
    Cmd(0x00);
    bus::Write16(addr::kCompareMaskReg, 0xFF00);
    uint16_t mismatch = 0;
    for (uint8_t v : data) {
        bus::Write16(addr::kCompareReg, v);
        // Mismatch bits are gathered over the whole page, so a socket that differs in a single
        // byte is still seen at the end.
        mismatch |= Load();
    }
    EXPECT_EQ(mismatch, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(board.Device(i).PageFlags(nand::Row(3, 0)) & sim::board::kPageVerified) << "DUT" << i;
}

TEST_F(BoardBus, PartialProgramLimitRefusesASecondProgramOfAPageOnEverySocket)
{
    errorsExpected = true;
    // Lets 1 ms pass instead of polling, so a refused program cannot hang the test.
    auto program = [&](uint32_t row) {
        Cmd(0x80);
        RowCol(row, 0);
        bus::Write16(addr::kGangPort, 0x00);
        Cmd(0x10);
        SimClock::Advance(1'000'000);
    };
    // The three address cycles carry the block's first row: block 5 is row 320, sent as 40 01 00.
    auto erase = [&](uint32_t block) {
        Cmd(0x60);
        for (uint32_t b : {block * 64, block * 64 >> 8, block * 64 >> 16}) Addr(uint8_t(b));
        Cmd(0xD0);
        SimClock::Advance(10'000'000);
    };
    // Counts over the board's whole error list, which is not cleared in between, so an unchanged 4
    // means no new refusal.
    auto refusals = [&] {
        size_t n = 0;
        for (const auto& e : board.ProtocolErrors())
            n += e.find("programmed more than 1 times") != std::string::npos;
        return n;
    };
    board.PartialProgramLimitSet(1);
    program(nand::Row(5, 2));
    EXPECT_EQ(refusals(), 0u);
    program(nand::Row(5, 2));
    EXPECT_EQ(refusals(), 4u) << "one per socket";
    erase(5);
    program(nand::Row(5, 2));
    EXPECT_EQ(refusals(), 4u) << "an erase allows the next program";

    board.PartialProgramLimitSet(0);  // the model's default: partial programs allowed
    program(nand::Row(5, 2));
    EXPECT_EQ(refusals(), 4u);
}

}  // namespace
}  // namespace boardtest
