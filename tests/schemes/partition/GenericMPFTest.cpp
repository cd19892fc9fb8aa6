// Generic Multiple Partition schemes: "Generic Multiple Partition" (116), "X-Loader Skip" (114)
// and "NFC MPF" (129): partitions, data-only switching, tables, the short and the 64-entry mark
// descriptors, and sockets without a device block for a logical block.
#include "QmpSchemeSupport.h"
#include "schemes/partition/BBMgr_GenericMPF.h"

namespace qmp_scheme {
namespace {

// The three schemes share the partition code, so most checks run for each ID. Where 129 differs is
// in the mark descriptor: its length, when it is built and when it is handed out.
constexpr int kGenericIds[] = {116, 114, 129};

class Generic : public Part1Test {};

// A logical block has the number of its device block without bad blocks, so a partition's data
// starts at its own start block. Parts are start, end and length: {0, 99, 90} holds 90 data blocks
// and keeps 10 in reserve.
TEST_F(Generic, TablesPerSocket)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        BadLists bad;
        std::vector<Expect> want;
        std::vector<std::string> lines;
        std::vector<int> masks;
    };
    // In the first row, bad blocks 3 and 4 shift logical 3 to 5 and logical 99 to 101, past the
    // partition end. That is no failure, as only the 90 data blocks have to fit: 89 goes to 91. In
    // the second row, 10 bad blocks put logical 89 at 99, the last block, and 11 put it at 100,
    // which fails the socket.
    const std::vector<Case> cases = {
        {"bad blocks move only their own partition",
         {{0, 99, 90}, {100, 199, 90}},
         Bad({3, 4, 150}, {100, 101, 102}),
         {{0, 0, Cat({Seq(0, 3), Seq(5, 87), Seq(92, 10)})},
          {0, 149, {149, 151, 152}},
          {1, 0, Seq(0, 100)},
          {1, 100, {103, 104, 105}},
          {2, 0, Seq(0, 200)},
          {3, 199, {199, kNone, kNone}}},
         {},
         {}},
        {"one bad block more than the reserve fails only that socket",
         {{0, 99, 90}},
         Bad(Range(10, 19), Range(10, 20)),
         {{0, 89, {99}}, {1, 89, {100}}, {2, 89, {89}}},
         {"Not enough blocks in partition 0 on DUT3 \n"},
         {0x2}},
        {"a partition at the device end has no block beyond it",
         {{1948, 2047, 100}},
         Bad({}, {}, {2000}),
         {{2, 1998, {1998, 1999, 2001}}, {2, 2046, {2047, kNone}}, {0, 2047, {2047}}},
         {"Not enough blocks in partition 0 on DUT2 \n"},
         {0x4}},
        {"data longer than the partition fails every socket",
         {{0, 9, 12}, {20, 29, 5}},
         Bad(),
         {{0, 0, Seq(0, 10)}, {0, 10, {kNone, kNone}}},
         {"Not enough blocks in partition 0 on DUT4 \n", "Not enough blocks in partition 0 on DUT3 \n",
          "Not enough blocks in partition 0 on DUT2 \n", "Not enough blocks in partition 0 on DUT1 \n"},
         {0x1, 0x2, 0x4, 0x8}},
    };
    for (int id : kGenericIds) {
        for (const auto& c : cases) {
            const std::string what = std::to_string(id) + ": " + c.what;
            // The keys have to be set before Init, which reads the partitions from them.
            QmpKeys(c.parts);
            BadBlockMgr* s = Init(id);
            ASSERT_NE(s, nullptr);
            // Cleared between Init and the scan, so that the lines and masks compared below come
            // from this scan alone.
            ReportsClear();
            EXPECT_FALSE(Scan(*s, c.bad)) << what;
            ExpectMaps(c.want, what);
            EXPECT_EQ(Lines(), c.lines) << what;
            // One mask per report, by DUT index: when all four sockets fail, there are four
            // reports with one bit each, not one report with 0xF.
            EXPECT_EQ(FailMasks(), c.masks) << what;
            // The counts cover the whole device whatever the partitions are, since logical numbers
            // are device numbers. What is really programmed is narrowed by the block selection
            // instead.
            EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
            EXPECT_EQ(s->NumBlocksReadGet(), 2048u);
        }
    }
}

// Start and length decide what stays on, and reserve blocks are switched off: {100, 199, 50} keeps
// 100..149.
TEST_F(Generic, OnlyTheDataBlocksStayInTheJob)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::vector<uint32_t> off;
    };
    // This scheme is tolerant about the layout: overlapping data (0..9 and 5..14) gives the union
    // 0..14, an unused slot does not end the list, and the order is free. A start of 2048 with
    // length 0 is accepted and adds nothing.
    const std::vector<Case> cases = {
        {"overlapping partitions", {{0, 19, 10}, {5, 30, 10}}, Range(15, 2047)},
        {"gaps and reserves",
         {{100, 199, 50}, {300, 399, 100}},
         Cat({Range(0, 99), Range(150, 299), Range(400, 2047)})},
        {"first partition unused", {kUnusedPart, {100, 199, 50}}, Cat({Range(0, 99), Range(150, 2047)})},
        {"partitions out of order", {{300, 399, 100}, {0, 99, 90}}, Cat({Range(90, 299), Range(400, 2047)})},
        {"Start at the device end", {{0, 9, 10}, {2048, 2047, 0}}, Range(10, 2047)},
        {"no partition", {}, Range(0, 2047)},
    };
    for (const auto& c : cases) {
        QmpKeys(c.parts);
        // The host's counter runs on through the cases, so it is read before Init and compared
        // with its value after it.
        const int applies = rig.host.SectorEnableApplyCount();
        Init(116);
        EXPECT_EQ(OffBlocks(), c.off) << c.what;
        EXPECT_EQ(rig.host.SectorEnableApplyCount(), applies) << c.what;  // the selection is never applied
        // Sectors from 2048 up lie behind the device's blocks and must keep their selection, even
        // with no partition at all.
        for (uint32_t sector = 2048; sector < sim::host::SimHost::kNumSectors; ++sector)
            ASSERT_TRUE(rig.host.SectorEnableGet(1, sector)) << c.what << ": OTP sector " << sector;
    }
}

// Bad keys are refused in Initialize with error 553, before a scan takes place.
TEST_F(Generic, InvalidPartitionsAreRefused)
{
    struct Case {
        std::vector<Part> parts;
        const char* text;
    };
    // The limits are the device's 2048 blocks. Start may be 2048 but not 2049, start plus length
    // may not pass the end (2000 + 49 = 2049), and End may be 2047 at most, as it is the last
    // block itself and not one past it.
    const std::vector<Case> cases = {
        {{{0, 9, 10}, {2049, 2047, 0}}, "Partition Start Address is invalid value."},
        {{{0x80000000u, 100, 0}}, "Partition Start Address is invalid value."},
        {{{2000, 2047, 49}}, "Partition Length is invalid value."},
        {{{0, 2049, 10}}, "Partition End Address exceeds device size."},
        {{{0, 2048, 100}}, "Partition End Address exceeds device size."},  // at the device end
    };
    for (int id : kGenericIds) {
        for (const auto& c : cases) {
            QmpKeys(c.parts);
            const auto e = InitRaised(id);
            EXPECT_EQ(e.code, 553u) << id;
            EXPECT_EQ(e.text, c.text) << id;
            EXPECT_EQ(e.file, "BBMgr_GenericMPF") << id;
        }
        QmpKeys({{0, 99, 90}});
        // Only partition 0 is in use here, yet a missing key of slot 7 is an error: unused slots
        // need their keys too.
        rig.host.OptionErase("QMP Partition 7 Length");
        EXPECT_EQ(InitRaised(id).text, "Missing parameter: QMP Partition 7 Length");
    }
    // The last device block is the highest End.
    QmpKeys({{0, 2047, 100}});
    BadBlockMgr* s = Init(116);
    NoRaise([&] { Scan(*s, {}); });
}

// Bus width selects the value of the marks, 3 on 8 bits and 1 on 16 bits, and 15 follows the last
// one. IDs 116 and 114 use the same short form, while 129 has 64 entries.
TEST_F(Generic, MarkDescriptors)
{
    struct Case {
        int id;
        uint32_t main, spare, width;
        bool handedOut;
        std::vector<uint16_t> want;  // entries from 0
    };
    std::vector<uint16_t> nfc8(64, 0);
    nfc8[0] = 3, nfc8[53] = 3, nfc8[54] = 15;
    std::vector<uint16_t> nfc16(64, 0);
    nfc16[0] = 1, nfc16[5] = 1, nfc16[6] = 15;
    // The sizes are in words of the bus width, so 512 x 8 and 256 x 16 are both 512-byte pages.
    // For those, 116 hands the descriptor out, and for 2048-byte pages both 116 and 114 do not. ID
    // 129 does so for either size.
    const std::vector<Case> cases = {
        {116, 2048, 64, 8, false, {3, 0, 0, 0, 0, 3, 15, 0, 0}},
        {114, 2048, 64, 8, false, {3, 0, 0, 0, 0, 3, 15, 0, 0}},
        {116, 512, 16, 8, true, {3, 0, 0, 0, 0, 3, 15, 0, 0}},
        {116, 256, 8, 16, true, {1, 0, 0, 0, 0, 1, 15, 0, 0}},
        {114, 1024, 32, 16, false, {1, 0, 0, 0, 0, 1, 15, 0, 0}},
        {129, 2048, 64, 8, true, nfc8},
        {129, 512, 16, 8, true, nfc8},
        {129, 1024, 32, 16, true, nfc16},
    };
    for (const auto& c : cases) {
        // The page geometry is set before Init because the descriptor is built from it while the
        // manager is set up.
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        QmpKeys({{0, 99, 90}});
        BadBlockMgr* s = Init(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->HasSpecialBBmark(), c.handedOut) << c.id << "/" << c.main;
        // The short descriptor is built even when it is not handed out, so it is read from the
        // member. For 129 the getter is used, as it is handed out in each case.
        const uint16_t* d =
            c.id == 129 ? s->GetSpecialBBmark() : dynamic_cast<BBMgr_QmpCopy*>(s)->m_special_bbmark;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(d, d + c.want.size()), c.want) << c.id << "/" << c.main;
        EXPECT_EQ(s->FillBadBlocksWithZeros(), c.id == 129 ? 1 : 0);
    }
}

// The width is checked where the descriptor is built, in Initialize for 116 and in the constructor
// for 129.
TEST_F(Generic, UnsupportedBusWidth)
{
    params.main_words = 512;
    params.width_bits = 32;
    QmpKeys({{0, 99, 90}});
    auto e = InitRaised(116);
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
    // NFC MPF builds its own descriptor in the constructor, so it refuses already there.
    Destroy();
    rig.host.OptionSet("Bad block handling type", 129);
    // The error leaves Construct before its result can be assigned, so mgr stays null and there is
    // no half-built manager to destroy.
    e = Raised([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(e.file, "BBMgr_NFC_ECC_Multiple_Partition");
    EXPECT_EQ(mgr, nullptr);
}

// The partition has no reserve, so one bad block at 2000 moves logical 2046 to 2047 on that socket
// and leaves logical 2047 without a block.
TEST_F(Generic, SocketsWithoutADeviceBlockAreLeftOutOfThePageData)
{
    QmpKeys({{1948, 2047, 100}});
    BadBlockMgr* s = Init(116);
    BadLists bad;
    bad[2] = {2000};
    Scan(*s, bad);
    // Logical block 2047 has a device block on every socket but DUT index 2.
    uint32_t phys[4] = {};
    // For a socket without a block the translation returns the logical number itself, here 2047.
    // The table still says kNone, and the page data functions go by that to leave the socket out.
    s->BlockNumTranslate(2047, phys);
    EXPECT_EQ(phys[0], 2047u);
    EXPECT_EQ(phys[2], 2047u);  // a stand-in inside the device: the engine never sees 0xFFFFFFFF
    EXPECT_EQ(Map(2, 2047, 1), (std::vector<uint32_t>{kNone}));
    ImagePageInfo win = Window(2047);
    // The mode starts as ALL_DUTS, so PER_DUT below must have been written by the call.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    uint8_t* data[4] = {};
    NoRaise([&] { s->PageDataGet(2047, 3, mode, data, win); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[0], PageIn(3));
    EXPECT_EQ(data[1], PageIn(3));
    EXPECT_EQ(data[2], nullptr);
    EXPECT_EQ(data[3], PageIn(3));
    uint8_t* read = nullptr;
    // A read has one buffer for all sockets, so it gives null as soon as one active socket has no
    // block there. With that socket out of the job, by failure or by ActiveSet, the page is
    // returned again.
    s->PageDataGetRead(2047, 3, read, win);
    EXPECT_EQ(read, PageIn(3));  // the failed socket has left the job
    ReportsClear();              // back in the job: it is read and has no block there
    s->PageDataGetRead(2047, 3, read, win);
    EXPECT_EQ(read, nullptr);
    ActiveSet(0x1);
    s->PageDataGetRead(2047, 3, read, win);
    EXPECT_EQ(read, PageIn(3));
    ActiveSet(0xF);

    // A logical block outside every partition: no socket has data, and the window is not touched.
    s->BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[3], 100u);
    // The window is left empty on purpose: a block outside the partitions must be answered without
    // looking into it. The mode must also go back from PER_DUT to ALL_DUTS, with four null
    // pointers.
    ImagePageInfo empty;
    NoRaise([&] { s->PageDataGet(100, 0, mode, data, empty); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    for (auto* p : data) EXPECT_EQ(p, nullptr);

    // A block every socket maps: one buffer for all.
    win = Window(1990);
    // Logical block 1990 lies before the bad block 2000, so index 2 maps it like the others.
    s->PageDataGet(1990, 0, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(data[2], PageIn(0));
}

// A second Initialize must refill the buffers it has and not allocate new ones, or pointers taken
// earlier would go stale and the buffer count would grow. The partition values are read afresh:
// the end moves from 99 to 199.
TEST_F(Generic, RepeatedInitializeKeepsTablesAndDescriptor)
{
    QmpKeys({{0, 99, 90}});
    BadBlockMgr* s = Init(116);
    auto* g = dynamic_cast<BBMgr_GenericMPF*>(s);
    ASSERT_NE(g, nullptr);
    const uint16_t* d = g->m_special_bbmark;
    uint32_t* t0 = g->m_block_map[0];
    QmpKeys({{0, 199, 190}});
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(g->m_special_bbmark, d);
    EXPECT_EQ(g->m_block_map[0], t0);
    EXPECT_EQ(g->m_part_end[0], 199u);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 10u);  // lists, scratch, four tables, descriptor
    EXPECT_TRUE(g->IsPartitionUsed(0));
    EXPECT_FALSE(g->IsPartitionUsed(1));
}

// Each ID must end with the same lines, so a class derived from the generic one adds no line of
// its own.
TEST_F(Generic, DestructorLines)
{
    for (int id : kGenericIds) {
        QmpKeys({{0, 99, 90}});
        Init(id);
        EXPECT_EQ(DtorLines(), std::string("BBMgr_GenericMPF: dtor\n") + kQualcommTail) << id;
    }
}

}  // namespace
}  // namespace qmp_scheme
