// The whole device once per FPGA build: power-up, program and verify of every block the Skip
// Bad Blocks scheme maps (1968 of 2048) on four sockets, in the standard mode, on the
// accelerated build's state machine and through the streaming build's mass-storage path, in
// windows of 32 blocks as the host hands them out. Reports each mode's wall time and simulated
// device time side by side: as counters of each run, and as a table after all runs.
//
// Every image block holds the same pattern (distinct per page), so the devices' page store keeps
// one copy of each page while every byte still travels over the bus (or the stream) and is
// compared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "include/FlashAlg64.h"
#include "sim/host/HostRig.h"
#include "sim/host/MassStorage.h"
#include "sim/ose/SimClock.h"

namespace {

namespace dt = devtables;

constexpr uint32_t kWindowBlocks = 32;

struct Mode {
    const char* name;
    uint16_t version;  // FPGA build the board reports
};
const Mode kModes[] = {{"standard", 0x0031}, {"accelerated", 0xF116}, {"streaming", 0xF117}};

const std::vector<uint8_t>& Image()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> block(dt::kBlockBytes);
        uint32_t x = 12345;
        for (auto& b : block) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 16);
        }
        for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) block[p * dt::kPageBytes + dt::kMainBytes] = 0xFF;
        std::vector<uint8_t> img;
        img.reserve(size_t(dt::kBlocks) * dt::kBlockBytes);
        for (uint32_t b = 0; b < dt::kBlocks; ++b) img.insert(img.end(), block.begin(), block.end());
        return img;
    }();
    return image;
}

struct Row {
    std::string mode;
    uint32_t blocks;
    double progWall, verWall, progSim, verSim;
    int failures;
};
std::vector<Row>& Rows()
{
    static std::vector<Row> rows;
    return rows;
}

struct Job {
    sim::HostRig rig;
    std::optional<sim::host::MassStorage> ms;
    FlashAlg64* alg = nullptr;

    explicit Job(const Mode& mode)
    {
        rig.board.FpgaVersionSet(mode.version, 4);
        rig.host.OptionSet("Bad block handling type", 1);
        rig.host.ImageSet(Image());
        if (mode.version == 0xF117) ms.emplace(rig.host, rig.board);
        // A few factory bad blocks, different per socket.
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : {uint32_t(100 + d), uint32_t(900 + 7 * d), uint32_t(1500 + d)})
                rig.board.Device(d).FactoryBadBlockSet(b);
        alg = dynamic_cast<FlashAlg64*>(AlgoCreate());
        alg->ProgApiPtrSet(&rig.host);
    }
    ~Job()
    {
        rig.host.Call([&] { PLAlgorithm::AlgorithmDestruct(alg); });
    }
    ImagePageInfo Window(uint32_t first, uint32_t count)
    {
        if (ms) return ms->Window(first, count, dt::kBlockBytes);
        return rig.host.ImageWindow(first, count, dt::kBlockBytes);
    }
    // One pass over the blocks: simulated and wall seconds, failures added to `failures`.
    void Pass(AlgorithmTypes::DEV_OP_E op, uint32_t blocks, double& sim, double& wall, int& failures)
    {
        rig.host.CurrentDevOpSet(op);
        const uint64_t t0 = sim::SimClock::NowNs();
        const auto w0 = std::chrono::steady_clock::now();
        for (uint32_t first = 0; first < blocks; first += kWindowBlocks) {
            ImagePageInfo w = Window(first, std::min(kWindowBlocks, blocks - first));
            int r = 0;
            rig.host.Call([&] { r = op == AlgorithmTypes::PROGRAM ? alg->Program(w) : alg->Verify(w); });
            failures += r != 0;
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        sim = double(sim::SimClock::NowNs() - t0) * 1e-9;
    }
};

void BM_FullDeviceByMode(benchmark::State& state)
{
    const Mode& mode = kModes[state.range(0)];
    const uint32_t blocks = uint32_t(state.range(1));
    state.SetLabel(mode.name);
    Row row{mode.name, blocks, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        Job job(mode);
        job.rig.host.Call([&] {
            job.alg->Initialize();
            job.alg->PowerUp();
        });
        job.Pass(AlgorithmTypes::PROGRAM, blocks, row.progSim, row.progWall, row.failures);
        job.Pass(AlgorithmTypes::VERIFY, blocks, row.verSim, row.verWall, row.failures);
        job.rig.host.Call([&] { job.alg->PowerDown(); });
        row.failures += int(job.rig.host.FailReports().size()) + int(job.rig.host.RaisedErrors().size()) +
                        int(job.rig.board.ProtocolErrors().size());
    }
    state.counters["program_wall_s"] = row.progWall;
    state.counters["program_sim_s"] = row.progSim;
    state.counters["verify_wall_s"] = row.verWall;
    state.counters["verify_sim_s"] = row.verSim;
    state.counters["failures"] = row.failures;
    Rows().push_back(row);
}

// 1968 blocks: everything the Skip Bad Blocks scheme programs on this device.
BENCHMARK(BM_FullDeviceByMode)
    ->ArgsProduct({{0, 1, 2}, {64, 1968}})
    ->ArgNames({"mode", "blocks"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void PrintTable()
{
    if (Rows().empty()) return;
    std::printf("\n%-12s %6s | %12s %12s | %12s %12s | %8s\n", "mode", "blocks", "program wall",
                "program sim", "verify wall", "verify sim", "failures");
    for (const Row& r : Rows())
        std::printf("%-12s %6u | %10.2f s %10.3f s | %10.2f s %10.3f s | %8d\n", r.mode.c_str(),
                    unsigned(r.blocks), r.progWall, r.progSim, r.verWall, r.verSim, r.failures);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    benchmark::Shutdown();
    return 0;
}
