// The reserved-area mechanism on a test scheme with three or six control blocks: the areas and
// their checks, control blocks, replacements and translation per socket, the map-table limit, and
// the control pages of the reference line by page size, bus width and host byte-order flag.
#include "ReservedAreaSupport.h"

using namespace gbbmtest;

namespace {

using CB = BBMgr_ReservedArea::ControlBlock;

// Sets the 100-block case up with three control blocks: two at the bottom of the RBA (1948 and
// 1949) and one at the top (2047). The read count expected below leaves them out.
const BBMgr_ReservedArea::Rules kThree =
    BBMgr_ReservedArea::ReferenceRules("TestArea", BBMgr_ReservedArea::WideSmallSpare::AllFF, false);
// Four control blocks come from the bottom of the RBA and two from the top, and `order` fixes
// their logical sequence. With no bad blocks that gives 1948 to 1951 upwards and then 2047, 2046
// downwards, as the "six: none bad" row expects.
const BBMgr_ReservedArea::Rules kSix = {.file = "TestArea",
                                        .bottom = 4,
                                        .top = 2,
                                        .order = {CB::FirstReserved, CB::SecondReserved, CB::FirstUPCB,
                                                  CB::SecondUPCB, CB::FirstLPCB, CB::SecondLPCB},
                                        .mapLimit = 254,
                                        .wideSmall = BBMgr_ReservedArea::WideSmallSpare::MarkedFE,
                                        .maxLargeKind = 6,
                                        .readControlBlocks = true};

// The mechanism alone, with the 512-word plan of three control blocks.
class TestArea : public BBMgr_ReservedArea {
public:
    using BBMgr_ReservedArea::BBMgr_ReservedArea;
    // Static because the pool constructs the object from `params` alone, so the rules cannot be
    // passed in. It must point at the wanted rules before construction and is shared by every
    // TestArea, which is why Build destroys the old manager before changing it.
    static inline const Rules* rules = &kThree;
    const Rules& AreaRules() const override { return *rules; }
    void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                        ImagePageInfo& win) override
    {
        // The 512-word plan is used whatever the page size, so tests with other geometries compare
        // the page buffers directly instead of asking for control pages.
        Plan512(c, block, page, mode, data, win);
    }
    using BBMgr_ReservedArea::PageFinish;
};

class ReservedArea : public GbbmTest {
protected:
    // Order matters: the old manager goes first, then rules and options are set, then the new one
    // is constructed. Initialize is left to the caller, so a test can still erase an option or
    // expect the call to raise. The four values of Areas are UBA start, unlocked start, RBA start
    // and RBA block count.
    TestArea* Build(const BBMgr_ReservedArea::Rules& r, const Areas& a = {})
    {
        Destroy();
        TestArea::rules = &r;
        Options(a);
        NoRaise([&] { mgr = BadBlockMgr::PoolConstruct<TestArea>(&params); });
        return static_cast<TestArea*>(mgr);
    }
    TestArea* Init(const BBMgr_ReservedArea::Rules& r, const Areas& a = {})
    {
        TestArea* t = Build(r, a);
        NoRaise([&] { t->Initialize(); });
        return t;
    }
};

// With an RBA of 100 blocks at 1948 and the UBA at 4, the image has 2048 - 4 - 100 = 1944 data
// blocks. The control blocks follow as logical blocks 1944 to 1946, and the bad-block limit is the
// RBA less its control blocks: 100 - 3 = 97, or 100 - 6 = 94.
TEST_F(ReservedArea, AreasFromTheOptions)
{
    rig.host.SectorEnableSet(1, 1945, false);
    // Logical block 1946 is the last control block. It is switched off before Init so that the
    // check for socket 0 below shows Initialize switching it on.
    rig.host.SectorEnableSet(0, 1946, false);
    auto* s = Init(kThree);
    EXPECT_EQ(Log(), (std::vector<std::string>{"m_usRBAStartNo=1948, m_usRBABlkAmount=100",
                                               "m_usUBAStartNo=4", "m_UnlockedAreaStartBlk=100"}));
    EXPECT_EQ(s->m_blk_bad_max, 97u);
    EXPECT_EQ(s->m_img_data_blks, 2048u - 4 - 100);
    EXPECT_EQ(s->NumBlocksProgGet(), 1947u);
    // Programming covers 1944 + 3 blocks, but reading stops at the data blocks. With kSix, whose
    // `readControlBlocks` is set, both counts are 1944 + 6 = 1950.
    EXPECT_EQ(s->NumBlocksReadGet(), 1944u);
    for (uint32_t b = 1944; b < 1947; ++b) {
        EXPECT_TRUE(rig.host.AppliedProgramSelection()[b]) << b;
        EXPECT_TRUE(rig.host.SectorEnableGet(0, b)) << b;
    }
    auto* six = Init(kSix);
    EXPECT_EQ(six->m_blk_bad_max, 94u);
    EXPECT_EQ(six->NumBlocksProgGet(), 1950u);
    EXPECT_EQ(six->NumBlocksReadGet(), 1950u);
}

// Several rows break more than one rule, so they also pin which check reports first. An RBA of
// 2049 blocks at 0 runs past the device too, yet the block count is what gets named; a UBA at 2048
// is also behind the RBA start, yet the device size is named. The last row needs 4 + 100 = 104
// image blocks and has 100.
TEST_F(ReservedArea, EachCheckWithItsText)
{
    struct Row {
        const char* name;
        Areas a;
        uint32_t imgBlocks;
        const BBMgr_ReservedArea::Rules* rules;
        uint32_t code;
        std::string text;
    };
    const Row rows[] = {
        {"RBA without room for the control blocks",
         {4, 100, 2046, 2},
         2048,
         &kThree,
         553,
         "Invalid setting for \"RBA area: Number of blocks\""},
        {"six control blocks need six",
         {4, 100, 2043, 5},
         2048,
         &kSix,
         553,
         "Invalid setting for \"RBA area: Number of blocks\""},
        {"RBA larger than the device",
         {4, 100, 0, 2049},
         2048,
         &kThree,
         553,
         "Invalid setting for \"RBA area: Number of blocks\""},
        {"image beyond the device", {}, 2049, &kThree, 553, "Image blks exceed device blks"},
        {"UBA beyond the device",
         {2048, 100, 1948, 100},
         2048,
         &kThree,
         553,
         "UBA area exceeds device size."},
        {"RBA beyond the device", {4, 100, 1949, 100}, 2048, &kThree, 553, "RBA area exceeds device size."},
        {"RBA not at the end",
         {4, 100, 1900, 100},
         2048,
         &kThree,
         553,
         "RBA area is not at the end of the device"},
        {"UBA in the RBA", {1950, 1960, 1948, 100}, 2048, &kThree, 553, "UBA start block is in RBA area."},
        {"unlocked area below the UBA",
         {4, 3, 1948, 100},
         2048,
         &kThree,
         553,
         "Start of second partition is below UBA start"},
        {"unlocked area in the RBA",
         {4, 1948, 1948, 100},
         2048,
         &kThree,
         553,
         "Start of second partition overlaps with RBA area"},
        {"image shorter than UBA start + RBA",
         {4, 10, 1948, 100},
         100,
         &kThree,
         553,
         "Invalid setting for \"UBA area: Start block\""},
    };
    for (const Row& r : rows) {
        // The image size has to be in `params` before Build, which constructs the manager from it.
        params.img_blocks = r.imgBlocks;
        TestArea* t = Build(*r.rules, r.a);
        const auto e = Raised([&] { t->Initialize(); });
        EXPECT_EQ(e.code, r.code) << r.name;
        EXPECT_EQ(e.text, r.text) << r.name;
        EXPECT_EQ(e.file, "TestArea") << r.name;
    }
    // The last row left an image of 100 blocks, which would fail the size check in its own right;
    // the loop below needs a missing option to be the sole reason for the error.
    params.img_blocks = 2048;
    for (const char* key :
         {"Unlocked area: Start block", "RBA area: Number of blocks", "RBA area: Start block",
          "UBA area: Start block", "OS: Start block", "OS: Number of blocks"}) {
        TestArea* t = Build(kThree);
        // Erased after construction and before Initialize, so the error shows that Initialize
        // itself looks the option up. Build runs Options again for each key, so that one key at a
        // time is absent.
        rig.host.OptionErase(key);
        const auto e = Raised([&] { t->Initialize(); });
        EXPECT_EQ(e.code, 553u) << key;
        EXPECT_EQ(e.text, std::string("Missing parameter: ") + key);
    }
}

// Per socket: the bad blocks, the control blocks in logical order, the aux word of every listed
// entry, and the device blocks of some logical blocks.
struct ReplaceRow {
    const char* name;
    const BBMgr_ReservedArea::Rules* rules;
    std::vector<uint32_t> bad;
    std::vector<uint32_t> control;
    // Entries stand in list order: locked area, unlocked area, then RBA blocks. A bad block inside
    // the RBA gets no replacement and carries its own number, as 1948 does in the second row.
    std::vector<uint32_t> aux;
    std::vector<std::pair<uint32_t, uint32_t>> translated;  // logical -> device
};

// Locked-area blocks (below 100) take replacements from the top of the RBA downwards, unlocked
// ones from the bottom upwards, each starting next to the control blocks and stepping over bad RBA
// blocks. With 50, 60, 200, 1950 and 2045 bad, 50 takes 2046, 60 skips 2045 and takes 2044, and
// 200 skips 1950 and takes 1951. A bad block below the UBA uses up a replacement too, though no
// logical block leads to it.
TEST_F(ReservedArea, ControlBlocksReplacementsAndTranslationPerSocket)
{
    // UBA 4, unlocked area from 100, RBA 1948 to 2047; logical block b is device block 4 + b.
    const ReplaceRow rows[] = {
        {"no bad blocks", &kThree, {}, {1948, 1949, 2047}, {}, {{0, 4}, {95, 99}, {96, 100}, {1943, 1947}}},
        {"first RBA block bad", &kThree, {1948}, {1949, 1950, 2047}, {1948}, {{0, 4}}},
        {"last block bad", &kThree, {50, 2047}, {1948, 1949, 2046}, {2045, 2047}, {{46, 2045}}},
        {"bad below the UBA, from the top",
         &kThree,
         {2, 60},
         {1948, 1949, 2047},
         {2046, 2045},
         {{56, 2045}, {1, 5}}},
        {"unlocked area from the bottom",
         &kThree,
         {200, 1943},
         {1948, 1949, 2047},
         {1950, 1951},
         {{196, 1950}, {1939, 1951}}},
        {"cursors pass listed blocks",
         &kThree,
         {50, 60, 200, 1950, 2045},
         {1948, 1949, 2047},
         {2046, 2044, 1951, 1950, 2045},
         {{46, 2046}, {56, 2044}, {196, 1951}}},
        {"six: none bad", &kSix, {}, {1948, 1949, 1950, 1951, 2047, 2046}, {}, {{0, 4}}},
        {"six: bad among the first RBA blocks",
         &kSix,
         {50, 300, 1949, 2046},
         {1948, 1950, 1951, 1952, 2047, 2045},
         {2044, 1953, 1949, 2046},
         {{46, 2044}, {296, 1953}}},
    };
    for (const ReplaceRow& r : rows) {
        auto* s = Init(*r.rules);
        // Socket 0 has the row's bad blocks, socket 2 has none, socket 1 has a locked-area block
        // and socket 3 the row's blocks again: equal lists give equal results.
        BadLists bad;
        bad[0] = r.bad;
        // Device block 10 is logical block 6 (4 + 6), which is checked after the loop for sockets
        // 1 and 2.
        bad[1] = {10};
        bad[3] = r.bad;
        ASSERT_FALSE(bbmtest::Scan(*s, bad)) << r.name;
        for (uint32_t d : {0u, 3u}) {
            std::vector<uint32_t> control;
            for (uint32_t c = 0; c < s->ControlBlocks(); ++c) control.push_back(s->ControlBlockGet(c, d));
            EXPECT_EQ(control, r.control) << r.name;
            // The logical blocks behind the image data must translate to the same control blocks
            // that ControlBlockGet reports, in the same order.
            EXPECT_EQ(Map(d, s->m_img_data_blks, s->NumBlocksProgGet() - 1), r.control) << r.name;
            EXPECT_EQ(Aux(d), r.aux) << r.name;
            for (auto [logical, device] : r.translated)
                EXPECT_EQ(Map(d, logical, logical), (std::vector<uint32_t>{device})) << r.name;
        }
        EXPECT_EQ(Map(2, 6, 6), (std::vector<uint32_t>{10})) << r.name;
        // The first free block below the top control blocks: 2046 when one is reserved there, 2045
        // when two are.
        EXPECT_EQ(Map(1, 6, 6), (std::vector<uint32_t>{r.rules->top == 1 ? 2046u : 2045u})) << r.name;
    }
}

TEST_F(ReservedArea, TranslationLimits)
{
    auto* s = Init(kThree);
    ASSERT_FALSE(bbmtest::Scan(*s, {}));
    uint32_t phys[4];
    // Logical blocks end at 1946 (1944 data blocks and three control blocks), so 1947 is the first
    // without a device block.
    auto e = Raised([&] { s->BlockNumTranslate(1947, phys); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_FALSE(e.has_text);
    ImagePageInfo win;
    Mode mode;
    uint8_t* data[4];
    // Block 1946 is still valid, so here it is the page number that is refused; the next call has
    // a valid page and a bad block number.
    e = Raised([&] { s->PageDataGet(1946, 64, mode, data, win); });
    EXPECT_EQ(e.code, 40u);
    e = Raised([&] { s->PageDataGet(1947, 0, mode, data, win); });
    EXPECT_EQ(e.code, 40u);
}

// A map sector has 512 bytes: a 4-byte header and 4 bytes per entry, so (512 - 4) / 4 = 127
// entries fit. The RBA of 200 blocks allows 200 - 3 = 197 bad blocks, which keeps the count limit
// out of the way and lets the map limit decide.
TEST_F(ReservedArea, MapTableTakes127BlocksA128thFailsTheSocket)
{
    // RBA of 200 blocks: up to 197 listed, the map sectors take 127.
    const Areas a{4, 100, 1848, 200};
    auto* s = Init(kThree, a);
    BadLists bad;
    bad[0] = Range(200, 327);  // 128 in the unlocked area
    bad[1] = Range(200, 326);  // 127
    rig.host.EventLogClear();
    // The scan returns false although socket 0 is refused: the job goes on for the other sockets,
    // and the failure appears in the fail reports.
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    EXPECT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x1);
    EXPECT_EQ(int(rig.host.FailReports()[0].op), 6);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 1u);
    EXPECT_NE(std::find(Log().begin(), Log().end(), "Map table is too small for 128 blocks on DUT1 \n"),
              Log().end());
    // The refused socket's map pages stay erased; the served one holds 127 entries, the last one
    // ending at byte 511.
    EXPECT_TRUE(std::all_of(s->m_unlocked_map_page[0], s->m_unlocked_map_page[0] + PageBytes(),
                            [](uint8_t v) { return v == 0xFF; }));
    const uint8_t* m = s->m_unlocked_map_page[1];
    // Entry 126 starts at byte 4 + 4 * 126 = 508 and holds two little-endian words: the bad block,
    // then its replacement counted from the RBA start.
    EXPECT_EQ(m[508] | m[509] << 8, 326);
    EXPECT_EQ(m[510] | m[511] << 8, int(s->m_bb_list[1][126].aux - 1848));
    // Control blocks take 1848 and 1849, so replacements begin at 1850. The last one is 1976,
    // stored in the map as 1976 - 1848 = 128.
    EXPECT_EQ(s->m_bb_list[1][126].aux, 1850u + 126);
}

// Two different limits are at work. When the replacement search runs out of blocks it raises an
// error and ends the job; when a list is longer than `m_blk_bad_max`, only the socket concerned
// fails and the call returns normally.
TEST_F(ReservedArea, CursorsThatMeetStopTheJob)
{
    // RBA 2040 to 2047: UPCBs 2040 and 2041, LPCB 2047, five blocks between them.
    auto* s = Init(kThree, {4, 100, 2040, 8});
    bbmtest::Scan(*s, {});
    // More listed locked-area blocks than the RBA holds between its control blocks; the count
    // limit that normally comes first is lifted for the test.
    s->m_blk_bad_max = 6;
    for (uint32_t k = 0; k < 6; ++k) s->m_bb_list[0][k].block = 10 + k;
    // Entries are written straight into the list, so no earlier check cuts them. Blocks 10 to 14
    // use up 2046 down to 2042, and the sixth finds nothing left.
    s->m_bb_listed[0] = 6;
    const auto e = Raised([&] { s->CalculateReplacementBlks(); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "RBA table overflow");
    // Five entries fit exactly, so this is the boundary just before the overflow.
    s->m_bb_listed[0] = 5;
    NoRaise([&] { s->CalculateReplacementBlks(); });
    EXPECT_EQ(Aux(0), (std::vector<uint32_t>{2046, 2045, 2044, 2043, 2042}));
    // Back to the real limit of 8 - 3 = 5, which the six reported blocks below must exceed.
    s->m_blk_bad_max = 5;

    // A list longer than the RBA can serve fails its socket; the framework's check, which runs
    // first in a scan, normally cuts it before.
    s->NewDevicesNotify();
    for (uint32_t b = 10; b < 16; ++b) s->ReportBadBlock(0x2, b);
    rig.host.EventLogClear();
    rig.host.FailReportsClear();
    // Starts as true so that the false expected below can come from nothing but the call.
    bool stop = true;
    NoRaise([&] { stop = s->CalculateReplacementBlks(); });
    EXPECT_FALSE(stop);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Reserved block array too small, need:6 blocks on DUT2 \n"}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
}

// The pages of one socket with bad blocks in both areas, by geometry.
struct PageRow {
    const char* name;
    Geometry g;
    // Goes to host flag 8. On a 16-bit bus, false means the two bytes of each word are exchanged
    // in the finished pages and true leaves them in order; on an 8-bit bus the pages are never
    // exchanged.
    bool flag8;
};

TEST_F(ReservedArea, ControlPagesBySizeAndBus)
{
    const PageRow rows[] = {
        {"512 words, 8-bit", kSmall8, false},
        {"512 words, 16-bit, exchanged", kSmall16, false},
        {"512 words, 16-bit, host lays the words out", kSmall16, true},
        {"1024 words, 16-bit, exchanged", kLarge16, false},
        {"2048 words, 8-bit", kThisDevice, false},
    };
    for (const PageRow& r : rows) {
        GeometrySet(r.g);
        rig.host.HostFlagSet(8, r.flag8);
        auto* s = Init(kThree);
        BadLists bad;
        // One bad block below the UBA, one in each area and the first RBA block. 1948 pushes the
        // two UPCBs to 1949 and 1950 and appears in neither map, since it is not replaced.
        bad[2] = {2, 200, 1948, 50};
        ASSERT_FALSE(bbmtest::Scan(*s, bad)) << r.name;
        // Control blocks 1949, 1950, 2047; 2 -> 2046, 50 -> 2045, 200 -> 1951, 1948 stays.
        const size_t mainBytes = MainBytes(), spareBytes = PageBytes() - MainBytes();
        const bool wide = r.g.width == 16;
        const bool small = r.g.main == 512;
        struct Want {
            const uint8_t* got;
            Bytes main;
            uint32_t kind, address;
        };
        // The UPCB address counts from the RBA start 1948 even though that block is bad here and
        // the UPCBs sit in 1949 and 1950. Kind and address matter for the 512-word page on an
        // 8-bit bus, where SmallSpare takes them; the other layouts ignore them.
        const Want want[] = {
            {s->m_UPCB_page[2], PcbMain("ULOCKPCH", 1950, mainBytes), 0, 1948 * r.g.pages},
            {s->m_LPCB_page[2], PcbMain("LOCKPCHD", 2047, mainBytes), 2, 2047 * r.g.pages},
            {s->m_unlocked_map_page[2], MapMain({{200, 1951}}, 1948, mainBytes), 3, 1948 * r.g.pages + 2},
            {s->m_locked_map_page[2], MapMain({{2, 2046}, {50, 2045}}, 1948, mainBytes), 4, 0},
        };
        for (const Want& w : want) {
            Bytes spare = small && !wide ? SmallSpare(w.main, w.kind, w.address)
                          : small        ? Bytes(spareBytes, 0xFF)
                                         : LargeSpare(spareBytes);
            Bytes page = Join(w.main, spare);
            // Exchanged after joining, so the spare bytes are swapped together with the main area.
            if (wide && !r.flag8) page = Exchanged(page);
            EXPECT_EQ(At(w.got, PageBytes()), page) << r.name << ", kind " << w.kind;
        }
        // A socket without bad blocks: maps with only their header.
        EXPECT_EQ(At(s->m_locked_map_page[0], 4),
                  wide && !r.flag8 ? (Bytes{0xFC, 0xFE, 0x00, 0x01}) : (Bytes{0xFE, 0xFC, 0x01, 0x00}))
            << r.name;
        EXPECT_EQ(s->m_pages_exchanged, wide && !r.flag8) << r.name;
    }
}

TEST_F(ReservedArea, SizesWithoutALayout)
{
    struct Row {
        Geometry g;
        std::string text;
        // Tells where the error comes up: true for Initialize, false for the scan that follows a
        // successful Initialize.
        bool atInitialize;
    };
    const Row rows[] = {
        {{2048, 64, 256, 8, 8}, "Under development.", false},
        {{2048, 64, 300, 10, 8}, "Not defined spare area.", false},
        {{2048, 64, 1024, 32, 8}, "Not defined spare area.", true},  // 1024 bytes: no 2048-byte plan
        {{2048, 64, 512, 8, 8}, "Not defined spare area.", true},    // the small layout needs 16 bytes
        {{2048, 64, 512, 16, 32}, "Not defined spare area.", true},
    };
    for (const Row& r : rows) {
        GeometrySet(r.g);
        // Without this, a page-size trace left by an earlier row with the same size could satisfy
        // the search below.
        sim::ose::DebugClear();
        TestArea* t = Build(kThree);
        if (r.atInitialize) {
            const auto e = Raised([&] { t->Initialize(); });
            EXPECT_EQ(e.code, 552u) << r.g.main;
            EXPECT_EQ(e.text, r.text) << r.g.main;
        } else {
            NoRaise([&] { t->Initialize(); });
            const auto e = Raised([&] { bbmtest::Scan(*t, {}); });
            EXPECT_EQ(e.code, 552u) << r.g.main;
            EXPECT_EQ(e.text, r.text) << r.g.main;
        }
        if (r.text == "Not defined spare area.") {
            EXPECT_NE(sim::ose::DebugOutput().find("m_page_size = " + std::to_string(r.g.main) + "\n"),
                      std::string::npos);
        }
    }
}

TEST_F(ReservedArea, Plan512HandsOutThePagesPerSocket)
{
    // A large RBA keeps the image short: 16 data blocks, control blocks 16 to 18.
    GeometrySet(kSmall8);
    // 16 data blocks and three control blocks. The image has to reach logical block 18, because
    // pages 2 and 3 of the LPCB block are taken from it.
    ImageMake(19);
    auto* s = Init(kThree, {4, 10, 20, 2028});
    BadLists bad;
    bad[1] = {12};
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    ASSERT_EQ(s->m_img_data_blks, 16u);
    ImagePageInfo win = Window(19);
    const uint32_t c0 = s->m_img_data_blks;
    const uint8_t* ff = s->m_ff_page;
    struct Row {
        uint32_t c, page;
        uint8_t* const* perSocket;  // null: every socket the FF page
    };
    const Row rows[] = {{0, 0, s->m_UPCB_page},
                        {0, 1, s->m_UPCB_page},
                        {0, 2, nullptr},
                        {0, 3, nullptr},
                        {0, 4, s->m_unlocked_map_page},
                        {0, 31, s->m_unlocked_map_page},
                        {1, 0, nullptr},
                        {1, 5, nullptr},
                        {2, 0, s->m_LPCB_page},
                        {2, 1, s->m_LPCB_page},
                        {2, 4, s->m_locked_map_page},
                        {2, 31, s->m_locked_map_page}};
    for (const Row& r : rows) {
        Got g = Page(c0 + r.c, r.page, win);
        EXPECT_EQ(g.mode, Mode::DATA_MODE_PER_DUT) << r.c << "/" << r.page;
        // Compares pointers, not contents: each socket must be handed its own buffer, and blank
        // pages must be the one shared FF page.
        for (uint32_t d = 0; d < 4; ++d)
            EXPECT_EQ(g.data[d], r.perSocket ? r.perSocket[d] : ff) << r.c << "/" << r.page << " DUT " << d;
    }
    // Pages 2 and 3 of the LPCB block are the image's.
    for (uint32_t p : {2u, 3u}) {
        Got g = Page(c0 + 2, p, win);
        EXPECT_EQ(g.mode, Mode::DATA_MODE_ALL_DUTS);
        EXPECT_EQ(Of(g, 0), ImagePageBytes(c0 + 2, p));
    }
    // Image blocks are the image's pages.
    Got g = Page(7, 3, win);
    EXPECT_EQ(g.mode, Mode::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(Of(g, 0), ImagePageBytes(7, 3));
    // Words per page: image blocks without the spare area until Initialize ran; control blocks with.
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 528u);
    // Puts the manager back into its state before Initialize. Image pages then drop from 512 + 16
    // = 528 words to 512, while control pages keep 528 because their spare area is always
    // programmed.
    s->m_prog_spare = 0;
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 512u);
    EXPECT_EQ(s->NumWordsProgPerPageGet(c0, 0), 528u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(c0, 0), 512u);
}

}  // namespace
