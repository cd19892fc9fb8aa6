// Whole jobs of the file-system record schemes through nandhost's runner on four model sockets with
// different bad blocks each: where the image blocks land, the generated pages each socket's device
// holds, and the socket a scheme fails.
#include <cstring>

#include "bbm/ByteOrder.h"
#include "tests/schemes_e2e/E2eSupport.h"

namespace e2e {
namespace {

class FsRecordJob : public SchemeJob {
protected:
    void Passes(const nandhost::JobOutcome& out, int socket)
    {
        const auto* v = Verdict(out, socket);
        ASSERT_NE(v, nullptr);
        for (const char* op : {"erase", "program", "verify", "read"}) EXPECT_EQ(v->results.at(op), 0) << op;
        EXPECT_FALSE(v->failed);
    }
    void RaisedNothing(const nandhost::JobOutcome& out)
    {
        ASSERT_FALSE(out.raised) << out.raised_during << ": " << out.raised->code << " " << out.raised->file << ":"
                                 << out.raised->line << " " << out.raised->text;
        for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
    }
};

// Region 0 of six image blocks skipped per socket; block 0's first eight pages hold each socket's
// NAND system block, the rest of block 0 and the other blocks come from the image.
TEST_F(FsRecordJob, PantechSystemBlockPerSocket)
{
    StrictPages();
    const Bytes image = ImageMake(8, 118);
    const Options opts = {{"Pantech_Skip: Boot and DMSS Size (in blocks)", 6},
                          {"Pantech_Skip: Data 1 Size (in blocks)", 0},
                          {"Pantech_Skip: Data 2 Size (in blocks)", 0}};
    const std::vector<Socket> sockets = {{1, {2}}, {2, {}}, {3, {1, 4}}, {4, {}}};
    const auto out = Run(118, image, opts, sockets, {"erase", "program", "verify", "read"}, 12);
    RaisedNothing(out);
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        Passes(out, s.socket);
        const auto good = Good(0, 6, s.bad);
        for (uint32_t l = 1; l < 6; ++l) ExpectHolds(s.socket, good[l], image, l);
        const Bytes& b0 = dev[s.socket][0];
        // Page 0 starts with the coded version text; pages 8 on are the image's.
        EXPECT_EQ(Bytes(b0.begin(), b0.begin() + 4), (Bytes{0x46, 0x4E, 0x4B, 0x4F}));
        EXPECT_TRUE(std::equal(b0.begin() + 8 * kPage, b0.end(), image.begin() + 8 * kPage));
        for (uint32_t b : {6u, 7u}) ExpectUnprogrammed(s.socket, good.back() + b - 4);
    }
    // Sockets with other bad blocks hold other system blocks.
    EXPECT_NE(std::memcmp(dev[1][0].data(), dev[2][0].data(), 8 * kPage), 0);
    EXPECT_EQ(std::memcmp(dev[2][0].data(), dev[4][0].data(), 8 * kPage), 0);
}

// One bank: TOC, pair area, replaced areas 4 and 7 with table entries, and each socket's context
// page; a socket whose chosen context block is bad fails.
TEST_F(FsRecordJob, PocketMoryRolesAndContextPages)
{
    StrictPages();
    const uint32_t start[7] = {1, 4, 7, 13, 17, 21, 25}, end[7] = {3, 6, 12, 16, 20, 24, 2047},
                   len[7] = {2, 1, 4, 4, 1, 0, 6};
    Options opts;
    for (int n = 0; n < 7; ++n) {
        const std::string k = "PocketMory " + std::to_string(n + 1) + " ";
        opts[k + "Start"] = start[n];
        opts[k + "End"] = end[n];
        opts[k + "Length"] = len[n];
        opts[k + "Option"] = 0;
    }
    // As a PocketMory image is: erased outside the partitions' data.
    Bytes image = ImageMake(32, 111);
    for (uint32_t b : {3u, 5u, 6u, 11u, 12u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 31u})
        std::memset(&image[size_t(b) * kBlock], 0xFF, kBlock);
    // Skt1: replaced 14 (partition 4) and 27 (partition 7); Skt2: context block 17 bad while 18
    // is good, so the status byte says good and the page would land on the bad block; Skt3: pair
    // area 8 bad; Skt4: TOC block 4 bad.
    const std::vector<Socket> sockets = {{1, {14, 27}}, {2, {17}}, {3, {8}}, {4, {4}}};
    const auto out = Run(111, image, opts, sockets, {"erase", "program", "verify", "read"}, 36);
    RaisedNothing(out);
    EXPECT_TRUE(LogHas(out, "Not enough good blocks for the image on DUT2"));
    EXPECT_TRUE(touched[2].empty());

    const std::map<int, std::map<uint32_t, uint32_t>> moved = {
        {1, {{14, 21}, {27, 22}}}, {3, {{7, 9}, {8, 10}, {9, 11}, {10, 12}}}, {4, {{4, 5}}}};
    for (int s : {1, 3, 4}) {
        SCOPED_TRACE("Skt" + std::to_string(s));
        Passes(out, s);
        for (uint32_t l : {1u, 2u, 4u, 7u, 8u, 9u, 10u, 13u, 14u, 15u, 16u, 25u, 27u, 30u}) {
            const auto m = moved.find(s);
            const uint32_t d = (m != moved.end() && m->second.count(l)) ? m->second.at(l) : l;
            ExpectHolds(s, d, image, l);
        }
        // The context page: bank 0, block list from Start 7, the socket's bad-block count.
        const uint8_t* ctx = dev[s][17].data();
        EXPECT_EQ(bbm::GetLE32(ctx), 0u);
        EXPECT_EQ(bbm::GetLE16(ctx + 4), 25u);
        EXPECT_EQ(bbm::GetLE16(ctx + 144), s == 1 ? 2u : 0u);
        EXPECT_TRUE(std::equal(dev[s][17].begin() + kPage, dev[s][17].end(), image.begin() + 17 * kBlock + kPage));
        for (uint32_t b : {18u, 19u, 20u, 23u, 24u, 31u, 32u}) ExpectUnprogrammed(s, b);
    }
    EXPECT_EQ(bbm::GetLE16(dev[1][17].data() + 152), 14u);  // the replacement table
    EXPECT_EQ(bbm::GetLE16(dev[1][17].data() + 154), 27u);
}

}  // namespace
}  // namespace e2e
