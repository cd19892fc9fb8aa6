// Skip schemes that write a table or header of their own into the device: "Skip BBT" (block
// table in device block 0), "MTK Android Nand Writer 6516" (the re-mark block on the last device
// block) with its skeleton twin "Skip With ReedSolomonECC", and "Skip Avaya" (partition header
// with BCH-coded sectors in page 0 of block 0).
#include <algorithm>
#include <cstring>

#include "bbm/PartitionMap.h"
#include "ecc/Bch13.h"
#include "schemes/skip/BBMgr_MTK_Android_NAND_6516.h"
#include "schemes/skip/BBMgr_Skip_Avaya.h"
#include "schemes/skip/BBMgr_Skip_BBT.h"
#include "tests/schemes/GeneratedPagesSupport.h"

using namespace generated_pages;

namespace {

uint32_t BE16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// ---- Skip BBT (247) ----

class SkipBbt : public Skip2Test {
protected:
    // The entries a table page holds up to its first FF pair (at most `max`).
    static std::vector<uint32_t> Entries(const uint8_t* p, uint32_t max)
    {
        std::vector<uint32_t> v;
        for (uint32_t e = 0; e < max && BE16(p + 2 * e) != 0xFFFF; ++e) v.push_back(BE16(p + 2 * e));
        return v;
    }
    static std::vector<uint32_t> Seq(uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
        return v;
    }
};

TEST_F(SkipBbt, TablePagesPerSocket)
{
    Init(247);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
    BadLists bad;
    bad[1] = {1, 2};
    bad[3] = {1500};
    EXPECT_FALSE(ScanFresh(bad));
    Window w(0, 1, kPageBytes, 64);
    const Bytes image(w.buf);

    PageOut p0 = Page(0, 0, w);
    ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Slice(p0.data[0], 0, 6), Hex("00 00 00 01 00 02"));
    EXPECT_EQ(Slice(p0.data[0], 2046, 2), Hex("03 FF"));
    EXPECT_TRUE(AllBytes(p0.data[0], 2048, kPageBytes, 0xFF));  // spare area
    EXPECT_EQ(Slice(p0.data[1], 0, 6), Hex("00 00 00 03 00 04"));
    // Copy page 0 out: page 1 reuses the socket's buffer.
    std::array<Bytes, 4> page0;
    for (int s = 0; s < 4; ++s) page0[size_t(s)] = Slice(p0.data[size_t(s)], 0, kPageBytes);

    PageOut p1 = Page(0, 1, w);
    ASSERT_EQ(p1.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // No bad blocks: page 1 holds entries 1024 to 1967 (04 00 ... 07 AF), then FF.
    EXPECT_EQ(Slice(p1.data[0], 0, 2), Hex("04 00"));
    EXPECT_EQ(Entries(p1.data[0], 1024), Seq(1024, 944));
    EXPECT_EQ(Slice(p1.data[0], 1886, 2), Hex("07 AF"));
    EXPECT_TRUE(AllBytes(p1.data[0], 1888, kPageBytes, 0xFF));
    // Bad blocks {1, 2}: entries 0, 3, 4, ...; the last two logical blocks' entries are left out,
    // so page 1 ends with logical 1965 (device 1967).
    std::vector<uint32_t> want = {0};
    for (uint32_t i = 3; i < 1026; ++i) want.push_back(i);
    EXPECT_EQ(Entries(page0[1].data(), 1024), want);
    EXPECT_EQ(Entries(p1.data[1], 1024), Seq(1026, 942));
    EXPECT_EQ(Slice(p1.data[1], 2 * 941, 4), Hex("07 AF FF FF"));
    // A bad block in the upper part shifts the entries above it.
    want.clear();
    for (uint32_t l = 1024; l < 1967; ++l) want.push_back(l < 1500 ? l : l + 1);
    EXPECT_EQ(Entries(p1.data[3], 1024), want);

    // Pages after the table: one all-FF page of the scheme's own, the image window untouched.
    for (uint32_t page : {2u, 30u, 63u}) {
        PageOut o = Page(0, page, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        ASSERT_NE(o.data[0], nullptr);
        EXPECT_NE(o.data[0], w.Page(0, page));
        EXPECT_TRUE(AllBytes(o.data[0], 0, kPageBytes, 0xFF));
    }
    EXPECT_EQ(w.buf, image);

    // Other blocks are the image; image block 0's own data is never handed out.
    Window w1(1, 1, kPageBytes, 64);
    PageOut o = Page(1, 0, w1);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], w1.Page(1, 0));
}

TEST_F(SkipBbt, SpecialPartitionEndSwitchesTheUpperPartOff)
{
    rig.host.SectorEnableSet(1, 0, false);
    rig.host.OptionSet("Special partition end block", 1500);
    Init(247);
    EXPECT_EQ(OffBlocks(), bbmtest::Range(1500, 2047));
    rig.host.OptionSet("Special partition end block", 2049);
    Build(247);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Invalid setting for \"Special partition end block\"");
}

TEST_F(SkipBbt, MoreBadBlocksThanTheLastPageHoldsStayInsideThePages)
{
    // 40 blocks, at most 8 bad, 32 + 8-byte pages: N = 32 entries, 16 per page, so R = 0 and any
    // listed bad block takes entries from page 1.
    params = {40, 40, 8, 8, 32, 8, &rig.host, 8, 0, 0, 0, 0, 0};
    Init(247);
    BadLists bad;
    bad[0] = {3, 4, 5};
    EXPECT_FALSE(ScanFresh(bad));
    Window w(0, 1, 40, 8);
    PageOut o = Page(0, 0, w);
    std::vector<uint32_t> want = {0, 1, 2};
    for (uint32_t i = 6; i < 19; ++i) want.push_back(i);
    EXPECT_EQ(Entries(o.data[0], 16), want);
    EXPECT_EQ(Entries(o.data[1], 16), Seq(0, 16));
    o = Page(0, 1, w);
    std::vector<uint32_t> want1;
    for (uint32_t i = 19; i < 32; ++i) want1.push_back(i);  // logical 16 to 28 (32 - 3)
    EXPECT_EQ(Entries(o.data[0], 16), want1);
    EXPECT_TRUE(AllBytes(o.data[0], 26, 40, 0xFF));
    EXPECT_EQ(Entries(o.data[1], 16), Seq(16, 16));
    o = Page(0, 2, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
}

// ---- MTK Android Nand Writer 6516 (238) and Skip With ReedSolomonECC (242) ----

class Mtk6516 : public Skip2Test {};

TEST_F(Mtk6516, MarkBlockPages)
{
    auto* s = Init<BBMgr_MTK6516>(238);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1969u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 1969u);
    EXPECT_TRUE(mgr->NeedBBMStyleErase());
    EXPECT_EQ(s->m_mark_block, 1968u);
    BadLists bad;
    bad[1] = {5, 300};
    bad[2] = {2047};
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_EQ(Translate(1968), (Phys{2047, 2047, 2047, 2047}));  // also where 2047 is bad
    EXPECT_EQ(Translate(300), (Phys{300, 302, 300, 300}));

    Window w(1968, 1, kPageBytes, 64);
    const Bytes text =
        Hex("52 45 2D 4D 41 52 4B 20 42 41 44 20 42 4C 4F 43 4B 20 4D 45 43 48 41 4E 49 53 4D 20 "
            "49 53 20 45 4E 41 42 4C 45 44 21 21 00");
    for (uint32_t page = 0; page < 63; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        PageOut o = Page(1968, page, w);
        ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        const uint8_t* p = o.data[0];
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, w.Page(1968, page));
        if (page == 0 || page == 1 || page == 60 || page == 62) {
            EXPECT_EQ(Slice(p, 0, 41), text);
            EXPECT_TRUE(AllBytes(p, 41, 2096, 0xFF));
            EXPECT_EQ(p[2096], 0x00);
            EXPECT_TRUE(AllBytes(p, 2097, kPageBytes, 0xFF));
        } else {
            EXPECT_TRUE(AllBytes(p, 0, kPageBytes, 0xFF));
        }
    }
    PageOut o = Page(1968, 63, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_TRUE(AllBytes(o.data[0], 0, kPageBytes, 0x00));
    EXPECT_EQ(Slice(o.data[1], 0, 8), Hex("00 00 00 05 00 00 01 2C"));
    EXPECT_TRUE(AllBytes(o.data[1], 8, kPageBytes, 0x00));
    EXPECT_EQ(Slice(o.data[2], 0, 4), Hex("00 00 07 FF"));

    // A second device set with fewer bad blocks leaves no stale entries.
    bad[1] = {9};
    ScanFresh(bad);
    o = Page(1968, 63, w);
    EXPECT_EQ(Slice(o.data[1], 0, 4), Hex("00 00 00 09"));
    EXPECT_TRUE(AllBytes(o.data[1], 4, kPageBytes, 0x00));
    // Other blocks are the image.
    Window w0(0, 1, kPageBytes, 64);
    o = Page(0, 63, w0);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], w0.Page(0, 63));
    EXPECT_EQ(DestroyTrace().rfind("BBMgr_MTK6516: dtor\n", 0), 0u);
}

TEST_F(Mtk6516, MarkPositionOptionAndTheMarkBlockSelection)
{
    for (uint32_t b = 0; b < 2048; ++b) rig.host.SectorEnableSet(1, b, b < 16);
    rig.host.OptionSet("BB: mark position", 0x0FFFFFFF);
    auto* s = Init<BBMgr_MTK6516>(238);
    EXPECT_EQ(s->m_mark_pos, 24u);
    EXPECT_TRUE(rig.host.AppliedProgramSelection()[1968]);  // beyond the image, still in the job

    rig.host.OptionSet("BB: mark position", 10);
    s = Init<BBMgr_MTK6516>(238);
    ScanFresh({});
    Window w(1968, 1, kPageBytes, 64);
    PageOut o = Page(1968, 0, w);
    EXPECT_EQ(o.data[0][2068], 0x00);
    EXPECT_EQ(o.data[0][2096], 0xFF);

    rig.host.OptionSet("BB: mark position", 32);  // (1024 + 32) x 2 = 2112: past the page
    Build(238);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.file, "BBMgr_MTK_Android_NAND_6516");
    EXPECT_EQ(e.text, "Invalid setting for \"BB: mark position\"");
}

TEST_F(Mtk6516, SixteenBitMarkPagesArePairSwapped)
{
    params = {2048, 2048, 64, 80, 1024, 32, &rig.host, 16, 0, 0, 0, 0, 0};
    Init(238);
    ScanFresh({});
    Window w(1968, 1, kPageBytes, 64);
    PageOut o = Page(1968, 1, w);
    const uint8_t* p = o.data[0];
    EXPECT_EQ(Slice(p, 0, 4), Hex("45 52 4D 2D"));   // "RE-M" pairwise exchanged
    EXPECT_EQ(Slice(p, 38, 4), Hex("21 21 FF 00"));  // the 41st byte (00) and the next swapped
    EXPECT_EQ(p[2096], 0x00);
}

TEST_F(Mtk6516, AnImageBlockNeverReachesTheMarkBlock)
{
    Init(238);
    BadLists bad;
    bad[1] = bbmtest::Range(100, 179);  // 80: the last image block would land on 2047
    bad[0] = bbmtest::Range(100, 178);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_TRUE(Logged("Image reaches the re-mark block on Skt3"));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    Phys p{};
    NoRaise([&] { p = Translate(1967); });
    EXPECT_EQ(p[0], 2046u);
    EXPECT_EQ(p[1], 2047u);  // that socket takes no part in the job any more
    // Without the scan's check a socket of the job raises rather than overwrite the mark block.
    auto* s = dynamic_cast<BBMgr_MTK6516*>(mgr);
    s->m_short_mask = 0;
    auto e = Raised([&] { Translate(1967); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_MTK_Android_NAND_6516");
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh(bad));
}

TEST_F(Mtk6516, ReedSolomonSkeletonIsAPlainSkipOfOneMoreBlock)
{
    rig.host.OptionSet("BB: mark position", 0x0FFFFFFF);
    Init(242);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1969u);
    sim::ose::DebugClear();
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_NE(sim::ose::DebugOutput().find("m_bSetBBTable = 1\n"), std::string::npos);
    EXPECT_EQ(Translate(1968), (Phys{1968, 1968, 1968, 1968}));
    Window w(1968, 1, kPageBytes, 64);
    PageOut o = Page(1968, 63, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], w.Page(1968, 63));

    BadLists bad;
    bad[3] = bbmtest::Range(1000, 1079);
    ScanFresh(bad);
    auto e = Raised([&] { Translate(1968); });  // 1968 + 80 = 2048
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_Skip_With_ReedSolomonECC");
    EXPECT_EQ(DestroyTrace().rfind("BBMgr_Skip_With_ReedSolomonECC: dtor\n", 0), 0u);
}

// ---- Skip Avaya (267) ----

class SkipAvaya : public Skip2Test {
protected:
    // Partitions 1 to 9 of 10 blocks each from block 1, 8 data blocks each.
    void Parts(uint32_t count = 9)
    {
        for (uint32_t i = 0; i < count; ++i) {
            rig.host.OptionSet(partition::kQmpKeys[i].start, 1 + 10 * i);
            rig.host.OptionSet(partition::kQmpKeys[i].end, 10 + 10 * i);
            rig.host.OptionSet(partition::kQmpKeys[i].length, 8);
        }
    }
    struct Entry {
        uint32_t offset, size, span;
    };
    static Entry EntryAt(const uint8_t* h, uint32_t j)
    {
        const uint8_t* e = h + 8 + 28 * j;
        return {LE32(e), LE32(e + 4), LE32(e + 8)};
    }
};

TEST_F(SkipAvaya, HeaderPagesPerSocket)
{
    Parts();
    Init(267);
    BadLists bad;
    bad[1] = {5};       // inside partition 1
    bad[2] = {15, 16};  // inside partition 2
    EXPECT_FALSE(ScanFresh(bad));
    Window w(0, 1, kPageBytes, 64);
    PageOut o = Page(0, 0, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);

    const char* names[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS"};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("DUT " + std::to_string(s));
        const uint8_t* p = o.data[size_t(s)];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Slice(p, 0, 8), Hex("AD F1 05 B0 09 00 00 00"));
        for (uint32_t j = 0; j < 9; ++j) {
            uint8_t name[16] = {};
            std::memcpy(name, names[j], std::strlen(names[j]));
            EXPECT_EQ(Slice(p, 20 + 28 * j, 16), Bytes(name, name + 16)) << j;
            EXPECT_EQ(EntryAt(p, j).size, 0x100000u) << j;
        }
        EXPECT_TRUE(AllBytes(p, 260, 428, 0x00));
        EXPECT_TRUE(AllBytes(p, 428, 2048, 0xFF));
        EXPECT_EQ(p[2048], 0xFF);
        EXPECT_EQ(Slice(p, 2049, 2), Hex("85 19"));
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t code[13];
            ASSERT_EQ(bch_ecc(p + 512 * k, 512, code, 13, 8), 0);
            EXPECT_EQ(Slice(p, 2048 + 16 * k + 3, 13), Bytes(code, code + 13)) << "sector " << k;
        }
        for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(p[2048 + 16 * k], 0xFF);
        EXPECT_EQ(Slice(p, 2049 + 16, 2), Hex("FF FF"));
    }
    // No bad blocks: offset 0x20000, size 0x100000, span 0x140000; the next offset 0x160000.
    Entry e0 = EntryAt(o.data[0], 0), e1 = EntryAt(o.data[0], 1);
    EXPECT_EQ(e0.offset, 0x20000u);
    EXPECT_EQ(e0.span, 0x140000u);
    EXPECT_EQ(e1.offset, 0x160000u);
    EXPECT_EQ(e1.span, 0x140000u);
    // A bad block in partition 1 moves T(end 1) up: span 0 grows by a block, and every later
    // offset follows.
    e0 = EntryAt(o.data[1], 0);
    e1 = EntryAt(o.data[1], 1);
    EXPECT_EQ(e0.offset, 0x20000u);
    EXPECT_EQ(e0.span, 0x160000u);
    EXPECT_EQ(e1.offset, 0x180000u);
    EXPECT_EQ(e1.span, 0x140000u);  // T(20) = 21: 21 - 12 + 1 blocks
    EXPECT_EQ(EntryAt(o.data[1], 8).offset, 0x20000u * 82);
    // Two bad blocks in partition 2: span 1 grows by two blocks.
    EXPECT_EQ(EntryAt(o.data[2], 1).span, 0x180000u);
    EXPECT_EQ(EntryAt(o.data[2], 2).offset, 0x20000u * 23);

    // Every other page is the image.
    PageOut o1 = Page(0, 1, w);
    EXPECT_EQ(o1.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o1.data[0], w.Page(0, 1));
}

TEST_F(SkipAvaya, GapsAreSwitchedOffAndBlock0StaysOn)
{
    Parts();
    Init(267);
    std::vector<uint32_t> off;
    for (uint32_t i = 0; i < 9; ++i) {
        off.push_back(9 + 10 * i);
        off.push_back(10 + 10 * i);
    }
    for (uint32_t b = 89; b < 2048; ++b) off.push_back(b);
    std::sort(off.begin(), off.end());
    off.erase(std::unique(off.begin(), off.end()), off.end());
    EXPECT_EQ(OffBlocks(), off);
}

TEST_F(SkipAvaya, PartitionTableErrors)
{
    Parts();
    rig.host.OptionSet(partition::kQmpKeys[1].start, 13);
    Build(267);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_Skip_Avaya");
    EXPECT_FALSE(e.has_text);
    EXPECT_TRUE(Logged("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"));
    EXPECT_TRUE(Logged("Partition 1 start 13 not contiguous with Parition 0 end 10\n"));

    // The header names partitions 1 to 9: a missing one is refused up front.
    for (const char* key : {"QMP Partition 1 Start", "QMP Partition 6 End"}) {
        SCOPED_TRACE(key);
        Parts();
        rig.host.OptionErase(key);
        Build(267);
        e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, std::string("Missing parameter: ") + key);
    }
    Parts();
    params.main_words = 512;
    params.spare_words = 16;
    Build(267);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Page Size is not supported");
}

TEST_F(SkipAvaya, HeadersAreNotRebuiltWhenTheScanStops)
{
    Parts();
    auto* s = Init<BBMgr_Skip_Avaya>(267);
    EXPECT_FALSE(ScanFresh({}));
    const Bytes before = Slice(s->m_head_page[0], 0, kPageBytes);
    BadLists bad;
    for (auto& b : bad) b = {0, 5};
    EXPECT_TRUE(ScanFresh(bad));
    EXPECT_EQ(Slice(s->m_head_page[0], 0, kPageBytes), before);
}

}  // namespace
