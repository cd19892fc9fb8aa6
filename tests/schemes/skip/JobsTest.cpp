// Whole jobs through nandhost's runner on the four model sockets: the schemes' generated pages
// (boot tables, list pages, block tables, the re-mark block, the partition header) as the devices
// hold them after program and verify, and the image blocks where the linear skip puts them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bbm/PartitionMap.h"
#include "ecc/Bch13.h"
#include "sim/board/Board.h"
#include "tests/FullDeviceJobs.h"
#include "tests/schemes/GeneratedPagesSupport.h"
#include "tools/nandhost/Runner.h"
#include "tests/tools/OptionsListed.h"

using namespace generated_pages;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPage = 2112;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlock = kPages * kPage;

struct Socket {
    int socket;  // host number 1-4
    std::vector<uint32_t> bad;
    // Bad blocks marked at spare bytes 0 and 53 (the DPS targets' mark positions) in a preloaded
    // device instead of the model's own factory mark at spare byte 0 alone.
    bool dps_marks = false;
};

// The n-th good block of a socket (linear skip from block 0).
uint32_t Skip(uint32_t n, const std::vector<uint32_t>& bad)
{
    uint32_t b = 0;
    for (;; ++b) {
        bool isBad = false;
        for (uint32_t x : bad) isBad = isBad || x == b;
        if (isBad) continue;
        if (n == 0) return b;
        --n;
    }
}

class EndToEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    // A test image like nandhost's gen-image: pseudo-random main areas, erased spare areas (no
    // bad-block marks).
    void ImageMake(uint32_t blocks)
    {
        image.assign(size_t(blocks) * kBlock, 0xFF);
        for (uint32_t p = 0; p < blocks * kPages; ++p) Fill(&image[size_t(p) * kPage], 2048, p + 1);
    }
    uint8_t* ImagePage(uint32_t block, uint32_t page)
    {
        return &image[(size_t(block) * kPages + page) * kPage];
    }

    // Runs the job; the devices' pages of `blocks` (per socket, device block numbers) are kept in
    // dev[socket][block].
    nandhost::JobOutcome Run(uint32_t scheme, const std::vector<Socket>& sockets,
                             const std::map<std::string, uint32_t>& options,
                             const std::map<int, std::vector<uint32_t>>& blocks,
                             std::vector<std::string> ops = {"erase", "program", "verify"}, bool keepReads = false)
    {
        if (m_dir.empty()) {
            m_dir =
                fs::temp_directory_path() / ("skip2-e2e-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
            fs::create_directories(m_dir);
        }
        const fs::path file = m_dir / "image.bin";
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        }
        nandhost::Job job;
        job.path = m_dir / "job.json";
        job.image = file;
        job.scheme = scheme;
        for (const auto& [k, v] : options) job.options[k] = v;
        job.operations = std::move(ops);
        for (const auto& s : sockets) {
            nandhost::SocketSpec spec;
            spec.socket = s.socket;
            if (s.dps_marks && !s.bad.empty())
                spec.device = DpsMarkedDevice(s);
            else
                spec.bad_blocks = s.bad;
            job.sockets.push_back(spec);
        }
        nandhost::RunOptions opts;
        opts.window_blocks = 64;
        opts.keep_reads = keepReads;
        dev.clear();
        opts.inspect = [&](sim::board::Board& board) {
            for (const auto& [socket, list] : blocks) {
                const auto& d = board.Device(4 - socket);
                for (uint32_t b : list) {
                    Bytes bytes(kBlock);
                    for (uint32_t p = 0; p < kPages; ++p)
                        d.PageRead(b * kPages + p, &bytes[size_t(p) * kPage]);
                    dev[socket][b] = std::move(bytes);
                }
            }
        };
        nandhost_test::ExpectOptionsListed(job);
        return nandhost::JobRun(job, opts);
    }
    // A device dump up to the socket's highest bad block: erased, with pages 0 and 1 of each bad
    // block marked 00 at spare bytes 0 and 53.
    fs::path DpsMarkedDevice(const Socket& s)
    {
        uint32_t last = 0;
        for (uint32_t b : s.bad) last = std::max(last, b);
        Bytes d(size_t(last + 1) * kBlock, 0xFF);
        for (uint32_t b : s.bad)
            for (uint32_t p = 0; p < 2; ++p) {
                d[(size_t(b) * kPages + p) * kPage + 2048] = 0x00;
                d[(size_t(b) * kPages + p) * kPage + 2048 + 53] = 0x00;
            }
        const fs::path file = m_dir / ("socket-" + std::to_string(s.socket) + ".bin");
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
        return file;
    }
    // Page `page` of device block `block` on `socket`, as captured.
    const uint8_t* DevPage(int socket, uint32_t block, uint32_t page)
    {
        auto& m = dev[socket];
        auto it = m.find(block);
        EXPECT_NE(it, m.end()) << "block " << block << " of socket " << socket << " not captured";
        if (it == m.end()) return nullptr;
        return &it->second[size_t(page) * kPage];
    }
    static void ExpectPassed(const nandhost::JobOutcome& o)
    {
        EXPECT_TRUE(o.handshake);
        EXPECT_FALSE(o.raised.has_value()) << o.raised_during << ": " << o.raised->what();
        EXPECT_TRUE(o.protocol_errors.empty()) << o.protocol_errors.front();
        for (const auto& s : o.sockets) EXPECT_FALSE(s.failed) << "socket " << s.socket << Trace(o);
    }
    // The operations' results and reports and the event log, for failure messages.
    static std::string Trace(const nandhost::JobOutcome& o)
    {
        std::string t;
        for (const auto& op : o.ops) {
            t += "\n  " + op.op + " -> " + std::to_string(op.result);
            for (const auto& r : op.reports) {
                char line[96];
                std::snprintf(line, sizeof line, " [mask %X address 0x%X data 0x%X]", unsigned(r.mask),
                              unsigned(r.address), unsigned(r.data));
                t += line;
            }
        }
        for (const auto& l : o.event_log) t += "\n  log: " + l;
        return t;
    }

    Bytes image;
    std::map<int, std::map<uint32_t, Bytes>> dev;

private:
    fs::path m_dir;
};

// ---- Skip with DPS (84): the top four image blocks on the highest good blocks ----

TEST_F(EndToEnd, SkipWithDpsPatchesTheBootTablePerSocket)
{
    // The scheme places min(image blocks of the device tables, 2048 - 80) = 1968 logical blocks:
    // logical 1964 to 1967 are the DPS blocks. Under the sanitizers a maximum of 2040 bad blocks
    // leaves 8: the DPS blocks are logical 4 to 7, on the same device blocks.
    const bool full = testenv::FullDeviceJobs();
    const uint32_t n = full ? 1968 : 8;
    std::map<std::string, uint32_t> opts;
    if (!full) opts[testenv::kMaxBadKey] = 2048 - n;
    ImageMake(n);
    uint8_t* t = ImagePage(n - 4, 0);
    auto at = [](uint32_t off) { return off + 16 * (off / 512); };
    SetLE32(t + at(52), 3);
    SetLE32(t + at(68), 0);
    const uint32_t e[16] = {2, 5, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2047};  // n = 3
    for (uint32_t j = 0; j < 16; ++j) SetLE32(t + at(104 + 48 * j), e[j]);
    for (uint32_t q = 0; q < 4; ++q) std::memcpy(t + 528 * q + 518, RefSectorCode(t + 528 * q).data(), 3);

    // The scheme's mark descriptor reads spare bytes 0 and 53 and takes a block as bad when both
    // are marked: the devices carry such marks.
    const std::vector<Socket> sockets = {{1, {2, 9}, true}, {4, {1, 3, 4}, true}};
    std::map<int, std::vector<uint32_t>> capture;
    for (const auto& s : sockets) capture[s.socket] = {0, 1, 2, 3, 4, 5, 2043, 2044, 2045, 2046, 2047};
    const auto o = Run(84, sockets, opts, capture, {"program"});
    ExpectPassed(o);

    struct Want {
        uint32_t top;  // device block of logical 15
        uint32_t word52, e0, e1, e2, e15;
    };
    const std::map<int, Want> want = {
        {1, {2047, 4, 3, 6, 11, 2047}},  // 3 -> 4 (2 at or below); 9 above
        {4, {2047, 6, 5, 8, 12, 2047}},  // 1, 3, 4 at or below
    };
    for (const auto& s : sockets) {
        SCOPED_TRACE("socket " + std::to_string(s.socket));
        const Want& w = want.at(s.socket);
        const uint8_t* p = DevPage(s.socket, w.top - 3, 0);  // logical n - 4: the fourth good block down
        ASSERT_NE(p, nullptr);
        auto field = [&](uint32_t off) { return LE32(p + at(off)); };
        EXPECT_EQ(field(52), w.word52);
        EXPECT_EQ(field(68), uint32_t(s.bad.size()));
        EXPECT_EQ(field(104), w.e0);
        EXPECT_EQ(field(152), w.e1);
        EXPECT_EQ(field(200), w.e2);
        EXPECT_EQ(field(248), 9u);  // entry 3 ends the ascending run: kept
        EXPECT_EQ(field(104 + 48 * 15), w.e15);
        for (uint32_t q = 0; q < 4; ++q)
            EXPECT_EQ(Slice(p, 528 * q + 518, 3), RefSectorCode(p + 528 * q)) << q;
        EXPECT_EQ(Slice(p, 1100, 400), Slice(t, 1100, 400));
        // The other pages of the DPS blocks, and the image blocks below, are the image's.
        EXPECT_EQ(Slice(DevPage(s.socket, w.top - 3, 1), 0, kPage), Slice(ImagePage(n - 4, 1), 0, kPage));
        EXPECT_EQ(Slice(DevPage(s.socket, w.top, 5), 0, kPage), Slice(ImagePage(n - 1, 5), 0, kPage));
        for (uint32_t b = 0; b < 3; ++b) {
            const uint32_t d = Skip(b, s.bad);
            EXPECT_EQ(Slice(DevPage(s.socket, d, 7), 0, kPage), Slice(ImagePage(b, 7), 0, kPage)) << b;
        }
    }
}

// ---- Skip_MX51 (177): refused on this system's 2048 + 64-byte pages ----

TEST_F(EndToEnd, SkipMx51RefusesThisDevice)
{
    ImageMake(8);
    const auto o = Run(177, {{1, {}}}, {}, {});
    ASSERT_TRUE(o.raised.has_value());
    EXPECT_EQ(o.raised_during, "initialize");
    EXPECT_EQ(o.raised->code, 40u);
    EXPECT_EQ(o.raised->file, "BBMgr_Skip_MX51");
}

// ---- Skip HCC EFFS (166) ----

TEST_F(EndToEnd, HccEffsListPageInTheLastPageOfBlock0)
{
    ImageMake(3);
    const std::vector<Socket> sockets = {{1, {5, 300}}, {2, {}}, {3, {1}}};
    const auto o = Run(166, sockets, {}, {{1, {0, 1}}, {2, {0, 1}}, {3, {0, 2}}});
    ExpectPassed(o);
    const uint8_t* p = DevPage(1, 0, 63);
    EXPECT_EQ(Slice(p, 0, 14), Hex("42 23 1A BB E4 F6 DF 55 02 00 05 00 2C 01"));
    EXPECT_EQ(Slice(p, 2052, 8), Hex("66 00 66 00 53 74 98 78"));
    p = DevPage(2, 0, 63);
    EXPECT_EQ(Slice(p, 0, 12), Hex("42 23 1A BB 7C 8C 68 81 00 00 FF FF"));
    EXPECT_EQ(Slice(p, 2048, 12), Hex("FF FF FF FF D9 FF 26 00 53 74 98 78"));
    EXPECT_EQ(Slice(DevPage(3, 0, 63), 8, 4), Hex("01 00 01 00"));
    // Block 0's other pages and the later blocks are image data, the latter past the bad block.
    EXPECT_EQ(Slice(DevPage(2, 0, 62), 0, kPage), Slice(ImagePage(0, 62), 0, kPage));
    EXPECT_EQ(Slice(DevPage(3, 2, 3), 0, kPage), Slice(ImagePage(1, 3), 0, kPage));
}

// ---- Skip BBT (247) ----

TEST_F(EndToEnd, SkipBbtBlockTableInBlock0)
{
    ImageMake(4);
    const std::vector<Socket> sockets = {{1, {}}, {2, {1, 2}}};
    const auto o = Run(247, sockets, {}, {{1, {0, 1}}, {2, {0, 3}}});
    ExpectPassed(o);
    EXPECT_EQ(Slice(DevPage(1, 0, 0), 0, 6), Hex("00 00 00 01 00 02"));
    EXPECT_EQ(Slice(DevPage(1, 0, 1), 1886, 4), Hex("07 AF FF FF"));
    EXPECT_EQ(Slice(DevPage(2, 0, 0), 0, 6), Hex("00 00 00 03 00 04"));
    EXPECT_EQ(Slice(DevPage(2, 0, 1), 1882, 4), Hex("07 AF FF FF"));
    for (uint32_t page : {2u, 40u, 63u}) EXPECT_TRUE(AllBytes(DevPage(1, 0, page), 0, kPage, 0xFF)) << page;
    // Image block 0's own data is never programmed; block 1 goes past the bad blocks.
    EXPECT_EQ(Slice(DevPage(1, 1, 9), 0, kPage), Slice(ImagePage(1, 9), 0, kPage));
    EXPECT_EQ(Slice(DevPage(2, 3, 9), 0, kPage), Slice(ImagePage(1, 9), 0, kPage));
}

// ---- Skip Avaya (267) ----

TEST_F(EndToEnd, AvayaPartitionHeaderInPage0OfBlock0)
{
    ImageMake(30);
    std::map<std::string, uint32_t> opts;
    for (uint32_t i = 0; i < 9; ++i) {  // partitions of 3 blocks from block 1, 2 data blocks each
        opts[partition::kQmpKeys[i].start] = 1 + 3 * i;
        opts[partition::kQmpKeys[i].end] = 3 + 3 * i;
        opts[partition::kQmpKeys[i].length] = 2;
    }
    const std::vector<Socket> sockets = {{1, {}}, {2, {4}}};
    const auto o = Run(267, sockets, opts, {{1, {0, 1, 4}}, {2, {0, 1, 5}}});
    ExpectPassed(o);
    for (int s : {1, 2}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const uint8_t* p = DevPage(s, 0, 0);
        EXPECT_EQ(Slice(p, 0, 8), Hex("AD F1 05 B0 09 00 00 00"));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 20 + 28 * 8)), "AvayaFS");
        EXPECT_EQ(Slice(p, 2049, 2), Hex("85 19"));
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t code[13];
            bch_ecc(p + 512 * k, 512, code, 13, 8);
            EXPECT_EQ(Slice(p, 2048 + 16 * k + 3, 13), Bytes(code, code + 13)) << k;
        }
    }
    // Partition 2 starts at block 4: bad on socket 2, so its image goes one block up and its
    // entry's offset stays, with a span of four blocks instead of three.
    EXPECT_EQ(LE32(DevPage(1, 0, 0) + 8 + 28), 0x20000u * 4);
    EXPECT_EQ(LE32(DevPage(1, 0, 0) + 16 + 28), 0x20000u * 3);
    EXPECT_EQ(LE32(DevPage(2, 0, 0) + 16 + 28), 0x20000u * 4);
    EXPECT_EQ(Slice(DevPage(1, 4, 2), 0, kPage), Slice(ImagePage(4, 2), 0, kPage));
    EXPECT_EQ(Slice(DevPage(2, 5, 2), 0, kPage), Slice(ImagePage(4, 2), 0, kPage));
    // Image block 0's page 0 is never programmed; its page 1 is.
    EXPECT_EQ(Slice(DevPage(1, 0, 1), 0, kPage), Slice(ImagePage(0, 1), 0, kPage));
}

// ---- Full-device images: the DPS area of Skip_MX31 is read from image block 2044, and the list
// block of Mode5 and the re-mark block of MTK 6516 come after the image's last placed block, so
// these images reach the device's end ----

TEST_F(EndToEnd, SkipMx31PatchesTheDpsAreaIntoTheTopBlocks)
{
    // The job programs the blocks below the reserve of "BB: max allowed" blocks under the top
    // four: 1964 with the default 80. Under the sanitizers a maximum of 2040 leaves 4, with the
    // table's entries and socket 1's bad block moved among them.
    struct Want {
        uint32_t top4;  // device blocks of logical 2044 and 2046
        uint32_t word52, e0, e1, e2;
    };
    struct Form {
        uint32_t below;  // blocks below the reserve
        uint32_t blocks[3];
        uint32_t bad1;  // socket 1's bad block
        std::map<int, Want> want;
        uint32_t image, device;  // an image block below the bad block's, and its device block
    };
    const bool full = testenv::FullDeviceJobs();
    const Form f = full ? Form{1964,
                               {10, 1000, 2046},
                               5,
                               {{1, {2044, 1965, 11, 1001, 2046}},
                                {2, {2043, 1964, 10, 1000, 2045}}},  // 2047 bad: the top four are 2046 down to 2043
                               10,
                               11}
                        : Form{4, {1, 6, 2046}, 2, {{1, {2044, 5, 1, 7, 2046}}, {2, {2043, 4, 1, 6, 2045}}}, 3, 4};
    std::map<std::string, uint32_t> opts;
    if (!full) opts[testenv::kMaxBadKey] = 2048 - 4 - f.below;
    ImageMake(2048);
    auto at = [](uint32_t t) { return t + 16 * (t / 512); };
    uint8_t* a = ImagePage(2044, 0);
    std::memcpy(a, "\xB1\xB1\x0D\x40", 4);
    for (uint32_t j = 0; j < 16; ++j) {
        SetLE32(a + at(96 + 48 * j + 4), j < 3 ? 1 : 255);
        SetLE32(a + at(96 + 48 * j + 8), j < 3 ? f.blocks[j] : 0);
    }
    const Bytes area(a, a + 8 * kPage);
    const std::vector<Socket> sockets = {{1, {f.bad1}}, {2, {2047}}};
    const auto o = Run(134, sockets, opts,
                       {{1, {f.device, f.below, f.below + 1, 2043, 2044, 2045, 2046, 2047}}, {2, {2043, 2045}}},
                       {"program"});
    ExpectPassed(o);
    for (const auto& s : sockets) {
        SCOPED_TRACE("socket " + std::to_string(s.socket));
        const Want& w = f.want.at(s.socket);
        for (uint32_t top : {w.top4, w.top4 + 2}) {
            const uint8_t* p = DevPage(s.socket, top, 0);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(LE32(p + 52), w.word52);
            EXPECT_EQ(LE32(p + 68), uint32_t(s.bad.size()));
            EXPECT_EQ(LE32(p + at(104)), w.e0);
            EXPECT_EQ(LE32(p + at(152)), w.e1);
            EXPECT_EQ(LE32(p + at(200)), w.e2);
            for (uint32_t n = 0; n < 4; ++n) {
                EXPECT_EQ(Slice(p, 528 * n + 518, 3), RefSectorCode(p + 528 * n)) << n;
                EXPECT_EQ(Slice(p, 528 * n + 521, 2), RefSpareCode(p + 528 * n + 512)) << n;
            }
            // Pages 3-7 of the area are the image's, page 8 on the block's own image data.
            EXPECT_EQ(Slice(DevPage(s.socket, top, 5), 0, kPage), Slice(area.data(), 5 * kPage, kPage));
        }
        EXPECT_EQ(Slice(DevPage(s.socket, w.top4, 8), 0, kPage), Slice(ImagePage(2044, 8), 0, kPage));
    }
    EXPECT_EQ(Slice(DevPage(1, f.device, 4), 0, kPage), Slice(ImagePage(f.image, 4), 0, kPage));
    // The reserve below the top four is left out of the job: logical below - 1 is the last block
    // below (one up past socket 1's bad block).
    EXPECT_EQ(Slice(DevPage(1, f.below, 0), 0, kPage), Slice(ImagePage(f.below - 1, 0), 0, kPage));
    for (uint32_t b : {f.below + 1, 2043u}) EXPECT_TRUE(AllBytes(DevPage(1, b, 0), 0, kPage, 0xFF)) << b;
}

TEST_F(EndToEnd, SkipMx31ReadsBackWhatItProgrammed)
{
    // The reserve below the top four blocks is switched off and left unmapped: the read passes
    // over it like program and verify do. Under the sanitizers a maximum of 2040 bad blocks leaves
    // four blocks below the reserve.
    const bool full = testenv::FullDeviceJobs();
    const uint32_t below = full ? 1964 : 4;
    std::map<std::string, uint32_t> opts;
    if (!full) opts[testenv::kMaxBadKey] = 2048 - 4 - below;
    ImageMake(2048);
    uint8_t* a = ImagePage(2044, 0);
    std::memcpy(a, "\xB1\xB1\x0D\x40", 4);
    for (uint32_t j = 0; j < 16; ++j) SetLE32(a + 96 + 48 * j + 4 + 16 * ((96 + 48 * j) / 512), 255);
    const std::vector<Socket> sockets = {{1, {1, 2046}}, {3, {2, 2047}}};
    std::map<int, std::vector<uint32_t>> tops;
    for (const auto& s : sockets)
        for (uint32_t b = 2042; b < 2048; ++b) tops[s.socket].push_back(b);
    const auto o = Run(134, sockets, opts, tops, {"erase", "program", "verify", "read"}, true);
    ExpectPassed(o);
    for (const auto& s : sockets) {
        SCOPED_TRACE("socket " + std::to_string(s.socket));
        ASSERT_TRUE(o.reads.count(s.socket));
        const Bytes& r = o.reads.at(s.socket);
        ASSERT_EQ(r.size(), image.size());
        auto readPage = [&](uint32_t b, uint32_t p) { return &r[(size_t(b) * kPages + p) * kPage]; };
        for (uint32_t b = 0; b < below; ++b)
            EXPECT_EQ(Slice(readPage(b, 0), 0, kBlock), Slice(ImagePage(b, 0), 0, kBlock)) << "block " << b;
        for (uint32_t b = below; b < 2044; ++b)
            ASSERT_TRUE(AllBytes(readPage(b, 0), 0, kBlock, 0xFF)) << "switched-off block " << b << " read";
        // The top four: the socket's patched copy of the DPS area in pages 0-7, image data after.
        uint32_t top = 2048;
        for (uint32_t l = 2047; l >= 2044; --l) {
            do --top;
            while (std::count(s.bad.begin(), s.bad.end(), top) != 0);
            for (uint32_t p = 0; p < kPages; ++p) {
                const uint8_t* d = DevPage(s.socket, top, p);
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(Slice(readPage(l, p), 0, kPage), Slice(d, 0, kPage)) << "logical " << l << " page " << p;
            }
            EXPECT_EQ(Slice(readPage(l, 8), 0, kPage), Slice(ImagePage(l, 8), 0, kPage));
        }
        EXPECT_EQ(LE32(readPage(2047, 0) + 68), uint32_t(s.bad.size()));
    }
}

TEST_F(EndToEnd, Mode5ListPagesFillDeviceBlock0)
{
    // Mode4 differs only in the list page's header and count field (unit tests).
    // The list block is the logical block after the image's last (1967; at least 1003 with the
    // largest maximum of bad blocks its list page holds), so the image reaches it: the job runs in
    // the optimised build only; the unit tests cover the list page under the sanitizers.
    FULL_DEVICE_JOB_ONLY();
    ImageMake(2048);
    const std::vector<Socket> sockets = {{1, {5, 300}}, {2, {3}}};
    const auto o = Run(72, sockets, {}, {{1, {0, 1, 1968, 1970}}, {2, {0, 1, 4}}}, {"program"});
    ExpectPassed(o);
    for (uint32_t page : {0u, 31u, 63u}) {
        const uint8_t* p = DevPage(1, 0, page);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 13), "NAND002GMODE5");
        EXPECT_EQ(Slice(p, 13, 11), Hex("00 FF FF 03 00 00 00 05 00 2C 01"));
        EXPECT_TRUE(AllBytes(p, 24, kPage, 0xFF));
    }
    EXPECT_EQ(Slice(DevPage(2, 0, 7), 16, 7), Hex("02 00 00 00 03 00 FF"));
    // The image starts at device block 1 and skips the socket's bad blocks.
    EXPECT_EQ(Slice(DevPage(2, 1, 3), 0, kPage), Slice(ImagePage(0, 3), 0, kPage));
    EXPECT_EQ(Slice(DevPage(2, 4, 3), 0, kPage), Slice(ImagePage(2, 3), 0, kPage));
    EXPECT_EQ(Slice(DevPage(1, 1968, 0), 0, kPage), Slice(ImagePage(1965, 0), 0, kPage));
    EXPECT_EQ(Slice(DevPage(1, 1970, 3), 0, kPage), Slice(ImagePage(1967, 3), 0, kPage));
}

TEST_F(EndToEnd, Mtk6516ReMarkBlockOnTheLastDeviceBlock)
{
    // The mark block is the logical block after the last the scheme places (1968; at least 1521
    // with the largest maximum of bad blocks its list page holds), so the image reaches it: the
    // job runs in the optimised build only; the unit tests cover the scheme under the sanitizers.
    FULL_DEVICE_JOB_ONLY();
    ImageMake(2048);
    const std::vector<Socket> sockets = {{1, {5, 300}}, {2, {}}};
    const auto o = Run(238, sockets, {}, {{1, {2047, 1969}}, {2, {2047}}}, {"program"});
    ExpectPassed(o);
    const char* mark = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    const Bytes text(mark, mark + 41);  // with the terminating zero
    for (int s : {1, 2}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (uint32_t page : {0u, 1u, 60u, 62u}) {
            const uint8_t* p = DevPage(s, 2047, page);
            EXPECT_EQ(Slice(p, 0, 41), text);
            EXPECT_EQ(p[2096], 0x00);
            EXPECT_TRUE(AllBytes(p, 41, 2096, 0xFF));
        }
        EXPECT_TRUE(AllBytes(DevPage(s, 2047, 30), 0, kPage, 0xFF));
    }
    EXPECT_EQ(Slice(DevPage(1, 2047, 63), 0, 9), Hex("00 00 00 05 00 00 01 2C 00"));
    EXPECT_TRUE(AllBytes(DevPage(2, 2047, 63), 0, kPage, 0x00));
    // The last image block on socket 1 lies two blocks up, below the mark block.
    EXPECT_EQ(Slice(DevPage(1, 1969, 3), 0, kPage), Slice(ImagePage(1967, 3), 0, kPage));
}

// ---- Skip PalmOne (39) ----

TEST_F(EndToEnd, PalmOneListPageAndEarlyBadBlocks)
{
    ImageMake(2);
    const std::vector<Socket> sockets = {{1, {7, 300}}, {2, {1, 2, 3}}, {3, {}}};
    const auto o = Run(39, sockets, {}, {{1, {0}}, {2, {0}}, {3, {0, 1}}});
    EXPECT_FALSE(o.raised.has_value());
    // Socket 2 fails at power-up and takes no part in the job; the others pass.
    EXPECT_NE(std::find(o.event_log.begin(), o.event_log.end(), "Too many early bad blocks on Skt2"),
              o.event_log.end());
    for (const auto& s : o.sockets) {
        if (s.socket == 2) continue;
        EXPECT_FALSE(s.failed) << "socket " << s.socket << Trace(o);
    }
    EXPECT_TRUE(AllBytes(DevPage(2, 0, 15), 0, kPage, 0xFF));
    EXPECT_TRUE(AllBytes(DevPage(2, 0, 0), 0, kPage, 0xFF));
    const uint8_t* p = DevPage(1, 0, 15);
    EXPECT_EQ(Slice(p, 0, 20), Hex("CE FA AD BA 02 00 00 00 07 00 00 00 2C 01 00 00 AF DE FE CA"));
    EXPECT_EQ(p[2048], 0xFF);
    EXPECT_EQ(LE32(p + 2049), ~RefBzip2(p, 2044));
    p = DevPage(3, 0, 15);
    EXPECT_EQ(Slice(p, 0, 12), Hex("CE FA AD BA 00 00 00 00 AF DE FE CA"));
    EXPECT_EQ(Slice(DevPage(3, 0, 14), 0, kPage), Slice(ImagePage(0, 14), 0, kPage));
    EXPECT_EQ(Slice(DevPage(3, 1, 15), 0, kPage), Slice(ImagePage(1, 15), 0, kPage));
}

}  // namespace
