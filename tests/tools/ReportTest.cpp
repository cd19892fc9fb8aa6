// nandhost's reports: where a failure report points (the page that failed in each FPGA mode, OTP
// pages, the scheme's checks after the factory scan), and result.json's lists of records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/schemes/SchemeJobsSupport.h"
#include "tests/tools/JobFolder.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nandhost::FaultSpec;

// A page here is its 2048 data bytes plus the spare bytes, so offsets and file sizes count 2112
// bytes per page.
constexpr uint32_t kPage = 2112;

// Fixture for the tests that run whole jobs: it puts the input files in the test's folder, and
// MakeJob builds a job over them that a test adjusts before handing it to JobRun.
class Report : public tooltest::JobFolderTest {
protected:
    void SetUp() override
    {
        JobFolderTest::SetUp();
        // Sixteen blocks make the host's window blocks 0-15. The row that fails block 15, page 63
        // depends on that size, because the page after it must lie outside the window.
        FileWrite("image.bin", e2e::ImageMake(16, 3));
        // The length is a whole number of pages because ImageLoad refuses a partial last page
        // unless padding is asked for. It fills the rest of the OTP area with 0xFF.
        FileWrite("otp.bin", std::vector<uint8_t>(2 * kPage, 0x5A));
    }

    // Sets what the callers vary by argument. The FPGA mode, options and OTP image keep the Job's
    // defaults until the test assigns them.
    nandhost::Job MakeJob(uint32_t scheme, std::vector<std::string> ops, std::vector<nandhost::SocketSpec> sockets)
    {
        nandhost::Job job;
        job.image = dir / "image.bin";
        job.scheme = scheme;
        job.operations = std::move(ops);
        job.sockets = std::move(sockets);
        return job;
    }
};

// Builds a fault with no seed and no ID bytes; a row that needs a seed spells out the FaultSpec
// instead. Program and erase faults must be given a block, since the board set-up dereferences it.
// A program fault without a page is passed on as page -1.
FaultSpec Fault(const std::string& kind, std::optional<uint32_t> block = {}, std::optional<uint32_t> page = {},
                std::optional<uint32_t> count = {})
{
    return {kind, block, page, count, std::nullopt, {}};
}

// The engine's report is kept as it is; the page that failed is added where it differs, per mode.
TEST_F(Report, FailureAddressesNameThePageThatFailed)
{
    // One run and what its report must say. The trailing fields have defaults, so a row names a
    // scheme, options or a word offset only when it departs from them.
    struct Case {
        std::string name, fpga;
        FaultSpec fault;
        std::vector<std::string> ops;
        bool otp;
        std::string why;       // socket 1's reason for its failure
        int failed_page;       // result.json's failed_page (-1: none given)
        uint32_t scheme = 1;
        std::map<std::string, nandhost::OptionValue> options = {};
        bool word = false;  // the report adds a word offset to the page
    };
    // Standard mode reports the row after the failing one: block 3, page 63 is row 3 * 64 + 63 =
    // 255, so the report names row 256, which is block 4, page 0. Accelerated mode stays in the
    // block and gives page 64. In the per-socket row the page and word are summed, 63 + 487 = 550.
    // Texts that end in a newline also prove that no "the page that failed" note follows.
    const std::vector<Case> cases = {
        {"program, standard", "standard", Fault("program_fail", 3, 10), {"program"}, false,
         "program failure reported at logical block 3 (device block 3), page 11; the page that failed: page 10 "
         "(the standard mode names the page after the one that failed)",
         10},
        {"program, accelerated", "accelerated", Fault("program_fail", 3, 10), {"program"}, false,
         "logical block 3 (device block 3), page 11; the page that failed: page 10 (the accelerated mode", 10},
        {"program, streaming", "streaming", Fault("program_fail", 3, 10), {"program"}, false,
         "program failure reported at logical block 3 (device block 3), page 10\n", 10},
        {"program, a block's last page", "standard", Fault("program_fail", 3, 63), {"program"}, false,
         "logical block 4 (device block 4), page 0; the page that failed: logical block 3, page 63", 63},
        {"program, the window's last page", "standard", Fault("program_fail", 15, 63), {"program"}, false,
         "address 0, the status check after the last page of the host's window (image blocks 0-15); the page "
         "that failed: logical block 15, page 63",
         63},
        {"program, accelerated, a block's last page", "accelerated", Fault("program_fail", 3, 63), {"program"}, false,
         "logical block 3 (device block 3), page 64; the page that failed: page 63", 63},
        {"verify of a page all sockets share", "standard", Fault("bit_flips", 2, 5, 1), {"program", "verify"}, false,
         "verify failure reported at logical block 2 (device block 2), page 5\n", 5},
        // Scheme 225's relocation table in block 0 page 63 is each socket's own: compared word by word.
        {"verify of a page of per-socket data", "standard", {"bit_flips", 0u, 63u, 1u, 4u, {}}, {"program", "verify"},
         false, "verify failure reported at logical block 0 (device block 0), page + word offset 550; the page that "
                "failed: page 63, word 487",
         63, 225, {{"RBA area: Number of blocks", 16u}, {"Reserved block direction", 0u}}, true},
        {"OTP page", "standard", Fault("otp_protected"), {"program"}, true, "program failure reported at OTP page 0 (sector 2048)",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Socket 1 alone carries the fault. Socket 2 runs the same job without one, so its pass
        // shows that the failure stays with the socket that caused it.
        auto job = MakeJob(c.scheme, c.ops, {{1, {}, std::nullopt, {c.fault}}, {2, {}, std::nullopt, {}}});
        job.fpga = c.fpga;
        job.options = c.options;
        // An OTP image brings the OTP sectors into the job's address range; without it the
        // protected OTP area would not be programmed and nothing would fail.
        if (c.otp) job.otp_image = dir / "otp.bin";
        const auto out = nandhost::JobRun(job, {});
        // The message after the macro is evaluated only when the assertion fails, so raised is not
        // dereferenced while it is empty.
        ASSERT_FALSE(out.raised) << out.raised->what();
        const std::string table = nandhost::OutcomeTable(job, out);
        EXPECT_NE(table.find(c.why), std::string::npos) << table;
        EXPECT_EQ(out.sockets[1].verdict, "pass");
        const json j = json::parse(nandhost::ResultJson(job, out));
        // The last operation is the one expected to fail: with program and verify, the flipped
        // bits must show up in the verify.
        const json& at = j["operations"].back()["failure_reports"][0]["at"];
        // The key is looked for first because indexing a const json with a missing key is not
        // allowed; -1 stands for its absence.
        EXPECT_EQ(at.contains("failed_page") ? at["failed_page"].get<int>() : -1, c.failed_page) << at.dump();
        if (c.otp) {
            EXPECT_EQ(at["otp_page"], 0) << at.dump();
        }
        // The sum and the separate word offset must appear together or not at all.
        EXPECT_EQ(at.contains("page_plus_word_offset"), c.word) << at.dump();
        EXPECT_EQ(at.contains("word_offset"), c.word) << at.dump();
    }
}

// Reports the scheme files after the factory scan are its checks, quoted from its own line; a
// device that never became ready is a time-out. With power-up failed, bad_blocks is the job's list.
TEST_F(Report, PowerUpReportsNameTheSchemesCheck)
{
    struct Case {
        std::string name;
        uint32_t scheme;
        std::map<std::string, nandhost::OptionValue> options;
        nandhost::SocketSpec socket1;
        std::string why;
    };
    // Bad block 5 lies inside both forbidden ranges: blocks 0-9 for scheme 88, and 0-7 for scheme
    // 94, whose options give start 0 and 8 blocks. In the third row block 7 is bad too, but the
    // text expected is about block 0.
    const std::vector<Case> cases = {
        {"scheme 88, bad block 5", 88, {}, {1, {5}, std::nullopt, {}},
         "reported at power-up: scheme check after the factory scan: \"BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  "
         "badblk#5 found within the block#0~#9 is not allowed\" (debug output)"},
        {"scheme 94, bad block 5",
         94,
         {{"Required good block area: Start block", 0u}, {"Required good block area: Number of blocks", 8u}},
         {1, {5}, std::nullopt, {}},
         "scheme check after the factory scan: \"BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#5 found within the "
         "block#0~#7 is not allowed\" (debug output)"},
        {"block 0 bad", 1, {}, {1, {0, 7}, std::nullopt, {}},
         "scheme check after the factory scan: \"Block 0 is bad on Skt1\" (event log)"},
        {"stuck busy", 1, {}, {1, {}, std::nullopt, {Fault("stuck_busy")}},
         "reported at power-up: ready time-out (the device did not become ready)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = MakeJob(c.scheme, {"program"}, {c.socket1, {2, {}, std::nullopt, {}}});
        job.options = c.options;
        const auto out = nandhost::JobRun(job, {});
        ASSERT_FALSE(out.raised) << out.raised->what();
        const std::string table = nandhost::OutcomeTable(job, out);
        // Checked apart from the reason, since the expected texts start further along the line and
        // would not prove which socket and step it belongs to.
        EXPECT_NE(table.find("socket 1: powerup: "), std::string::npos) << table;
        EXPECT_NE(table.find(c.why), std::string::npos) << table;
        // One socket lost at power-up must not stop the run for the other.
        EXPECT_EQ(out.sockets[1].verdict, "pass") << table;
    }
    // The only socket fails: power-up raises, and the list is the one the job declared.
    const auto job = MakeJob(1, {"program"}, {{3, {7, 0}, std::nullopt, {}}});
    const auto out = nandhost::JobRun(job, {});
    ASSERT_TRUE(out.raised);
    const json j = json::parse(nandhost::ResultJson(job, out));
    // Declared as 7, 0 but expected as 0, 7: the result lists the blocks in ascending order.
    EXPECT_EQ(j["sockets"][0]["bad_blocks"], json({0, 7}));
}

// A string where a number goes stops the job after Initialize: no power-up and no power-down, so
// no bus cycles on unpowered devices.
TEST_F(Report, AStringForANumberStopsBeforePowerUp)
{
    auto job = MakeJob(1, {"erase", "program"}, {{1, {}, std::nullopt, {}}, {2, {}, std::nullopt, {}}});
    // The explicit std::string selects the text alternative of the option value, so the board
    // set-up passes it on as a string option although it looks like a number.
    job.options["Verify Level"] = std::string("100");
    const auto out = nandhost::JobRun(job, {});
    EXPECT_EQ(out.ExitCode(), 2);
    ASSERT_EQ(out.option_errors.size(), 1u);
    EXPECT_EQ(out.option_errors[0], "option \"Verify Level\" is given as a string, but it is read as a number");
    EXPECT_TRUE(out.protocol_errors.empty()) << out.protocol_errors.size() << ": " << out.protocol_errors.front();
    // A step that ran leaves its time under its name, so a missing entry shows that it was not
    // carried out.
    EXPECT_FALSE(out.op_time_ns.count("powerup"));
    EXPECT_FALSE(out.op_time_ns.count("powerdown"));
    EXPECT_LT(nandhost::ResultJson(job, out).size(), 8000u);
}

// Every list of records keeps its count and at most its first 20 entries.
TEST(ReportLists, KeepTheirCountAndTheFirstTwentyEntries)
{
    // No board runs here: the outcome is filled by hand, so the list lengths are exact and only
    // the writing of the result is tested.
    nandhost::Job job;
    job.operations = {"verify"};
    nandhost::JobOutcome out;
    out.handshake = true;
    for (int k = 0; k < 53290; ++k) out.protocol_errors.push_back("board: gang write 00FFh " + std::to_string(k));
    for (int k = 0; k < 25; ++k) out.timing_warnings.push_back("tWB " + std::to_string(k));
    for (int k = 0; k < 21; ++k) out.warnings.push_back("w" + std::to_string(k));
    nandhost::OpOutcome oo;
    oo.op = "verify";
    oo.job_index = 0;
    for (uint32_t k = 0; k < 30; ++k) oo.reports.push_back({AlgorithmTypes::VERIFY, 1, (k << 12) | 5, 0});
    // places runs parallel to reports, one entry for each, so it must be resized after the reports
    // are added and before the operation is copied into the outcome.
    oo.places.resize(oo.reports.size());
    out.ops.push_back(oo);
    const json j = json::parse(nandhost::ResultJson(job, out));
    // The references point into j, which must outlive the rows.
    struct Row {
        const json& list;
        const json& count;
        size_t all;
    };
    // The lengths cover far above the limit, just above it (21), and an empty list, which must
    // still be written with a count of 0.
    const std::vector<Row> rows = {
        {j["protocol_errors"], j["protocol_errors_count"], 53290},
        {j["timing_warnings"], j["timing_warnings_count"], 25},
        {j["warnings"], j["warnings_count"], 21},
        {j["operations"][0]["failure_reports"], j["operations"][0]["failure_reports_count"], 30},
        {j["powerdown_reports"], j["powerdown_reports_count"], 0},
    };
    for (const Row& r : rows) {
        // The list is cut but the count is not: 21 warnings give 20 entries and a count of 21.
        EXPECT_EQ(r.list.size(), std::min<size_t>(r.all, 20));
        EXPECT_EQ(r.count, r.all);
    }
    // Numbering starts at 0, so entry 19 carrying the number 19 shows that the first twenty were
    // kept, in order.
    EXPECT_EQ(j["protocol_errors"][19], "board: gang write 00FFh 19");
    // Uncut, the 53290 protocol errors alone would take more than a million bytes.
    EXPECT_LT(j.dump().size(), 20000u);
}

}  // namespace
