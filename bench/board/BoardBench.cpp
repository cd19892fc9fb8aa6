// Board model throughput and memory: bus cycles per second through the gang port, and the
// resident memory of four sockets holding the same full 2 Gbit image (shared page storage).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/BusAccess.h"
#include "sim/board/Board.h"
#include "sim/ose/SimClock.h"

namespace {

using sim::SimClock;
using sim::board::Board;
namespace addr = sim::board::addr;
namespace nand = sim::board::nand;

constexpr uint32_t kPin = addr::RegAddr(4);

size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

struct Rig {
    Board board;
    Rig()
    {
        SimClock::Reset();
        board.Install();
        for (int s = 1; s <= 3; ++s) board.SupplySet(s, 330);
        board.DutInterfaceEnable(true);
        for (int i = 0; i < 4; ++i) board.SocketActiveSet(i, true);
        SimClock::Advance(1'000'000);
        bus::Write32(kPin, 0);
        Cmd(0xFF);
        SimClock::Advance(10'000);
        bus::Write16(addr::kCompareMaskReg, uint16_t(~0x40));
        bus::Write16(addr::kCompareReg, 0x40);
    }
    static void Cmd(uint8_t c)
    {
        bus::Write32(kPin, 0x10);
        bus::Write16(addr::kGangPort, c);
        bus::Write32(kPin, 0);
    }
    static void Addr(uint8_t a)
    {
        bus::Write32(kPin, 0x20);
        bus::Write16(addr::kGangPort, a);
        bus::Write32(kPin, 0);
    }
    static void WaitReady()
    {
        Cmd(0x70);
        while (bus::Read16(addr::kGangPort) != 0) bus::Spin(10);
    }
    // One page program on all four sockets, data through the gang port as the hardware layer does.
    static void ProgramPage(uint32_t row, const uint8_t* data)
    {
        Cmd(0x80);
        for (uint32_t b : {0u, 0u, row, row >> 8, row >> 16}) Addr(uint8_t(b));
        for (uint32_t i = 0; i < nand::kPageBytes; ++i) bus::Write16(addr::kGangPort, data[i]);
        Cmd(0x10);
        WaitReady();
    }
};

void Fill(std::vector<uint8_t>& page, uint32_t row)
{
    for (uint32_t i = 0; i < page.size(); i += 4) std::memcpy(&page[i], &row, 4);
    page[nand::kMarkColumn] = 0xFF;
}

// Page programs on four sockets per second (2112 gang data cycles each).
void BM_GangProgramPage(benchmark::State& state)
{
    Rig rig;
    std::vector<uint8_t> page(nand::kPageBytes);
    uint32_t row = 0;
    for (auto _ : state) {
        Fill(page, row);
        Rig::ProgramPage(row, page.data());
        if (++row == nand::kRows) row = 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * nand::kPageBytes * 4);
}
BENCHMARK(BM_GangProgramPage)->Unit(benchmark::kMicrosecond);

// Page compare (2112 gang read cycles with the FPGA compare) per second.
void BM_GangComparePage(benchmark::State& state)
{
    Rig rig;
    std::vector<uint8_t> page(nand::kPageBytes);
    Fill(page, 5);
    Rig::ProgramPage(5, page.data());
    for (auto _ : state) {
        Rig::Cmd(0x00);
        for (uint32_t b : {0u, 0u, 5u, 0u, 0u}) Rig::Addr(uint8_t(b));
        Rig::Cmd(0x30);
        Rig::WaitReady();
        Rig::Cmd(0x00);
        bus::Write16(addr::kCompareMaskReg, 0xFF00);
        uint16_t mismatch = 0;
        for (uint32_t i = 0; i < nand::kPageBytes; ++i) {
            bus::Write16(addr::kCompareReg, page[i]);
            mismatch |= bus::Read16(addr::kGangPort);
        }
        benchmark::DoNotOptimize(mismatch);
        bus::Write16(addr::kCompareMaskReg, uint16_t(~0x40));
        bus::Write16(addr::kCompareReg, 0x40);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * nand::kPageBytes * 4);
}
BENCHMARK(BM_GangComparePage)->Unit(benchmark::kMicrosecond);

// Four full devices programmed alike through the bus: wall time, simulated time and the
// resident memory they take (the page images are shared between the sockets).
void BM_FourFullDevicesResidentMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const size_t before = ResidentBytes();
        Rig rig;
        std::vector<uint8_t> page(nand::kPageBytes);
        for (uint32_t row = 0; row < nand::kRows; ++row) {
            Fill(page, row);
            Rig::ProgramPage(row, page.data());
        }
        const size_t after = ResidentBytes();
        state.counters["resident_MiB"] = double(after - before) / (1024.0 * 1024.0);
        state.counters["unique_pages"] = double(rig.board.Store()->UniquePages());
        state.counters["simulated_s"] = double(SimClock::NowNs()) / 1e9;
        if (rig.board.Device(3).ProgrammedPages() != nand::kRows)
            state.SkipWithError("not all pages programmed");
        if (!rig.board.ProtocolErrors().empty()) state.SkipWithError("protocol errors");
    }
}
BENCHMARK(BM_FourFullDevicesResidentMemory)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
