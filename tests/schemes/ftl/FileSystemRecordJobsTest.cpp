// Whole jobs of the file-system record schemes through nandhost's runner on four model sockets with
// different bad blocks each: where the image blocks land, the generated pages each socket's device
// holds, and the socket a scheme fails.
#include <cstring>

#include "bbm/ByteOrder.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

// "42 23 1A" -> bytes.
inline Bytes Hex8(const std::string& s)
{
    Bytes b;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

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

namespace e2e {
namespace {

struct UbiPart {
    uint32_t LStart, LSize, PStart, PSize;
    uint8_t ubi;
};

// An image whose block 0 page 0 holds the partition table and page i + 1 partition i's template
// page; the data blocks carry pseudo-random pages; blank positions are erased.
Bytes UbiImage(const std::vector<UbiPart>& parts, uint32_t blocks, uint32_t dataBlocks)
{
    Bytes img = ImageMake(blocks, 282);
    std::fill(img.begin(), img.begin() + kBlock, 0xFF);
    std::fill(img.begin() + size_t(dataBlocks + 1) * kBlock, img.end(), 0xFF);
    bbm::PutLE32(&img[4], uint32_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        uint8_t* e = &img[512 + 16 * i];
        bbm::PutLE32(e, parts[i].LStart);
        bbm::PutLE32(e + 4, parts[i].LSize);
        bbm::PutLE32(e + 8, parts[i].PStart);
        bbm::PutLE32(e + 12, parts[i].PSize);
        img[752 + i] = parts[i].ubi;
        std::fill_n(img.begin() + (i + 1) * kPage, kMain, uint8_t(0xA0 + i));  // spare erased: no mark
    }
    return img;
}

class UbiJob : public FsRecordJob {
protected:
    // Logical data blocks of each partition on the socket, then the blank blocks of the UBI ones:
    // the device block of each (kNone where there is none).
    static std::map<uint32_t, uint32_t> Placement(const std::vector<UbiPart>& parts, const std::vector<uint32_t>& bad)
    {
        std::map<uint32_t, uint32_t> m;
        uint32_t blank = 1;
        for (const auto& p : parts) blank += p.LSize;
        for (const auto& p : parts) {
            const auto good = Good(p.PStart, p.PSize, bad);
            for (uint32_t k = 0; k < p.LSize; ++k) m[p.LStart + 1 + k] = good[k];
            if (!p.ubi) continue;
            for (uint32_t k = 0; k < p.PSize - p.LSize; ++k) {
                const uint32_t d = good[p.LSize + k];
                m[blank++] = d < p.PStart + p.PSize ? d : kNone;
            }
        }
        return m;
    }
};

// Two UBI partitions and a plain one: data skipped per socket inside each range, the blank blocks
// of the UBI partitions given their template page, a blank block pushed out of its range left out.
TEST_F(UbiJob, UbifsTemplatePagesOnBlankBlocks)
{
    StrictPages();
    const std::vector<UbiPart> parts = {{0, 3, 0, 6, 1}, {3, 2, 6, 4, 0}, {5, 2, 10, 5, 1}};
    const Bytes image = UbiImage(parts, 14, 7);
    const std::vector<Socket> sockets = {{1, {1}}, {2, {11}}, {3, {}}, {4, {5, 7}}};
    const auto out = Run(282, image, {}, sockets, {"erase", "program", "verify", "read"}, 16);
    RaisedNothing(out);
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        Passes(out, s.socket);
        std::set<uint32_t> used;
        for (const auto& [logical, device] : Placement(parts, s.bad)) {
            if (device == kNone) continue;
            used.insert(device);
            if (logical <= 7) {
                ExpectHolds(s.socket, device, image, logical);
                continue;
            }
            const int part = logical <= 10 ? 0 : 2;
            const Bytes& d = dev[s.socket][device];
            EXPECT_TRUE(std::all_of(d.begin(), d.begin() + kMain, [&](uint8_t v) { return v == 0xA0 + part; }))
                << "template page of blank block " << logical;
            EXPECT_TRUE(Erased(d.data() + kMain, kBlock - kMain)) << logical;
        }
        for (uint32_t b = 0; b < 16; ++b)
            if (!used.count(b) && !Listed(s.bad, b)) ExpectUnprogrammed(s.socket, b);
    }
}

// The generated erase-counter header on blank blocks and on a data block whose first image page is
// erased; that block gets no other page.
TEST_F(UbiJob, HumaxHeaderPages)
{
    StrictPages();
    const std::vector<UbiPart> parts = {{0, 3, 0, 6, 1}};
    Bytes image = UbiImage(parts, 8, 3);
    const Bytes seq = {0x78, 0x56, 0x34, 0x12};
    std::copy(seq.begin(), seq.end(), image.begin() + kBlock + 24);
    std::fill_n(image.begin() + 2 * kBlock, kPage, 0xFF);  // data block 2: page 0 erased
    const std::vector<Socket> sockets = {{1, {}}, {2, {3}}, {3, {}}, {4, {1, 2}}};
    const auto out = Run(250, image, {}, sockets, {"erase", "program", "verify", "read"}, 10);
    RaisedNothing(out);
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        Passes(out, s.socket);
        const auto place = Placement(parts, s.bad);
        ExpectHolds(s.socket, place.at(1), image, 1);
        ExpectHolds(s.socket, place.at(3), image, 3);
        for (uint32_t logical : {2u, 4u, 5u, 6u}) {
            if (place.at(logical) == kNone) continue;
            const Bytes& d = dev[s.socket][place.at(logical)];
            EXPECT_EQ(Bytes(d.begin(), d.begin() + 8), Hex8("23494255 00000001")) << logical;
            EXPECT_EQ(Bytes(d.begin() + 24, d.begin() + 28), seq) << logical;
            EXPECT_EQ(Bytes(d.begin() + 2048 + 25, d.begin() + 2048 + 32), Hex8("5A5CA90D3F49C0")) << logical;
            EXPECT_TRUE(Erased(d.data() + kPage, kBlock - kPage)) << logical;
        }
    }
}

// Block pairs skipped whole per socket; the table blocks carry each socket's own device blocks.
TEST_F(FsRecordJob, SkipPartitionTablePairsAndPatchedTables)
{
    StrictPages();
    const Options opts = {{"SPWT:Table Partition Start Block", 4},
                          {"SPWT:Table Partition Block Number", 10},
                          {"SPWT:Data Partition Start Block", 4},
                          {"SPWT:Free Block Numer", 8}};
    const Bytes image = ImageMake(16, 183);
    const std::vector<Socket> sockets = {{1, {6}}, {2, {9}}, {3, {}}, {4, {12, 13}}};
    const auto out = Run(183, image, opts, sockets, {"erase", "program", "verify", "read"}, 24);
    RaisedNothing(out);
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        Passes(out, s.socket);
        // The device pair of each logical pair from block 4.
        std::vector<uint32_t> pairs;
        for (uint32_t d = 4; pairs.size() < 6; d += 2)
            if (!Listed(s.bad, d) && !Listed(s.bad, d + 1)) pairs.push_back(d);
        for (uint32_t l = 4; l < 16; ++l) {
            const uint32_t d = pairs[(l - 4) / 2] + l % 2;
            if (l >= 12) {
                ExpectHolds(s.socket, d, image, l);
                continue;
            }
            // A table block: page 0's field at 1804 names the pair's even device block; in the
            // first pair, page 1's first data-map field names the device block of logical 4.
            const Bytes& b = dev[s.socket][d];
            EXPECT_EQ(bbm::GetLE16(b.data() + 1804), pairs[(l - 4) / 2]) << l;
            if (l < 6) {
                EXPECT_EQ(bbm::GetLE16(b.data() + kPage + 16), pairs[0]) << l;
            }
            // Sector 1 of an even page is not patched: it keeps the image's bytes and code.
            const size_t p2 = 2 * kPage, img2 = size_t(l) * kBlock + p2;
            EXPECT_TRUE(std::equal(b.begin() + p2 + 512, b.begin() + p2 + 1024, image.begin() + img2 + 512));
            EXPECT_TRUE(std::equal(b.begin() + p2 + 2048 + 16, b.begin() + p2 + 2048 + 32,
                                   image.begin() + img2 + 2048 + 16));
            // The read-back holds what the device holds.
            const Bytes& read = out.reads.at(s.socket);
            EXPECT_TRUE(std::equal(b.begin(), b.end(), read.begin() + size_t(l) * kBlock)) << l;
        }
    }
}

}  // namespace
}  // namespace e2e
