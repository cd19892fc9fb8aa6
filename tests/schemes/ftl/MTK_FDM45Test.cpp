// "MTK NAND FDM 4.5" (ID 157): the reserved-span layout and its FOTA pages, the linear layout's
// parameter page with "RESB" marks, the ECC2 spare layout of "Version" 2, span overruns and the
// scheme's own option errors.
#include <cstring>
#include <sstream>

#include "MtkSupport.h"
#include "schemes/ftl/BBMgr_MTK_FDM45.h"
#include "sim/ose/OseSim.h"

using namespace mtktest;

namespace {

// The reserved-span example: partition 2 {10, 10, Max 0}, 3 {20, 10, Max 16}, 4 {30, 5, Max 0},
// partition 5 the file system at 48 with one region and two logical blocks (list block 51).
std::vector<Part> Spans()
{
    return {{0, 10, 1, 0, 0}, {10, 10, 1, 0, 0}, {20, 10, 1, 1, 16}, {30, 5, 1, 2, 0}, {48, 256, 0, 0, 2}};
}

class Fdm45 : public MtkTest {
protected:
    void Setup(const std::vector<Part>& parts, uint32_t version, uint32_t feature)
    {
        Parts(157, parts);
        rig.host.OptionSet("Version", version);
        rig.host.OptionSet("Feature set", feature);
        const Part& fs = parts.back();
        ListImage(fs.start + fs.max + fs.size / 256, Counting(fs.max));
        Init<BBMgr_MTK_FDM45>(157);
    }
    std::vector<uint32_t> Devices(uint32_t socket, uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t b = first; b < first + n; ++b) v.push_back(Translate(b)[socket]);
        return v;
    }
    static std::vector<uint32_t> Seq(uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
        return v;
    }
    static std::vector<uint32_t> Cat(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

TEST_F(Fdm45, ReservedSpansPlacePartitionsFromTheirBase)
{
    Setup(Spans(), 0, 0);
    // Socket index 0: no bad blocks; 1: bad 25 inside partition 3; 2: bad 5 in the linear part.
    EXPECT_FALSE(ScanFresh({{{}, {25}, {5}, {}}}));
    EXPECT_EQ(Devices(0, 0, 35), Cat(Seq(0, 30), Seq(36, 5)));
    EXPECT_EQ(Devices(1, 20, 15), Cat(Cat(Seq(20, 5), Seq(26, 5)), Seq(36, 5)));
    EXPECT_EQ(Devices(2, 0, 35), Cat(Cat(Seq(0, 5), Seq(6, 25)), Seq(37, 5)));
    // The blocks no span reaches are out of the job and have no device block.
    const auto off = OffBlocks();
    EXPECT_EQ(std::vector<uint32_t>(off.begin(), off.begin() + 13), Seq(35, 13));
    EXPECT_EQ(Translate(35), (Phys{2047, 2047, 2047, 2047}));
    EXPECT_EQ(Translate(48), (Phys{49, 49, 49, 49}));  // file system: slot 1 of region 0
}

TEST_F(Fdm45, SpanOverrunFailsTheSocket)
{
    Setup(Spans(), 0, 0);
    // Partition 3 keeps 16 blocks for 10: six bad blocks inside fit, seven reach partition 4.
    EXPECT_FALSE(ScanFresh({{Seq(21, 6), Seq(21, 7), {}, {}}}));
    EXPECT_EQ(Translate(29)[0], 35u);
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 2);
    EXPECT_TRUE(Logged("Not enough blocks in partition 3 on DUT3 \n"));
    EXPECT_EQ(Translate(48)[1], 2047u);  // no file-system mapping on the failed socket

    // The last span must stay below the file system.
    rig.host.SocketStatusInit(SKT_ENABLE);
    auto parts = Spans();
    parts[3].max = 10;  // partition 4: 36 to 45, F = 48
    Destroy();
    Setup(parts, 0, 0);
    EXPECT_FALSE(ScanFresh({{{}, {}, Seq(37, 7), Seq(37, 8)}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 8);
    EXPECT_TRUE(Logged("Not enough blocks in partition 4 on DUT1 \n"));
}

class Fdm45Pages : public Fdm45 {
protected:
    Bytes PageOf(uint32_t block, uint32_t page, uint32_t socket, Window& w)
    {
        PageOut o = Page(block, page, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT) << block << "/" << page;
        const uint8_t* p = o.data[socket];
        return Bytes(p, p + kPageBytes);
    }
};

TEST_F(Fdm45Pages, FotaPagesOfTheReservedSpanLayout)
{
    Setup(Spans(), 0, 0);
    EXPECT_FALSE(ScanFresh({{{}, {25}, {5}, {}}}));
    Window w(10, 1, kPageBytes, 64);

    // Header page: the text, the rest and the whole spare area as the image holds them.
    Bytes exp(w.Page(10, 0), w.Page(10, 0) + kPageBytes);
    std::memcpy(exp.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(FirstDiff(PageOf(10, 0, s, w), exp), "");

    // Partition table page.
    const uint32_t entries[3][2][3] = {
        {{20, 29, 35}, {36, 40, 40}}, {{20, 30, 35}, {36, 40, 40}}, {{21, 30, 36}, {37, 41, 41}}};
    for (uint32_t s = 0; s < 3; ++s) {
        const Bytes got = PageOf(10, 1, s, w);
        Bytes e(w.Page(10, 1), w.Page(10, 1) + kPageBytes);
        SetLE32(&e[4], 4 - 2);  // code partitions - 2
        std::memset(&e[8], 0, 120);
        std::memset(&e[144], 0, 48);
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) SetLE32(&e[size_t(8 + 12 * j + 4 * k)], entries[s][j][k]);
        std::memset(&e[128], 0xFF, 16);
        std::memset(&e[192], 0x00, 76);
        uint32_t sum = 0;
        for (int i = 0; i < 67; ++i) sum += LE32(&e[size_t(4 * i)]);
        SetLE32(&e[268], sum);
        for (int i = 0; i < 4; ++i) {
            const Bytes c = Ecc(&e[size_t(512 * i)]);
            std::memcpy(&e[size_t(2048 + 44 + 4 * i)], c.data(), 4);
        }
        SetLE32(&e[2048 + 60], (LE32(&e[2048 + 60]) & 0xFFFF) | Checksum(&e[2048]) << 16);
        EXPECT_EQ(FirstDiff(got, e), "") << "socket index " << s;
    }

    // Partition list page: partitions 3 and 4 (ENFB and RESB), count 2 in four bytes.
    const Bytes list = PageOf(10, 2, 2, w);
    const uint8_t* img = w.Page(10, 2);
    EXPECT_EQ(LE32(&list[8]), 21u);
    EXPECT_EQ(Slice(list.data(), 12, 4), Hex("45 4E 46 42"));
    EXPECT_EQ(LE32(&list[24]), 37u);
    EXPECT_EQ(Slice(list.data(), 28, 4), Hex("52 45 53 42"));
    for (int j = 2; j < 10; ++j) {
        EXPECT_EQ(LE32(&list[size_t(8 + 16 * j)]), 0u);
        EXPECT_EQ(Slice(list.data(), size_t(12 + 16 * j), 4), Slice(img, size_t(12 + 16 * j), 4));
    }
    EXPECT_EQ(LE32(&list[160]), 2u);
    EXPECT_EQ(Slice(list.data(), 0, 8), Slice(img, 0, 8));

    // Page 3 is image data (partition 2 is no mapping partition); the mapping partition 3 at 20.
    EXPECT_EQ(Page(10, 3, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    Window m(20, 1, kPageBytes, 64);
    EXPECT_EQ(LE32(&PageOf(20, 0, 1, m)[4 * 4]), 26u);  // logical 25
}

TEST_F(Fdm45Pages, LinearLayoutParameterPageWithResbAndFourByteCount)
{
    auto parts = Spans();
    parts[1].flag = 2;  // partition 2 marked RESB
    Setup(parts, 0, 1);
    EXPECT_FALSE(ScanFresh({}));
    Window w(10, 1, kPageBytes, 64);
    EXPECT_EQ(Page(10, 0, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);  // no FOTA pages
    const Bytes p = PageOf(10, 63, 0, w);
    const uint32_t starts[3] = {10, 20, 30};
    for (int j = 0; j < 3; ++j) EXPECT_EQ(LE32(&p[size_t(8 + 16 * j)]), starts[j]);
    EXPECT_EQ(Slice(p.data(), 12, 4), Hex("52 45 53 42"));
    EXPECT_EQ(Slice(p.data(), 28, 4), Hex("45 4E 46 42"));
    EXPECT_EQ(Slice(p.data(), 44, 4), Hex("52 45 53 42"));
    EXPECT_EQ(LE32(&p[160]), 3u);
    EXPECT_EQ(Translate(30)[0], 30u);  // linear: no spans
}

TEST_F(Fdm45Pages, Version2GivesTheEcc2LayoutButNotToTheHeaderPage)
{
    Setup(Spans(), 2, 0);
    EXPECT_FALSE(ScanFresh({}));
    Window w(10, 1, kPageBytes, 64);
    const uint8_t* img = w.Page(10, 0);
    Bytes header(img, img + kPageBytes);
    std::memcpy(header.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    EXPECT_EQ(FirstDiff(PageOf(10, 0, 0, w), header), "");

    const Bytes list = PageOf(10, 2, 0, w);
    const uint8_t* li = w.Page(10, 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Slice(list.data(), size_t(2048 + 16 * i + 8), 3), Ecc2(&list[size_t(512 * i)]));
        EXPECT_EQ(Slice(list.data(), size_t(2048 + 16 * i + 11), 3), Ecc2(&list[size_t(512 * i + 256)]));
        EXPECT_EQ(Slice(list.data(), size_t(2048 + 16 * i), 8), Slice(li, size_t(2048 + 16 * i), 8));
        EXPECT_EQ(Slice(list.data(), size_t(2048 + 16 * i + 14), 2),
                  Slice(li, size_t(2048 + 16 * i + 14), 2));
    }

    // Pattern page: sectors 0 and 1 with their tags, sectors 2 and 3 as the image holds them.
    Window pw(50, 1, kPageBytes, 64);
    const Bytes pat = PageOf(50, 0, 0, pw);
    const uint8_t* pi = pw.Page(50, 0);
    EXPECT_EQ(LE32(&pat[64]), 12u);
    EXPECT_EQ(LE32(&pat[320]), 12u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Slice(pat.data(), size_t(2048 + 16 * i + 8), 3), Ecc2(&pat[size_t(512 * i)]));
        EXPECT_EQ(Slice(pat.data(), size_t(2048 + 16 * i + 14), 2), Tag(&pat[size_t(2048 + 16 * i)]));
    }
    EXPECT_EQ(Slice(pat.data(), 2048, 8), Slice(pi, 2048, 8));  // no value in the spare area
    EXPECT_EQ(Slice(pat.data(), 2048 + 32, 32), Slice(pi, 2048 + 32, 32));
}

TEST(MtkSpare, Ecc2LayoutVectors)
{
    Bytes page(2112, 0xFF);
    mtk::Ecc2Spare(page.data(), page.data() + 2048, {64, true}, 4, false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Slice(page.data(), size_t(2048 + 16 * i + 8), 6), Hex("7F F7 FF 7F F7 FF"));
        EXPECT_EQ(Slice(page.data(), size_t(2048 + 16 * i + 14), 2), Hex("FF FF"));
    }
    mtk::Ecc2Spare(page.data(), page.data() + 2048, {64, true}, 2, true);
    EXPECT_EQ(Slice(page.data(), 2048 + 14, 2), Hex("7F 7F"));
    EXPECT_EQ(Slice(page.data(), 2048 + 30, 2), Hex("7F 7F"));
    EXPECT_EQ(Slice(page.data(), 2048 + 46, 2), Hex("FF FF"));
}

TEST_F(Fdm45, OptionErrorsAndTraces)
{
    auto parts = Spans();
    parts[4].max = 245;
    Parts(157, parts);
    EXPECT_EQ(Raise(157), "553 Invalid setting for \"MTK Partition 5 Max blocks\" @BBMgr_MTK_FDM45");
    Parts(157, Spans());
    rig.host.OptionErase("Feature set");
    EXPECT_EQ(Raise(157), "553 Missing parameter: Feature set @BBMgr_MTK_FDM45");
    rig.host.OptionErase("MTK Partition 7 Max blocks");
    EXPECT_EQ(Raise(157), "553 Missing parameter: MTK Partition 7 Max blocks @BBMgr_MTK_FDM45");
    Destroy();

    sim::ose::DebugClear();
    Setup(Spans(), 0, 0);
    EXPECT_FALSE(ScanFresh({}));
    // The scheme's own trace lines: only the constructor's (the framework adds its own).
    std::string own;
    std::istringstream lines(sim::ose::DebugOutput());
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("BadBlockMgr:", 0) != 0) own += l + "\n";
    EXPECT_EQ(own, "BBMgr_MTK_FDM45: ctor\n");
    EXPECT_EQ(DestroyTrace(),
              "BBMgr_MTK_FDM45: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
