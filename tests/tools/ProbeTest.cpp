// nandhost's options probe and the checks it makes of a job before its first operation: the
// listing of every option a scheme and the engine read, and the jobs refused up front.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "nand/EngineOptions.h"
#include "tests/schemes/SchemeJobsSupport.h"
#include "tests/tools/JobFolder.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"

namespace {

namespace fs = std::filesystem;

const nandhost::OptionRead* Find(const nandhost::OptionsFound& f, const std::string& name)
{
    auto it = std::find_if(f.reads.begin(), f.reads.end(), [&](const nandhost::OptionRead& r) { return r.name == name; });
    return it == f.reads.end() ? nullptr : &*it;
}

class Probe : public tooltest::JobFolderTest {
protected:
    void SetUp() override
    {
        JobFolderTest::SetUp();
        FileWrite("image.bin", e2e::ImageMake(4, 5));
    }
    // A job of the image on sockets 1 to sockets, and whether it touched any device block.
    nandhost::JobOutcome Run(uint32_t scheme, const std::map<std::string, nandhost::OptionValue>& options,
                             const char* fpga, int sockets, bool& touched)
    {
        nandhost::Job job;
        job.image = dir / "image.bin";
        job.scheme = scheme;
        job.options = options;
        job.fpga = fpga;
        job.operations = {"erase", "blankcheck", "program", "verify"};
        for (int s = 1; s <= sockets; ++s) job.sockets.push_back({s, {}, std::nullopt, {}});
        nandhost::RunOptions o;
        touched = false;
        o.inspect = [&](sim::board::Board& b) {
            for (int dut = 0; dut < 4; ++dut)
                for (uint32_t blk = 0; blk < 2048; ++blk) touched = touched || b.Device(dut).BlockTouched(blk);
        };
        return nandhost::JobRun(job, o);
    }
};

// Jobs refused before their first operation: the refusal names the problem and the way out, no
// operation ran and no device block was touched.
TEST_F(Probe, JobsRefusedBeforeTheFirstOperation)
{
    using Opts = std::map<std::string, nandhost::OptionValue>;
    struct Case {
        const char* what;
        uint32_t scheme;
        Opts options;
        const char* fpga;
        std::vector<std::string> texts;
    };
    const std::string checkOff = "give \"Check BB Marker In DataFile\": 0";
    const Case cases[] = {
        {"misspelt option", 1, {{"Verify Levle", 100u}}, "standard",
         {"option \"Verify Levle\" is read by nothing in this job (did you mean \"Verify Level\"?)", "nandhost options 1"}},
        {"misspelt in case and a letter", 1, {{"skip free pagess", 1u}}, "standard", {"did you mean \"Skip Free Pages\"?"}},
        {"nothing close", 1, {{"Colour of the socket", 1u}}, "standard",
         {"option \"Colour of the socket\" is read by nothing in this job;"}},
        {"another scheme's option", 1, {{"QMP Partition 1 Start", 0u}}, "standard",
         {"\"QMP Partition 1 Start\" is read by nothing"}},
        {"unknown scheme", 999, {}, "standard", {"scheme 999 is not a registered scheme", "nandhost schemes"}},
        {"spare byte 0: ZIMG", 75, {}, "standard", {"scheme 75's own pages carry data in spare byte 0", checkOff}},
        {"spare byte 0: Lexmark RBA", 222, {}, "standard", {checkOff}},
        {"spare byte 0: WCT V310", 232, {}, "standard", {checkOff}},
        {"spare byte 0: Skip ECC BL", 261, {}, "standard", {checkOff}},
        {"spare byte 0: RBALGE14, check given on", 277, {{"Check BB Marker In DataFile", 1u}}, "standard", {checkOff}},
        {"streaming switched off by option", 1, {{"Disable Quorvex", 1u}}, "streaming",
         {"streaming mode cannot run this job", "the job sets \"Disable Quorvex\"", "\"fpga\": \"standard\""}},
        {"streaming without free pages", 1, {{"Skip Free Pages", 1u}}, "streaming",
         {"streaming mode cannot run this job", "\"Skip Free Pages\"", "cannot be streamed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool touched = false;
        const nandhost::JobOutcome out = Run(c.scheme, c.options, c.fpga, 4, touched);
        ASSERT_TRUE(out.refused);
        for (const auto& t : c.texts) EXPECT_NE(out.refused->find(t), std::string::npos) << *out.refused << "\n  wanted: " << t;
        EXPECT_EQ(out.ExitCode(), 2);
        EXPECT_TRUE(out.ops.empty()) << out.ops.front().op;
        EXPECT_FALSE(touched);
        for (const auto& s : out.sockets) EXPECT_NE(s.verdict, "pass") << s.socket;
    }
}

// A streaming job whose scheme hands the engine a page the stream cannot serve is refused after
// power-up, before the first operation, naming the page; a job that switched streaming off leaves
// the next job's streaming alone.
TEST_F(Probe, StreamingRefusedWhereTheSchemesPagesCannotBeStreamed)
{
    struct Case {
        const char* what;
        uint32_t scheme;
        std::map<std::string, nandhost::OptionValue> options;
        const char* refusal;  // null: the job runs streamed
    };
    const Case cases[] = {
        {"pages moved one down", 16, {}, "at image block 0 page 0: the scheme hands the engine a page that is not the image's own"},
        {"per-socket pages", 11, {}, "at image block 0 page 0: the scheme hands the engine pages of its own for each socket"},
        {"streaming switched off by this job", 1, {{"Disable Quorvex", 1u}}, "the job sets \"Disable Quorvex\""},
        {"the next job streams", 1, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool touched = false;
        const nandhost::JobOutcome out = Run(c.scheme, c.options, "streaming", 2, touched);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(out.refused) << *out.refused;
            EXPECT_EQ(out.ExitCode(), 0);
            EXPECT_NE(out.debug.find("QV"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(out.refused);
        EXPECT_NE(out.refused->find(c.refusal), std::string::npos) << *out.refused;
        EXPECT_NE(out.refused->find("\"fpga\": \"standard\""), std::string::npos) << *out.refused;
        EXPECT_EQ(out.ExitCode(), 2);
        EXPECT_FALSE(touched);
    }
}

// Options that only a later step reads, or that another option brings in, are not refused.
TEST_F(Probe, OptionsReadLaterOrBroughtInRun)
{
    using Opts = std::map<std::string, nandhost::OptionValue>;
    struct Case {
        const char* what;
        uint32_t scheme;
        Opts options;
    };
    const Case cases[] = {
        {"read in program", 1, {{"Fill bad block with zero", 0u}}},
        {"read in power-up", 1, {{"Bad Block Flag Type", 0u}}},
        {"engine option with a number", 1, {{"extra ID: check extra IDs", 0u}, {"extra ID: 3th ID value", 0u}}},
        {"the check of the image's marks off", 1, {{"Check BB Marker In DataFile", 0u}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nandhost::Job job;
        job.image = dir / "image.bin";
        job.scheme = c.scheme;
        job.options = c.options;
        job.operations = {"erase", "program", "verify"};
        job.sockets.push_back({1, {}, std::nullopt, {}});
        const nandhost::JobOutcome out = nandhost::JobRun(job, {});
        EXPECT_FALSE(out.refused) << *out.refused;
        EXPECT_EQ(out.ExitCode(), 0);
    }
}

// What the listing says of single options: required or what absence gives, the values taken,
// where it is read, what brings it in, what the scheme refuses and what a job must give.
TEST(ProbeListing, OptionsOfSchemes)
{
    struct Case {
        uint32_t scheme;
        const char* option;
        std::vector<std::string> line;  // texts of the option's listing lines
        const char* listed = nullptr;   // the listing's name, where notes number it ("N")
    };
    const Case cases[] = {
        {1, "Verify Level", {"number  absent: 100; accepted: 10, 25, 50 or 100"}},
        {1, "Fill bad block with zero", {"absent: 0 (off)", "read in program"}},
        {243, "Bad Block Flag Type", {"read in powerup"}},
        {33, "Unlocked area: Start block", {"number  required"}},
        {33, "RBA area: Start block", {"number  required"}},
        {33, "RBA area: Number of blocks", {"number  required"}},
        {33, "UBA area: Start block", {"number  required"}},
        {33, "OS: Start block", {"number  required"}},
        {33, "OS: Number of blocks", {"number  required"}},
        {108, "MON: Number of Reserved blocks", {"number  required"}},
        {243, "ALG_MBBS: Partition 0 Length", {"read when \"ALG_MBBS: Partition 0 Start\" is given"},
         "ALG_MBBS: Partition N Length"},
        {243, "ALG_MBBS: Partition 0 Size", {"read when \"ALG_MBBS: Partition 0 Length\" is given"},
         "ALG_MBBS: Partition N Size"},
        {183, "SPWT:Table Partition Block Number",
         {"required", "the scheme refuses what absence gives on this device: error 553: Invalid setting for "
                      "\"SPWT:Table Partition Block Number\""}},
        {75, "Check BB Marker In DataFile", {"must be 0: the scheme's own pages carry data in spare byte 0"}},
        {232, "Check BB Marker In DataFile", {"must be 0"}},
        {66, "SMP Partition 2 End", {"when"}, "SMP Partition N End"},
        {262, "Partition Table Format start size", {"number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scheme) + " " + c.option);
        const nandhost::OptionsFound& f = nandhost::Listing(c.scheme);
        ASSERT_NE(Find(f, c.option), nullptr) << nandhost::OptionsText(c.scheme, f);
        const std::string text = nandhost::OptionsText(c.scheme, f);
        const size_t at = text.find("  \"" + std::string(c.listed != nullptr ? c.listed : c.option) + "\"  ");
        ASSERT_NE(at, std::string::npos);
        size_t end = text.find("\n  \"", at + 1);
        const std::string lines = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (const auto& l : c.line) EXPECT_NE(lines.find(l), std::string::npos) << lines << "\n  wanted: " << l;
    }
}

// The schemes that cannot run on this device say why, in the words of their notes.
TEST(ProbeListing, SchemesThatCannotRunOnThisDeviceSayWhy)
{
    struct Case {
        uint32_t scheme;
        const char* why;
    };
    for (const Case& c : {Case{177, "it needs 4096 + 224-byte pages"}, Case{280, "its RBA area lies beyond this device"},
                          Case{283, "its mark at spare position 90 lies beyond the 64-byte spare area"}}) {
        SCOPED_TRACE(c.scheme);
        const std::string text = nandhost::OptionsText(c.scheme, nandhost::Listing(c.scheme));
        EXPECT_EQ(text.rfind("scheme " + std::to_string(c.scheme) + " cannot run on this device: " + c.why, 0), 0u) << text;
    }
}

// Every registered scheme: a listing with every engine option, and the facts of its notes.
class RegistryListing : public ::testing::TestWithParam<int> {};

std::vector<int> RegisteredIds()
{
    std::vector<int> ids;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        void* slot = nullptr;
        if (BadBlockMgr::BBQ_Ptrs[i] != nullptr && BadBlockMgr::BBQ_Ptrs[i](BadBlockMgr::BB_UNIQUE_ID, &slot))
            ids.push_back(BadBlockMgr::SlotToId(slot));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_P(RegistryListing, ListsEveryOptionTheEngineReadsAndTheNotes)
{
    const uint32_t id = uint32_t(GetParam());
    const nandhost::OptionsFound& f = nandhost::Listing(id);
    ASSERT_TRUE(f.registered);
    const std::string text = nandhost::OptionsText(id, f);
    EXPECT_FALSE(text.empty());
    for (const auto& e : engine_options::kEngineOptions) {
        std::string name = e.name;
        if (const size_t at = name.find("%d"); at != std::string::npos) name.replace(at, 2, "1");
        EXPECT_NE(Find(f, name), nullptr) << name;
    }
    for (const auto& r : f.reads) {
        EXPECT_FALSE(r.name.empty());
        EXPECT_TRUE(r.required || !r.absent.empty() || text.find("  \"" + r.name + "\"  " + (r.number ? "number" : "string") +
                                                                  "  absent: the scheme's own setting") != std::string::npos)
            << r.name;
    }
    const BadBlockMgr::BB_SCHEME_NOTES* notes = BadBlockMgr::BBSchemeNotesGet(int(id));
    if (notes != nullptr && notes->NotOnThisDevice != nullptr) {
        EXPECT_TRUE(f.raised);
        EXPECT_EQ(f.not_on_device, notes->NotOnThisDevice);
    }
    if (notes != nullptr && notes->OwnDataInSpareByte0) {
        const nandhost::OptionRead* r = Find(f, "Check BB Marker In DataFile");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->must.rfind("0:", 0), 0u) << r->must;
    }
}

// Every option of its own a scheme reads is in its notes, the notes agree with what running the
// scheme shows (what its absence stops), and a default the notes give is what absence reads as:
// the trial job left out and given that value leaves the same devices and the same outcome.
TEST_P(RegistryListing, NotesNameEveryOptionAndTheirDefaultsHold)
{
    const uint32_t id = uint32_t(GetParam());
    const nandhost::OptionsFound& f = nandhost::Listing(id);
    const bool ran = !f.raised && !f.trial_stopped;
    for (const auto& r : f.reads) {
        const bool engine =
            std::any_of(std::begin(engine_options::kEngineOptions), std::end(engine_options::kEngineOptions),
                        [&](const auto& e) { return nandhost::PatternMatches(e.name, r.name); });
        if (engine) continue;
        if (!r.noted) {
            ADD_FAILURE() << "scheme " << id << " reads \"" << r.name << "\", which its notes do not name";
            continue;
        }
        if (!r.unread) {
            EXPECT_EQ(r.number, !r.noted_text) << "scheme " << id << ": the notes give \"" << r.name << "\" the other type";
        }
        // The notes say required where the listing ran the whole trial job without it.
        if (ran && r.noted_required && !r.probed_required && r.when.empty() && !r.unread)
            ADD_FAILURE() << "scheme " << id << ": the notes call \"" << r.name
                          << "\" required, but the trial job ran without it";
        // The notes give a default where leaving the option out stopped Initialize.
        if (r.probed_required && !r.noted_required && r.when.empty() && r.refused_default.empty() && !r.absent.empty())
            ADD_FAILURE() << "scheme " << id << ": the notes give \"" << r.name << "\" a default ("
                          << r.absent << "), but the job stopped without it";
        if (!ran || !r.default_value || !r.when.empty() || r.unread) continue;
        std::map<std::string, nandhost::OptionValue> left = f.stand_ins, given = f.stand_ins;
        left.erase(r.name);
        given[r.name] = *r.default_value;
        EXPECT_EQ(nandhost::OptionsTrialPrint(id, left), nandhost::OptionsTrialPrint(id, given))
            << "scheme " << id << ": \"" << r.name << "\" left out is not the same as " << *r.default_value;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, RegistryListing, ::testing::ValuesIn(RegisteredIds()),
                         [](const ::testing::TestParamInfo<int>& p) { return "Id" + std::to_string(p.param); });

}  // namespace
