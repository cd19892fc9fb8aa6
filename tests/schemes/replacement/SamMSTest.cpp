// Samsung Windows CE style (16): the table block and the BBFI slots per socket, the spare areas of
// the full table pages, the image moved by one page, the tail page of a window, and the sockets
// and images refused.
#include <cstring>

#include "ecc/EccHamming.h"
#include "ReplacementAreaSupport.h"

using namespace replacement_area;

namespace {

constexpr uint32_t kTableLogical = 2048 - 80 - 1;

class SamMs : public ReplTest {
protected:
    // An image of `blocks` blocks for the host's image reads, and a window over `count` of them.
    void ImageUse(uint32_t blocks)
    {
        image.assign(size_t(blocks) * 64 * kPageBytes, 0);
        Fill(image.data(), image.size(), 17);
        rig.host.ImageSet(image);
    }
    Window WindowOver(uint32_t first, uint32_t count)
    {
        Window w(first, count, kPageBytes, 64);
        std::memcpy(w.buf.data(), &image[size_t(first) * 64 * kPageBytes], w.buf.size());
        return w;
    }
    const uint8_t* ImagePage(uint32_t block, uint32_t page) const
    {
        return &image[(size_t(block) * 64 + page) * kPageBytes];
    }
    // Slot s of socket dut's table, read from the table block's pages.
    uint32_t Slot(uint32_t dut, uint32_t s)
    {
        Window w = WindowOver(0, 1);
        const PageOut p = Page(kTableLogical, 1 + s / 1024, w);
        const uint8_t* b = p.data[dut] + 2 * (s % 1024);
        return b[0] | uint32_t(b[1]) << 8;
    }
    Bytes image;
};

struct SlotCase {
    const char* name;
    std::vector<uint32_t> bad;             // on socket index 2
    uint32_t table_block;
    std::map<uint32_t, uint32_t> replaced;  // block -> its slot's value; others 0xFFFF
    uint32_t count;
};

TEST_F(SamMs, TableBlockAndSlotsPerSocket)
{
    ImageUse(1);
    Init(16);
    const SlotCase cases[] = {
        {"No bad blocks", {}, 2047, {}, 0},
        {"Blocks 5 and 9", {5, 9}, 2047, {{5, 2046}, {9, 2045}}, 2},
        {"Top block bad", {2047}, 2046, {{2047, 2045}}, 2},
        {"Top and third bad", {2045, 2047}, 2046, {{2045, 2044}, {2047, 2043}}, 4},
        {"Replacement candidates bad", {3, 2045, 2046}, 2047, {{3, 2044}, {2045, 2043}, {2046, 2042}}, 5},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ScanFresh({{{}, {}, c.bad, {}}}));
        EXPECT_TRUE(rig.host.FailReports().empty());
        const Phys t = Translate(kTableLogical);
        EXPECT_EQ(t, (Phys{2047, 2047, c.table_block, 2047}));
        EXPECT_EQ(Slot(2, 0), c.count);
        EXPECT_EQ(Slot(0, 0), 0u);
        for (uint32_t b = 0; b < 2048; ++b) {
            const auto it = c.replaced.find(b);
            ASSERT_EQ(Slot(2, b + 1), it == c.replaced.end() ? 0xFFFFu : it->second) << "block " << b;
        }
        for (const auto& [b, r] : c.replaced) EXPECT_EQ(Translate(b)[2], r) << b;
        EXPECT_EQ(Translate(100), (Phys{100, 100, 100, 100}));
    }
}

TEST_F(SamMs, FullTablePagesCarryTheFirstSpareWithTheirCode)
{
    ImageUse(1);
    Init(16);
    EXPECT_FALSE(ScanFresh({{{}, {}, {5, 9}, {}}}));
    Window w = WindowOver(0, 1);
    const uint8_t* first = ImagePage(0, 0);
    // Page 0 of the table block is the image's first page, the same on every socket.
    PageOut p0 = Page(kTableLogical, 0, w);
    EXPECT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(FirstDiff(Slice(p0.data[2], 0, kPageBytes), Slice(first, 0, kPageBytes)), "");
    for (uint32_t q = 1; q <= 2; ++q) {
        SCOPED_TRACE(q);
        const uint8_t* t = Page(kTableLogical, q, w).data[2];
        uint8_t code[3];
        make_ecc_512_Into(t, code);
        Bytes spare = Slice(first, 2048, 64);
        std::copy(code, code + 3, spare.begin() + 8);
        EXPECT_EQ(FirstDiff(Slice(t, 2048, 64), spare), "");
    }
    // The page with the count carries the code of what it holds (not of the page before the count).
    EXPECT_EQ(Slice(Page(kTableLogical, 1, w).data[2], 2048 + 8, 3), Hex("5A 55 55"));
    // Slot 2048 opens the third table page, whose spare area stays erased.
    const uint8_t* t3 = Page(kTableLogical, 3, w).data[2];
    EXPECT_TRUE(AllBytes(t3, 2, kPageBytes, 0xFF));
    EXPECT_TRUE(AllBytes(Page(kTableLogical, 4, w).data[2], 0, kPageBytes, 0xFF));
    const auto e = Raised([&] { PageCall(kTableLogical, 64, w); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Bad pBFFI");
}

TEST_F(SamMs, ImagePagesMoveOnePageDown)
{
    ImageUse(6);
    Init(16);
    EXPECT_FALSE(ScanFresh({}));
    Window w = WindowOver(3, 2);
    PageOut p = Page(3, 0, w);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(p.data[0], w.Page(3, 1));
    EXPECT_EQ(Page(3, 62, w).data[0], w.Page(3, 63));
    EXPECT_EQ(Page(3, 63, w).data[0], w.Page(4, 0));
    // The window's last block takes the next block's first page from the host.
    p = Page(4, 63, w);
    EXPECT_EQ(FirstDiff(Slice(p.data[3], 0, kPageBytes), Slice(ImagePage(5, 0), 0, kPageBytes)), "");
    // Past the image's end the tail page is erased; a read cut short inside the image is an error.
    Window last = WindowOver(5, 1);
    EXPECT_TRUE(AllBytes(Page(5, 63, last).data[0], 0, kPageBytes, 0xFF));
    image.resize(image.size() + 100, 0);
    rig.host.ImageSet(image);
    const auto e = Raised([&] { PageCall(5, 63, last); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "ImageBufGet Failed");
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 1968u);
}

TEST_F(SamMs, SocketsWithTooManyBadBlocksFail)
{
    ImageUse(1);
    Init(16);
    // The top 80 blocks bad on socket index 1: no table block among them.
    EXPECT_FALSE(ScanFresh({{{}, bbmtest::Range(1968, 2047), {}, {}}}));
    EXPECT_TRUE(Logged("Number of bad blocks exceeds maximum on dut3"));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(Translate(kTableLogical)[1], kTableLogical);
    // 40 below and 40 at the top: the walk passes every one of them again and reaches 80.
    std::vector<uint32_t> bad = bbmtest::Range(10, 49);
    for (uint32_t b : bbmtest::Range(2008, 2047)) bad.push_back(b);
    EXPECT_FALSE(ScanFresh({{bad, {}, {}, {}}}));
    EXPECT_TRUE(Logged("Number of bad blocks exceeds maximum on dut4"));
    EXPECT_EQ(Translate(kTableLogical)[0], kTableLogical);
}

TEST_F(SamMs, InitializeRefusesMissingBuffersAndAShortFirstPage)
{
    image.assign(100, 0);
    rig.host.ImageSet(image);
    Build(16);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "ImageBufGet Failed");
    ImageUse(1);
    rig.host.FailAllocAlways(true);
    Build(16);
    e = Raised([&] { mgr->Initialize(); });
    rig.host.FailAllocAlways(false);
    EXPECT_EQ(e.code, 553u);
    Init(16);
    EXPECT_NE(DestroyTrace().find("BBMgr_SamMS: dtor\n"), std::string::npos);
}

}  // namespace
