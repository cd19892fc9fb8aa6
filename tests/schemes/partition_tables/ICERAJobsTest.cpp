// Whole jobs of the ICERA header-copy schemes and the L5000 scheme: the header and bitmap pages
// each socket's device gets, the boot copies and file-system blocks around its bad blocks, a later
// job that takes the bad blocks from the bitmaps instead of the factory marks, and the L5000 run
// of four bad blocks that fails a socket. Every device page is programmed at most once between
// erases.
#include "bbm/ByteOrder.h"
#include "ecc/Checksums.h"
#include "ecc/EccBch4.h"
#include "ecc/EccHammingSpare.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};
constexpr uint32_t kHeaderCopies = 4;
constexpr uint32_t kJobBlocks = 24;  // the device less "BB: max allowed"

class IceraJobs : public SchemeJob {
protected:
    // Page 0 of header block n as the socket's device holds it: the image's page with the device
    // size, n, the boot copies' device blocks (and, for ID 240, the last block of the fourth), the
    // checksum and the codes.
    static Bytes HeaderPage(uint32_t id, Bytes page, uint32_t n, const std::vector<uint32_t>& bad)
    {
        const auto boot = Good(4, 5, bad);
        bbm::PutLE32(&page[16], kDevBlocks);
        bbm::PutLE32(&page[20], n);
        for (uint32_t c = 0; c < 4; ++c) bbm::PutLE32(&page[24 + 4 * c], boot[c]);
        if (id == 240) bbm::PutLE32(&page[56], boot[3]);
        bbm::PutLE32(&page[0], icera::CalculateChecksumI4(&page[4], 56));
        Codes(id, page);
        return page;
    }
    static Bytes BitmapPage(uint32_t id, const std::vector<uint32_t>& bad)
    {
        Bytes page(kPage, 0xFF);
        std::fill(page.begin(), page.begin() + kMain, 0);
        for (uint32_t b : bad) page[b / 8] = uint8_t(page[b / 8] | (1u << (b % 8)));
        Codes(id, page);
        return page;
    }
    static void Codes(uint32_t id, Bytes& page)
    {
        if (id == 240) {
            icera::Calculate4bitECC(page.data(), kPage, kMain);
            return;
        }
        for (uint32_t f = 0; f < 4; ++f) {
            uint8_t* field = &page[kMain + 8 + 16 * f];
            field[0] = field[1] = 0;
            bbm::PutLE16(field, icera::mphalnand_ECCCalculate(&page[528 * f], 528));
        }
    }
    void ExpectPage(int socket, uint32_t block, uint32_t page, const Bytes& want)
    {
        ASSERT_TRUE(dev[socket].count(block));
        const uint8_t* got = &dev[socket][block][size_t(page) * kPage];
        const auto diff = std::mismatch(want.begin(), want.end(), got);
        EXPECT_EQ(diff.first, want.end()) << "Skt" << socket << " block " << block << " page " << page
                                          << " byte " << (diff.first - want.begin());
        EXPECT_TRUE(flags[socket][block][page] & sim::board::kPageVerified);
    }
};

TEST_F(IceraJobs, HeadersAndBitmapsAndALaterJobSkipsWhatOnlyTheBitmapsKnow)
{
    for (uint32_t id : {152u, 240u}) {
        SCOPED_TRACE(id);
        StrictPages();
        const Bytes image = ImageMake(kJobBlocks, id);
        JobStringsSet({{18, std::to_string(image.size())}});
        const std::vector<Socket> sockets = {{1, {5}}, {2, {}}, {3, {18}}, {4, {9, 20}}};
        Options o = {{"BB: max allowed", kDevBlocks - kJobBlocks}};

        auto check = [&](const nandhost::JobOutcome& out, const char* job) {
            SCOPED_TRACE(job);
            ASSERT_TRUE(RanThrough(out));
            for (const Socket& s : sockets) {
                SCOPED_TRACE("Skt" + std::to_string(s.socket));
                ExpectPassed(out, s.socket, kOps);
                EXPECT_EQ(Verdict(out, s.socket)->bad_blocks, s.bad);
                for (uint32_t n = 0; n < kHeaderCopies; ++n) {
                    const uint8_t* img = &image[size_t(n) * kBlock];
                    ExpectPage(s.socket, n, 0, HeaderPage(id, Bytes(img, img + kPage), n, s.bad));
                    ExpectPage(s.socket, n, 1, BitmapPage(id, s.bad));
                }
                const auto boot = Good(4, 4, s.bad);
                for (uint32_t c = 0; c < 4; ++c) ExpectHolds(s.socket, boot[c], image, 4 + c);
                const auto fs = Good(16, 8, s.bad);
                for (uint32_t i = 0; i < 8; ++i) ExpectHolds(s.socket, fs[i], image, 16 + i);
                for (uint32_t b : s.bad)
                    EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
                // The boot area's spare blocks take no image block.
                for (uint32_t b = 9; b < 16; ++b) ExpectUnprogrammed(s.socket, b);
            }
        };

        const auto first = Run(id, image, o, sockets, kOps, 26);
        check(first, "first job: factory marks");

        // The same devices without their factory marks: only the bitmaps know the bad blocks now.
        const std::vector<Socket> unmarked = PrepareFromLastJob(sockets);
        Options again = o;
        again["bad block detection"] = 2;
        const auto second = Run(id, image, again, unmarked, kOps, 26);
        check(second, "second job: the bitmaps");
        EXPECT_FALSE(LogHas(second, "BB mark style As error met"));
        Prepare(nullptr);
    }
}

TEST_F(IceraJobs, L5000FourBadBlocksInARowFailASocket)
{
    StrictPages();
    const Bytes image = ImageMake(10, 117);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    PartitionKeys(o, "SMP", 1, 16, {{0, 9, 8}});
    const std::vector<Socket> sockets = {{1, {}}, {2, {3, 4, 5, 6}}, {3, {2}}};
    const auto out = Run(117, image, o, sockets, kOps, 12);
    ASSERT_TRUE(RanThrough(out));
    EXPECT_TRUE(LogHas(out, "There are 4 bad blocks straight on SKT 2 "));
    ASSERT_NE(Verdict(out, 2), nullptr);
    EXPECT_TRUE(Verdict(out, 2)->failed);
    for (int s : {1, 3}) {
        SCOPED_TRACE(s);
        ExpectPassed(out, s, kOps);
        const auto good = Good(0, 8, sockets[size_t(s - 1)].bad);
        for (uint32_t i = 0; i < 8; ++i) ExpectHolds(s, good[i], image, i);
    }
    ExpectUnprogrammed(1, 8);  // the partition's reserve
    ExpectUnprogrammed(2, 0);  // the failed socket takes nothing
}

}  // namespace
}  // namespace e2e
