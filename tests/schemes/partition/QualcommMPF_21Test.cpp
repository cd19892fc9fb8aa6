// Qualcomm Multiple Partition v2.1 line: "Qualcomm Multiple Partition v2.1" (115), "QMP v2.1
// Enhance" (266) and "NComputing L300 0.4" (182): partition count and image header from the job,
// data-area switching, the walks, block 7, descriptors.
#include "QmpSchemeSupport.h"

namespace qmp_scheme {
namespace {

// Checks the three v2.1 schemes, which take the partition count and the size of an image header
// from the job. V21Keys() writes count, header and partition keys, Init() turns them into blocks
// and switches off what holds no data, and Scan() then builds one table per socket. With a header,
// logical blocks run ahead of device blocks by its size. IDs 115 and 266 share one set of expected
// tables, while ID 182 has its own, since it maps partition 0 one to one and reports a bad block
// 7.
constexpr uint32_t kBlockWords = 64 * (2048 + 64);  // one block of this device with its spare areas

class V21 : public Part1Test {
protected:
    // "QMP Max Partitions" = the partitions given (or n), keys numbered from 0, the header in blocks.
    void V21Keys(const std::vector<Part>& parts, uint32_t headerBlocks = 0, uint32_t n = 0)
    {
        if (n == 0) n = uint32_t(parts.size());
        rig.host.OptionSet("QMP Max Partitions", n);
        // The option counts words, not blocks: one header block is 64 * 2112 = 135168. A value
        // that is no whole number of blocks is refused, as the 2112 row further down shows.
        rig.host.OptionSet("QMP Data Offset", headerBlocks * kBlockWords);
        Keys("QMP", 0, n, parts);
    }
};

TEST_F(V21, TablesPerSocket)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        uint32_t header;
        BadLists bad;
        std::vector<Expect> want;
        std::vector<std::string> lines;
        std::vector<int> masks;
        std::vector<uint32_t> off;
    };
    // In the one-block header row, partition {10, 109, 90} holds its data at logical 11 to 100, so
    // block 10 is switched off together with 101 to 110. The walk still starts at device block 10:
    // index 1 maps logical 11 to 10, while index 0, where 10 is bad, maps it to 11. In the last
    // row the data reach logical 101, beyond End 100; that block stays selected but gets no entry,
    // so every socket fails although none has a bad block.
    const std::vector<Case> cases = {
        {"no header",
         {{0, 99, 90}, {100, 199, 90}, {200, 299, 90}},
         0,
         Bad({3, 4}, {100, 101, 102}),
         {{0, 0, {0, 1, 2, 5, 6}}, {0, 100, Seq(100, 3)}, {1, 100, {103, 104}}, {2, 0, Seq(0, 300)}},
         {},
         {},
         Cat({Range(90, 99), Range(190, 199), Range(290, 2047)})},
        {"one header block: data from Start + 1 to the good blocks from Start",
         {{10, 109, 90}, {110, 209, 90}},
         1,
         Bad({9, 10}, {110}),
         {{0, 11, {11, 12}},
          {0, 100, {100}},
          {1, 11, {10, 11}},
          {1, 111, {111, 112}},
          {2, 111, {110, 111}},
          {3, 10, {kNone}}},
         {},
         {},
         Cat({Range(0, 10), Range(101, 110), Range(201, 2047)})},
        {"the reserve exhausted",
         {{0, 99, 90}},
         0,
         Bad({}, {}, {}, Range(10, 20)),
         {{3, 89, {100}}},
         {"Not enough blocks in partition 0 on DUT1 \n"},
         {0x8},
         Range(90, 2047)},
        {"data pushed past End by the header fails every socket",
         {{10, 100, 91}},
         1,
         Bad(),
         {{0, 11, {10}}, {0, 100, {99, kNone}}},
         {"Not enough blocks in partition 0 on DUT4 \n", "Not enough blocks in partition 0 on DUT3 \n",
          "Not enough blocks in partition 0 on DUT2 \n", "Not enough blocks in partition 0 on DUT1 \n"},
         {0x1, 0x2, 0x4, 0x8},
         Cat({Range(0, 10), Range(102, 2047)})},
    };
    for (int id : {115, 266}) {
        for (const auto& c : cases) {
            const std::string what = std::to_string(id) + ": " + c.what;
            V21Keys(c.parts, c.header);
            // Read before Init() so that the difference covers this row alone. These schemes apply
            // the switching once for the whole job, however many partitions there are.
            const int applies = rig.host.SectorEnableApplyCount();
            BadBlockMgr* s = Init(id);
            ASSERT_NE(s, nullptr) << what;
            EXPECT_EQ(OffBlocks(), c.off) << what;
            EXPECT_EQ(rig.host.SectorEnableApplyCount() - applies, 1) << what;
            // Clears what initialization may have reported, so the lines and masks below come from
            // the scan.
            ReportsClear();
            EXPECT_FALSE(Scan(*s, c.bad)) << what;
            ExpectMaps(c.want, what);
            EXPECT_EQ(Lines(), c.lines) << what;
            EXPECT_EQ(FailMasks(), c.masks) << what;
            // The header arrives in words and must be stored in blocks.
            EXPECT_EQ(dynamic_cast<BBMgr_QmpV21*>(s)->m_data_offset_blocks, c.header);
        }
    }
}

TEST_F(V21, KeysAreNumberedFromZeroUpToTheCount)
{
    V21Keys({{0, 99, 90}, {100, 199, 90}, {200, 299, 90}});
    // Keys numbered 3 are never read, and QMP Partition 16 keys mean nothing here.
    BadBlockMgr* s = Init(115);
    auto* v = dynamic_cast<BBMgr_QmpV21*>(s);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_max_parts, 3u);
    // Index 0 belongs to the key numbered 0, so key number and array index agree here.
    EXPECT_EQ(v->m_part_start[0], 0u);
    EXPECT_EQ(v->m_part_len[2], 90u);
    EXPECT_TRUE(v->IsPartitionUsed(2));
    // The count of 3 bounds the used partitions: indexes 0 to 2.
    EXPECT_FALSE(v->IsPartitionUsed(3));

    // Each row spoils a valid job in one way, either by erasing a key or by overwriting one; an
    // empty name means that step is not taken.
    struct Case {
        const char* erase;
        std::pair<const char*, uint32_t> set;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"QMP Partition 2 End", {"", 0}, "Missing parameter: QMP Partition 2 End"},
        {"QMP Max Partitions", {"", 0}, "Missing parameter: QMP Max Partitions"},
        {"QMP Data Offset", {"", 0}, "Missing parameter: QMP Data Offset"},
        {"", {"QMP Max Partitions", 0}, "Image Error: Number of Partitions set to 0."},
        {"", {"QMP Max Partitions", 2049}, "Invalid setting for \"QMP Max Partitions\""},
        {"", {"QMP Data Offset", 2112}, "This algorithm only supports data beginning at a block offset."},
        {"", {"QMP Partition 1 End", 2049}, "Partition End Address exceeds device size."},
    };
    for (int id : {115, 182}) {
        for (const auto& c : cases) {
            // Writing the full job again undoes what the previous row erased or overwrote.
            V21Keys({{0, 99, 90}, {100, 199, 90}, {200, 299, 90}});
            if (*c.erase != '\0') rig.host.OptionErase(c.erase);
            if (*c.set.first != '\0') rig.host.OptionSet(c.set.first, c.set.second);
            const auto e = InitRaised(id);
            EXPECT_EQ(e.code, 553u) << c.text;
            EXPECT_EQ(e.text, c.text) << id;
            // ID 182 raises the same texts under its own file name, so the name tells the two
            // schemes apart.
            EXPECT_EQ(e.file, id == 115 ? "BBMgr_QualcommMPF_21" : "BBMgr_NC_L300_04");
        }
    }
    // The assertions when the tables are built.
    V21Keys({{0, 2048, 100}});
    // End 2048 is one past the last block, 2047, yet initialization accepts it; only 2049 is
    // refused there. The assertion during the scan is what stops a partition of this size.
    s = Init(115);
    EXPECT_EQ(Raised([&] { Scan(*s, {}); }).text, "assert failed: endPart<m_dev_blocks");
}

TEST_F(V21, RepeatedInitializeReadsThePartitionsAgain)
{
    V21Keys({{0, 99, 90}, {100, 199, 90}});
    BadBlockMgr* s = Init(115);
    auto* v = dynamic_cast<BBMgr_QmpV21*>(s);
    // Kept to show that the second Initialize() goes on using the same descriptor buffer.
    const uint16_t* d = v->m_special_bbmark;
    V21Keys({{0, 99, 90}, {100, 199, 90}, {200, 299, 50}, {300, 399, 50}});
    // Called on the existing object rather than through Init(), because members left over from the
    // first call are the point of this test.
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(v->m_max_parts, 4u);
    EXPECT_EQ(v->m_part_start[3], 300u);
    EXPECT_EQ(v->m_special_bbmark, d);
    Scan(*s, Bad({301}));
    // Partition index 3 exists only since the second call, and its walk already skips the bad
    // block 301.
    EXPECT_EQ(Map(0, 300, 2), (std::vector<uint32_t>{300, 302}));
}

TEST_F(V21, MarkDescriptors)
{
    struct Case {
        int id;
        uint32_t main, spare, width;
        int64_t position;  // -1: option absent
        std::vector<uint32_t> marked;
        uint16_t code;
    };
    // A given position is added to the default mark, which is entry 0 on larger pages and entry 5
    // on 512-byte pages. On the 16-bit device ID 115 halves it, so 10 marks entry 5 and 62 marks
    // entry 31, the last spare word; ID 182 takes 10 as it is.
    const std::vector<Case> cases = {
        {115, 2048, 64, 8, -1, {0}, 3},
        {182, 2048, 64, 8, 7, {0, 7}, 3},
        {115, 512, 16, 8, -1, {5}, 3},  // 512-byte pages: the default position is 5
        {266, 512, 16, 8, 0, {0, 5}, 3},
        {115, 1024, 32, 16, 10, {0, 5}, 1},  // a byte position, halved into a word index
        {182, 1024, 32, 16, 10, {0, 10}, 1},
        {115, 1024, 32, 16, 62, {0, 31}, 1},
    };
    for (const auto& c : cases) {
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        if (c.position >= 0)
            rig.host.OptionSet("BB Mark position", uint32_t(c.position));
        else
            rig.host.OptionErase("BB Mark position");
        // An option from the previous row would otherwise survive and hide the default position.
        V21Keys({{0, 99, 90}});
        BadBlockMgr* s = Init(c.id);
        ASSERT_TRUE(s->HasSpecialBBmark());
        const uint16_t* d = s->GetSpecialBBmark();
        std::vector<uint16_t> want(64, 0);
        for (uint32_t p : c.marked) want[p] = c.code;
        // The last of the 64 entries closes the descriptor whatever the spare size, so 16-byte
        // spare areas get 64 entries too.
        want[63] = 15;
        EXPECT_EQ(std::vector<uint16_t>(d, d + 64), want) << c.id << " position " << c.position;
    }
}

TEST_F(V21, MarkPositionFromTheJobStaysInsideTheSpareAreaAndTheDescriptor)
{
    struct Case {
        uint32_t main, spare, width, position;
    };
    // Position 63 would hit the end entry and 16 is one past a 16-byte spare area. On the 16-bit
    // row 64 is halved to 32, one past the last spare word, 31; 62 in the test above is the
    // highest that fits there.
    for (Case c : {Case{2048, 64, 8, 63}, Case{2048, 64, 8, 0xFFFFFFFFu}, Case{512, 16, 8, 16},
                   Case{1024, 32, 16, 64}}) {
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        rig.host.OptionSet("BB Mark position", c.position);
        V21Keys({{0, 99, 90}});
        const auto e = InitRaised(115);
        EXPECT_EQ(e.code, 553u) << c.position;
        EXPECT_EQ(e.text, "Invalid setting for \"BB Mark position\"") << c.position;
        EXPECT_FALSE(mgr->HasSpecialBBmark());
    }
    params.main_words = 512;
    params.width_bits = 32;
    // Without the position option only the bus width can be the cause of the error.
    rig.host.OptionErase("BB Mark position");
    V21Keys({{0, 99, 90}});
    EXPECT_EQ(InitRaised(115).text, "device data width specified niether 16 nor 8!?");
}

// ---- NComputing L300 0.4 ----

TEST_F(V21, L300TablesPerSocket)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        uint32_t header;
        BadLists bad;
        std::vector<Expect> want;
        std::vector<std::string> lines;
        std::vector<int> masks;
    };
    // In the header row, partition 0 keeps a fixed shift of one: logical 5 goes to device block 4,
    // logical 6 would go to 5 and is left open on index 1, where 5 is bad, and logical 7 goes to
    // 6. Partition 1 starts its walk one block below Start, at 19. On index 0 that block is bad,
    // so logical 20 lands on 20, and after the bad block 50, logical 50 lands on 51. In the
    // exhausted row three bad blocks leave 7 good ones for 8 data blocks.
    const std::vector<Case> cases = {
        {"partition 0 one to one, End included; a bad block there is a hole",
         {{0, 9, 10}, {10, 109, 90}},
         0,
         Bad({3}, {}, {12}),
         {{0, 0, {0, 1, 2, kNone, 4, 5, 6, 7, 8, 9}}, {0, 10, Seq(10, 5)}, {2, 10, {10, 11, 13}}},
         {},
         {}},
        {"one header block: partition 0 shifted, the walk skips every listed block it meets",
         {{0, 19, 19}, {20, 119, 90}},
         1,
         Bad({19, 50}, {5}),
         {{0, 0, {kNone, 0, 1, 2}},
          {0, 19, {18}},
          {0, 20, {20, 21}},  // the bad block just below Start is passed as well
          {0, 49, {49, 51, 52}},
          {1, 5, {4, kNone, 6, 7}},
          {1, 21, {20, 21}}},
         {},
         {}},
        {"block 7 bad: once per used partition after the first",
         {{0, 9, 10}, {10, 109, 90}, {110, 209, 90}},
         0,
         Bad({}, {7}),
         {{1, 0, {0, 1, 2, 3, 4, 5, 6, kNone, 8, 9}}},
         {"Block#7 is bad on DUT3 \n", "Block#7 is bad on DUT3 \n"},
         {0x2, 0x2}},
        {"the reserve of a later partition exhausted",
         {{0, 9, 10}, {10, 19, 8}},
         0,
         Bad({}, {}, {}, {10, 11, 12}),
         {{3, 10, {13, 14}}},
         {"Not enough blocks in partition 1 on DUT1 \n"},
         {0x8}},
        {"partition 0 unused",
         {kUnusedPart, {10, 109, 90}},
         0,
         Bad({3}),
         {{0, 0, {kNone, kNone}}, {0, 10, {10}}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        V21Keys(c.parts, c.header);
        BadBlockMgr* s = Init(182);
        ASSERT_NE(s, nullptr) << c.what;
        ReportsClear();
        EXPECT_FALSE(Scan(*s, c.bad)) << c.what;
        ExpectMaps(c.want, c.what);
        EXPECT_EQ(Lines(), c.lines) << c.what;
        EXPECT_EQ(FailMasks(), c.masks) << c.what;
    }
}

TEST_F(V21, L300HoleInPartitionZeroLeavesThatSocketOut)
{
    V21Keys({{0, 9, 10}, {10, 109, 90}});
    BadBlockMgr* s = Init(182);
    Scan(*s, Bad({3}));
    EXPECT_TRUE(rig.host.SectorEnableGet(1, 3));  // a data block: the engine asks for it
    uint32_t phys[4] = {};
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[0], 3u);  // the bad block itself stands in; nothing is sent to it
    EXPECT_EQ(phys[1], 3u);
    ImagePageInfo win = Window(3);
    // Starts with the opposite mode, so the check below proves that the call changed it. One
    // socket without data is enough to need separate pointers.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    uint8_t* data[4] = {};
    s->PageDataGet(3, 5, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Only the socket with the hole is left out; the others still get page 5 of the block.
    EXPECT_EQ(data[0], nullptr);
    EXPECT_EQ(data[1], PageIn(5));
    EXPECT_EQ(data[3], PageIn(5));
}

TEST_F(V21, DestructorLines)
{
    for (int id : {115, 266, 182}) {
        V21Keys({{0, 99, 90}});
        Init(id);
        // IDs 115 and 266 print the same class line. ID 182 prints only its own before the common
        // tail.
        EXPECT_EQ(DtorLines(),
                  std::string(id == 182 ? "BBMgr_NC_L300_04: dtor\n" : "BBMgr_QualcommMPF_21: dtor\n") +
                      kQualcommTail)
            << id;
    }
}

}  // namespace
}  // namespace qmp_scheme
