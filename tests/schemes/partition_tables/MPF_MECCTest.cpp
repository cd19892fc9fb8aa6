// "MPF MECC" (ID 234) and its partition layer: partition checks, block switches, the tables with
// the table partition, the descriptor, the generated table pages and their read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "TableSchemeSupport.h"
#include "ecc/EccHammingSpare.h"
#include "schemes/partition_tables/BBMgr_MPF_MECC.h"

namespace {

using partition_scheme::Cat;
using partition_scheme::kNone;
using partition_scheme::Part;
using partition_scheme::Seq;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kId = 234;

using tables::Lists;

class Mecc : public tables::TableSchemeTest {
protected:
    BBMgr_MPF_MECC* Init(const std::vector<Part>& parts)
    {
        Qmp(parts);
        return MakeInit<BBMgr_MPF_MECC>(kId);
    }
};

const std::vector<Part> kTablePart = {{0, 99, 90}, {2044, 2047, 2}};

TEST_F(Mecc, TablesPerSocket)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::vector<std::vector<uint32_t>> bad;
        std::map<int, std::vector<uint32_t>> want;  // DUT -> device blocks of logical blocks `first`..
        uint32_t first;
        uint8_t failed;
        std::vector<std::string> lines;      // event-log lines expected
        std::vector<uint32_t> leftOut = {};  // logical blocks without data on DUT 2
        uint32_t tableBad = 0;               // address of the table partition's failure
    };
    const std::vector<Case> cases = {
        {"skip inside the partition",
         kTablePart,
         {{}, {3, 4}, {}, {}},
         {{1, Cat({Seq(0, 3), Seq(5, 87)})}, {0, Seq(0, 90)}},
         0,
         0,
         {"  3 0    0   99   90    2", "SKT:3, Blocks mapped 3 --> 5", "SKT:3, Blocks mapped 4 --> 6"}},
        {"not enough blocks: failed, the table still built",
         {{0, 11, 10}, {2044, 2047, 2}},
         {{}, {}, {1, 2, 3}, {}},
         {{2, {0, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
         0,
         0x4,
         {"Not enough blocks in partition 0 on DUT2 \n"}},
        {"main table moved, mirror left out",
         kTablePart,
         {{}, {}, {2047}, {}},
         {{2, {2046, 2046}}, {0, {2046, 2047}}},  // a stand-in for the mirror, no data
         2046,
         0,
         {"Mapped socket: 2  BB/PP-table blocks to: 2046 ",
          "Mirror BB-table left out on socket: 2  block: 2046 "},
         {2046}},
        {"bad mirror block left out",
         kTablePart,
         {{}, {}, {2046}, {}},
         {{2, {2046, 2047}}},
         2046,
         0,
         {"Mirror BB-table left out on socket: 2  block: 2046 "},
         {2046}},
        {"main table displaces a data block",
         {{0, 99, 90}, {2040, 2047, 3}},
         {{}, {}, {2046, 2047}, {}},
         {},
         0,
         0x4,
         {"Too many bad (2) blocks in partition 1 on DUT2"},
         {},
         2},
        {"bad data block of the table partition",
         {{0, 99, 90}, {2040, 2047, 3}},
         {{}, {}, {2045}, {}},
         {},
         0,
         0x4,
         {"Too many bad (1) blocks in partition 1 on DUT2"},
         {},
         1},
        {"no good block in the table partition",
         kTablePart,
         {{}, {}, Seq(2044, 4), {}},
         {},
         0,
         0x4,
         {"Not enough blocks in partition 1 on DUT2 \n", "Too many bad (4) blocks in partition 1 on DUT2"},
         {},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        Init(c.parts);
        NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists(c.bad))); });
        for (const auto& [dut, blocks] : c.want)
            EXPECT_EQ(Map(uint32_t(dut), c.first, c.first + uint32_t(blocks.size()) - 1), blocks)
                << "DUT" << dut;
        EXPECT_EQ(Failed(), c.failed);
        for (const auto& r : rig.host.FailReports()) {
            if (r.data == 0x4444) {
                EXPECT_EQ(r.address, c.tableBad) << "address: the bad count";
            }
        }
        for (const auto& l : c.lines)
            EXPECT_TRUE(std::count(Log().begin(), Log().end(), l)) << "missing: " << l;
        auto* s = dynamic_cast<BBMgr_MPF_MECC*>(mgr);
        for (uint32_t b : c.leftOut) EXPECT_EQ(s->UnmappedMask(b), 0x4) << "logical block " << b;
    }
}

TEST_F(Mecc, ConfigurationErrorsComeBeforeAnySwitch)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::map<std::string, uint32_t> options;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"partition 2 after an unused one", {{kNone, kNone, kNone}, {0, 2047, 10}}, {}, "Partition overlap."},
        {"overlapping", {{0, 99, 90}, {99, 2047, 2}}, {}, "Partition overlap."},
        {"End at the device end",
         {{0, 99, 90}, {2044, 2048, 2}},
         {},
         "Partition End Address exceeds device size."},
        {"End before Start",
         {{10, 5, 1}, {2044, 2047, 2}},
         {},
         "Partition Start address exceeds end address."},
        {"Length above the size",
         {{0, 9, 11}, {2044, 2047, 2}},
         {},
         "Partition length exceeds partition size."},
        {"used partition without End", {{0, kNone, 10}}, {}, "Partition End Address exceeds device size."},
        {"no partition and the scheme's table", {}, {}, "No partition in use."},
        {"table partition short of the last block",
         {{0, 99, 90}, {2040, 2046, 2}},
         {},
         "BBT partition must end at the last device block."},
        {"mark offset at the descriptor's end",
         kTablePart,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         "Invalid setting for \"Bad Block Marker Offset\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qmp(c.parts);
        for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
        auto* s = Make<BBMgr_MPF_MECC>(kId);
        const int applies = rig.host.SectorEnableApplyCount();
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "BBMgr_MPF_MECC");
        EXPECT_EQ(rig.host.SectorEnableApplyCount(), applies) << "nothing switched";
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
    // With the table in the image, the highest partition is an ordinary one.
    rig.host.OptionSet("BBT Enabled", 7);
    rig.host.EventLogClear();
    Init({{0, 99, 90}, {2040, 2046, 2}});
    const auto stamp = Lines("BBMgr_MPF_MECC was built on ");
    ASSERT_EQ(stamp.size(), 1u);
    EXPECT_NE(stamp[0].find("    Bbt-P?:1 dbg:1"), std::string::npos) << stamp[0];
    rig.host.OptionErase("BBT Enabled");
    Qmp(kTablePart);
    rig.host.OptionErase("QMP Partition 16 Length");
    auto* s = Make<BBMgr_MPF_MECC>(kId);
    EXPECT_EQ(Raised([&] { s->Initialize(); }).text, "Missing parameter: QMP Partition 16 Length");
    Qmp(kTablePart);
    s = Make<BBMgr_MPF_MECC>(kId);
    rig.host.FailAllocAfter(6);  // past the framework's lists: the first table page
    EXPECT_EQ(Raised([&] { s->Initialize(); }).text, "Malloc is not successful.");
    rig.host.FailAllocAfter(0);
}

TEST_F(Mecc, OnlyDataBlocksAreSwitchedOnTheTablePartitionFromItsEnd)
{
    SelectAll();
    Init({{0, 9, 5}, {100, 199, 50}, {2040, 2047, 2}});
    EXPECT_EQ(Off(), Cat({Seq(5, 95), Seq(150, 1896)}));
    for (uint32_t b : {5u, 2045u}) EXPECT_TRUE(rig.host.SectorEnableGet(0, b)) << "erase switch of " << b;
    for (uint32_t sector = 2048; sector < sim::host::SimHost::kNumSectors; ++sector)
        ASSERT_TRUE(rig.host.SectorEnableGet(1, sector)) << "OTP sector " << sector;

    rig.host.OptionSet("BBT Enabled", 1);
    Init({{0, 9, 5}, {2040, 2047, 3}});
    EXPECT_EQ(Off(), Cat({Seq(5, 2035), Seq(2043, 5)}));
    rig.host.OptionErase("BBT Enabled");
}

TEST_F(Mecc, MarkDescriptor)
{
    struct Case {
        uint32_t main, spare, width;
        std::map<std::string, uint32_t> options;
        std::map<uint32_t, uint16_t> codes;  // non-zero entries
    };
    const std::vector<Case> cases = {
        {2048, 64, 8, {}, {{0, 3}, {63, 15}}},
        {2048,
         64,
         8,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 7}},
         {{0, 3}, {7, 3}, {63, 15}}},
        {512, 16, 8, {}, {{5, 3}, {63, 15}}},
        {1024,
         32,
         16,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 2}},
         {{0, 5}, {3, 5}, {63, 15}}},
        {256, 8, 16, {}, {{0, 1}, {5, 1}, {63, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main << " words, " << c.width << "-bit");
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
        auto* s = Init(kTablePart);
        ASSERT_TRUE(s->HasSpecialBBmark());
        const uint16_t* d = s->GetSpecialBBmark();
        std::map<uint32_t, uint16_t> got;
        for (uint32_t k = 0; k < 64; ++k)
            if (d[k] != 0) got[k] = d[k];
        EXPECT_EQ(got, c.codes);
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
}

TEST_F(Mecc, TablePagesPerSocket)
{
    auto* s = Init(kTablePart);
    ActiveSet(0x7);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {5}, {2047}, {9}})); });
    const PageOut main = Page(2047, 0);
    EXPECT_EQ(main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    auto nonErased = [](const uint8_t* p) {
        std::map<uint32_t, uint8_t> m;
        for (uint32_t i = 0; i < partition_scheme::kPageBytes; ++i)
            if (p[i] != 0xFF) m[i] = p[i];
        return m;
    };
    const std::map<uint32_t, uint8_t> header = {
        {512, 0x42}, {513, 0x62}, {514, 0x74}, {515, 0x30}, {516, 0x01}};
    EXPECT_EQ(nonErased(main.data[0]), header) << "no bad block: codes FF FF FF FF and the rest erased";
    // Block 5 bad: its code and the sector's code.
    Bytes sector(512, 0xFF);
    sector[1] = 0xF3;
    uint8_t code[4];
    mpf_mecc::ComputeECC_V1(sector.data(), code);
    auto want = header;
    want[1] = 0xF3;
    for (uint32_t k = 0; k < 4; ++k)
        if (code[k] != 0xFF) want[519 + k] = code[k];
    EXPECT_EQ(nonErased(main.data[1]), want);
    // Block 2047 bad: FF FE FF FE.
    want = header;
    want[511] = 0x3F;
    want[520] = 0xFE;
    want[522] = 0xFE;
    EXPECT_EQ(nonErased(main.data[2]), want);
    EXPECT_EQ(main.data[3], ImagePage(2047, 0)) << "a socket out of the operation keeps the image page";
    EXPECT_TRUE(std::count(Log().begin(), Log().end(), "PageDataGet Blk:2047 P:0 S:2112 BBT-enabled? 0"));

    const PageOut mirror = Page(2046, 0);
    EXPECT_EQ(std::memcmp(mirror.data[0] + 512, "1tbB\x01\xFF\xFF", 7), 0);
    EXPECT_EQ(mirror.data[2], nullptr) << "the main table took the mirror's block";
    const PageOut next = Page(2047, 1);
    EXPECT_EQ(next.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(next.data[0], ImagePage(2047, 1));

    uint32_t blocks[4] = {};
    EXPECT_EQ(s->GetPreProgBlock(5, blocks), 2047);
    EXPECT_EQ(blocks[2], 2046u);
    EXPECT_EQ(blocks[0], 2047u);
    EXPECT_EQ(Log().back(), "PreProgram (BB-table) Block # 2047 ");
    EXPECT_EQ(s->GetNumBlocksPreProg(), 1u);
    EXPECT_EQ(Raised([&] { s->BlockNumTranslate(2048, blocks); }).text, "Wrong Block # Passed In");

    // The table in the image: page 0 of the last blocks is image data.
    rig.host.OptionSet("BBT Enabled", 1);
    s = Init({{0, 99, 90}, {2040, 2047, 8}});
    NoRaise([&] { partition_scheme::Scan(*mgr, {}); });
    EXPECT_EQ(Page(2047, 0).data[1], ImagePage(2047, 0));
    EXPECT_EQ(s->GetNumBlocksPreProg(), 1u) << "the last block carries image data";
    s = Init({{0, 99, 90}, {2040, 2047, 7}});
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0u) << "the last block is out of the job";
    rig.host.OptionErase("BBT Enabled");
}

TEST_F(Mecc, ReadBackTakesTheMainTableOfEachSocket)
{
    Init(kTablePart);
    ActiveSet(0x3);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{12, 700}, {2047}, {}, {}})); });
    std::map<uint32_t, std::map<int, Bytes>> dev;
    for (uint32_t b : {2046u, 2047u}) {
        const PageOut o = Page(b, 0);
        for (int d = 0; d < 2; ++d)
            if (o.data[d] != nullptr) dev[b][d] = Bytes(o.data[d], o.data[d] + partition_scheme::kPageBytes);
    }
    // Socket 1's main table lies in 2046 now, where the search finds it too.
    dev[2046][1] = dev[2047][1];
    dev.erase(2047);
    dev[2047][0] = Bytes(Page(2047, 0).data[0], Page(2047, 0).data[0] + partition_scheme::kPageBytes);
    rig.host.EventLogClear();
    Bytes info;
    bool got = false;
    NoRaise([&] { got = ReadBack(dev, info); });
    ASSERT_TRUE(got);
    EXPECT_EQ(info[12], 1);
    EXPECT_EQ(info[700], 1);
    EXPECT_EQ(info[2047], 2) << "socket 1's table, read from 2046, names 2047";
    EXPECT_TRUE(rig.host.FailReports().empty());
    EXPECT_TRUE(
        std::count(Log().begin(), Log().end(), "BB-Signature found in device: 4  block: 2047  index: 3"));
    EXPECT_TRUE(
        std::count(Log().begin(), Log().end(), "BB-Signature found in device: 3  block: 2046  index: 2"));
    EXPECT_EQ(Lines("BBMgr_MPF_MECC- Searching BB-tbl pageindex:#0 Blk#:7fc Psize:800").size(), 1u);

    rig.host.OptionSet("Debug Messages in Eventlog", 0);
    Init(kTablePart);
    rig.host.EventLogClear();
    NoRaise([&] { got = ReadBack(dev, info); });
    EXPECT_TRUE(got);
    EXPECT_TRUE(Lines("BB-Signature").empty());
    EXPECT_TRUE(Lines("BBMgr_MPF_MECC- ").empty());
    rig.host.OptionErase("Debug Messages in Eventlog");
}

// A code that does not give the known answer of an empty sector.
class BrokenCode : public BBMgr_MPF_MECC {
public:
    using BBMgr_MPF_MECC::BBMgr_MPF_MECC;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return PoolConstruct<BrokenCode>(p); }
    const Rules& MeccRules() const override
    {
        static const Rules r = [] {
            Rules x = kRules;
            x.empty_code[0][2] = 0x00;
            return x;
        }();
        return r;
    }
};

TEST_F(Mecc, SelfTestOfTheSectorCode)
{
    Qmp(kTablePart);
    auto* s = Build<BrokenCode>(&BrokenCode::Construct);
    NoRaise([&] { s->Initialize(); });
    NoRaise([&] { partition_scheme::Scan(*s, {}); });
    ImagePageInfo w = LastBlocks();
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4];
    const auto e = Raised([&] { s->PageDataGet(2047, 0, mode, data, w); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Bbt0 Signature has wrong ECC value.");
    EXPECT_EQ(Log().back(), "BB-TABLE ECC Calculation Error! 2 0 FF ");
    EXPECT_TRUE(std::count(Log().begin(), Log().end(), "ecc-SanityChk FF FF FF FF FF FF FF FF FF"));
}

TEST_F(Mecc, SixteenBitBusSwapsThePageBeforeItsCode)
{
    params.main_words = 1024;
    params.spare_words = 32;
    params.width_bits = 16;
    Init(kTablePart);
    ActiveSet(0x1);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{2047}, {}, {}, {}})); });
    const PageOut o = Page(2047, 0);
    const uint8_t* p = o.data[0];
    EXPECT_EQ(p[510], 0x3F) << "table byte 511 in the first byte of its word";
    EXPECT_EQ(p[512], 0x62);
    EXPECT_EQ(p[513], 0x42);
    uint8_t code[4];
    mpf_mecc::ComputeECC_V1(p, code);
    EXPECT_EQ(std::memcmp(p + 519, code, 4), 0) << "the code of the swapped sector";
    Bytes info;
    std::map<uint32_t, std::map<int, Bytes>> dev;
    dev[2046][0] = Bytes(p, p + partition_scheme::kPageBytes);
    // The engine's words of a 16-bit page: high byte first.
    auto* s = dynamic_cast<BBMgr_MPF_MECC*>(mgr);
    s->BB_InitialHandleBBMark();
    std::vector<uint16_t> words(partition_scheme::kPageBytes / 2);
    for (size_t k = 0; k < words.size(); ++k) words[k] = uint16_t(p[2 * k] << 8 | p[2 * k + 1]);
    std::vector<uint16_t> erased(words.size(), 0xFFFF);
    uint16_t* data[4] = {words.data(), erased.data(), erased.data(), erased.data()};
    EXPECT_EQ(s->BB_TableAnalyzeResult(2, data), 1);
    info.assign(2048, 0);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[2047], 1);
}

}  // namespace
