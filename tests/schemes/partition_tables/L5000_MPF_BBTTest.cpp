// "L5000 Multiple Partition style" (ID 117): SMP partitions and their checks, the block tables, the
// four-in-a-row rule, the block for the two pages among the last four, the signature and table
// pages byte for byte, and the switched-off blocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TableSchemeSupport.h"
#include "ecc/EccBch4.h"

namespace {

using partition_scheme::Cat;
using partition_scheme::kNone;
using partition_scheme::Part;
using partition_scheme::Seq;
using Bytes = std::vector<uint8_t>;
using tables::Lists;

constexpr uint32_t kId = 117;
const Bytes kTag = {0xBB, 0xBB, 0xAC, 0xAC};
const Bytes kErasedChunk = {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80};
const Bytes kErasedTail = {0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0};

Bytes Code(const uint8_t* data, uint32_t n)
{
    Bytes c(7);
    l5000::CalculateECC(c.data(), data, n);
    return c;
}

class L5000 : public tables::TableSchemeTest {
protected:
    // The 48 SMP keys, the given partitions first, the others unused (-1).
    void Smp16(const std::vector<Part>& parts) { PartitionKeys("SMP", parts); }
    BadBlockMgr* Init(const std::vector<Part>& parts)
    {
        Smp16(parts);
        SelectAll();
        return MakeInit(kId);
    }
    // The engine's post-scan calls with bad blocks per DUT index, DUT 0 first.
    bool ScanLists(const std::vector<std::vector<uint32_t>>& l)
    {
        return partition_scheme::Scan(*mgr, Lists(l));
    }
};

TEST(L5000Codes, SignatureAndTableCodes)
{
    Bytes chunk(512, 0xFF);
    EXPECT_EQ(Code(chunk.data(), 512), kErasedChunk);
    EXPECT_EQ(Code(chunk.data(), 29), kErasedTail);
    chunk[3] = 0;
    std::copy(kTag.begin(), kTag.end(), chunk.begin() + 28);
    EXPECT_EQ(Code(chunk.data(), 512), (Bytes{0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}));
    Bytes tail(29, 0xFF);
    std::copy(kTag.begin(), kTag.end(), tail.begin() + 8);  // page bytes 2084-2087
    EXPECT_EQ(Code(tail.data(), 29), (Bytes{0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
}

TEST_F(L5000, RefusedSettings)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::string text;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"End at the device end", {{0, 2048, 10}}, "Partition End Address exceeds device size."},
        {"End on the last block", {{0, 2047, 10}}, ""},
        {"Length above the size", {{0, 9, 11}}, "Partition length exceeds partition size."},
        {"overlap", {{0, 99, 90}, {99, 199, 90}}, "Partition overlap."},
        {"descending", {{100, 199, 90}, {0, 99, 90}}, "Partition overlap."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Smp16(c.parts);
        Make(kId);
        if (c.text.empty())
            NoRaise([&] { mgr->Initialize(); });
        else
            EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, c.text);
        Destroy();
    }
}

TEST_F(L5000, RefusedGeometryAndMarkOffset)
{
    Smp16({{0, 99, 90}});
    rig.host.OptionSet("Special BB Mark Valid", 1);
    rig.host.OptionSet("Bad Block Marker Offset", 63);
    Make(kId);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Invalid setting for \"Bad Block Marker Offset\"");
    rig.host.OptionSet("Bad Block Marker Offset", 62);
    Make(kId);
    NoRaise([&] { mgr->Initialize(); });
    EXPECT_EQ(mgr->GetSpecialBBmark()[62], 3);
    EXPECT_EQ(mgr->GetSpecialBBmark()[0], 3);
    EXPECT_EQ(mgr->GetSpecialBBmark()[5], 0);
    EXPECT_EQ(mgr->GetSpecialBBmark()[63], 15);
    EXPECT_TRUE(mgr->HasSpecialBBmark());
    params.main_words = 512;
    params.spare_words = 16;
    Make(kId);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Page Size is not supported");
}

TEST_F(L5000, SwitchedOffBlocks)
{
    ASSERT_NE(Init({{10, 99, 50}, {200, 299, 60}}), nullptr);
    EXPECT_EQ(Off(), Cat({Seq(0, 10), Seq(60, 140), Seq(260, 2047 - 260)}));
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    EXPECT_FALSE(ScanLists({}));
    // Outside every partition: no socket gets data.
    EXPECT_EQ(Page(2046, 0).data[0], nullptr);
}

TEST_F(L5000, TablesAndFailures)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::vector<std::vector<uint32_t>> bad;
        uint32_t dut, first;
        std::vector<uint32_t> want;  // device blocks of logical blocks first.. on DUT dut
        uint8_t failed;
        std::vector<std::string> lines;
    };
    const std::vector<Part> two = {{0, 99, 90}, {100, 199, 90}};
    const std::vector<Case> cases = {
        {"skip inside each partition", two, {{}, {3, 101}}, 1, 0, {0, 1, 2, 4, 5}, 0, {}},
        {"second partition", two, {{}, {3, 101}}, 1, 99, {100, 100, 102, 103}, 0, {}},
        {"three in a row pass", two, {{100, 101, 102}}, 0, 99, {99, 103, 104}, 0, {}},
        {"four in a row fail",
         two,
         {{}, {100, 101, 102, 103}},
         1,
         100,
         {104},
         0x2,
         {"There are 4 bad blocks straight on SKT 3 \n"}},
        {"reserve exhausted",
         {{0, 11, 10}},
         {{}, {}, {1, 5, 9}},
         2,
         0,
         {0, 2, 3, 4, 6},
         0x4,
         {"Not enough blocks in partition 0 on SKT 2 \n"}},
        {"beyond the table",
         two,
         {{}, {}, {}, {1500}},
         3,
         0,
         {0, 1},
         0x8,
         {"Bad block 1500 on SKT 1 is beyond the bad block table \n"}},
        {"table block D - 2", two, {{2047}}, 0, 2047, {2046}, 0, {}},
        {"table block D - 4", two, {{2045, 2046, 2047}}, 0, 2047, {2044}, 0, {}},
        {"no table block",
         two,
         {{}, {2044, 2045, 2046, 2047}},
         1,
         2047,
         {2043},
         0x2,
         {"There are 4 bad blocks straight on SKT 3 \n",
          "There is no block for the bad block table on SKT 3. \n"}},
        {"data block on the table block",
         {{2044, 2047, 3}},
         {{}, {}, {2047}},
         2,
         2044,
         {2044, 2045, 2046, 2046},
         0x4,
         {"There is no block for the bad block table on SKT 2. \n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Init(c.parts), nullptr);
        EXPECT_FALSE(ScanLists(c.bad));
        EXPECT_EQ(Map(c.dut, c.first, c.first + uint32_t(c.want.size()) - 1), c.want);
        EXPECT_EQ(Failed(), c.failed);
        std::vector<std::string> lines = Lines("There");
        for (const auto& l : Lines("Not enough")) lines.push_back(l);
        for (const auto& l : Lines("Bad block ")) lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        Destroy();
        rig.host.FailReportsClear();
        rig.host.EventLogClear();
    }
}

TEST_F(L5000, NoMapWhenNoSocketIsLeft)
{
    rig.host.SetFailReportPolicy([](sim::host::SimHost&, const sim::host::FailReport&) { return false; });
    ASSERT_NE(Init({{0, 99, 90}}), nullptr);
    EXPECT_TRUE(ScanLists({{}, {100, 101, 102, 103}}));
    EXPECT_EQ(sim::ose::DebugOutput().find("BBMgr_L5000_MPF_BBT: MapBlocks\n"), std::string::npos);
}

TEST_F(L5000, SignatureAndTablePages)
{
    ASSERT_NE(Init({{0, 99, 90}}), nullptr);
    EXPECT_FALSE(ScanLists({{5, 256, 1023}, {}}));
    const PageOut sig = Page(2047, 0);
    EXPECT_EQ(sig.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    std::map<uint32_t, uint8_t> want = {{3, 0x00}};
    auto put = [&](uint32_t at, const Bytes& b) {
        for (uint32_t i = 0; i < b.size(); ++i) want[at + i] = b[i];
    };
    put(28, kTag);
    put(512, {0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0});
    for (uint32_t at : {1031u, 1550u, 2069u}) put(at, kErasedChunk);
    put(2105, kErasedTail);
    EXPECT_EQ(tables::NonErased(sig.data[0]), want);

    const PageOut t = Page(2047, 1);
    EXPECT_EQ(t.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* p = t.data[0];
    auto marks = tables::NonErased(p);
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < 7; ++i) marks.erase(519 * k + 512 + i);
    for (uint32_t i = 2084; i < 2088; ++i) marks.erase(i);
    for (uint32_t i = 2105; i < 2112; ++i) marks.erase(i);
    EXPECT_EQ(marks, (std::map<uint32_t, uint8_t>{{11, 0x3F}, {520, 0x3F}, {2068, 0x3F}}));
    EXPECT_EQ(tables::At(p, 2084, 4), kTag);
    EXPECT_EQ(tables::At(p, 512, 7), Code(p, 512));
    EXPECT_EQ(tables::At(p, 1031, 7), Code(p + 519, 512));
    EXPECT_EQ(tables::At(p, 1550, 7), kErasedChunk);
    EXPECT_EQ(tables::At(p, 2069, 7), Code(p + 1557, 512));
    EXPECT_EQ(tables::At(p, 2105, 7), (Bytes{0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
    // A socket without bad blocks: only the tag and the codes.
    EXPECT_EQ(tables::At(t.data[1], 0, 512), Bytes(512, 0xFF));
    EXPECT_EQ(tables::At(t.data[1], 512, 7), kErasedChunk);
    // Other pages of the block keep the image.
    EXPECT_EQ(Page(2047, 2).data[0], ImagePage(2047, 2));
}

TEST_F(L5000, SixteenBitBusExchangesBothPages)
{
    params.width_bits = 16;
    params.main_words = 1024;
    params.spare_words = 32;
    ASSERT_NE(Init({{0, 99, 90}}), nullptr);
    EXPECT_FALSE(ScanLists({{5}}));
    const PageOut sig = Page(2047, 0);
    EXPECT_EQ(tables::At(sig.data[0], 0, 4), (Bytes{0xFF, 0xFF, 0x00, 0xFF}));
    EXPECT_EQ(tables::At(sig.data[0], 512, 2), (Bytes{0x4B, 0x9E}));
    const PageOut t = Page(2047, 1);
    EXPECT_EQ(t.data[0][10], 0x3F);
    EXPECT_EQ(t.data[0][11], 0xFF);
}

}  // namespace
