// The GBBM control pages byte for byte: PCB pages, map sectors, both spare layouts by page kind,
// and the sectors and pieces of assembled 2048-byte pages.
#include "ReservedAreaSupport.h"
#include "schemes/xsr_gbbm/GbbmPages.h"

using namespace gbbmtest;

namespace {

using Entry = BadBlockMgr::BadBlkTable;

TEST(GbbmPages, PcbCarriesHeaderOneAndTheLow16BitsOfItsBlock)
{
    Bytes page(528, 0xFF);
    gbbm::PcbWrite(page.data(), gbbm::kUpcbHeader, 0x12345);
    EXPECT_EQ(page, PcbMain("ULOCKPCH", 0x2345, 528));
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 20),
              (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0x45, 0x23, 0, 0, 0, 0, 0, 0, 0, 0}));
    gbbm::PcbWrite(page.data(), gbbm::kLpcbHeader, 2047);
    EXPECT_EQ(page, PcbMain("LOCKPCHD", 2047, 528));
}

TEST(GbbmPages, MapSectorListsTheAreasEntriesInListOrder)
{
    // Locked area below 100, unlocked 100 to 1947, RBA from 1948.
    const Entry list[] = {{3, 2046}, {1950, 1950}, {700, 1951}, {60, 2045}, {0x10064, 0x10000 + 1952}};
    Bytes page(528, 0xFF);
    EXPECT_EQ(gbbm::MapSectorsWrite(page.data(), 1, gbbm::kMapHeader, list, 5, 100, 1948, 1948), 1u);
    EXPECT_EQ(page, MapMain({{700, 1951}}, 1948, 528));
    page.assign(528, 0xFF);
    EXPECT_EQ(gbbm::MapSectorsWrite(page.data(), 1, gbbm::kMapHeader, list, 5, 0, 100, 1948), 2u);
    EXPECT_EQ(page, MapMain({{3, 2046}, {60, 2045}}, 1948, 528));
    // Only the low 16 bits of block numbers from 65536 on.
    page.assign(528, 0xFF);
    gbbm::MapSectorsWrite(page.data(), 1, gbbm::kMapHeader, list + 4, 1, 0, 0x20000, 1948);
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x64, 0x00, 0x04, 0x00}));
    // No entries: the header, then 0xFF.
    page.assign(528, 0xFF);
    gbbm::MapSectorsWrite(page.data(), 1, gbbm::kMapHeader, list, 0, 0, 100, 1948);
    EXPECT_EQ(page, MapMain({}, 1948, 528));
}

TEST(GbbmPages, MapSectorsFillSectorAfterSector)
{
    std::vector<Entry> list;
    for (uint32_t b = 0; b < 300; ++b) list.push_back({b, 1000 + b});
    // 127 entries fill one sector exactly; the 128th has no room and is not written.
    Bytes one(528, 0xAA);
    std::fill(one.begin(), one.begin() + 512, 0xFF);
    EXPECT_EQ(gbbm::MapSectorsWrite(one.data(), 1, gbbm::kMapHeader, list.data(), 128, 0, 300, 1000), 128u);
    EXPECT_EQ(one[508], 126);
    EXPECT_EQ(one[510], 126);
    EXPECT_EQ(one[511], 0);
    EXPECT_TRUE(std::all_of(one.begin() + 512, one.end(), [](uint8_t v) { return v == 0xAA; }));
    // Four sectors: every header written, entries 127 to 253 in the second, 254 on in the third.
    Bytes four(2112, 0xFF);
    gbbm::MapSectorsWrite(four.data(), 4, gbbm::kMapHeader, list.data(), 300, 0, 300, 1000);
    for (uint32_t s = 0; s < 4; ++s)
        EXPECT_EQ(Bytes(four.begin() + 512 * s, four.begin() + 512 * s + 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
    EXPECT_EQ(four[512 + 4], 127);
    EXPECT_EQ(four[1024 + 4], 254 & 0xFF);
    EXPECT_EQ(four[1024 + 4 + 4 * 45], uint8_t(299));
    EXPECT_EQ(four[1024 + 4 + 4 * 46], 0xFF);
    EXPECT_EQ(Bytes(four.begin() + 1536 + 4, four.begin() + 1536 + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(GbbmPages, SmallPageSpareByKind)
{
    Bytes main(512);
    for (size_t i = 0; i < main.size(); ++i) main[i] = uint8_t(i * 13 + 5);
    uint8_t code[3];
    EccGen3Into(main.data(), false, code);
    struct Row {
        uint32_t kind;
        Bytes spare;
    };
    const uint32_t a = 0x01E702;
    const Row rows[] = {
        {0,
         {0x02, 0xE7, 0x01, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {2,
         {0x02, 0xE7, 0x01, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {3,
         {0x02, 0xE7, 0x01, 0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Kinds 4 to 6: no address, the fields three bytes earlier.
        {4,
         {0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {5,
         {0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {6,
         {0xFE, 0xFF, 0xFF, code[0], code[1], code[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1, Bytes(16, 0xFF)},
    };
    for (const Row& r : rows) {
        Bytes page = Join(main, Bytes(16, 0xFF));
        gbbm::SmallSpareWrite(page.data(), 512, r.kind, a);
        EXPECT_EQ(Bytes(page.begin() + 512, page.end()), r.spare) << "kind " << r.kind;
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), main) << "kind " << r.kind;
    }
}

class GbbmLargeSpare : public bbmtest::SchemeTest {};

TEST_F(GbbmLargeSpare, KindsUpToTheLimitOthersRaise)
{
    for (uint32_t kind = 0; kind <= 6; ++kind) {
        Bytes spare(64, 0xAA);
        NoRaise([&] { gbbm::LargeSpareWrite(spare.data(), kind, 6, "F"); });
        EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 8),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
        EXPECT_EQ(spare[8], 0xAA);  // the rest stays as the buffer has it
    }
    Bytes spare(64, 0xAA);
    sim::ose::DebugClear();
    const auto e = Raised([&] { gbbm::LargeSpareWrite(spare.data(), 5, 4, "BBMgr_X"); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.file, "BBMgr_X");
    EXPECT_EQ(e.text, "Not a special block.");
    EXPECT_NE(sim::ose::DebugOutput().find("special_block = 5\n"), std::string::npos);
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 3), (Bytes{0xFF, 0xFF, 0xAA}));
}

TEST(GbbmPages, AssemblyPutsSectorsHeadersAndPieces)
{
    Bytes src(2112);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 3 + 1);
    Bytes dst(2112, 0x00);
    gbbm::SectorPut(dst.data(), 2, src.data());
    gbbm::HeaderSectorPut(dst.data(), 1, src.data());
    gbbm::PiecePut(dst.data(), 3, src.data());
    EXPECT_EQ(Bytes(dst.begin() + 1024, dst.begin() + 1536), Bytes(src.begin(), src.begin() + 512));
    EXPECT_EQ(Bytes(dst.begin() + 512, dst.begin() + 516), Bytes(src.begin(), src.begin() + 4));
    EXPECT_TRUE(std::all_of(dst.begin() + 516, dst.begin() + 1024, [](uint8_t v) { return v == 0xFF; }));
    EXPECT_EQ(Bytes(dst.begin() + 2096, dst.end()), Bytes(src.begin() + 2048, src.begin() + 2064));
    EXPECT_TRUE(std::all_of(dst.begin(), dst.begin() + 512, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(dst.begin() + 2048, dst.begin() + 2096, [](uint8_t v) { return v == 0; }));
}

}  // namespace
