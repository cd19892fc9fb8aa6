// Pantech region skip: block placement per region and socket, the per-socket NAND system block
// (contents, sector layout, Reed-Solomon code), sector selection, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "schemes/ftl/BBMgr_PantechH9_Skip.h"
#include "tests/schemes/GeneratedPagesSupport.h"

namespace {

using generated_pages::BadLists;
using generated_pages::Bytes;
using generated_pages::Hex;
using generated_pages::Slice;
using P = BBMgr_PantechH9_Skip;

class Pantech : public generated_pages::Skip2Test {
protected:
    P* Start(uint32_t boot, uint32_t data1, uint32_t data2)
    {
        rig.host.OptionSet(P::m_sBootDMSSSize, boot);
        rig.host.OptionSet(P::m_sData1Size, data1);
        rig.host.OptionSet(P::m_sData2Size, data2);
        return Init<P>(118);
    }
    // The coded sector back to its data bytes: each 4-byte group of bytes 0-519 reversed.
    static Bytes Uncode(const uint8_t* coded)
    {
        Bytes w(520);
        for (size_t i = 0; i < 520; ++i) w[i] = coded[(i & ~size_t(3)) + 3 - (i & 3)];
        return w;
    }
};

TEST_F(Pantech, EachRegionSkipsItsOwnBadBlocksAndRecordsThemPerDrive)
{
    P* p = Start(10, 20, 30);
    // Block 384 counts to drive 0, 1024 to drive 1; a bad block past a region's mapped blocks is
    // neither skipped nor recorded (socket 3: 200).
    const BadLists bad = {{{3}, {384, 500}, {1024, 1030}, {200}}};
    EXPECT_FALSE(ScanFresh(bad));
    struct Row {
        uint32_t logical;
        generated_pages::Phys want;
    };
    const Row rows[] = {
        {0, {0, 0, 0, 0}},      {2, {2, 2, 2, 2}},       {3, {4, 3, 3, 3}},       {9, {10, 9, 9, 9}},
        {384, {384, 385, 384, 384}}, {403, {403, 404, 403, 403}}, {1024, {1024, 1024, 1025, 1024}},
        {1030, {1030, 1030, 1032, 1030}}, {1967, {1967, 1967, 1969, 1967}},
    };
    for (const Row& r : rows) EXPECT_EQ(Translate(r.logical), r.want) << r.logical;

    auto count = [&](uint32_t s, uint32_t drive) {
        return generated_pages::LE32(p->m_sys_contents[s] + P::kRecord0 + P::kRecordBytes * drive + 8);
    };
    auto entry = [&](uint32_t s, uint32_t drive, uint32_t n) {
        return generated_pages::LE32(p->m_sys_contents[s] + P::kRecord0 + P::kRecordBytes * drive + 12 + 4 * n);
    };
    EXPECT_EQ(count(0, 0), 1u);
    EXPECT_EQ(entry(0, 0, 0), 48u);  // block 3's first unit
    EXPECT_EQ(count(1, 0), 1u);
    EXPECT_EQ(entry(1, 0, 0), 384u * 16);
    EXPECT_EQ(count(1, 1), 0u);  // 500 lies past data 1's 20 mapped blocks
    EXPECT_EQ(count(2, 1), 1u);
    EXPECT_EQ(entry(2, 1, 0), 1024u * 16);
    EXPECT_EQ(count(2, 2), 1u);
    EXPECT_EQ(entry(2, 2, 0), 1030u * 16);
    for (uint32_t d = 0; d < 3; ++d) EXPECT_EQ(count(3, d), 0u) << d;

    // Padding is switched off; data 2 is mapped up to the programmed blocks whatever its size.
    const auto off = OffBlocks();
    for (uint32_t b : {10u, 383u, 404u, 1023u, 1054u, 2046u}) EXPECT_TRUE(std::count(off.begin(), off.end(), b)) << b;
    for (uint32_t b : {0u, 9u, 384u, 403u, 1024u, 1053u}) EXPECT_FALSE(std::count(off.begin(), off.end(), b)) << b;
    const auto e = Raised([&] { Translate(10); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "A bad block (unused) padding sector is being translated.");
}

TEST_F(Pantech, SystemBlockContentsAndCodedPages)
{
    P* p = Start(10, 20, 30);
    EXPECT_FALSE(ScanFresh({{{3}, {}, {3}, {}}}));
    const uint8_t* c = p->m_sys_contents[1];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c)), "OKNFS_SYS_FAT_100S");
    EXPECT_EQ(Slice(c, 512, 12), Hex("03000000 0D000000 0B000000"));
    EXPECT_EQ(Slice(c, 528, 12), Hex("01000100 10000000 F0170000"));
    EXPECT_EQ(Slice(c, 692, 12), Hex("01000100 00180000 00280000"));
    EXPECT_EQ(Slice(c, 856, 12), Hex("01000100 00400000 00400000"));
    for (uint32_t d = 0; d < 3; ++d) {
        const uint8_t* rec = c + P::kRecord0 + P::kRecordBytes * d;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec), 8), "OKNFS1S0");
        EXPECT_EQ(Slice(rec, 8, 8), Hex("00000000 FFFFFFFF"));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec) + 2040, 8), "OKNFS1S0");
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c) + 15872), "OKNFS_SYS_FAT_100S");

    const uint8_t* img = p->m_sys_images[1];
    EXPECT_EQ(Slice(img, 0, 4), Hex("46 4E 4B 4F"));  // "OKNF" with its group reversed
    // Page 7's first three sectors are erased: 520 x FF and their parity.
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(Slice(img, 7 * P::kSysPage + P::kSector * j + 512, 16), Hex("FFFFFFFF FFFFFFFF 0ADDC5F4 6141F2CB"));
    // In pages 0 and 1 main bytes 2000-2003 move to sector 0's tail; page bytes 2048-2051 stay FF.
    for (uint32_t k = 0; k < 2; ++k) {
        const Bytes s0 = Uncode(img + k * P::kSysPage);
        const Bytes s3 = Uncode(img + k * P::kSysPage + 3 * P::kSector);
        EXPECT_EQ(Slice(s0.data(), 512, 4), Slice(c, 2048 * k + 2000, 4)) << k;
        EXPECT_EQ(Slice(s3.data(), 464, 4), Hex("FFFFFFFF")) << k;
        EXPECT_EQ(Slice(s3.data(), 0, 464), Slice(c, 2048 * k + 1536, 464)) << k;
    }
    // Equal bad blocks give equal pages; different ones differ.
    EXPECT_EQ(std::memcmp(p->m_sys_images[0], p->m_sys_images[2], P::kImages), 0);
    EXPECT_NE(std::memcmp(p->m_sys_images[0], p->m_sys_images[1], P::kImages), 0);

    // Pages 0-7 of block 0 are the socket's own; page 8 is the image's.
    generated_pages::Window w(0, 1, kPageBytes, 64);
    for (uint32_t page : {0u, 7u}) {
        const auto o = Page(0, page, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(o.data[s], p->m_sys_images[s] + page * P::kSysPage);
    }
    const auto o = Page(0, 8, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], w.Page(0, 8));
}

TEST_F(Pantech, RefusalsAndRegionOverflow)
{
    struct Row {
        uint32_t boot, data1, data2;
        const char* text;
    };
    const Row rows[] = {
        {385, 0, 0, "Too many bytes in Boot and DMSS Code"},
        {0, 641, 0, "Data 1 Size too large"},
        {0, 0, 1024, "Data 2 Size too large"},
        {0, 0, 945, "Data 2 Size too large"},  // region 2 would reach past the 1968 programmed blocks
    };
    for (const Row& r : rows) {
        rig.host.OptionSet(P::m_sBootDMSSSize, r.boot);
        rig.host.OptionSet(P::m_sData1Size, r.data1);
        rig.host.OptionSet(P::m_sData2Size, r.data2);
        Build<P>(118);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, r.text);
    }
    Start(0, 0, 944);

    // Data 1 filling its region: any bad block in it pushes the region past its end, for a socket
    // in the job; a socket out of the job does not end the job.
    Start(10, 640, 0);
    ActiveSet(0x7);
    EXPECT_FALSE(ScanFresh({{{}, {}, {}, {700}}}));
    ActiveSet(0xF);
    rig.host.EventLogClear();
    const auto e = Raised([&] { bbmtest::Scan(*mgr, {{{}, {700}, {}, {}}}); });
    EXPECT_EQ(e.text, "Device Block in block map exceeds device FS start.");

    // With an empty boot region, block 0 is switched on but has no block.
    Start(0, 0, 0);
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_EQ(Raised([&] { Translate(0); }).text, "A bad block (unused) padding sector is being translated.");
}

TEST_F(Pantech, NoSocketLeftStopsThePowerUp)
{
    Start(10, 20, 30);
    BadLists bad;
    for (auto& l : bad) l = bbmtest::Range(100, 180);  // 81 bad blocks: every socket fails
    EXPECT_TRUE(ScanFresh(bad));
}

}  // namespace
