// The state machine programming and comparing whole pages from the page buffers, driven through
// the hardware layer the way the engine's state-machine passes drive it: what the four sockets
// end up holding, what each device saw on its bus, per-socket results, time-outs, bit-error
// results and records, and the board's refusal of set-ups and accesses that would corrupt a page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SmDriver.h"

namespace smtest {
namespace {

using sim::board::SmState;

struct Build {
    uint16_t version;
    uint8_t revision;
};
std::string Name(Build b)
{
    char t[40];
    std::snprintf(t, sizeof t, "0x%X revision %d", b.version, b.revision);
    return t;
}

// Page data of block b, page p, different for every page.
std::vector<std::vector<uint8_t>> Pages(uint32_t seed, uint32_t pages)
{
    std::vector<std::vector<uint8_t>> v;
    for (uint32_t p = 0; p < pages; ++p) v.push_back(Pattern(seed * 100 + p));
    return v;
}

TEST(SmPass, ProgramAndCompareOnEveryBuild)
{
    // Accelerated before revision 4 (both buffers in one RAM), with a second buffer RAM, with
    // the record area, and the two streaming builds (the page buffers are the page RAM halves).
    for (Build b : {Build{0xF111, 3}, Build{0xF110, 6}, Build{0xF116, 1}, Build{0xF116, 6}, Build{0xF112, 2},
                    Build{0xF117, 0}}) {
        SCOPED_TRACE(Name(b));
        SmHw hw(b.version, b.revision);
        hw.Ready();
        hw.rig.board.Device(3).TraceEnable(true);
        const uint32_t blocks[4] = {10, 11, 12, 300};  // every socket its own block
        const auto pages = Pages(b.version + b.revision, 5);
        const auto prog = hw.ProgramBlockSm(
            blocks, 5, [&](uint32_t p) -> const auto& { return pages[p]; });
        EXPECT_EQ(prog, std::vector<uint8_t>(5, 0));
        EXPECT_EQ(hw.StatusCheck(), 0) << "the last page's status, read with standard cycles";
        for (int i = 0; i < 4; ++i)
            for (uint32_t p = 0; p < 5; ++p)
                EXPECT_EQ(hw.DevicePage(i, blocks[i], p), pages[p]) << i << "/" << p;
        // Socket 3's first page: 80h, its own row (300 * 64 = 0x4B00), the page, 10h, one status.
        const std::string t = hw.rig.board.Device(3).TraceText();
        EXPECT_EQ(t.find("C80 A00 A00 A00 A4B A00 W2112 C10 C70 S1 C80 A00 A00 A01 A4B A00 W2112"), 3u)
            << t.substr(0, 120);

        hw.rig.board.Device(3).TraceClear();
        const auto ver = hw.VerifyBlockSm(
            blocks, 5, [&](uint32_t p) -> const auto& { return pages[p]; });
        // A compare: 00h, the row, 30h, the page read out, then 70h (status output again).
        const std::string vt = hw.rig.board.Device(3).TraceText();
        EXPECT_NE(vt.find("C00 A00 A00 A01 A4B A00 C30 R2112 C70 C00 A00 A00 A02 A4B A00 C30 R2112 C70"),
                  std::string::npos)
            << vt.substr(0, 160);
        ASSERT_EQ(ver.size(), 5u);
        for (const auto& v : ver) {
            EXPECT_EQ(v.mask, 0);
            EXPECT_EQ(v.bitErrResult, 0u);
            EXPECT_TRUE(v.records.empty());
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(hw.rig.board.Device(i).PageFlags(nand::Row(blocks[i], 4)) & sim::board::kPageVerified,
                      sim::board::kPageVerified)
                << "every byte of the page went through the compare";
        const auto& c = hw.rig.board.Machine().Counters();
        EXPECT_EQ(c.programs, 5u);
        EXPECT_EQ(c.compares, 5u);
        EXPECT_EQ(c.interleavedStarts, 5u);
    }
}

TEST(SmPass, PerSocketResultsOfProgramFailuresTimeoutsAndAHungMachine)
{
    struct Case {
        const char* what;
        std::function<void(SmHw&)> fault;
        uint8_t page1;  // result of page 1
        const char* debug;
    };
    const std::vector<Case> cases = {
        {"program FAIL on socket 2",
         [](SmHw& hw) {
             hw.rig.board.Device(2).Faults().programFail.push_back({21, 1});
         },
         0x44, "ProgData_GetResult: DUT timeout, mask 0x4\n"},
        {"sockets 0 and 1 never ready",
         [](SmHw& hw) {
             for (int i : {0, 1}) {
                 hw.rig.board.Device(i).Faults().stuckBusy = sim::board::kBusyProgram;
                 hw.rig.board.Device(i).Faults().stuckBusyBlock = 20;
             }
         },
         0x33, "ProgData_GetResult: DUT timeout, mask 0x3\n"},
        {"write-protected socket 3", [](SmHw& hw) { hw.rig.board.Device(3).Faults().writeProtected = true; },
         0x88, "ProgData_GetResult: DUT timeout, mask 0x8\n"},
        {"machine hangs", [](SmHw& hw) { hw.rig.board.Machine().Faults().hang = true; }, 0xFF,
         "ProgData_GetResult: SM timeout\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmHw hw(0xF116, 6);
        hw.Ready();
        const uint32_t blocks[4] = {20, 20, 21, 21};
        const auto pages = Pages(7, 3);
        // Page 0 goes through cleanly, the fault hits from page 1 on.
        hw.ProgramBlockSm(
            blocks, 1, [&](uint32_t p) -> const auto& { return pages[p]; });
        c.fault(hw);
        sim::ose::DebugClear();
        uint32_t rec[5];
        SmHw::AddrRecord(blocks, 1, rec);
        hw.api->SM_SetSwitchMask(2, 1);
        hw.api->SM_SetNandAddr(rec, true);
        hw.api->CopyData2BRAM(pages[1].data(), true, kPage);
        hw.api->SM_DataWriteBuff8(kPage, true);
        EXPECT_EQ(hw.api->SM_ProgData_GetResult(), c.page1);
        EXPECT_NE(sim::ose::DebugOutput().find(c.debug), std::string::npos) << sim::ose::DebugOutput();
        // The result pulse cleared the machine: the next page starts from idle.
        EXPECT_EQ(bus::Read32(hw.api->m_SM_CTRL_REG) & 0xFF, 0u);
        EXPECT_FALSE(hw.rig.board.Machine().Running());
        hw.api->SM_ResetSwitchMask();
        for (int i = 0; i < 4; ++i) {
            hw.rig.board.Device(i).Faults() = {};
            if (c.page1 != 0xFF && !(c.page1 & (1u << i))) {
                EXPECT_EQ(hw.DevicePage(i, blocks[i], 1), pages[1]) << "socket " << i << " passed";
            }
        }
        hw.rig.board.Machine().Faults() = {};
        hw.ResetDevices();
    }
}

TEST(SmPass, InterleavedVerifyReadsEveryProgrammedPageBack)
{
    SmHw hw(0xF116, 6);
    hw.Ready();
    const uint32_t blocks[4] = {5, 5, 5, 5};
    const auto pages = Pages(3, 3);
    // Socket 0 reads one bit wrong in page 1 right after programming it.
    hw.rig.board.Device(0).Faults().readFlips.push_back({nand::Row(5, 1), 77, 0x10});
    const auto r = hw.ProgramBlockSm(
        blocks, 3, [&](uint32_t p) -> const auto& { return pages[p]; }, true);
    EXPECT_EQ(r, (std::vector<uint8_t>{0x00, 0x11, 0x00}));
    EXPECT_EQ(hw.rig.board.Machine().Counters().verifyAfterProgram, 3u);
    EXPECT_EQ(bus::Read32(hw.api->SM_COUNT_REG) & 0x20, 0x20u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(hw.rig.board.Device(i).PageFlags(nand::Row(5, 2)) & sim::board::kPageVerified,
                  sim::board::kPageVerified);
}

TEST(SmPass, CompareResultsBitErrorCountsAndRecords)
{
    struct Flip {
        int dut;
        uint32_t page;
        uint16_t column;
        uint8_t mask;
    };
    const std::vector<Flip> flips = {
        {1, 0, 5, 0x03}, {1, 0, 2050, 0x01}, {3, 1, 100, 0xFF}, {3, 1, 101, 0xFF}, {0, 1, 2111, 0x80}};
    for (Build b : {Build{0xF116, 6}, Build{0xF110, 6}}) {
        SCOPED_TRACE(Name(b));
        const bool records = b.version == 0xF116;
        SmHw hw(b.version, b.revision);
        hw.Ready();
        const uint32_t blocks[4] = {40, 41, 42, 43};
        const auto pages = Pages(11, 3);
        hw.ProgramBlockSm(
            blocks, 3, [&](uint32_t p) -> const auto& { return pages[p]; });
        for (const auto& f : flips)
            hw.rig.board.Device(f.dut).Faults().readFlips.push_back(
                {nand::Row(blocks[f.dut], f.page), f.column, f.mask});
        const auto v = hw.VerifyBlockSm(
            blocks, 3, [&](uint32_t p) -> const auto& { return pages[p]; });
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0].mask, 0x02);
        EXPECT_EQ(v[1].mask, 0x09);
        EXPECT_EQ(v[2].mask, 0x00);
        if (records) {
            EXPECT_EQ(v[0].bitErrResult, 3u << 8);
            EXPECT_EQ(v[1].bitErrResult, 1u | (16u << 24));
            EXPECT_EQ(v[0].records, (std::vector<uint32_t>{(5u << 16) | 0x20, (2050u << 16) | 0x10}));
            EXPECT_EQ(v[1].records, (std::vector<uint32_t>{(100u << 16) | 0x8000, (101u << 16) | 0x8000,
                                                           (2111u << 16) | 0x0001}));
        } else {
            EXPECT_EQ(v[0].bitErrResult, 3u << 4);
            EXPECT_EQ(v[1].bitErrResult, 1u | (15u << 12)) << "nibbles saturate";
        }
        // Comparing without the spare area leaves the flip at 2050 out.
        const auto w = hw.VerifyBlockSm(
            blocks, 1, [&](uint32_t p) -> const auto& { return pages[p]; }, 64);
        EXPECT_EQ(w[0].bitErrResult, records ? 2u << 8 : 2u << 4);
    }
}

// A table of bit-error counts per 512/528-byte sector from the records of the last compare.
TEST(SmPass, BitErrorStatusPerSectorFromTheRecords)
{
    SmHw hw(0xF116, 6, SmOptions{1, 0, 4, 0});
    ASSERT_EQ(hw.api->m_ErrBitsPerSector, 4);
    hw.Ready();
    const uint32_t blocks[4] = {60, 60, 60, 60};
    const auto pages = Pages(5, 1);
    hw.ProgramBlockSm(
        blocks, 1, [&](uint32_t p) -> const auto& { return pages[p]; });
    // Socket 0: bytes 10 and 600 and spare byte 2050; socket 2: byte 1100 (3 bits).
    for (uint16_t col : {10, 600, 2050})
        hw.rig.board.Device(0).Faults().readFlips.push_back({nand::Row(60, 0), col, 1});
    hw.rig.board.Device(2).Faults().readFlips.push_back({nand::Row(60, 0), 1100, 0x07});
    hw.VerifyBlockSm(
        blocks, 1, [&](uint32_t p) -> const auto& { return pages[p]; });

    struct Case {
        uint8_t structure;
        std::vector<std::pair<int, int>> cells;  // (sector, socket) that hold counts
        std::vector<int> counts;
    };
    for (const Case& c : {Case{0, {{0, 0}, {1, 0}, {3, 0}, {2, 2}}, {1, 1, 1, 3}},
                          Case{1, {{0, 0}, {1, 0}, {2, 2}}, {2, 1, 3}}}) {
        hw.api->m_ErrBitsSectorStructure = c.structure;
        uint8_t table[16][4] = {};
        sim::ose::DebugClear();
        EXPECT_EQ(hw.api->GetBitErrStatus(table, 2048), 3u | (3u << 16));
        uint8_t want[16][4] = {};
        for (size_t k = 0; k < c.cells.size(); ++k)
            want[c.cells[k].first][c.cells[k].second] = uint8_t(c.counts[k]);
        EXPECT_EQ(std::memcmp(table, want, sizeof table), 0) << "structure " << int(c.structure);
        const std::string dbg = sim::ose::DebugOutput();
        EXPECT_NE(dbg.find("dwErrBRegValue = 0x30003\n"), std::string::npos) << dbg;
        EXPECT_NE(dbg.find("ErrBRecord = 0xA0001\n"), std::string::npos) << dbg;
    }
    // Sockets outside the active mask count nothing.
    hw.rig.host.SocketStatusSet(SKT_DISABLE, 4);  // socket index 0
    uint8_t table[16][4] = {};
    hw.api->GetBitErrStatus(table, 2048);
    EXPECT_EQ(table[0][0] + table[1][0] + table[2][2], 3);
}

TEST(SmPass, BitErrorStatusKeepsHardwareRecordsInsideTheTable)
{
    SmHw hw(0xF117, 0, SmOptions{1, 0, 4, 1});
    auto& b = hw.rig.board;
    // Result registers and records as the FPGA would leave them (set from the board side; the
    // result value reads back through every clear).
    auto records = [&](uint32_t result, const std::vector<uint32_t>& recs) {
        b.SmWordSet(addr::kSmBitErrResult, result);
        for (uint32_t k = 0; k < 255; ++k)
            b.SmWordSet(addr::kBitErrRecords + 4 * k, k < recs.size() ? recs[k] : 0);
    };
    // Canaries around the table: nothing outside it is written.
    uint8_t around[3][16][4] = {};
    auto untouched = [&](int keepSector, int keepSocket) {
        for (int t = 0; t < 3; ++t)
            for (int s = 0; s < 16; ++s)
                for (int i = 0; i < 4; ++i)
                    if (t != 1 || s != keepSector || i != keepSocket) {
                        EXPECT_EQ(around[t][s][i], 0) << t << s << i;
                    }
    };
    // A record at a position no page has (sector 3967 of a 16-sector table) is left out.
    records(0x00000005, {0xFFFF0005});
    EXPECT_EQ(hw.api->GetBitErrStatus(around[1], 2048), 0x5u);
    untouched(-1, -1);
    // 14 + 16 x 15 bit errors in sector 0: the sum stops at 255 instead of wrapping to 13.
    std::vector<uint32_t> recs = {(1u << 16) | 14};
    for (uint32_t k = 2; k <= 40; ++k) recs.push_back((k << 16) | 15);
    records(0x000000FF, recs);
    EXPECT_EQ(hw.api->GetBitErrStatus(around[1], 2048), 0xFFu);
    EXPECT_EQ(around[1][0][0], 255);
    untouched(0, 0);
    uint8_t table[16][4] = {};
    // Without per-sector checking or without a table nothing is read.
    hw.api->m_ErrBitsPerSector = 0;
    sim::ose::DebugClear();
    EXPECT_EQ(hw.api->GetBitErrStatus(table, 2048), 0xFFu);
    EXPECT_EQ(sim::ose::DebugOutput().find("ErrBRecord"), std::string::npos);
    hw.api->m_ErrBitsPerSector = 4;
    EXPECT_EQ(hw.api->GetBitErrStatus(nullptr, 2048), 0xFFu);
    EXPECT_EQ(sim::ose::DebugOutput().find("ErrBRecord"), std::string::npos);
}

TEST(SmPass, DelayBeforeTheReadyPoll)
{
    // A device that finishes its program in 20 us: without a delay the machine sees it ready at
    // once, with 150 us it looks only then.
    uint64_t took[2] = {};
    for (uint32_t delay : {0u, 150u}) {
        SmHw hw(0xF110, 6, SmOptions{1, delay, 0, 0});
        hw.Ready();
        EXPECT_EQ(hw.rig.board.SmWord(addr::kSmBusyWait), delay * 48);
        for (int i = 0; i < 4; ++i) hw.rig.board.Device(i).Config().timing.programNs = 20'000;
        const auto page = Pattern(2);
        const uint32_t blocks[4] = {9, 9, 9, 9};
        uint32_t rec[5];
        SmHw::AddrRecord(blocks, 0, rec);
        hw.api->SM_SetSwitchMask(2, 1);
        hw.api->SM_SetNandAddr(rec, false);
        hw.api->CopyData2BRAM(page.data(), false, kPage);
        const uint64_t t0 = SimClock::NowNs();
        hw.api->SM_DataWriteBuff8(kPage, false);
        EXPECT_EQ(hw.api->SM_ProgData_GetResult(), 0);
        took[delay != 0] = SimClock::NowNs() - t0;
        hw.api->SM_ResetSwitchMask();
        EXPECT_EQ(hw.DevicePage(0, 9, 0), page);
    }
    // 2112 data cycles of 3 clocks at 48 MHz take 132 us.
    EXPECT_GT(took[0], 150'000u);
    EXPECT_LT(took[0], 160'000u);
    EXPECT_GT(took[1], 132'000u + 150'000u);
    EXPECT_LT(took[1], 132'000u + 160'000u);
}

TEST(SmPass, SocketStateChangesDuringAPageApplyToTheNextOne)
{
    SmHw hw(0xF110, 6);
    hw.Ready();
    const auto pages = Pages(9, 2);
    const uint32_t blocks[4] = {3, 3, 3, 3};
    uint32_t rec[5];
    SmHw::AddrRecord(blocks, 0, rec);
    hw.api->SM_Clear();
    hw.api->SM_SetSwitchMask(2, 1);
    hw.api->SM_SetNandAddr(rec, false);
    hw.api->CopyData2BRAM(pages[0].data(), false, kPage);
    hw.api->SM_DataWriteBuff8(kPage, false);
    // The engine freezes socket 2 for the next page (chip enable pulse included) while the
    // machine still works on this one.
    hw.rig.host.SocketStatusSet(SKT_IN_FREEZE_MODE, 2);
    hw.api->PinSet(PIN_CE, PIN_HIGH);
    hw.api->PinSet(PIN_CE, PIN_LOW);
    EXPECT_TRUE(hw.rig.board.Machine().Running());
    SmHw::AddrRecord(blocks, 1, rec);
    hw.api->SM_SetNandAddr(rec, true);
    hw.api->CopyData2BRAM(pages[1].data(), true, kPage);
    EXPECT_EQ(hw.api->SM_ProgData_GetResult(), 0);
    hw.api->SM_DataWriteBuff8(kPage, true);
    EXPECT_EQ(hw.api->SM_ProgData_GetResult(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hw.DevicePage(i, 3, 0), pages[0]) << i;
        EXPECT_EQ(hw.rig.board.Device(i).PageErased(nand::Row(3, 1)), i == 2) << i;
    }
}

TEST(SmPass, ClearAbandonsARunningPage)
{
    SmHw hw(0xF111, 5);
    hw.Ready();
    const auto page = Pattern(1);
    const uint32_t blocks[4] = {1, 1, 1, 1};
    uint32_t rec[5];
    SmHw::AddrRecord(blocks, 0, rec);
    hw.rig.board.Machine().TraceEnable(true);
    hw.api->SM_SetSwitchMask(2, 1);
    hw.api->SM_SetNandAddr(rec, false);
    hw.api->CopyData2BRAM(page.data(), false, kPage);
    hw.api->SM_DataWriteBuff8(kPage, false);
    bus::Spin(100);
    (void)bus::Read32(hw.api->m_SM_CTRL_REG);
    EXPECT_EQ(hw.rig.board.Machine().State(), SmState::ProgData);
    hw.api->SM_ResetSwitchMask();
    hw.api->SM_Clear();
    EXPECT_FALSE(hw.rig.board.Machine().Running());
    EXPECT_EQ(hw.rig.board.Machine().Counters().aborted, 1u);
    const auto& trace = hw.rig.board.Machine().Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find("program 2112 words, address set 1, data at 0x0000 (page buffer), DUT mask 0xF"),
              std::string::npos)
        << trace[0];
    EXPECT_NE(trace[1].find("abandoned in ProgData"), std::string::npos) << trace[1];
    hw.ResetDevices();  // the devices are left half way through the data input
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(hw.rig.board.Device(i).PageErased(nand::Row(1, 0)));
}

TEST(SmPass, RefusedStartsNeverPass)
{
    struct Case {
        const char* what;
        std::function<void(SmHw&)> setup;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"data lines not switched", [](SmHw& hw) { hw.api->SM_ResetSwitchMask(); },
         "not switched to the machine"},
        {"multiplexer at 0", [](SmHw& hw) { hw.api->QV_SetBRAM_Mux(0); }, "multiplexer is at 0"},
        {"stream input on an accelerated build", [](SmHw& hw) { hw.api->QV_DataInputSel(0); },
         "stream input on a build without"},
        {"16-bit bus code",
         [](SmHw&) { bus::Write32(addr::kSmCount, (bus::Read32(addr::kSmCount) & ~0x700u) | 0x400u); },
         "bus code 4"},
        {"two address cycles",
         [](SmHw&) { bus::Write32(addr::kSmCount, (bus::Read32(addr::kSmCount) & ~7u) | 2u); },
         "2 address cycles"},
        {"clear held", [](SmHw& hw) { bus::Set32(hw.api->m_SM_CTRL_REG, 0x10000); }, "the clear is held"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmHw hw(0xF110, 6);
        hw.Ready();
        hw.rig.errorsExpected = true;
        hw.api->SM_SetSwitchMask(2, 1);
        c.setup(hw);
        const uint64_t dataIn = hw.rig.board.Device(0).Counters().dataIn;
        hw.api->SM_DataWriteBuff8(kPage, false);
        EXPECT_EQ(hw.rig.board.Machine().Counters().refused, 1u);
        ASSERT_FALSE(hw.rig.errors.empty());
        EXPECT_NE(hw.rig.errors[0].find(c.error), std::string::npos) << hw.rig.errors[0];
        bus::Clear32(hw.api->m_SM_CTRL_REG, 0x10000);
        EXPECT_EQ(hw.api->SM_ProgData_GetResult(), 0xFF) << "a refused start reads as the machine failing";
        EXPECT_EQ(hw.rig.board.Device(0).Counters().dataIn, dataIn) << "nothing reached the sockets";
    }
}

TEST(SmPass, ProcessorAccessesThatWouldCorruptTheRunningPage)
{
    SmHw hw(0xF110, 6);
    hw.Ready();
    hw.rig.errorsExpected = true;
    const auto page = Pattern(4);
    const uint32_t blocks[4] = {2, 2, 2, 2};
    uint32_t rec[5];
    SmHw::AddrRecord(blocks, 0, rec);
    hw.api->SM_SetSwitchMask(2, 1);
    hw.api->SM_SetNandAddr(rec, false);
    hw.api->CopyData2BRAM(page.data(), false, kPage);
    hw.api->SM_DataWriteBuff8(kPage, false);
    // The other buffer and the other address set are the processor's.
    hw.api->CopyData2BRAM(page.data(), true, kPage);
    hw.api->SM_SetNandAddr(rec, true);
    EXPECT_TRUE(hw.rig.errors.empty()) << ::testing::PrintToString(hw.rig.errors);
    // The buffer and the address set in use are not, nor the sockets' bus.
    bus::Write32(hw.api->m_FPGA_BRAM_p + 0x100, 0);
    bus::Write32(hw.api->m_NandAddrArea_p + 8, 0);
    hw.Command(0x70);
    ASSERT_EQ(hw.rig.errors.size(), 3u);
    EXPECT_NE(hw.rig.errors[0].find("store to FPGA RAM byte 0x0100"), std::string::npos) << hw.rig.errors[0];
    EXPECT_NE(hw.rig.errors[1].find("NAND address set 1"), std::string::npos) << hw.rig.errors[1];
    EXPECT_NE(hw.rig.errors[2].find("gang write on DUT mask 0xF"), std::string::npos) << hw.rig.errors[2];
    EXPECT_EQ(hw.api->SM_ProgData_GetResult(), 0);
    // Idle but still switched: the data lines are the machine's.
    hw.rig.errors.clear();
    (void)bus::Read16(hw.api->m_GangSktPort_p);
    ASSERT_EQ(hw.rig.errors.size(), 1u);
    EXPECT_NE(hw.rig.errors[0].find("hands the data lines"), std::string::npos) << hw.rig.errors[0];
    hw.api->SM_ResetSwitchMask();
    hw.rig.errors.clear();
    EXPECT_EQ(hw.StatusCheck(), 0);
    EXPECT_TRUE(hw.rig.errors.empty());
}

}  // namespace
}  // namespace smtest
