// NAND hardware layer against the board model: build classification, self-tests, pins, bus-cycle
// sequences seen by each socket, data ports and the hardware compare with bit counting.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "sim/ose/OseSim.h"
#include "tests/sim/BoardRig.h"
#include "tests/sim/NandDriver.h"

namespace boardtest {
namespace {

using sim::host::HostError;
namespace addr = sim::board::addr;

// A registered host on a board with the given FPGA build, and a hardware layer in the pool.
struct Hw {
    // The FPGA identity is set before Register and Initialize, because Initialize classifies the
    // build from it. With init false a test can set options, registers or stuck bits first and
    // then call Init itself; that is also the way to see the error, since the Init call here drops
    // its result.
    explicit Hw(uint16_t version = 0x0031, uint8_t revision = 0, bool init = true, bool legacy = true)
    {
        rig.board.FpgaVersionSet(version, revision);
        rig.Register();
        api = NANDHardwareAPI::CreateObj();
        if (init) Init(legacy);
    }
    // DeleteObj can raise, so it runs inside host.Call, which hands the error back as a value
    // instead of letting it leave a destructor. The body runs before the members are destroyed, so
    // the board still exists at that point.
    ~Hw()
    {
        if (api != nullptr) rig.host.Call([this] { api->DeleteObj(); });
    }
    std::optional<HostError> Init(bool legacy = true)
    {
        return rig.host.Call([&] { api->Initialize(&rig.host, legacy); });
    }
    std::optional<HostError> Raise(const std::function<void()>& f) { return rig.host.Call(f); }

    // Powered sockets, legacy pins, every chip enable low and the devices reset.
    void Ready()
    {
        // The order matters: the sockets need power and a low chip enable before they can take the
        // FFh reset, and simulated time moves on to let the reset finish. Tracing comes last, so
        // the reset is not in the trace.
        rig.PowerOn();
        api->InitPins(PIN_CE, PIN_OE, PIN_WE, PIN_ALE, PIN_CLE);
        api->PinSet(PIN_CE, PIN_LOW);
        Command(0xFF);
        SimClock::Advance(10'000);
        for (int i = 0; i < 4; ++i) rig.board.Device(i).TraceEnable(true);
    }
    // A command cycle as the engine builds it from the layer's members.
    void Command(uint8_t c)
    {
        // CLE is high for just one port write; left high, the next data or address cycle would be
        // taken as a command too.
        api->SetCLE(true);
        bus::Write16(api->m_GangSktPort_p, c);
        api->SetCLE(false);
    }
    void Address(uint32_t row, uint32_t col)
    {
        // Five cycles, low byte first: two for the column, three for the row, with the same byte
        // for all four sockets. Row 0x142 at column 0 goes out as 00 00 42 01 00.
        for (uint32_t b : {col, col >> 8, row, row >> 8, row >> 16}) {
            const uint16_t a[4] = {uint16_t(b & 0xFF), uint16_t(b & 0xFF), uint16_t(b & 0xFF),
                                   uint16_t(b & 0xFF)};
            api->AddrWriteSet(a);
        }
    }
    void WaitReady()
    {
        // Mask bits that are 1 are ignored, so only status bit 6 (ready) is compared, and the port
        // reads 0 once every socket shows it set. After 100000 polls the loop gives up without
        // raising. The compare mask stays changed and the devices stay in status output, which a
        // later read has to undo.
        bus::Write16(api->m_CompareReg_p, 0x40);
        bus::Write16(addr::kCompareMaskReg, uint16_t(~0x40));
        Command(0x70);
        for (int i = 0; i < 100000 && bus::Read16(api->m_GangSktPort_p) != 0; ++i) bus::Spin(10);
    }
    void ReadSetup(uint32_t row)
    {
        Command(0x00);
        Address(row, 0);
        Command(0x30);
        WaitReady();
        // The second 00h takes the devices from status output back to page data, and the new mask
        // compares the low 8 data lines. A compare can then start at column 0.
        Command(0x00);
        bus::Write16(addr::kCompareMaskReg, 0xFF00);
    }
    void ProgramPage(uint32_t row, const std::vector<uint8_t>& data)
    {
        // Data starts at column 0 and may be shorter than a page; the rest stays 0xFF. The wait
        // checks for ready, not for pass, so a failed program is not noticed here.
        Command(0x80);
        Address(row, 0);
        api->DataWriteBuff8(data.data(), uint32_t(data.size()));
        Command(0x10);
        WaitReady();
    }
    std::vector<uint8_t> Page(int dut, uint32_t row)
    {
        // Asks the device model directly, so the result does not depend on the bus code under
        // test.
        std::vector<uint8_t> p(nand::kPageBytes);
        rig.board.Device(dut).PageRead(row, p.data());
        return p;
    }
    std::string Trace(int dut) { return rig.board.Device(dut).TraceText(); }
    void TraceClear()
    {
        for (int i = 0; i < 4; ++i) rig.board.Device(i).TraceClear();
    }

    BoardRig rig;
    NANDHardwareAPI* api = nullptr;
};

TEST(NandApiBuild, ClassificationTable)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        const char* line;  // event-log line after the version line ("" = none)
        uint32_t error;    // 0 = accepted
        const char* errorText;
        // The flags are checked after a failed Init as well. The two obsolete builds differ here:
        // 0xF111 revision 2 ends without speed-up, 0xF112 revision 1 keeps it.
        bool speedUp;
        // The 0xF110, 0xF111 and 0xF116 builds store their revision in the first field, 0xF112 in
        // the second; a standard build such as 0xFFF revision 3 leaves both at 0.
        uint8_t fpgaRevision, qvRevision;
        bool dutCe, qv, bitErrArea;
    };
    const std::vector<Case> cases = {
        {0x0007, 0, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", 553,
         "wrong FPGA version", false, 0, 0, false, false, false},
        {0x0008, 0, "Using standard FPGA (0x8)\n", 0, "", false, 0, 0, false, false, false},
        {0x0FFF, 3, "Using standard FPGA (0xFFF)\n", 0, "", false, 0, 0, false, false, false},
        {0x1234, 0, "", 0, "", false, 0, 0, false, false, false},
        {0xF019, 0, "Using Nandx16 TSOP FPGA (0xF019)\n", 0, "", false, 0, 0, false, false, false},
        {0xF110, 3, "Using Nand accelerated FPGA (0xF110; revision 3)\n", 0, "", true, 3, 0, false, false,
         false},
        {0xF111, 5, "Using Nand accelerated FPGA (0xF111; revision 5)\n", 0, "", true, 5, 0, true, false,
         false},
        {0xF111, 2, "Using Nand accelerated FPGA (0xF111; revision 2)\n", 32, "obsolete FPGA revision 0x2",
         false, 2, 0, false, false, false},
        {0xF116, 1, "Using Nand accelerated FPGA (0xF116; revision 1)\n", 0, "", true, 1, 0, false, false,
         true},
        {0xF112, 1, "Using Nand-QV FPGA (0xF112; revision 1)\n", 32, "obsolete FPGA revision 0x1", true, 0, 1,
         false, false, false},
        {0xF112, 2, "Using Nand-QV FPGA (0xF112; revision 2)\n", 0, "", true, 0, 2, false, true, false},
        {0xF117, 0, "Using Nand-QV FPGA (0xF117; revision 0)\n", 0, "", true, 0, 0, false, true, true},
    };
    for (const auto& c : cases) {
        const std::string what =
            "version " + std::to_string(c.version) + " revision " + std::to_string(c.revision);
        // The debug output is shared by all cases, so it is emptied before the next object is
        // built; otherwise text from an earlier case could satisfy the searches below.
        sim::ose::DebugClear();
        Hw hw(c.version, c.revision, false);
        const auto e = hw.Init();
        const auto& log = hw.rig.host.EventLog();
        ASSERT_GE(log.size(), 1u) << what;
        char first[80];
        std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", c.version, c.revision);
        EXPECT_EQ(log[0], first) << what;
        // Version 0x1234 is accepted with the version line alone; the others add a second line,
        // even those that are then refused.
        EXPECT_EQ(log.size(), std::string(c.line).empty() ? 1u : 2u) << what;
        if (log.size() > 1) {
            EXPECT_EQ(log[1], c.line) << what;
        }
        EXPECT_EQ(e.has_value(), c.error != 0) << what;
        if (e) {
            EXPECT_EQ(e->code, c.error) << what;
            EXPECT_EQ(e->text, c.errorText) << what;
            EXPECT_EQ(e->file, "NANDAPI") << what;
        }
        EXPECT_EQ(hw.api->SpeedUpInstalled(), c.speedUp) << what;
        EXPECT_EQ(hw.api->m_FPGARevision, c.fpgaRevision) << what;
        EXPECT_EQ(hw.api->m_QVRevision, c.qvRevision) << what;
        EXPECT_EQ(hw.api->IsDUTSpecificCESupported(), c.dutCe) << what;
        EXPECT_EQ(hw.api->IsQVSupported(), c.qv) << what;
        EXPECT_EQ(hw.api->BitErrRecordAreaInstalled(), c.bitErrArea) << what;
        EXPECT_EQ(hw.api->m_FPGAVersion, c.version) << what;
        const std::string dbg = sim::ose::DebugOutput();
        EXPECT_NE(dbg.find(first), std::string::npos) << what;
        if (c.error == 32) {
            EXPECT_NE(dbg.find(std::string(c.errorText) + "\n"), std::string::npos) << what;
        }
        // The state-machine builds ran their self-tests (and passed them).
        EXPECT_EQ(dbg.find("FPGARegisterTest\n") != std::string::npos, c.speedUp && c.error == 0) << what;
        EXPECT_EQ(hw.rig.host.LiveHostBuffers(), 0u) << what;
    }
}

TEST(NandApiBuild, InitialisationSetsAddressesWaitStatesAndPageBuffers)
{
    {
        Hw hw(0x0031, 0, false);
        EXPECT_EQ(hw.api->m_FPGAVersion, 12) << "12 until Initialize";
        EXPECT_EQ(hw.api->m_DataWidth, 8);
        EXPECT_EQ(hw.api->Initialize(nullptr, true), 1);
        EXPECT_EQ(hw.api->m_GangSktPort_p, 0u) << "nothing is done without a host";
        EXPECT_EQ(hw.rig.host.EventLog().size(), 0u);
        // The board's default wait states go back into the memory controller.
        theLM_Phapi.SetFPGAAccessWS(7);
        ASSERT_FALSE(hw.Init());
        EXPECT_EQ(hw.rig.board.FpgaWaitStates(), 3);
        EXPECT_EQ(hw.api->m_GangSktPort_p, addr::kGangPort);
        EXPECT_EQ(hw.api->m_SingleSktPort_p, addr::kSinglePort);
        EXPECT_EQ(hw.api->m_PinCtrlReg_p, addr::RegAddr(4));
        EXPECT_EQ(hw.api->m_DutReadReg_p[3], addr::RegAddr(16));
        EXPECT_EQ(hw.api->m_SM_BLOCK, addr::kSmBlock);
        EXPECT_EQ(hw.api->m_ExtPinReg_p, addr::kSmExtPins);
    }
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t bram, bram3;
    };
    // For 0xF110 the second buffer address depends on the revision: revision 3 uses the upper half
    // of its one buffer, 0x1000 bytes in, and revision 4 a buffer of its own.
    for (Case c : {Case{0xF110, 3, addr::kPageBuf1, addr::kPageBuf1 + 0x1000},
                   Case{0xF110, 4, addr::kPageBuf1, addr::kPageBuf2},
                   Case{0xF112, 2, addr::kQvPageRam, addr::kQvPageBuf2}}) {
        Hw hw(c.version, c.revision);
        EXPECT_EQ(hw.api->m_FPGA_BRAM_p, c.bram) << c.version;
        EXPECT_EQ(hw.api->m_FPGA_BRAM3_p, c.bram3) << c.version;
    }
}

TEST(NandApiBuild, ErrorBitOptions)
{
    {
        Hw hw(0xF116, 6, false);
        // 300 is 0x12C, and its low 8 bits are 0x2C, which is 44.
        hw.rig.host.OptionSet("Error bits allowed per sector", 300);
        hw.rig.host.OptionSet("sector structure for error bits", 1);
        sim::ose::DebugClear();
        ASSERT_FALSE(hw.Init());
        EXPECT_EQ(hw.api->m_ErrBitsPerSector, 44) << "the low 8 bits are kept";
        EXPECT_EQ(hw.api->m_ErrBitsSectorStructure, 1);
        const std::string dbg = sim::ose::DebugOutput();
        EXPECT_NE(dbg.find("ErrBitsAllowedPerSector = #44 \n"), std::string::npos);
        EXPECT_NE(dbg.find("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n"),
                  std::string::npos);
    }
    {
        Hw hw(0xF116, 6, false);
        hw.rig.host.OptionSet("Error bits allowed per sector", 3);
        sim::ose::DebugClear();
        ASSERT_FALSE(hw.Init());
        EXPECT_NE(
            sim::ose::DebugOutput().find("Sector Structre for Error Bits: 528B (continuous from main area to "
                                         "spare area)\n"),
            std::string::npos);
    }
    // Neither build can count error bits per sector, the accelerated 0xF111 included. The request
    // raises 553 and the count goes back to 0, so it is refused and not just ignored.
    for (uint16_t version : {uint16_t(0x0031), uint16_t(0xF111)}) {
        Hw hw(version, 5, false);
        hw.rig.host.OptionSet("Error bits allowed per sector", 5);
        const auto e = hw.Init();
        ASSERT_TRUE(e) << version;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text,
                  "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
        EXPECT_EQ(hw.api->m_ErrBitsPerSector, 0);
    }
    {
        Hw hw(0xF116, 6, false);
        sim::ose::DebugClear();
        ASSERT_FALSE(hw.Init());
        EXPECT_NE(sim::ose::DebugOutput().find("Error Bits Checking for Sector Disabled\n"),
                  std::string::npos);
        EXPECT_EQ(sim::ose::DebugOutput().find("Sector Structre"), std::string::npos);
    }
}

TEST(NandApiSelfTest, RegisterTestFindsStuckBitsAndRestoresTheRegisters)
{
    struct Case {
        uint32_t address;
        uint32_t mask, value;
        int code;  // 0 = passes
    };
    // Each entry holds the masked bits of one register at the given value, so a test pattern
    // cannot be read back. The code tells which register failed: the compare register gives 1, id
    // 2 gives 4, id 7 gives 6 and id 9 gives 7.
    const std::vector<Case> cases = {
        {addr::kCompareReg, 0x0001, 0x0001, 1}, {addr::RegAddr(2), 0x8000, 0x0000, 4},
        {addr::RegAddr(7), 0x0010, 0x0000, 6},  {addr::RegAddr(9), 0x0001, 0x0001, 7},
        {addr::RegAddr(9), 0xFF00, 0x5500, 0},  // id 9 is compared in its low 8 bits only
    };
    for (const auto& c : cases) {
        Hw hw(0xF111, 5, false);
        // Known values go in before Init, so the checks at the end can tell restored registers
        // from registers left with a test pattern.
        hw.rig.board.RegSet(7, 0x0003);
        hw.rig.board.PortSet(addr::kCompareReg, 0x00AB);
        hw.rig.board.StuckBitsSet(c.address, c.mask, c.value);
        const auto e = hw.Init();
        if (c.code == 0) {
            EXPECT_FALSE(e) << (e ? e->what() : "");
        } else {
            ASSERT_TRUE(e) << c.address;
            EXPECT_EQ(e->code, 32u);
            EXPECT_EQ(e->text, "FPGARegisterTest failed - code " + std::to_string(c.code) + "\n");
        }
        // The stuck bits go first, as they would otherwise distort the values read back. The
        // restore is expected after a failed test as well as after a passed one.
        hw.rig.board.StuckBitsClear();
        EXPECT_EQ(hw.rig.board.Reg(7), 0x0003u) << "saved registers are restored";
        EXPECT_EQ(hw.rig.board.Port(addr::kCompareReg), 0x00ABu);
    }
}

TEST(NandApiSelfTest, BramTestFindsStuckBitsAndClearsWhatItTested)
{
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t address;
        int code;
    };
    // The code names the area: 1 and 2 for the page buffers, 51 for the NAND address area. Offset
    // 0x1FFC is the last 32-bit word of an 8 KiB buffer, so the test has to reach its end.
    const std::vector<Case> cases = {
        {0xF110, 4, addr::kPageBuf1 + 0x100, 1},  {0xF110, 4, addr::kPageBuf2 + 0x1FFC, 2},
        {0xF110, 4, addr::kNandAddrArea + 4, 51}, {0xF112, 2, addr::kQvPageRam + 0x4000, 2},
        {0xF110, 3, addr::kPageBuf1 + 0x1000, 1},  // before revision 4 one buffer is tested, all 8 KiB
    };
    for (const auto& c : cases) {
        Hw hw(c.version, c.revision, false);
        hw.rig.board.StuckBitsSet(c.address, 0x00000100, 0x00000100);
        const auto e = hw.Init();
        ASSERT_TRUE(e) << std::hex << c.address;
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->text, "Reset to solve: BRAM failed - code " + std::to_string(c.code))
            << std::hex << c.address;
        EXPECT_EQ(hw.rig.host.LiveHostBuffers(), 0u);
    }
    {
        // A passing test leaves the buffers and the address area cleared.
        Hw hw(0xF110, 4, false);
        // Filled with a nonzero word first; without that, zero after Init would prove nothing.
        for (uint32_t a : {addr::kPageBuf1, addr::kPageBuf2 + 0x1FFC, addr::kNandAddrArea + 0x3C})
            hw.rig.board.SmWordSet(a, 0xDEADBEEF);
        ASSERT_FALSE(hw.Init());
        for (uint32_t a : {addr::kPageBuf1, addr::kPageBuf2 + 0x1FFC, addr::kNandAddrArea + 0x3C})
            EXPECT_EQ(hw.rig.board.SmWord(a), 0u) << std::hex << a;
    }

    Hw noBuffer(0xF110, 4, false);
    // No host buffer can be had, and the error is 553, not the 32 of a failed memory test.
    noBuffer.rig.host.FailAllocAlways(true);
    const auto e = noBuffer.Init();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
}

TEST(NandApiPins, LegacyInitPinsSetsTheBusUp)
{
    Hw hw;
    auto& b = hw.rig.board;
    // The start values make both directions visible. Register 8 goes from 0x800000C0 to
    // 0x8000003F: bits 6 and 7 are cleared, bits 0 to 5 set and bit 31 is kept. Register 4 loses
    // only 0x30, the CLE and ALE bits.
    b.RegSet(8, 0x800000C0);
    b.RegSet(9, 0xFF);
    b.RegSet(4, 0x3F);
    hw.api->InitPins(PIN_CE, PIN_OE, PIN_WE, PIN_ALE, PIN_CLE);
    EXPECT_EQ(b.Reg(26) & 0x0110u, 0x0110u) << "NAND legacy mode and legacy bus";
    EXPECT_EQ(b.Reg(8), 0x8000003Fu);
    EXPECT_EQ(b.Reg(9), 0xFCu);
    EXPECT_EQ(b.Reg(4), 0x0Fu) << "CLE and ALE low";
    EXPECT_EQ(hw.api->m_CleBit, 0x10u);
    EXPECT_EQ(hw.api->m_AleBit, 0x20u);
    EXPECT_EQ(hw.api->m_PinBits, 0xF0u);
    EXPECT_EQ(b.SmWord(addr::kSmPinRouting), 0u);

    // OE and WE are swapped here; legacy mode refuses that with code 32 and no text, unlike the
    // non-legacy refusals below, which carry 33 and a message.
    const auto e = hw.Raise([&] { hw.api->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_CLE); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_FALSE(e->has_text);
}

TEST(NandApiPins, NonLegacyPinChoices)
{
    const auto P = [](uint32_t n) { return PIN_NAME_E(n); };
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t oe, we, ale, cle;
        uint32_t error;
        const char* text;
        uint32_t aleBit = 0, cleBit = 0, pinBits = 0, strobeFlags = 0, routing = 0, reg21 = 0;
    };
    // OE and WE are judged as a pair: OE 6 goes with WE 5 but is refused with 7. On the 0x0031
    // build pinBits holds OE and WE when they are 186 and 187 (0x0C000000); on 0xF111 it holds ALE
    // and CLE, so 178 and 177 give 0x40000 | 0x20000 = 0x60000.
    const std::vector<Case> cases = {
        {0x0031, 0, 6, 5, 0xA5, 0xA4, 0, "", 0x20, 0x10, 0, 0x3, 0, 0x1234},
        {0x0031, 0, 186, 187, 0xB0, 0xA1, 0, "", 0x10000, 0x2, 0x0C000000, 0, 0x00400000, 0x1900},
        {0x0031, 0, 6, 7, 0xA5, 0xA4, 33, "unsupported setting for OE pin"},
        {0x0031, 0, 7, 9, 0xA5, 0xA4, 33, "unsupported setting for WE pin"},
        {0x0031, 0, 10, 9, 12, 0xA4, 33, "unsupported setting for ALE pin"},
        {0x0031, 0, 10, 9, 0xA5, 200, 33, "unsupported setting for CLE pin"},
        {0xF111, 5, 10, 9, 178, 177, 0, "", 0x40000, 0x20000, 0x60000, 0x3, 0, 0x1234},
        {0xF111, 5, 10, 9, 188, 189, 0, "", 0x10000000, 0x20000000, 0x30000000, 0x3, 0x0E000000, 0x1234},
        {0xF111, 5, 10, 9, 190, 177, 0, "", 0x40000000, 0x20000, 0x40020000, 0x3, 0x20000000, 0x1234},
        {0xF111, 5, 10, 9, 0xA5, 177, 33, "unsupported setting for ALE pin"},
        {0xF111, 5, 10, 9, 178, 0xA4, 33, "unsupported setting for CLE pin"},
    };
    for (const auto& c : cases) {
        Hw hw(c.version, c.revision, true, false);
        // A marker value: it survives except for OE 186 with WE 187, where InitPins is expected to
        // write 0x1900.
        hw.rig.board.RegSet(21, 0x1234);
        const auto e = hw.Raise([&] { hw.api->InitPins(PIN_CE, P(c.oe), P(c.we), P(c.ale), P(c.cle)); });
        const std::string what = std::string(c.text) + " ale " + std::to_string(c.ale);
        ASSERT_EQ(e.has_value(), c.error != 0) << what;
        if (e) {
            EXPECT_EQ(e->code, c.error);
            EXPECT_EQ(e->text, c.text);
            continue;
        }
        EXPECT_EQ(hw.api->m_AleBit, c.aleBit) << what;
        EXPECT_EQ(hw.api->m_CleBit, c.cleBit) << what;
        EXPECT_EQ(hw.api->m_PinBits, c.pinBits) << what;
        EXPECT_EQ(hw.api->m_StrobeFlags, c.strobeFlags) << what;
        EXPECT_EQ(hw.rig.board.SmWord(addr::kSmPinRouting), c.routing) << what;
        EXPECT_EQ(hw.rig.board.Reg(21) & 0xFFFF, c.reg21) << what;
        EXPECT_EQ(hw.rig.board.Reg(26) & 0x0110u, 0u) << "no legacy mode";
    }
}

TEST(NandApiPins, ChipEnableDataPinsAndHostPins)
{
    {
        Hw hw;
        auto& b = hw.rig.board;
        b.RegSet(6, 0x5000);  // DUTs 0 and 2 active
        b.RegSet(4, 0x0F);
        hw.api->PinSet(PIN_CE, PIN_LOW);
        // Chip enables are active low: 0x0F with bits 0 and 2 cleared is 0x0A, so sockets 1 and 3
        // stay high.
        EXPECT_EQ(b.Reg(4), 0x0Au) << "only the active sockets are selected";
        hw.api->PinSet(PIN_CE, PIN_HIGH);
        EXPECT_EQ(b.Reg(4), 0x0Fu);
        auto e = hw.Raise([&] { hw.api->PinSet(PIN_CE, PIN_LEVEL_E(2)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_FALSE(e->has_text);
        // In legacy mode the layer handles the chip enable itself and passes another pin on to the
        // host: one event, and none from the PIN_CE calls above.
        hw.api->PinSet(PIN_12, PIN_HIGH);
        ASSERT_EQ(hw.rig.host.PinEvents().size(), 1u);
        EXPECT_EQ(hw.rig.host.PinEvents()[0].pin, PIN_12);

        // Data pins: bit 0x40 of register 8 is pulsed around one port access that makes no cycle.
        hw.Ready();
        hw.TraceClear();
        hw.api->SetDataPins(0xFFFF, true);
        hw.api->SetDataPins(0x0000, false);
        EXPECT_EQ(b.Reg(8) & 0x40u, 0u);
        EXPECT_EQ(b.Reg(4) & 0x40u, 0x40u) << "the pin-control bit stays set";
        for (int i = 0; i < 4; ++i) EXPECT_EQ(hw.Trace(i), "") << "DUT" << i;
    }
    // Outside legacy mode the chip enable goes to the host, and SetDataPins does nothing.
    Hw nl(0x0031, 0, true, false);
    nl.api->PinSet(PIN_CE, PIN_LOW);
    EXPECT_EQ(nl.rig.host.PinEvents().back().pin, PIN_CE);
    EXPECT_EQ(nl.rig.board.Reg(4) & 0xFu, 0u) << "the host drives the chip enables";
    nl.api->SetDataPins(0xFFFF, true);
    EXPECT_EQ(nl.rig.board.Reg(4) & 0x40u, 0u);
}

TEST(NandApiPins, ExternalPins)
{
    {
        // One revision below the 5 used further down: per-socket chip enable is missing and the
        // call ends in the assertion.
        Hw plain(0xF111, 4);
        const auto e = plain.Raise([&] { plain.api->ExtPinEnable(true); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text, "assert failed: IsDUTSpecificCESupported()==true");
    }
    std::optional<HostError> e;

    Hw hw(0xF111, 5);
    auto& b = hw.rig.board;
    // Each pin has four bits in one word, one per socket: pin 226 with sockets 0x5 gives 0x50,
    // PIN_CE with 0xF gives 0x000F0000, pin 26 with 0x3 gives 0x00300000, together 0x003F0050.
    hw.api->ExtPinSet(PIN_NAME_E(226), PIN_HIGH, 0x5);
    hw.api->ExtPinSet(PIN_CE, PIN_HIGH, 0xF);
    hw.api->ExtPinSet(PIN_NAME_E(26), PIN_HIGH, 0x3);
    EXPECT_EQ(b.SmWord(addr::kSmExtPins), 0x003F0050u);
    // Low clears only the sockets named: 0xF without 0x6 leaves 0x9, in the same four bits that
    // PIN_CE set.
    hw.api->ExtPinSet(PIN_NAME_E(4), PIN_LOW, 0x6);
    EXPECT_EQ(b.SmWord(addr::kSmExtPins), 0x00390050u);
    for (auto f :
         std::vector<std::function<void()>>{[&] { hw.api->ExtPinSet(PIN_NAME_E(229), PIN_HIGH, 1); },
                                            [&] { hw.api->ExtPinSet(PIN_NAME_E(225), PIN_LEVEL_E(3), 1); }}) {
        e = hw.Raise(f);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 39u);
    }
    // ExtPinEnable(true) replaces the whole pin word with a value that depends on register 5, so
    // earlier ExtPinSet levels are lost. It also adds bit 14 to that register, turning 0x8004 into
    // 0xC004; switching off takes the bit out again.
    b.RegSet(5, 0x8004);
    hw.api->ExtPinEnable(true);
    EXPECT_EQ(b.SmWord(addr::kSmExtPins), 0x00FF0000u);
    EXPECT_EQ(b.Reg(5), 0xC004u);
    b.RegSet(5, 0x0078);
    hw.api->ExtPinEnable(true);
    EXPECT_EQ(b.SmWord(addr::kSmExtPins), 0x0000FFFFu);
    hw.api->ExtPinEnable(false);
    EXPECT_EQ(b.Reg(5), 0x0078u);
}

TEST(NandApiPins, AdxPinBits)
{
    // The pin number minus 160 is the bit number, so ADX0 gives bit 0 and ADX31 bit 31. Numbers
    // just outside that range, 159 and 192, give 0 instead of a shifted bit, and so does PIN_CE.
    EXPECT_EQ(GetAdxRegValue(PIN_ADX0), 0x1u);
    EXPECT_EQ(GetAdxRegValue(PIN_CLE), 0x10u);
    EXPECT_EQ(GetAdxRegValue(PIN_ALE), 0x20u);
    EXPECT_EQ(GetAdxRegValue(PIN_ADX31), 0x80000000u);
    EXPECT_EQ(GetAdxRegValue(PIN_NAME_E(159)), 0u);
    EXPECT_EQ(GetAdxRegValue(PIN_NAME_E(192)), 0u);
    EXPECT_EQ(GetAdxRegValue(PIN_CE), 0u);
}

TEST(NandApiCycles, AddressCyclesGiveEverySocketItsOwnByte)
{
    Hw hw;
    hw.Ready();
    hw.TraceClear();
    hw.Command(0x80);
    // Set to a value other than 0, so that the restore by AddrWriteSet is visible.
    hw.rig.board.RegSet(7, 0x0003);
    const uint16_t col[4] = {0, 0, 0, 0};
    const uint16_t row0[4] = {0x42, 0x80, 0x01, 0x7F};  // block 5 page 2, block 6 page 0, ...
    // The high row byte: socket 3 gets row 0x1F7F, which at 64 pages a block is block 125, page
    // 63.
    const uint16_t row1[4] = {0x01, 0x01, 0x00, 0x1F};
    hw.api->AddrWriteSet(col);
    hw.api->AddrWriteSet(col);
    hw.api->AddrWriteSet(row0);
    hw.api->AddrWriteSet(row1);
    hw.api->AddrWriteSet(col);
    EXPECT_EQ(hw.rig.board.Reg(7), 0x0003u) << "the mask register is restored";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hw.rig.board.Reg(i), 0u) << "per-socket registers cleared";
    const char* expected[4] = {"C80 A00 A00 A42 A01 A00", "C80 A00 A00 A80 A01 A00",
                               "C80 A00 A00 A01 A00 A00", "C80 A00 A00 A7F A1F A00"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hw.Trace(i), expected[i]) << "DUT" << i;
    hw.rig.board.RegSet(7, 0);
    hw.Command(0x10);
    hw.WaitReady();
}

TEST(NandApiCycles, DataGoesToThePortInBufferOrder)
{
    Hw hw;
    hw.Ready();
    // An aligned page, an unaligned buffer and an odd length all reach the device byte for byte.
    alignas(4) uint8_t storage[16];
    const auto data = Pattern(70);
    hw.ProgramPage(nand::Row(1, 0), data);
    // One byte into the 4-byte aligned storage, so neither the address nor the length 7 suits a
    // wider access.
    std::memcpy(storage + 1, data.data(), 7);
    hw.Command(0x80);
    hw.Address(nand::Row(1, 1), 0);
    hw.api->DataWriteBuff8(storage + 1, 7);
    hw.Command(0x10);
    hw.WaitReady();
    hw.Command(0x80);
    hw.Address(nand::Row(1, 2), 0);
    std::memcpy(storage, data.data(), 6);
    hw.api->DataWriteBuff8(storage, 6);
    hw.Command(0x10);
    hw.WaitReady();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hw.Page(i, nand::Row(1, 0)), data) << "DUT" << i;
        const auto p1 = hw.Page(i, nand::Row(1, 1));
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 7, p1.begin()));
        // The byte after the data must still be erased, which catches a write rounded up to a
        // whole word.
        EXPECT_EQ(p1[7], 0xFF);
        const auto p2 = hw.Page(i, nand::Row(1, 2));
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 6, p2.begin()));
        EXPECT_EQ(p2[6], 0xFF);
    }
    // Three pages on each of four sockets end as three stored pages, because equal contents are
    // shared.
    EXPECT_EQ(hw.rig.board.Store()->UniquePages(), 3u) << "the four sockets share each page";
    // 16-bit data cycles: each word in order (the 8-bit device keeps the low byte).
    const uint16_t words[3] = {0x1201, 0x3402, 0x5603};
    hw.Command(0x80);
    hw.Address(nand::Row(1, 3), 0);
    hw.api->DataWriteBuff16(words, 3);
    hw.Command(0x10);
    hw.WaitReady();
    const auto p3 = hw.Page(0, nand::Row(1, 3));
    EXPECT_EQ(std::vector<uint8_t>(p3.begin(), p3.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
}

TEST(NandApiCompare, MismatchMasksAndTheAlignedPathAgree)
{
    Hw hw;
    hw.Ready();
    const uint32_t row = nand::Row(2, 0);
    auto data = Pattern(71);
    hw.ProgramPage(row, data);
    // Socket 2 reads one byte differently.
    hw.rig.board.Device(2).Faults().readFlips.push_back({row, 1001, 0x10});
    alignas(4) uint8_t storage[nand::kPageBytes + 4];
    struct Case {
        uint32_t offset, n;
        uint16_t mask;
    };
    // The flip is in byte 1001, so a length of 1003 sees it and 1000 does not. Bit 2 of the mask
    // stands for socket 2. Length 0 compares nothing and reports no mismatch.
    for (Case c : {Case{0, nand::kPageBytes, 0x4}, Case{1, nand::kPageBytes - 1, 0x4}, Case{0, 1003, 0x4},
                   Case{0, 1000, 0}, Case{0, 0, 0}}) {
        // The offset shifts only the host buffer, to leave the aligned path; the device is read
        // from column 0 in every case.
        std::memcpy(storage + c.offset, data.data(), c.n);
        // Set up again for each compare, because reading moves the device's column on.
        hw.ReadSetup(row);
        EXPECT_EQ(hw.api->DataCompareBuff8(storage + c.offset, c.n), c.mask) << c.offset << " " << c.n;
    }
    hw.ReadSetup(row);
    EXPECT_EQ(hw.api->DataCompareBuff8(data.data(), nand::kPageBytes), 0x4);
    // The whole page was read, so the model marks it as verified on all sockets, the mismatching
    // socket 2 included.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bool(hw.rig.board.Device(i).PageFlags(row) & sim::board::kPageVerified), true)
            << "DUT" << i;
}

TEST(NandApiCompare, BitErrorCountingWithBudgets)
{
    Hw hw;
    hw.Ready();
    const uint32_t row = nand::Row(3, 0);
    const auto data = Pattern(72);
    hw.ProgramPage(row, data);
    auto& f1 = hw.rig.board.Device(1).Faults().readFlips;  // three bits in one byte
    f1.push_back({row, 500, 0x07});
    auto& f2 = hw.rig.board.Device(2).Faults().readFlips;  // one bit in each of two bytes
    f2.push_back({row, 10, 0x01});
    f2.push_back({row, 20, 0x80});
    auto& f3 = hw.rig.board.Device(3).Faults().readFlips;  // one bit, then many more later
    f3.push_back({row, 7, 0x40});
    f3.push_back({row, 900, 0xFF});

    struct Case {
        // A socket is over when its count of wrong bits exceeds the budget, not when it equals it:
        // socket 3 has nine wrong bits and passes with a budget of 9.
        int budget;
        uint16_t over;
        // Per socket, the byte offset with the count of wrong bits from bit 24 up, taken where the
        // budget was first exceeded. With budget 2, socket 3 gets past its single bit at 7 and
        // stops at 900 with 1 + 8 = 9. Sockets within budget leave their entry unwritten.
        uint32_t out[4];
    };
    const uint32_t kUntouched = 0xAAAAAAAA;
    const std::vector<Case> cases = {
        {0, 0xE, {kUntouched, 500u | (3u << 24), 10u | (1u << 24), 7u | (1u << 24)}},
        {2, 0xA, {kUntouched, 500u | (3u << 24), kUntouched, 900u | (9u << 24)}},
        {3, 0x8, {kUntouched, kUntouched, kUntouched, 900u | (9u << 24)}},
        {9, 0x0, {kUntouched, kUntouched, kUntouched, kUntouched}},
        {-1, 0xE, {kUntouched, 500u | (3u << 24), 10u | (1u << 24), 7u | (1u << 24)}},  // as budget 0
    };
    for (const auto& c : cases) {
        for (bool aligned : {true, false}) {
            alignas(4) uint8_t storage[nand::kPageBytes + 4];
            // Offset 3 puts the same data on the unaligned path, which must give the same result.
            uint8_t* buf = storage + (aligned ? 0 : 3);
            std::memcpy(buf, data.data(), data.size());
            uint32_t out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
            hw.ReadSetup(row);
            EXPECT_EQ(hw.api->DataCompareBuff8(buf, nand::kPageBytes, c.budget, out), c.over) << c.budget;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << "budget " << c.budget << " DUT" << i;
        }
    }
    hw.ReadSetup(row);
    EXPECT_EQ(hw.api->DataCompareBuff8(data.data(), nand::kPageBytes, 0, nullptr), 0xE) << "no output array";

    // The 16-bit form counts 16 bits per word (lines 8-15 of this 8-bit bus read 0).
    std::vector<uint16_t> words(8);
    for (size_t k = 0; k < words.size(); ++k) words[k] = data[k];
    words[2] = uint16_t(words[2] | 0x0300);  // two bits the sockets cannot match
    hw.ReadSetup(row);
    // Replaces the 0xFF00 set by ReadSetup; with that mask the added bits 8 and 9 would be ignored
    // and go unnoticed.
    bus::Write16(addr::kCompareMaskReg, 0x0000);
    uint32_t out[4] = {0, 0, 0, 0};
    EXPECT_EQ(hw.api->DataCompareBuff16(words.data(), 8, 1, out), 0xF);
    // The position is counted in words: word 2, with two wrong bits, which is over the budget of
    // 1.
    EXPECT_EQ(out[0], 2u | (2u << 24));
    EXPECT_EQ(out[3], 2u | (2u << 24));
    hw.ReadSetup(row);
    bus::Write16(addr::kCompareMaskReg, 0x0000);
    EXPECT_EQ(hw.api->DataCompareBuff16(words.data(), 8), 0xF);
}

TEST(NandApiLife, PoolBlockAndRestoredDefaults)
{
    BoardRig rig;
    rig.board.FpgaVersionSet(0xF111, 5);
    rig.Register();
    const int before = LM_Phapi::PoolLiveBlocks();
    NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), before + 1);
    ASSERT_FALSE(rig.host.Call([&] { api->Initialize(&rig.host, true); }));
    api->InitPins(PIN_CE, PIN_OE, PIN_WE, PIN_ALE, PIN_CLE);
    // Wait states and state-machine words are moved off their defaults, so that the checks after
    // DeleteObj show a restore and not an untouched value.
    theLM_Phapi.SetFPGAAccessWS(9);
    for (uint32_t a : {addr::kSmSwitchMask0, addr::kSmSwitchMask1, addr::kSmSwitchMask2, addr::kSmCtrl})
        rig.board.SmWordSet(a, 0x20001);
    rig.board.SmWordSet(addr::kMsCtrl, 0xC0000001);
    ASSERT_FALSE(rig.host.Call([&] { api->DeleteObj(); }));
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), before);
    EXPECT_EQ(rig.board.Reg(26) & 0x0110u, 0u) << "non-legacy mode, 16-bit bus";
    EXPECT_EQ(rig.board.FpgaWaitStates(), 3) << "default wait states";
    for (uint32_t a : {addr::kSmSwitchMask0, addr::kSmSwitchMask1, addr::kSmSwitchMask2, addr::kSmCtrl})
        EXPECT_EQ(rig.board.SmWord(a), 0u) << std::hex << a;
    EXPECT_EQ(rig.board.SmWord(addr::kMsCtrl), 0x00000001u);

    // A state machine that does not clear raises, and the pool block still goes back.
    api = NANDHardwareAPI::CreateObj();
    ASSERT_FALSE(rig.host.Call([&] { api->Initialize(&rig.host, true); }));
    rig.board.SmWordSet(addr::kSmCompQ, 0x2);
    const auto e = rig.host.Call([&] { api->DeleteObj(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "Clear: Compare result reset failed");
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), before);

    // Never initialised: destroying it touches nothing.
    api = NANDHardwareAPI::CreateObj();
    // DeleteObj has to notice that Initialize never ran and leave the hardware alone, while still
    // giving the pool block back.
    const uint64_t accesses = rig.board.AccessCount();
    api->DeleteObj();
    EXPECT_EQ(rig.board.AccessCount(), accesses);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), before);
}

}  // namespace
}  // namespace boardtest
