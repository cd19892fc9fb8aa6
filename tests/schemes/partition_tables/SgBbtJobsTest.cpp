// Whole jobs of the schemes that write the SG bad-block table into the two highest good blocks
// (linear skip, QMP partitions) and the BTSS records into block 0. The SG tables sit in logical
// blocks D - 1 and D - 2, so their jobs take a whole-device image. The SG schemes read factory
// marks at spare byte 48, so their devices come preloaded with marks there. Every device page is
// programmed at most once between erases.
#include "tests/schemes/SchemeJobsSupport.h"
#include "bbm/ByteOrder.h"
#include "ecc/BchSector512.h"
#include "ecc/CrcMsbFirst.h"
#include "ecc/EccHammingSpare.h"
#include "tests/FullDeviceJobs.h"

namespace e2e {
namespace {

constexpr uint32_t kSgMark = kMain + 48;
const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};

// The header page (copy 0 or 1) and the bitmap page of a socket with these bad blocks.
Bytes SgPage(bool bitmap, uint32_t copy, const std::vector<uint32_t>& bad)
{
    Bytes p(kPage, 0xFF);
    if (bitmap) {
        for (uint32_t b : bad) p[b / 4] = uint8_t(p[b / 4] & ~(3u << (2 * (b % 4))));
    } else {
        std::fill(p.begin(), p.begin() + 31, 0);
        std::copy_n("BBT", 3, p.begin());
        bbm::PutLE32(&p[8], copy);
        bbm::PutLE32(&p[12], 0x200);
        bbm::PutLE32(&p[16], uint32_t(bad.size()));
    }
    uint16_t code[8];
    sg_bbt::NAND_m_Ecc1Calculate(p.data(), code, kMain);
    for (uint32_t c = 0; c < 8; ++c) bbm::PutLE16(&p[kMain + 2 * c], code[c]);
    return p;
}

class SgJobs : public SchemeJob {
protected:
    const Bytes* m_image = nullptr;
    // Pages `from` to 63 of the device block hold the image block's pages.
    void ExpectImagePages(int socket, uint32_t device, const Bytes& image, uint32_t img, uint32_t from)
    {
        ASSERT_TRUE(dev[socket].count(device)) << device;
        const Bytes& d = dev[socket][device];
        for (uint32_t p = from; p < kPages; ++p) {
            const uint8_t* want = &image[(size_t(img) * kPages + p) * kPage];
            EXPECT_TRUE(std::equal(want, want + kPage, &d[size_t(p) * kPage]))
                << "Skt" << socket << " block " << device << " page " << p;
        }
    }
    // Both table copies of every socket in its two highest good blocks.
    void ExpectSgTables(const std::vector<Socket>& sockets)
    {
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            const std::vector<uint32_t> bad = s.Bad();
            std::vector<uint32_t> top;
            for (uint32_t b = kDevBlocks; top.size() < 2; --b)
                if (!Listed(bad, b - 1)) top.push_back(b - 1);
            for (uint32_t copy = 0; copy < 2; ++copy) {
                ExpectPage(s.socket, top[copy], 0, SgPage(false, copy, bad));
                ExpectPage(s.socket, top[copy], 1, SgPage(true, copy, bad));
                ExpectImagePages(s.socket, top[copy], *m_image, kDevBlocks - 1 - copy, 2);
            }
            for (uint32_t b : bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        }
    }
};

TEST_F(SgJobs, LinearSkipWithTheTablesOnTop)
{
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    // Data in the blocks the job places and in the table blocks' later pages; free pages skipped.
    const Bytes image = ImageWithData(kDevBlocks, 227, {0, 1, 2, 3, 4, 5, 2046, 2047});
    const std::vector<Socket> sockets = {
        {1}, {2, {}, {{2047, kSgMark}, {2045, kSgMark}}}, {3, {}, {{2, kSgMark}}}, {4, {}, {{5, kSgMark}}}};
    m_image = &image;
    // A large bad-block maximum keeps the linear stream short: D - M = 8 blocks, then the table.
    const Options options = {{"Skip Free Pages", 1}, {testenv::kMaxBadKey, kDevBlocks - 8}};
    const auto out = Run(227, image, options, sockets, kOps, 8, {2043, 2044, 2045, 2046, 2047});
    if (!RanThrough(out)) return;
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, kOps);
        const auto good = Good(0, 6, s.Bad());
        for (uint32_t i = 0; i < 6; ++i) ExpectHolds(s.socket, good[i], image, i);
    }
    ExpectSgTables(sockets);
}

Options QmpKeys(const std::vector<Part>& parts)
{
    Options o;
    PartitionKeys(o, "QMP", 1, 16, parts);
    for (uint32_t n = 1; n <= 16; ++n) o["QMP Partition " + std::to_string(n) + " Attribute"] = 0;
    return o;
}

TEST_F(SgJobs, TwoPartitionsWithTheTablesOnTop)
{
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    const Bytes image = ImageWithData(kDevBlocks, 244, {0, 1, 2, 3, 4, 8, 9, 10, 11, 2046, 2047});
    const std::vector<Socket> sockets = {
        {1, {}, {{3, kSgMark}}}, {2}, {3, {}, {{2046, kSgMark}, {11, kSgMark}}}, {4, {}, {{9, kSgMark}}}};
    m_image = &image;
    Options options = QmpKeys({{0, 7, 5}, {8, 13, 4}});
    options["Skip Free Pages"] = 1;
    const auto out = Run(244, image, options, sockets, kOps, 14, {2044, 2045, 2046, 2047});
    if (!RanThrough(out)) return;
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, kOps);
        const auto p0 = Good(0, 5, s.Bad()), p1 = Good(8, 4, s.Bad());
        for (uint32_t i = 0; i < 5; ++i) ExpectHolds(s.socket, p0[i], image, i);
        for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s.socket, p1[i], image, 8 + i);
        // Blocks outside the partitions' data take no part.
        for (uint32_t b : {5u, 6u, 7u})
            if (!Listed(p0, b)) ExpectUnprogrammed(s.socket, b);
    }
    ExpectSgTables(sockets);
}

// The two record pages a socket with these bad blocks carries.
Bytes BtssPage(bool stat, const std::vector<uint32_t>& bad)
{
    Bytes p(kPage, 0xFF);
    const uint32_t n = uint32_t(bad.size());
    if (stat) {
        std::copy_n("STAT", 4, p.begin());
        bbm::PutBE16(&p[4], n);
        bbm::PutBE16(&p[6], 1);
        bbm::PutBE16(&p[8], 1);
        std::fill(&p[10], &p[16], 0);
        std::fill(&p[1266], &p[1270], 0);
        bbm::PutLE16(&p[2020], ecc::Crc16Msb8005(0x4F4E, p.data(), 2020));
    } else {
        const uint8_t magic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
        std::copy_n(magic, 4, p.begin());
        bbm::PutBE16(&p[4], n);
        for (uint32_t k = 0; k < n; ++k) bbm::PutBE16(&p[6 + 2 * k], bad[k]);
        bbm::PutLE16(&p[6 + 2 * n], ecc::Crc16Msb8005(0x4F4E, p.data(), 6 + 2 * n));
    }
    bch512::codeparams cp{};
    bch512::initialize_BCH(&cp, nullptr);
    for (uint32_t i = 0; i < 4; ++i) bch512::bch_compute_checks(&cp, &p[512 * i], &p[kMain + 4 + 14 * i]);
    return p;
}

TEST_F(SgJobs, BtssRecordsInBlockZero)
{
    StrictPages();
    const Bytes image = ImageMake(10, 237);
    const std::vector<Socket> sockets = {{1}, {2, {5, 300}}, {3, {7}}, {4}};
    const auto out = Run(237, image, QmpKeys({{0, 99, 10}}), sockets, kOps, 12);
    if (!RanThrough(out)) return;
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, kOps);
        for (uint32_t p = 0; p < 3; ++p) ExpectPage(s.socket, 0, p, BtssPage(false, s.bad));
        ExpectPage(s.socket, 0, 3, BtssPage(true, s.bad));
        ExpectImagePages(s.socket, 0, image, 0, 4);
        const auto good = Good(1, 9, s.bad);
        for (uint32_t i = 0; i < 9; ++i) ExpectHolds(s.socket, good[i], image, i + 1);
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
    }
}

}  // namespace
}  // namespace e2e
