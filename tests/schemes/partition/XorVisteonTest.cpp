// BroadCom XOR remapping (ID 86) and Visteon with pad blocks (ID 265).
#include "PartitionSchemeSupport.h"
#include "schemes/partition/BBMgr_BH200_Broadcom.h"
#include "schemes/partition/BBMgr_Visteon.h"

using namespace partition_scheme;

namespace {

// ---- XOR remapping: on this device XOR-space block x is device block x ^ 0x7E0 ----

class Xor : public Part2Test {};

TEST_F(Xor, PartitionsLiveInXorSpace)
{
    struct Expect {
        uint32_t dut, first;
        std::vector<uint32_t> blocks;
    };
    struct Case {
        const char* what;
        std::vector<Part> parts;
        BadLists bad;
        std::vector<Expect> maps;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"no bad blocks",
         {{0, 31, 30}},
         {},
         {{0, 0, Seq(2016, 30)}, {1, 30, {2046, 2047}}, {2, 32, {kNone}}},
         {}},
        {"a bad device block skipped in XOR space",
         {{0, 31, 30}},
         {std::vector<uint32_t>{2016}, {}, {}, {}},
         {{0, 0, {2017, 2018}}, {0, 29, {2046}}, {1, 0, {2016}}},
         {}},
        // Device blocks 32, 2016 and 2017 are XOR-space 1984, 0 and 1: the scan's order is not
        // the order the walk needs.
        {"bad lists sorted in XOR space",
         {{0, 31, 29}, {1984, 2015, 30}},
         {std::vector<uint32_t>{32, 2016, 2017}, {}, {}, {}},
         {{0, 0, {2018, 2019}}, {0, 1984, {33, 34}}},
         {}},
        {"reserve counted in XOR space",
         {{0, 31, 30}},
         {std::vector<uint32_t>{}, {}, {}, {2016, 2017, 2018}},
         {{3, 0, {2019}}, {3, 29, {1984}}},  // past End, as the plain walk does: the socket is failed
         {"Not enough blocks in partition 0 on DUT1 \n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig.host.EventLogClear();
        Qmp(c.parts);
        auto* s = MakeInit<BBMgr_BH200_Broadcom>(86);
        EXPECT_FALSE(Scan(*s, c.bad));
        for (const auto& e : c.maps) {
            // The tables; an XOR-space block without a device block is translated to a stand-in
            // inside the device (the block itself), whose page data leave the socket out.
            std::vector<uint32_t> table, standIn = e.blocks;
            for (uint32_t i = 0; i < e.blocks.size(); ++i) {
                table.push_back(s->m_block_map[e.dut][e.first + i]);
                if (standIn[i] == kNone) standIn[i] = e.first + i;
            }
            EXPECT_EQ(table, e.blocks) << "DUT " << e.dut;
            EXPECT_EQ(Map(e.dut, e.first, e.first + uint32_t(e.blocks.size()) - 1), standIn)
                << "DUT " << e.dut;
        }
        EXPECT_EQ(Lines("Not enough"), c.lines);
    }
    // The sorted XOR list keeps the device block beside each entry.
    auto* s = dynamic_cast<BBMgr_BH200_Broadcom*>(mgr);
    Qmp({{0, 31, 29}});
    NoRaise([&] { s->Initialize(); });
    BadLists bad;
    bad[0] = {32, 2016, 2017};
    Scan(*s, bad);
    ASSERT_EQ(s->m_xor_listed[0], 3u);
    EXPECT_EQ(s->m_xor_bad_list[0][0].block, 0u);
    EXPECT_EQ(s->m_xor_bad_list[0][0].aux, 2016u);
    EXPECT_EQ(s->m_xor_bad_list[0][2].block, 1984u);
    EXPECT_EQ(s->m_bad_in_part[0][0], 2u);
}

TEST_F(Xor, SelectionIsInXorSpace)
{
    SelectAll();
    Qmp({{0, 31, 30}, {32, 63, 32}});
    MakeInit(86);
    EXPECT_EQ(Off(), Cat({Range(30, 31), Range(64, 2047)}));
    EXPECT_NE(sim::ose::DebugOutput().find("m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n"),
              std::string::npos);
}

TEST_F(Xor, StartOffsetFollowsTheDeviceSize)
{
    struct Case {
        uint32_t blocks;
        uint32_t offset;
        uint32_t first;  // device block of XOR-space block 0
    };
    for (Case c : {Case{1024, 0x18000000u, 992}, Case{2048, 0x10000000u, 2016}, Case{4096, 0, 0xFE0}}) {
        params.dev_blocks = c.blocks;
        params.img_blocks = c.blocks;
        Qmp({{0, 31, 30}});
        auto* s = MakeInit<BBMgr_BH200_Broadcom>(86);
        EXPECT_EQ(s->m_dwStartOffset, c.offset) << c.blocks;
        EXPECT_EQ(s->XorToDevice(0), c.first) << c.blocks;
        EXPECT_EQ(s->DeviceToXor(c.first), 0u) << c.blocks;
    }
}

TEST_F(Xor, OptionsAndDestruction)
{
    Qmp({{0, 31, 30}});
    rig.host.OptionErase("QMP Partition 16 Start");
    auto* s = Make(86);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.text, "Missing parameter: QMP Partition 16 Start");
    EXPECT_EQ(e.file, "BBMgr_BH200_Broadcom");
    Qmp({{0, 2049, 30}});
    s = Make(86);
    e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.text, "Partition End Address exceeds device size.");
    Qmp({{0, 31, 30}});
    s = MakeInit(86);
    EXPECT_FALSE(s->HasSpecialBBmark());
    sim::ose::DebugClear();
    Destroy();
    EXPECT_EQ(sim::ose::DebugOutput(),
              "BBMgr_BH200_Broadcom: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// ---- Visteon ----

class Visteon : public Part2Test {
protected:
    BBMgr_Visteon* Init(const std::vector<Part>& parts)
    {
        Qmp(parts, 256);
        return MakeInit<BBMgr_Visteon>(265);
    }
};

const std::vector<Part> kTwo = {{0, 99, 90}, {100, 199, 95}};

TEST_F(Visteon, PadBlocksAreSwitchedOffAndTraced)
{
    SelectAll();
    sim::ose::DebugClear();
    auto* s = Init(kTwo);
    EXPECT_EQ(Off(), Cat({Range(90, 99), Range(195, 2047)}));
    EXPECT_EQ(s->m_dwPad[2], 1853u);
    EXPECT_EQ(s->m_dwPad[1], 10u);
    EXPECT_EQ(s->m_dwPad[0], 0u);
    const std::string dbg = sim::ose::DebugOutput();
    const std::string trace = "m_dwPad[2]=73d\nPassCCCCC\nPassCCCCC\nm_dwPad[0]=0\n";
    EXPECT_NE(dbg.find(trace), std::string::npos) << dbg;
    EXPECT_EQ(rig.host.SectorEnableApplyCount() >= 256, true);
}

TEST_F(Visteon, DataNeverSpillsIntoTheNextPartition)
{
    struct Case {
        const char* what;
        bool exempt;
        std::vector<std::string> lines;
        uint8_t failed;
    };
    for (const Case& c :
         {Case{"exempt partition", true, {}, 0},
          Case{"reserve exhausted", false, {"Not enough blocks in partition 1 on SKT 3 \n"}, 0x2}}) {
        SCOPED_TRACE(c.what);
        rig.host.FailReportsClear();
        rig.host.EventLogClear();
        if (c.exempt)
            rig.host.OptionSet("MTD1 Start block", 100);
        else
            rig.host.OptionErase("MTD1 Start block");
        ImageMake(200);
        auto* s = Init(kTwo);
        EXPECT_EQ(s->m_MTD1_StartBLK, c.exempt ? 100u : kNone);
        BadLists bad;
        bad[1] = Range(120, 126);  // 7 bad blocks, reserve 5
        EXPECT_FALSE(Scan(*s, bad));
        EXPECT_EQ(Lines("Not enough"), c.lines);
        EXPECT_EQ(Failed(), c.failed);
        EXPECT_EQ(s->m_block_map[1][192], 199u);
        EXPECT_EQ(s->m_block_map[1][193], kNone);
        EXPECT_EQ(s->m_block_map[1][194], kNone);
        EXPECT_EQ(s->m_block_map[0][194], 194u);
        // The engine gets a stand-in inside the device, and the page is left out on that socket.
        EXPECT_EQ(Map(1, 193, 194), (std::vector<uint32_t>{193, 194}));
        ImagePageInfo win = Window(200);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        uint8_t* data[4] = {};
        NoRaise([&] { s->PageDataGet(193, 0, mode, data, win); });
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(data[1], nullptr);
        ASSERT_NE(data[0], nullptr);
        EXPECT_EQ(data[0][0], 193);
        NoRaise([&] { s->PageDataGet(100, 0, mode, data, win); });
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        EXPECT_EQ(data[1][0], 100);
    }
}

TEST_F(Visteon, AllTwoHundredFiftySixPartitions)
{
    std::vector<Part> parts;
    for (uint32_t i = 0; i < 256; ++i) parts.push_back({i * 8, i * 8 + 7, 7});
    SelectAll();
    auto* s = Init(parts);
    std::vector<uint32_t> off;
    for (uint32_t i = 0; i < 256; ++i) off.push_back(i * 8 + 7);
    EXPECT_EQ(Off(), off);
    BadLists bad;
    bad[2] = {2043};
    Scan(*s, bad);
    EXPECT_EQ(Map(2, 2040, 2046), (std::vector<uint32_t>{2040, 2041, 2042, 2044, 2045, 2046, 2047}));
    EXPECT_TRUE(s->IsPartitionUsed(255));

    Qmp(parts, 256);
    rig.host.OptionErase("QMP Partition 256 Length");
    auto* t = Make(265);
    auto e = Raised([&] { t->Initialize(); });
    EXPECT_EQ(e.text, "Missing parameter: QMP Partition 256 Length");
    EXPECT_EQ(e.file, "BBMgr_Visteon");
}

TEST_F(Visteon, DescriptorAndDestruction)
{
    auto* s = Init(kTwo);
    ASSERT_TRUE(s->HasSpecialBBmark());
    const uint16_t* d = s->GetSpecialBBmark();
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[63], 15);
    params.main_words = 1024;
    Qmp(kTwo, 256);
    auto* t = Make(265);
    auto e = Raised([&] { t->Initialize(); });
    EXPECT_EQ(e.text, "Page Size is not supported");
    params = bbmtest::DeviceParams(&rig.host);
    Init(kTwo);
    sim::ose::DebugClear();
    Destroy();
    EXPECT_EQ(sim::ose::DebugOutput(),
              "BBMgr_Visteon: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
