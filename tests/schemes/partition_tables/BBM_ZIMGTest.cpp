// "BBM ZIMG" (ID 75): its CRC and sector code, the table page with its spare signature, the block
// heads per socket, the table copies, the read-back rules and the configuration errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TableSchemeSupport.h"
#include "bbm/ByteOrder.h"
#include "ecc/CrcMsbFirst.h"
#include "ecc/EccHamming.h"

namespace {

using partition_scheme::Part;
using tables::At;
using tables::Bytes;
using tables::Lists;

constexpr uint32_t kId = 75;
constexpr uint32_t kPage = partition_scheme::kPageBytes;

TEST(ZimgCodes, Crc32WordOfTheFormatsValues)
{
    const uint32_t zeros[2] = {0, 0};
    EXPECT_EQ(zimg::crc32word(zeros, 8), 0x4B90B035u);
    const uint32_t digits[2] = {0x31323334u, 0x35363738u};  // "12345678" as two words
    EXPECT_EQ(zimg::crc32word(digits, 8), 0x799F639Bu);
    const uint32_t one = 0xCAFEF00Du;
    EXPECT_EQ(zimg::crc32word(&one, 4), one) << "a single word gives itself";
    std::vector<uint32_t> head(32767, 0);
    head[0] = 1;
    head[2] = 1;
    head[3] = 2;  // version 1, offsets 0, 1, 2
    EXPECT_EQ(zimg::crc32word(head.data(), 32767 * 4), 0xD1B39CF4u);
    EXPECT_EQ(zimg::crc32word(zeros, 6), 0xFFFFFFFFu) << "not a whole number of words";
    EXPECT_EQ(zimg::crctab4ZIMG[1], 0x04C11DB7u);
}

TEST(ZimgCodes, SectorCode)
{
    struct Case {
        const char* name;
        Bytes sector;
        Bytes want;
    };
    Bytes bit0(512, 0);
    bit0[0] = 0x01;
    Bytes ramp(512);
    for (uint32_t k = 0; k < 512; ++k) ramp[k] = uint8_t(k);
    const std::vector<Case> cases = {
        {"bit 0 of byte 0", bit0, {0x55, 0x55, 0x55}},
        {"0x00 to 0xFF twice", ramp, {0, 0, 0}},
        {"erased", Bytes(512, 0xFF), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[3];
        zimg::stm_ecc_gen(c.sector.data(), out);
        EXPECT_EQ(Bytes(out, out + 3), c.want) << c.name;
    }
}

// P1 0-9, P2 10-19 (KFS0), P3 20-29 (KFS1), 8 data blocks each.
const std::vector<Part> kParts = {{0, 9, 8}, {10, 19, 8}, {20, 29, 8}};

class Zimg : public tables::TableSchemeTest {
protected:
    BadBlockMgr* Init(const std::vector<Part>& parts = kParts)
    {
        Qmp(parts);
        return MakeInit(kId);
    }
};

TEST_F(Zimg, TablePageWithItsSpareSignature)
{
    Init();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{5}, {}, {2047}, {}})); });
    const PageOut main = Page(2047, 0);
    ASSERT_EQ(main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* p = main.data[0];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tables::NonErased(p, 0, 2048), (std::map<uint32_t, uint8_t>{{1, 0xF3}}));
    EXPECT_EQ(At(p, 2048, 16), (Bytes{0x00, 0x00, 0x0C, 0x41, 0x46, 0x4D, 0x00, 0xFF, 0x42, 0x62, 0x74, 0x30,
                                      0x01, 0xFF, 0xFF, 0xFF}));
    for (uint32_t s = 1; s < 4; ++s)
        EXPECT_EQ(At(p, 2048 + 16 * s, 16),
                  (Bytes{0, 0, 0, 0x41, 0x46, 0x4D, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
            << "sector " << s;
    EXPECT_EQ(main.data[2][511], 0x3F) << "block 2047 in the table's byte order";
    const PageOut mirror = Page(2046, 0);
    EXPECT_EQ(At(mirror.data[1], 2056, 5), (Bytes{0x31, 0x74, 0x62, 0x42, 0x01}));
    EXPECT_EQ(Page(2047, 1).data[0], ImagePage(2047, 1)) << "the other pages are image data";
    // Bad block 2047: "Bbt0" in 2046, "1tbB" in 2045.
    EXPECT_EQ(Map(2, 2046, 2047), (std::vector<uint32_t>{2045, 2046}));
    uint32_t blocks[4] = {};
    EXPECT_EQ(mgr->GetNumBlocksPreProg(), 2u);
    EXPECT_EQ(mgr->GetPreProgBlock(0, blocks), 2047);
    EXPECT_EQ(blocks[2], 2046u);
    EXPECT_EQ(Log().back(), "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 2047 ");
    EXPECT_EQ(mgr->GetPreProgBlock(1, blocks), 2046);
    EXPECT_EQ(blocks[2], 2045u);
    EXPECT_EQ(Raised([&] { mgr->GetPreProgBlock(2, blocks); }).text,
              "GetPreProgBlock =>Paremeter Out of range");
}

TEST_F(Zimg, BlockHeadsPerSocket)
{
    rig.host.OptionSet("ZIMG: SwVersion", 1);
    rig.host.OptionSet("ZIMG: TotalBlocks", 3);
    Init();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {14}, {}, {21}})); });
    // KFS0 (P2 from 10): image blocks 13-15 against 10; KFS1 (P3 from 20): 23-25 against 20.
    struct Case {
        uint32_t block;  // a head block
        int dut;
        std::vector<uint32_t> words;  // words 0-3
    };
    const std::vector<Case> cases = {
        {10, 0, {1, 3, 4, 5}},
        {12, 1, {1, 3, 5, 6}},
        {20, 3, {1, 4, 5, 6}},
        {22, 0, {1, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << " DUT" << c.dut);
        ImagePageInfo w = Window(0, 30);
        PageOut first{}, last{};
        NoRaise([&] { mgr->PageDataGet(c.block, 0, first.mode, first.data, w); });
        ASSERT_EQ(first.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        ASSERT_NE(first.data[c.dut], nullptr);
        const Bytes page0(first.data[c.dut], first.data[c.dut] + kPage);  // the next call reuses the buffer
        const uint8_t* p = page0.data();
        NoRaise([&] { mgr->PageDataGet(c.block, 63, last.mode, last.data, w); });
        std::vector<uint32_t> words(32767, 0);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(bbm::GetLE32(p + 4 * k), c.words[k]) << "word " << k;
            words[k] = c.words[k];
        }
        EXPECT_TRUE(std::all_of(p + 16, p + 2048, [](uint8_t v) { return v == 0; })) << "the other words 0";
        const uint32_t crc = zimg::crc32word(words.data(), 32767 * 4);
        EXPECT_EQ(bbm::GetLE32(last.data[c.dut] + 2044), crc) << "the CRC in the last word, little-endian";
        // Each sector's code over the sector with every word byte-reversed.
        Bytes rev(p, p + 512);
        for (uint32_t k = 0; k < 512; k += 4) std::reverse(rev.begin() + k, rev.begin() + k + 4);
        uint8_t code[3];
        zimg::stm_ecc_gen(rev.data(), code);
        auto parity = [](const uint8_t* b) {
            uint32_t n = 0;
            for (uint32_t k = 0; k < 256; ++k) n += uint32_t(__builtin_popcount(b[k]));
            return uint8_t(n & 1);
        };
        const uint8_t halves = uint8_t(parity(p) | parity(p + 256) << 1);
        EXPECT_EQ(At(p, 2048, 7), (Bytes{code[0], code[1], code[2], 0x41, 0x46, 0x4D, halves}));
    }
    // The head of the format's example: stored F4 9C B3 D1.
    std::vector<uint32_t> example(32767, 0);
    example[0] = 1;
    example[2] = 1;
    example[3] = 2;
    uint8_t stored[4];
    bbm::PutLE32(stored, zimg::crc32word(example.data(), 32767 * 4));
    EXPECT_EQ(Bytes(stored, stored + 4), (Bytes{0xF4, 0x9C, 0xB3, 0xD1}));
}

TEST_F(Zimg, ReadBackRules)
{
    struct Case {
        const char* name;
        uint32_t debug;                          // "Debug Messages in Eventlog" (kNone: absent)
        std::map<uint32_t, const char*> copies;  // block -> signature on DUT 0
        std::vector<uint32_t> bad;               // the table's bad blocks
        bool found;
        std::vector<std::string> lines;
        bool own;  // the table calls its own block bad
    };
    const std::vector<Case> cases = {
        {"Bbt0 in 2047, the mirror passed over",
         2,
         {{2047, "Bbt0"}, {2046, "1tbB"}},
         {9},
         true,
         {"BB-Signature found in device: 4  block: 2047  index: 0"},
         false},
        {"no Bbt0: the mirror in 2046",
         2,
         {{2046, "1tbB"}},
         {9},
         true,
         {"BB-Signature found in device: 4  block: 2046  index: 1"},
         false},
        {"own block bad at level 1: switched off",
         1,
         {{2047, "Bbt0"}},
         {9, 2047},
         true,
         {"BBmark found: s:4 b:2047 i:0, Disabling Erase & Program for BBTABLE block."},
         true},
        {"own block bad at level 2: switched on",
         2,
         {{2047, "Bbt0"}},
         {9, 2047},
         true,
         {"BBmark found: s:4 b:2047 i:0, Enabling Erase & Program for BBTABLE block."},
         true},
        {"no option: quiet", partition_scheme::kNone, {{2047, "Bbt0"}}, {9, 2047}, true, {}, true},
        {"no table", 1, {}, {}, false, {}, false},
    };
    ActiveSet(0x1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.debug == partition_scheme::kNone)
            rig.host.OptionErase("Debug Messages in Eventlog");
        else
            rig.host.OptionSet("Debug Messages in Eventlog", c.debug);
        Init();
        // The table pages as a socket with these bad blocks gets them.
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists({c.bad, {}, {}, {}})); });
        Devices written;
        TablePagesTake(written, 0x1);
        Devices dev;
        for (const auto& [block, sig] : c.copies)
            dev[block][0] = written[std::string(sig) == "Bbt0" ? 2047 : 2046][0];
        rig.host.EventLogClear();
        SelectAll();
        rig.host.SectorEnableSet(1, 2047, c.debug == 1);
        rig.host.SectorEnableApply();
        Bytes info;
        bool got = false;
        NoRaise([&] { got = ReadBack(dev, info); });
        EXPECT_EQ(got, c.found);
        if (c.found) {
            EXPECT_EQ(info[9], 1);
            EXPECT_EQ(info[2047], 0) << "the table's own block is not listed";
        }
        for (const auto& l : c.lines) EXPECT_TRUE(Logged(l)) << "missing: " << l;
        if (c.lines.empty()) {
            EXPECT_TRUE(Lines("BB").empty());
        }
        if (c.own && c.debug == 1) {
            EXPECT_FALSE(rig.host.AppliedProgramSelection()[2047]);
        }
        if (c.own && c.debug == 2) {
            EXPECT_TRUE(rig.host.AppliedProgramSelection()[2047]);
        }
    }
    rig.host.OptionErase("Debug Messages in Eventlog");
}

TEST_F(Zimg, TableCopiesAndTheirFailures)
{
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    // Four bad blocks at the end: the copies go below the last four blocks.
    Init();
    rig.host.EventLogClear();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {2044, 2045, 2046, 2047}, {}})); });
    EXPECT_EQ(Map(2, 2046, 2047), (std::vector<uint32_t>{2042, 2043}));
    EXPECT_TRUE(Logged("Dut 2 BB in the BBT area exceed 2, cause BBT to block 2043\n"));
    ASSERT_FALSE(rig.host.FailReports().empty());
    EXPECT_EQ(int(rig.host.FailReports()[0].op), 3);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x4);
    EXPECT_EQ(rig.host.FailReports()[0].address, 2047u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 2043);
    // A partition's data block that reaches a table copy's block fails the socket.
    rig.host.FailReportsClear();
    Init({{0, 9, 8}, {10, 19, 8}, {20, 29, 8}, {2040, 2047, 6}});
    rig.host.EventLogClear();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {2047}, {}, {}})); });
    EXPECT_TRUE(Logged("Not enough blocks in partition 3 on SKT 3 \n"));
    EXPECT_EQ(Failed(), 0x2);
}

TEST_F(Zimg, ConfigurationErrors)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::map<std::string, uint32_t> options;
        std::string text;
    };
    const std::vector<Part> two = {{0, 9, 8}, {10, 19, 8}};
    const std::vector<Case> cases = {
        {"head partition 0",
         two,
         {{"ZIMG: BlockHeadStartPartition", 0}},
         "Invalid setting for \"ZIMG: BlockHeadStartPartition\""},
        {"head partition 16",
         two,
         {{"ZIMG: BlockHeadStartPartition", 16}},
         "Invalid setting for \"ZIMG: BlockHeadStartPartition\""},
        {"default heads in partitions 2 and 3, only 2 in use",
         two,
         {},
         "Invalid setting for \"ZIMG: BlockHeadStartPartition\""},
        {"TotalBlocks beyond the head",
         {{0, 9, 8}, {10, 19, 8}, {20, 29, 8}},
         {{"ZIMG: TotalBlocks", 32767}},
         "Invalid setting for \"ZIMG: TotalBlocks\""},
        {"TotalBlocks beyond the device",
         {{0, 9, 8}, {10, 19, 8}, {2030, 2047, 8}},
         {{"ZIMG: TotalBlocks", 16}},
         "Invalid setting for \"ZIMG: TotalBlocks\""},
        {"End at the device end",
         {{0, 9, 8}, {10, 2048, 8}},
         {},
         "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qmp(c.parts);
        WithOptions(c.options, [&] { ExpectInitRaises(kId, c.text, "BBMgr_BBM_ZIMG"); });
    }
    // No host memory for the head's copy at the scan.
    Init();
    rig.host.FailAllocAfter(1);
    EXPECT_EQ(Raised([&] { partition_scheme::Scan(*mgr, {}); }).text,
              "Error while malloc for tmp_buff: no memory\n");
    rig.host.FailAllocAfter(0);
    // TotalBlocks up to the device end passes; heads' first blocks are switched on.
    rig.host.OptionSet("ZIMG: TotalBlocks", 15);
    SelectAll();
    Init({{0, 9, 8}, {10, 19, 1}, {2030, 2047, 8}});
    EXPECT_TRUE(rig.host.AppliedProgramSelection()[12]) << "head block past the Length";
    EXPECT_FALSE(rig.host.AppliedProgramSelection()[13]);
    EXPECT_FALSE(rig.host.AppliedProgramSelection()[9]) << "past partition 1's Length";
    rig.host.OptionErase("ZIMG: TotalBlocks");
}

}  // namespace
