// Whole jobs of the schemes that leave a bad-block table on the device: the first job writes each
// socket's table, a later job on the same devices reads it back instead of the factory marks.
// Every device page is programmed at most once between erases.
#include "tests/schemes/SchemeJobsSupport.h"
#include "ecc/EccHammingSpare.h"

namespace e2e {
namespace {

class TableJobs : public SchemeJob {};

// Partition 1: blocks 0-5 with 4 data blocks; the table partition 2044-2047 with the two table
// blocks.
Options MeccOptions()
{
    Options o;
    PartitionKeys(o, "QMP", 1, 16, {{0, 5, 4}, {2044, 2047, 2}});
    return o;
}

// The table page a socket with these bad blocks carries in page 0 of its main-table block (or of
// its mirror's block).
Bytes MeccTablePage(const std::vector<uint32_t>& bad, bool mirror = false)
{
    Bytes p(kPage, 0xFF);
    for (uint32_t b : bad) p[b / 4] = uint8_t(p[b / 4] & ~(3u << (2 * (b % 4))));
    uint8_t head[7] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
    if (mirror) std::copy_n("1tbB", 4, head);
    std::copy(head, head + 7, &p[512]);
    mpf_mecc::ComputeECC_V1(&p[0], &p[519]);
    mpf_mecc::ComputeECC_V1(&p[528], &p[1047]);
    return p;
}

TEST_F(TableJobs, MpfMeccWritesEachSocketsTableAndALaterJobSkipsWhatOnlyTheTableKnows)
{
    StrictPages();
    const Bytes image = ImageMake(6, 234);
    JobStringsSet({{18, std::to_string(image.size())}});  // the user data: the image
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {2047}}, {4, {1, 3}}};
    const std::vector<uint32_t> tableArea = {2044, 2045, 2046, 2047};
    const std::vector<std::string> ops = {"erase", "program", "verify", "read"};
    auto mainBlock = [](int socket) { return socket == 3 ? 2046u : 2047u; };

    // Checks one job's outcome; `bad` are the blocks each socket's table names.
    auto check = [&](const nandhost::JobOutcome& out, const char* job) {
        SCOPED_TRACE(job);
        ASSERT_FALSE(out.raised) << out.raised_during << ": " << out.raised->text;
        for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
        for (const Socket& s : sockets) {
            SCOPED_TRACE("Skt" + std::to_string(s.socket));
            const auto* v = Verdict(out, s.socket);
            ASSERT_NE(v, nullptr);
            EXPECT_FALSE(v->failed);
            for (const auto& op : ops) EXPECT_EQ(v->results.at(op), 0) << op;
            EXPECT_EQ(v->bad_blocks, s.bad) << "the scheme's list after power-up";
            const auto good = Good(0, 4, s.bad);
            for (uint32_t i = 0; i < 4; ++i) ExpectHolds(s.socket, good[i], image, i, {});
            for (uint32_t b : s.bad)
                EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
            const Bytes& table = dev[s.socket][mainBlock(s.socket)];
            const Bytes want = MeccTablePage(s.bad);
            const auto diff = std::mismatch(want.begin(), want.end(), table.begin());
            EXPECT_EQ(diff.first, want.end()) << "table page byte " << (diff.first - want.begin());
            EXPECT_TRUE(flags[s.socket][mainBlock(s.socket)][0] & sim::board::kPageVerified);
            // The mirror's block lies beyond this image: the host hands it over as erased image,
            // so that the scheme's mirror table is written too.
            if (s.socket != 3) {
                const Bytes& mirror = dev[s.socket][2046];
                const Bytes wantMirror = MeccTablePage(s.bad, true);
                const auto at = std::mismatch(wantMirror.begin(), wantMirror.end(), mirror.begin());
                EXPECT_EQ(at.first, wantMirror.end()) << "mirror page byte " << (at.first - wantMirror.begin());
            }
            ExpectUnprogrammed(s.socket, 2045);
        }
    };

    const auto first = Run(234, image, MeccOptions(), sockets, ops, 8, tableArea);
    check(first, "first job: factory marks");
    EXPECT_TRUE(LogHas(first, "Mapped socket: 3  BB/PP-table blocks to: 2046 "));
    EXPECT_TRUE(LogHas(first, "PreProgram (BB-table) Block # 2047 "));

    // The same devices without their factory marks: only the tables know the bad blocks now.
    const std::vector<Socket> unmarked = PrepareFromLastJob(sockets);
    Options again = MeccOptions();
    again["bad block detection"] = 1;
    const auto second = Run(234, image, again, unmarked, ops, 8, tableArea);
    check(second, "second job: the tables");
    EXPECT_TRUE(LogHas(second, "BB-Signature found in device: 1  block: 2047  index: 3"));
    EXPECT_TRUE(LogHas(second, "BB-Signature found in device: 3  block: 2046  index: 2"));
    EXPECT_FALSE(LogHas(second, "Fresh and Reprogram devices are mixed"));
}

}  // namespace
}  // namespace e2e
