// What the host gives the module beside the job's own settings: the job strings a programmer's
// host always supplies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"

namespace {

// One block in bytes with its spare areas: 64 pages of 2112 bytes, 135168 in all.
constexpr uint32_t kBlock = 2112 * 64;

TEST(BoardSetUp, TheHostSuppliesTheJobStringsAJobLeavesOut)
{
    struct Case {
        const char* name;
        std::map<int, std::string> given;
        std::map<int, std::string> want;
    };
    const std::vector<Case> cases = {
        {"none given", {}, {{2, "MT29F2G08ABADAH4"}, {17, "4471902B"}, {18, std::to_string(16 * kBlock)}}},
        {"the job's own win", {{2, "PART-X"}, {18, "4096"}}, {{2, "PART-X"}, {17, "4471902B"}, {18, "4096"}}},
        {"others pass through", {{19, "lot 7"}},
         {{2, "MT29F2G08ABADAH4"}, {17, "4471902B"}, {18, std::to_string(16 * kBlock)}, {19, "lot 7"}}},
    };
    for (const Case& c : cases) {
        nandhost::Job job;
        job.job_strings = c.given;
        // The whole maps are compared, so a string the host adds beyond the wanted ones fails as
        // well as a missing one. String 18 is the size argument as decimal text, here 16 * 135168
        // = 2162688.
        EXPECT_EQ(nandhost::HostJobStrings(job, 16ull * kBlock), c.want) << c.name;
    }
}

// A ChipID job reads the part text at initialisation and the algorithm identity at power-down;
// without the job naming them the host's own values serve.
TEST(BoardSetUp, AChipIdJobRunsOnTheHostsPartTextAndIdentity)
{
    const auto dir = std::filesystem::temp_directory_path() / ("nandhost-boardsetup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> image(2 * kBlock, 0x5A);
    // Only the 2048 data bytes of each page keep 0x5A; the 64 spare bytes behind them read as
    // erased.
    for (size_t i = 0; i < image.size(); ++i)
        if (i % 2112 >= 2048) image[i] = 0xFF;
    // The temporary stream closes at the end of this statement, so the image is complete on disk
    // before JobRun opens it.
    std::ofstream(dir / "image.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    nandhost::Job job;
    job.image = dir / "image.bin";
    job.scheme = 1;
    job.options = {{"ChipID-Programming", 1u}, {"ChipID-Sector", 2048u}};
    job.operations = {"erase", "program"};
    job.sockets.push_back({1, {}, std::nullopt, {}});
    const auto out = nandhost::JobRun(job, {});
    // Removed before the first ASSERT, which would leave the test early and the folder behind.
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(out.raised) << out.raised_during << ": " << out.raised->text;
    EXPECT_TRUE(std::any_of(out.event_log.begin(), out.event_log.end(), [](const std::string& l) {
        // The bytes are the ASCII codes of MT29F2G08ABADAH4, the default of string 2: 4D is M, 54
        // is T, 32 is 2.
        return l.rfind("Using RawChipPartNumber 4D 54 32 39 46 32 47 30 38 41 42 41 44 41 48 34 ", 0) == 0;
    }));
    ASSERT_FALSE(out.dev_records.empty());
    // The newline in the search text pins the end of the value, so a longer identity does not
    // match.
    EXPECT_NE(out.dev_records.front().find("AlgorithmID=4471902B\n"), std::string::npos) << out.dev_records.front();
}

}  // namespace
