// The streaming path on the board model: the host's mass storage feeding the page RAM through
// the mass-storage interface, the state machine programming and comparing straight from the
// ring, byte counts of first passes, and the faults the interface and the board report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "SmDriver.h"

namespace smtest {
namespace {

using sim::host::MassStorage;
// A device page of 2112 bytes is 4.125 stream pages of 512, so the two kinds of border meet only
// every eight device pages (33 stream pages). A whole block comes out even.
constexpr uint32_t kBlockBytes = kPage * kPpb;  // 135168 = 264 stream pages

// Each page gets its own pattern seed, so data that ends up on the wrong page or block does not
// match. With seed 40, block 2, page 5 uses 40 + 2 * 64 + 5 = 173.
std::vector<uint8_t> Image(uint32_t blocks, uint32_t seed)
{
    std::vector<uint8_t> img;
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < kPpb; ++p) {
            const auto page = Pattern(seed + b * kPpb + p);
            img.insert(img.end(), page.begin(), page.end());
        }
    return img;
}

// Bitwise CRC-32 in the reflected form, with all ones as start value and a final inversion. It is
// worked out from the image alone, so comparing it with the board's running CRC checks both the
// content and the order of the counted bytes. Zero bytes give 0.
uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

struct Stream {
    explicit Stream(uint16_t version = 0xF112, uint8_t revision = 2, uint32_t blocks = 3)
        : hw(version, revision), ms(hw.rig.host, hw.rig.board), qv(hw, ms)
    {
        hw.rig.host.ImageSet(Image(blocks, 40));
        hw.Ready();
    }
    // Copies one page of the host image as the expected device content. The block must lie inside
    // the image, as no range is checked here: block 2, page 0 starts at 2 * 135168 = 270336.
    std::vector<uint8_t> ImagePage(uint32_t block, uint32_t page) const
    {
        const auto& img = hw.rig.host.Image();
        const auto first = img.begin() + long(block * kBlockBytes + page * kPage);
        return std::vector<uint8_t>(first, first + kPage);
    }
    sim::board::MassStorageIf& If() { return hw.rig.board.MassStorage(); }

    // Members are built in the order of declaration. ms takes the host and board inside hw, and qv
    // takes both hw and ms, so this order has to stay.
    SmHw hw;
    MassStorage ms;
    QvDriver qv;
};

// Calls the host control directly: operation 1 queries, 2 reports the position reached and 3
// seeks. The variables state, pos and extra are passed by reference and may be overwritten, which
// is why they are set again before most calls. The initial pos of 77 shows that the query really
// writes it.
TEST(Stream, HostMassStorageControl)
{
    Stream s(0xF117, 0, 2);
    auto& host = s.hw.rig.host;
    uint64_t state = 0, pos = 77, extra = 0;
    // The first query positions the stream at the image start and preloads half 0.
    EXPECT_TRUE(host.MassStorageControl(1, state, pos, extra));
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(extra, 2u * kBlockBytes);
    EXPECT_EQ(s.ms.Preloads(), 1);
    EXPECT_EQ(s.ms.PreloadHalf(), 0);
    // Seeks must land on a sector inside the image.
    for (uint64_t bad : {uint64_t(100), uint64_t(2) * kBlockBytes, uint64_t(1) << 40}) {
        state = 1, pos = bad;
        EXPECT_FALSE(host.MassStorageControl(3, state, pos, extra)) << bad;
    }
    s.ms.SeekFailSet(true);
    state = 1, pos = 512;
    EXPECT_FALSE(host.MassStorageControl(3, state, pos, extra));
    s.ms.SeekFailSet(false);
    state = 1, pos = kBlockBytes;
    EXPECT_TRUE(host.MassStorageControl(3, state, pos, extra));
    // Of the five seeks so far only this one counts, as the refused ones leave the counter alone.
    // The preload goes to the other half of the RAM this time, after half 0 at the first query.
    EXPECT_EQ(s.ms.Seeks(), 1);
    EXPECT_EQ(s.ms.PreloadHalf(), 1);
    s.hw.api->SD_MassStorageWaitDone();
    EXPECT_EQ(s.hw.api->QV_MassStorageGetCurrentBRAMBuffer(), 1);
    // The preload holds the image from the stream position, in the page RAM's byte order.
    std::vector<uint8_t> ram(0x2000);
    bus::CopyFromRam(addr::kQvPageRamWindow + 0x2000, ram.data(), ram.size());
    const auto& img = host.Image();
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), img.begin() + kBlockBytes));
    // Unlike the first query, this one leaves the stream where it is and returns the position set
    // by the seek.
    state = 0, pos = 0;
    EXPECT_TRUE(host.MassStorageControl(1, state, pos, extra));
    EXPECT_EQ(pos, uint64_t(kBlockBytes));
    // Not ready, unknown operations.
    s.ms.ReadySet(false);
    // A device that is not ready is no failure of the call: the query still returns true and says
    // so through state 0.
    EXPECT_TRUE(host.MassStorageControl(1, state, pos, extra));
    EXPECT_EQ(state, 0u);
    s.ms.ReadySet(true);
    EXPECT_FALSE(host.MassStorageControl(7, state, pos, extra));
    // A report that does not match what the interface loaded is an error of the run.
    s.hw.rig.errorsExpected = true;
    // The report claims one sector past the stream position, yet the interface has loaded none
    // beyond the preload, which does not count. The call itself succeeds and the mismatch is
    // recorded in the rig's errors.
    state = 1, pos = kBlockBytes + 512;
    EXPECT_TRUE(host.MassStorageControl(2, state, pos, extra));
    ASSERT_EQ(s.hw.rig.errors.size(), 1u);
    EXPECT_NE(s.hw.rig.errors[0].find("loaded 0 sectors"), std::string::npos) << s.hw.rig.errors[0];
    EXPECT_EQ(s.ms.Reports(), std::vector<uint64_t>{kBlockBytes + 512});
    EXPECT_EQ(s.ms.Position(), uint64_t(kBlockBytes)) << "rewound for the next run";

    // Kind-4 windows: a copy of the image bytes, or a scratch area.
    ImagePageInfo w = s.ms.Window(1, 1, kBlockBytes);
    EXPECT_EQ(w.kind, 4u);
    EXPECT_EQ(w.Offset(), uint64_t(kBlockBytes));
    EXPECT_EQ(w.offset2_lo, kBlockBytes);
    // end_data_p points at the last byte and not past it, hence the + 1 here and in the comparison
    // below.
    EXPECT_EQ(w.end_data_p - w.beg_data_p + 1, long(kBlockBytes));
    EXPECT_TRUE(std::equal(w.beg_data_p, w.end_data_p + 1, img.begin() + kBlockBytes));
    EXPECT_NE(w.beg_data_p, img.data() + kBlockBytes) << "the host's own buffer";
    w = s.ms.Window(1, 1, kBlockBytes, MassStorage::WindowData::Scratch);
    EXPECT_EQ(w.beg_data_p[100], 0);
    // Two blocks from block 1 would need blocks 1 and 2, but the image ends after block 1.
    EXPECT_THROW(s.ms.Window(1, 2, kBlockBytes), std::out_of_range);
}

TEST(Stream, ImageFileAsTheStream)
{
    Stream s(0xF112, 2, 1);
    // The process id keeps test processes running side by side from writing the same file.
    const std::string path = ::testing::TempDir() + "/stream_image-" + std::to_string(::getpid()) + ".bin";
    {
        // The inner scope closes the file, so its bytes are written out before ImageFileOpen reads
        // it.
        std::ofstream f(path, std::ios::binary);
        // Seed 900 differs from the 40 used by the fixture, so device pages that match it must
        // have come from the file and not from the image set at construction.
        const auto img = Image(1, 900);
        f.write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
    }
    ASSERT_TRUE(s.ms.ImageFileOpen(path));
    EXPECT_EQ(s.ms.ImageSize(), uint64_t(kBlockBytes));
    const ImagePageInfo w = s.ms.Window(0, 1, kBlockBytes);
    const QvRun r = s.qv.Run(w, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(r.result, 0);
    const auto img = Image(1, 900);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.hw.DevicePage(i, 0, 63), std::vector<uint8_t>(img.end() - kPage, img.end()));
    EXPECT_FALSE(s.ms.ImageFileOpen(path + ".missing"));
}

TEST(Stream, ProgramThenVerifyTheSameWindow)
{
    Stream s;
    // Each socket gets its own block offset, so stream block 1 lands in device block 1, 6, 11 or
    // 1001. The checks below add the same offset when they read a device.
    s.qv.offset[1] = 5;
    s.qv.offset[2] = 10;
    s.qv.offset[3] = 1000;
    // The window starts at block 1, which forces one seek. Its memory is a scratch area without
    // the image bytes, so what the devices hold afterwards can only have come through the stream.
    const ImagePageInfo w = s.ms.Window(1, 2, kBlockBytes, MassStorage::WindowData::Scratch);
    s.If().CountedCrcReset();
    const QvRun prog = s.qv.Run(w, AlgorithmTypes::PROGRAM);
    EXPECT_TRUE(prog.firstPass);
    EXPECT_EQ(prog.result, 0);
    EXPECT_TRUE(prog.reports.empty());
    EXPECT_EQ(s.ms.Seeks(), 1);
    for (int i = 0; i < 4; ++i)
        for (uint32_t b : {1u, 2u})
            for (uint32_t p : {0u, 1u, 31u, 63u})
                EXPECT_EQ(s.hw.DevicePage(i, b + s.qv.offset[i], p), s.ImagePage(b, p))
                    << i << " " << b << " " << p;
    // The first pass counted every byte of the window, in stream order.
    const auto& img = s.hw.rig.host.Image();
    EXPECT_EQ(s.If().CountersGet().countedBytes, 2u * kBlockBytes);
    EXPECT_EQ(s.If().CountersGet().machineBytes, 2u * kBlockBytes);
    EXPECT_EQ(s.If().CountedCrc(), Crc32(img.data() + kBlockBytes, 2 * kBlockBytes));
    // 16 pages preloaded, the rest loaded by the run, reported to the host.
    EXPECT_EQ(prog.pagesLoaded, 2 * 264 - 16);
    // The reported position leaves out the preload: 135168 + 512 * 512 = 397312, which is 0x2000
    // bytes short of the window's end at 405504.
    EXPECT_EQ(s.ms.Reports(), std::vector<uint64_t>{kBlockBytes + uint64_t(prog.pagesLoaded) * 512});
    EXPECT_EQ(s.If().CountersGet().sectors, uint64_t(prog.pagesLoaded));

    // The verify of the same window: no seek, no byte counts, every page compared.
    const QvRun ver = s.qv.Run(w, AlgorithmTypes::VERIFY);
    EXPECT_FALSE(ver.firstPass);
    EXPECT_EQ(ver.result, 0);
    EXPECT_TRUE(ver.reports.empty());
    // The count stays at one because the report put the stream back at the window's start, where
    // the verify begins.
    EXPECT_EQ(s.ms.Seeks(), 1);
    EXPECT_EQ(s.If().CountersGet().countedBytes, 2u * kBlockBytes);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            s.hw.rig.board.Device(i).PageFlags(nand::Row(2 + s.qv.offset[i], 63)) & sim::board::kPageVerified,
            sim::board::kPageVerified);
    // One compare start per page serves all four sockets together: 2 blocks of 64 pages are 128
    // starts.
    EXPECT_EQ(s.hw.rig.board.Machine().Counters().compares, 128u);
    EXPECT_EQ(s.ms.Reports().size(), 2u);

    // A socket that reads a page differently is reported with that page.
    s.hw.rig.board.Device(2).Faults().readFlips.push_back({nand::Row(1 + 10, 7), 9, 0x40});
    const QvRun bad = s.qv.Run(w, AlgorithmTypes::VERIFY);
    ASSERT_EQ(bad.reports.size(), 1u);
    EXPECT_EQ(bad.reports[0].mask, 0x04);
    // The address names the stream block and not the device block: block 1 from bit 12 up and page
    // 7 below give 0x1007, without the socket's offset of 10.
    EXPECT_EQ(bad.reports[0].address, (1u << 12) | 7u);
    EXPECT_EQ(bad.result, 0) << "sockets are left";
}

TEST(Stream, ARunThatEndsWithoutItsReportIsSetUpAgain)
{
    Stream s(0xF112, 2, 1);
    const ImagePageInfo w = s.ms.Window(0, 1, kBlockBytes, MassStorage::WindowData::Scratch);
    // A run that raised half way: the interface loaded on, no report came.
    int fill = 0, required = 0;
    uint32_t machine = 0;
    // The stream already stands at the image start, so this positions the run without an actual
    // seek, as the count of 0 at the end confirms.
    s.qv.Seek(0, fill, required, machine);
    s.hw.api->SD_MassStorageLoad(40);
    s.hw.api->SD_MassStorageWaitDone();
    const int preloads = s.ms.Preloads();
    // The same window again (not a first pass for the engine) gets its preload back.
    s.qv.streamPos = 0;
    const QvRun r = s.qv.Run(w, AlgorithmTypes::PROGRAM);
    EXPECT_FALSE(r.firstPass);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(s.ms.Preloads(), preloads + 2) << "set up again at the query, rewound at the report";
    EXPECT_EQ(s.ms.Seeks(), 0);
    for (uint32_t p : {0u, 17u, 63u}) EXPECT_EQ(s.hw.DevicePage(2, 0, p), s.ImagePage(0, p)) << p;
}

TEST(Stream, SeekIntoTheSecondHalf)
{
    Stream s;
    // The first query preloads half 0 at the image start; the window starts elsewhere, so the
    // seek preloads half 1.
    int fill = 0, required = 0;
    uint32_t machine = 0;
    s.qv.Seek(2 * kBlockBytes, fill, required, machine);
    EXPECT_EQ(s.ms.Seeks(), 1);
    // fill is the end of the preloaded half, 0x2000 + 0x2000, where the next load goes. machine is
    // the start of that half, where the first page of the window lies.
    EXPECT_EQ(fill, 0x4000);
    EXPECT_EQ(required, 0x2000);
    EXPECT_EQ(machine, 0x2000u);
    EXPECT_EQ(s.If().WritePointer(), 0x4000u) << "the first stream load goes to 0x4000";
    EXPECT_NE(s.hw.rig.board.SmWord(addr::kMsCtrl) & 0x800000, 0u) << "wrap mode";
    std::vector<uint8_t> ram(kPage);
    bus::CopyFromRam(addr::kQvPageRamWindow + 0x2000, ram.data(), ram.size());
    EXPECT_EQ(ram, s.ImagePage(2, 0));
    // A load goes on from 0x4000 and wraps to the start of the ring.
    s.hw.api->SD_MassStorageLoad(6);
    s.hw.api->SD_MassStorageWaitDone();
    // Six sectors from 0x4000 would reach 0x4C00, but the ring is 0x4800 bytes long, so the
    // pointer ends at 0x400. Four sectors fill the ring to its end and two go to its start.
    EXPECT_EQ(s.If().WritePointer(), 0x4000u + 6 * 512 - 0x4800);
    bus::CopyFromRam(addr::kQvPageRamWindow, ram.data(), 512);
    const auto& img = s.hw.rig.host.Image();
    // The sector at address 0 follows the 0x2000 preloaded bytes and the four sectors (0x800
    // bytes) stored before the wrap.
    EXPECT_TRUE(std::equal(ram.begin(), ram.begin() + 512, img.begin() + 2 * kBlockBytes + 0x2000 + 0x800));
}

TEST(Stream, FirstPassConsumesTheWholeWindowWhenEverySocketFails)
{
    Stream s;
    for (int i = 0; i < 4; ++i) s.hw.rig.board.Device(i).Faults().programFail.push_back({0, -1});
    const ImagePageInfo w = s.ms.Window(0, 3, kBlockBytes, MassStorage::WindowData::Scratch);
    s.If().CountedCrcReset();
    // The scheme's programmed range ends after two blocks: the third is drained.
    sim::ose::DebugClear();
    // The last argument limits programming to two of the window's three blocks. The stream still
    // has to be used up to the end of the window, since a first pass counts all of its bytes.
    const QvRun r = s.qv.Run(w, AlgorithmTypes::PROGRAM, 2);
    EXPECT_TRUE(r.firstPass);
    EXPECT_EQ(r.result, 0) << "a first pass goes on without sockets";
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0].mask, 0xFF) << "four program failures, marked as socket time-outs";
    EXPECT_EQ(r.reports[0].address, 0u);
    // The host numbers the sockets in the opposite direction, from 4 down to 1 for devices 0 to 3.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.hw.rig.host.SocketStatusGet(4 - i), SKT_DISABLE);
    const auto& img = s.hw.rig.host.Image();
    // Two blocks pass through the machine although no socket is left, and the third is copied out
    // by the engine. Both ways count, and the CRC below shows that the bytes stayed in stream
    // order across the change.
    EXPECT_EQ(s.If().CountersGet().countedBytes, 3u * kBlockBytes);
    EXPECT_EQ(s.If().CountersGet().machineBytes, 2u * kBlockBytes);
    EXPECT_EQ(s.If().CountedCrc(), Crc32(img.data(), 3 * kBlockBytes));
    EXPECT_EQ(s.ms.Reports(), std::vector<uint64_t>{uint64_t(r.pagesLoaded) * 512});
    // Loaded pages and preload together cover the window exactly: 776 * 512 + 8192 = 405504.
    EXPECT_EQ(uint64_t(r.pagesLoaded) * 512 + 0x2000, 3u * kBlockBytes);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.hw.rig.board.Device(i).ProgrammedPages(), 0u);
        EXPECT_EQ(s.hw.rig.board.Device(i).Counters().programs, 0u);
    }
    // The drain's last copy left the window's last page in its first page.
    EXPECT_TRUE(std::equal(w.beg_data_p, w.beg_data_p + kPage, img.end() - kPage));
}

TEST(Stream, PerSocketPageInsideAStreamedBlock)
{
    Stream s(0xF117, 0, 1);
    // Page 3 takes its data from perSocketData, so each device gets different content: the pattern
    // seed is 5000 + 3 * 4 + dut, which is 5012 to 5015.
    s.qv.perSocketPages = {3};
    s.qv.perSocketData = [](int dut, uint32_t, uint32_t page) {
        return Pattern(5000 + page * 4 + uint32_t(dut));
    };
    const ImagePageInfo w = s.ms.Window(0, 1, kBlockBytes, MassStorage::WindowData::Scratch);
    const QvRun r = s.qv.Run(w, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(r.result, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.hw.DevicePage(i, 0, 3), Pattern(5000 + 12 + uint32_t(i)));
        // Pages 4 and 5 show that the stream moved on past the bytes of page 3. Had they stayed in
        // line, each later page would be one page behind.
        for (uint32_t p : {2u, 4u, 5u})
            EXPECT_EQ(s.hw.DevicePage(i, 0, p), s.ImagePage(0, p)) << i << "/" << p;
    }
    // The stream bytes of the per-socket page were skipped, not counted.
    EXPECT_EQ(s.If().CountersGet().countedBytes, kBlockBytes - kPage);
}

TEST(Stream, CopyFromThePageRamWrapsAndCounts)
{
    Stream s;
    auto* api = s.hw.api;
    // 0x47FC is the last word of the 0x4800-byte ring, so a copy of eight bytes has to continue at
    // address 0. The most significant byte of each word comes out first.
    bus::Write32(addr::kQvPageRam + 0x47FC, 0x11223344);
    bus::Write32(addr::kQvPageRam, 0x55667788);
    uint8_t out[8];
    api->QV_CopyBRAMBuffer(out, 8, 0x47FC, false);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    auto e = s.hw.Raise([&] { api->QV_CopyBRAMBuffer(out, 6, 0, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "assert failed: (nBytes%4)==0");
    e = s.hw.Raise([&] { api->QV_CopyBRAMBuffer(out, 8, 2, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "assert failed: (byte_addr%4)==0");
    // Counted copies take stream bytes: preload them first.
    uint64_t st = 0, pos = 0, ex = 0;
    s.hw.rig.host.MassStorageControl(1, st, pos, ex);
    // The preload runs on after the query returns, so the copy has to wait for it.
    api->SD_MassStorageWaitDone();
    s.If().CountedCrcReset();
    std::vector<uint8_t> page(kPage);
    api->QV_CopyBRAMBuffer(page.data(), kPage, 0, true);
    EXPECT_EQ(page, s.ImagePage(0, 0));
    EXPECT_EQ(s.If().CountersGet().countedBytes, kPage);
    EXPECT_EQ(s.If().CountedCrc(), Crc32(page.data(), kPage));
    EXPECT_EQ(s.hw.rig.board.SmWord(addr::kMsByteCount), 0u) << "counted down";
    // Taking them a second time is not stream data any more.
    s.hw.rig.errorsExpected = true;
    // The page at address 0 was used up by the copy above, so counting the same bytes again is
    // recorded as an error of the board. The call itself does not raise.
    api->QV_CopyBRAMBuffer(page.data(), 16, 0, true);
    ASSERT_EQ(s.hw.rig.errors.size(), 1u);
    EXPECT_NE(s.hw.rig.errors[0].find("which the stream has not loaded"), std::string::npos);
}

TEST(Stream, StartOpSetUp)
{
    Stream s;
    auto* api = s.hw.api;
    auto& b = s.hw.rig.board;
    // A machine that hangs stays busy after its start, so the registers can be read as QV_StartOp
    // left them and the second start meets a busy machine.
    b.Machine().Faults().hang = true;
    api->SM_SetSwitchMask(2, 0);
    api->QV_StartOp(AlgorithmTypes::VERIFY, 2048, 0x4800 + 0x840, false, true, true);
    EXPECT_EQ(b.SmWord(addr::kMsByteCount), 2048u);
    EXPECT_EQ(b.SmWord(addr::kMsByteCount2), 2048u);
    EXPECT_EQ(b.SmWord(addr::kSmStartAddr), 0x20000800u);
    // The given address lies one ring length too high and is reduced: 0x5040 - 0x4800 = 0x840.
    EXPECT_EQ(b.SmWord(addr::kSmStreamOffset), 0x840u);
    EXPECT_EQ(b.Machine().Counters().compares, 1u);
    EXPECT_EQ(b.Machine().Counters().interleavedStarts, 0u);
    const auto e = s.hw.Raise([&] { api->QV_StartOp(AlgorithmTypes::PROGRAM, 1, 0, true, false, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "QV_StartOp: SM is busy!");
    // Ends the hung verify. Without it the next call would meet a busy machine too, and Running()
    // would prove nothing.
    api->SM_Clear();
    // Operations other than program, verify and blank check start nothing.
    api->QV_StartOp(AlgorithmTypes::READ, 16, 0, true, false, false);
    EXPECT_FALSE(b.Machine().Running());
    api->SM_ResetSwitchMask();
}

// Each row runs one action on a fresh stream with 16 sectors preloaded, wrap mode on and the load
// address at 0x2000. Code 0 marks a row in which the driver raises nothing and only the board
// records an error.
TEST(Stream, InterfaceFaults)
{
    struct Case {
        const char* what;
        std::function<void(Stream&)> act;
        uint32_t code;
        const char* text;        // nullptr: no text
        const char* boardError;  // part of the board error, "" = none
    };
    const std::vector<Case> cases = {
        {"the interface never gets idle",
         [](Stream& s) {
             s.If().FaultsGet().stuckBusy = true;
             s.hw.api->SD_MassStorageWaitDone();
         },
         553, nullptr, ""},
        {"busy when the page address is set",
         [](Stream& s) {
             s.If().FaultsGet().stuckBusy = true;
             s.hw.api->QV_MassStorageSetBRAMAddr(0x2000);
         },
         553, "SM_BUSY\n", ""},
        {"page address does not read back",
         [](Stream& s) {
             s.hw.rig.board.StuckBitsSet(addr::kSmMsPageAddr, 0x8, 0x8);
             s.hw.api->QV_MassStorageSetBRAMAddr(0x2000);
         },
         553, "i=000\n", ""},
        {"the stream runs out",
         [](Stream& s) {
             s.If().FaultsGet().sourceFailAfter = 16 + 3;  // the preload, then 3 more
             s.hw.api->SD_MassStorageLoad(8);
             s.hw.api->SD_MassStorageWaitDone();
         },
         553, nullptr, ""},
        {"a load past the end without wrap mode",
         [](Stream& s) {
             s.hw.api->QV_MassStorageSetAddrWrapMode(0);
             // A 512-byte sector at 0x4700 would end at 0x4900, past the ring's end at 0x4800.
             s.hw.api->QV_MassStorageSetBRAMAddr(0x4700);
             s.hw.api->SD_MassStorageLoad(1);
             s.hw.api->SD_MassStorageWaitDone();
         },
         553, nullptr, ""},
        {"a load over the page the machine is programming",
         [](Stream& s) {
             // Address 0x200 lies inside the page from 0 to 0x83F that the machine is about to
             // read, so the load would replace bytes still in use.
             s.hw.api->QV_MassStorageSetBRAMAddr(0x200);
             s.hw.api->SM_SetSwitchMask(2, 0);
             s.hw.api->QV_StartOp(AlgorithmTypes::PROGRAM, kPage, 0, true, false, false);
             s.hw.api->SD_MassStorageLoad(1);
             s.hw.api->SD_MassStorageWaitDone();
         },
         553, nullptr, "overran the running state-machine page"},
        {"the machine started on stream bytes not loaded",
         [](Stream& s) {
             s.hw.api->SM_SetSwitchMask(2, 0);
             // Only 0x0000 to 0x1FFF has been preloaded, so a page at 0x3000 holds no stream data
             // yet.
             s.hw.api->QV_StartOp(AlgorithmTypes::PROGRAM, kPage, 0x3000, true, false, false);
             s.hw.api->SM_ProgData_GetResult();
             s.hw.api->SM_ResetSwitchMask();
         },
         0, nullptr, "before the stream loaded it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        s.hw.rig.errorsExpected = true;
        uint64_t st = 0, pos = 0, ex = 0;
        s.hw.rig.host.MassStorageControl(1, st, pos, ex);  // preload 0x0000-0x1FFF
        // The address can only be set on an idle interface, since QV_MassStorageSetBRAMAddr raises
        // 553 on a busy one.
        s.hw.api->SD_MassStorageWaitDone();
        s.hw.api->QV_MassStorageSetAddrWrapMode(1);
        s.hw.api->QV_MassStorageSetBRAMAddr(0x2000);
        const auto e = s.hw.Raise([&] { c.act(s); });
        EXPECT_EQ(e.has_value(), c.code != 0);
        if (e) {
            EXPECT_EQ(e->code, c.code);
            // Tells an error raised without a text from one with a text, so that a missing text is
            // checked as such.
            EXPECT_EQ(e->has_text, c.text != nullptr);
            if (c.text) {
                EXPECT_EQ(e->text, c.text);
            }
        }
        if (*c.boardError) {
            ASSERT_FALSE(s.hw.rig.errors.empty());
            EXPECT_NE(s.hw.rig.errors[0].find(c.boardError), std::string::npos) << s.hw.rig.errors[0];
        } else {
            EXPECT_TRUE(s.hw.rig.errors.empty()) << ::testing::PrintToString(s.hw.rig.errors);
        }
        // Faults and stuck bits are lifted first, because SM_Clear checks the registers it resets
        // and runs outside Raise here.
        s.If().FaultsGet() = {};
        s.hw.rig.board.StuckBitsClear();
        s.hw.api->SM_Clear();
        s.hw.api->SM_ResetSwitchMask();
    }
}

}  // namespace
}  // namespace smtest
