// Whole jobs of the i.MX28 boot scheme (281): an image with an FCB and a DBBT page, each socket's
// DBBT header and list pages in the four DBBT blocks, bad boot-area blocks left out in place, and a
// second job on the devices the first left, whose DBBTs name the bad blocks instead of the factory
// marks; every device page programmed at most once between erases. A job with ChipID programming
// gives every socket its i.MX28 ChipID page in the OTP area and its device record.

#include "tests/schemes/SchemeJobsSupport.h"
#include "tests/nand/ChipIdText.h"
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

// The job's image: 12 blocks with the FCB in block 0, page 0 (checksum of bytes 16-523 at 12, a
// parity byte per FCB byte at 524) and the DBBT page in block 4.
Bytes BootImage()
{
    Bytes image = ImageMake(12, 281);
    uint8_t* fcb = PageOf(image, 0, 0);
    uint32_t sum = 0;
    for (uint32_t i = 16; i < 524; ++i) sum += fcb[i];
    bbm::PutLE32(&fcb[12], ~sum);
    imx28_bbt::FcbParity(&fcb[12], &fcb[524], 512);
    std::copy_n("DBBT", 4, PageOf(image, 4, 0) + 14);
    return image;
}

class Imx28Jobs : public SchemeJob {};

TEST_F(Imx28Jobs, DbbtPerSocketAndALaterJobReadsItBack)
{
    StrictPages();
    Bytes image = BootImage();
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

using chipid_text::Hex;

Bytes FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ChipID programming in OTP page 2 (host sector 2050) with a "SIGNATURE": the host programs and
// verifies that sector on each socket alone, the scheme builds the i.MX28 ChipID page there (0xFF
// in bytes 0-9, the signature at 10, the BCH parity of the four data blocks), the other OTP pages
// go to all sockets as the OTP image has them, and power-down checks each ChipID page and posts
// each socket's record. A socket whose ChipID sits where that check finds no data fails there.
TEST_F(Imx28Jobs, ChipIdPageInEverySocketsOtpAreaAndRecord)
{
    StrictPages();
    const Bytes image = BootImage();
    const std::string sig = "MT29F2G08ABADAH4SIG0000000000017";  // 32 letters and digits
    Bytes otp(size_t(30) * kPage);
    for (size_t i = 0; i < otp.size(); ++i) otp[i] = uint8_t(i * 13 + i / 2000);
    Bytes chipId(otp.begin() + 2 * kPage, otp.begin() + 3 * kPage);
    std::fill(chipId.begin(), chipId.begin() + 10, 0xFF);
    std::copy(sig.begin(), sig.end(), chipId.begin() + 10);
    for (uint32_t j = 0; j < 4; ++j) imx28_bbt::BCH_8bits_m13(&chipId[10 + 525 * j], &chipId[522 + 525 * j], int(512 * j));

    JobStringsSet({{2, "MT29F2G08"}, {17, "NANDALG-4471902B"}, {18, std::to_string(image.size())}});
    TextOptionsSet({{"SIGNATURE", sig}});
    OutputFiles();
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 3, 4}, {4, 7, 4}, {8, 11, 3}});
    o["ChipID-Programming"] = 1;
    o["ChipID-Sector"] = 2050;
    const std::vector<Socket> sockets = {{1}, {2}, {3}, {4}};

    // A device that already carries a ChipID with the part text, in the last 32 bytes of its page:
    // power-up finds it valid (no program), the power-down check finds no data before them.
    Bytes lateId(size_t(3) * kPage, 0xFF);
    const std::string lateText = "MT29F2G08ABADAH4SN00000000000042";
    std::copy(lateText.begin(), lateText.end(), lateId.end() - 32);
    const Bytes latePage(lateId.begin() + 2 * kPage, lateId.end());

    struct Row {
        const char* name;
        std::map<int, Bytes> preload;  // socket -> its OTP area before the job
        int failing;                   // the socket that fails the power-down check, 0: none
    };
    const std::vector<Row> rows = {
        {"blank OTP areas", {}, 0},
        {"socket 3 carries a ChipID at its page's end", {{3, lateId}}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OtpImageSet(otp, row.preload);
        const auto out = Run(281, image, o, sockets, kOps, 12);
        ASSERT_TRUE(RanThrough(out));
        EXPECT_TRUE(LogHas(out, "iMX28 - Enabled CHIP_ID Block: 2050"));
        EXPECT_EQ(out.ExitCode(), row.failing ? 1 : 0);
        nandhost::Job ops;
        ops.operations = kOps;
        const std::string table = nandhost::OutcomeTable(ops, out);
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            const std::string n = std::to_string(s.socket);
            const bool late = s.socket == row.failing;
            for (const auto& op : kOps) EXPECT_EQ(Verdict(out, s.socket)->results.at(op), 0) << op;
            ExpectHolds(s.socket, 0, image, 0);
            // (The host keeps 85 characters of an event-log line.)
            EXPECT_EQ(LogHas(out, "Skt" + n + ": ChipID programmed: " + Hex(&chipId[10], 16)), !late);
            EXPECT_EQ(LogHas(out, "Skt" + n + ": Skipping Program of SecSi Sector due to pre-programmed ChipID"), late);

            const Bytes dump = FileBytes(Dir() / "out" / ("socket-" + n + ".otp.bin"));
            ASSERT_EQ(dump.size(), otp.size());
            for (uint32_t j = 0; j < 30; ++j) {
                const uint8_t* w = j != 2 ? &otp[size_t(j) * kPage] : late ? latePage.data() : chipId.data();
                EXPECT_TRUE(std::equal(w, w + kPage, &dump[size_t(j) * kPage])) << "OTP page " << j;
            }
            const std::string rec = FileText(Dir() / "out" / ("record-" + n + ".txt"));
            const std::string id = late ? lateText : sig;
            EXPECT_NE(rec.find("Socket=" + n + "\n"), std::string::npos) << rec;
            EXPECT_NE(rec.find("\nChipID-Raw=" + Hex(reinterpret_cast<const uint8_t*>(id.data()), 32) + "\n"),
                      std::string::npos)
                << rec;
            EXPECT_NE(rec.find("\nChipID=" + id + "\n"), std::string::npos) << rec;
            EXPECT_NE(rec.find("\nChipID-Raw_Dump=" + Hex(late ? latePage.data() : chipId.data(), 100) + "\n"),
                      std::string::npos)
                << rec;

            // The power-down check's failure is the socket's verdict, with the engine's reason.
            const auto* v = Verdict(out, s.socket);
            EXPECT_EQ(v->verdict, late ? "fail" : "pass");
            EXPECT_EQ(v->results.count("powerdown") ? v->results.at("powerdown") : 0, late ? 11 : 0);
            if (late) {
                EXPECT_TRUE(v->failed);
                ASSERT_EQ(v->why.size(), out.ops.size());
                EXPECT_NE(v->why.back().find("Secondary Verification of ChipID failed on Skt3 (no data)"),
                          std::string::npos)
                    << v->why.back();
                EXPECT_NE(table.find("socket  erase  program  verify  read  powerdown  verdict\n"), std::string::npos)
                    << table;
                EXPECT_NE(table.find("  3     pass   pass     pass    pass  11         FAIL\n"), std::string::npos)
                    << table;
            }
        }
        EXPECT_EQ(LogHas(out, "Secondary Verification of ChipID failed"), row.failing != 0);
    }
}

}  // namespace
}  // namespace e2e
