// Schemes with fixed or byte-based partitions: Palm MultiPartition (ID 93), the mixed style
// two-partition scheme (ID 203) and MTK MTD multi-partition (ID 213).
#include "PartitionSchemeSupport.h"

using namespace partition_scheme;

namespace {

// ---- Palm: boot code 0..T-1, tokens T..O-1, OS image O..end ----

class Palm : public Part2Test {
protected:
    // The values set here give boot blocks 0..9 with 8 and 9 in reserve, and token blocks 10..49
    // with 45..49 in reserve. Of the allowance of 40 bad blocks, 2 + 5 are spent there, so 33 stay
    // behind the OS image: 2048 - 33 = 2015, the block count the tests expect.
    void SetUp() override
    {
        Part2Test::SetUp();
        params.blk_bad_max = 40;
        Options(2, 5, 10, 50);
    }
    // The arguments are the boot reserve, the token reserve, then the first token block and the
    // first OS block. The keys must be written letter for letter as here, spelling included, since
    // the scheme looks them up by text.
    void Options(uint32_t bootMax, uint32_t tokMax, uint32_t t, uint32_t o)
    {
        rig.host.OptionSet("PMP: BootCode Parition MaxBB", bootMax);
        rig.host.OptionSet("PMP: Tokens Parition MaxBB", tokMax);
        rig.host.OptionSet("PMP: Tokens Parition Physical Block starts", t);
        rig.host.OptionSet("PMP: OS Image Parition Physical Block starts", o);
    }
};

// Each partition skips on its own: a bad block shifts the blocks after it up to the end of its
// partition, and the next partition starts again at its fixed block.
TEST_F(Palm, ReservesAndSkippingPerPartition)
{
    SelectAll();
    sim::ose::DebugClear();
    auto* s = MakeInit(93);
    // Only the two reserves leave the job: the last 2 blocks before block 10 and the last 5 before
    // block 50.
    EXPECT_EQ(Off(), Cat({{8, 9}, Range(45, 49)}));
    EXPECT_EQ(s->NumBlocksProgGet(), 2015u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2015u);
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_PalmMP: contruct\n"), std::string::npos);
    EXPECT_NE(sim::ose::DebugOutput().find(
                  "BBMgr_PalmMP::Initialize ()\nBCPMAXBB=#2, TPMAXBB=#5,TPBS=#10,OPBS=#50\n"),
              std::string::npos);
    // The index in the lists is the DUT index, while messages count sockets the other way round:
    // index 3 is DUT1, index 0 is DUT4.
    BadLists bad;
    bad[0] = {3};
    bad[1] = {3, 4};
    bad[2] = {10, 60};
    bad[3] = {3, 4, 5};
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));  // keep every socket
    EXPECT_FALSE(Scan(*s, bad));
    // 8 and 9 are the boot reserve, out of the job: they are translated to the parking block.
    EXPECT_EQ(Map(0, 2, 10), (std::vector<uint32_t>{2, 4, 5, 6, 7, 8, 2047, 2047, 10}));
    // Two bad blocks use up the boot reserve exactly: 7 + 2 = 9, the last block before the tokens,
    // so this socket still passes.
    EXPECT_EQ(Map(1, 7, 7), (std::vector<uint32_t>{9}));                  // into the boot reserve
    EXPECT_EQ(Map(2, 9, 12), (std::vector<uint32_t>{2047, 11, 12, 13}));  // 9: a reserve block
    // The bad token block 10 does not move the OS image, where 50..59 stay in place and only 60
    // steps to 61.
    EXPECT_EQ(Map(2, 50, 60), (std::vector<uint32_t>{50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61}));
    EXPECT_EQ(Lines("There are"),
              (std::vector<std::string>{"There are too many bad blocks#3 in bootcode partition on DUT1 \n"}));
    // The mask is by DUT index: bit 3 is the socket with three bad boot blocks against a reserve
    // of 2.
    EXPECT_EQ(Failed(), 0x8);
}

// The limit for the OS image is what is really left behind it, 33 blocks, and not the full
// allowance of 40 from the fixture.
TEST_F(Palm, TheOsImageFailsASocketWhenItsRealReserveIsExceeded)
{
    // The image ends at block 2015: 33 blocks behind it. 34 bad blocks there would push the last
    // image blocks past the device end.
    auto* s = MakeInit(93);
    // Range includes both ends, so index 2 gets 34 bad blocks and index 1 gets 33, one on each
    // side of the limit.
    BadLists bad;
    bad[2] = Range(1000, 1033);
    bad[1] = Range(1000, 1032);
    EXPECT_FALSE(Scan(*s, bad));
    EXPECT_EQ(
        Lines("There are"),
        (std::vector<std::string>{"There are too many bad blocks#34 in OS image partition on DUT2 \n"}));
    EXPECT_EQ(Failed(), 0x4);
    // The last image block with 33 skips: 2014 + 33 = 2047, the last block of the device.
    EXPECT_EQ(Map(1, 2014, 2014), (std::vector<uint32_t>{2047}));
    // The failed socket is off the bus: its translation past the device is no job error.
    ActiveSet(0xB);
    uint32_t phys[4] = {};
    NoRaise([&] { s->BlockNumTranslate(2014, phys); });
    // The number is still written for the inactive socket: 2014 + 34 = 2048, one past the device.
    // Only an active socket turns that into error 40, as the second half shows with the same call.
    EXPECT_EQ(phys[2], 2048u);
    ActiveSet(0xF);
    auto e = Raised([&] { s->BlockNumTranslate(2014, phys); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_Palm_MultiPartition");
}

// Reserve blocks are translated to one parking block for all sockets, so it has to be good on each
// of them.
TEST_F(Palm, ParkingBlockForReserveTranslations)
{
    auto* s = MakeInit(93);
    BadLists bad;
    bad[0] = {2047};
    bad[2] = {2046};
    Scan(*s, bad);
    // 2047 is bad on index 0 and 2046 on index 2, so 2045 is the highest block that is good
    // everywhere. Sockets 1 and 3 have no bad blocks and still get it.
    EXPECT_EQ(Map(1, 45, 45), (std::vector<uint32_t>{2045}));
    EXPECT_EQ(Map(3, 8, 8), (std::vector<uint32_t>{2045}));
    // With an allowance of 5 the 7 blocks reserved in front already exceed it, so nothing is left
    // free behind the image for parking. The error comes when a reserve block is translated.
    params.blk_bad_max = 5;  // the image now reaches the last blocks
    s = MakeInit(93);
    Scan(*s, bad);
    uint32_t phys[4] = {};
    auto e = Raised([&] { s->BlockNumTranslate(9, phys); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Too many BadBlocks ERROR: Please use another chip to load!");
}

TEST_F(Palm, OptionsAreRequiredAndConsistent)
{
    struct Missing {
        const char* key;
        const char* text;
    };
    for (Missing m :
         {Missing{"PMP: BootCode Parition MaxBB", "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
          Missing{"PMP: Tokens Parition MaxBB", "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
          Missing{"PMP: Tokens Parition Physical Block starts",
                  "Missed PMP: Tokens Parition Physical Block starts'"},
          Missing{"PMP: OS Image Parition Physical Block starts",
                  "Missed PMP: OS Image Parition Physical Block starts'"}}) {
        // All four options are written again in each round, because the round before has erased
        // one of them. That way exactly one key is missing.
        Options(2, 5, 10, 50);
        rig.host.OptionErase(m.key);
        auto* s = Make(93);
        auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, m.text);
    }
    struct Bad {
        uint32_t bootMax, tokMax, t, o;
        const char* text;
    };
    // Each row breaks one relation: a boot reserve of 11 in front of token block 10, a token
    // reserve of 40 in a partition of 50 - 10 = 40 blocks (equality is refused, as no data block
    // would remain), tokens starting behind the OS image, and an OS start past the 2048 blocks.
    for (Bad b :
         {Bad{11, 5, 10, 50, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
          Bad{2, 40, 10, 50, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
          Bad{2, 5, 60, 50, "ERROR: m_dwTokensPhyStartBlock>m_dwOSImagePhyStartBlock"},
          Bad{2, 5, 10, 3000, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks"}}) {
        Options(b.bootMax, b.tokMax, b.t, b.o);
        auto* s = Make(93);
        auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, b.text);
        EXPECT_EQ(e.file, "BBMgr_Palm_MultiPartition");
    }
}

// ---- Mixed style: boot area 0..7 for image blocks 0..3, file system from block 8 ----

class Mixed : public Part2Test {};

// Image blocks 0..3 use the good blocks of 0..7, and image block 4 starts at device block 8.
// Without bad blocks the file system is therefore offset by 4: with no length given, image block
// 1963 is found at 1967.
TEST_F(Mixed, BootAreaAndFileSystemPartition)
{
    struct Expect {
        uint32_t dut, first;
        std::vector<uint32_t> blocks;
    };
    struct Case {
        const char* what;
        uint32_t len;  // 0: option absent
        BadLists bad;
        std::vector<Expect> maps;
        std::vector<uint32_t> off;
        std::vector<std::string> lines;
        uint8_t failed;
    };
    // In each row the job keeps 4 boot blocks plus the length, so 1000 switches off everything
    // from 1004. In the row for 2030 the data ends at 2037: ten bad blocks move image block 2033
    // from 2037 to 2047, and an eleventh fails the socket. Index 3 there has only 0, 4 and 7 good
    // in the boot area, so its fourth boot block lands on 8 and partition 0 fails.
    const std::vector<Case> cases = {
        {"L 1000: a large reserve is limited to the framework's",
         1000,
         {std::vector<uint32_t>{2}, {8}, {}, {}},
         {{0, 0, {0, 1, 3, 4, 8, 9}}, {1, 3, {3, 9, 10}}, {2, 0, {0, 1, 2, 3, 8}}},
         Range(1004, 2047),
         {},
         0},
        {"L absent", 0, {}, {{3, 1963, {1967}}}, Range(1964, 2047), {}, 0},
        {"L 2030: ten blocks behind the data are the reserve",
         2030,
         {std::vector<uint32_t>{}, Range(100, 110), Range(100, 109), {1, 2, 3, 5, 6}},
         {{2, 2033, {2047}}, {3, 0, {0, 4, 7, 8}}},
         Range(2034, 2047),
         {"Not enough blocks in partition 1 on skt 3 \n", "Not enough blocks in partition 0 on skt 1 \n"},
         0x0A},
        // 20 blocks behind the data make the framework's maximum the limit, but 21 bad blocks
        // would push the last data block past the device end.
        {"L 2020: data past the device fails the socket",
         2020,
         {std::vector<uint32_t>{}, {}, Range(100, 120), Range(100, 119)},
         {{3, 2023, {2047}}, {2, 2023, {kNone}}},
         Range(2024, 2047),
         {"Not enough blocks in partition 1 on skt 2 \n"},
         0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Log, fail reports and block selection live in the host and outlast a case, so all three
        // are reset before the next manager is made. Otherwise Lines, Failed and Off would include
        // results of the case before.
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        SelectAll();
        // Zero stands for a missing option, and it must be erased rather than skipped, since the
        // value of the case before would still be set.
        if (c.len != 0)
            rig.host.OptionSet("Phoenix FileSystem Partition Length", c.len);
        else
            rig.host.OptionErase("Phoenix FileSystem Partition Length");
        auto* s = MakeInit(203);
        EXPECT_EQ(Off(), c.off);
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        EXPECT_FALSE(Scan(*s, c.bad));
        // Map takes the first and the last image block, both included, hence the - 1.
        for (const auto& e : c.maps)
            EXPECT_EQ(Map(e.dut, e.first, e.first + uint32_t(e.blocks.size()) - 1), e.blocks)
                << "DUT " << e.dut;
        EXPECT_EQ(Lines("Not enough"), c.lines);
        EXPECT_EQ(Failed(), c.failed);
    }
}

// 2048 - 8 = 2040 is the longest file system that fits. It is accepted although it leaves no block
// in reserve.
TEST_F(Mixed, LengthMustFitBehindTheBootArea)
{
    rig.host.OptionSet("Phoenix FileSystem Partition Length", 2041);
    auto* s = Make(203);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Invalid setting for \"Phoenix FileSystem Partition Length\"");
    EXPECT_EQ(e.file, "BBMgr_PhoenixSkipType");
    rig.host.OptionSet("Phoenix FileSystem Partition Length", 2040);
    NoRaise([&] { MakeInit(203); });
}

TEST_F(Mixed, InterfaceAndTraces)
{
    // The trace is cleared before the manager is made, because the construct line is written by
    // its constructor.
    sim::ose::DebugClear();
    params.img_blocks = 1500;
    auto* s = MakeInit(203);
    EXPECT_EQ(s->NumBlocksProgGet(), 1500u);
    EXPECT_EQ(s->NumBlocksReadGet(), 1500u);
    EXPECT_FALSE(s->HasSpecialBBmark());
    const std::string dbg = sim::ose::DebugOutput();
    EXPECT_NE(dbg.find("BBMgr_PhoenixSkipType: construct\n"), std::string::npos);
    EXPECT_NE(dbg.find("*******StdNand was built at "), std::string::npos);
    EXPECT_TRUE(Lines("Warning").empty());
    // 1024 words of 16 bits are the same 2048 main bytes as before, so only the bus width changes.
    // It gives a warning and not an error: MakeInit still succeeds.
    params.width_bits = 16;
    params.main_words = 1024;
    params.spare_words = 32;
    MakeInit(203);
    EXPECT_EQ(Lines("Warning"),
              (std::vector<std::string>{
                  "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                  "remapping function under 16bit mode.\n"}));
    // Clearing here leaves just the destructor lines, which run from the derived class to the
    // base.
    sim::ose::DebugClear();
    Destroy();
    EXPECT_EQ(sim::ose::DebugOutput(), "BBMgr_PhoenixSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// ---- MTK MTD: packed image, partitions in bytes, skip from device block 0 ----

class MtkMtd : public Part2Test {
protected:
    // Both values are bytes. A block has 0x20000 bytes, so 0x400000 is device block 32 and
    // 0x300000 is 24 blocks.
    void Partition(uint32_t i, uint32_t phyBytes, uint32_t dataBytes)
    {
        rig.host.OptionSet("Partition " + std::to_string(i) + " Physical Start", phyBytes);
        rig.host.OptionSet("Partition " + std::to_string(i) + " Data Size", dataBytes);
    }
};

// The image holds the partitions' data back to back: 8 blocks, then 24, so image block 8 belongs
// to device block 32 and the job keeps just image blocks 0..31. A partial block is rounded down,
// which leaves partition 2 empty.
TEST_F(MtkMtd, PackedImageOnPartitionStarts)
{
    SelectAll();
    Partition(0, 0, 0x100000);
    Partition(1, 0x400000, 0x300000);
    Partition(2, 0x800000, 0x1FFFF);  // one byte short of a block: no data
    rig.host.EventLogClear();
    auto* s = MakeInit(213);
    EXPECT_EQ(Off(), Range(32, 2047));
    EXPECT_EQ(Lines("P"),
              (std::vector<std::string>{
                  "Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#8\n",
                  "Partition #1: PhyStartBlock#32, DataStartBlock#8, DataBlocks#24\n",
                  "Partition #2: PhyStartBlock#64, DataStartBlock#32, DataBlocks#0\n",
                  "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
                  "Please note FW >= 5.35.00 required!!!!\n"}));
    BadLists bad;
    bad[0] = {3};
    Scan(*s, bad);
    EXPECT_EQ(Map(1, 0, 31), Cat({Seq(0, 8), Seq(32, 24)}));
    EXPECT_EQ(Map(0, 2, 4), (std::vector<uint32_t>{2, 4, 5}));
    // Skipping counts from device block 0 and not from the partition start: 32 plus the one bad
    // block below it gives 33.
    EXPECT_EQ(Map(0, 8, 8), (std::vector<uint32_t>{33}));  // moved by the bad block of partition 0
    sim::ose::DebugClear();
    uint32_t phys[4] = {};
    // Image block 32 would be the first of partition 2, but that has no data blocks, so the block
    // has no owner and the translation raises.
    auto e = Raised([&] { s->BlockNumTranslate(32, phys); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_FALSE(e.has_text);
    EXPECT_EQ(sim::ose::DebugOutput(), "blk = #32, doesn't belongs to any partition!\n");
}

TEST_F(MtkMtd, TranslationPastTheDeviceIsAnError)
{
    // The partition is the last 8 blocks of the device with no reserve. Image block 7 sits at
    // 2047, and the bad block 2041 pushes it to 2048.
    Partition(0, 2040 * 0x20000u, 8 * 0x20000u);
    auto* s = MakeInit(213);
    BadLists bad;
    bad[1] = {2041};
    Scan(*s, bad);
    uint32_t phys[4] = {};
    auto e = Raised([&] { s->BlockNumTranslate(7, phys); });  // an active socket
    EXPECT_EQ(e.code, 40u);
    // Bit 1 is cleared, so the socket past the device end is inactive. The error is raised all the
    // same, unlike in the Palm scheme, where an inactive socket is passed over.
    ActiveSet(0xD);
    sim::ose::DebugClear();
    e = Raised([&] { s->BlockNumTranslate(7, phys); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_MTK_MTD_MP");
    EXPECT_EQ(sim::ose::DebugOutput(),
              "blk = #7, dut = #1, translated_block_nums#2048 OVER RANGE as >= #2048 blcks\n");
}

TEST_F(MtkMtd, OverlappingPartitionsAndJobsWithoutKeys)
{
    Partition(0, 0, 0x500000);  // 40 blocks from block 0
    Partition(1, 0x400000, 0x300000);
    auto* s = Make(213);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Partition overlap.");
    // Removing both keys of both partitions leaves none configured. That is no error: Initialize
    // succeeds and switches every block off.
    for (uint32_t i : {0u, 1u}) {
        rig.host.OptionErase("Partition " + std::to_string(i) + " Physical Start");
        rig.host.OptionErase("Partition " + std::to_string(i) + " Data Size");
    }
    SelectAll();
    sim::ose::DebugClear();
    MakeInit(213);
    EXPECT_EQ(Off(), Range(0, 2047));
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_MTK_MTD_MP: ctor\n"), std::string::npos);
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_MTK_MTD_MP::Initialize()\n"), std::string::npos);
}

}  // namespace
