// nandhost job files: what is accepted and what is refused with a clear message.
#include <gtest/gtest.h>

#include <string>

#include "tools/nandhost/Job.h"

using nandhost::JobError;
using nandhost::JobParse;

namespace {

TEST(JobFile, FullJobIsRead)
{
    const auto job = JobParse(R"({
        "image": "img.bin", "scheme": 26,
        "options": {"Verify Level": 25, "QMP Partition 1 Start": -1, "Name": "text"},
        "fpga": "standard", "operations": ["erase", "blankcheck", "program", "verify", "read"],
        "sockets": [{"socket": 1, "bad_blocks": [3, 7]},
                    {"socket": 4, "device": "pre.bin",
                     "faults": [{"kind": "program_fail", "block": 9, "page": 2}, {"kind": "wrong_id", "id": [44, 170]}]}]
    })", "/jobs");
    EXPECT_EQ(job.image, "/jobs/img.bin");
    EXPECT_EQ(job.scheme, 26u);
    EXPECT_EQ(std::get<uint32_t>(job.options.at("Verify Level")), 25u);
    EXPECT_EQ(std::get<uint32_t>(job.options.at("QMP Partition 1 Start")), 0xFFFFFFFFu);
    EXPECT_EQ(std::get<std::string>(job.options.at("Name")), "text");
    EXPECT_EQ(job.operations.size(), 5u);
    EXPECT_EQ(job.work_space, nandhost::kDefaultWorkSpace);
    ASSERT_EQ(job.sockets.size(), 2u);
    EXPECT_EQ(job.sockets[0].bad_blocks, (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(*job.sockets[1].device, "/jobs/pre.bin");
    ASSERT_EQ(job.sockets[1].faults.size(), 2u);
    EXPECT_EQ(*job.sockets[1].faults[0].page, 2u);
    EXPECT_EQ(job.sockets[1].faults[1].id_bytes, (std::vector<uint8_t>{44, 170}));
}

TEST(JobFile, WorkSpaceSizeIsTheJobsOrServesEveryScheme)
{
    const std::string rest = R"("image": "a", "scheme": 65, "operations": ["program"], "sockets": [{"socket": 1}])";
    EXPECT_EQ(JobParse("{" + rest + R"(, "work_space": 18923519})", "/").work_space, 18923519u);
    EXPECT_EQ(JobParse("{" + rest + R"(, "work_space": 0})", "/").work_space, 0u);
    // Voicemate2 with four languages: 140 blocks of 2112 x 64 bytes.
    EXPECT_GE(JobParse("{" + rest + "}", "/").work_space, 140u * 2112 * 64);
}

TEST(JobFile, MistakesAreRefusedWithTheirPlace)
{
    const std::string ok_sockets = R"("sockets": [{"socket": 1}])";
    struct Case {
        std::string json;
        std::string where;
    };
    const std::vector<Case> cases = {
        {"[1]", "job: expected an object"},
        {"{", "not valid JSON"},
        {R"({"scheme": 1, "operations": [], )" + ok_sockets + "}", "job.image"},
        {R"({"image": "a", "operations": [], )" + ok_sockets + "}", "job.scheme"},
        {R"({"image": "a", "scheme": 1, "operations": [], "extra": 1, )" + ok_sockets + "}", "unknown key \"extra\""},
        {R"({"image": "a", "scheme": "one", "operations": [], )" + ok_sockets + "}", "job.scheme: expected a whole number"},
        {R"({"image": "a", "scheme": 1, "operations": ["burn"], )" + ok_sockets + "}", "unknown operation"},
        {R"({"image": "a", "scheme": 1, "operations": [], "fpga": "fast", )" + ok_sockets + "}", "unknown FPGA build"},
        {R"({"image": "a", "scheme": 1, "operations": [], "sockets": []})", "one to four sockets"},
        {R"({"image": "a", "scheme": 1, "operations": [], "sockets": [{"socket": 5}]})", "numbered 1 to 4"},
        {R"({"image": "a", "scheme": 1, "operations": [], "sockets": [{"socket": 1}, {"socket": 1}]})", "listed twice"},
        {R"({"image": "a", "scheme": 1, "operations": [], "sockets": [{"socket": 1, "bad_blocks": [2048]}]})",
         "beyond the device"},
        {R"({"image": "a", "scheme": 1, "operations": [], "sockets": [{"socket": 1, "faults": [{"kind": "melt"}]}]})",
         "unknown fault kind"},
        {R"({"image": "a", "scheme": 1, "operations": [], "options": {"Bad block handling type": 2}, )" + ok_sockets + "}",
         "give the scheme as"},
        {R"({"image": "a", "scheme": 4294967296, "operations": [], )" + ok_sockets + "}", "out of 32-bit range"},
        {R"({"image": "a", "scheme": 1, "operations": [], "work_space": 268435457, )" + ok_sockets + "}",
         "job.work_space: the host's work space holds at most 268435456 bytes"},
        {R"({"image": "a", "scheme": 1, "operations": [], "work_space": -1, )" + ok_sockets + "}", "job.work_space"},
        {R"({"image": "a", "scheme": 1, "operations": ["read"], "sockets": [{"socket": 1, "bad_block_style": "ff"}]})",
         "bad_block_style: \"mark\" (00h in spare byte 0) or \"zeros\""},
    };
    for (const auto& c : cases) {
        try {
            JobParse(c.json, "/");
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const JobError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
    }
}

}  // namespace
