// Whole jobs of the i.MX table schemes: the i.MX NFC Hamming tables (173 in the image's last
// block, 270 on four reserved blocks with a mirror, read back by a later job) and the i.MX51 skip
// scheme's BCH-coded table pair, with every device page programmed at most once between erases.
#include "ecc/EccBch4.h"
#include "ecc/EccHammingSpare.h"
#include "tests/FullDeviceJobs.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

constexpr uint8_t kMainSig[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
constexpr uint8_t kMirrorSig[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"

// Clears the codes of the bad blocks in the table bytes from page byte 0.
void Codes(Bytes& p, const std::vector<uint32_t>& bad)
{
    for (uint32_t b : bad) p[b / 4] = uint8_t(p[b / 4] & ~(3u << (2 * (b % 4))));
}

// An i.MX NFC table page: codes in bytes 0-511, signature, 0x01, 0xFF at 512 and the two code
// words at 518; the other bytes from `base`.
Bytes ImxNfcPage(Bytes p, const std::vector<uint32_t>& bad, const uint8_t* sig)
{
    std::fill(p.begin(), p.begin() + 512, 0xFF);
    Codes(p, bad);
    std::copy(sig, sig + 4, &p[512]);
    p[516] = 0x01;
    p[517] = 0xFF;
    const uint32_t w = imx_nfc::make_ecc_512byte(&p[0]), s = imx_nfc::make_ecc_3byte(&p[512]);
    const uint8_t words[5] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(s), uint8_t(s >> 8)};
    std::copy(words, words + 5, &p[518]);
    return p;
}

class ImxTableJobs : public SchemeJob {
protected:
    // Only page 0 of the block was programmed.
    void ExpectOnlyPage0(int socket, uint32_t block)
    {
        for (uint32_t p = 1; p < kPages; ++p)
            if (flags[socket][block][p] & sim::board::kPageProgrammed) {
                ADD_FAILURE() << "Skt" << socket << " block " << block << " page " << p << " was programmed";
                return;
            }
    }
};

TEST_F(ImxTableJobs, Imx27TablePairOnTheReservedBlocksAndALaterJobReadsItBack)
{
    StrictPages();
    const Bytes image = ImageMake(6, 270);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options options;
    PartitionKeys(options, "QMP", 1, 16, {{0, 5, 4}});
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {2047}}, {4, {1, 2046}}};
    const std::map<int, std::pair<uint32_t, uint32_t>> tables = {
        {1, {2047, 2046}}, {2, {2047, 2046}}, {3, {2046, 2045}}, {4, {2047, 2045}}};
    const std::vector<std::string> ops = {"erase", "program", "verify", "read"};

    auto check = [&](const nandhost::JobOutcome& out, const char* job) {
        SCOPED_TRACE(job);
        ASSERT_TRUE(RanThrough(out));
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            ExpectPassed(out, s.socket, ops);
            EXPECT_EQ(Verdict(out, s.socket)->bad_blocks, s.bad) << "the scheme's list after power-up";
            const auto good = Good(0, 4, s.bad);
            for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s.socket, good[i], image, i);
            const auto [mainBlock, mirrorBlock] = tables.at(s.socket);
            const Bytes erased(kPage, 0xFF);
            ExpectPage(s.socket, mainBlock, 0, ImxNfcPage(erased, s.bad, kMainSig));
            ExpectPage(s.socket, mirrorBlock, 0, ImxNfcPage(erased, s.bad, kMirrorSig));
            ExpectOnlyPage0(s.socket, mainBlock);
            ExpectOnlyPage0(s.socket, mirrorBlock);
            ExpectUnprogrammed(s.socket, 2044);
            for (uint32_t b : s.bad)
                EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        }
    };
    const std::vector<uint32_t> area = {2044, 2045, 2046, 2047};
    const auto first = Run(270, image, options, sockets, ops, 8, area);
    check(first, "first job: factory marks");
    EXPECT_TRUE(LogHas(first, "SKT:3 BBT[0] mapped 2047 --> 2046, BBT[1] mapped 2046 --> 2045"));

    // The same devices without their factory marks: only the tables know the bad blocks now.
    const std::vector<Socket> unmarked = PrepareFromLastJob(sockets);
    Options again = options;
    again["bad block detection"] = 1;
    again["Debug Messages in Eventlog"] = 2;
    const auto second = Run(270, image, again, unmarked, ops, 8, area);
    check(second, "second job: the tables");
    EXPECT_TRUE(LogHas(second, "BB-Signature found in device: 2  block: 2046  index: 2"));
    EXPECT_FALSE(LogHas(second, "Fresh and Reprogram devices are mixed"));
}

TEST_F(ImxTableJobs, ImxEccTablePageFromTheImagesLastBlock)
{
    // The table page is the image's page 0 of the last block: the image reaches the device end.
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    Bytes image(size_t(kDevBlocks) * kBlock, 0xFF);
    const Bytes low = ImageMake(4, 173), high = ImageMake(8, 1730);
    std::copy(low.begin(), low.end(), image.begin());
    std::copy(high.begin(), high.end(), image.begin() + size_t(2040) * kBlock);
    uint8_t* placeholder = PageOf(image, 2047, 0);
    const uint8_t head[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::copy(head, head + 6, placeholder + 512);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options options;
    PartitionKeys(options, "QMP", 1, 16, {{0, 5, 4}, {2040, 2047, 8}});
    // Socket 3's last block is bad: the table partition, all of it data, has no room for it.
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {2047}}, {4, {1, 3}}};
    const std::vector<std::string> ops = {"erase", "program", "verify"};
    const std::vector<uint32_t> area = {2040, 2041, 2046, 2047};
    const auto out = Run(173, image, options, sockets, ops, 8, area);
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        if (s.socket == 3) {
            EXPECT_TRUE(Verdict(out, 3)->failed);
            for (uint32_t b = 0; b < 8; ++b) ExpectUnprogrammed(3, b);
            for (uint32_t b : area) ExpectUnprogrammed(3, b);
            continue;
        }
        ExpectPassed(out, s.socket, ops);
        const auto good = Good(0, 4, s.bad);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s.socket, good[i], image, i);
        for (uint32_t b : {2040u, 2041u, 2046u}) ExpectHolds(s.socket, b, image, b);
        const Bytes page0(placeholder, placeholder + kPage);
        ExpectPage(s.socket, 2047, 0, ImxNfcPage(page0, s.bad, kMainSig));
        for (uint32_t p = 1; p < kPages; ++p)
            ExpectPage(s.socket, 2047, p, Bytes(PageOf(image, 2047, p), PageOf(image, 2047, p) + kPage));
    }
    EXPECT_TRUE(LogHas(out, "Not enough blocks in partition 1 on DUT3"));
    EXPECT_TRUE(LogHas(out, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2047 "));
}

TEST_F(ImxTableJobs, Imx51SkipWithTheBchCodedTablePair)
{
    // The table pair lies in the device's last two blocks, which the image reaches.
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    Bytes image(size_t(kDevBlocks) * kBlock, 0xFF);
    const Bytes low = ImageMake(4, 197), high = ImageMake(2, 1970);
    std::copy(low.begin(), low.end(), image.begin());
    std::copy(high.begin(), high.end(), image.begin() + size_t(2046) * kBlock);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options options;
    options["SMP Partition Number"] = 1;
    options["SMP Partition 1 Start"] = 0;
    options["SMP Partition 1 End"] = 8 * kMainBlock - 1;
    options["SMP Partition 1 Length"] = 4 * kMainBlock;
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {2040}}, {4, {1, 3}}};
    const std::vector<std::string> ops = {"erase", "program", "verify"};
    const auto out = Run(197, image, options, sockets, ops, 8, {2046, 2047});
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, ops);
        const auto good = Good(0, 4, s.bad);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s.socket, good[i], image, i);
        for (uint32_t block : {2046u, 2047u}) {
            Bytes t(kPage, 0xFF);
            Codes(t, s.bad);
            std::copy(block == 2047 ? kMainSig : kMirrorSig, (block == 2047 ? kMainSig : kMirrorSig) + 4,
                      &t[512]);
            t[516] = 0x01;
            imx51_2k::ECC_Skip_iMX51_8BYTE(&t[0], &t[520]);
            ExpectPage(s.socket, block, 0, t);
            for (uint32_t p : {1u, 63u})
                ExpectPage(s.socket, block, p,
                           Bytes(PageOf(image, block, p), PageOf(image, block, p) + kPage));
        }
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
    }
}

}  // namespace
}  // namespace e2e
