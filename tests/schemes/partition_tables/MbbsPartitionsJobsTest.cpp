// Whole jobs of the multi-style partition schemes and ZIMG: keep-place, pair and skip partitions
// on one device, the per-socket tables and heads written and read back. Every device page is
// programmed at most once between erases.
#include "tests/schemes/SchemeJobsSupport.h"
#include "bbm/ByteOrder.h"
#include "ecc/CrcMsbFirst.h"
#include "ecc/EccHamming.h"
#include "Bch4TablePage.h"
#include "tests/FullDeviceJobs.h"

namespace e2e {
namespace {

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};
constexpr uint8_t kMain[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
constexpr uint8_t kMirror[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"

struct MPart {
    uint32_t start, length, size;
};
// "ALG_MBBS: Partition <n> Start/Length/Size" from partition 0.
void MbbsParts(Options& o, const std::vector<MPart>& parts)
{
    for (uint32_t i = 0; i < parts.size(); ++i) {
        const std::string k = "ALG_MBBS: Partition " + std::to_string(i);
        o[k + " Start"] = parts[i].start;
        o[k + " Length"] = parts[i].length;
        o[k + " Size"] = parts[i].size;
    }
}

class MultiStyleJobs : public SchemeJob {
protected:
    // Group partition 0-5 and skip partition 6-13 (6 data blocks) on the socket.
    void ExpectBch4Placement(const Bytes& image, int socket, const std::vector<uint32_t>& bad)
    {
        for (uint32_t i = 0; i < 6; ++i)
            if (!Listed(bad, i)) ExpectHolds(socket, i, image, i);
        const auto good = Good(6, 6, bad);
        for (uint32_t i = 0; i < 6; ++i)
            if (good[i] <= 13) ExpectHolds(socket, good[i], image, 6 + i);
        for (uint32_t b : bad) EXPECT_FALSE(touched[socket].count(b)) << "bad block " << b << " touched";
    }
};

// ---- Multi bad block scheme multi partition style (243) ----

TEST_F(MultiStyleJobs, MbbsKeepPlacePairsAndSkipOnEachSocket)
{
    StrictPages();
    const Bytes image = ImageMake(14, 243);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    // Keep place 0-3, pairs 4-7, skip 8-13 with 4 data blocks.
    MbbsParts(o, {{0, 4, 4}, {4, 4, 4}, {8, 4, 6}});
    const std::vector<Socket> sockets = {{1, {2}}, {2, {5}}, {3, {9}}, {4, {}}};
    const std::vector<std::string> ops = {"blankcheck", "program", "verify", "read"};
    const auto out = Run(243, image, o, sockets, ops, 16);
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, ops);
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        for (uint32_t i = 0; i < 4; ++i)
            if (!Listed(s.bad, i)) ExpectHolds(s.socket, i, image, i);
        // A pair with a bad block is left out whole.
        const bool pairBad = Listed(s.bad, 4) || Listed(s.bad, 5);
        for (uint32_t i = 4; i < 8; ++i) {
            if (i < 6 && pairBad) {
                if (!Listed(s.bad, i)) ExpectUnprogrammed(s.socket, i);
                continue;
            }
            ExpectHolds(s.socket, i, image, i);
        }
        // Skip: image blocks 8 to 13 move past bad blocks, none beyond the partition's End.
        const auto good = Good(8, 6, s.bad);
        for (uint32_t i = 0; i < 6; ++i)
            if (good[i] <= 13) ExpectHolds(s.socket, good[i], image, 8 + i);
        ExpectUnprogrammed(s.socket, 14);
    }
}


// ---- the same display name with the BCH-4 table (249) ----

using mbbs::Bch4TablePage;

// U-Boot in groups of 3 (0-5), a skip partition 6-13 with 6 data blocks.
Options Bch4Options()
{
    Options o;
    MbbsParts(o, {{0, 6, 6}, {6, 6, 8}});
    return o;
}

TEST_F(MultiStyleJobs, MbbsBch4ReadsEachSocketsTableBack)
{
    StrictPages();
    const Bytes image = ImageMake(14, 249);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o = Bch4Options();
    o["bad block detection"] = 1;
    // Blocks only the tables know; socket 3 has only a mirror, in 2046.
    const std::map<int, std::vector<uint32_t>> bad = {{1, {4}}, {2, {7}}, {3, {}}, {4, {2, 9}}};
    for (const auto& [s, list] : bad)
        Preload(s, s == 3 ? 2046 : 2047, 0, Bch4TablePage(list, s == 3 ? kMirror : kMain, 6));
    const std::vector<Socket> sockets = {{1}, {2}, {3}, {4}};
    const auto out = Run(249, image, o, sockets, kOps, 14);
    ASSERT_TRUE(RanThrough(out));
    for (const auto& [s, list] : bad) {
        SCOPED_TRACE("Skt" + std::to_string(s));
        ExpectPassed(out, s, kOps);
        EXPECT_EQ(Verdict(out, s)->bad_blocks, list);
        ExpectBch4Placement(image, s, list);
    }
    EXPECT_NE(out.debug.find("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut 1 BB-Table found\n"), std::string::npos);
}

TEST_F(MultiStyleJobs, MbbsBch4WritesTablesAndALaterJobCountsTheirVersion)
{
    // The table copies are image blocks 2046 and 2047: only an image that reaches them shows them.
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    Bytes image(size_t(kDevBlocks) * kBlock, 0xFF);
    const Bytes data = ImageMake(14, 2490);
    std::copy(data.begin(), data.end(), image.begin());
    JobStringsSet({{18, std::to_string(image.size())}});
    const std::vector<std::string> ops = {"erase", "program", "verify"};
    const std::vector<Socket> sockets = {{1, {2047}}, {2, {4, 7}}};
    auto check = [&](const nandhost::JobOutcome& out, uint8_t version) {
        ASSERT_TRUE(RanThrough(out));
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            ExpectPassed(out, s.socket, ops);
            ExpectBch4Placement(image, s.socket, s.bad);
            const uint32_t main = s.socket == 1 ? 2046 : 2047;
            ExpectPage(s.socket, main, 0, Bch4TablePage(s.bad, kMain, version));
            ExpectPage(s.socket, main - 1, 0, Bch4TablePage(s.bad, kMirror, version));
            EXPECT_FALSE(flags[s.socket][main][1] & sim::board::kPageProgrammed) << "only page 0 of a copy";
        }
    };
    const auto first = Run(249, image, Bch4Options(), sockets, ops, 14, {2044, 2045, 2046, 2047});
    {
        SCOPED_TRACE("fresh devices");
        check(first, 0xFF);
    }
    // The same devices without their factory marks: the tables know the bad blocks.
    const std::vector<Socket> unmarked = PrepareFromLastJob(sockets);
    Options again = Bch4Options();
    again["bad block detection"] = 1;
    const auto second = Run(249, image, again, unmarked, ops, 14, {2044, 2045, 2046, 2047});
    SCOPED_TRACE("on the first job's dumps");
    check(second, 0x00);
    for (const Socket& s : sockets) EXPECT_EQ(Verdict(second, s.socket)->bad_blocks, s.bad);
}

// ---- BBM ZIMG (75) ----

// The spare area of a generated page: per sector the code of its bytes with every 32-bit word
// reversed, A F M, and the parities of its halves.
void ZimgSpare(Bytes& page)
{
    for (uint32_t s = 0; s < 4; ++s) {
        Bytes rev(&page[512 * s], &page[512 * s + 512]);
        for (uint32_t k = 0; k < 512; k += 4) std::reverse(rev.begin() + k, rev.begin() + k + 4);
        uint8_t* c = &page[2048 + 16 * s];
        zimg::stm_ecc_gen(rev.data(), c);
        c[3] = 0x41;
        c[4] = 0x46;
        c[5] = 0x4D;
        uint32_t lo = 0, hi = 0;
        for (uint32_t k = 0; k < 256; ++k) {
            lo += uint32_t(__builtin_popcount(rev[k]));
            hi += uint32_t(__builtin_popcount(rev[256 + k]));
        }
        c[6] = uint8_t((lo & 1) | (hi & 1) << 1);
    }
}

Bytes ZimgTablePage(const std::vector<uint32_t>& bad, const uint8_t* sig)
{
    Bytes p(kPage, 0xFF);
    for (uint32_t b : bad) p[b / 4] = uint8_t(p[b / 4] & ~(3u << (2 * (b % 4))));
    ZimgSpare(p);
    std::copy(sig, sig + 4, &p[2056]);
    p[2060] = 0x01;
    return p;
}

// Page `page` of a head: version, the entries, the CRC in the last word.
Bytes ZimgHeadPage(uint32_t version, const std::vector<uint32_t>& entries, uint32_t page)
{
    std::vector<uint32_t> w(32768, 0);
    w[0] = version;
    for (size_t k = 0; k < entries.size(); ++k) w[1 + k] = entries[k];
    w[32767] = zimg::crc32word(w.data(), 32767 * 4);
    Bytes p(kPage, 0xFF);
    for (uint32_t k = 0; k < 512; ++k) bbm::PutLE32(&p[4 * k], w[512 * page + k]);
    ZimgSpare(p);
    return p;
}

TEST_F(MultiStyleJobs, ZimgWritesTablesAndHeadsAndALaterJobReadsTheTablesBack)
{
    StrictPages();
    const Bytes image = ImageMake(16, 75);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 3, 2}, {4, 9, 4}, {10, 15, 4}});
    // The generated pages carry their code in spare byte 0, where the engine would look for a
    // bad-block mark in the image data.
    o["Check BB Marker In DataFile"] = 0;
    o["ZIMG: SwVersion"] = 7;
    o["ZIMG: TotalBlocks"] = 1;
    const std::vector<Socket> sockets = {{1, {5}}, {2, {2047}}, {3, {}}, {4, {11}}};
    const std::vector<uint32_t> tableArea = {2044, 2045, 2046, 2047};
    auto check = [&](const nandhost::JobOutcome& out) {
        ASSERT_TRUE(RanThrough(out));
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            ExpectPassed(out, s.socket, kOps);
            for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b;
            const auto p1 = Good(0, 2, s.bad);
            for (uint32_t i = 0; i < 2; ++i) ExpectHolds(s.socket, p1[i], image, i);
            for (uint32_t start : {4u, 10u}) {
                const auto blocks = Good(start, 4, s.bad);
                ExpectHolds(s.socket, blocks[3], image, start + 3);
                const std::vector<uint32_t> entries = {blocks[3] - blocks[0]};
                for (uint32_t h = 0; h < 3; ++h)
                    for (uint32_t p : {0u, 1u, 63u}) ExpectPage(s.socket, blocks[h], p, ZimgHeadPage(7, entries, p));
            }
            const uint32_t main = s.socket == 2 ? 2046 : 2047;
            ExpectPage(s.socket, main, 0, ZimgTablePage(s.bad, kMain));
            ExpectPage(s.socket, main - 1, 0, ZimgTablePage(s.bad, kMirror));
        }
    };
    const auto first = Run(75, image, o, sockets, kOps, 16, tableArea);
    {
        SCOPED_TRACE("fresh devices");
        check(first);
        EXPECT_TRUE(LogHas(first, "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 2047 "));
    }
    const std::vector<Socket> unmarked = PrepareFromLastJob(sockets);
    o["bad block detection"] = 1;
    o["Debug Messages in Eventlog"] = 2;
    const auto second = Run(75, image, o, unmarked, kOps, 16, tableArea);
    SCOPED_TRACE("on the first job's dumps");
    check(second);
    for (const Socket& s : sockets) EXPECT_EQ(Verdict(second, s.socket)->bad_blocks, s.bad);
    EXPECT_TRUE(LogHas(second, "BB-Signature found in device: 2  block: 2046  index: 1"));
}

}  // namespace
}  // namespace e2e
