// Whole jobs of the HiFFS, Motorola and Lexmark schemes on four model sockets with different bad
// blocks each, every page programmed once: image blocks in place or on their socket's replacement,
// the generated tables and map sectors in each socket's devices, and a re-programming job that
// reads the Lexmark list back from devices programmed before.
#include <cstring>

#include "bbm/ByteOrder.h"
#include "tests/FullDeviceJobs.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};

class ReserveJob : public SchemeJob {
protected:
    void Passes(const nandhost::JobOutcome& out, const std::vector<Socket>& sockets)
    {
        ASSERT_TRUE(RanThrough(out));
        for (const Socket& s : sockets) ExpectPassed(out, s.socket, kOps);
    }
    static uint32_t Le(const Bytes& b, size_t at) { return bbm::GetLE32(b.data() + at); }
};

// The whole device: the two map blocks sit at the top of the image's blocks.
TEST_F(ReserveJob, TdHiffsMapSectors)
{
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    Bytes image = ImageMake(1968, 214);
    std::fill(image.begin() + size_t(1966) * kBlock, image.end(), 0xFF);  // the map blocks stay empty
    const std::vector<Socket> sockets = {{1, {5}}, {2, {1966}}, {3, {}}, {4, {100, 2047}}};
    const auto out = Run(214, image, {}, sockets, kOps, 8, {100, 1966, 1967, 1968, 2046, 2047});
    Passes(out, sockets);
    ExpectHolds(1, 2047, image, 5);
    ExpectHolds(4, 2046, image, 100);  // 2047 is bad there: the next highest
    const std::map<int, std::pair<uint32_t, uint32_t>> maps = {
        {1, {1967, 1966}}, {2, {1968, 1967}}, {3, {1967, 1966}}, {4, {1967, 1966}}};
    for (const auto& [s, m] : maps) {
        EXPECT_EQ(Le(dev[s][m.first], 0), 0x5DB3C70Eu) << s;
        EXPECT_EQ(Le(dev[s][m.first], 4), 0u) << s;   // sequence 0 in map block 1
        EXPECT_EQ(Le(dev[s][m.second], 4), 1u) << s;  // sequence 1 in map block 2
    }
    EXPECT_EQ(Le(dev[1][1967], 508), 0xAEB3C696u);
    EXPECT_EQ(Le(dev[3][1967], 508), 0xAFB3C690u);
    ExpectUnprogrammed(3, 1968);  // the reserve takes no image data
}

// "BB: max allowed" 2030 puts the reserve at block 16: the map blocks are within a small image.
TEST_F(ReserveJob, AdiHiffsBootAreaReserveAndMapPages)
{
    StrictPages();
    const Bytes image = ImageMake(18, 163);
    const Options opts = {{testenv::kMaxBadKey, 2030}, {"HiFFS Version", 0}, {"BootCode SizeBlock", 3}};
    const std::vector<Socket> sockets = {{1, {1}}, {2, {10}}, {3, {16}}, {4, {}}};
    const auto out = Run(163, image, opts, sockets, kOps, 20, {2047});
    Passes(out, sockets);
    ExpectHolds(1, 2, image, 1);  // boot code skips bad block 1
    ExpectHolds(2, 2047, image, 10);
    for (int s : {1, 2, 4}) {
        ExpectHolds(s, 12, image, 12);
        EXPECT_EQ(Le(dev[s][16], 0), 0x5DB3C70Eu) << s;
        EXPECT_EQ(Le(dev[s][17], 4), 17u) << s;  // copy 1 follows the 17 pages of copy 0
    }
    EXPECT_EQ(Le(dev[3][17], 4), 0u);  // socket 3: 16 bad, the map blocks are 17 and 18
    EXPECT_EQ(Le(dev[3][18], 4), 17u);
    EXPECT_EQ(Bytes(dev[4][16].begin() + kMain + 11, dev[4][16].begin() + kMain + 15), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
}

// "BB: max allowed" 2036: the engine programs 12 blocks, the last five are the table blocks.
TEST_F(ReserveJob, MotorolaTablesOnTheFiveHighestGoodBlocks)
{
    StrictPages();
    const Bytes image = ImageMake(12, 174);
    const std::vector<Socket> sockets = {{1, {3}}, {2, {2047}}, {3, {}}, {4, {7}}};
    const auto out = Run(174, image, {{testenv::kMaxBadKey, 2036}}, sockets, kOps, 12, {2042, 2043, 2044, 2045, 2046, 2047});
    Passes(out, sockets);
    ExpectHolds(1, 7, image, 3);  // the pool's first good block
    ExpectHolds(4, 2, image, 2);
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (int s : {1, 2, 3, 4}) {
        const uint32_t top = s == 2 ? 2046 : 2047;
        for (uint32_t k = 0; k < 5; ++k) {
            const Bytes& b = dev[s][top - k];
            EXPECT_EQ(std::string(b.begin() + kPage - 4, b.begin() + kPage), markers[k]) << s << " " << k;
        }
    }
    EXPECT_EQ(dev[1][2047][0], 0x3F);  // the BBT: block 3's code in byte 0, bits 6-7
    EXPECT_EQ(dev[3][2047][0], 0xFF);
}

// A first job writes the list; a second job on the same devices, without the factory marks of the
// bad blocks, reads the list back ("bad block detection") and replaces the same blocks.
TEST_F(ReserveJob, LexmarkListReadBackWhenReprogramming)
{
    StrictPages();
    const Bytes image = ImageMake(4, 222);
    // Page 0's spare begins with the sector code's 00: the image mark check must be off.
    Options opts = {{"Lex: Manufactory ID", 0x2C},
                    {"Lex: Device ID", 0xDA},
                    {"Lex: Number of Reserved blocks", 48},
                    {"Check BB Marker In DataFile", 0}};
    const std::vector<Socket> first = {{1, {2}}, {2, {}}, {3, {3}}, {4, {}}};
    auto out = Run(222, image, opts, first, kOps, 4, {2047});
    Passes(out, first);
    ExpectHolds(1, 2047, image, 2);
    EXPECT_EQ(Bytes(dev[1][0].begin() + 63 * kPage + 1024, dev[1][0].begin() + 63 * kPage + 1028),
              (Bytes{0xFF, 0x07, 0x02, 0x00}));
    EXPECT_EQ(Bytes(dev[1][0].begin() + 0x44, dev[1][0].begin() + 0x48), (Bytes{0x2C, 0xDA, 0x00, 0x00}));

    // The devices as the first job left them, the factory marks gone.
    const auto kept = dev;
    Prepare([&](sim::board::Board& board) {
        for (const auto& [s, blocks] : kept)
            for (const auto& [block, bytes] : blocks) {
                if (block != 0) continue;
                for (uint32_t p = 0; p < kPages; ++p)
                    board.Device(4 - s).PageWrite(block * kPages + p, &bytes[size_t(p) * kPage]);
            }
    });
    opts["bad block detection"] = 1;
    const std::vector<Socket> again = {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
    out = Run(222, image, opts, again, {"erase", "program", "verify"}, 4, {2047});
    ASSERT_TRUE(RanThrough(out));
    ExpectHolds(1, 2047, image, 2);  // the old list keeps block 2 bad on socket 1
    ExpectHolds(3, 2047, image, 3);
    ExpectHolds(2, 2, image, 2);
}

}  // namespace
}  // namespace e2e
