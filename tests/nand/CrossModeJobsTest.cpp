// The same end-to-end jobs through nandhost's runner on the standard, accelerated and streaming
// FPGA builds: several schemes, factory bad blocks per socket, a program failure on one socket
// and a bit-error budget must give byte-identical devices, read-backs and the same verdicts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/schemes/SchemeJobsSupport.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"
#include "tests/tools/OptionsListed.h"

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kBlock = kPage * 64;
constexpr uint32_t kImageBlocks = 20;
constexpr uint32_t kDumpBlocks = 32;  // past the image: bad blocks and spare blocks included
const char* const kModes[] = {"standard", "accelerated", "streaming"};

using e2e::ImageMake;  // pseudo-random main areas, erased spare areas (no marks)

struct ModeRun {
    nandhost::JobOutcome out;
    std::map<int, std::vector<uint8_t>> devices;  // socket -> its first kDumpBlocks blocks
    std::vector<std::string> protocol;
};

class CrossMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("nand-sm-e2e-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The job every mode runs: bad blocks differ per socket, socket 2 fails a page program,
    // socket 3 reads one flipped bit per page (within the budget of 2), socket 4 three (over it).
    nandhost::Job MakeJob(uint32_t scheme, const std::vector<uint8_t>& image)
    {
        const auto path = dir / "image.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        nandhost::Job job;
        job.image = path;
        job.scheme = scheme;
        job.operations = {"erase", "program", "verify", "read"};
        job.options["Error bits allowed in one page"] = uint32_t(2);
        const std::map<int, std::vector<uint32_t>> bad = {{1, {3, 25}}, {2, {}}, {3, {0, 9, 10}}, {4, {27}}};
        for (int s = 1; s <= 4; ++s) job.sockets.push_back({s, bad.at(s), std::nullopt, {}});
        job.sockets[1].faults.push_back({"program_fail", 6, 17, std::nullopt, std::nullopt, {}});
        job.sockets[2].faults.push_back({"bit_flips", 14, std::nullopt, 1, 7, {}});
        job.sockets[3].faults.push_back({"bit_flips", 5, std::nullopt, 3, 11, {}});
        return job;
    }

    ModeRun Run(nandhost::Job job, const char* fpga)
    {
        job.fpga = fpga;
        ModeRun run;
        nandhost::RunOptions o;
        o.keep_reads = true;
        o.window_blocks = 8;  // three windows: each op streams several positions
        o.inspect = [&](sim::board::Board& b) {
            for (int dut = 0; dut < 4; ++dut) {
                auto& keep = run.devices[4 - dut];
                keep.assign(size_t(kDumpBlocks) * kBlock, 0);
                for (uint32_t r = 0; r < kDumpBlocks * 64; ++r)
                    b.Device(dut).PageRead(r, keep.data() + size_t(r) * kPage);
            }
            run.protocol = b.ProtocolErrors();
        };
        nandhost_test::ExpectOptionsListed(job);
        run.out = nandhost::JobRun(job, o);
        return run;
    }

    // What the host was told per operation: its result and every report's operation and sockets
    // (the page in a program failure's address differs by mode: the standard and state-machine
    // passes name the page about to be written, the stream the page that failed).
    static std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> Told(
        const nandhost::JobOutcome& o)
    {
        std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> v;
        for (const auto& op : o.ops) {
            std::vector<std::pair<int, int>> reps;
            for (const auto& r : op.reports) reps.push_back({int(r.op), int(r.mask)});
            v.push_back({op.op + "=" + std::to_string(op.result), reps});
        }
        return v;
    }

    std::filesystem::path dir;
};

TEST_F(CrossMode, EveryFpgaBuildGivesTheSameDevicesAndVerdicts)
{
    for (uint32_t scheme : {1u, 6u, 26u}) {
        SCOPED_TRACE("scheme " + std::to_string(scheme));
        const auto image = ImageMake(kImageBlocks, 17 + scheme);
        auto job = MakeJob(scheme, image);
        if (scheme == 26) {
            // Two partitions with room for the bad blocks of every socket; image blocks 8-11 lie
            // in neither, so the scheme takes them out of the job.
            for (int p = 1; p <= 16; ++p) {
                const std::string k = "QMP Partition " + std::to_string(p);
                const bool used = p <= 2;
                job.options[k + " Start"] = used ? uint32_t(p == 1 ? 0 : 12) : 0xFFFFFFFFu;
                job.options[k + " End"] = used ? uint32_t(p == 1 ? 11 : 23) : 0xFFFFFFFFu;
                job.options[k + " Length"] = used ? uint32_t(8) : 0u;
            }
        }
        std::map<std::string, ModeRun> runs;
        for (const char* mode : kModes) {
            runs[mode] = Run(job, mode);
            const ModeRun& r = runs[mode];
            ASSERT_TRUE(r.out.handshake) << mode;
            ASSERT_FALSE(r.out.raised)
                << mode << ": " << r.out.raised->what() << " during " << r.out.raised_during;
            EXPECT_TRUE(r.protocol.empty()) << mode << ": " << r.protocol.front();
        }
        // Each build ran its own passes.
        EXPECT_EQ(runs["standard"].out.debug.find("Program_SM()"), std::string::npos);
        EXPECT_NE(runs["accelerated"].out.debug.find("StdNand::Program_SM() blk"), std::string::npos);
        EXPECT_NE(runs["accelerated"].out.debug.find("StdNand::Verify_SM() blk"), std::string::npos);
        EXPECT_NE(runs["streaming"].out.debug.find("StdNand::Program_QV() blk"), std::string::npos);
        EXPECT_NE(runs["streaming"].out.debug.find("StdNand::Verify _QV() blk"), std::string::npos);

        // The job is not trivially passing: socket 2 fails its program, socket 4 its verify.
        const auto& ref = runs["standard"].out;
        ASSERT_EQ(ref.sockets.size(), 4u);
        for (const auto& s : ref.sockets) {
            EXPECT_EQ(s.results.at("program"), s.socket == 2 ? 6 : 0) << "skt " << s.socket;
            EXPECT_EQ(s.results.at("verify"), s.socket == 4 ? 11 : 0) << "skt " << s.socket;
        }

        for (const char* mode : {"accelerated", "streaming"}) {
            SCOPED_TRACE(mode);
            const ModeRun& r = runs[mode];
            ASSERT_EQ(r.out.sockets.size(), ref.sockets.size());
            for (size_t i = 0; i < ref.sockets.size(); ++i) {
                const auto& a = ref.sockets[i];
                const auto& b = r.out.sockets[i];
                EXPECT_EQ(b.socket, a.socket);
                EXPECT_EQ(b.results, a.results) << "skt " << a.socket;
                EXPECT_EQ(b.failed, a.failed) << "skt " << a.socket;
                EXPECT_EQ(b.bad_blocks, a.bad_blocks) << "skt " << a.socket;
            }
            EXPECT_EQ(Told(r.out), Told(ref));
            EXPECT_EQ(r.out.ExitCode(), ref.ExitCode());
            for (int s = 1; s <= 4; ++s) {
                EXPECT_TRUE(r.devices.at(s) == runs["standard"].devices.at(s)) << "device of skt " << s;
                if (ref.reads.count(s) != 0) {
                    ASSERT_TRUE(r.out.reads.count(s)) << s;
                    EXPECT_TRUE(r.out.reads.at(s) == ref.reads.at(s)) << "read-back of skt " << s;
                }
            }
        }
    }
}

}  // namespace
