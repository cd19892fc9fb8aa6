// A whole-device job on four sockets through the engine in the standard mode: power-up with the
// factory scan, program of every block the Skip Bad Blocks scheme maps, verify, power-down.
// Reports the wall time and the simulated device time of each step (counters *_sim_s).
//
// Every image block holds the same pattern (distinct per page), so the devices' page store
// keeps one copy of each page while every byte still travels over the bus and is compared.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "include/FlashAlg64.h"
#include "nand/stdnand.h"
#include "sim/host/HostRig.h"
#include "sim/ose/SimClock.h"

namespace {

namespace dt = devtables;

struct Job {
    sim::HostRig rig;
    FlashAlg64* alg = nullptr;
    std::vector<uint8_t> block;

    Job()
    {
        rig.host.OptionSet("Bad block handling type", 1);
        block.resize(dt::kBlockBytes);
        uint32_t x = 12345;
        for (auto& b : block) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 16);
        }
        for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) block[p * dt::kPageBytes + dt::kMainBytes] = 0xFF;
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
    ImagePageInfo Window(uint32_t b)
    {
        ImagePageInfo w;
        w.beg_data_p = block.data();
        w.end_data_p = block.data() + block.size() - 1;
        w.OffsetSet(uint64_t(b) * dt::kBlockBytes);
        w.sector_num = b;
        w.num_sectors = 1;
        return w;
    }
};

void BM_FullDeviceProgramVerify(benchmark::State& state)
{
    const uint32_t blocks = uint32_t(state.range(0));
    double progSim = 0, verSim = 0, upSim = 0;
    int failures = 0;
    for (auto _ : state) {
        Job job;
        uint64_t t0 = sim::SimClock::NowNs();
        job.rig.host.Call([&] {
            job.alg->Initialize();
            job.alg->PowerUp();
        });
        upSim = double(sim::SimClock::NowNs() - t0) * 1e-9;
        t0 = sim::SimClock::NowNs();
        job.rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
        for (uint32_t b = 0; b < blocks; ++b) {
            ImagePageInfo w = job.Window(b);
            int r = 0;
            job.rig.host.Call([&] { r = job.alg->Program(w); });
            failures += r != 0;
        }
        progSim = double(sim::SimClock::NowNs() - t0) * 1e-9;
        t0 = sim::SimClock::NowNs();
        job.rig.host.CurrentDevOpSet(AlgorithmTypes::VERIFY);
        for (uint32_t b = 0; b < blocks; ++b) {
            ImagePageInfo w = job.Window(b);
            int r = 0;
            job.rig.host.Call([&] { r = job.alg->Verify(w); });
            failures += r != 0;
        }
        verSim = double(sim::SimClock::NowNs() - t0) * 1e-9;
        job.rig.host.Call([&] { job.alg->PowerDown(); });
        failures += int(job.rig.host.FailReports().size()) + int(job.rig.host.RaisedErrors().size());
    }
    state.counters["powerup_sim_s"] = upSim;
    state.counters["program_sim_s"] = progSim;
    state.counters["verify_sim_s"] = verSim;
    state.counters["failures"] = failures;
    state.counters["blocks"] = blocks;
}

// 1968 blocks: everything the Skip Bad Blocks scheme programs on this device.
BENCHMARK(BM_FullDeviceProgramVerify)->Arg(64)->Arg(1968)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
