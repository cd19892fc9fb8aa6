// The module object and nandhost with OTP pages: the module builds the logging variant; a job
// with an OTP image blank-checks, programs, verifies, reads and protects the OTP area; a ChipID
// job hands each socket's device record to the host, which writes it into its output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "nand/StdNand_Logger.h"
#include "sim/host/HostRig.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"
#include "tests/tools/OptionsListed.h"

namespace {

namespace dt = devtables;
constexpr uint32_t kPage = dt::kPageBytes;
constexpr uint32_t kBlock = dt::kBlockBytes;

// Fills n bytes from a 32-bit linear congruential generator, so the same seed gives the same bytes
// on every run. With spareErased, bytes at or beyond kMainBytes within each page stay 0xFF; this
// counts pages from index 0, so the buffer must start on a page boundary.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed, bool spareErased)
{
    std::vector<uint8_t> v(n, 0xFF);
    for (size_t i = 0; i < n; ++i) {
        // The generator steps even for skipped spare bytes, so the main bytes for a given seed do
        // not depend on spareErased. The top byte is taken because the low bits of such a
        // generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        if (!spareErased || i % kPage < dt::kMainBytes) v[i] = uint8_t(seed >> 24);
    }
    return v;
}

// A file that cannot be opened gives an empty string rather than an error, so a missing output
// shows up as a failed comparison in the caller.
std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ModuleObject, IsTheLoggingVariantInThePool)
{
    sim::HostRig rig;
    PLAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    EXPECT_NE(dynamic_cast<StdNand_Logger*>(alg), nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), uint32_t(AlgorithmTypes::ALGO_NAND));
    // The object itself is the one live pool block; the count must be back at zero once it is
    // destructed.
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    // Destruction runs through the host's Call, which hands a raised error back as a value that
    // can be tested and printed.
    auto e = rig.host.Call([&] { PLAlgorithm::AlgorithmDestruct(alg); });
    ASSERT_FALSE(e) << e->what();
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
}

// The parameter picks the command form: 0 leaves the MT29FCMD option out of the job, any other
// value is passed on as that option.
class HostOtp : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test processes apart. In a parameterised test name()
        // contains a slash, as in "ProgramOfAProtectedOtpAreaFails/Dedicated", so the path gains a
        // level and create_directories is needed to make the whole chain.
        dir = std::filesystem::temp_directory_path() /
              ("nandhost-otp-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir / "out");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes both images to the test directory and builds a job that names them. Sockets are
    // pushed in the order given, so with the default list job.sockets[1] is socket 2.
    nandhost::Job MakeJob(const std::vector<uint8_t>& image, const std::vector<uint8_t>& otp, std::vector<std::string> ops,
                          std::vector<int> sockets = {1, 2, 3, 4})
    {
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // file is complete before the job reads it.
        std::ofstream(dir / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        std::ofstream(dir / "otp.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(otp.data()), std::streamsize(otp.size()));
        nandhost::Job job;
        job.image = dir / "image.bin";
        job.otp_image = dir / "otp.bin";
        job.scheme = 1;
        job.operations = std::move(ops);
        for (int s : sockets) job.sockets.push_back({s, {}, std::nullopt, {}});
        return job;
    }
    // Runs the job, then writes its outputs to dir/out, where the tests read them back. The
    // inspect callback copies the OTP state out of the board's devices into the fixture, since the
    // board is only reachable there.
    nandhost::JobOutcome Run(const nandhost::Job& job)
    {
        nandhost::RunOptions o;
        o.keep_reads = true;
        o.out_dir = dir / "out";
        o.inspect = [&](sim::board::Board& b) {
            for (int dut = 0; dut < 4; ++dut) {
                // Devices count from 0 and sockets run the other way: device 0 is socket 4, device
                // 3 is socket 1.
                auto& keep = devOtp[4 - dut];
                keep.assign(size_t(dt::kOtpPages) * kPage, 0);
                for (uint32_t p = 0; p < dt::kOtpPages; ++p) b.Device(dut).OtpPageRead(p, keep.data() + p * kPage);
                isProtected[4 - dut] = b.Device(dut).OtpProtected();
            }
        };
        nandhost_test::ExpectOptionsListed(job);
        auto out = nandhost::JobRun(job, o);
        nandhost::OutcomeWrite(job, out, o, dir / "out");
        return out;
    }

    std::filesystem::path dir;
    std::map<int, std::vector<uint8_t>> devOtp;  // socket number -> its OTP area after the job
    // Keyed by socket number like devOtp; looking up a socket that was not recorded gives false.
    std::map<int, bool> isProtected;
};

TEST_P(HostOtp, OtpPagesGoThroughEveryOperationAndProtectLocksThem)
{
    const auto image = Pattern(size_t(3) * kBlock, 5, true);
    // Unlike the main image, the OTP pattern also fills the spare bytes, so the comparisons below
    // cover whole pages.
    const auto otpImage = Pattern(size_t(dt::kOtpPages) * kPage, 9, false);
    // Protect comes last because programming a protected area fails, as the next test shows.
    auto job = MakeJob(image, otpImage, {"erase", "blankcheck", "program", "verify", "read", "protect"});
    if (GetParam() != 0) job.options["MT29FCMD"] = GetParam();
    const auto out = Run(job);
    ASSERT_FALSE(out.raised) << out.raised->what();
    EXPECT_EQ(out.ExitCode(), 0) << nandhost::OutcomeTable(job, out);
    // front() on an empty list would be undefined, but gtest evaluates the streamed message only
    // when the check fails, and then the list has an entry.
    EXPECT_TRUE(out.protocol_errors.empty()) << out.protocol_errors.front();
    // Checks both directions: form 0 must give no timing warning, form 1 at least one.
    EXPECT_EQ(out.timing_warnings.empty(), GetParam() == 0);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(devOtp[s], otpImage) << "socket " << s;
        EXPECT_TRUE(isProtected[s]) << "socket " << s;
        ASSERT_TRUE(out.otp_reads.count(s));
        EXPECT_EQ(out.otp_reads.at(s), otpImage) << "read-back of socket " << s;
        EXPECT_EQ(Slurp(dir / "out" / ("socket-" + std::to_string(s) + ".otp.bin")),
                  std::string(otpImage.begin(), otpImage.end()));
    }
    EXPECT_TRUE(out.dev_records.empty()) << "no ChipID programming, no records";
}

TEST_P(HostOtp, ProgramOfAProtectedOtpAreaFails)
{
    const auto image = Pattern(size_t(1) * kBlock, 2, true);
    const auto otpImage = Pattern(size_t(2) * kPage, 3, false);  // the rest of the area stays erased
    auto job = MakeJob(image, otpImage, {"program"});
    if (GetParam() != 0) job.options["MT29FCMD"] = GetParam();
    // Index 1 is socket 2, so one socket starts protected while the other three must still program
    // normally.
    job.sockets[1].faults.push_back({"otp_protected", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}});
    const auto out = Run(job);
    ASSERT_FALSE(out.raised) << out.raised->what();
    for (const auto& s : out.sockets) EXPECT_EQ(s.results.at("program"), s.socket == 2 ? 6 : 0) << s.socket;
    // The report was made on the OTP pages: nandhost says so instead of decoding a block from it.
    for (const auto& op : out.ops)
        for (const auto& pl : op.places)
            if (op.op == "program") {
                EXPECT_EQ(pl.what, "OTP pages");
                EXPECT_FALSE(pl.logical);
            }
    // The first page of socket 2 must still be erased, while socket 1 holds both programmed pages.
    EXPECT_EQ(std::vector<uint8_t>(devOtp[2].begin(), devOtp[2].begin() + kPage), std::vector<uint8_t>(kPage, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(devOtp[1].begin(), devOtp[1].begin() + 2 * kPage), otpImage);
    bool notice = false;
    for (const auto& l : out.event_log) notice = notice || l == "MT29OTP pages are protected.";
    EXPECT_TRUE(notice);
}

INSTANTIATE_TEST_SUITE_P(Forms, HostOtp, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return i.param ? "OtpMode" : "Dedicated"; });

// Not a parameterised test, so GetParam() must not be called here.
TEST_F(HostOtp, ChipIDJobWritesEverySocketsRecord)
{
    const auto image = Pattern(size_t(2) * kBlock, 4, true);
    std::vector<uint8_t> otpImage(size_t(dt::kOtpPages) * kPage, 0xFF);
    const std::string id = "MT29F2G08ABADAH4SN00000000000777";
    // The 32-character id goes to the start of OTP page 5; the rest of the OTP image stays 0xFF.
    std::copy(id.begin(), id.end(), otpImage.begin() + 5 * kPage);
    auto job = MakeJob(image, otpImage, {"erase", "program", "verify"}, {4});
    job.options["ChipID-Programming"] = 1u;
    // Host sectors from kBlocks on are OTP pages, so kBlocks + 5 is page 5, where the id was
    // placed.
    job.options["ChipID-Sector"] = dt::kBlocks + 5;
    job.job_strings[2] = "MT29F2G08";
    job.job_strings[17] = "NANDALG-4471902B";
    const auto out = Run(job);
    ASSERT_FALSE(out.raised) << out.raised->what();
    EXPECT_EQ(out.ExitCode(), 0) << nandhost::OutcomeTable(job, out);
    EXPECT_TRUE(out.protocol_errors.empty()) << out.protocol_errors.front();
    ASSERT_EQ(out.dev_records.size(), 4u);
    const std::string rec4 = out.dev_records[3];
    // rfind with position 0 matches only at the start of the text. The raw bytes 4D 54 32 39 are
    // ASCII "MT29", the first four characters of the id.
    EXPECT_EQ(rec4.rfind("Socket=4\nSktStatus=SKT_ENABLE\nAlgorithmID=NANDALG-4471902B\nChipID-Raw=4D 54 32 39 ", 0), 0u)
        << rec4;
    // The newlines on both sides make this match a whole line, so a longer or truncated id would
    // fail.
    EXPECT_NE(rec4.find("\nChipID=" + id + "\n"), std::string::npos) << rec4;
    EXPECT_NE(rec4.find("\nDeviceError=None\n"), std::string::npos) << rec4;
    EXPECT_NE(rec4.find("\nEraseTime="), std::string::npos) << rec4;
    EXPECT_EQ(std::string(devOtp[4].begin() + 5 * kPage, devOtp[4].begin() + 5 * kPage + 32), id);
    // The engine posts a record for every socket; only the job's socket 4 gets its file.
    for (int s = 1; s <= 3; ++s) EXPECT_FALSE(std::filesystem::exists(dir / "out" / ("record-" + std::to_string(s) + ".txt")));
    const std::string file = Slurp(dir / "out" / "record-4.txt");
    EXPECT_EQ(file, rec4);
    EXPECT_EQ(file.rfind("Socket=4\n", 0), 0u) << file;
    // The JSON result carries all four records, although only socket 4 gets a record file.
    const auto result = nlohmann::json::parse(Slurp(dir / "out" / "result.json"));
    ASSERT_EQ(result["device_records"].size(), 4u);
    EXPECT_EQ(result["device_records"][3].get<std::string>(), rec4);
}

// Relative paths are resolved against the base directory passed as second argument, the JSON text
// keys of job_strings become integers, and a socket's "otp" entry lands in otp_preload under its
// socket number.
TEST(HostJob, ReadsJobStringsAndTheOtpImage)
{
    const auto job = nandhost::JobParse(R"({"image": "a.bin", "otp_image": "o.bin", "scheme": 1,
        "job_strings": {"2": "MT29F2G08", "17": "ALG"}, "operations": ["protect"],
        "sockets": [{"socket": 4, "otp": "s4.otp"}]})",
                                        "/base");
    ASSERT_TRUE(job.otp_image);
    EXPECT_EQ(*job.otp_image, std::filesystem::path("/base/o.bin"));
    EXPECT_EQ(job.job_strings.at(2), "MT29F2G08");
    EXPECT_EQ(job.job_strings.at(17), "ALG");
    EXPECT_EQ(job.otp_preload.at(4), std::filesystem::path("/base/s4.otp"));
    EXPECT_THROW(nandhost::JobParse(R"({"image": "a", "scheme": 1, "job_strings": {"x": "1"}, "operations": [],
        "sockets": [{"socket": 1}]})",
                                    "/"),
                 nandhost::JobError);
}

}  // namespace
