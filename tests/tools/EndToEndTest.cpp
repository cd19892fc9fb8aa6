// Whole jobs through nandhost's runner: handshake, initialise, power up, the job's operations on
// four model sockets, power down. Checks what each device holds and each socket's verdict.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/schemes/SchemeJobsSupport.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"
#include "tests/tools/JobFolder.h"
#include "tests/tools/OptionsListed.h"

namespace {

// Each test builds a four-socket job around an image file, sets bad blocks, faults or options on
// it, runs it through nandhost::JobRun and checks the outcome. Run also copies the first blocks of
// each model device into the fixture, so a test can compare device contents with the image after
// the run. Those copies belong to the latest Run alone. Sockets are numbered 1 to 4 in the maps
// and in messages, but job.sockets and out.sockets are indexed from 0, so socket s is entry s - 1.
constexpr uint32_t kPage = 2112;
// 2112 x 64 = 135168 bytes, spare areas included; image and device offsets both count in this
// unit.
constexpr uint32_t kBlock = kPage * 64;

using e2e::ImageMake;  // pseudo-random main areas, erased spare areas (no marks)

class EndToEnd : public tooltest::JobFolderTest {
protected:
    // Each call writes the same image.bin in the test's folder, so a second job with another image
    // replaces the file the first job names.
    nandhost::Job MakeJob(uint32_t scheme, const std::vector<uint8_t>& image, std::vector<std::string> ops)
    {
        const auto path = FileWrite("image.bin", image);
        nandhost::Job job;
        job.image = path;
        job.scheme = scheme;
        job.operations = std::move(ops);
        // Sockets go in by rising number with no bad blocks, preloaded device or faults; the tests
        // then reach socket 3 as job.sockets[2].
        for (int s = 1; s <= 4; ++s) job.sockets.push_back({s, {}, std::nullopt, {}});
        return job;
    }

    // Runs the job and keeps each socket's device pages for the checks.
    nandhost::JobOutcome Run(const nandhost::Job& job, uint32_t blocksToKeep)
    {
        nandhost::RunOptions o;
        o.keep_reads = true;
        // The lambda holds this call's locals by reference, which works because JobRun is called
        // before Run returns.
        o.inspect = [&](sim::board::Board& b) {
            for (int dut = 0; dut < 4; ++dut) {
                auto& dev = b.Device(dut);
                // The board counts devices from 0 in the opposite direction to the sockets: device
                // 0 is socket 4 and device 3 is socket 1.
                auto& keep = devices[4 - dut];
                keep.assign(size_t(blocksToKeep) * kBlock, 0);
                // r counts pages across block borders: page 130 is page 2 of block 2 and goes to
                // byte offset 130 x 2112 = 274560.
                for (uint32_t r = 0; r < blocksToKeep * 64; ++r) dev.PageRead(r, keep.data() + size_t(r) * kPage);
                // A test may call Run twice; without the clear, blocks touched in the first run
                // would still count in the second.
                touched[4 - dut].clear();
                for (uint32_t blk = 0; blk < blocksToKeep; ++blk)
                    if (dev.BlockTouched(blk)) touched[4 - dut].insert(blk);
            }
            protocol = b.ProtocolErrors();
        };
        // A missing option is reported as a non-fatal failure, so the job still runs and its own
        // checks still report.
        nandhost_test::ExpectOptionsListed(job);
        return nandhost::JobRun(job, o);
    }

    // Compares all 135168 bytes of a block, so the spare areas must match the image as well. There
    // is no range check: devBlock must be below the blocksToKeep of the last Run and imgBlock
    // inside the image.
    bool BlockHolds(int socket, uint32_t devBlock, const std::vector<uint8_t>& image, uint32_t imgBlock)
    {
        return std::equal(image.begin() + long(size_t(imgBlock) * kBlock), image.begin() + long(size_t(imgBlock + 1) * kBlock),
                          devices[socket].begin() + long(size_t(devBlock) * kBlock));
    }

    std::map<int, std::vector<uint8_t>> devices;
    // Covers only the blocks Run kept; a block number beyond them is absent whether it was touched
    // or not.
    std::map<int, std::set<uint32_t>> touched;
    std::vector<std::string> protocol;
};

TEST_F(EndToEnd, SkipSchemePlacesTheImageAroundEachSocketsBadBlocks)
{
    // Twelve blocks reach past the highest bad block, 9 on socket 1, so each listed block lies
    // within the range the image takes up.
    const auto image = ImageMake(12, 7);
    const std::map<int, std::vector<uint32_t>> bad = {{1, {2, 9}}, {2, {5, 6}}, {3, {}}, {4, {1, 3, 4}}};
    auto job = MakeJob(1, image, {"erase", "blankcheck", "program", "verify", "read"});
    for (auto& s : job.sockets) s.bad_blocks = bad.at(s.socket);
    const auto out = Run(job, 20);
    ASSERT_FALSE(out.raised) << out.raised->what();
    EXPECT_EQ(out.ExitCode(), 0);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(protocol.empty()) << protocol.front();
    for (const auto& [socket, list] : bad) {
        uint32_t dev = 0;
        // Works out the expected place independently of the runner. With bad blocks 1, 3 and 4,
        // image block 0 goes to device block 0, 1 to 2, 2 to 5 and 11 to 14. Skipping needs a
        // loop, not a single step, because bad blocks can be neighbours.
        for (uint32_t n = 0; n < 12; ++n, ++dev) {
            while (std::find(list.begin(), list.end(), dev) != list.end()) ++dev;
            EXPECT_TRUE(BlockHolds(socket, dev, image, n)) << "skt " << socket << " image block " << n;
        }
        for (uint32_t b : list) EXPECT_FALSE(touched[socket].count(b)) << "bad block " << b << " touched, skt " << socket;
        // at() below throws for a missing socket, so this stops the test first. The read-back must
        // equal the image in image order, which means that reading skips the same blocks as
        // programming.
        ASSERT_TRUE(out.reads.count(socket));
        EXPECT_EQ(out.reads.at(socket), image) << "read-back of skt " << socket;
    }
}

TEST_F(EndToEnd, NoneSchemeProgramsOneToOneAndFailsOnABadBlock)
{
    const auto image = ImageMake(6, 13);
    auto job = MakeJob(0, image, {"erase", "program", "verify"});
    // Block 3 lies inside the six image blocks, and a one-to-one placement has no other block to
    // use in its place.
    job.sockets[0].bad_blocks = {3};  // socket 1: the None scheme erases it too, and fails there
    const auto out = Run(job, 8);
    ASSERT_FALSE(out.raised) << out.raised->what();
    for (const auto& s : out.sockets) EXPECT_EQ(s.failed, s.socket == 1) << s.socket;
    for (int socket : {2, 3, 4})
        for (uint32_t n = 0; n < 6; ++n) EXPECT_TRUE(BlockHolds(socket, n, image, n)) << "skt " << socket << " blk " << n;
    EXPECT_EQ(out.sockets[0].results.at("erase"), 10);
}

TEST_F(EndToEnd, ProgramFailureFailsOneSocketOnly)
{
    const auto image = ImageMake(6, 3);
    auto job = MakeJob(1, image, {"erase", "program", "verify"});
    // The fault sits at block 4, page 10. Blocks 0 to 3 come before it and block 5 after it, which
    // the last check of this test uses.
    job.sockets[1].faults.push_back({"program_fail", 4, 10, std::nullopt, std::nullopt, {}});  // socket 2
    const auto out = Run(job, 8);
    ASSERT_FALSE(out.raised);
    // The tests expect exit code 0 when the sockets pass, 1 when a socket fails and 2 when the job
    // is refused or ends in an error.
    EXPECT_EQ(out.ExitCode(), 1);
    for (const auto& s : out.sockets) {
        EXPECT_EQ(s.failed, s.socket == 2) << s.socket;
        if (s.socket == 2) {
            EXPECT_EQ(s.results.at("program"), 6);
        }
    }
    // Without this flag the loops would pass silently if no program failure were reported at all.
    bool reported = false;
    for (const auto& op : out.ops)
        for (size_t k = 0; k < op.reports.size(); ++k)
            if (op.op == "program") {
                const auto& r = op.reports[k];
                reported = true;
                // Socket 2 is device 2 on the board (4 - 2), so its bit is 1 << 2, printed as 0x04
                // in the JSON.
                EXPECT_EQ(r.mask, 1u << 2);
                // The address carries the block above bit 12 and the page in the low 12 bits:
                // block 4, page 10 is 0x400A.
                EXPECT_EQ(r.address >> 12, 4u);  // the logical block that failed
                // Decoded: logical block 4 sits in device block 4 of socket 2 (no bad blocks).
                EXPECT_EQ(op.places[k].logical, 4u);
                EXPECT_EQ(op.places[k].page, r.address & 0xFFFu);
                EXPECT_EQ(op.places[k].device.at(2), 4u);
            }
    EXPECT_TRUE(reported);
    // Socket 2's verify never ran; the report names the operation and the mask by name.
    const auto& s2 = out.sockets[1];
    // verify is the last operation of the job, so back() is its state; the reason beside it names
    // the earlier operation that failed.
    EXPECT_EQ(s2.states.back(), "skipped");
    EXPECT_NE(s2.why.back().find("failed in program (6 program failure)"), std::string::npos) << s2.why.back();
    const auto j = nlohmann::json::parse(nandhost::ResultJson(job, out));
    const auto& rep = j["operations"][1]["failure_reports"][0];
    EXPECT_EQ(rep["op"], "program");
    EXPECT_EQ(rep["mask"], "0x04");
    EXPECT_EQ(rep["at"]["logical_block"], 4);
    EXPECT_EQ(rep["at"]["device_block"]["2"], 4);
    // Block 5 comes after the failing block 4, so this shows that the other three sockets kept
    // being programmed once socket 2 had dropped out.
    for (int s : {1, 3, 4}) EXPECT_TRUE(BlockHolds(s, 5, image, 5)) << s;
}

TEST_F(EndToEnd, SocketFailedAtPowerUpIsPartOfTheVerdict)
{
    const auto image = ImageMake(4, 17);
    auto job = MakeJob(1, image, {"erase", "program", "verify"});
    job.sockets[2].bad_blocks = {0};  // socket 3: block 0 bad fails it after the factory scan
    const auto out = Run(job, 6);
    ASSERT_FALSE(out.raised);
    EXPECT_EQ(out.ExitCode(), 1);
    for (const auto& s : out.sockets) {
        EXPECT_EQ(s.failed, s.socket == 3) << s.socket;
        if (s.socket == 3) {
            EXPECT_EQ(s.results.at("powerup"), 2);
        }
    }
    // Nothing in the six kept blocks was touched, so a socket that fails at power-up takes no part
    // in the later erase and program.
    EXPECT_TRUE(touched[3].empty());
    const std::string table = nandhost::OutcomeTable(job, out);
    EXPECT_NE(table.find("powerup"), std::string::npos) << table;

    // The operations that never ran on socket 3 say so, and why; the others passed there.
    for (const auto& s : out.sockets)
        for (size_t k = 0; k < out.ops.size(); ++k) {
            // states and why run parallel to out.ops. The power-up entry is passed over because it
            // is where socket 3 failed, whereas the rest are expected to be skipped.
            if (out.ops[k].op == "powerup") continue;
            EXPECT_EQ(s.states[k], s.socket == 3 ? "skipped" : "pass") << s.socket << " " << out.ops[k].op;
            if (s.socket == 3) {
                EXPECT_NE(s.why[k].find("failed in powerup (2 power-up failure)"), std::string::npos);
            }
        }
    // Matches the row with its exact spacing: code 2 under power-up, a dash for each of the three
    // operations that did not run, then the verdict. A change of column widths needs a change
    // here.
    EXPECT_NE(table.find("  3     2        -      -        -       FAIL"), std::string::npos) << table;
    EXPECT_NE(table.find("2 power-up failure"), std::string::npos) << table;
    const auto j = nlohmann::json::parse(nandhost::ResultJson(job, out));
    EXPECT_EQ(j["state"], "completed");
    EXPECT_EQ(j["sockets"][2]["verdict"], "fail");
    EXPECT_EQ(j["sockets"][2]["operations"][1]["state"], "skipped");
    EXPECT_EQ(j["sockets"][0]["operations"][1]["state"], "pass");
}

// An empty socket and a device that stays busy both end in the engine's ready time-out at power-up;
// the verdict says which the job made.
TEST_F(EndToEnd, EmptySocketAndStuckDeviceAreToldApart)
{
    const auto image = ImageMake(2, 9);
    auto job = MakeJob(1, image, {"erase", "program"});
    job.sockets[0].faults.push_back({"empty", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}});
    job.sockets[1].faults.push_back({"stuck_busy", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}});
    const auto out = Run(job, 2);
    ASSERT_FALSE(out.raised);
    // Pins entry 0 to power-up, so that why[0] below is read as the power-up reason.
    ASSERT_EQ(out.ops[0].op, "powerup");
    EXPECT_NE(out.sockets[0].why[0].find("ready time-out"), std::string::npos) << out.sockets[0].why[0];
    EXPECT_NE(out.sockets[0].why[0].find("holds no device"), std::string::npos) << out.sockets[0].why[0];
    EXPECT_NE(out.sockets[1].why[0].find("stays busy"), std::string::npos) << out.sockets[1].why[0];
    // Two sockets that time out must not spoil the verdict of a working one beside them.
    EXPECT_EQ(out.sockets[2].verdict, "pass");
}

TEST_F(EndToEnd, AJobThatCannotRunGivesEverySocketAnError)
{
    const auto image = ImageMake(2, 1);
    struct Case {
        uint32_t scheme;
        const char* text;
    };
    for (const Case& c : {Case{26, "Missing parameter: QMP Partition 1 Start"}}) {
        SCOPED_TRACE(c.scheme);
        // The job gives no options, so the first partition value that scheme 26 needs is missing.
        // PartitionSchemePlacesPartitions gives the full set.
        const auto job = MakeJob(c.scheme, image, {"erase", "program"});
        const auto out = Run(job, 2);
        ASSERT_TRUE(out.raised);
        EXPECT_EQ(out.ExitCode(), 2);
        for (const auto& s : out.sockets) EXPECT_EQ(s.verdict, "error") << s.socket;
        const std::string table = nandhost::OutcomeTable(job, out);
        // find is case-sensitive, so both spellings are looked for; neither a socket nor an
        // operation may be shown as passed.
        EXPECT_EQ(table.find("PASS"), std::string::npos) << table;
        EXPECT_EQ(table.find("pass"), std::string::npos) << table;
        EXPECT_NE(table.find("error 553: " + std::string(c.text)), std::string::npos) << table;
        const auto j = nlohmann::json::parse(nandhost::ResultJson(job, out));
        EXPECT_EQ(j["state"], "error");
        for (const auto& s : j["sockets"]) {
            EXPECT_EQ(s["verdict"], "error");
            EXPECT_EQ(s["error"]["code"], 553);
            EXPECT_NE(s["error"]["text"].get<std::string>().find(c.text), std::string::npos);
            for (const auto& op : s["operations"]) EXPECT_NE(op["state"], "pass");
        }
    }
}

TEST_F(EndToEnd, EraseFailureAndNonBlankDevice)
{
    const auto image = ImageMake(4, 5);
    auto job = MakeJob(1, image, {"erase", "blankcheck"});
    // Block 7 lies beyond the four-block image, so the failure also shows that erase goes further
    // than the image's own blocks.
    job.sockets[0].faults.push_back({"erase_fail", 7, std::nullopt, std::nullopt, std::nullopt, {}});  // socket 1
    auto out = Run(job, 8);
    ASSERT_FALSE(out.raised);
    for (const auto& s : out.sockets) EXPECT_EQ(s.results.at("erase"), s.socket == 1 ? 10 : 0) << s.socket;

    // A device preloaded with data fails the blank check; the others pass.
    const auto dump = dir / "pre.bin";
    // The temporary stream closes at the end of this statement, so the dump is complete on disk
    // before the job loads it. It holds only the first image block.
    std::ofstream(dump, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(kBlock));
    // No erase in this job: it would wipe the preloaded data before the blank check could find it.
    auto job2 = MakeJob(1, image, {"blankcheck"});
    job2.sockets[3].device = dump;  // socket 4
    out = Run(job2, 4);
    ASSERT_FALSE(out.raised);
    for (const auto& s : out.sockets) EXPECT_EQ(s.results.at("blankcheck"), s.socket == 4 ? 3 : 0) << s.socket;
}

TEST_F(EndToEnd, PartitionSchemePlacesPartitions)
{
    const auto image = ImageMake(10, 11);
    auto job = MakeJob(26, image, {"erase", "program", "verify"});
    // All 16 partitions get values. Partitions 1 and 2 span blocks 0-4 and 5-9 with a length of 3,
    // which leaves two blocks each for bad-block shifts; the others are switched off with
    // 0xFFFFFFFF and length 0.
    for (int p = 1; p <= 16; ++p) {
        const std::string k = "QMP Partition " + std::to_string(p);
        const bool used = p <= 2;
        job.options[k + " Start"] = used ? uint32_t(p == 1 ? 0 : 5) : 0xFFFFFFFFu;
        job.options[k + " End"] = used ? uint32_t(p == 1 ? 4 : 9) : 0xFFFFFFFFu;
        job.options[k + " Length"] = used ? uint32_t(3) : 0u;
    }
    job.sockets[0].bad_blocks = {1};  // socket 1: partition 1 shifts by one
    job.sockets[2].bad_blocks = {6};  // socket 3: partition 2 shifts by one
    const auto out = Run(job, 12);
    ASSERT_FALSE(out.raised) << out.raised->what();
    EXPECT_EQ(out.ExitCode(), 0);
    // Bad block 1 moves image blocks 1 and 2 to device blocks 2 and 3. Partition 2 still starts at
    // block 5, so a shift stays within its own partition.
    EXPECT_TRUE(BlockHolds(1, 0, image, 0));
    EXPECT_TRUE(BlockHolds(1, 2, image, 1));
    EXPECT_TRUE(BlockHolds(1, 3, image, 2));
    EXPECT_TRUE(BlockHolds(3, 5, image, 5));
    EXPECT_TRUE(BlockHolds(3, 7, image, 6));
    EXPECT_TRUE(BlockHolds(3, 8, image, 7));
    EXPECT_TRUE(BlockHolds(2, 6, image, 6));
    EXPECT_FALSE(touched[1].count(1));
    EXPECT_FALSE(touched[3].count(6));
    // The image's data outside the two 3-block partitions is never written: a warning by default.
    ASSERT_EQ(out.unwritten.size(), 1u);
    EXPECT_EQ(out.unwritten[0], "sockets 1-4: scheme 26 leaves out image blocks 3-4, 8-9 (switched off); they hold data");
    EXPECT_EQ(nandhost::PlacementText(out.placement.at(1)),
              "image blocks 0 -> device 0, 1-2 -> device 2-3, 5-7 -> device 5-7, skipped 1; image blocks 3-4, 8-9 are "
              "left out by scheme 26 (switched off)");
}

// Scheme 1 keeps "BB: max allowed" blocks in reserve at the device's end: with 2040 kept, it
// programs 8 blocks, and image blocks 8-9 would be dropped without a word.
TEST_F(EndToEnd, ImageDataTheSchemeWillNotWriteIsRefusedOrReported)
{
    const auto image = ImageMake(10, 21);
    auto job = MakeJob(1, image, {"erase", "program", "verify", "read"});
    // The device has 2048 blocks, so 2048 - 2040 leaves 8 to program, image blocks 0 to 7.
    job.options["BB: max allowed"] = 2040u;
    job.sockets[0].bad_blocks = {3};
    nandhost::RunOptions o;
    o.refuse_unwritten = true;
    // Calls JobRun directly because Run does not set refuse_unwritten. The refusal comes back in
    // the outcome and is not thrown.
    const auto refused = nandhost::JobRun(job, o);
    EXPECT_EQ(refused.ExitCode(), 2);
    ASSERT_TRUE(refused.refused);
    EXPECT_NE(refused.refused->find("sockets 1-4: scheme 1 programs 8 blocks; image blocks 8-9 hold data"), std::string::npos)
        << *refused.refused;
    for (const auto& s : refused.sockets) EXPECT_EQ(s.verdict, "error");
    EXPECT_TRUE(refused.ops.empty() || refused.ops[0].op == "powerup") << "no operation ran";

    // Allowed: the job runs, and says what it left out.
    const auto out = Run(job, 12);
    EXPECT_EQ(out.ExitCode(), 0);
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_NE(out.warnings[0].find("image blocks 8-9 hold data"), std::string::npos) << out.warnings[0];
    // Bad block 3 shifts image blocks 3-7 to device blocks 4-8. The count of 8 is of image blocks,
    // so the skipped block does not reduce it.
    EXPECT_EQ(nandhost::PlacementText(out.placement.at(1)),
              "image blocks 0-2 -> device 0-2, 3-7 -> device 4-8, skipped 3; scheme 1 programs 8 blocks; image blocks "
              "8-9 are beyond them");
    const auto j = nlohmann::json::parse(nandhost::ResultJson(job, out));
    EXPECT_EQ(j["sockets"][0]["placement"]["left_out"], nlohmann::json({8, 9}));
    EXPECT_EQ(j["sockets"][0]["placement"]["skipped_bad"], nlohmann::json({3}));
    // A braced list of pairs that each begin with a string becomes a JSON object, so this compares
    // one run by its named keys.
    EXPECT_EQ(j["sockets"][0]["placement"]["runs"][1], nlohmann::json({{"image_first", 3}, {"image_last", 7}, {"device_first", 4}, {"device_last", 8}}));
}

// Scheme 150 takes spare byte 5 alone as the factory mark: a bad block that reads 00h throughout
// is found and skipped; one marked only in spare byte 0 is not, and erasing it fails.
TEST_F(EndToEnd, BadBlocksThatReadZerosThroughoutMeetEveryMarkDescriptor)
{
    const auto image = ImageMake(6, 8);
    auto job = MakeJob(150, image, {"erase", "program", "verify"});
    job.sockets[0].bad_blocks = {3};
    job.sockets[0].bad_block_zeros = true;
    // Socket 2 has the same bad block but keeps the default style, a mark in spare byte 0, which
    // this scheme does not look at.
    job.sockets[1].bad_blocks = {3};
    const auto out = Run(job, 8);
    ASSERT_FALSE(out.raised) << out.raised->what();
    for (const auto& s : out.sockets) EXPECT_EQ(s.failed, s.socket == 2) << s.socket;
    EXPECT_EQ(out.sockets[1].results.at("erase"), 10);
    EXPECT_EQ(out.sockets[0].bad_blocks, (std::vector<uint32_t>{3}));
    EXPECT_EQ(nandhost::PlacementText(out.placement.at(1)), "image blocks 0-2 -> device 0-2, 3-5 -> device 4-6, skipped 3");
    // Blocks before the bad one stay in place and later ones move up by one: 2 stays at 2, 3 goes
    // to 4 and 5 to 6.
    for (uint32_t n = 0; n < 6; ++n) EXPECT_TRUE(BlockHolds(1, n < 3 ? n : n + 1, image, n)) << n;
}

TEST_F(EndToEnd, AnImageOfPartPagesIsRefusedUnlessPadded)
{
    auto image = ImageMake(1, 4);
    // 47 pages take 99264 bytes, which leaves 736 bytes in the last page; filling it takes 2112 -
    // 736 = 1376 more.
    image.resize(100000);
    const auto job = MakeJob(1, image, {"program", "read"});
    nandhost::RunOptions o;
    o.pad = false;
    // This refusal is thrown as a JobError, unlike the unwritten-data refusal, so a normal return
    // is the failure here.
    try {
        nandhost::JobRun(job, o);
        ADD_FAILURE() << "accepted";
    } catch (const nandhost::JobError& e) {
        EXPECT_NE(std::string(e.what()).find("holds 100000 bytes, not a whole number of 2112-byte pages (--pad"),
                  std::string::npos)
            << e.what();
    }
    // The same job runs with Run's options, which leave pad at its default, and the padding shows
    // up as a warning.
    const auto out = Run(job, 1);
    EXPECT_EQ(out.ExitCode(), 0);
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_NE(out.warnings[0].find("its last page is filled with 1376 bytes of 0xFF"), std::string::npos) << out.warnings[0];
}

}  // namespace
