// Whole jobs of the table schemes with the NFC Reed-Solomon spare code: the tables each socket's
// device gets, the image blocks around each socket's bad blocks, the bad blocks that the scheme's
// own power-up style finds, and every device page programmed at most once between erases.
#include "tests/schemes/SchemeJobsSupport.h"
#include "ecc/EccNfcRs.h"
#include "tests/FullDeviceJobs.h"

namespace e2e {
namespace {

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};
constexpr uint8_t kMain[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
constexpr uint8_t kMirror[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"

// A table page in the controller's sector layout: the codes of the bad blocks (block b at page
// byte b / 4 + 16 per 2048 blocks), the signature with its version at 512, and the code of each of
// the first `sectors` sectors in its tail.
Bytes SectorTablePage(const std::vector<uint32_t>& bad, const uint8_t* sig, uint8_t version, uint32_t sectors)
{
    Bytes p(kPage, 0xFF);
    for (uint32_t b : bad) {
        const uint32_t at = b / 4 + 16 * (b / 2048);
        p[at] = uint8_t(p[at] & ~(3u << (2 * (b % 4))));
    }
    std::copy(sig, sig + 4, &p[512]);
    p[516] = version;
    for (uint32_t s = 0; s < sectors; ++s) NfcRsCode(&p[528 * s], &p[528 * s + 519]);
    return p;
}

class NfcTableJobs : public SchemeJob {
protected:
    // A page of 0xFF with 00 at the given bytes.
    static Bytes Marked(std::initializer_list<uint32_t> columns)
    {
        Bytes p(kPage, 0xFF);
        for (uint32_t c : columns) p[c] = 0x00;
        return p;
    }
    static const std::vector<sim::host::FailReport>* PowerUpReports(const nandhost::JobOutcome& out)
    {
        for (const auto& op : out.ops)
            if (op.op == "powerup") return &op.reports;
        return nullptr;
    }
};

// ---- Generic MPF NFC BBT ECC (220): the main table ahead of the image, coded in all four sectors ----

TEST_F(NfcTableJobs, GmpfNfcBbtEccWritesEachSocketsMainTable)
{
    StrictPages();
    const Bytes image = ImageMake(6, 220);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 5, 4}, {2044, 2047, 2}});
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {2047}}, {4, {1, 3}}};
    const auto out = Run(220, image, o, sockets, kOps, 8, {2044, 2045, 2046, 2047});
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, kOps);
        const auto good = Good(0, 4, s.bad);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s.socket, good[i], image, i);
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        const uint32_t main = s.socket == 3 ? 2046 : 2047;
        ExpectPage(s.socket, main, 0, SectorTablePage(s.bad, kMain, 0x01, 4));
        ExpectUnprogrammed(s.socket, 2045);
    }
    EXPECT_TRUE(LogHas(out, "Mapped socket: 3  BB/PP-table blocks to: 2046 "));
    EXPECT_TRUE(LogHas(out, "BBMgr_GMPF_NFC_BBT_ECC was built on "));
}

// ---- Multi-Partition w NFC an BBT (160): the table in page 0 of the table partition's blocks ----

TEST_F(NfcTableJobs, LinBbtPutsTheTableInPageZeroOfTheTablePartition)
{
    StrictPages();
    BadBlocksAsZeros();  // the scheme's descriptor wants spare bytes 0 and 53 marked
    Bytes image = ImageMake(12, 160);
    // Only data blocks carry data; page 0 of the table partition's blocks is the scheme's. (The
    // partitions leave no gap: a read translates every image block, and one no partition maps
    // raises 40.)
    for (uint32_t b : {4u, 5u, 6u, 7u, 10u, 11u}) std::fill_n(PageOf(image, b, 0), kBlock, 0xFF);
    for (uint32_t b : {8u, 9u}) std::fill_n(PageOf(image, b, 0), kPage, 0xFF);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 7, 4}, {8, 11, 2}});
    const std::vector<Socket> sockets = {{1, {2}}, {2, {8}}, {3, {}}, {4, {0}}};
    const auto out = Run(160, image, o, sockets, kOps, 12);
    ASSERT_TRUE(RanThrough(out));
    EXPECT_TRUE(LogHas(out, "Block 0 is bad on Skt4"));
    for (const Socket& s : sockets) {
        if (s.socket == 4) continue;
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, kOps);
        Bytes want = image;  // the socket's table in page 0 of image blocks 8 and 9
        const Bytes table = SectorTablePage(s.bad, kMain, 0x01, 1);
        for (uint32_t b : {8u, 9u}) std::copy(table.begin(), table.end(), PageOf(want, b, 0));
        const auto low = Good(0, 4, s.bad);
        const auto high = Good(8, 2, s.bad);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s.socket, low[i], want, i);
        for (uint32_t i = 0; i < 2; ++i) ExpectHolds(s.socket, high[i], want, 8 + i);
        for (uint32_t b : {5u, 6u, 7u, 11u})
            if (!Listed(s.bad, b) && !Listed(low, b) && !Listed(high, b)) ExpectUnprogrammed(s.socket, b);
    }
}

// ---- Multiple Partition Uboot (184): its own page check finds blocks marked at 512, 517 and 2048 ----

TEST_F(NfcTableJobs, MpfUbootPageCheckFindsThreeByteMarks)
{
    StrictPages();
    const Bytes image = ImageMake(12, 184);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 5, 4}, {6, 11, 4}});
    o["bad block detection"] = 1;
    Preload(1, 3, 0, Marked({512, 517, 2048}));  // bad
    Preload(2, 7, 0, Marked({512, 2048}));       // 0xFF at 517: good
    Preload(4, 2044, 0, Marked({512, 517, 2048}));
    const std::vector<Socket> sockets = {{1}, {2}, {3}, {4}};
    const auto out = Run(184, image, o, sockets, kOps, 12);
    ASSERT_TRUE(RanThrough(out));
    const std::map<int, std::vector<uint32_t>> bad = {{1, {3}}, {2, {}}, {3, {}}};
    for (const auto& [s, list] : bad) {
        SCOPED_TRACE("Skt" + std::to_string(s));
        ExpectPassed(out, s, kOps);
        EXPECT_EQ(Verdict(out, s)->bad_blocks, list);
        const auto low = Good(0, 4, list);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s, low[i], image, i);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s, 6 + i, image, 6 + i);
    }
    EXPECT_TRUE(LogHas(out, "Device failed due to bad block in table area: skt:0 blkNum:2044"));
    const auto* reports = PowerUpReports(out);
    ASSERT_NE(reports, nullptr);
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_EQ(int((*reports)[0].op), 7);
    EXPECT_EQ((*reports)[0].mask, 0x1);
    EXPECT_TRUE(Verdict(out, 4)->failed);
}

// ---- Generic MPF NFC IMX25 BBT (252): old tables on the devices replace the factory marks ----

TEST_F(NfcTableJobs, GmpfNfcImx25ReadsTheOldTablesBack)
{
    StrictPages();
    const Bytes image = ImageMake(6, 252);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 5, 4}, {2040, 2047, 1}});
    o["bad block detection"] = 1;
    // Blocks only the tables know: no factory mark on any of them.
    const std::map<int, std::vector<uint32_t>> bad = {{1, {2}}, {2, {}}, {3, {4}}, {4, {1, 3}}};
    for (const auto& [s, list] : bad) Preload(s, s == 3 ? 2045 : 2047, 0, SectorTablePage(list, kMain, 0x01, 1));
    const std::vector<Socket> sockets = {{1}, {2}, {3}, {4}};
    const auto out = Run(252, image, o, sockets, kOps, 8);
    ASSERT_TRUE(RanThrough(out));
    for (const auto& [s, list] : bad) {
        SCOPED_TRACE("Skt" + std::to_string(s));
        ExpectPassed(out, s, kOps);
        EXPECT_EQ(Verdict(out, s)->bad_blocks, list);
        const auto good = Good(0, 4, list);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s, good[i], image, i);
        for (uint32_t b : list) EXPECT_FALSE(touched[s].count(b)) << "bad block " << b << " touched";
    }
    EXPECT_NE(out.debug.find("BB-Signature found in device: 3  block: 2045  index: 1\n"), std::string::npos);
    EXPECT_FALSE(LogHas(out, "Fresh and Reprogram devices are mixed"));
}

// ---- 252 and 184 over the whole device: the table pages in the last two blocks ----

TEST_F(NfcTableJobs, TablePagesInTheLastBlocks)
{
    // Neither scheme programs its table blocks ahead of the image: only an image that reaches the
    // last device blocks shows the pages.
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    Bytes image(size_t(kDevBlocks) * kBlock, 0xFF);
    const Bytes data = ImageMake(4, 25);
    std::copy(data.begin(), data.end(), image.begin());
    JobStringsSet({{18, std::to_string(image.size())}});
    const std::vector<std::string> ops = {"erase", "program", "verify"};
    {
        SCOPED_TRACE("252");
        Options o;
        PartitionKeys(o, "QMP", 1, 16, {{0, 5, 4}, {2040, 2047, 1}});
        const std::vector<Socket> sockets = {{1, {2047, 2046}}, {2, {5}}};
        const auto out = Run(252, image, o, sockets, ops, 4, {2042, 2043, 2044, 2045, 2046, 2047});
        ASSERT_TRUE(RanThrough(out));
        ExpectPassed(out, 1, ops);
        ExpectPassed(out, 2, ops);
        // Socket 1: image blocks 2047 and 2046 (the tables) in 2045 and 2044.
        ExpectPage(1, 2045, 0, SectorTablePage({2046, 2047}, kMain, 0x01, 1));
        ExpectPage(1, 2044, 0, SectorTablePage({2046, 2047}, kMirror, 0x01, 1));
        ExpectPage(2, 2047, 0, SectorTablePage({5}, kMain, 0x01, 1));
        ExpectPage(2, 2047, 3, Bytes(kPage, 0xFF));
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(2, i, image, i);
        EXPECT_NE(out.debug.find("Mapped socket: 1  BB/PP-table 2047 blocks to: 2045 \n"), std::string::npos);
    }
    {
        SCOPED_TRACE("184");
        Options o;
        PartitionKeys(o, "QMP", 1, 16, {{0, 5, 4}});
        const std::vector<Socket> sockets = {{1, {2}}, {2, {}}};
        const auto out = Run(184, image, o, sockets, ops, 4, {2046, 2047});
        ASSERT_TRUE(RanThrough(out));
        for (const Socket& s : sockets) {
            ExpectPassed(out, s.socket, ops);
            for (uint32_t b : {2046u, 2047u}) {
                Bytes want(kPage, 0xFF);  // the table in the controller's sector order
                for (uint32_t x : s.bad) want[x / 4] = uint8_t(want[x / 4] & ~(3u << (2 * (x % 4))));
                std::copy(b == 2047 ? kMain : kMirror, (b == 2047 ? kMain : kMirror) + 4, &want[512]);
                want[516] = 0x00;
                for (uint32_t k = 0; k < 4; ++k) NfcRsCode(&want[528 * k], &want[528 * k + 519]);
                ExpectPage(s.socket, b, 0, want);
                ExpectPage(s.socket, b, 5, Bytes(kPage, 0xFF));
            }
        }
    }
}

}  // namespace
}  // namespace e2e
