// Whole jobs of the partition schemes for targets with on-chip ECC from a block on, a boot map in
// page 0 of block 0, or a bad-block style per partition with a Reed-Solomon-coded table that a
// later job reads back.
#include "tests/schemes/SchemeJobsSupport.h"
#include "ecc/EccHammingSpare.h"
#include "ecc/EccRsSpare.h"

namespace e2e {
namespace {

class MixedJobs : public SchemeJob {
protected:
    const std::vector<std::string> ops = {"erase", "program", "verify", "read"};

    // The socket passed and holds the image blocks where `puts` says; every other kept block is
    // unprogrammed and the read-back matches.
    // With the on-chip ECC on (logical blocks from eccFrom on) the engine compares only the main
    // area of a page.
    void ExpectHoldsEcc(int socket, uint32_t device, const Bytes& image, uint32_t img)
    {
        const Bytes& d = dev[socket][device];
        for (uint32_t p = 0; p < kPages; ++p) {
            const uint8_t* want = &image[(size_t(img) * kPages + p) * kPage];
            ASSERT_TRUE(std::equal(want, want + kPage, &d[size_t(p) * kPage]))
                << "Skt" << socket << " device block " << device << " page " << p;
            const uint8_t f = flags[socket][device][p];
            EXPECT_TRUE((f & sim::board::kPageCompared) && !(f & sim::board::kPageVerified))
                << "Skt" << socket << " block " << device << " page " << p << ": main area compared only";
        }
    }

    void ExpectPlaced(const nandhost::JobOutcome& out, const Socket& s, const Bytes& image,
                      const std::vector<Put>& puts, uint32_t keep, const std::set<uint32_t>& skipPages = {},
                      uint32_t eccFrom = kNone)
    {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, ops);
        std::set<uint32_t> targets;
        ASSERT_TRUE(out.reads.count(s.socket));
        const Bytes& read = out.reads.at(s.socket);
        for (const Put& p : puts) {
            targets.insert(p.device);
            if (p.logical >= eccFrom)
                ExpectHoldsEcc(s.socket, p.device, image, p.image);
            else if (skipPages.empty())
                ExpectHolds(s.socket, p.device, image, p.image);
            for (uint32_t pg = 0; pg < kPages; ++pg) {
                if (p.image == 0 && skipPages.count(pg)) continue;
                const uint8_t* got = &read[(size_t(p.logical) * kPages + pg) * kPage];
                const uint8_t* want = &image[(size_t(p.image) * kPages + pg) * kPage];
                ASSERT_TRUE(std::equal(want, want + kPage, got))
                    << "read-back of logical block " << p.logical << " page " << pg;
            }
        }
        for (uint32_t b = 0; b < keep; ++b)
            if (!targets.count(b) && !Listed(s.bad, b)) ExpectUnprogrammed(s.socket, b);
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
    }
};

// Partition 1: blocks 0-5 with 4 data blocks; partition 2: 6-11 with 4.
Options TwoPartitions()
{
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 5, 4}, {6, 11, 4}});
    return o;
}

// "Skip with mixed ECC": each socket skips its bad blocks inside the partitions; the blocks from
// partition 2 on are programmed and verified with the on-chip ECC on (spare area not compared).
TEST_F(MixedJobs, SkipWithMixedEccPlacesEachPartitionsDataInsideIt)
{
    StrictPages();
    const Bytes image = ImageMake(12, 259);
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {7}}, {4, {1, 3, 4}}};
    const auto out = Run(259, image, TwoPartitions(), sockets, ops, 14);
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        if (UntouchedBadOrFailed(out, s, 4, "Not enough blocks in partition 0 on SKT 4 ")) continue;
        ExpectPlaced(out, s, image, Puts(0, Good(0, 4, s.bad)) + Puts(6, Good(6, 4, s.bad)), 14, {}, 6);
    }
    EXPECT_TRUE(LogHas(out, "Disable QV as On-Chip ECC enabled."));
}

// "Skip ECC BL": page 0 of block 0 carries each socket's map of logical blocks 1 to 32 and the
// SmartMedia codes of its eight chunks; everything else is the image.
TEST_F(MixedJobs, SkipEccBlWritesEachSocketsBootMap)
{
    StrictPages();
    const Bytes image = ImageMake(12, 261);
    const std::vector<Socket> sockets = {{1, {}}, {2, {2}}, {3, {3, 7}}, {4, {1, 3, 4}}};
    // Spare byte 0 of the boot page holds a code byte, not a good-block mark: the engine's check of
    // the marks in the image data would stop the job.
    Options o = TwoPartitions();
    o["Check BB Marker In DataFile"] = 0;
    const auto out = Run(261, image, o, sockets, ops, 14);
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        if (UntouchedBadOrFailed(out, s, 4, "Not enough blocks in partition 0 on SKT 4 ")) continue;
        const auto low = Good(0, 4, s.bad), high = Good(6, 4, s.bad);
        ExpectPlaced(out, s, image, Puts(0, low) + Puts(6, high), 14, {0});
        // Every page but the boot page as the image has it.
        for (const Put& p : Puts(0, low) + Puts(6, high))
            for (uint32_t pg = p.image == 0 ? 1 : 0; pg < kPages; ++pg)
                ASSERT_TRUE(std::equal(&image[(size_t(p.image) * kPages + pg) * kPage],
                                       &image[(size_t(p.image) * kPages + pg + 1) * kPage],
                                       &dev[s.socket][p.device][size_t(pg) * kPage]))
                    << "block " << p.device << " page " << pg;
        // The boot page: logical blocks 1 to 32 (data blocks 1-3 and 6-9; the rest of the partitions
        // as the walk continues; none beyond block 11).
        Bytes want(image.begin(), image.begin() + kPage);
        uint32_t map[33];
        for (uint32_t l = 0; l <= 32; ++l) map[l] = kNone;
        const auto p1 = Good(0, 6, s.bad), p2 = Good(6, 6, s.bad);
        for (uint32_t l = 0; l < 6; ++l) map[l] = p1[l], map[6 + l] = p2[l];
        for (uint32_t i = 0; i < 32; ++i) want[8 + i] = uint8_t(map[i + 1]);
        std::fill(want.begin() + kMain, want.end(), 0xFF);
        for (uint32_t j = 0; j < 8; ++j) {
            uint8_t e[3];
            Compute256(&want[256 * j], e);
            want[kMain + 4 * j] = e[1], want[kMain + 4 * j + 1] = e[0], want[kMain + 4 * j + 2] = e[2];
        }
        const Bytes& got = dev[s.socket][low[0]];
        const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
        EXPECT_EQ(diff.first, want.end()) << "boot page byte " << (diff.first - want.begin());
        EXPECT_TRUE(flags[s.socket][low[0]][0] & sim::board::kPageVerified);
    }
}

// "MPF IECC" with "bad block detection" 1: the factory marks decide (no socket failed for want of a
// table); on-chip ECC from block 6 on.
TEST_F(MixedJobs, MpfIeccReadsTheFactoryMarksWithBadBlockDetection)
{
    StrictPages();
    const Bytes image = ImageMake(12, 257);
    Options o = TwoPartitions();
    o["Internal ECC Starting Block #"] = 6;
    o["bad block detection"] = 1;
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {7, 8}}, {4, {1, 3, 4}}};
    const auto out = Run(257, image, o, sockets, ops, 14);
    ASSERT_TRUE(RanThrough(out));
    EXPECT_FALSE(LogHas(out, "BB mark style As error met"));
    for (const Socket& s : sockets) {
        if (UntouchedBadOrFailed(out, s, 4, "Not enough blocks in partition 0 on DUT4 ")) continue;
        ExpectPlaced(out, s, image, Puts(0, Good(0, 4, s.bad)) + Puts(6, Good(6, 4, s.bad)), 14, {}, 6);
        EXPECT_EQ(Verdict(out, s.socket)->bad_blocks, s.bad);
    }
    EXPECT_TRUE(LogHas(out, "Disable QV as On-Chip ECC enabled."));
}

// The table page a socket with these bad blocks carries in page 0 of a table block holding image
// block `img` (signed "1tbB": not the device's last block).
Bytes MixedTablePage(const Bytes& image, uint32_t img, const std::vector<uint32_t>& bad)
{
    Bytes p(PageOf(const_cast<Bytes&>(image), img, 0), PageOf(const_cast<Bytes&>(image), img, 0) + kPage);
    for (uint32_t s = 0; s < 4; ++s) {
        uint8_t* sector = &p[528 * s];
        std::fill(sector, sector + 512, 0xFF);
        if (s == 1) sector[512] = 0x01;
        if (s == 0) {
            for (uint32_t b : bad) sector[b / 4] = uint8_t(sector[b / 4] & ~(3u << (2 * (b % 4))));
            std::copy_n("1tbB", 4, sector + 514);
        }
        mixed_mpf::SectorParity(sector, sector + 518);
    }
    return p;
}

// "Mixed style Multiple Partition": partition 1 skips upwards, partition 2 (blocks 10-13, its data in
// the top two) skips downwards and holds the table. While programming block 0 and block 13 exchange
// their places. A later job with "bad block detection" 2 on the same devices, their factory marks
// gone, learns the bad blocks from the tables.
TEST_F(MixedJobs, MixedStyleTablesAreWrittenAndReadBackByALaterJob)
{
    StrictPages();
    const Bytes image = ImageMake(14, 156);
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 9, 6}, {10, 13, 2}});
    o["QMP Partition 2 Style"] = 2;
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {13}}, {4, {1, 3}}};
    auto top = [](const Socket& s) {  // device blocks of image blocks 12 and 13
        return Listed(s.bad, 13) ? std::vector<uint32_t>{11, 12} : std::vector<uint32_t>{12, 13};
    };
    auto check = [&](const nandhost::JobOutcome& out, const char* job) {
        SCOPED_TRACE(job);
        ASSERT_TRUE(RanThrough(out));
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            const auto high = top(s);
            const auto low = Good(0, 6, s.bad);
            ExpectPlaced(out, s, image, Puts(0, low), 0);
            EXPECT_EQ(Verdict(out, s.socket)->bad_blocks, s.bad);
            for (uint32_t i = 0; i < 2; ++i) {
                const uint32_t block = high[i];
                const Bytes want = MixedTablePage(image, 12 + i, s.bad);
                const Bytes& got = dev[s.socket][block];
                const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
                EXPECT_EQ(diff.first, want.end()) << "table block " << block << " byte " << (diff.first - want.begin());
                EXPECT_TRUE(flags[s.socket][block][0] & sim::board::kPageVerified);
                for (uint32_t pg = 1; pg < kPages; ++pg)
                    ASSERT_TRUE(std::equal(PageOf(const_cast<Bytes&>(image), 12 + i, pg),
                                           PageOf(const_cast<Bytes&>(image), 12 + i, pg) + kPage,
                                           &got[size_t(pg) * kPage]))
                        << "block " << block << " page " << pg;
            }
            for (uint32_t b = 0; b < 16; ++b)
                if (!Listed(low, b) && !Listed(high, b) && !Listed(s.bad, b)) ExpectUnprogrammed(s.socket, b);
        }
    };
    const auto first = Run(156, image, o, sockets, ops, 16);
    check(first, "first job: factory marks");
    EXPECT_TRUE(LogHas(first, "Partition#1: start = 0xA, end = 0xD, length = 0x2, (datafile start = #10) style = "
                              "0x2, maxBB = #2 [IN BLOCK]"));

    const std::vector<Socket> unmarked = PrepareFromLastJob(sockets);
    Options again = o;
    again["bad block detection"] = 2;
    const auto second = Run(156, image, again, unmarked, ops, 16);
    check(second, "second job: the tables");
    EXPECT_FALSE(LogHas(second, "Use BBMARK_DEFAULT BB mark style As error met"));
    EXPECT_NE(second.debug.find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error"), std::string::npos);
}

}  // namespace
}  // namespace e2e
