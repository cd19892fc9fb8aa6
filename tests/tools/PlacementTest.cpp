// Where nandhost's jobs put things on each socket: the scheme's own pages past a short image file
// (tables, headers) and the placement report that names them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/schemes/SchemeJobsSupport.h"
#include "tests/tools/JobFolder.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kNone = 0xFFFFFFFFu;

using e2e::ImageMake;  // pseudo-random main areas, erased spare areas (no marks)

// QMP partitions: the image in 0-1999 (16 blocks), the table partition 2044-2047 (2 data blocks).
std::map<std::string, nandhost::OptionValue> QmpTwoPartitions()
{
    std::map<std::string, nandhost::OptionValue> qmp;
    for (uint32_t i = 1; i <= 16; ++i)
        for (const char* k : {"Start", "End", "Length"})
            qmp["QMP Partition " + std::to_string(i) + " " + k] = kNone;
    qmp["QMP Partition 1 Start"] = 0u, qmp["QMP Partition 1 End"] = 1999u, qmp["QMP Partition 1 Length"] = 16u;
    qmp["QMP Partition 2 Start"] = 2044u, qmp["QMP Partition 2 End"] = 2047u, qmp["QMP Partition 2 Length"] = 2u;
    return qmp;
}

class Placement : public tooltest::JobFolderTest {
protected:
    nandhost::Job MakeJob(uint32_t scheme, const std::vector<uint8_t>& image, const std::map<int, std::vector<uint32_t>>& bad)
    {
        const auto path = FileWrite("image.bin", image);
        nandhost::Job job;
        job.image = path;
        job.scheme = scheme;
        job.operations = {"erase", "program", "verify"};
        for (const auto& [socket, blocks] : bad) job.sockets.push_back({socket, blocks, std::nullopt, {}});
        return job;
    }

    // Runs the job (every device page programmed at most once) and keeps, per socket, every page
    // that holds data, and page 0 of the device's top blocks and the blocks past the image that
    // were programmed.
    nandhost::JobOutcome Run(const nandhost::Job& job, uint32_t imageBlocks)
    {
        nandhost::RunOptions o;
        o.partial_program_limit = 1;
        o.inspect = [&](sim::board::Board& b) {
            for (int dut = 0; dut < 4; ++dut) {
                auto& dev = b.Device(dut);
                for (uint32_t r = 0; r < 2048 * 64; ++r) {
                    if (dev.PageErased(r)) continue;
                    auto& page = written[4 - dut][r];
                    page.resize(kPage);
                    dev.PageRead(r, page.data());
                }
                for (uint32_t blk = imageBlocks + 8; blk < 2048; ++blk) {
                    bool programmed = false;
                    for (uint32_t r = blk * 64; r < blk * 64 + 64; ++r)
                        programmed = programmed || (dev.PageFlags(r) & sim::board::kPageProgrammed);
                    if (!programmed) continue;
                    tailTouched[4 - dut].insert(blk);
                    auto& page = top[4 - dut][blk];
                    page.resize(kPage);
                    dev.PageRead(blk * 64, page.data());
                }
            }
            protocol = b.ProtocolErrors();
        };
        return nandhost::JobRun(job, o);
    }

    std::map<int, std::set<uint32_t>> tailTouched;                   // socket -> device blocks
    std::map<int, std::map<uint32_t, std::vector<uint8_t>>> top;     // socket -> block -> page 0
    std::map<int, std::map<uint32_t, std::vector<uint8_t>>> written; // socket -> device page -> bytes
    std::vector<std::string> protocol;
};

// A 16-block image of a scheme whose tables or header lie in the device's top blocks: the host
// hands the blocks past the file over as erased image, and the scheme's pages there are written on
// every socket, and nothing else past the file.
TEST_F(Placement, SchemePagesPastAShortImageAreWrittenOnEverySocket)
{
    struct Case {
        const char* name;
        uint32_t scheme;
        std::map<std::string, nandhost::OptionValue> options;
        // Per socket: its bad blocks, and the device blocks past the image with the text each page 0
        // starts with at the given byte.
        struct Socket {
            std::vector<uint32_t> bad;
            std::map<uint32_t, std::string> pages;
            std::string summary;  // the placement report's scheme pages
        };
        std::map<int, Socket> sockets;
        uint32_t at;  // byte of page 0 where the text lies
    };
    const auto qmp = QmpTwoPartitions();
    const std::vector<Case> cases = {
        // MTD-style table in the last two blocks: main "Bbt0" (written ahead of the image by the
        // engine's pre-programming) and mirror "1tbB"; with 2047 bad the main table moves down.
        {"MpfMeccTables", 234, qmp,
         {{1, {{}, {{2046, "1tbB"}, {2047, "Bbt0"}}, "scheme pages: logical 2046-2047 -> device 2046-2047"}},
          {2, {{2047}, {{2046, "Bbt0"}}, "scheme pages: logical 2047 -> device 2046"}},
          {3, {{7}, {{2046, "1tbB"}, {2047, "Bbt0"}}, "scheme pages: logical 2046-2047 -> device 2046-2047"}},
          {4, {{}, {{2046, "1tbB"}, {2047, "Bbt0"}}, "scheme pages: logical 2046-2047 -> device 2046-2047"}}},
         512},
        // The dBBM5.00 header in the second highest good block.
        {"DbbmHeader", 206, {},
         {{1, {{}, {{2046, "dBBM5.00"}}, "scheme pages: logical 2046 -> device 2046"}},
          {2, {{2047}, {{2045, "dBBM5.00"}}, "scheme pages: logical 2046 -> device 2045"}},
          {3, {{2046}, {{2045, "dBBM5.00"}}, "scheme pages: logical 2046 -> device 2045"}},
          {4, {{5}, {{2046, "dBBM5.00"}}, "scheme pages: logical 2046 -> device 2046"}}},
         0},
    };
    const auto image = ImageMake(16, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, std::vector<uint32_t>> bad;
        for (const auto& [socket, s] : c.sockets) bad[socket] = s.bad;
        auto job = MakeJob(c.scheme, image, bad);
        job.options = c.options;
        tailTouched.clear();
        top.clear();
        const auto out = Run(job, 16);
        ASSERT_FALSE(out.raised) << out.raised_during << ": " << out.raised->text;
        EXPECT_EQ(out.ExitCode(), 0);
        for (const auto& e : protocol) ADD_FAILURE() << "protocol error: " << e;
        for (const auto& [socket, s] : c.sockets) {
            SCOPED_TRACE("socket " + std::to_string(socket));
            std::set<uint32_t> want;
            for (const auto& [blk, text] : s.pages) {
                want.insert(blk);
                ASSERT_TRUE(top[socket].count(blk)) << "block " << blk << " not programmed";
                const auto& page = top[socket][blk];
                EXPECT_EQ(std::string(page.begin() + c.at, page.begin() + c.at + long(text.size())), text) << blk;
            }
            ASSERT_TRUE(out.placement.count(socket));
            for (uint32_t d : out.placement.at(socket).device_of) want.insert(d);  // a replacement block
            for (uint32_t blk : tailTouched[socket]) EXPECT_TRUE(want.count(blk)) << "block " << blk << " programmed";
            EXPECT_NE(nandhost::PlacementText(out.placement.at(socket)).find(s.summary), std::string::npos)
                << nandhost::PlacementText(out.placement.at(socket));
        }
    }
}

// What the placement report and the warnings say, one row per case: the runs, every block passed
// over, the reason each left-out run has, pages moved or replaced by the scheme, bad blocks the
// scheme never saw, and the sockets in ascending order.
TEST_F(Placement, TheReportSaysExactlyWhatTheSchemeDid)
{
    struct Case {
        const char* name;
        uint32_t scheme;
        std::map<std::string, nandhost::OptionValue> options;
        std::vector<std::pair<int, std::vector<uint32_t>>> sockets;  // in the job's order
        bool zeros;
        int socket;           // the socket whose placement line is checked
        std::string placement;  // a part of its placement line
        std::string warning;    // a part of a warning ("" none expected)
    };
    const std::map<std::string, nandhost::OptionValue> spwt = {{"SPWT:Table Partition Start Block", 4u},
                                                                 {"SPWT:Table Partition Block Number", 10u},
                                                                 {"SPWT:Data Partition Start Block", 4u},
                                                                 {"SPWT:Free Block Numer", 8u}};
    const auto qmp = QmpTwoPartitions();
    // Keep place 0-3, pairs 4-7, skip 8-13 with 4 data blocks.
    std::map<std::string, nandhost::OptionValue> mbbs;
    const uint32_t parts[3][3] = {{0, 4, 4}, {4, 4, 4}, {8, 4, 6}};
    for (uint32_t i = 0; i < 3; ++i) {
        const std::string k = "ALG_MBBS: Partition " + std::to_string(i);
        mbbs[k + " Start"] = parts[i][0], mbbs[k + " Length"] = parts[i][1], mbbs[k + " Size"] = parts[i][2];
    }
    const std::vector<Case> cases = {
        {"bad in a keep-place partition", 243, mbbs, {{1, {2}}}, false, 1,
         "skipped 2; image blocks 14-15 are left out by scheme 243 (switched off); image blocks 2 are left out by "
         "scheme 243 (their device blocks are bad on this socket)",
         ""},
        {"a pair left out whole", 243, mbbs, {{2, {5}}}, false, 2,
         "6-13 -> device 6-13, skipped 4-5; image blocks 14-15 are left out by scheme 243 (switched off); image "
         "blocks 5 are left out by scheme 243 (their device blocks are bad on this socket); image blocks 4 are left "
         "out by scheme 243 (it writes none of their pages, next to bad block 5)",
         ""},
        {"displaced past its partition's end", 243, mbbs, {{3, {9}}}, false, 3,
         "9-12 -> device 10-13, skipped 9; image blocks 14-15 are left out by scheme 243 (switched off); image "
         "blocks 13 are left out by scheme 243 (their device blocks hold image blocks 12)",
         ""},
        {"a pair passed over whole", 183, spwt, {{4, {9}}, {1, {}}}, false, 4,
         "8-15 -> device 10-17, skipped 8-9; image blocks 0-3 are left out by scheme 183 (switched off)", ""},
        {"pages of its own over image data", 183, spwt, {{1, {}}}, false, 1, "image blocks 4-15 -> device 4-15",
         "socket 1: scheme 183 writes pages of its own over image pages with data: block 4 pages 0-63"},
        {"a block table in block 0", 247, {}, {{2, {4}}}, false, 2, "4-15 -> device 5-16, skipped 4",
         "socket 2: scheme 247 writes pages of its own over image pages with data: block 0 pages 0-63"},
        {"every page one page down", 16, {}, {{2, {}}}, false, 2,
         "pages shifted: 1023 image pages go 1 page down (image page n -> device page n - 1)", ""},
        {"a replaced bad block passes nothing over", 16, {}, {{2, {5}}}, false, 2,
         "5 -> device 2046, 6-15 -> device 6-15, skipped 5;", ""},
        {"declared bad blocks the mark check misses", 227, {}, {{3, {5, 6}}, {1, {}}}, false, 3, "",
         "socket 3: scheme 227 did not find the declared bad blocks 5-6 (its bad-block check does not read 00h in "
         "spare byte 0 of pages 0 and 1 as a mark; bad_block_style: zeros"},
        {"the mark style on a table scheme", 160, qmp, {{2, {}}, {1, {5}}}, false, 1,
         "image blocks 0-15 -> device 0-15; scheme pages: logical 2044-2047 -> device 2044-2047",
         "socket 1: scheme 160 did not find the declared bad blocks 5 (its bad-block check does not read 00h"},
        {"the same blocks read as zeros", 227, {}, {{3, {5, 6}}}, true, 3, "skipped 5-6", ""},
    };
    const auto image = ImageMake(16, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = MakeJob(c.scheme, image, {});
        for (const auto& [socket, bad] : c.sockets) {
            job.sockets.push_back({socket, bad, std::nullopt, {}});
            job.sockets.back().bad_block_zeros = c.zeros;
        }
        job.options = c.options;
        nandhost::RunOptions o;
        o.refuse_unwritten = false;
        const auto out = nandhost::JobRun(job, o);
        ASSERT_FALSE(out.raised) << out.raised_during << ": " << out.raised->text;
        // Ascending sockets, whatever the job's order.
        for (size_t k = 1; k < out.sockets.size(); ++k) EXPECT_LT(out.sockets[k - 1].socket, out.sockets[k].socket);
        ASSERT_TRUE(out.placement.count(c.socket));
        const std::string line = nandhost::PlacementText(out.placement.at(c.socket));
        EXPECT_NE(line.find(c.placement), std::string::npos) << line;
        bool warned = false;
        for (const auto& w : out.warnings) warned = warned || (!c.warning.empty() && w.find(c.warning) != std::string::npos);
        EXPECT_EQ(warned, !c.warning.empty()) << (out.warnings.empty() ? "no warning" : out.warnings.front());
        if (c.warning.empty()) {
            for (const auto& w : out.warnings) EXPECT_EQ(w.find("did not find the declared"), std::string::npos) << w;
        }
    }
}

// The streaming build streams the image file and hands the blocks past it over as the standard
// build does: the same pages on every device, the same placement, and no page programmed twice.
TEST_F(Placement, TheStreamingBuildWritesTheSchemePagesPastTheFileAsTheStandardBuildDoes)
{
    struct Case {
        const char* name;
        uint32_t scheme;
        std::map<std::string, nandhost::OptionValue> options;
        std::map<int, std::vector<uint32_t>> bad;
        uint32_t tailBlock;  // a logical block past the file with the scheme's pages on every socket
    };
    const std::vector<Case> cases = {
        {"MTD-style tables", 234, QmpTwoPartitions(), {{1, {}}, {2, {2047}}, {3, {7}}}, 2047},
        {"dBBM5.00 header", 206, {}, {{1, {}}, {2, {2047}}, {3, {5}}}, 2046},
        {"FlashFX maps", 76, {}, {{1, {}}, {2, {2047}}, {3, {3}}}, 2000},
    };
    const auto image = ImageMake(16, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = MakeJob(c.scheme, image, c.bad);
        job.options = c.options;
        std::map<std::string, nandhost::JobOutcome> outs;
        std::map<std::string, std::map<int, std::map<uint32_t, std::vector<uint8_t>>>> pages;
        for (const char* fpga : {"standard", "streaming"}) {
            SCOPED_TRACE(fpga);
            job.fpga = fpga;
            written.clear();
            outs[fpga] = Run(job, 16);
            const auto& out = outs[fpga];
            ASSERT_FALSE(out.raised) << out.raised_during << ": " << out.raised->text;
            EXPECT_EQ(out.ExitCode(), 0);
            for (const auto& e : protocol) ADD_FAILURE() << "protocol error: " << e;
            for (const auto& w : out.warnings) ADD_FAILURE() << "warning: " << w;
            pages[fpga] = written;
        }
        EXPECT_NE(outs["streaming"].debug.find("Program_QV() blk 0 to 15"), std::string::npos) << "not streamed";
        for (const auto& [socket, bad] : c.bad) {
            SCOPED_TRACE("socket " + std::to_string(socket));
            const auto& pl = outs["streaming"].placement.at(socket);
            EXPECT_TRUE(pl.scheme_pages.count(c.tailBlock)) << nandhost::PlacementText(pl);
            EXPECT_EQ(nandhost::PlacementText(pl), nandhost::PlacementText(outs["standard"].placement.at(socket)));
            EXPECT_TRUE(pages["streaming"][socket] == pages["standard"][socket]) << "device pages differ";
        }
    }
}

}  // namespace
