// Stopping a run: the host's abort request reaches the engine, which stops within a block; the
// outcome says interrupted, no socket whose operations did not all run is passed, and result.json
// stays whole. In-process rows for each kind of operation; nandhost itself for the signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "tests/FullDeviceJobs.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint32_t kPage = 2112;
constexpr uint32_t kBlock = kPage * 64;

void ImageWrite(const fs::path& p, uint32_t blocks)
{
    std::string img(size_t(blocks) * kBlock, '\xFF');
    uint32_t seed = 7;
    for (size_t i = 0; i < img.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i % kPage < 2048 && (i / kPage) % 64 != 63) img[i] = char(seed >> 24);
    }
    std::ofstream(p, std::ios::binary) << img;
}

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RunControl : public tooltest::JobFolderTest {};

// Each row stops the run at the engine's n-th event check (0: the request is up before the run).
// Every socket is then "interrupted", the operation under way says so and the later ones never ran.
TEST_F(RunControl, TheAbortRequestStopsTheOperationUnderWay)
{
    ImageWrite(dir / "image.bin", 16);
    struct Case {
        std::string name, fpga;
        std::vector<std::string> ops;
        long check;
        std::string during;
        std::vector<std::string> states;  // socket 1's steps, one per operation
        uint32_t most_programmed;         // blocks holding data afterwards, at most
    };
    const std::vector<Case> cases = {
        {"before the run", "standard", {"erase", "program"}, 0, "", {"skipped", "skipped"}, 0},
        {"erase", "standard", {"erase", "program", "verify"}, 3, "erase", {"interrupted", "skipped", "skipped"}, 0},
        {"blank check", "standard", {"blankcheck", "read"}, 2, "blankcheck", {"interrupted", "skipped"}, 0},
        {"program", "standard", {"program", "verify"}, 3, "program", {"interrupted", "skipped"}, 3},
        {"program accelerated", "accelerated", {"program", "verify"}, 3, "program", {"interrupted", "skipped"}, 3},
        // The streaming program answers an abort with result 6 and no report: not a failure.
        {"program streaming", "streaming", {"program", "read"}, 1, "program", {"interrupted", "skipped"}, 1},
        {"verify", "standard", {"verify", "read"}, 1, "verify", {"interrupted", "skipped"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nandhost::Job job;
        job.image = dir / "image.bin";
        job.fpga = c.fpga;
        job.operations = c.ops;
        job.sockets.push_back({1, {}, std::nullopt, {}});
        job.sockets.push_back({3, {5}, std::nullopt, {}});
        std::atomic<bool> request{c.check == 0};
        nandhost::RunOptions o;
        o.abort = &request;
        o.abort_at_check = c.check;
        uint32_t programmed = 0;
        o.inspect = [&](sim::board::Board& b) {
            for (uint32_t blk = 0; blk < 16; ++blk)
                for (uint32_t p = 0; p < 64; ++p)
                    if (!b.Device(3).PageErased(blk * 64 + p)) {
                        ++programmed;
                        break;
                    }
        };
        const auto out = nandhost::JobRun(job, o);
        ASSERT_FALSE(out.raised) << out.raised->what();
        EXPECT_TRUE(out.interrupted);
        EXPECT_EQ(out.interrupted_during, c.during);
        EXPECT_EQ(out.ExitCode(), 130);
        EXPECT_LE(programmed, c.most_programmed) << "the engine stops within a block";
        const json j = json::parse(nandhost::ResultJson(job, out));
        EXPECT_EQ(j["state"], "interrupted");
        EXPECT_EQ(j["exit_code"], 130);
        for (const auto& s : j["sockets"]) {
            EXPECT_EQ(s["verdict"], "interrupted") << s.dump();
            ASSERT_EQ(s["operations"].size(), c.states.size()) << s.dump();
            for (size_t k = 0; k < c.states.size(); ++k) EXPECT_EQ(s["operations"][k]["state"], c.states[k]) << k;
        }
        EXPECT_NE(nandhost::OutcomeTable(job, out).find("INTERRUPTED"), std::string::npos);
    }
}

// A socket that failed stays failed when the run is interrupted after it; the others are not
// passed, and a read cut short writes no read-back.
TEST_F(RunControl, AFailedSocketStaysFailedAndACutReadWritesNothing)
{
    ImageWrite(dir / "image.bin", 4);
    nandhost::Job job;
    job.image = dir / "image.bin";
    job.operations = {"program", "read"};
    job.sockets.push_back({1, {}, std::nullopt, {{"program_fail", 1u, 2u, std::nullopt, std::nullopt, {}}}});
    job.sockets.push_back({2, {}, std::nullopt, {}});
    std::atomic<bool> request{false};
    nandhost::RunOptions o;
    o.abort = &request;
    o.out_dir = dir;
    // The request comes once the program is over: the engine's read never checks it, the host does.
    o.checkpoint = [&](const std::string& at) {
        if (at.find("during read") != std::string::npos) request = true;
    };
    const auto out = nandhost::JobRun(job, o);
    EXPECT_EQ(out.interrupted_during, "read");
    ASSERT_EQ(out.sockets.size(), 2u);
    EXPECT_EQ(out.sockets[0].verdict, "fail");
    EXPECT_EQ(out.sockets[1].verdict, "interrupted");
    EXPECT_FALSE(fs::exists(dir / "read-2.bin"));
    EXPECT_TRUE(fs::exists(dir / "socket-2.bin"));
}

// The text kept for a run ended at once: valid result.json, the operation under way cut, the
// later ones never run, no socket passed.
TEST_F(RunControl, EveryCheckpointIsAWholeResultWithoutAPass)
{
    ImageWrite(dir / "image.bin", 2);
    nandhost::Job job;
    job.image = dir / "image.bin";
    job.operations = {"erase", "program", "verify"};
    job.sockets.push_back({2, {}, std::nullopt, {}});
    std::vector<std::string> kept;
    nandhost::RunOptions o;
    o.checkpoint = [&](const std::string& at) { kept.push_back(at); };
    const auto out = nandhost::JobRun(job, o);
    EXPECT_EQ(out.ExitCode(), 0);
    // Before power-up, before and after each operation, and once they are over.
    ASSERT_EQ(kept.size(), 8u);
    for (size_t k = 0; k + 1 < kept.size(); ++k) {
        SCOPED_TRACE(k);
        const json j = json::parse(kept[k]);
        EXPECT_EQ(j["state"], "interrupted");
        EXPECT_EQ(j["exit_code"], 130);
        EXPECT_NE(j["ended_at_once"].get<std::string>().find("by a second signal during"), std::string::npos);
        // Once every operation ran (after the last one) the socket's verdict is its own.
        EXPECT_EQ(j["sockets"][0]["verdict"], k == 6 ? "pass" : "interrupted");
        // The operations done pass, the one under way (before operation n: checkpoint 2n - 1) is
        // cut, the later ones never ran.
        const auto& steps = j["sockets"][0]["operations"];
        ASSERT_EQ(steps.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const std::string want = 2 * i + 2 <= k ? "pass" : 2 * i + 1 == k ? "interrupted" : "skipped";
            EXPECT_EQ(steps[i]["state"], want) << i;
        }
    }
    // After the operations the verdicts are the run's own.
    const json last = json::parse(kept.back());
    EXPECT_EQ(last["sockets"][0]["verdict"], "pass");
}

// An interrupted whole-device job (a small image under the sanitizers): the signal is acknowledged
// at once, the run stops and exits 130, and result.json is whole with no socket passed. The second
// form sends a second signal on the acknowledgement: the run ends at once, result.json still whole.
TEST_F(RunControl, AnInterruptedWholeDeviceJobLeavesAWholeResultWithoutAPass)
{
    ImageWrite(dir / "image.bin", testenv::FullDeviceJobs() ? 2048 : 16);
    std::ofstream(dir / "job.json") << R"({"image": "image.bin", "scheme": 1,
        "operations": ["erase", "program", "verify", "read"], "sockets": [{"socket": 1}, {"socket": 4, "bad_blocks": [9]}]})";
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "two signals" : "one signal");
        bool sent = false, acknowledged = false;
        const clitest::Ran r = clitest::RunNandhost(dir, dir / "stdout.txt", {"run", "job.json", "--allow-unwritten", "--dump-range", "0-15"},
                                    [&](const std::string& line, pid_t pid) {
                                        if (!sent && line.find("erase") != std::string::npos &&
                                            line.find("done") != std::string::npos) {
                                            kill(pid, twice ? SIGTERM : SIGINT);
                                            sent = true;
                                        }
                                        if (line.find("interrupted: stopping within the current block") != std::string::npos) {
                                            acknowledged = true;
                                            if (twice) kill(pid, SIGINT);
                                        }
                                    });
        ASSERT_TRUE(sent) << r.err;
        EXPECT_TRUE(acknowledged) << r.err;
        EXPECT_EQ(r.rc, 130) << r.err;
        const fs::path out = dir / "out" / "job";
        EXPECT_FALSE(fs::exists(out / "result.json.tmp"));
        const std::string text = Slurp(out / "result.json");
        ASSERT_TRUE(json::accept(text)) << r.err << text;
        const json j = json::parse(text);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(j["state"], "interrupted");
        EXPECT_EQ(j["exit_code"], 130);
        ASSERT_EQ(j["sockets"].size(), 2u);
        for (const auto& s : j["sockets"]) {
            EXPECT_EQ(s["verdict"], "interrupted") << s.dump();
            const auto& steps = s["operations"];
            ASSERT_EQ(steps.size(), 4u) << s.dump();
            // Ended at once just after the erase, the kept result may not have taken it in yet:
            // then it says interrupted, never pass for what it does not know.
            if (twice && j.contains("ended_at_once")) {
                EXPECT_TRUE(steps[0]["state"] == "pass" || steps[0]["state"] == "interrupted") << s.dump();
            } else {
                EXPECT_EQ(steps[0]["state"], "pass") << s.dump();
            }
            EXPECT_EQ(steps[3]["state"], "skipped") << s.dump();
        }
        EXPECT_TRUE(fs::exists(out / ".nandhost-files"));
        if (!twice) {
            EXPECT_TRUE(fs::exists(out / "socket-4.bin"));
        }
        // A second signal that came before the run's own result was written: that result is the
        // one kept for it.
        if (j.contains("ended_at_once")) {
            EXPECT_NE(r.err.find("ending the run at once"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
