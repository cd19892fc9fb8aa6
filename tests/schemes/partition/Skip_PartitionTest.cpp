// The SMP family: Skip with Partition style (ID 66), its V21 variant with pairs in a special
// range (ID 215), and the cut-down members with and without boot copies of block 0 (IDs 120, 149).
#include <cstring>

#include "PartitionSchemeSupport.h"
#include "schemes/partition/BBMgr_Skip_Partition.h"
#include "schemes/partition/BBMgr_Skip_Partition_NO_OMAP_boot.h"
#include "schemes/partition/BBMgr_Skip_Partition_OMAP_boot.h"
#include "schemes/partition/BBMgr_Skip_Partition_V21.h"

using namespace partition_scheme;

namespace {

// One job of the family: partitions, bad blocks per DUT index, and what must come out.
struct Expect {
    uint32_t dut, first;
    std::vector<uint32_t> blocks;  // device blocks of logical blocks first, first + 1, ...
};
struct Case {
    const char* what;
    uint32_t id;
    std::vector<Part> parts;
    // Written after the partition keys, so a row can add keys or replace one that Smp() has set.
    std::vector<std::pair<const char*, uint32_t>> options;
    BadLists bad;
    std::vector<Expect> maps;
    // The blocks switched off after initialization, before any bad block is known.
    std::vector<uint32_t> off;
    std::vector<std::string> lines;  // "Not enough ..." lines
    // One bit per DUT index: 0x2 is index 1, which the report lines call DUT3.
    uint8_t failed;
};

// Drives four related schemes from one table of jobs. Run() writes the keys, initializes the
// scheme, compares the switched-off blocks, scans the bad block lists and then compares the
// tables, the report lines and the failed sockets. The tests after it cover rounding of the page
// options, refused jobs, the mark descriptor, destruction and the reserve handling of ID 149.
class SmpFamily : public Part2Test {
protected:
    void Run(const Case& c)
    {
        // Adds the row's text to each failure message, since all rows share the same checks.
        SCOPED_TRACE(c.what);
        // Rows share one rig. Old log lines or fail reports would be counted against this row, and
        // blocks switched off by the previous row have to be selected again.
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        SelectAll();
        Smp(c.parts);
        // Run() sets options but erases none. The ID 215 row that works without the special range
        // keys therefore has to stand before the rows that set them.
        for (auto [k, v] : c.options) rig.host.OptionSet(k, v);
        // ID 120 copies image block 0 into the host work space during initialization, so it needs
        // an image and room for one whole block; without them it raises an error.
        if (c.id == 120) {
            ImageMake(1);
            rig.host.WorkSpaceSizeSet(kPages * kPageBytes);
        }
        BadBlockMgr* s = MakeInit(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Off(), c.off);
        // Starts as true so that a scan which raises, and never assigns it, fails the next check
        // too.
        bool stop = true;
        NoRaise([&] { stop = Scan(*s, c.bad); });
        EXPECT_FALSE(stop);
        // The tables; a logical block without a device block is translated to a stand-in
        // inside the device (the block itself), whose page data leave the socket out.
        const auto* smp = dynamic_cast<BBMgr_SkipMPF*>(s);
        ASSERT_NE(smp, nullptr);
        for (const auto& e : c.maps) {
            std::vector<uint32_t> table;
            for (uint32_t k = e.first; k < e.first + uint32_t(e.blocks.size()); ++k)
                table.push_back(smp->m_block_map[e.dut][k]);
            EXPECT_EQ(table, e.blocks) << "DUT " << e.dut;
            std::vector<uint32_t> standIn = e.blocks;
            for (uint32_t i = 0; i < standIn.size(); ++i)
                if (standIn[i] == kNone) standIn[i] = e.first + i;
            // This fixture's Map() takes the first and the last logical block, both included,
            // hence the - 1.
            EXPECT_EQ(Map(e.dut, e.first, e.first + uint32_t(e.blocks.size()) - 1), standIn)
                << "DUT " << e.dut;
        }
        EXPECT_EQ(Lines("Not enough"), c.lines);
        EXPECT_EQ(Failed(), c.failed);
        // Whatever partition caused it, a socket failure is reported as a read at address 0 with
        // data 1.
        for (const auto& r : rig.host.FailReports()) {
            EXPECT_EQ(r.op, AlgorithmTypes::READ);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1);
        }
    }
};

TEST_F(SmpFamily, TablesSwitchingAndReserveChecks)
{
    // In the pair row the range is 10 to 19 and index 0 has bad block 13, so 12 and 13 are both
    // skipped and logical 12 goes to 14. Index 1 has both partners bad, which costs the same two
    // blocks. Its bad block 30 lies outside the range and costs one: logical 27 goes to 29, 28 to
    // 31. In the row whose range ends beyond End 15, only the bad block itself is skipped, so
    // logical 12 stays on 12. For ID 120, Length 1 is replaced by 3, and bad blocks 2 and 3 leave
    // index 1 only two of three.
    const std::vector<Case> cases = {
        {"66: six bad blocks are absorbed, a seventh fails only that socket",
         66,
         {{0, 99, 94}},
         {},
         {std::vector<uint32_t>{3, 4}, Range(10, 15), Range(10, 16), {}},
         {{0, 0, Cat({Seq(0, 3), Seq(5, 91)})},
          {1, 9, Cat({{9}, Seq(16, 84)})},
          {3, 0, Seq(0, 100)},
          {3, 100, {kNone}}},
         Range(94, 2047),
         {"Not enough blocks in partition 0 on DUT2 \n"},
         0x4},
        {"66: two partitions, each walk starts at its own Start",
         66,
         {{10, 19, 8}, {30, 39, 9}},
         {},
         {std::vector<uint32_t>{12, 30}, {}, {}, {}},
         {{0, 10, {10, 11, 13, 14}}, {0, 30, {31, 32}}, {0, 0, {kNone}}, {0, 20, {kNone}}},
         Cat({Range(0, 9), Range(18, 29), Range(39, 2047)}),
         {},
         0},
        {"66: no partition", 66, {}, {}, {}, {{2, 0, {kNone, kNone}}}, Range(0, 2047), {}, 0},
        {"215: without the special range keys it maps as 66",
         215,
         {{0, 99, 94}},
         {},
         {std::vector<uint32_t>{13}, {}, {}, {}},
         {{0, 12, {12, 14, 15}}},
         Range(94, 2047),
         {},
         0},
        {"215: a pair with one bad block is skipped whole",
         215,
         {{0, 99, 90}},
         {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 19}},
         {std::vector<uint32_t>{13}, {12, 13, 30}, {}, {}},
         {{0, 0, Seq(0, 12)},
          {0, 12, Seq(14, 8)},
          {0, 20, {22}},
          {1, 12, {14, 15}},
          {1, 27, {29, 31}},
          {2, 10, Seq(10, 10)}},
         Range(90, 2047),
         {},
         0},
        {"215: a range reaching past the partition's End leaves it in single steps",
         215,
         {{0, 15, 14}, {16, 99, 80}},
         {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 17}},
         {std::vector<uint32_t>{13}, {}, {}, {}},
         {{0, 12, {12, 14, 15}}, {0, 16, {16, 17}}},
         Cat({Range(14, 15), Range(96, 2047)}),
         {},
         0},
        // Reserve 4 (blocks 16-19). Bad blocks 5 and 7 cost two pairs, four blocks: still enough.
        // With a third bad block the last data block would land on block 20, in the next
        // partition, although only three blocks are listed: the good partners count too.
        {"215: the good partner of a lost pair counts against the reserve",
         215,
         {{0, 19, 16}, {20, 39, 20}},
         {{"SWP: Special Range Start Block", 4}, {"SWP: Special Range End Block", 11}},
         {std::vector<uint32_t>{5, 7}, {5, 7, 17}, {}, {}},
         {{0, 0, Cat({Seq(0, 4), Seq(8, 8), Seq(16, 4)})}, {1, 13, {18, 19, 20}}, {1, 20, {20}}},
         Cat({Range(16, 19), Range(40, 2047)}),
         {"Not enough blocks in partition 0 on DUT3 \n"},
         0x2},
        {"149: partition 1 keeps its reserve; data never spills into partition 2",
         149,
         {{0, 9, 8}, {10, 19, 8}},
         {},
         {std::vector<uint32_t>{1, 2}, {}, {}, {}},
         {{0, 0, Cat({{0}, Seq(3, 7)})}, {0, 10, Seq(10, 8)}, {1, 0, Seq(0, 10)}},
         Cat({Range(18, 2047)}),
         {},
         0},
        {"120: partition 1 gets copies in all but its last block",
         120,
         {{0, 3, 1}, {4, 99, 90}},
         {},
         {std::vector<uint32_t>{1}, {2, 3}, {}, {}},
         {{0, 0, {0, 2, 3}}, {2, 0, {0, 1, 2}}},
         Cat({{3}, Range(94, 2047)}),
         {"Not enough blocks in partition 0 on DUT3 \n"},
         0x2},
    };
    for (const auto& c : cases) Run(c);
}

TEST_F(SmpFamily, PageOptionsAreTurnedIntoBlocks)
{
    rig.host.OptionSet("SMP Partition Number", 1);
    // Start is rounded down: page 63 is the last page of block 0.
    rig.host.OptionSet("SMP Partition 1 Start", 63);     // block 0
    rig.host.OptionSet("SMP Partition 1 End", 6400);     // block 100
    // 6001 / 64 is 93.8, so the data need 94 blocks. Rounding down would leave the last page out
    // of the job.
    rig.host.OptionSet("SMP Partition 1 Length", 6001);  // 94 blocks, rounded up
    auto* s = MakeInit<BBMgr_SkipMPF>(66);
    EXPECT_EQ(s->m_part_start[0], 0u);
    EXPECT_EQ(s->m_part_end[0], 100u);
    EXPECT_EQ(s->m_part_len[0], 94u);
    // End is inclusive: blocks 0 to 100 are 101, and 101 - 94 leaves the reserve of 7.
    EXPECT_EQ(s->m_part_blocks[0], 101u);
    EXPECT_EQ(s->m_part_spare[0], 7u);
    EXPECT_TRUE(s->IsPartitionUsed(0));
    EXPECT_STREQ(s->m_num_name, "SMP Partition Number");
    // Arrays count from 0 and keys from 1, so index 27 holds the name of partition 28, the highest
    // count this scheme accepts.
    EXPECT_STREQ(s->m_len_names[27], "SMP Partition 28 Length");
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2048u);
}

TEST_F(SmpFamily, JobsThatWouldRunPastTheTablesAreRefused)
{
    struct Bad {
        const char* what;
        uint32_t id;
        std::vector<std::pair<const char*, uint32_t>> options;
        std::vector<const char*> erase;
        uint32_t code;
        const char* text;
    };
    // The rows start from blocks 0 to 99 with Length 94 and change one value. Length 6401 rounds
    // up to 101 blocks in a span of 100, Start 6400 is block 100 behind End 99, and 10 to 20 is a
    // range of 11 blocks, which cannot be split into pairs. ID 120 replaces Length, so its row
    // with End before Start raises a text about Start instead.
    const std::vector<Bad> cases = {
        {"count above 28",
         66,
         {{"SMP Partition Number", 29}},
         {},
         553,
         "Invalid setting for \"SMP Partition Number\""},
        {"count above 16",
         149,
         {{"SMP Partition Number", 17}},
         {},
         553,
         "Invalid setting for \"SMP Partition Number\""},
        {"count above 16",
         120,
         {{"SMP Partition Number", 17}},
         {},
         553,
         "Invalid setting for \"SMP Partition Number\""},
        {"Length beyond the span",
         66,
         {{"SMP Partition 1 Length", 6401}},
         {},
         553,
         "Partition length exceeds partition size."},
        {"Length beyond the span",
         215,
         {{"SMP Partition 1 Length", 6401}},
         {},
         553,
         "Partition length exceeds partition size."},
        {"End before Start",
         149,
         {{"SMP Partition 1 Start", 6400}},
         {},
         553,
         "Partition length exceeds partition size."},
        {"End before Start",
         120,
         {{"SMP Partition 1 Start", 6400}},
         {},
         553,
         "Partition Start address exceeds end address."},
        {"End beyond the device",
         66,
         {{"SMP Partition 1 End", 2049 * 64}},
         {},
         553,
         "Partition End Address exceeds device size."},
        {"a key missing", 66, {}, {"SMP Partition 1 End"}, 553, "Missing parameter: SMP Partition 1 End"},
        {"the count missing",
         215,
         {},
         {"SMP Partition Number"},
         553,
         "Missing parameter: SMP Partition Number"},
        {"odd special range",
         215,
         {{"SWP: Special Range Start Block", 10}, {"SWP: Special Range End Block", 20}},
         {},
         553,
         "The special Range must have even number of blocks!"},
    };
    const char* files[] = {"BBMgr_Skip_Partition", "BBMgr_Skip_Partition_V21",
                           "BBMgr_Skip_Partition_OMAP_boot", "BBMgr_Skip_Partition_NO_OMAP_boot"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.id));
        Smp({{0, 99, 94}});
        for (auto [k, v] : c.options) rig.host.OptionSet(k, v);
        for (const char* k : c.erase) rig.host.OptionErase(k);
        // Room for one block, so that the ID 120 rows cannot fail on the work space instead of the
        // option under test.
        rig.host.WorkSpaceSizeSet(64 * kPageBytes);
        // Only constructed here, because the error is expected from Initialize() and has to be
        // caught around that call.
        BadBlockMgr* s = Make(c.id);
        auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
        const char* file = c.id == 66 ? files[0] : c.id == 215 ? files[1] : c.id == 120 ? files[2] : files[3];
        EXPECT_EQ(e.file, file);
        // Keeps the odd range of one row from reaching a later row with ID 215.
        rig.host.OptionErase("SWP: Special Range Start Block");
        rig.host.OptionErase("SWP: Special Range End Block");
    }
}

TEST_F(SmpFamily, EndInTheLastBlockPlusOnePassesInitializeButNotTheTables)
{
    // The device has blocks 0 to 2047. End 2048 passes the option check, which refuses 2049, and
    // is caught only by the assertion when the tables are built, with code 32 instead of 553.
    Smp({{0, 2048, 94}});
    auto* s = MakeInit(66);
    auto e = Raised([&] { Scan(*s, {}); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: endPart<m_dev_blocks");
    EXPECT_EQ(e.file, "BBMgr_Skip_Partition");
}

TEST_F(SmpFamily, KeysOfUncountedPartitionsAreNotRead)
{
    Smp({{10, 19, 10}, {30, 39, 10}});
    rig.host.OptionSet("SMP Partition 3 Start", 0xFFFFFFFFu);  // would be refused if read
    NoRaise([&] { MakeInit(66); });
}

TEST_F(SmpFamily, DescriptorHasSixtyFourEntries)
{
    Smp({{0, 99, 94}});
    rig.host.OptionSet("Special BB Mark Valid", 1);
    // Entry 2 is marked in addition to the default entry 0. Both IDs must build the same 64
    // entries.
    rig.host.OptionSet("Bad Block Marker Offset", 2);
    for (uint32_t id : {66u, 215u}) {
        auto* s = MakeInit(id);
        ASSERT_TRUE(s->HasSpecialBBmark());
        const uint16_t* d = s->GetSpecialBBmark();
        std::vector<uint16_t> want(64, 0);
        want[0] = 3;
        want[2] = 3;
        want[63] = 15;
        EXPECT_EQ(std::vector<uint16_t>(d, d + 64), want) << id;
    }
    // The same 64 entries on a 512-byte page with 16 spare bytes: entries 0 and 5 mark it.
    params.main_words = 512;
    params.spare_words = 16;
    // With the valid flag at 0 the marks come from the page size alone.
    rig.host.OptionSet("Special BB Mark Valid", 0);
    auto* s = MakeInit(66);
    const uint16_t* d = s->GetSpecialBBmark();
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(d[5], 3);
    EXPECT_EQ(d[63], 15);
    // Neither 8 nor 16, so the descriptor cannot be built and initialization must raise.
    params.width_bits = 32;
    params.main_words = 512;
    s = Make(66);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
    // The cut-down members have none.
    params = bbmtest::DeviceParams(&rig.host);
    ImageMake(1);
    rig.host.WorkSpaceSizeSet(64 * kPageBytes);
    for (uint32_t id : {120u, 149u}) {
        auto* m = MakeInit(id);
        EXPECT_FALSE(m->HasSpecialBBmark()) << id;
        EXPECT_EQ(m->GetSpecialBBmark(), nullptr) << id;
    }
}

TEST_F(SmpFamily, DestructorsFreeTablesAndNameTheirClass)
{
    ImageMake(1);
    rig.host.WorkSpaceSizeSet(64 * kPageBytes);
    Smp({{0, 99, 94}});
    const std::vector<std::pair<uint32_t, std::string>> ids = {{66, "BBMgr_SkipMPF: dtor\n"},
                                                               {215, "BBMgr_SkipMPF_V21: dtor\n"},
                                                               {120, "BBMgr_SkipMPF_OMAP: dtor\n"},
                                                               {149, "BBMgr_SkipMPF_No_OMAP: dtor\n"}};
    for (const auto& [id, line] : ids) {
        MakeInit(id);
        // Cleared after initialization, so the exact comparison sees only what the destructors
        // print.
        sim::ose::DebugClear();
        Destroy();
        // Each scheme prints one line of its own and then the two base lines.
        EXPECT_EQ(sim::ose::DebugOutput(), line + "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n") << id;
        // Counts the host buffers still allocated: tables and, where present, descriptor and work
        // copy must all be released.
        EXPECT_EQ(rig.host.LiveHostBuffers(), 0u) << id;
    }
}

// ---- 149: the reserve of partition 1 stays in the job ----

TEST_F(SmpFamily, NoOmapLeavesOutBlocksThatFindNoGoodBlockBeforeEnd)
{
    ImageMake(20);
    Smp({{0, 9, 8}, {10, 19, 8}});
    auto* s = MakeInit<BBMgr_SkipMPF_No_OMAP>(149);
    BadLists bad;
    // Partition 1 has 10 blocks and loses 2. The 8 good ones are just enough for its Length, so
    // logical 7 ends on block 9 and nothing is reported, while logical 8 and 9 find no block.
    bad[0] = {1, 2};
    Scan(*s, bad);
    // Logical 8 and 9 would be device blocks 10 and 11, the first data blocks of partition 2.
    EXPECT_EQ(s->m_block_map[0][7], 9u);
    EXPECT_EQ(s->m_block_map[0][8], kNone);
    EXPECT_EQ(s->m_block_map[0][9], kNone);
    // Partition 2 starts at its own Start, untouched by the bad blocks before it.
    EXPECT_EQ(s->m_block_map[0][10], 10u);
    EXPECT_EQ(s->m_block_map[1][9], 9u);
    EXPECT_TRUE(Lines("Not enough").empty());
    EXPECT_EQ(Failed(), 0);
    // The engine still gets a block inside the device for that socket, and no data for it.
    EXPECT_EQ(Map(0, 8, 9), (std::vector<uint32_t>{8, 9}));
    ImagePageInfo win = Window(20);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    // Filled by two calls: block 8 first, then block 7.
    uint8_t* data[4] = {};
    NoRaise([&] { s->PageDataGet(8, 3, mode, data, win); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[0], nullptr);
    ASSERT_NE(data[1], nullptr);
    // The test image carries the block number in byte 0 and the page number in byte 2 of a page,
    // so these two bytes identify the page that was sent.
    EXPECT_EQ(data[1][0], 8);
    EXPECT_EQ(data[1][2], 3);
    NoRaise([&] { s->PageDataGet(7, 0, mode, data, win); });
    // Logical 7 is mapped on every socket, so the mode has to go back to one page for all after
    // the per-socket call before it.
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(data[0][0], 7);
}

// ---- 120: boot copies of image block 0 ----

class OmapBoot : public Part2Test {
protected:
    void SetUp() override
    {
        Part2Test::SetUp();
        ImageMake(8);
        // Exactly one block of pages, the smallest work space the scheme accepts; one byte less is
        // refused in the last test.
        rig.host.WorkSpaceSizeSet(kPages * kPageBytes);
    }
};

TEST_F(OmapBoot, BootBlocksGetImageBlockZeroOnEverySocket)
{
    SelectAll();
    Smp({{0, 3, 4}, {4, 7, 4}});
    auto* s = MakeInit<BBMgr_SkipMPF_OMAP>(120);
    EXPECT_EQ(s->m_part_len[0], 3u);  // Length replaced: one reserve block
    EXPECT_EQ(Off(), Cat({{3}, Range(8, 2047)}));
    Scan(*s, {});
    ImagePageInfo win = Window(8);
    const auto& img = rig.host.Image();
    // Block 3 is the reserve block and switched off, but asking for its data still yields the
    // copy.
    for (uint32_t blk : {0u, 1u, 2u, 3u}) {
        for (uint32_t page : {0u, 17u, 63u}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
            uint8_t* data[4] = {};
            NoRaise([&] { s->PageDataGet(blk, page, mode, data, win); });
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int d = 0; d < 4; ++d) {
                ASSERT_NE(data[d], nullptr);
                // All sockets share one pointer although the mode is per socket, so a caller must
                // not treat the four as separate buffers.
                EXPECT_EQ(data[d], data[0]);
            }
            // Main and spare bytes of page `page` of image block 0.
            EXPECT_EQ(std::memcmp(data[0], &img[size_t(page) * kPageBytes], kPageBytes), 0)
                << blk << "/" << page;
        }
    }
    // After partition 1: the image page.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    uint8_t* data[4] = {};
    NoRaise([&] { s->PageDataGet(4, 2, mode, data, win); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(data[0][0], 4);
    EXPECT_EQ(data[0][2], 2);
    // The copy is the host's: the image may change afterwards.
    NoRaise([&] { s->PageDataGet(0, 0, mode, data, win); });
    // Page 0 is the start of the work buffer. The pointer shows that data come from there and not
    // from the image window.
    EXPECT_EQ(data[0], s->m_work_buf);
}

TEST_F(OmapBoot, LengthOfPartitionOneIsIgnored)
{
    for (uint32_t len : {64u, 256u, 100000u}) {
        SelectAll();
        Smp({{0, 3, 1}});
        // Written after Smp() to replace its Length. 100000 pages are 1563 blocks in a span of 4,
        // which the Length check of IDs 66 and 215 would refuse; here the value is replaced by
        // span minus one, 3.
        rig.host.OptionSet("SMP Partition 1 Length", len);
        auto* s = MakeInit<BBMgr_SkipMPF_OMAP>(120);
        EXPECT_EQ(s->m_part_len[0], 3u) << len;
        EXPECT_EQ(Off(), Cat({{3}, Range(4, 2047)})) << len;
    }
}

TEST_F(OmapBoot, WorkSpaceAndImageAreCheckedBeforeTheCopy)
{
    Smp({{0, 3, 4}});
    // One byte short of a block: the size has to be checked before copying, or the copy would run
    // past the end of the work space.
    rig.host.WorkSpaceSizeSet(kPages * kPageBytes - 1);
    auto* s = Make(120);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 545u);
    EXPECT_EQ(e.text, "host work space too small");
    EXPECT_EQ(e.file, "BBMgr_Skip_Partition_OMAP_boot");

    rig.host.WorkSpaceSizeSet(0);  // no work space at all
    s = Make(120);
    e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 545u);

    rig.host.WorkSpaceSizeSet(kPages * kPageBytes);
    // Ten pages where a block has 64. The work space is large enough this time, so the image is
    // what fails, with its own code 552.
    rig.host.ImageSet(std::vector<uint8_t>(kPageBytes * 10, 0xA5));  // shorter than a block
    s = Make(120);
    e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "ImageBufGet Failed");
}

}  // namespace
