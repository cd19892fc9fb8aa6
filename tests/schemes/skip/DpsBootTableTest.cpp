// The DPS boot-table schemes: "Skip with DPS" (top four logical blocks on the highest good blocks,
// page 0 patched per socket), "Skip_MX31" (per-socket tables, the eight-page DPS area patched per
// socket with i.MX31 sector codes) and "Skip_MX51" (4096 + 224-byte pages, BCH fields, the BADT
// page), with the sector codes they share.
#include <cstring>
#include <functional>

#include "ecc/Bch13.h"
#include "schemes/skip/BBMgr_Skip_DPS.h"
#include "schemes/skip/BBMgr_Skip_MX31.h"
#include "schemes/skip/BBMgr_Skip_MX51.h"
#include "schemes/skip/DpsBootTable.h"
#include "tests/schemes/GeneratedPagesSupport.h"

using namespace generated_pages;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// ---- sector codes ----

TEST(DpsSectorCodes, MatchTheirDefinitionAndTheVectors)
{
    uint8_t s[512];
    std::memset(s, 0x00, sizeof s);
    EXPECT_EQ(dps::make_ecc_512byte(s), 0xFFFFFFu);
    std::memset(s, 0xFF, sizeof s);
    EXPECT_EQ(dps::make_ecc_512byte(s), 0xFFFFFFu);
    std::memset(s, 0x00, sizeof s);
    s[0] = 0x01;
    EXPECT_EQ(dps::make_ecc_512byte(s), 0xAAAAAAu);
    // Every single-bit sector and a few random ones against the bit-by-bit definition.
    for (uint32_t p = 0; p < 4096; p += 7) {
        std::memset(s, 0, sizeof s);
        s[p / 8] = uint8_t(1u << (p % 8));
        uint8_t sector[528] = {};
        std::memcpy(sector, s, 512);
        dps::SectorParityStore(sector);
        ASSERT_EQ(Slice(sector, 518, 3), RefSectorCode(s)) << "bit " << p;
    }
    for (uint32_t seed = 1; seed < 20; ++seed) {
        Fill(s, sizeof s, seed);
        const uint32_t c = dps::make_ecc_512byte(s);
        EXPECT_EQ((Bytes{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}), RefSectorCode(s)) << seed;
    }

    const uint8_t zero[3] = {0, 0, 0};
    uint8_t sector[528] = {};
    std::memcpy(sector + 512, zero, 3);
    dps::SpareCodeStore(sector);
    EXPECT_EQ(Slice(sector, 521, 2), Hex("FF 03"));
    for (uint32_t seed = 1; seed < 40; ++seed) {
        Fill(sector + 512, 3, seed);
        dps::SpareCodeStore(sector);
        EXPECT_EQ(Slice(sector, 521, 2), RefSpareCode(sector + 512)) << seed;
    }
}

TEST(DpsTopBlocks, CountDownFromTheTopPastBadBlocks)
{
    std::vector<BadBlockMgr::BadBlkTable> l = {{2047, 0}};
    EXPECT_EQ(dps::TopGoodBlock(l.data(), 1, 2048, 1), 2046u);
    EXPECT_EQ(dps::TopGoodBlock(l.data(), 1, 2048, 4), 2043u);
    l = {{2044, 0}, {2046, 0}, {2047, 0}, {2043, 0}};  // any order
    EXPECT_EQ(dps::TopGoodBlock(l.data(), 4, 2048, 1), 2045u);
    EXPECT_EQ(dps::TopGoodBlock(l.data(), 4, 2048, 2), 2042u);
    EXPECT_EQ(dps::TopGoodBlock(nullptr, 0, 2048, 3), 2045u);
    l = {{0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(dps::TopGoodBlock(l.data(), 3, 4, 1), 3u);
    EXPECT_EQ(dps::TopGoodBlock(l.data(), 3, 4, 2), kNone);  // no second good block
}

// ---- Skip with DPS (84) ----

class SkipDps : public Skip2Test {
protected:
    // Page 0 of image block 1964 (the first DPS block) with a DPS table and correct sector codes.
    void DpsPageMake(uint8_t* page)
    {
        Fill(page, kPageBytes, 7);
        auto at = [](uint32_t t) { return t + 16 * (t / 512); };
        SetLE32(page + at(52), 8);
        SetLE32(page + at(68), 0);  // the count a socket without bad blocks writes
        const uint32_t e[16] = {5, 20, 100, 100, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 2047};
        for (uint32_t j = 0; j < 16; ++j) SetLE32(page + at(104 + 48 * j), e[j]);
        for (uint32_t q = 0; q < 4; ++q) {
            const Bytes c = RefSectorCode(page + 528 * q);
            std::memcpy(page + 528 * q + 518, c.data(), 3);
        }
    }
    static uint32_t Field(const uint8_t* page, uint32_t t) { return LE32(page + t + 16 * (t / 512)); }
};

TEST_F(SkipDps, TopFourLogicalBlocksGoToTheHighestGoodBlocks)
{
    Init(84);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 1964u);  // reads stop below the DPS blocks
    BadLists bad;
    bad[0] = {2047};
    bad[1] = {3, 4};
    bad[2] = {2044, 2046};
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_EQ(Translate(1967), (Phys{2046, 2047, 2047, 2047}));
    EXPECT_EQ(Translate(1966), (Phys{2045, 2046, 2045, 2046}));
    EXPECT_EQ(Translate(1964), (Phys{2043, 2044, 2042, 2044}));
    EXPECT_EQ(Translate(1963), (Phys{1963, 1965, 1963, 1963}));  // linear skip below
    EXPECT_EQ(Translate(3), (Phys{3, 5, 3, 3}));
    // Past the DPS blocks the linear skip's device-end check applies on every socket.
    auto e = Raised([&] { Translate(2047); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_Skip_DPS");
    EXPECT_FALSE(e.has_text);
}

TEST_F(SkipDps, PageZeroOfTheDpsBlocksIsPatchedPerSocket)
{
    Init(84);
    BadLists bad;
    bad[0] = {3, 4, 10};
    bad[2] = {2047};
    bad[3] = {1, 5, 6, 50, 150};
    EXPECT_FALSE(ScanFresh(bad));
    Window w(1964, 4, kPageBytes, 64);
    DpsPageMake(w.Page(1967, 0));
    const Bytes image(w.Page(1967, 0), w.Page(1967, 0) + kPageBytes);

    PageOut o = Page(1967, 0, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) ASSERT_NE(o.data[size_t(s)], w.Page(1967, 0));

    struct Want {
        uint32_t word52, count, e0, e1, e2, e15;
    };
    const Want want[4] = {
        {11, 3, 7, 23, 103, 2047},  // 8 -> 9 -> 10 -> 11; entries 0-2 moved up
        {8, 0, 5, 20, 100, 2047},   // no bad blocks: unchanged
        {8, 1, 5, 20, 100, 2046},   // entry 15 moves down past 2047
        {11, 5, 8, 23, 104, 2047},  // 8 -> 11 (1, 5, 6 at or below); 50 and 150 above
    };
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("DUT " + std::to_string(s));
        const uint8_t* p = o.data[size_t(s)];
        EXPECT_EQ(Field(p, 52), want[s].word52);
        EXPECT_EQ(Field(p, 68), want[s].count);
        EXPECT_EQ(Field(p, 104), want[s].e0);
        EXPECT_EQ(Field(p, 152), want[s].e1);
        EXPECT_EQ(Field(p, 200), want[s].e2);
        EXPECT_EQ(Field(p, 248), 100u);  // entry 3 ends the ascending run (n = 3): kept
        EXPECT_EQ(Field(p, 104 + 48 * 15), want[s].e15);
        // Every other byte is the image's, except the three code bytes of each sector.
        Bytes expect = image;
        auto put = [&](uint32_t t, uint32_t v) { SetLE32(expect.data() + t + 16 * (t / 512), v); };
        put(52, want[s].word52);
        put(68, want[s].count);
        put(104, want[s].e0);
        put(152, want[s].e1);
        put(200, want[s].e2);
        put(104 + 48 * 15, want[s].e15);
        for (uint32_t q = 0; q < 4; ++q) {
            const Bytes c = RefSectorCode(expect.data() + 528 * q);
            std::memcpy(expect.data() + 528 * q + 518, c.data(), 3);
        }
        EXPECT_EQ(FirstDiff(Bytes(p, p + kPageBytes), expect), "");
    }
    // A socket without bad blocks gets the image page byte for byte (its codes were right).
    EXPECT_EQ(FirstDiff(Bytes(o.data[1], o.data[1] + kPageBytes), image), "");
    // The image window itself is untouched.
    EXPECT_EQ(Bytes(w.Page(1967, 0), w.Page(1967, 0) + kPageBytes), image);
}

TEST_F(SkipDps, OtherPagesAndReadsAreTheImage)
{
    Init(84);
    BadLists bad;
    bad[0] = {3};
    ScanFresh(bad);
    Window w(1963, 5, kPageBytes, 64);
    DpsPageMake(w.Page(1964, 0));
    struct Case {
        uint32_t block, page;
    };
    for (Case c : {Case{1963, 0}, Case{1964, 1}, Case{1967, 63}}) {
        PageOut o = Page(c.block, c.page, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS) << c.block << "/" << c.page;
        EXPECT_EQ(o.data[0], w.Page(c.block, c.page));
    }
    uint8_t* read = nullptr;
    NoRaise([&] { mgr->PageDataGetRead(1964, 0, read, w.info); });
    EXPECT_EQ(read, w.Page(1964, 0));  // the unpatched page
}

TEST_F(SkipDps, DescriptorBusWidthAndBuffers)
{
    auto* s = Init<BBMgr_Skip_DPS>(84);
    ASSERT_TRUE(s->HasSpecialBBmark());
    const uint16_t* d = s->GetSpecialBBmark();
    ASSERT_NE(d, nullptr);
    for (uint32_t i = 0; i < 56; ++i) EXPECT_EQ(d[i], i == 0 || i == 53 ? 3 : i == 54 ? 15 : 0) << i;
    // A repeated Initialize keeps the descriptor and the page buffers.
    const size_t live = rig.host.LiveHostBuffers();
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(rig.host.LiveHostBuffers(), live);
    EXPECT_EQ(s->GetSpecialBBmark(), d);

    params.width_bits = 16;
    params.main_words = 1024;
    params.spare_words = 32;
    Build(84);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");

    params = bbmtest::DeviceParams(&rig.host);
    Build(84);
    rig.host.FailAllocAfter(7);  // lists and table (5), descriptor, then the first page buffer
    e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Allocation of DPS Failed.");
    EXPECT_EQ(DestroyTrace().rfind("BBMgr_Skip_DPS: dtor\n", 0), 0u);
}

// ---- Skip_MX31 (134) ----

class SkipMx31 : public Skip2Test {
protected:
    static constexpr uint32_t kBlockBytes = 64 * kPageBytes;
    static constexpr uint64_t kAreaAt = uint64_t(kBlockBytes) * 2044;

    static uint32_t At(uint32_t t) { return t + 16 * (t / 512); }
    // An image that ends with the DPS area of block 2044; entries 0-3 used, the rest unused.
    // `change` edits the image before the host gets it.
    template <class F>
    void ImageMake(const uint32_t blocks[4], F&& change)
    {
        std::vector<uint8_t> img(kAreaAt + BBMgr_Skip_MX31::kAreaBytes, 0x11);
        uint8_t* a = img.data() + kAreaAt;
        Fill(a, BBMgr_Skip_MX31::kAreaBytes, 3);
        std::memcpy(a, dps::kSignature, 4);
        for (uint32_t j = 0; j < 16; ++j) {
            SetLE32(a + At(96 + 48 * j + 4), j < 4 ? 1 : 255);
            SetLE32(a + At(96 + 48 * j + 8), j < 4 ? blocks[j] : 0x12345678u);
        }
        area = Bytes(a, a + BBMgr_Skip_MX31::kAreaBytes);
        change(img);
        rig.host.ImageSet(std::move(img));
        rig.host.WorkSpaceSizeSet(5 * BBMgr_Skip_MX31::kAreaBytes);
    }
    void ImageMake(const uint32_t blocks[4])
    {
        ImageMake(blocks, [](std::vector<uint8_t>&) {});
    }
    Bytes area;  // the DPS area as the image holds it
};

TEST_F(SkipMx31, TablesSelectionAndPatchedAreas)
{
    const uint32_t blocks[4] = {10, 20, 2000, 2045};  // 2000 lies in the reserve
    ImageMake(blocks);
    auto* s = Init<BBMgr_Skip_MX31>(134);
    EXPECT_EQ(OffBlocks(), bbmtest::Range(1964, 2043));
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 2048u);

    BadLists bad;
    bad[0] = {2047};
    bad[1] = {5};
    bad[3] = {15, 1000, 2046};
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_EQ(Translate(2047), (Phys{2046, 2047, 2047, 2047}));
    EXPECT_EQ(Translate(2044), (Phys{2043, 2044, 2044, 2043}));
    EXPECT_EQ(Translate(10), (Phys{10, 11, 10, 10}));
    EXPECT_EQ(Translate(1963), (Phys{1963, 1964, 1963, 1965}));

    const uint32_t map1964[4] = {1964, 1965, 1964, 1966};
    for (uint32_t d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const uint8_t* a = s->Area(d + 1);
        EXPECT_EQ(LE32(a + 52), map1964[d]);
        EXPECT_EQ(LE32(a + 68), uint32_t(bad[d].size()));
        EXPECT_EQ(LE32(a + At(104)), s->m_block_map[d][10]);
        EXPECT_EQ(LE32(a + At(152)), s->m_block_map[d][20]);
        EXPECT_EQ(LE32(a + At(200)), kNone);  // a block of the reserve
        EXPECT_EQ(LE32(a + At(248)), s->m_block_map[d][2045]);
        EXPECT_EQ(LE32(a + At(104 + 48 * 9)), 0x12345678u);  // unused entries keep the image's value
        // The codes of the twelve sectors of pages 0-2, none beyond.
        for (uint32_t n = 0; n < 12; ++n) {
            const uint8_t* sec = a + 528 * n;
            EXPECT_EQ(Slice(sec, 518, 3), RefSectorCode(sec)) << "sector " << n;
            EXPECT_EQ(Slice(sec, 521, 2), RefSpareCode(sec + 512)) << "sector " << n;
        }
        EXPECT_EQ(Slice(a, 3 * kPageBytes, 5 * kPageBytes),
                  Slice(area.data(), 3 * kPageBytes, 5 * kPageBytes));
    }
    EXPECT_EQ(s->m_block_map[1][10], 11u);
    EXPECT_EQ(s->m_block_map[3][2045], 2044u);

    // Pages 0-7 of each top block come from the socket's copy; page 8 is the image.
    Window w(2045, 1, kPageBytes, 64);
    PageOut o = Page(2045, 7, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(o.data[d], s->Area(d + 1) + 7 * kPageBytes);
    o = Page(2045, 8, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], w.Page(2045, 8));

    // A new device set starts from fresh copies of the image's area.
    NoRaise([&] { mgr->NewDevicesNotify(); });
    for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(Slice(s->Area(d + 1), 0, 16896), area);
}

TEST_F(SkipMx31, BadImagesAndHostsAreRefused)
{
    const uint32_t blocks[4] = {10, 20, 30, 40};
    struct Case {
        const char* what;
        uint32_t code;
        const char* text;  // nullptr: no text
    };
    const Case cases[] = {
        {"signature", 40, nullptr},
        {"entry beyond the device", 552, "DPS table entry 2 names block 2048 beyond the device"},
        {"work space too small", 545, "Work Space not large enough, check Database !!!"},
        {"image too short", 552, "ImageBufGet Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        ImageMake(blocks, [&](std::vector<uint8_t>& img) {
            if (what == "signature") img[kAreaAt + 3] = 0x41;
            if (what == "entry beyond the device") SetLE32(img.data() + kAreaAt + At(96 + 48 * 2 + 8), 2048);
            if (what == "image too short") img.resize(kAreaAt + 100);
        });
        if (what == "work space too small") rig.host.WorkSpaceSizeSet(5 * 16896 - 1);
        Build(134);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.file, "BBMgr_Skip_MX31");
        EXPECT_EQ(e.has_text, c.text != nullptr);
        if (c.text != nullptr) {
            EXPECT_EQ(e.text, c.text);
        }
    }
}

TEST_F(SkipMx31, MarkerOffsetOption)
{
    rig.host.OptionSet("Bad Block Marker Offset", 1);
    Build(134);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 48u);
    rig.host.OptionSet("Bad Block Marker Offset", 2);
    Build(134);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
    rig.host.OptionSet("Bad Block Marker Offset", 1);
    params.main_words = 512;
    params.spare_words = 16;
    auto e = Raised([&] { Build(134); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Invalid setting for \"BB Marker Offset\"");
}

// ---- Skip_MX51 (177) ----

class SkipMx51 : public Skip2Test {
protected:
    // 64 blocks of 64 pages of 4096 + 224 bytes, at most 8 bad blocks.
    static constexpr uint32_t kMxPage = 4320;
    static constexpr uint32_t kMxBlock = 64 * kMxPage;
    static constexpr uint32_t kDev = 64;
    static constexpr uint64_t kAreaAt = uint64_t(kMxBlock) * (kDev - 4);

    void SetUp() override
    {
        Skip2Test::SetUp();
        Mx51Params();
    }
    static uint32_t At(uint32_t t) { return t + 26 * (t / 512); }
    void Mx51Params() { params = {kDev, kDev, 64, 8, 4096, 224, &rig.host, 8, 0, 0, 0, 0, 0}; }
    // DPS area with entries 10, 20, 30 then 0 (block 30 holds the BADT page); `change` edits the
    // image before the host gets it.
    void ImageMake(std::function<void(uint8_t* area)> change = {})
    {
        std::vector<uint8_t> img(kAreaAt + BBMgr_Skip_MX51::kAreaBytes, 0x22);
        uint8_t* a = img.data() + kAreaAt;
        Fill(a, BBMgr_Skip_MX51::kAreaBytes, 9);
        std::memcpy(a, dps::kSignature, 4);
        const uint32_t blocks[16] = {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 62};
        for (uint32_t j = 0; j < 16; ++j) {
            SetLE32(a + At(96 + 48 * j + 4), j < 3 || j == 15 ? 1 : 255);
            SetLE32(a + At(96 + 48 * j + 8), blocks[j]);
        }
        area = Bytes(a, a + BBMgr_Skip_MX51::kAreaBytes);
        if (change) change(a);
        rig.host.ImageSet(std::move(img));
        rig.host.WorkSpaceSizeSet(5 * BBMgr_Skip_MX51::kAreaBytes);
    }
    Bytes area;
};

TEST(Mx51Bch, TheFieldOfZeroBytes)
{
    uint8_t in[524] = {};
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    ECC_Skip_MX51_14BYTE(in, out);
    EXPECT_EQ(Slice(out, 0, 14), Hex("34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"));
}

TEST_F(SkipMx51, PatchedAreasAndTheirBchFields)
{
    ImageMake();
    auto* s = Init<BBMgr_Skip_MX51>(177);
    EXPECT_EQ(s->m_badt_block, 30u);
    // Blocks strictly between the reserve start (52) and the top four are off; 60 keeps the job's.
    EXPECT_EQ(OffBlocks(), bbmtest::Range(53, 59));

    BadLists bad;
    bad[0] = {63};
    bad[1] = {5, 25};
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_EQ(Translate(63), (Phys{62, 63, 63, 63}));
    EXPECT_EQ(Translate(30), (Phys{30, 32, 30, 30}));
    for (uint32_t d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const uint8_t* a = s->Area(d + 1);
        EXPECT_EQ(Slice(a, 40, 4), Hex("02 00 00 CB"));
        EXPECT_EQ(LE32(a + 52), s->m_block_map[d][52]);
        EXPECT_EQ(LE32(a + 56), 1u);
        EXPECT_EQ(LE32(a + 60), 1u);
        EXPECT_EQ(LE32(a + 68), uint32_t(bad[d].size()));
        EXPECT_EQ(LE32(a + At(104)), s->m_block_map[d][10]);
        EXPECT_EQ(LE32(a + At(200)), s->m_block_map[d][30]);
        EXPECT_EQ(LE32(a + At(248)), 0u);  // unused entry
        EXPECT_EQ(LE32(a + At(104 + 48 * 15)), s->m_block_map[d][62]);
        uint8_t f[16];
        ECC_Skip_MX51_14BYTE(a, f);
        EXPECT_EQ(Slice(a, 524, 14), Slice(f, 0, 14));
        ECC_Skip_MX51_14BYTE(a + 538, f);
        EXPECT_EQ(Slice(a, 1062, 14), Slice(f, 0, 14));
        EXPECT_EQ(Slice(a, 1076, 17280 - 1076), Slice(area.data(), 1076, 17280 - 1076));
        // The last used entry below 15 gives the BADT block's device block.
        EXPECT_EQ(s->m_badt_phys[d], s->m_block_map[d][30]);
    }
    EXPECT_EQ(LE32(s->Area(2) + 52), 54u);  // two bad blocks below logical 52

    Window w(60, 4, kMxPage, 64);
    PageOut o = Page(61, 3, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(o.data[d], s->Area(d + 1) + 3 * kMxPage);
    o = Page(61, 4, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
}

TEST_F(SkipMx51, TheBadtPageCarriesTheSocketsList)
{
    ImageMake();
    Init(177);
    BadLists bad;
    bad[0] = {5, 9};
    bad[3] = {40};
    ScanFresh(bad);
    Window w(30, 1, kMxPage, 64);
    uint8_t* img = w.Page(30, 0);
    std::memcpy(img, "BADT", 4);
    const Bytes image(img, img + kMxPage);

    PageOut o = Page(30, 0, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* p = o.data[0];
    EXPECT_EQ(Slice(p, 0, 16), Hex("42 41 44 54 02 00 00 00 05 00 00 00 09 00 00 00"));
    uint8_t f[16];
    ECC_Skip_MX51_14BYTE(p, f);
    EXPECT_EQ(Slice(p, 524, 14), Slice(f, 0, 14));
    EXPECT_EQ(Slice(p, 538, kMxPage - 538), Slice(image.data(), 538, kMxPage - 538));
    EXPECT_EQ(Slice(o.data[3], 4, 8), Hex("01 00 00 00 28 00 00 00"));
    // A socket without bad blocks gets the image's page unchanged.
    EXPECT_EQ(Bytes(o.data[1], o.data[1] + kMxPage), image);
    EXPECT_TRUE(rig.host.FailReports().empty());

    // Without its signature the page fails each socket that has a list, one report per wrong byte.
    img[1] = 'X';
    rig.host.EventLogClear();
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    o = Page(30, 0, w);
    EXPECT_EQ(Log(), (std::vector<std::string>{"BBT Signature is not correct in SKT4",
                                               "BBT Signature is not correct in SKT1"}));
    ASSERT_EQ(rig.host.FailReports().size(), 2u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x1);
    EXPECT_EQ(rig.host.FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(rig.host.FailReports()[1].mask, 0x8);
    // No socket left: the call ends at the first report.
    rig.host.EventLogClear();
    rig.host.FailReportsClear();
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    o = Page(30, 0, w);
    EXPECT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(o.data[3], nullptr);
}

TEST_F(SkipMx51, DescriptorOptionsAndBuffers)
{
    ImageMake();
    rig.host.OptionSet("Special BB Mark Valid", 1);
    rig.host.OptionSet("Bad Block Marker Offset", 7);
    auto* s = Init<BBMgr_Skip_MX51>(177);
    const uint16_t* d = s->GetSpecialBBmark();
    ASSERT_NE(d, nullptr);
    for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(d[i], i == 0 || i == 7 ? 3 : i == 199 ? 15 : 0) << i;
    const size_t live = rig.host.LiveHostBuffers();
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(rig.host.LiveHostBuffers(), live);  // BADT buffers and descriptor kept

    rig.host.OptionSet("Bad Block Marker Offset", 199);  // the end entry
    Build(177);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Invalid setting for \"Bad Block Marker Offset\"");

    rig.host.OptionSet("Bad Block Marker Offset", 2);  // the constructor's marker positions
    Build(177);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 96u);
}

TEST_F(SkipMx51, RefusesThisSystemsDeviceAndWrongSignatures)
{
    params = bbmtest::DeviceParams(&rig.host);
    Build(177);
    sim::ose::DebugClear();
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_FALSE(e.has_text);
    EXPECT_NE(
        sim::ose::DebugOutput().find("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"),
        std::string::npos);

    Mx51Params();
    ImageMake([](uint8_t* a) { a[0] = 0; });
    Build(177);
    e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_TRUE(Logged("Wrong DPS Signature in data file"));

    ImageMake([](uint8_t* a) { SetLE32(a + At(96 + 48 * 1 + 8), kDev); });
    Build(177);
    e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 552u);
}

}  // namespace
