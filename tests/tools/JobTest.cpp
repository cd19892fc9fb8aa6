// nandhost job files: what is accepted and what is refused with a clear message.
#include <gtest/gtest.h>

#include <string>

#include "tools/nandhost/Job.h"

using nandhost::JobError;
using nandhost::JobParse;

namespace {

// Passes job texts and a base folder to JobParse, then checks either the Job it returns or the
// message of the JobError it throws. The accepted jobs pin how values are converted and which
// defaults apply. The refused ones form a table of texts, each with a part of the message that
// names the place or the reason. Nothing is run, and the image and device paths name files that
// the tests do not create.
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
    // Relative paths are joined to the folder given as the second argument, for the image here and
    // for a socket's device below.
    EXPECT_EQ(job.image, "/jobs/img.bin");
    EXPECT_EQ(job.scheme, 26u);
    EXPECT_EQ(std::get<uint32_t>(job.options.at("Verify Level")), 25u);
    // A negative number is stored as its 32-bit pattern, so -1 becomes 0xFFFFFFFF, the value the
    // partition jobs use for a partition that is switched off. std::get throws if the option was
    // stored as text, so the type is checked too.
    EXPECT_EQ(std::get<uint32_t>(job.options.at("QMP Partition 1 Start")), 0xFFFFFFFFu);
    EXPECT_EQ(std::get<std::string>(job.options.at("Name")), "text");
    EXPECT_EQ(job.operations.size(), 5u);
    // The text has no work_space key, so the default must be filled in.
    EXPECT_EQ(job.work_space, nandhost::kDefaultWorkSpace);
    // Stops the test before the indexing below could run past the end. Entries keep the order of
    // the list, so socket 4 is entry 1.
    ASSERT_EQ(job.sockets.size(), 2u);
    EXPECT_EQ(job.sockets[0].bad_blocks, (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(*job.sockets[1].device, "/jobs/pre.bin");
    ASSERT_EQ(job.sockets[1].faults.size(), 2u);
    EXPECT_EQ(*job.sockets[1].faults[0].page, 2u);
    EXPECT_EQ(job.sockets[1].faults[1].id_bytes, (std::vector<uint8_t>{44, 170}));
}

TEST(JobFile, WorkSpaceSizeIsTheJobsOrServesEveryScheme)
{
    // A fragment without its outer braces, so that each check can add its own work_space key or
    // leave it out.
    const std::string rest = R"("image": "a", "scheme": 65, "operations": ["program"], "sockets": [{"socket": 1}])";
    // One byte less than the 140 blocks worked out below (18923520). A size the job gives is kept
    // as it stands, even when it is below that need.
    EXPECT_EQ(JobParse("{" + rest + R"(, "work_space": 18923519})", "/").work_space, 18923519u);
    // Zero is a size like any other here; it must not be taken for a missing key and replaced by
    // the default.
    EXPECT_EQ(JobParse("{" + rest + R"(, "work_space": 0})", "/").work_space, 0u);
    // Voicemate2 with four languages: 140 blocks of 2112 x 64 bytes.
    EXPECT_GE(JobParse("{" + rest + "}", "/").work_space, 140u * 2112 * 64);
}

TEST(JobFile, MistakesAreRefusedWithTheirPlace)
{
    // A valid sockets key for the cases about other keys, so that the mistake under test is the
    // only one in the text.
    const std::string ok_sockets = R"("sockets": [{"socket": 1}])";
    // Wraps the keys of one fault in an otherwise valid job, which is why its full place reads
    // job.sockets[0].faults[0].
    auto Fault = [](const std::string& keys) {
        return R"({"image": "a", "scheme": 1, "operations": [], "sockets": [{"socket": 1, "faults": [{)" + keys + "}]}]}";
    };
    struct Case {
        std::string json;
        // Only a part of the message, so wording around it can change without breaking the case.
        std::string where;
    };
    // Several cases sit just past a limit: block 2048 on a device numbered 0 to 2047, 4294967296
    // for a 32-bit value, 268435457 bytes against a maximum of 268435456. Lines and columns count
    // from 1, byte offsets from 0: in the text with "a" before the stray 0xFF, the a is byte 11
    // and the offset reported is 12. An integer of twenty nines is too long for 64 bits and is
    // reported as 1e+20, while 1e400 is quoted as written.
    const std::vector<Case> cases = {
        {"[1]", "job: expected an object"},
        {"{", "not valid JSON"},
        {"{\n  \"image\": \"a\",\n  \"scheme\" 1}", "job: not valid JSON at line 3, column 12: syntax error"},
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
        {R"({"image": "a", "scheme": 4294967296, "operations": [], )" + ok_sockets + "}",
         "job.scheme: 4294967296 is too large (a 32-bit value: -2147483648 to 4294967295)"},
        {R"({"image": "a", "scheme": 1, "operations": [], "work_space": 268435457, )" + ok_sockets + "}",
         "job.work_space: the host's work space holds at most 268435456 bytes"},
        {R"({"image": "a", "scheme": 1, "operations": [], "work_space": -1, )" + ok_sockets + "}", "job.work_space"},
        {R"({"image": "a", "scheme": 1, "operations": ["read"], "sockets": [{"socket": 1, "bad_block_style": "ff"}]})",
         "bad_block_style: \"mark\" (00h in spare byte 0) or \"zeros\""},
        {R"({"image": "a", "scheme": 1, "operations": [], "sockets": [{"socket": 1, "bad_blocks": [3, 9, 3]}]})",
         "job.sockets[0].bad_blocks: block 3 listed twice"},
        // Numbers too large for their place, named by it.
        {R"({"image": "a", "scheme": 1e400, "operations": [], )" + ok_sockets + "}",
         "job.scheme: 1e400 is too large"},
        {R"({"image": "a", "scheme": 1, "operations": [], "sockets": [{"socket": 1, "bad_blocks": [1, -1e400]}]})",
         "job.sockets[0].bad_blocks[1]: -1e400 is too large"},
        {R"({"image": "a", "scheme": 1, "operations": [], "options": {"Verify Level": 99999999999999999999}, )" + ok_sockets + "}",
         "job.options[\"Verify Level\"]: 1e+20 is too large"},
        {R"({"image": "a", "scheme": 1, "operations": [], "job_strings": {"18": "99999999999999999999"}, )" + ok_sockets + "}",
         "job.job_strings[\"18\"]: the user data size \"99999999999999999999\" is too large (at most 4294967295 bytes)"},
        {R"({"image": "a", "scheme": 1, "operations": [], "job_strings": {"18": "4294967296"}, )" + ok_sockets + "}",
         "is too large (at most 4294967295 bytes)"},
        {R"({"image": "a", "scheme": 1, "operations": [], "job_strings": {"18": "12 kB"}, )" + ok_sockets + "}",
         "job.job_strings[\"18\"]: the user data size is a decimal number of bytes, not \"12 kB\""},
        // Text that is not UTF-8: the byte offset of the first byte that is not.
        {"{\"image\": \"a\xff\"}", "job: invalid UTF-8 at byte offset 12 (0xFF)"},
        {"{\"image\": \"\xc3\"}", "job: invalid UTF-8 at byte offset 11 (0xC3)"},       // cut short
        {"{\"image\": \"\xc0\xaf\"}", "job: invalid UTF-8 at byte offset 11 (0xC0)"},   // overlong
        {"{\"image\": \"\xed\xa0\x80\"}", "job: invalid UTF-8 at byte offset 11 (0xED)"},  // a surrogate
        // A key its fault kind does not take.
        {Fault(R"("kind": "erase_fail", "block": 3, "page": 2)"),
         "job.sockets[0].faults[0]: fault \"erase_fail\" takes no key \"page\" (it takes \"block\")"},
        {Fault(R"("kind": "otp_protected", "count": 2)"), "fault \"otp_protected\" takes no key \"count\" (it takes no keys)"},
        {Fault(R"("kind": "empty", "block": 2)"), "fault \"empty\" takes no key \"block\" (it takes no keys)"},
        {Fault(R"("kind": "wrong_id", "block": 2)"), "fault \"wrong_id\" takes no key \"block\" (it takes \"id\")"},
        {Fault(R"("kind": "program_fail", "block": 2, "id": [1])"),
         "fault \"program_fail\" takes no key \"id\" (it takes \"block\" and \"page\")"},
        {Fault(R"("kind": "stuck_busy", "count": 2)"), "fault \"stuck_busy\" takes no key \"count\" (it takes \"block\")"},
        {Fault(R"("kind": "otp_filled", "seed": 2)"), "fault \"otp_filled\" takes no key \"seed\" (it takes \"count\")"},
        {Fault(R"("kind": "bit_flips", "id": [2])"),
         "fault \"bit_flips\" takes no key \"id\" (it takes \"block\", \"page\", \"count\" and \"seed\")"},
        // A long key of characters past ASCII is quoted in whole characters.
        {R"({"image": "a", "scheme": 1, "operations": [], ")" + std::string(31, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\": 1, " +
             ok_sockets + "}",
         "unknown key \"" + std::string(31, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9...\""},
    };
    for (const auto& c : cases) {
        try {
            JobParse(c.json, "/");
            // Non-fatal, so the remaining cases still run and one pass lists each text that was
            // wrongly accepted.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const JobError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
            // Messages quote text from the job, so shortening must not split a character. In the
            // long-key case, 31 letters and four two-byte characters make 39 bytes; a cut at byte
            // 40 would leave half of the fifth.
            EXPECT_FALSE(nandhost::Utf8Invalid(e.what())) << "a message is UTF-8 text: " << e.what();
        }
    }
}

}  // namespace
