// "MTK WCT/SE2/CS5 Style" (ID 178) and its V306 variant (ID 185): the generated pages byte for
// byte, the program sectors and socket checks of the set-up, the FMD4 and FMD5 placements, the
// V306 differences, and every refused option or image record with its text.
#include <cstring>
#include <functional>

#include "MtkSupport.h"
#include "schemes/ftl/BBMgr_MTK_WCT.h"
#include "schemes/ftl/BBMgr_MTK_WCT_V306.h"

using namespace mtktest;

namespace {

constexpr uint32_t kMain = 2048;

struct WPart {
    uint32_t start, size, attr, max;
};

// The job options of one set-up; the map table is the image's (written by the test).
struct WctJob {
    uint32_t mode = 3;
    std::vector<WPart> parts;
    uint32_t fmd = 0, ecc = 0;
    uint32_t fs = kNone, phys = 0, physBlocks = 0;  // modes 2 and 3
    uint32_t exBlock = 0, exAddr = 0;               // mode 1
    uint32_t mapOffset = 0;
};

// Raw image offset of main-area address a.
uint64_t MainOffset(uint64_t a)
{
    return a + (a / kMain) * 64;
}

class Wct : public MtkTest {
protected:
    void Options(const WctJob& j)
    {
        rig.host.OptionSet("Feature set", j.mode);
        rig.host.OptionSet("FMD Version", j.fmd);
        rig.host.OptionSet("ECC Version", j.ecc);
        rig.host.OptionSet("Map Table Offset", j.mapOffset);
        rig.host.OptionSet("Max Partitions", uint32_t(j.parts.size()));
        for (uint32_t i = 0; i < j.parts.size(); ++i) {
            const std::string k = "MTK Partition " + std::to_string(i) + " ";
            rig.host.OptionSet(k + "Start", j.parts[i].start);
            rig.host.OptionSet(k + "Size", j.parts[i].size);
            rig.host.OptionSet(k + "Attribute", j.parts[i].attr);
            rig.host.OptionSet(k + "Max Blks", j.parts[i].max);
        }
        if (j.mode == 1) {
            rig.host.OptionSet("Ex-Header Block", j.exBlock);
            rig.host.OptionSet("Ex-Header Addr", j.exAddr);
        } else {
            rig.host.OptionSet("FielSystem Start Block", j.fs);
            rig.host.OptionSet("FielSystem Start Physical Block", j.phys);
            rig.host.OptionSet("FileSystem Physical number of Blocks", j.physBlocks);
        }
    }
    // An image of `blocks` blocks of counting bytes.
    void BlankImage(uint32_t blocks)
    {
        img.assign(size_t(blocks) * kBlockBytes, 0);
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 + i / 2112);
    }
    // FMD4: the count and numbers at raw offset T0; FMD5: at main-area address T0.
    void MapTable(uint32_t T0, const std::vector<uint32_t>& v, bool mainArea)
    {
        auto put = [&](uint64_t at, uint32_t x) {
            for (int k = 0; k < 4; ++k)
                img[size_t(mainArea ? MainOffset(at + k) : at + k)] = uint8_t(x >> (8 * k));
        };
        put(T0, uint32_t(v.size()));
        for (size_t i = 0; i < v.size(); ++i) put(T0 + 4 + 4 * i, v[i]);
    }
    // FMD5 region record at header block h.
    void Record(uint32_t h, uint32_t hbn, uint32_t groups, const std::vector<uint32_t>& table, uint32_t data,
                uint32_t rvd, uint32_t T)
    {
        uint8_t* p = &img[size_t(h) * kBlockBytes];
        const uint32_t words[8] = {hbn, groups, uint32_t(table.size()), data, 0, rvd, 0, T};
        for (int w = 0; w < 8; ++w) SetLE32(p + 4 * w, words[w]);
        for (size_t e = 0; e < table.size(); ++e) SetLE32(p + 48 + 4 * e, table[e]);
    }
    template <class T = MtkWctScheme>
    T* Start(int id, const WctJob& j)
    {
        Options(j);
        rig.host.ImageSet(img);
        rig.host.SocketStatusInit(SKT_ENABLE);
        return Init<T>(id);
    }
    std::string RaiseWith(int id, const WctJob& j)
    {
        Options(j);
        rig.host.ImageSet(img);
        return Raise(id);
    }
    MtkWctScheme* W() { return dynamic_cast<MtkWctScheme*>(mgr); }
    // A window of the image's blocks.
    Window Win(uint32_t first, uint32_t count)
    {
        Window w(first, count, kPageBytes, 64);
        const size_t from = size_t(first) * kBlockBytes;
        EXPECT_LE(from + w.buf.size(), img.size()) << "window past the test image";
        if (from + w.buf.size() <= img.size()) std::memcpy(w.buf.data(), &img[from], w.buf.size());
        return w;
    }
    Bytes PageOf(uint32_t block, uint32_t page, uint32_t socket, Window& w)
    {
        PageOut o = Page(block, page, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT) << block << "/" << page;
        const uint8_t* p = o.data[socket];
        return p != nullptr ? Bytes(p, p + kPageBytes) : Bytes();
    }
    bool IsImage(uint32_t block, uint32_t page, Window& w)
    {
        const PageOut o = Page(block, page, w);
        return o.mode == BadBlockMgr::DATA_MODE_ALL_DUTS && o.data[0] == w.Page(block, page);
    }
    std::vector<uint32_t> Devices(uint32_t socket, uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t b = first; b < first + n; ++b) v.push_back(Translate(b)[socket]);
        return v;
    }
    static void NormalSpare(Bytes& e)
    {
        for (int i = 0; i < 4; ++i) {
            const Bytes c = Ecc(&e[size_t(512 * i)]);
            std::memcpy(&e[size_t(kMain + 44 + 4 * i)], c.data(), 4);
        }
        const uint32_t sum = Checksum(&e[kMain]);
        e[kMain + 62] = uint8_t(sum);
        e[kMain + 63] = uint8_t(sum >> 8);
    }
    Bytes img;
};

std::vector<uint32_t> Seq(uint32_t first, uint32_t n)
{
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}
std::vector<uint32_t> Cat(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Mode 2, FMD4: partitions 2 {10, 10} and 3 {20, 10, span 16}, 4 {30, 5} without a file system.
WctJob Spans(uint32_t n = 5)
{
    WctJob j;
    j.mode = 2;
    j.parts = {{0, 5, 0, 0}, {5, 5, 0, 0}, {10, 10, 1, 0}, {20, 10, 2, 16}, {30, 5, 0, 0}};
    j.parts.resize(n);
    return j;
}

// ---- placements ----

struct PlaceCase {
    const char* name;
    WctJob job;
    BadLists bad;
    uint32_t socket, first;
    std::vector<uint32_t> devices;  // of logical blocks first, first + 1, ...
};

TEST_F(Wct, CodeLayoutsByFeatureMode)
{
    WctJob linear;
    linear.parts = {{2, 5, 0, 0}, {7, 5, 0, 0}, {12, 8, 0, 0}};
    WctJob five = linear;
    five.mode = 1;
    five.parts = {{0, 10, 0, 0}, {10, 10, 0, 0}, {20, 10, 0, 0}, {30, 5, 0, 0}};
    five.exBlock = 1;
    const PlaceCase cases[] = {
        {"mode 3 from Start[0] = 2", linear, {}, 0, 2, Seq(0, 18)},
        {"mode 3, bad 4", linear, {{{4}, {}, {}, {}}}, 0, 2, Cat(Seq(0, 4), Seq(5, 14))},
        {"mode 1: five good blocks before partition 3", five, {}, 0, 28, {28, 29, 35, 36}},
        {"mode 2 spans", Spans(), {}, 0, 18, Cat(Seq(18, 12), Seq(36, 5))},
        {"mode 2, bad 25 inside the span",
         Spans(),
         {{{}, {25}, {}, {}}},
         1,
         20,
         Cat(Cat(Seq(20, 5), Seq(26, 5)), Seq(36, 5))},
        {"mode 2, bad 5 in the linear part",
         Spans(),
         {{{}, {}, {5}, {}}},
         2,
         19,
         Cat(Seq(20, 11), Seq(37, 5))},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlankImage(2);
        Start(178, c.job);
        EXPECT_FALSE(ScanFresh(c.bad));
        EXPECT_EQ(Devices(c.socket, c.first, uint32_t(c.devices.size())), c.devices);
        EXPECT_TRUE(rig.host.FailReports().empty());
    }
    // A logical block without a device block (before Start[0]) goes to the last block.
    BlankImage(2);
    Start(178, linear);
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_EQ(Translate(1), (Phys{2047, 2047, 2047, 2047}));
}

TEST_F(Wct, SpanOverrunsFailTheSocket)
{
    BlankImage(2);
    // Partition 3 keeps 16 device blocks for its 10: six bad blocks fit, seven reach partition 4.
    Start(178, Spans());
    EXPECT_FALSE(ScanFresh({{Seq(21, 6), Seq(21, 7), {}, {}}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 2);
    EXPECT_TRUE(Logged("Not enough blocks in partition 3 on DUT3 \n"));
    EXPECT_EQ(Translate(29)[0], 35u);

    // The blocks between partitions are out of the job: a gap before a span is no overrun.
    WctJob gap = Spans();
    gap.parts[2].size = 5;  // 10-14, then 15-19 out of the job
    Start(178, gap);
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_TRUE(rig.host.FailReports().empty());
    EXPECT_EQ(Devices(0, 20, 2), (std::vector<uint32_t>{15, 16}));
    EXPECT_EQ(Translate(30)[0], 31u);
}

// ---- FMD4 file system ----

class WctFs : public Wct {
protected:
    // Mode 3: code partitions 0-2 (2 is a mapping partition), the file system from logical 10 with
    // L numbers and R regions from device block P; the map table in image block 2, page 1.
    WctJob Fs(uint32_t P, uint32_t regions, const std::vector<uint32_t>& numbers, uint32_t blocks = 3)
    {
        BlankImage(blocks);
        WctJob j;
        j.parts = {{0, 3, 0, 0}, {3, 2, 0, 0}, {5, 3, 1, 0}};
        j.fs = 10;
        j.phys = P;
        j.physBlocks = 256 * regions;
        j.mapOffset = 2 * kBlockBytes + kPageBytes;
        MapTable(j.mapOffset, numbers, false);
        return j;
    }
};

TEST_F(WctFs, RegionsPatternBlocksAndLogicalBlocks)
{
    const WctJob j = Fs(1024, 2, {0, 1, 250}, 16);
    Start(178, j);
    // Socket index 0: bad 1024 and 1100 in region 0; its pattern block is 1025.
    EXPECT_FALSE(ScanFresh({{{1024, 1100}, {}, {}, {}}}));
    EXPECT_EQ(Devices(0, 10, 5), (std::vector<uint32_t>{1026, 1027, 1281, 1025, 1280}));
    EXPECT_EQ(Devices(1, 10, 5), (std::vector<uint32_t>{1025, 1026, 1281, 1024, 1280}));
    EXPECT_EQ(W()->m_BadBlksInRegion[0][0], 2u);

    // Pattern page of region 0, built on the page before the map table (image block 2 page 0).
    Window w = Win(13, 1);
    const Bytes p = PageOf(13, 0, 0, w);
    Bytes e(&img[2 * kBlockBytes], &img[2 * kBlockBytes + kPageBytes]);
    SetLE32(&e[64], 14);
    SetLE32(&e[320], 14);
    for (int i = 0; i < 4; ++i) {
        const Bytes c = Ecc(&e[size_t(512 * i)]);
        std::memcpy(&e[size_t(kMain + 16 * i + 8)], c.data(), 4);
    }
    SetLE32(&e[kMain + 4], 14);
    EXPECT_EQ(FirstDiff(p, e), "");
    EXPECT_TRUE(IsImage(13, 1, w));
    Window data = Win(10, 1);
    EXPECT_TRUE(IsImage(10, 0, data));

    // Sectors: pattern images 13 and 14 on, from 15 on off; the gap 8-9 off.
    const auto off = OffBlocks();
    EXPECT_EQ(std::vector<uint32_t>(off.begin(), off.begin() + 3), (std::vector<uint32_t>{8, 9, 15}));
}

TEST_F(WctFs, ProgramSectors)
{
    // No file system: blocks before Start[0] and from the last code partition's end to the
    // device's end are out of the job.
    WctJob none;
    none.parts = {{2, 3, 0, 0}, {5, 2, 0, 0}};
    BlankImage(2);
    Start(178, none);
    EXPECT_EQ(OffBlocks(), Cat({0, 1}, Seq(7, 2041)));
    // {0, 5} and {8, 4} before F = 20, one region and one logical block: 5-7 and 12-19 off, the
    // pattern image 21 on, from 22 on off.
    WctJob j = Fs(100, 1, {0});
    j.parts = {{0, 5, 0, 0}, {8, 4, 0, 0}};
    j.fs = 20;
    for (uint32_t b = 0; b < 2048; ++b) rig.host.SectorEnableSet(1, b, true);  // the host's own: all on
    Start(178, j);
    EXPECT_EQ(OffBlocks(), Cat(Cat(Seq(5, 3), Seq(12, 8)), Seq(22, 2026)));
}

TEST_F(WctFs, FileSystemLimitAndStartChecks)
{
    // R = 2, L = 480: the limit is 8.
    std::vector<uint32_t> numbers = Seq(0, 480);
    WctJob j = Fs(1200, 2, numbers);
    j.fs = 1000;
    Start(178, j);
    // Sectors: 1480 and 1481 (pattern images) on, 1482 on off.
    const auto& sel = rig.host.AppliedProgramSelection();
    EXPECT_TRUE(sel[1480] && sel[1481]);
    EXPECT_FALSE(sel[1482] || sel[2047]);
    EXPECT_FALSE(ScanFresh({{Seq(1200, 9), Cat(Seq(1200, 8), {1712}), {}, {}}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 1);
    EXPECT_TRUE(Logged("Found too many bad blocks in FS area: 9, on DUT4, max allowed is 8 \n"));

    // P below the last code block's device block fails that socket only; P equal to it passes.
    const WctJob k = Fs(9, 1, {0});
    Start(178, k);
    EXPECT_FALSE(ScanFresh({{{}, {3}, {}, {}}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 2);
    EXPECT_TRUE(Logged("FS Image start after 9, on DUT3, currently 10 \n"));
}

// ---- pages ----

TEST_F(Wct, FotaPagesOfMode2)
{
    // N = 2 on an all-0xFF page.
    BlankImage(6);
    WctJob two = Spans(2);
    Start(178, two);
    EXPECT_FALSE(ScanFresh({}));
    Window ff(5, 1, kPageBytes, 64, 0xFF);
    const Bytes t = PageOf(5, 1, 0, ff);
    EXPECT_EQ(LE32(&t[4]), 0u);
    EXPECT_TRUE(AllBytes(t.data(), 8, 128, 0x00));
    EXPECT_TRUE(AllBytes(t.data(), 128, 144, 0xFF));
    EXPECT_TRUE(AllBytes(t.data(), 144, 268, 0x00));
    EXPECT_EQ(Slice(t.data(), 0, 4), Hex("FF FF FF FF"));
    EXPECT_EQ(Slice(t.data(), 268, 4), Hex("FB FF FF FF"));

    // N = 4: entries {10, 19, 19} and {20, 29, 35}; header page: text, the rest the image's.
    Start(178, Spans(4));
    EXPECT_FALSE(ScanFresh({}));
    Window w = Win(5, 1);
    Bytes header(w.Page(5, 0), w.Page(5, 0) + kPageBytes);
    std::memcpy(header.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    EXPECT_EQ(FirstDiff(PageOf(5, 0, 0, w), header), "");
    const Bytes table = PageOf(5, 1, 0, w);
    Bytes e(w.Page(5, 1), w.Page(5, 1) + kPageBytes);
    SetLE32(&e[4], 2);
    std::memset(&e[8], 0, 120);
    const uint32_t entries[6] = {10, 19, 19, 20, 29, 35};
    for (int k = 0; k < 6; ++k) SetLE32(&e[size_t(8 + 4 * k)], entries[k]);
    std::memset(&e[128], 0xFF, 16);
    std::memset(&e[144], 0, 124);
    uint32_t sum = 0;
    for (int i = 0; i < 67; ++i) sum += LE32(&e[size_t(4 * i)]);
    SetLE32(&e[268], sum);
    NormalSpare(e);
    EXPECT_EQ(FirstDiff(table, e), "");
    // List page: partitions 2 and 3 (ENFB, RESB), count 2.
    const Bytes list = PageOf(5, 2, 0, w);
    EXPECT_EQ(LE32(&list[8]), 10u);
    EXPECT_EQ(Slice(list.data(), 12, 4), Hex("45 4E 46 42"));
    EXPECT_EQ(LE32(&list[24]), 20u);
    EXPECT_EQ(Slice(list.data(), 28, 4), Hex("52 45 53 42"));
    EXPECT_EQ(LE32(&list[40]), 0u);
    EXPECT_EQ(LE32(&list[160]), 2u);
}

TEST_F(Wct, ParameterPageOfMode3)
{
    BlankImage(3);
    WctJob j;
    j.parts = {{0, 2, 0, 0}, {2, 2, 3, 0}, {4, 2, 2, 0}, {6, 2, 0, 0}};
    Start(178, j);
    EXPECT_FALSE(ScanFresh({{{3}, {}, {}, {}}}));
    Window w = Win(2, 1);
    const Bytes p = PageOf(2, 63, 0, w);
    Bytes e(w.Page(2, 63), w.Page(2, 63) + kPageBytes);
    const uint32_t v[3] = {2, 5, 7};
    for (int i = 0; i < 10; ++i) SetLE32(&e[size_t(16 * i + 8)], i < 3 ? v[i] : 0);
    std::memcpy(&e[12], "ENFB", 4);
    std::memcpy(&e[28], "RESB", 4);
    SetLE32(&e[160], 3);
    NormalSpare(e);
    EXPECT_EQ(FirstDiff(p, e), "");
}

TEST_F(Wct, MappingPagesAndTheBootBlockTable)
{
    struct Case {
        uint32_t mode, size, attr;
        std::vector<uint32_t> entries;  // per page: entries; -1 image data
    };
    const int kImage = -1;
    const std::vector<std::pair<Case, std::vector<int>>> cases = {
        {{3, 512, 1, {}}, {512, 0, kImage}},
        {{3, 600, 1, {}}, {512, 88, kImage}},
        {{1, 600, 0x21, {}}, {kImage, 512, 88, kImage}},
    };
    for (const auto& [c, pages] : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.size));
        BlankImage(11);
        WctJob j;
        j.mode = c.mode;
        j.exBlock = 1;
        j.parts = {{0, 3, 0, 0}, {3, 1, 0, 0}, {4, 1, 0, 0}, {5, 1, 0, 0}, {10, c.size, c.attr, 0}};
        if (c.mode == 3) j.parts = {{0, 3, 0, 0}, {3, 1, 0, 0}, {10, c.size, c.attr, 0}};
        Start(178, j);
        EXPECT_FALSE(ScanFresh({{{11}, {}, {}, {}}}));
        Window w = Win(10, 1);
        for (uint32_t a = 0; a < pages.size(); ++a) {
            if (pages[a] == kImage) {
                EXPECT_TRUE(IsImage(10, a, w)) << "page " << a;
                continue;
            }
            const Bytes p = PageOf(10, a, 0, w);
            const uint32_t j0 = (a - (c.attr & 0x20 ? 1 : 0)) * 512;
            Bytes e(w.Page(10, a), w.Page(10, a) + kPageBytes);
            for (int k = 0; k < pages[a]; ++k) {
                // Bad 11 on socket index 0; mode 1 leaves five blocks free before partition 3.
                const uint32_t b = 10 + 1 + j0 + uint32_t(k) + (c.mode == 1 ? 5 : 0);
                SetLE32(&e[size_t(4 * k)], b < 11 ? b : b + 1);
            }
            NormalSpare(e);
            EXPECT_EQ(FirstDiff(p, e), "") << "page " << a;
        }
    }

    // Boot block table with Start[0] = 0 and Start[1] = 3: entries 1 and 2, then zeros.
    BlankImage(2);
    WctJob j;
    j.parts = {{0, 3, 0, 0}, {3, 2, 0, 0}};
    Start(178, j);
    EXPECT_FALSE(ScanFresh({{{1}, {}, {}, {}}}));
    Window w = Win(0, 1);
    const Bytes boot = PageOf(0, 0, 0, w);
    Bytes e(w.Page(0, 0), w.Page(0, 0) + kPageBytes);
    for (int g = 0; g < 8; ++g)
        for (int k = 0; k < 6; ++k) {
            const uint32_t v = k == 0 ? 2 : k == 1 ? 3 : 0;
            e[size_t(64 * g + 50 + 2 * k)] = uint8_t(v);
            e[size_t(64 * g + 51 + 2 * k)] = 0;
        }
    NormalSpare(e);
    EXPECT_EQ(FirstDiff(boot, e), "");
}

TEST(WctSpare, LayoutVectorsOnAnErasedPage)
{
    Bytes page(2112, 0xFF);
    mtk::NormalSpare(page.data(), page.data() + 2048, {64, true});
    EXPECT_TRUE(AllBytes(page.data(), 2048, 2048 + 44, 0xFF));
    EXPECT_TRUE(AllBytes(page.data(), 2048 + 44, 2048 + 60, 0x00));
    EXPECT_EQ(Slice(page.data(), 2048 + 60, 4), Hex("FF FF E9 FF"));
    Bytes e2(2112, 0xFF);
    mtk::Ecc2Spare(e2.data(), e2.data() + 2048, {64, true}, 4, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Slice(e2.data(), size_t(2048 + 16 * i + 8), 8), Hex("7F F7 FF 7F F7 FF 7F 7F"));
}

// ---- feature mode 1: ex-header, partition lists, FMD5 ----

class WctMode1 : public Wct {
protected:
    // Partitions 0 {0, 3}, 1 {3, 2}, 2 {5, 2} (FOTA), 3 {7, 2}, 4 {9, 2} (ENFB) with five free
    // blocks before partition 3; FMD4 without a file system; the ex-header in blocks 20 and 21.
    WctJob Job(uint32_t addr, uint32_t ex0 = 20)
    {
        BlankImage(22);
        WctJob j;
        j.mode = 1;
        j.parts = {{0, 3, 0, 0}, {3, 2, 0, 0}, {5, 2, 0, 0}, {7, 2, 0, 0}, {9, 2, 1, 0}};
        j.exBlock = ex0 | 21u << 16;
        j.exAddr = addr;
        return j;
    }
    // The ex-header of block `block` as socket s (FMD4, device blocks) should carry it.
    Bytes ExHeader(uint32_t block, uint32_t addr, const std::vector<uint32_t>& dev)
    {
        Bytes h(128);
        for (uint32_t i = 0; i < 128; ++i)
            h[i] = img[size_t(MainOffset(uint64_t(block) * 64 * kMain + addr + i))];
        // b0 = Start[1] = 3, E = 4: fields 0 and 1, then V(E) at 72.
        SetLE32(&h[32], dev[3]);
        SetLE32(&h[36], dev[4]);
        SetLE32(&h[72], dev[4]);
        return h;
    }
};

TEST_F(WctMode1, ExHeaderPagesAndBootTableXor)
{
    const std::vector<uint32_t> dev = {0, 2, 3, 4, 5};  // bad 1 on socket index 0
    for (uint32_t addr : {2000u, 1920u}) {
        SCOPED_TRACE(addr);
        const WctJob j = Job(addr);
        Start(178, j);
        EXPECT_FALSE(ScanFresh({{{1}, {}, {}, {}}}));
        const Bytes h = ExHeader(20, addr, dev);  // both blocks carry block 20's ex-header
        for (uint32_t block : {20u, 21u}) {
            Window w = Win(block, 1);
            Bytes e0(w.Page(block, 0), w.Page(block, 0) + kPageBytes),
                e1(w.Page(block, 1), w.Page(block, 1) + kPageBytes);
            const uint32_t head = addr == 2000 ? 48 : 128;
            std::memcpy(&e0[addr], h.data(), head);
            std::memcpy(&e1[0], h.data() + head, 128 - head);
            NormalSpare(e0);
            NormalSpare(e1);
            EXPECT_EQ(FirstDiff(PageOf(block, 0, 0, w), e0), "");
            EXPECT_EQ(FirstDiff(PageOf(block, 1, 0, w), e1), "");
            EXPECT_TRUE(IsImage(block, 2, w));
        }
        // Boot block table: each group's word at 24 XOR-ed with the ex-header's 32 words.
        uint32_t x = 0;
        for (int k = 0; k < 32; ++k) x ^= LE32(&h[size_t(4 * k)]);
        Window b = Win(0, 1);
        const Bytes boot = PageOf(0, 0, 0, b);
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(LE32(&boot[size_t(64 * g + 24)]), LE32(b.Page(0, 0) + 64 * g + 24) ^ x);
    }
}

TEST_F(WctMode1, V306BuildsTheExHeaderFromEachBlock)
{
    const WctJob j = Job(2000);
    Start<BBMgr_MTK_WCT_V306>(185, j);
    EXPECT_FALSE(ScanFresh({{{1}, {}, {}, {}}}));
    const std::vector<uint32_t> dev = {0, 2, 3, 4, 5};
    for (uint32_t block : {20u, 21u}) {
        const Bytes h = ExHeader(block, 2000, dev);
        Window w = Win(block, 1);
        Bytes e0(w.Page(block, 0), w.Page(block, 0) + kPageBytes),
            e1(w.Page(block, 1), w.Page(block, 1) + kPageBytes);
        std::memcpy(&e0[2000], h.data(), 48);
        std::memcpy(&e1[0], h.data() + 48, 80);
        NormalSpare(e0);
        NormalSpare(e1);
        EXPECT_EQ(FirstDiff(PageOf(block, 0, 0, w), e0), "");
        EXPECT_EQ(FirstDiff(PageOf(block, 1, 0, w), e1), "");
    }
    // With the ex-header ending at the page's end only page r is generated.
    Start<BBMgr_MTK_WCT_V306>(185, Job(1920));
    EXPECT_FALSE(ScanFresh({}));
    Window w = Win(20, 1);
    EXPECT_TRUE(IsImage(20, 1, w));
}

TEST_F(WctMode1, PartitionListsAndUImages)
{
    // ID 178: record 0 (partition 2) holds 0 unless a partition of the range has bit 3; a U-Image
    // as the last code partition goes into the U-Image slot and out of the lists.
    WctJob j = Job(0);
    j.parts[3].attr = 0x08;
    j.parts[4].attr = 0x11;
    Start(178, j);
    EXPECT_FALSE(ScanFresh({}));
    Window w = Win(5, 1);
    const Bytes list = PageOf(5, 2, 0, w);
    EXPECT_EQ(LE32(&list[8]), 12u);  // partition 3 at device block 12 (five free blocks)
    EXPECT_EQ(LE32(&list[24]), 12u);
    EXPECT_EQ(LE32(&list[40]), 0u);  // partition 4 is at the limit
    EXPECT_EQ(Slice(list.data(), 44, 4), Hex("45 4E 46 42"));
    EXPECT_EQ(LE32(&list[160]), 2u);  // N - 3
    const Bytes table = PageOf(5, 1, 0, w);
    EXPECT_EQ(LE32(&table[4]), 1u);  // N - 4
    EXPECT_EQ(LE32(&table[8]), 12u);
    EXPECT_EQ(LE32(&table[20]), 0u);
    EXPECT_EQ(LE32(&table[128]), 14u);
    EXPECT_EQ(LE32(&table[132]), 15u);
    EXPECT_TRUE(AllBytes(table.data(), 136, 144, 0xFF));

    // V306: partition 2 a U-Image, partition 4 a B-Image.
    j = Job(0);
    j.parts[2].attr = 0x10;
    j.parts[4].attr = 0x80;
    Start<BBMgr_MTK_WCT_V306>(185, j);
    EXPECT_EQ(W()->m_uimage_idx, 2);
    EXPECT_FALSE(ScanFresh({}));
    const Bytes l2 = PageOf(5, 2, 0, w);
    EXPECT_EQ(Slice(l2.data(), 0, 16), Slice(w.Page(5, 2), 0, 16));  // record 0 kept whole
    EXPECT_EQ(LE32(&l2[24]), 12u);
    EXPECT_EQ(LE32(&l2[160]), 1u);
    const Bytes t2 = PageOf(5, 1, 0, w);
    EXPECT_EQ(LE32(&t2[4]), 0u);
    const uint32_t slot[4] = {5, 6, 14, 15};
    EXPECT_EQ(LE32(&t2[8]), 12u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(LE32(&t2[size_t(128 + 4 * k)]), slot[k]);
}

class WctFmd5 : public Wct {
protected:
    // Mode 1, FMD5: partition 0 {0, 3}, 1 {3, 3}, 2 {6, 2}, file system {20, 4}: one record with
    // header block 20, remap block 21, data blocks 22 and 23; map table at main address T0.
    WctJob Job(uint32_t attr1 = 0)
    {
        BlankImage(24);
        WctJob j;
        j.mode = 1;
        j.fmd = 0x500;
        j.parts = {{0, 3, 0, 0}, {3, 3, attr1, 0}, {6, 2, 0, 0}, {20, 4, 4, 0}};
        j.exBlock = 10;
        j.exAddr = 0;
        j.mapOffset = 9 * 64 * kMain;  // main-area address in block 9
        return j;
    }
};

TEST_F(WctFmd5, CodePartitionsFromTheMapTableAndV306Rotation)
{
    WctJob j = Job();
    MapTable(j.mapOffset, {0, 1, 2, 10, 11, 12, 13, 14, 15, 16}, true);
    // Group 0: 30 (data 0), 31 (data 1), reserve from 2: 32 33 34 35.
    Record(20, 1, 1, {30 << 8, 31 << 8, 32 << 8, 33 << 8, 34 << 8, 35 << 8}, 2, 2, 64);
    Start(178, j);
    EXPECT_FALSE(ScanFresh({{{}, {11}, {}, {}}}));
    EXPECT_EQ(Devices(0, 0, 8), (std::vector<uint32_t>{0, 1, 2, 10, 11, 12, 13, 14}));
    EXPECT_EQ(Devices(1, 3, 5), (std::vector<uint32_t>{10, 12, 13, 14, 15}));
    EXPECT_EQ(W()->m_dwMapTableIndex[0][3], 3u);
    EXPECT_EQ(Devices(0, 21, 3), (std::vector<uint32_t>{35, 30, 31}));  // remap block, data blocks
    // Boot table with device blocks; the list with map-table indices.
    Window w = Win(0, 1);
    EXPECT_EQ(PageOf(0, 0, 0, w)[50], 1);

    // V306 rotation: partition 1 with entries 10, 11, 12 gives 11, 12, 10.
    j = Job(0x40);
    MapTable(j.mapOffset, {0, 1, 2, 10, 11, 12, 13, 14, 15, 16}, true);
    Record(20, 1, 1, {30 << 8, 31 << 8, 32 << 8, 33 << 8, 34 << 8, 35 << 8}, 2, 2, 64);
    Start<BBMgr_MTK_WCT_V306>(185, j);
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_EQ(Devices(0, 3, 5), (std::vector<uint32_t>{11, 12, 10, 13, 14}));
    EXPECT_EQ(W()->m_dwMapTableIndex[0][5], 3u);
}

TEST_F(WctFmd5, ReplacementsRemapRecordsAndMappingTablePages)
{
    WctJob j = Job();
    MapTable(j.mapOffset, {0, 1, 2, 10, 11, 12, 13, 14, 15, 16}, true);
    // Two groups: data 0 group 1, data 1 group 1; reserves from 2: 40/g0, 41/g1, 42/g1, 43/g0.
    const uint32_t T = 2048 + 100;  // the group fields at table bytes 2132-2147, page 1
    Record(20, 1, 2, {30 << 8 | 1, 31 << 8 | 1, 40 << 8, 41 << 8 | 1, 42 << 8 | 1, 43 << 8}, 2, 2, T);
    Start(178, j);
    EXPECT_FALSE(ScanFresh({{{30, 31}, {30}, {41, 30}, {}}}));
    EXPECT_EQ(Devices(0, 21, 3), (std::vector<uint32_t>{43, 41, 42}));
    EXPECT_EQ(Devices(2, 22, 1), (std::vector<uint32_t>{42}));
    ASSERT_EQ(W()->m_remap_count[0], 2u);
    EXPECT_EQ(W()->m_remap_rec[0][0].k, 1u);  // index 3 / 2
    EXPECT_EQ(W()->m_remap_rec[0][1].k, 2u);  // index 4 / 2
    EXPECT_EQ(W()->m_remap_count[3], 0u);

    // Mapping-table pages 0 and 1 of remap block 21; socket index 3 has no record.
    Window w = Win(21, 1);
    for (uint32_t a = 0; a < 2; ++a) {
        const Bytes p = PageOf(21, a, 0, w);
        Bytes e(w.Page(21, a), w.Page(21, a) + kPageBytes);
        if (a == 0) {
            e[0] = 1, e[1] = 0;  // data 0: k = 1
            e[2] = 2, e[3] = 0;  // data 1: k = 2
        } else {
            e[84 + 2] = 3, e[84 + 3] = 0;  // group 1: k + 1 of the later record
        }
        for (int i = 0; i < 4; ++i) {
            const Bytes c = Ecc(&e[size_t(512 * i)]);
            std::memcpy(&e[size_t(kMain + 16 * i + 8)], c.data(), 4);
        }
        EXPECT_EQ(FirstDiff(p, e), "") << "page " << a;
        const Bytes q = PageOf(21, a, 3, w);
        EXPECT_EQ(Slice(q.data(), 0, 2048), Slice(w.Page(21, a), 0, 2048));
    }
    EXPECT_TRUE(IsImage(21, 2, w));
    // Header block off, remap block on.
    const auto& sel = rig.host.AppliedProgramSelection();
    EXPECT_FALSE(sel[20]);
    EXPECT_TRUE(sel[21]);
}

TEST_F(WctFmd5, SearchesThatRunOutFailTheSocket)
{
    WctJob j = Job();
    MapTable(j.mapOffset, {0, 1, 2, 10, 11, 12, 13, 14}, true);
    // Group 0 only; reserves 32, 33; the remap block must lie above the reserve in use.
    Record(20, 1, 1, {30 << 8, 31 << 8, 32 << 8, 33 << 8}, 2, 2, 64);
    Start(178, j);
    EXPECT_FALSE(ScanFresh({{{13}, {30}, {30, 31, 32}, {}}}));
    ASSERT_EQ(rig.host.FailReports().size(), 3u);
    EXPECT_TRUE(Logged("Not enough blocks in partition 2 on DUT4 \n"));  // the table ends at 14
    EXPECT_TRUE(Logged("Found too many bad blocks on DUT3, Can not allocate FS remap block \n"));
    EXPECT_TRUE(Logged("Found too many bad blocks on DUT2, Can not allocate FS remap block \n"));
}

// ---- refused options and image records ----

TEST_F(Wct, RefusedOptionsAndImages)
{
    struct Case {
        const char* name;
        int id;
        std::function<void(WctJob&)> change;
        std::string raised;
    };
    auto fs = [](WctJob& j) {
        j.fs = 10;
        j.phys = 10;
        j.physBlocks = 256;
        j.mapOffset = kBlockBytes + kPageBytes;
    };
    const Case cases[] = {
        {"no partitions", 178, [](WctJob& j) { j.parts.clear(); },
         "553 Image Error: Number of Partitions set to 0. @BBMgr_MTK_WCT"},
        {"17 partitions", 178,
         [](WctJob& j) {
             j.parts.resize(17, {kNone, 0, 0, 0});
         },
         "553 Invalid setting for \"Max Partitions\" @BBMgr_MTK_WCT"},
        {"start beyond the device", 178, [](WctJob& j) { j.parts[1].start = 2049; },
         "553 Partition Address exceeds device size. @BBMgr_MTK_WCT"},
        {"feature mode 0", 178, [](WctJob& j) { j.mode = 4; },
         "553 Invalid setting for \"Feature set\" @BBMgr_MTK_WCT"},
        {"FMD5 with a mode-3 file system", 178, [&](WctJob& j) { fs(j), j.fmd = 0x500; },
         "553 Invalid setting for \"FMD Version\" @BBMgr_MTK_WCT"},
        {"regions past the device", 178, [&](WctJob& j) { fs(j), j.phys = 1800; },
         "553 Invalid setting for \"FileSystem Physical number of Blocks\" @BBMgr_MTK_WCT"},
        {"more logical blocks than regions hold", 178, [&](WctJob& j) { fs(j), j.mapOffset = 0; },
         "552 Image Error: invalid logical-number list. @BBMgr_MTK_WCT"},
        {"map table before the first page", 178, [&](WctJob& j) { fs(j), j.mapOffset = 100; },
         "553 Invalid setting for \"Map Table Offset\" @BBMgr_MTK_WCT"},
        {"map table past the image", 178, [&](WctJob& j) { fs(j), j.mapOffset = 9 * kBlockBytes; },
         "552 ImageBufGet Failed @BBMgr_MTK_WCT"},
        {"ex-header past the block", 178, [](WctJob& j) { j.mode = 1, j.exAddr = 64 * 2048 - 127; },
         "553 Invalid setting for \"Ex-Header Addr\" @BBMgr_MTK_WCT"},
        {"ex-header block past the device", 185, [](WctJob& j) { j.mode = 1, j.exBlock = 2048u << 16; },
         "553 Invalid setting for \"Ex-Header Block\" @BBMgr_MTK_WCT_V306"},
        {"U-Image before the last", 178, [](WctJob& j) { j.mode = 1, j.parts[1].attr = 0x10; },
         "553 U-Image is not the last code image @BBMgr_MTK_WCT"},
        {"U-Image before a last without bit 7", 185, [](WctJob& j) { j.mode = 1, j.parts[1].attr = 0x10; },
         "553 U-Image is not the last code image @BBMgr_MTK_WCT_V306"},
        {"B-Image before the last", 185, [](WctJob& j) { j.mode = 1, j.parts[1].attr = 0x80; },
         "553 B-Image is not the last code image @BBMgr_MTK_WCT_V306"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlankImage(2);
        // The map table of the file-system cases: 245 > 244 x 1 at offset 0, 3 numbers elsewhere.
        SetLE32(&img[0], 245);
        SetLE32(&img[100], 3);
        MapTable(kBlockBytes + kPageBytes, {0, 1, 2}, false);
        WctJob j = Spans(4);
        j.mode = 3;
        c.change(j);
        EXPECT_EQ(RaiseWith(c.id, j), c.raised);
        for (const char* k : {"Ex-Header Block", "Ex-Header Addr", "FielSystem Start Block"})
            rig.host.OptionErase(k);
    }
    // A missing required option; "FMD Version" and "ECC Version" may be absent.
    BlankImage(2);
    Options(Spans(4));
    rig.host.ImageSet(img);
    rig.host.OptionErase("FMD Version");
    rig.host.OptionErase("ECC Version");
    rig.host.OptionErase("MTK Partition 2 Max Blks");
    EXPECT_EQ(Raise(178), "553 Missing parameter: MTK Partition 2 Max Blks @BBMgr_MTK_WCT");
}

TEST_F(WctFmd5, RefusedRegionRecords)
{
    struct Case {
        const char* name;
        uint32_t hbn, groups;
        std::vector<uint32_t> table;
        uint32_t data, rvd, T;
    };
    const uint32_t g0 = 30 << 8;
    const Case cases[] = {
        {"no header block", 0, 1, {g0, g0}, 1, 1, 64},
        {"no group", 1, 0, {g0, g0}, 1, 1, 64},
        {"nine groups", 1, 9, {g0, g0}, 1, 1, 64},
        {"more data blocks than entries", 1, 1, {g0}, 2, 1, 64},
        {"reserve beyond the table", 1, 1, {g0, g0}, 1, 3, 64},
        {"mapping table below the group bytes", 1, 1, {g0, g0}, 1, 1, 15},
        {"mapping table beyond a block", 1, 1, {g0, g0}, 1, 1, 64 * 2048 + 1},
        {"record beyond its partition", 1, 1, {g0, g0, g0}, 3, 1, 64},
        {"group not below GroupNum", 1, 1, {g0, g0 | 1}, 1, 1, 64},
        {"device block beyond the device", 1, 1, {g0, 2048u << 8}, 1, 1, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WctJob j = Job();
        MapTable(j.mapOffset, Seq(0, 10), true);
        Record(20, c.hbn, c.groups, c.table, c.data, c.rvd, c.T);
        EXPECT_EQ(RaiseWith(178, j), "552 Image Error: invalid FMD5 region record. @BBMgr_MTK_WCT");
    }
    // A table that names one bad block twice: more remap records than the list can hold.
    WctJob j = Job();
    MapTable(j.mapOffset, Seq(0, 10), true);
    std::vector<uint32_t> table = {30 << 8, 31 << 8};
    for (int i = 0; i < 100; ++i) table.push_back(33 << 8);
    table.push_back(34 << 8);
    Record(20, 1, 1, table, 2, 2, 64);
    Start(178, j);
    const auto e = Raised([&] { bbmtest::Scan(*mgr, {{{30, 33}, {}, {}, {}}}); });
    EXPECT_EQ(std::to_string(e.code) + " " + e.text, "552 Image Error: invalid FMD5 region record.");
}

}  // namespace
