// The FlashFX block-map schemes Pro 3.0 (76), 4.1 (210), 4.1 with OMAP (212) and MarvelECC (142):
// the map page byte for byte, the map blocks and replacements per socket by each scheme's walk,
// the spare areas of each scheme, the sockets failed at the scan and the reserve that runs out.
#include <cstring>

#include "FlashFxMapSupport.h"
#include "ecc/ECC_Monahans.h"
#include "ecc/EccHammingSpare.h"

using namespace flashfx_map;

namespace {

// Copy 0's header on this device: A 2000, B 17 (2^17 bytes a block), page size 2048, E 48.
const char* kHeader =
    "DB C0 95 77 7A 5C F7 2C D0 07 00 80 11 80 00 00 D0 07 00 80 11 80 00 08 FF FF 30 80 30 80 FF FF";

// Adds nothing to the fixture; it gives the plain tests a suite of their own, while Placement and
// Spare210 derive from the same base and add a test parameter.
class FlashFx : public FlashFxTest {};

// ---- the map page and the map-block pages ----

TEST_F(FlashFx, MapPageHeaderCopiesAndBlankPages)
{
    // The four schemes must agree on the header, the entry area and the block counts; the spare
    // area is compared here for 76 alone, since the other schemes write status bytes or codes
    // there.
    for (int id : {76, 210, 212, 142}) {
        SCOPED_TRACE("ID " + std::to_string(id));
        Start(id);
        EXPECT_EQ(fx()->m_uba_blocks, 2000u);
        // The two map copies sit directly behind the 2000 user blocks, so programming covers 2002
        // blocks while reading still stops at 2000.
        EXPECT_EQ(mgr->NumBlocksProgGet(), 2002u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 2000u);
        // The figure includes the spare areas: 2000 blocks * 64 pages * 2112 bytes = 270336000.
        EXPECT_TRUE(Logged("Max user data size = 270336000 bytes"));
        EXPECT_FALSE(ScanFresh({}));
        const auto c0 = MapPages(0), c1 = MapPages(1);
        Bytes head1 = Hex(kHeader);
        // Bytes 14 and 15 are the one place where the copies differ: 00 00 in copy 0, FF FF in
        // copy 1. The rest of the main area, entries included, must match byte for byte.
        head1[14] = head1[15] = 0xFF;
        for (size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(FirstDiff(Slice(c0[s].data(), 0, 32), Hex(kHeader)), "");
            EXPECT_EQ(FirstDiff(Slice(c1[s].data(), 0, 32), head1), "");
            EXPECT_EQ(
                FirstDiff(Slice(c0[s].data(), 32, kMainBytes - 32), Slice(c1[s].data(), 32, kMainBytes - 32)),
                "");
            if (id == 76) {
                EXPECT_TRUE(AllBytes(c0[s].data(), kMainBytes, kPageBytes, 0xFF));
            }
        }
        Window w(0, 1, kPageBytes, 64);
        // Only page 0 of a map block carries data. The pages behind it come back as one blank
        // buffer shared by all sockets, which is why the mode changes and just data[0] is looked
        // at.
        for (uint32_t page : {1u, 31u, 63u}) {
            PageOut p = Page(2001, page, w);
            EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
            EXPECT_TRUE(AllBytes(p.data[0], 0, kPageBytes, 0xFF));
        }
        // Map blocks beside the image: written whatever the job selects, with their spare area.
        EXPECT_TRUE(rig.host.AppliedProgramSelection()[2000]);
        EXPECT_EQ(mgr->NumWordsProgPerPageGet(2001, 5), 2112u);
        // Block 2002 would be map copy 2, one past the last, so the page call must raise instead
        // of handing out a buffer.
        auto e = Raised([&] { PageCall(2002, 0, w); });
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "assert failed: bmp_copy<2 && bmp_copy>=0");
    }
}

// ---- map blocks and replacements by each walk ----

struct PlaceCase {
    const char* name;
    BadLists bad;
    // The lists ending in 76 also serve IDs 210 and 212; only 142 reads the ones ending in 142.
    // Copy 1 needs no list because it must be the block right after copy 0.
    std::array<uint32_t, 4> map76, map142;                                   // copy 0's block per socket
    std::vector<std::tuple<int, uint32_t, uint32_t>> entries76, entries142;  // socket, entry, value
    std::vector<std::tuple<int, uint32_t, uint32_t>> to76, to142;            // socket, logical, device
};

// Entry k describes device block 2047 - k, so entry 0 is the top block and entry 7 is 2040. An
// entry in use as a replacement holds 0x80000000 plus the logical block: 0x80000064 in entry 2
// means block 100 is served by 2045. In the first case socket 3 has 2046 bad, so the two
// neighbouring map blocks drop to 2044 and 2045. The block-map walk then places block 100 on 2047,
// whereas the top walk marks 2047 as bad and goes on below the map, to 2043.
std::vector<PlaceCase> PlaceCases()
{
    constexpr uint32_t M = FlashFxMgr::kMapBlock, B = FlashFxMgr::kBadInReserve, F = FlashFxMgr::kFree;
    return {
        {"NoneTopUserAndSecondFromTop",
         {{{}, {2047}, {100}, {100, 2046}}},
         {2046, 2045, 2046, 2044},
         {2046, 2045, 2046, 2044},
         // The block-map walk uses the good block above the map for the first replacement.
         {{0, 0, M},
          {0, 1, M},
          {0, 2, F},
          {1, 0, B},
          {1, 1, M},
          {1, 2, M},
          {2, 2, 0x80000064},
          {3, 0, 0x80000064},
          {3, 1, B},
          {3, 2, M},
          {3, 3, M}},
         // The top walk leaves a good top block above a bad one unused.
         {{0, 0, M},
          {0, 1, M},
          {1, 0, B},
          {1, 1, M},
          {1, 2, M},
          {2, 2, 0x80000064},
          {3, 0, B},
          {3, 1, B},
          {3, 2, M},
          {3, 3, M},
          {3, 4, 0x80000064}},
         {{0, 100, 100}, {2, 100, 2045}, {3, 100, 2047}, {0, 2000, 2046}, {1, 2001, 2046}},
         {{2, 100, 2045}, {3, 100, 2043}, {3, 2001, 2045}}},
        {"ReserveBlockBelowTheReplacements",
         {{{100, 101, 2040}, {}, {}, {}}},
         {2046, 2046, 2046, 2046},
         {2046, 2046, 2046, 2046},
         {{0, 7, B}, {0, 2, 0x80000064}, {0, 3, 0x80000065}},
         // The top walk leaves it free.
         {{0, 7, F}, {0, 2, 0x80000064}, {0, 3, 0x80000065}},
         {{0, 101, 2044}},
         {{0, 101, 2044}}},
    };
}

// The parameter pairs a scheme ID with a placement case, so each case runs against each scheme.
class Placement : public FlashFxTest, public ::testing::WithParamInterface<std::tuple<int, PlaceCase>> {};

TEST_P(Placement, MapBlocksReplacementsAndEntries)
{
    const auto& [id, c] = GetParam();
    // Of the IDs in the suite only 142 walks from the top; this flag selects the expected lists
    // for everything below.
    const bool top = id == 142;
    Start(id);
    EXPECT_FALSE(ScanFresh(c.bad));
    EXPECT_EQ(FailedMask(), 0);
    const auto pages = MapPages(0);
    const auto& map = top ? c.map142 : c.map76;
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(fx()->m_bmp_blk[s], map[size_t(s)]) << "socket index " << s;
        // Logical blocks 2000 and 2001 stand for the two map copies and must lead to the blocks
        // the walk chose on each socket, the second always one above the first.
        EXPECT_EQ(Translate(2000)[size_t(s)], map[size_t(s)]);
        EXPECT_EQ(Translate(2001)[size_t(s)], map[size_t(s)] + 1);
    }
    for (const auto& [s, k, v] : top ? c.entries142 : c.entries76)
        EXPECT_EQ(Entry(pages[size_t(s)], k), v) << "socket index " << s << " entry " << k;
    for (const auto& [s, l, d] : top ? c.to142 : c.to76)
        EXPECT_EQ(Translate(l)[size_t(s)], d) << "socket index " << s << " block " << l;
}

// Combines four IDs with the placement cases; the ID is appended to the case name because test
// names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Walks, Placement,
                         ::testing::Combine(::testing::Values(76, 210, 212, 142),
                                            ::testing::ValuesIn(PlaceCases())),
                         [](const auto& i) {
                             return std::string(std::get<1>(i.param).name) + "_" +
                                    std::to_string(std::get<0>(i.param));
                         });

// ---- sockets the reserve cannot serve ----

TEST_F(FlashFx, FortySevenBadBlocksFailOneSocketNotTheJob)
{
    for (int id : {76, 142}) {
        SCOPED_TRACE("ID " + std::to_string(id));
        Start(id);
        EXPECT_FALSE(ScanFresh({{bbmtest::Range(100, 146), {}, {5}, {}}}));
        EXPECT_EQ(FailedMask(), 0x1);
        EXPECT_TRUE(Logged("Reserved block array too small, need:47 blocks on DUT1 \n"));
        // No partial replacement: even the first bad block of the failed socket stays on itself,
        // although the reserve had room for it.
        EXPECT_EQ(Translate(100), (Phys{100, 100, 100, 100}));
        // Socket 2 is unaffected by the failure: its map occupies 2046 and 2047, and block 5 gets
        // the next block down.
        EXPECT_EQ(Translate(5), (Phys{5, 5, 2045, 5}));
        EXPECT_EQ(Translate(2000)[0], 2000u);  // the failed socket keeps the block itself
        const auto pages = MapPages(0);
        EXPECT_TRUE(pages[0].empty());  // and gets no map page
        EXPECT_FALSE(pages[2].empty());
    }
}

// Both sockets have fewer bad blocks than the 46 a plain count would allow, so it is their
// position that makes them fail. On socket 1 the first good pair is 2026 and 2027; thirty
// replacements going down from 2025 would end at 1996, below the start of the reserve at 2000.
TEST_F(FlashFx, TopWalkAndItsPassStayInsideTheReserve)
{
    Start(142);
    // Socket 0: every other block bad from 2046 down to 2000 leaves no two neighbouring good
    // blocks in the reserve. Socket 1: ten such top blocks and 30 below the reserve would put the
    // last replacements on blocks 1999-1996.
    std::vector<uint32_t> alternate, tenAndThirty;
    for (uint32_t b = 2046; b >= 2000; b -= 2) alternate.push_back(b);
    for (uint32_t b = 100; b < 130; ++b) tenAndThirty.push_back(b);
    for (uint32_t b = 2028; b <= 2046; b += 2) tenAndThirty.push_back(b);
    EXPECT_FALSE(ScanFresh({{alternate, tenAndThirty, {}, {}}}));
    EXPECT_EQ(FailedMask(), 0x3);
    EXPECT_TRUE(Logged("Reserved block array too small, need:24 blocks on DUT1 \n"));
    EXPECT_TRUE(Logged("Reserved block array too small, need:40 blocks on DUT2 \n"));
    EXPECT_EQ(rig.host.FailReports().size(), 2u);  // one report a socket
    // Block 129 is the last of the thirty, the one that would have landed on 1996; it must stay on
    // itself.
    EXPECT_EQ(Translate(129), (Phys{129, 129, 129, 129}));
}

// ---- spare areas ----

struct SpareCase {
    const char* name;
    Opts options;
    std::vector<std::pair<uint32_t, uint8_t>> bytes;  // spare offset -> value; 0x100 + s: code of sector s
    // Index q in each list is the sector number, so the length says how many sectors are covered;
    // an empty list means that copy writes no codes.
    std::vector<uint32_t> codes1, codes2;             // offsets of the two copies' codes (sector 0 up)
    const char* line;
};

// Each code takes three bytes, hence 40, 43, 46, 49 for four sectors. With software codes the
// status byte lies just before the lower copy: 7 for codes at 8, 15 for codes at 16. A position of
// 62 leaves the layout at its defaults. Hardware ECC drops the codes and puts the status byte at 3
// unless an option moves it.
std::vector<SpareCase> SpareCases()
{
    return {
        {"Defaults",
         {},
         {{7, 0x0F}},
         {12},
         {8},
         "Two copies of ECC result stored from #12 and #8 of spare area, 0 based."},
        {"AllFourSectors",
         {{"ECC1 store from", 40}, {"ECC2 store from", 16}},
         {{15, 0x0F}},
         {40, 43, 46, 49},
         {16, 19, 22, 25},
         "Block Status is stored at #15th byte of spare area, 0 based. will be updated"},
        {"PositionPastTheSpareIgnored", {{"ECC1 store from", 62}}, {{7, 0x0F}}, {12}, {8}, nullptr},
        {"HardwareEcc", {{"Hardware ECC", 1}}, {{3, 0x0F}}, {}, {}, "HW ECC will be used for the header."},
        {"HardwareEccStatusMoved",
         {{"Hardware ECC", 1}, {"Block Status Position", 5}},
         {{5, 0x0F}},
         {},
         {},
         nullptr},
        {"NoHeaderEcc", {{"FlashFX: Header ECC", 0}}, {}, {}, {}, nullptr},
    };
}

class Spare210 : public FlashFxTest, public ::testing::WithParamInterface<SpareCase> {};

// The expected spare area starts all FF and gets only the listed bytes, so a stray write anywhere
// in the 64 bytes shows up. Codes are computed from the page just read, because headers differ
// between copies and entries between sockets.
TEST_P(Spare210, StatusByteAndSectorCodes)
{
    const SpareCase& c = GetParam();
    Start(210, c.options);
    if (c.line != nullptr) {
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
    // One bad block on socket 0 makes its entries differ from the other sockets, so a code taken
    // from the wrong socket's page would not match.
    EXPECT_FALSE(ScanFresh({{{100}, {}, {}, {}}}));
    for (uint32_t copy = 0; copy < 2; ++copy) {
        const auto pages = MapPages(copy);
        for (size_t s = 0; s < 4; ++s) {
            Bytes want(64, 0xFF);
            for (const auto& [at, v] : c.bytes) want[at] = v;
            for (const auto* offsets : {&c.codes1, &c.codes2})
                for (size_t q = 0; q < offsets->size(); ++q)
                    datalight::SectorEccBytes(pages[s].data() + 512 * q, &want[(*offsets)[q]]);
            EXPECT_EQ(FirstDiff(Slice(pages[s].data(), kMainBytes, 64), want), "") << "socket index " << s;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, Spare210, ::testing::ValuesIn(SpareCases()),
                         [](const auto& i) { return std::string(i.param.name); });

// An out-of-range position is reported and the layout falls back to byte 2, with byte 3 the only
// spare byte that is not FF.
TEST_F(FlashFx, OmapByteThreeAndOnChipAnswers)
{
    Start(212, {{"ECC store from", 60}});
    EXPECT_TRUE(Logged("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(Logged("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    EXPECT_FALSE(ScanFresh({}));
    Bytes want(64, 0xFF);
    want[3] = 0x00;
    for (const Bytes& p : MapPages(1)) EXPECT_EQ(FirstDiff(Slice(p.data(), kMainBytes, 64), want), "");
    EXPECT_EQ(mgr->QueryExpOnChipECCState(3), 0);
    // By default the state is 0 for blocks below 4 and 15 from block 4 on. An unsigned comparison
    // would turn -1 into a huge number and answer 15. With the count set to 10 the change moves to
    // between 9 and 10.
    EXPECT_EQ(mgr->QueryExpOnChipECCState(4), 15);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(-1), 0);  // signed comparison
    Start(212, {{"OMAP ECC Block Cnt", 10}});
    EXPECT_EQ(mgr->QueryExpOnChipECCState(9), 0);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(10), 15);
    Start(210);
    // The scheme without OMAP answers 0 even for a block where 212 gave 15.
    EXPECT_EQ(mgr->QueryExpOnChipECCState(10), 0);
}

TEST_F(FlashFx, MarvelEccSectorCodes)
{
    Start(142);
    EXPECT_FALSE(ScanFresh({{{100}, {}, {}, {}}}));
    for (const Bytes& p : MapPages(0)) {
        Bytes want(64, 0xFF);
        // Four codes of six bytes start at 40, 46, 52 and 58, so the last one ends exactly at the
        // end of the 64-byte spare area.
        for (uint32_t s = 0; s < 4; ++s) ECC_Monahans_6BYTE(p.data() + 512 * s, &want[40 + 6 * s], 1);
        EXPECT_EQ(FirstDiff(Slice(p.data(), kMainBytes, 64), want), "");
    }
}

// ---- 16-bit devices ----

TEST_F(FlashFx, SixteenBitPagesExchangeEveryWordAndHaveADescriptor)
{
    SixteenBit();
    for (int id : {76, 142}) {
        SCOPED_TRACE("ID " + std::to_string(id));
        Start(id);
        ASSERT_TRUE(mgr->HasSpecialBBmark());
        const uint16_t* d = mgr->GetSpecialBBmark();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(d, d + 9), (std::vector<uint16_t>{3, 0, 3, 0, 0, 0, 15, 0, 0}));
        EXPECT_FALSE(ScanFresh({{{100}, {}, {}, {}}}));
        const Bytes p = MapPages(0)[0];
        Bytes head = Hex(kHeader);
        for (size_t i = 0; i < head.size(); i += 2) std::swap(head[i], head[i + 1]);
        EXPECT_EQ(FirstDiff(Slice(p.data(), 0, 32), head), "");
        // The entry is 64 00 00 80 in little-endian order; exchanging each pair gives 00 64 80 00.
        // It sits at 32 + 4 * 2.
        EXPECT_EQ(Slice(p.data(), 32 + 8, 4), Hex("00 64 80 00"));  // entry 2 = 80000064
        if (id == 142) {
            uint8_t c[6];
            ECC_Monahans_6BYTE(p.data(), c, 2);
            // The code is computed over the page as delivered, already exchanged, and its own
            // bytes are then stored swapped in pairs.
            EXPECT_EQ(Slice(p.data(), kMainBytes + 40, 6), (Bytes{c[1], c[0], c[3], c[2], c[5], c[4]}));
        }
    }
    Start(210);
    EXPECT_FALSE(ScanFresh({}));
    Bytes p = MapPages(0)[0];
    EXPECT_EQ(p[kMainBytes + 7], 0x0F);  // the status byte keeps its place in device order
    // Swapping the pairs back restores natural order, in which the 210 code must be computed and
    // its three bytes found at 8. The status byte does not follow this rule: it was checked at 7
    // before the swap.
    Bytes natural = p;
    for (size_t i = 0; i < natural.size(); i += 2) std::swap(natural[i], natural[i + 1]);
    uint8_t code[3];
    datalight::SectorEccBytes(natural.data(), code);
    EXPECT_EQ(Slice(natural.data(), kMainBytes + 8, 3), Bytes(code, code + 3));
}

// The trace pins the order from derived class to base. 210 and 212 also print the v3 line, which
// 142 and 141 do not, and the BadBlockMgr line comes last throughout.
TEST_F(FlashFx, DestructorLines)
{
    const std::pair<int, const char*> lines[] = {
        {76, "BBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n"},
        {210, "BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n"},
        {212, "BBMgrDatalight_v41_OMAP Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n"},
        {142, "BBMgrDatalight_v3MVECC: dtor\nBadBlockMgr: dtor\n"},
        {141, "BBMgr_TI_XL_FFX3: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& [id, text] : lines) {
        Start(id);
        EXPECT_EQ(DestroyTrace(), text) << "ID " << id;
    }
}

}  // namespace
