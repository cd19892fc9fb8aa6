// Whole jobs of the i.MX28 boot scheme (281): an image with an FCB and a DBBT page, each socket's
// DBBT header and list pages in the four DBBT blocks, bad boot-area blocks left out in place, and a
// second job on the devices the first left, whose DBBTs name the bad blocks instead of the factory
// marks; every device page programmed at most once between erases.
#include "E2eSupport.h"
#include "bbm/ByteOrder.h"
#include "ecc/EccImx28Boot.h"

namespace e2e {
namespace {

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};

// The controller's BCH layout: the parity of data block j (block 0 with the 10 metadata bytes) at
// 522 + 525 j.
void Encode(Bytes& p)
{
    for (uint32_t j = 0; j < 4; ++j) imx28_bbt::BCH_8bits_m13(&p[10 + 525 * j], &p[522 + 525 * j], int(512 * j));
}

// The DBBT header page of a socket: the image's DBBT page with N, the page count, the checksum of
// bytes 14-521 and the parity.
Bytes HeaderPage(const uint8_t* imagePage, const std::vector<uint32_t>& bad)
{
    Bytes p(imagePage, imagePage + kPage);
    bbm::PutLE32(&p[22], uint32_t(bad.size()));
    bbm::PutLE32(&p[26], uint32_t(bad.size() / 512 + 1));
    uint32_t sum = 0;
    for (uint32_t i = 14; i < 522; ++i) sum += p[i];
    bbm::PutLE32(&p[10], ~sum);
    Encode(p);
    return p;
}

// The DBBT list page: 00, nine FF, N at 14, the blocks from 18, FF at the first spare byte, parity.
Bytes ListPage(const std::vector<uint32_t>& bad)
{
    Bytes p(kPage, 0x00);
    std::fill(&p[1], &p[10], 0xFF);
    bbm::PutLE32(&p[14], uint32_t(bad.size()));
    for (size_t i = 0; i < bad.size(); ++i) bbm::PutLE32(&p[18 + 4 * i], bad[i]);
    p[kMain] = 0xFF;
    Encode(p);
    return p;
}

class Imx28Jobs : public SchemeJob {};

TEST_F(Imx28Jobs, DbbtPerSocketAndALaterJobReadsItBack)
{
    StrictPages();
    Bytes image = ImageMake(12, 281);
    // The FCB in block 0, page 0: checksum of bytes 16-523 at 12, a parity byte per FCB byte at 524.
    uint8_t* fcb = PageOf(image, 0, 0);
    uint32_t sum = 0;
    for (uint32_t i = 16; i < 524; ++i) sum += fcb[i];
    bbm::PutLE32(&fcb[12], ~sum);
    imx28_bbt::FcbParity(&fcb[12], &fcb[524], 512);
    std::copy_n("DBBT", 4, PageOf(image, 4, 0) + 14);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 3, 4}, {4, 7, 4}, {8, 11, 3}});
    o["iMX DBBT Create?"] = 1;
    // Bad blocks in the FCB copies, in the DBBT copies and in the firmware partition.
    const std::vector<Socket> sockets = {{1, {2}}, {2, {6}}, {3, {9}}, {4, {}}};

    auto check = [&](const nandhost::JobOutcome& out, const char* job) {
        SCOPED_TRACE(job);
        ASSERT_TRUE(RanThrough(out));
        EXPECT_TRUE(LogHas(out, "FCB  Blk:0 P:0 S:840 ECC-SED: recalculated & Verified with image."));
        EXPECT_FALSE(LogHas(out, "Fresh and Reprogram devices are mixed"));
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            ExpectPassed(out, s.socket, kOps);
            EXPECT_EQ(Verdict(out, s.socket)->bad_blocks, s.bad);
            Bytes want = image;
            const Bytes header = HeaderPage(PageOf(image, 4, 0), s.bad), list = ListPage(s.bad);
            for (uint32_t b = 4; b < 8; ++b) {
                std::copy(header.begin(), header.end(), PageOf(want, b, 0));
                std::copy(list.begin(), list.end(), PageOf(want, b, 4));
            }
            for (uint32_t b = 0; b < 8; ++b)  // the boot area in place
                if (!Listed(s.bad, b)) ExpectHolds(s.socket, b, want, b);
            const auto fw = Good(8, 3, s.bad);
            for (uint32_t i = 0; i < 3; ++i) ExpectHolds(s.socket, fw[i], want, 8 + i);
            for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        }
    };

    const auto first = Run(281, image, o, sockets, kOps, 12);
    check(first, "fresh devices");
    EXPECT_TRUE(LogHas(first, "PageDataGet-Device bad block igored DUT 1 block: 2"));

    // The same devices again, their factory marks gone: only the DBBTs know the bad blocks.
    const std::vector<Socket> unmarked = PrepareFromLastJob(sockets);
    o["bad block detection"] = 2;
    const auto again = Run(281, image, o, unmarked, kOps, 12);
    check(again, "reprogrammed devices");
    EXPECT_TRUE(LogHas(again, "DBBT-Table found in Dut: 3  indx: 4  BB Count: 1"));
}

}  // namespace
}  // namespace e2e
