// One whole job per scheme family: erase, program, verify and read on four sockets with different
// bad blocks each. Where each socket's device holds the image blocks follows the family's rule;
// bad blocks stay untouched, every other block stays unprogrammed, verify and read pass, and one
// socket per job runs into the family's own failure and is left out of the job.
#include "SchemeJobsSupport.h"

namespace e2e {
namespace {

struct Case {
    Case(const char* n, uint32_t id, uint32_t b) : name(n), scheme(id), blocks(b) {}
    const char* name;
    uint32_t scheme;
    uint32_t blocks;  // image blocks
    Options options;
    std::vector<Socket> sockets;
    std::map<int, std::vector<Put>> puts;  // per socket that stays in the job
    int failing = 0;                       // socket the scheme fails at power-up
    std::string fail_line;                 // its event-log line (or, for fail_debug, debug line)
    bool fail_debug = false;
    std::map<int, std::vector<uint32_t>> reads_erased;  // logical blocks read back erased
    std::map<uint32_t, std::set<uint32_t>> left_out;    // image block -> pages never programmed
    std::vector<std::string> log_lines;                 // further event-log lines
    std::vector<std::string> log_absent;
    std::vector<std::string> debug_lines;
    std::function<void(Bytes&)> patch;
    std::vector<uint32_t> extra;  // device blocks kept besides the low ones
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name << " (ID " << c.scheme << ")";
}

std::map<int, std::vector<uint32_t>> OnEverySocket(const std::vector<uint32_t>& blocks, int failing)
{
    std::map<int, std::vector<uint32_t>> m;
    for (int s = 1; s <= 4; ++s)
        if (s != failing) m[s] = blocks;
    return m;
}

// Two partitions as most families write them: blocks 0-5 with 4 data blocks, 6-11 with 4.
const std::vector<Part> kTwo = {{0, 5, 4}, {6, 11, 4}};

std::vector<Case> Cases()
{
    std::vector<Case> v;

    // ---- plain skip variants: logical block 0 fixed to device block 0, the rest skipped ----
    {
        Case c{"FixedBlockZeroSkip", 228, 10};
        c.sockets = {{1, {3}}, {2, {1}}, {3, {}}, {4, {0, 5}}};
        for (const auto& s : c.sockets) c.puts[s.socket] = Puts(0, Good(0, 10, s.bad));
        c.puts.erase(4);
        c.failing = 4;
        c.fail_line = "Block 0 is bad on Skt4";
        v.push_back(c);
    }
    // ---- direct linear skip with its own mark descriptor: the mark is spare byte 5 ----
    {
        Case c{"LinearSkipWithSpareByteFiveMark", 150, 10};
        const uint32_t col = kMain + 5;
        c.sockets = {
            {1, {}, {{2, col}}}, {2, {}, {{5, col, {0}}, {6, col, {1}}}}, {3, {}}, {4, {}, {{0, col}}}};
        for (const auto& s : c.sockets) c.puts[s.socket] = Puts(0, Good(0, 10, s.Bad()));
        c.puts.erase(4);
        c.failing = 4;
        c.fail_line = "Block 0 is bad on Skt4";
        v.push_back(c);
    }
    // ---- zone skip: 1001 logical blocks in zone 0, at most 22 bad blocks there ----
    {
        Case c{"ZoneSkipLimitsBadBlocksPerZone", 21, 8};
        c.sockets = {{1, {3}}, {2, Seq(1, 22)}, {3, {}}, {4, Seq(10, 23)}};
        for (int s : {1, 2, 3}) c.puts[s] = Puts(0, Good(0, 8, c.sockets[size_t(s - 1)].bad));
        c.failing = 4;
        c.fail_line = "Too many bad blocks in DUT1 (Zone 0: 23 blks)";
        v.push_back(c);
    }
    // ---- linear skip with a required good area from the job: blocks 2 to 4 ----
    {
        Case c{"RequiredGoodAreaFromTheJob", 94, 10};
        c.options = {{"Required good block area: Start block", 2},
                     {"Required good block area: Number of blocks", 3}};
        c.sockets = {{1, {5}}, {2, {1}}, {3, {}}, {4, {3, 7}}};
        for (int s : {1, 2, 3}) c.puts[s] = Puts(0, Good(0, 10, c.sockets[size_t(s - 1)].bad));
        c.failing = 4;
        c.fail_line =
            "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#3 found within the block#2~#4 is not allowed";
        c.fail_debug = true;
        v.push_back(c);
    }
    // ---- MLC skip: pages 2 to 5 of logical block 0 stay unwritten ----
    {
        Case c{"MlcSkipLeavesPagesOfTheFirstBlock", 98, 8};
        c.sockets = {{1, {}}, {2, {3}}, {3, {1, 2}}, {4, {0}}};
        for (int s : {1, 2, 3}) c.puts[s] = Puts(0, Good(0, 8, c.sockets[size_t(s - 1)].bad));
        c.left_out[0] = {2, 3, 4, 5};
        c.failing = 4;
        c.fail_line = "Block 0 is bad on Skt4";
        v.push_back(c);
    }

    // ---- reference partition scheme: the read job reaches blocks outside every partition ----
    {
        Case c{"QmpReadsBlocksOutsideThePartitions", 26, 14};
        PartitionKeys(c.options, "QMP", 1, 16, kTwo);
        c.sockets = {{1, {1}}, {2, {7}}, {3, {}}, {4, {1, 2, 3}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(6, 4, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on SKT 4 ";
        c.reads_erased = OnEverySocket({12, 13}, 4);
        v.push_back(c);
    }
    // ---- generic partitions: only the data blocks take part ----
    {
        Case c{"GenericPartitionsDataBlocksOnly", 116, 14};
        PartitionKeys(c.options, "QMP", 1, 16, kTwo);
        c.sockets = {{1, {1}}, {2, {7, 8}}, {3, {}}, {4, {2, 3, 4}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(6, 4, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on DUT4 ";
        c.reads_erased = OnEverySocket({12, 13}, 4);
        v.push_back(c);
    }
    // ---- v2.1: partitions counted from 0, one header block that is never programmed ----
    {
        Case c{"V21PartitionsAfterAnImageHeader", 115, 14};
        c.options = {{"QMP Max Partitions", 2}, {"QMP Data Offset", kBlock}};
        PartitionKeys(c.options, "QMP", 0, 2, {{0, 6, 4}, {7, 13, 4}});
        c.sockets = {{1, {1}}, {2, {9}}, {3, {}}, {4, {2, 3, 4, 5}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            // The data of partition Start lies in image blocks Start + 1 on and goes to the good
            // blocks from Start.
            c.puts[s] = Puts(1, Good(0, 4, bad)) + Puts(8, Good(7, 4, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on DUT4 ";
        v.push_back(c);
    }
    // ---- EFS: boot/code region from block 0, file system from device block 8 ----
    {
        Case c{"EfsBootAndFileSystemRegions", 9, 12};
        c.options = {{"EFS: Device Start block", 8},
                     {"EFS: Image Start block", 6},
                     {"EFS: Boot/Code Partition Size", 4}};
        c.sockets = {{1, {1}}, {2, {9}}, {3, {}}, {4, {8}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(8, 6, bad));
        }
        c.failing = 4;
        c.fail_line = "Device FS Start block is bad on DUT 4.";
        c.reads_erased = OnEverySocket({4, 5}, 4);
        v.push_back(c);
    }
    // ---- QMP variant for MLC: image pages that are all 0xFF are not programmed ----
    {
        Case c{"QmpMlcLeavesBlankPagesUnprogrammed", 153, 12};
        PartitionKeys(c.options, "QMP", 1, 16, kTwo);
        c.sockets = {{1, {2}}, {2, {6}}, {3, {}}, {4, {7, 8, 9}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(6, 4, bad));
        }
        c.patch = [](Bytes& img) {
            std::fill_n(PageOf(img, 2, 7), kPage, 0xFF);
            for (uint32_t p = 60; p < 64; ++p) std::fill_n(PageOf(img, 8, p), kPage, 0xFF);
            PageOf(img, 3, 9)[kPage - 1] = 0xFE;  // one byte in the spare area: programmed
            std::fill_n(PageOf(img, 3, 9), kMain, 0xFF);
        };
        c.left_out = {{2, {7}}, {8, {60, 61, 62, 63}}};
        c.debug_lines = {"Page Skip on Blk = 2, Page = 7\n", "Page Skip on Blk = 8, Page = 63\n"};
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 1 on DUT4 ";
        v.push_back(c);
    }
    // ---- QMP with the bad-block mark in the main area: byte 100 of pages 0 and 1 ----
    {
        Case c{"QmpMainAreaMarks", 219, 12};
        PartitionKeys(c.options, "QMP", 1, 16, kTwo);
        c.options["bad block detection"] = 1;
        c.options["BBM location in Main Area"] = 100;
        c.sockets = {{1, {}, {{3, 100, {0}}}},
                     {2, {}, {{7, 100, {1}}}},
                     {3, {}},
                     {4, {}, {{1, 100, {0}}, {2, 100, {1}}, {3, 100, {0, 1}}}}};
        for (int s : {1, 2, 3}) {
            const auto bad = c.sockets[size_t(s - 1)].Bad();
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(6, 4, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on SKT 4 ";
        v.push_back(c);
    }
    // ---- SMP: partitions in pages, reserves and outside blocks out of the job ----
    {
        Case c{"SmpPartitionsInPages", 66, 14};
        c.options = {{"SMP Partition Number", 2},
                     {"SMP Partition 1 Start", 0},
                     {"SMP Partition 1 End", 6 * kPages - 1},
                     {"SMP Partition 1 Length", 4 * kPages - 10},  // rounded up to 4 blocks
                     {"SMP Partition 2 Start", 6 * kPages + 5},    // rounded down to block 6
                     {"SMP Partition 2 End", 11 * kPages + 3},     // a page of block 11
                     {"SMP Partition 2 Length", 4 * kPages}};
        c.sockets = {{1, {1}}, {2, {9}}, {3, {}}, {4, {3, 4, 5}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(6, 4, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on DUT4 ";
        c.reads_erased = OnEverySocket({12, 13}, 4);
        v.push_back(c);
    }
    // ---- SMP V21: blocks 2 to 5 used in pairs, a pair with a bad block skipped whole ----
    {
        Case c{"SmpSpecialRangeInPairs", 215, 14};
        c.options = {{"SMP Partition Number", 2},
                     {"SMP Partition 1 Start", 0},
                     {"SMP Partition 1 End", 10 * kPages - 1},
                     {"SMP Partition 1 Length", 6 * kPages},
                     {"SMP Partition 2 Start", 10 * kPages},
                     {"SMP Partition 2 End", 14 * kPages - 1},
                     {"SMP Partition 2 Length", 3 * kPages},
                     {"SWP: Special Range Start Block", 2},
                     {"SWP: Special Range End Block", 5}};
        c.sockets = {{1, {3}}, {2, {12}}, {3, {}}, {4, {10, 11}}};
        // Socket 1: pair 2-3 holds bad block 3, so logical 2-3 go to the pair 4-5 and good block 2
        // stays unused.
        c.puts[1] = Puts(0, {0, 1, 4, 5, 6, 7}) + Puts(10, {10, 11, 12});
        c.puts[2] = Puts(0, Seq(0, 6)) + Puts(10, Good(10, 3, {12}));
        c.puts[3] = Puts(0, Seq(0, 6)) + Puts(10, Seq(10, 3));
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 1 on DUT4 ";
        v.push_back(c);
    }
    // ---- SMP with OMAP boot copies: partition 1 holds copies of image block 0 ----
    {
        Case c{"SmpBootPartitionOfBlockZeroCopies", 120, 12};
        c.options = {{"SMP Partition Number", 2},
                     {"SMP Partition 1 Start", 0},
                     {"SMP Partition 1 End", 4 * kPages - 1},
                     {"SMP Partition 1 Length", kPages},  // ignored: three data blocks, one reserve
                     {"SMP Partition 2 Start", 4 * kPages},
                     {"SMP Partition 2 End", 12 * kPages - 1},
                     {"SMP Partition 2 Length", 6 * kPages}};
        c.sockets = {{1, {1}}, {2, {5}}, {3, {}}, {4, {1, 2}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            const auto boot = Good(0, 3, bad);
            c.puts[s] = std::vector<Put>{{0, boot[0], 0}, {1, boot[1], 0}, {2, boot[2], 0}} +
                        Puts(4, Good(4, 6, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on DUT4 ";
        v.push_back(c);
    }
    // ---- QMP clone with its own descriptor rule (sized by the main area) ----
    {
        Case c{"ClonePartitionsWithItsOwnDescriptor", 217, 12};
        PartitionKeys(c.options, "QMP", 1, 16, kTwo);
        c.sockets = {{1, {1}}, {2, {7}}, {3, {}}, {4, {1, 2, 3}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(6, 4, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on SKT 4 ";
        v.push_back(c);
    }
    // ---- DaVinci: partitions 1 and 2 one to one (bad blocks left out), 3 onward skipped ----
    {
        Case c{"DaVinciFirstPartitionsOneToOne", 284, 12};
        PartitionKeys(c.options, "QMP", 1, 16, {{0, 1, 2}, {2, 5, 4}, {6, 11, 4}});
        c.options["Kernel Block #"] = 6;
        c.sockets = {{1, {3}}, {2, {7}}, {3, {}}, {4, {6, 7, 8}}};
        c.puts[1] = Puts(0, {0, 1, 2}) + Puts(4, {4, 5}) + Puts(6, Seq(6, 4));  // block 3 left out
        c.puts[2] = Puts(0, Seq(0, 6)) + Puts(6, Good(6, 4, {7}));
        c.puts[3] = Puts(0, Seq(0, 10));
        c.patch = [](Bytes& img) {
            uint8_t* p = PageOf(img, 1, 0);
            p[1] = 0xED, p[2] = 0xAC, p[3] = 0xA1;
        };
        c.log_lines = {"SKT:2, Blocks mapped 7 --> 8", "Device bad block igored DUT 1 block#: 3"};
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 2 on DUT4 ";
        v.push_back(c);
    }
    // ---- XOR remapping: partitions in the target's XOR space ----
    {
        Case c{"XorRemappedPartitions", 86, 14};
        PartitionKeys(c.options, "QMP", 1, 16, kTwo);
        // XOR-space block <-> device block on this device: 128 KiB main area per block, 256 MiB.
        auto device = [](uint32_t x) { return ((x * 0x20000u + 0x10000000u) ^ 0x1FC00000u) / 0x20000u; };
        auto space = [](uint32_t d) { return ((d * 0x20000u) ^ 0x1FC00000u) - 0x10000000u; };
        c.sockets = {{1, {2017}}, {2, {2023}}, {3, {}}, {4, {2016, 2017, 2018}}};
        for (int s : {1, 2, 3}) {
            std::vector<uint32_t> bad;
            for (uint32_t d : c.sockets[size_t(s - 1)].bad) bad.push_back(space(d) / 0x20000u);
            std::vector<uint32_t> devs;
            for (uint32_t x : Good(0, 4, bad)) devs.push_back(device(x));
            for (uint32_t x : Good(6, 4, bad)) devs.push_back(device(x));
            c.puts[s] =
                Puts(0, {devs[0], devs[1], devs[2], devs[3]}) + Puts(6, {devs[4], devs[5], devs[6], devs[7]});
        }
        c.extra = Seq(2016, 16);
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on DUT4 ";
        c.reads_erased = OnEverySocket({12, 13}, 4);
        v.push_back(c);
    }
    // ---- Visteon: a logical block whose good block lies past End is left out, never spilled ----
    {
        Case c{"VisteonKeepsEachPartitionInsideItsEnd", 265, 14};
        PartitionKeys(c.options, "QMP", 1, 256, kTwo);
        c.options["MTD1 Start block"] = 6;  // partition 2 never fails a socket
        c.sockets = {{1, {1}}, {2, {7, 8, 9}}, {3, {}}, {4, {1, 2, 3}}};
        c.puts[1] = Puts(0, Good(0, 4, {1})) + Puts(6, Seq(6, 4));
        c.puts[2] = Puts(0, Seq(0, 4)) + Puts(6, {6, 10, 11});  // image block 9 finds no block
        c.puts[3] = Puts(0, Seq(0, 4)) + Puts(6, Seq(6, 4));
        c.reads_erased = OnEverySocket({12, 13}, 4);
        c.reads_erased[2].push_back(9);
        c.log_absent = {"Not enough blocks in partition 1"};
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on SKT 4 ";
        v.push_back(c);
    }
    // ---- Palm: boot code, tokens and OS image partitions with their own bad-block limits ----
    {
        Case c{"PalmThreeFixedPartitions", 93, 16};
        c.options = {{"PMP: BootCode Parition MaxBB", 2},
                     {"PMP: Tokens Parition MaxBB", 2},
                     {"PMP: Tokens Parition Physical Block starts", 6},
                     {"PMP: OS Image Parition Physical Block starts", 12}};
        c.sockets = {{1, {1}}, {2, {7, 13}}, {3, {}}, {4, {6, 7, 8}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(6, Good(6, 4, bad)) + Puts(12, Good(12, 4, bad));
        }
        // The reserves translate to the highest block that is good on every socket: erased.
        c.reads_erased = OnEverySocket({4, 5, 10, 11}, 4);
        c.failing = 4;
        c.fail_line = "There are too many bad blocks#3 in tokens partition on DUT4 ";
        v.push_back(c);
    }
    // ---- mixed style: image blocks 0-3 in device blocks 0-7, the file system from block 8 ----
    {
        Case c{"MixedStyleBootAreaAndFileSystem", 203, 14};
        c.options = {{"Phoenix FileSystem Partition Length", 8}};
        c.sockets = {{1, {2}}, {2, {9}}, {3, {}}, {4, {1, 2, 3, 4, 5}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            c.puts[s] = Puts(0, Good(0, 4, bad)) + Puts(4, Good(8, 8, bad));
        }
        c.failing = 4;
        c.fail_line = "Not enough blocks in partition 0 on skt 4 ";
        v.push_back(c);
    }
    // ---- MTK MTD: a packed image, each partition at its own device block, skip from block 0 ----
    {
        Case c{"MtkPackedPartitions", 213, 10};
        c.options = {{"Partition 0 Physical Start", 0},
                     {"Partition 0 Data Size", 4 * kMainBlock},
                     {"Partition 1 Physical Start", 8 * kMainBlock},
                     {"Partition 1 Data Size", 6 * kMainBlock + kMainBlock / 2}};  // 6 whole blocks
        c.sockets = {{1, {2}}, {2, {10}}, {3, {}}, {4, {0}}};
        for (int s : {1, 2, 3}) {
            const auto& bad = c.sockets[size_t(s - 1)].bad;
            // Every bad block from device block 0 on pushes the blocks behind it, also those of
            // later partitions.
            auto skip = [&](uint32_t d) {
                for (uint32_t lo = 0, n = 1; n != 0;) {
                    n = 0;
                    for (uint32_t b : bad) n += b >= lo && b <= d;
                    lo = d + 1;
                    d += n;
                }
                return d;
            };
            std::vector<uint32_t> devs;
            for (uint32_t l = 0; l < 4; ++l) devs.push_back(skip(l));
            for (uint32_t l = 4; l < 10; ++l) devs.push_back(skip(8 + l - 4));
            c.puts[s] = Puts(0, devs);
        }
        c.failing = 4;
        c.fail_line = "Block 0 is bad on Skt4";
        v.push_back(c);
    }
    return v;
}

class SchemeJobs : public SchemeJob, public ::testing::WithParamInterface<Case> {};

TEST_P(SchemeJobs, PlacesTheImageAroundEachSocketsBadBlocks)
{
    const Case& c = GetParam();
    Bytes image = ImageMake(c.blocks, c.scheme * 7919u + 1);
    if (c.patch) c.patch(image);
    // Device blocks kept: up to a few beyond the highest one that receives data.
    uint32_t keep = c.blocks + 8;
    for (const auto& [socket, puts] : c.puts)
        for (const Put& p : puts)
            if (p.device < kDevBlocks / 2) keep = std::max(keep, p.device + 4);
    const auto out =
        Run(c.scheme, image, c.options, c.sockets, {"erase", "program", "verify", "read"}, keep, c.extra);
    ASSERT_FALSE(out.raised) << "raised during " << out.raised_during << ": error " << out.raised->code
                             << " at " << out.raised->file << " line " << out.raised->line << ": "
                             << out.raised->text;
    for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;

    std::vector<uint32_t> kept = Seq(0, keep);
    kept.insert(kept.end(), c.extra.begin(), c.extra.end());
    for (const Socket& s : c.sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        const auto bad = s.Bad();
        for (uint32_t b : bad)
            EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " was touched";
        if (s.socket == c.failing) {
            // The runner's verdicts cover the job's operations; a socket the scheme fails at
            // power-up shows in its line and in a device nobody touched afterwards.
            EXPECT_TRUE(touched[s.socket].empty()) << "a socket failed at power-up took part in the job";
            EXPECT_FALSE(out.reads.count(s.socket));
            if (c.fail_debug) {
                EXPECT_NE(out.debug.find(c.fail_line), std::string::npos) << c.fail_line;
            } else {
                EXPECT_TRUE(LogHas(out, c.fail_line)) << c.fail_line;
            }
            continue;
        }
        const auto* verdict = Verdict(out, s.socket);
        ASSERT_NE(verdict, nullptr);
        for (const char* op : {"erase", "program", "verify", "read"})
            EXPECT_EQ(verdict->results.at(op), 0) << op;
        EXPECT_FALSE(verdict->failed);

        std::set<uint32_t> targets;
        ASSERT_TRUE(c.puts.count(s.socket));
        ASSERT_TRUE(out.reads.count(s.socket));
        const Bytes& read = out.reads.at(s.socket);
        for (const Put& p : c.puts.at(s.socket)) {
            SCOPED_TRACE("image block " + std::to_string(p.image) + " in device block " +
                         std::to_string(p.device));
            targets.insert(p.device);
            const auto lo = c.left_out.find(p.image);
            const std::set<uint32_t> pages = lo == c.left_out.end() ? std::set<uint32_t>{} : lo->second;
            ExpectHolds(s.socket, p.device, image, p.image, pages);
            for (uint32_t pg = 0; pg < kPages; ++pg) {
                const uint8_t* got = &read[(size_t(p.logical) * kPages + pg) * kPage];
                const uint8_t* want = &image[(size_t(p.image) * kPages + pg) * kPage];
                const bool same = pages.count(pg) ? Erased(got, kPage) : std::equal(want, want + kPage, got);
                EXPECT_TRUE(same) << "read-back of logical block " << p.logical << " page " << pg;
                if (!same) break;
            }
        }
        for (uint32_t b : kept)
            if (!targets.count(b) && !Listed(bad, b)) ExpectUnprogrammed(s.socket, b);
        if (auto it = c.reads_erased.find(s.socket); it != c.reads_erased.end()) {
            for (uint32_t l : it->second) {
                EXPECT_TRUE(Erased(&read[size_t(l) * kBlock], kBlock)) << "read-back of logical block " << l;
            }
        }
    }
    for (const auto& l : c.log_lines) EXPECT_TRUE(LogHas(out, l)) << l;
    for (const auto& l : c.log_absent) EXPECT_FALSE(LogHas(out, l)) << l;
    for (const auto& l : c.debug_lines) EXPECT_NE(out.debug.find(l), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(Families, SchemeJobs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The DaVinci target's boot loader in image block 1 must carry its signature: a program job of an
// image without it stops there.
TEST_F(SchemeJob, DaVinciImageWithoutBootLoaderSignatureStopsTheProgram)
{
    Bytes image = ImageMake(4, 5);
    uint8_t* p = PageOf(image, 1, 0);
    p[1] = 0x11, p[2] = 0x22, p[3] = 0x33, p[4] = 0x44;
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 1, 2}, {2, 3, 2}});
    const auto out = Run(284, image, o, {{1}, {2}, {3}, {4}}, {"erase", "program"}, 4);
    ASSERT_TRUE(out.raised);
    EXPECT_EQ(out.raised_during, "program");
    EXPECT_EQ(out.raised->code, 552u);
    EXPECT_EQ(out.raised->text, "Signature missing in image.");
    EXPECT_TRUE(LogHas(out, "Image does not have proper Signature- 11 22 33 44!"));
    for (int s = 1; s <= 4; ++s) ExpectUnprogrammed(s, 1);
}

// The read-back window: in place, blocks bad on any socket are left out for all and no socket is
// failed for its bad blocks (block 0 included); moved, a read job copies device blocks 3 to 6 of
// each socket's own device into image blocks 0 to 3.
TEST_F(SchemeJob, ReadBackWindowInPlaceAndMoved)
{
    const Bytes image = ImageMake(10, 140);
    const std::vector<Socket> sockets = {{1, {4}}, {2, {9}}, {3, {}}, {4, {0, 6}}};
    auto out = Run(140, image, {{"BBM RB: Read Chip Blocks From", 2}, {"BBM RB: Total Read Blocks", 6}},
                   sockets, {"erase", "program", "verify", "read"}, 12);
    ASSERT_FALSE(out.raised) << out.raised->text;
    for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
    EXPECT_EQ(out.ExitCode(), 0);
    EXPECT_TRUE(LogHas(out, "Only blocks #2th ~ #7th of the chip will be read"));
    EXPECT_TRUE(
        LogHas(out, "#2th ~ #7th blocks of the chip will located at the same location of the image file."));
    const std::set<uint32_t> inWindow = {2, 3, 5, 7};  // 4 and 6 are bad on a socket
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b;
        ASSERT_TRUE(out.reads.count(s.socket));
        const Bytes& read = out.reads.at(s.socket);
        for (uint32_t b = 0; b < 10; ++b) {
            const uint8_t* got = &read[size_t(b) * kBlock];
            if (inWindow.count(b)) {
                ExpectHolds(s.socket, b, image, b);
                EXPECT_TRUE(std::equal(got, got + kBlock, &image[size_t(b) * kBlock]))
                    << "read-back of block " << b;
            } else {
                if (!Listed(s.bad, b)) ExpectUnprogrammed(s.socket, b);
                EXPECT_TRUE(Erased(got, kBlock)) << "read-back of block " << b << " outside the window";
            }
        }
    }

    // Moved window over devices that hold data already: a read job alone.
    std::map<int, fs::path> dumps;
    std::map<int, Bytes> held;
    for (int s = 1; s <= 4; ++s) {
        held[s] = ImageMake(8, 1000u + uint32_t(s));
        dumps[s] = Write("held-" + std::to_string(s) + ".bin", held[s]);
    }
    const std::vector<Socket> moved = {{1}, {2, {5}}, {3}, {4}};
    out = Run(140, Bytes(4 * kBlock, 0),
              {{"BBM RB: Move Read Blocks", 1},
               {"BBM RB: Read Chip Blocks From", 3},
               {"BBM RB: Total Read Blocks", 4}},
              moved, {"read"}, 8, {}, dumps);
    ASSERT_FALSE(out.raised) << out.raised->text;
    EXPECT_EQ(out.ExitCode(), 0);
    EXPECT_TRUE(
        LogHas(out, "#3th ~ #6th blocks of the chip will located from 0th ~ #3th blocks of the image file."));
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("Skt" + std::to_string(s));
        EXPECT_TRUE(touched[s].empty());
        ASSERT_TRUE(out.reads.count(s));
        const Bytes& read = out.reads.at(s);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint8_t* got = &read[size_t(k) * kBlock];
            if (k == 2) {  // device block 5 is bad on socket 2: left out on every socket
                EXPECT_TRUE(Erased(got, kBlock)) << "image block " << k;
            } else {
                EXPECT_TRUE(std::equal(got, got + kBlock, &held[s][size_t(3 + k) * kBlock]))
                    << "image block " << k;
            }
        }
    }
}

}  // namespace
}  // namespace e2e
