// Runs of accesses the board takes at once give what the accesses one by one give: results,
// registers, device state and simulated time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GangCycles.h"
#include "frame/BusAccess.h"
#include "sim/board/Board.h"
#include "sim/ose/SimClock.h"

namespace boardtest {
namespace {

using sim::SimClock;
using sim::board::Board;
namespace addr = sim::board::addr;

constexpr uint32_t kPin = kPinCtrl;
constexpr uint32_t kRow = 70;
constexpr size_t kPage = 2112;

struct CompareCase {
    const char* name;
    std::vector<std::pair<int, size_t>> flips;  // (socket, byte) read back with bit 0 changed
    uint16_t ignore = 0xFF00;
    bool perSocket = false;
    int emptySocket = -1;
    size_t from = 0, n = kPage;  // the compared bytes of the page
};

struct Outcome {
    size_t done = 0;
    uint16_t result = 0;
    uint32_t dutRead[4] = {};
    uint8_t flags[4] = {};
    uint16_t next[4] = {};  // the byte after the run, read through the single-socket port
    uint64_t ns = 0;
    std::vector<std::string> errors;
    bool operator==(const Outcome& o) const
    {
        return done == o.done && result == o.result && std::memcmp(dutRead, o.dutRead, sizeof dutRead) == 0 &&
               std::memcmp(flags, o.flags, sizeof flags) == 0 && std::memcmp(next, o.next, sizeof next) == 0 &&
               ns == o.ns && errors == o.errors;
    }
};

void Cmd(uint8_t c) { GangCmd(c); }
void Addr(uint8_t a) { GangAddr(a); }

// A board installed on the bus with four powered, reset devices on an enabled interface (one of
// them absent when `empty` names it), its errors collected.
struct PoweredBoard {
    explicit PoweredBoard(std::vector<std::string>& errors, int empty = -1)
    {
        SimClock::Reset();
        board.Install();
        board.ErrorHandlerSet([&errors](const std::string& e) { errors.push_back(e); });
        for (int s = 1; s <= 3; ++s) board.SupplySet(s, 330);
        board.DutInterfaceEnable(true);
        for (int i = 0; i < 4; ++i) board.SocketActiveSet(i, true);
        if (empty >= 0) board.SocketEmptySet(empty, true);
        SimClock::Advance(board.Device(0).Config().timing.powerOnNs);
        bus::Write32(kPin, 0);
        Cmd(0xFF);
        SimClock::Advance(10'000);
    }
    Board board;
};

// Four powered devices holding a page (socket i's copy with the case's flips), read to the
// register; then the compare of the case, as one run or access by access.
Outcome RunCompare(const CompareCase& c, bool asRun)
{
    Outcome out;
    PoweredBoard rig(out.errors, c.emptySocket);
    Board& board = rig.board;

    std::vector<uint8_t> page(kPage);
    for (size_t k = 0; k < kPage; ++k) page[k] = uint8_t(k * 7 + 3);
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> mine = page;
        for (const auto& [s, k] : c.flips)
            if (s == i) mine[k] ^= 1;
        board.Device(i).PageWrite(kRow, mine.data());
    }
    Cmd(0x00);
    for (uint32_t b : {uint32_t(c.from), uint32_t(c.from >> 8), kRow, kRow >> 8, kRow >> 16}) Addr(uint8_t(b));
    Cmd(0x30);
    SimClock::Advance(100'000);

    bus::Write16(addr::kCompareMaskReg, c.ignore);
    if (c.perSocket) {
        for (int i = 0; i < 4; ++i) bus::Write16(addr::RegAddr(i), page[c.from]);
        bus::Write16(addr::RegAddr(26), 0x08);
    }
    const uint64_t t0 = SimClock::NowNs();
    const uint8_t* bytes = page.data() + c.from;
    out.done = asRun ? board.CompareBytes16(addr::kCompareReg, addr::kGangPort, bytes, c.n, &out.result)
                     : board.bus::Backend::CompareBytes16(addr::kCompareReg, addr::kGangPort, bytes, c.n,
                                                          &out.result);
    out.ns = SimClock::NowNs() - t0;
    for (int i = 0; i < 4; ++i) {
        out.dutRead[i] = bus::Read16(addr::RegAddr(13 + i));
        out.flags[i] = board.Device(i).PageFlags(kRow);
    }
    bus::Write16(addr::RegAddr(26), 0);
    for (int i = 0; i < 4; ++i) {
        if (c.emptySocket == i || c.from + out.done >= kPage) continue;
        const uint16_t ctrlA = bus::Read16(addr::RegAddr(6));  // bits 8-9: the single-socket port's DUT
        bus::Write16(addr::RegAddr(6), uint16_t((ctrlA & ~0x0300) | (i << 8)));
        out.next[i] = bus::Read16(addr::kSinglePort);
    }
    return out;
}

TEST(BoardRuns, CompareRunMatchesTheAccessesOneByOne)
{
    const CompareCase cases[] = {
        {"whole page alike", {}},
        {"first byte differs", {{2, 0}}},
        {"last byte of a word", {{1, 7}}},
        {"first byte of the next word", {{3, 8}}},
        {"last byte of the page", {{0, kPage - 1}}},
        {"two sockets at one byte", {{0, 100}, {2, 100}}},
        {"two sockets, the earlier wins", {{0, 900}, {3, 300}}},
        {"differing bit not compared", {{1, 40}}, 0xFF01},
        {"differing bit compared under a mask", {{1, 40}}, 0xFF0E},
        {"upper lines compared", {}, 0x0000},
        {"per-socket values", {}, 0xFF00, true},
        {"empty socket", {{1, 500}}, 0xFF00, false, 2},
        {"run from the middle", {{2, 1500}}, 0xFF00, false, -1, 1000, 1112},
        {"short run", {}, 0xFF00, false, -1, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = RunCompare(c, true), one = RunCompare(c, false);
        EXPECT_TRUE(run == one) << "done " << run.done << "/" << one.done << " result " << run.result << "/"
                                << one.result << " ns " << run.ns << "/" << one.ns;
    }
}

struct PollCase {
    const char* name;
    int programFail = -1;  // socket whose program fails (status FAIL once ready)
    int stuck = -1;        // socket that never becomes ready
    int empty = -1;
    int ceHigh = -1;       // socket taking part with its chip enable high
    uint32_t spin = 10, maxLoads = 5000;
};

struct PollOutcome {
    uint16_t value = 0;
    uint64_t ns = 0, accesses = 0, gangLoads = 0;
    uint64_t dataOut[4] = {}, statusReads[4] = {};
    std::vector<std::string> errors;
    bool operator==(const PollOutcome& o) const
    {
        return value == o.value && ns == o.ns && accesses == o.accesses && gangLoads == o.gangLoads &&
               std::memcmp(dataOut, o.dataOut, sizeof dataOut) == 0 &&
               std::memcmp(statusReads, o.statusReads, sizeof statusReads) == 0 && errors == o.errors;
    }
};

// A page programmed on four sockets, then the status polled through the gang port (ready and
// passed compared) as one poll or load by load.
PollOutcome RunPoll(const PollCase& c, bool asRun)
{
    PollOutcome out;
    PoweredBoard rig(out.errors, c.empty);
    Board& board = rig.board;
    if (c.programFail >= 0) board.Device(c.programFail).Faults().programFail.push_back({1, 6});
    if (c.stuck >= 0) board.Device(c.stuck).Faults().stuckBusy = sim::board::kBusyProgram;
    Cmd(0x80);
    for (uint32_t b : {0u, 0u, kRow, kRow >> 8, kRow >> 16}) Addr(uint8_t(b));
    std::vector<uint8_t> page(kPage, 0x5A);
    bus::WriteBytes16(addr::kGangPort, page.data(), page.size());
    Cmd(0x10);
    Cmd(0x70);
    if (c.ceHigh >= 0) bus::Write32(kPin, 1u << c.ceHigh);
    bus::Write16(addr::kCompareReg, 0xC0);
    bus::Write16(addr::kCompareMaskReg, uint16_t(~0xC1));
    const uint64_t t0 = SimClock::NowNs(), a0 = board.AccessCount(), g0 = board.GangLoads();
    out.value = asRun ? board.Poll16(addr::kGangPort, c.spin, c.maxLoads)
                      : board.bus::Backend::Poll16(addr::kGangPort, c.spin, c.maxLoads);
    out.ns = SimClock::NowNs() - t0;
    out.accesses = board.AccessCount() - a0;
    out.gangLoads = board.GangLoads() - g0;
    for (int i = 0; i < 4; ++i) {
        out.dataOut[i] = board.Device(i).Counters().dataOut;
        out.statusReads[i] = board.Device(i).Counters().statusReads;
    }
    return out;
}

TEST(BoardRuns, StatusPollMatchesTheLoadsOneByOne)
{
    const PollCase cases[] = {
        {"every socket passes"},
        {"program FAIL", 2},
        {"never ready", -1, 1},
        {"never ready, few loads", -1, 3, -1, -1, 10, 40},
        {"empty socket", -1, -1, 0},
        {"chip enable high", -1, -1, -1, 2},
        {"no spin", 1, -1, -1, -1, 0},
        {"one load", -1, -1, -1, -1, 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PollOutcome run = RunPoll(c, true), one = RunPoll(c, false);
        EXPECT_TRUE(run == one) << "value " << run.value << "/" << one.value << " ns " << run.ns << "/" << one.ns
                                << " loads " << run.gangLoads << "/" << one.gangLoads;
    }
}

}  // namespace
}  // namespace boardtest
