// Polls of the state machine's and the mass-storage interface's control registers and copies
// into FPGA RAM while the machine runs, which the board takes at once where the engines move no
// differently, end exactly as the same accesses one by one: results, simulated time, access
// count and what the machine traced.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "SmDriver.h"
#include "sim/host/MassStorage.h"

namespace smtest {
namespace {

using sim::host::MassStorage;

// The board behind the bus with every access passed on, except that a poll is its loads one by
// one and a copy into RAM its stores one by one (the layer's own loops).
class LoadByLoad : public bus::Backend {
public:
    explicit LoadByLoad(sim::board::Board& b) : m_b(b), m_was(bus::BackendGet()) { bus::BackendSet(this); }
    ~LoadByLoad() override { bus::BackendSet(m_was); }
    uint8_t Read8(uint32_t a) override { return m_b.Read8(a); }
    uint16_t Read16(uint32_t a) override { return m_b.Read16(a); }
    uint32_t Read32(uint32_t a) override { return m_b.Read32(a); }
    void Write8(uint32_t a, uint8_t v) override { m_b.Write8(a, v); }
    void Write16(uint32_t a, uint16_t v) override { m_b.Write16(a, v); }
    void Write32(uint32_t a, uint32_t v) override { m_b.Write32(a, v); }
    uint32_t ImmrGet() override { return m_b.ImmrGet(); }
    void SpinOnce() override { m_b.SpinOnce(); }
    void SpinMany(uint32_t n) override { m_b.SpinMany(n); }
    void WriteBytes16(uint32_t a, const uint8_t* p, size_t n) override { m_b.WriteBytes16(a, p, n); }
    size_t CompareBytes16(uint32_t v, uint32_t r, const uint8_t* p, size_t n, uint16_t* res) override
    {
        return m_b.CompareBytes16(v, r, p, n, res);
    }

private:
    sim::board::Board& m_b;
    bus::Backend* m_was;
};

// What a scenario leaves behind.
std::string Fingerprint(SmHw& hw, const std::string& results)
{
    std::ostringstream o;
    auto& board = hw.rig.board;
    o << results << "\ntime " << sim::SimClock::NowNs() << " accesses " << board.AccessCount() << "\n";
    for (const auto& l : board.Machine().Trace()) o << l << "\n";
    for (const auto& e : hw.rig.errors) o << "error " << e << "\n";
    o << sim::ose::DebugOutput();
    return o.str();
}

// Runs the scenario on a fresh board twice, polls taken at once and load by load.
template <typename Scenario>
void ExpectSameBothWays(Scenario scenario)
{
    std::string fp[2];
    for (int loadByLoad = 0; loadByLoad < 2; ++loadByLoad) {
        sim::ose::DebugClear();
        fp[loadByLoad] = scenario(loadByLoad != 0);
    }
    EXPECT_EQ(fp[0], fp[1]);
}

std::string Results(const std::vector<uint8_t>& v)
{
    std::string s;
    for (uint8_t r : v) s += std::to_string(r) + " ";
    return s;
}

TEST(SmPoll, ProgramAndCompareResultsTimeoutsAndAHungMachine)
{
    struct Case {
        const char* what;
        std::function<void(SmHw&)> fault;
    };
    const std::vector<Case> cases = {
        {"clean", [](SmHw&) {}},
        {"program FAIL", [](SmHw& hw) { hw.rig.board.Device(2).Faults().programFail.push_back({21, 1}); }},
        {"never ready",
         [](SmHw& hw) {
             hw.rig.board.Device(1).Faults().stuckBusy = sim::board::kBusyProgram;
             hw.rig.board.Device(1).Faults().stuckBusyBlock = 20;
         }},
        {"read flip", [](SmHw& hw) { hw.rig.board.Device(3).Faults().readFlips.push_back({nand::Row(21, 2), 100, 4}); }},
        {"machine hangs", [](SmHw& hw) { hw.rig.board.Machine().Faults().hang = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameBothWays([&](bool loadByLoad) {
            SmHw hw(0xF116, 6, SmOptions{1, 5});
            hw.Ready();
            hw.rig.errorsExpected = true;
            hw.rig.board.Machine().TraceEnable(true);
            std::unique_ptr<LoadByLoad> lbl;
            if (loadByLoad) lbl = std::make_unique<LoadByLoad>(hw.rig.board);
            c.fault(hw);
            const uint32_t blocks[4] = {20, 20, 21, 21};
            std::vector<std::vector<uint8_t>> pages;
            for (uint32_t p = 0; p < 3; ++p) pages.push_back(Pattern(50 + p));
            const auto data = [&](uint32_t p) -> const auto& { return pages[p]; };
            std::string r = Results(hw.ProgramBlockSm(blocks, 3, data, true));
            hw.rig.board.Machine().Faults() = {};
            hw.api->SM_Clear();
            for (const auto& v : hw.VerifyBlockSm(blocks, 3, data)) r += std::to_string(v.mask) + " ";
            return Fingerprint(hw, r);
        });
    }
}

TEST(SmPoll, StreamingProgramAndVerify)
{
    ExpectSameBothWays([](bool loadByLoad) {
        SmHw hw(0xF112, 2);
        MassStorage ms(hw.rig.host, hw.rig.board);
        QvDriver qv(hw, ms);
        std::vector<uint8_t> img;
        for (uint32_t p = 0; p < 2 * kPpb; ++p) {
            const auto page = Pattern(70 + p);
            img.insert(img.end(), page.begin(), page.end());
        }
        hw.rig.host.ImageSet(img);
        hw.Ready();
        hw.rig.board.Machine().TraceEnable(true);
        std::unique_ptr<LoadByLoad> lbl;
        if (loadByLoad) lbl = std::make_unique<LoadByLoad>(hw.rig.board);
        qv.offset[2] = 7;
        const ImagePageInfo w = ms.Window(0, 2, kPage * kPpb, MassStorage::WindowData::Scratch);
        // Block 1 of the window is not programmed: the first pass drains it through the page RAM.
        std::string r = std::to_string(qv.Run(w, AlgorithmTypes::PROGRAM, 1).result) + " ";
        hw.rig.board.Device(1).Faults().readFlips.push_back({nand::Row(0, 9), 40, 0x10});
        const QvRun ver = qv.Run(w, AlgorithmTypes::VERIFY, 1);
        r += std::to_string(ver.result) + " " + std::to_string(ver.reports.size());
        return Fingerprint(hw, r);
    });
}

}  // namespace
}  // namespace smtest
