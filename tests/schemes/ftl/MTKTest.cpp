// "MTK File Trans format" (ID 99): device block per logical block per socket, sector selection,
// the generated pages byte for byte, the socket failures and the option and image errors.
#include <cstring>
#include <map>

#include "MtkSupport.h"
#include "schemes/ftl/BBMgr_MTK.h"
#include "sim/ose/OseSim.h"

using namespace mtktest;

namespace {

// The image page with the normal spare layout computed over its (changed) main bytes.
void NormalLayout(Bytes& p)
{
    // Each 512-byte sector gets a 4-byte code in spare bytes 44 to 59, so sector 3 is coded at
    // 2048 + 56. The codes come from the main bytes as they stand, so a caller must finish
    // changing those first.
    for (int i = 0; i < 4; ++i) {
        const Bytes e = Ecc(&p[size_t(512 * i)]);
        std::memcpy(&p[size_t(2048 + 44 + 4 * i)], e.data(), 4);
    }
    // Checksum is handed the spare area, so this step follows the codes just stored there. The
    // result fills the upper half of the word at spare byte 60, and the lower half keeps the two
    // bytes the page already had.
    SetLE32(&p[2048 + 60], (LE32(&p[2048 + 60]) & 0xFFFFu) | Checksum(&p[2048]) << 16);
}

// One row of the placement table. Sockets are counted by index 0 to 3 in the block lists, while
// the log says DUT 4 - index and a reported mask is 1 << index. A failure of index 3 therefore
// reads "DUT1" and mask 8.
struct PlaceCase {
    const char* name;
    std::vector<Part> parts;
    std::vector<uint32_t> numbers;  // the logical-number list
    BadLists bad;
    std::map<uint32_t, Phys> expect;  // logical block -> device block per socket
    std::vector<std::string> log;     // event-log lines, in order
    std::vector<uint8_t> failed;      // masks reported
};

// Shared by the tests of this scheme that need options plus an image. The file system must be the
// last partition passed to Setup whenever numbers are given, because the position of the list
// block is worked out from that entry.
class FileTrans : public MtkTest {
protected:
    // Options, and an image whose list block holds the numbers (none: no image).
    void Setup(const std::vector<Part>& parts, const std::vector<uint32_t>& numbers)
    {
        Parts(99, parts);
        const Part& fs = parts.back();
        // The image holds the logical blocks first, then one pattern block per 256-block region,
        // then the list. With start 10, 4 logical blocks and one region, the list lies at 10 + 4 +
        // 1 = 15.
        if (!numbers.empty()) ListImage(fs.start + fs.flag + fs.size / 256, numbers);
    }
};

// Two rules meet here. A code block moves up by one for each bad block it has to pass. In a
// region, the first good block takes the pattern and the good blocks after it take the listed
// numbers in order. A logical block with no place on a socket translates to 2047, the last device
// block.
TEST_F(FileTrans, PlacesCodeAndFileSystemBlocksPerSocket)
{
    // With F = 10, region 0 covers device blocks 10 to 265 and region 1 starts at 266. In the
    // second case, index 2 has 10 and 12 bad: the pattern goes to 11 and the first slot is 13.
    // Index 3 has 300 bad, which lies outside the region and shifts nothing. In the overflow
    // cases, two bad code blocks move logical 7 to 9, still below F, and a third moves it to 10,
    // which is F itself.
    std::vector<PlaceCase> cases = {
        {"no bad blocks: code 1:1, pattern block first in the region, slots after it",
         Basic(),
         {0, 1, 2, 3},
         {},
         {{0, {0, 0, 0, 0}},
          {7, {7, 7, 7, 7}},
          {10, {11, 11, 11, 11}},
          {13, {14, 14, 14, 14}},
          {14, {10, 10, 10, 10}},
          {15, {2047, 2047, 2047, 2047}}},
         {},
         {}},
        {"per-socket bad blocks in the code area and in the region",
         Basic(),
         {0, 1, 2, 3},
         {{{}, {2}, {10, 12}, {11, 300}}},
         {{1, {1, 1, 1, 1}},
          {2, {2, 3, 2, 2}},
          {7, {7, 8, 7, 7}},
          {10, {11, 11, 13, 12}},
          {11, {12, 12, 14, 13}},
          {13, {14, 14, 16, 15}},
          {14, {10, 10, 11, 10}}},
         {},
         {}},
        {"code overflow with exactly the gap's number of bad blocks passes",
         Basic(),
         {0, 1, 2, 3},
         {{{1, 2}, {}, {}, {}}},
         {{7, {9, 7, 7, 7}}, {10, {11, 11, 11, 11}}},
         {},
         {}},
        {"one more code bad block reaches F: the socket fails and gets no file-system mapping",
         Basic(),
         {0, 1, 2, 3},
         {{{}, {}, {}, {1, 2, 3}}},
         {{7, {7, 7, 7, 10}}, {10, {11, 11, 11, 2047}}, {14, {10, 10, 10, 2047}}},
         {"Not enough blocks in partition 3 on DUT1 \n"},
         {8}},
        {"numbers in one region take its slots in list order; a gap in the numbers does not",
         Basic(),
         {0, 5, 100, 243},
         {},
         {{10, {11, 11, 11, 11}}, {11, {12, 12, 12, 12}}, {13, {14, 14, 14, 14}}},
         {},
         {}},
        {"two bad blocks in region 0 send numbers 242 and 243 to region 1",
         Basic(4, 512),
         {0, 241, 242, 243},
         {{{20, 30}, {}, {}, {}}},
         {{10, {11, 11, 11, 11}},
          {11, {12, 12, 12, 12}},
          {12, {267, 12 + 1, 13, 13}},
          {13, {268, 14, 14, 14}},
          {14, {10, 10, 10, 10}},
          {15, {266, 266, 266, 266}}},
         {},
         {}},
        {"no logical file-system blocks: every region still gets its pattern block",
         Basic(0, 512),
         {},
         {{{}, {10}, {}, {266, 267}}},
         {{10, {10, 11, 10, 10}}, {11, {266, 266, 266, 268}}, {12, {2047, 2047, 2047, 2047}}},
         {},
         {}},
        {"a number at or beyond the socket's capacity fails that socket",
         Basic(4, 256),
         {0, 1, 2, 243},
         {{{}, {20}, {}, {}}},
         {{13, {14, 2047, 14, 14}}},
         {"Found too many bad blocks in FS area: 1, on DUT3, max allowed is 240 \n"},
         {2}},
    };
    // A region offers 244 numbers less its bad blocks. With 20 and 30 bad, region 0 serves numbers
    // 0 to 241, so 242 and 243 take slots 267 and 268, after the pattern at 266. In the last case
    // one bad block leaves 243 numbers, 0 to 242, so number 243 fails the socket although one bad
    // block is far below the 240 named in the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Setup(c.parts, c.numbers);
        Init<BBMgr_MTK>(99);
        // The expected result is false for the failing cases too: a failed socket shows in the log
        // and the fail reports, not in this return value.
        EXPECT_FALSE(ScanFresh(c.bad));
        for (const auto& [logical, want] : c.expect)
            EXPECT_EQ(Translate(logical), want) << "logical " << logical;
        std::vector<std::string> fsLog;
        // Other log lines may be present, so the comparison keeps just the two placement messages,
        // in the order they were logged.
        for (const auto& l : Log())
            if (l.rfind("Not enough", 0) == 0 || l.rfind("Found too many", 0) == 0) fsLog.push_back(l);
        EXPECT_EQ(fsLog, c.log);
        std::vector<uint8_t> masks;
        for (const auto& r : rig.host.FailReports()) {
            EXPECT_EQ(r.op, AlgorithmTypes::DEV_OP_E(6));
            EXPECT_EQ(r.data, 1);
            masks.push_back(r.mask);
        }
        EXPECT_EQ(masks, c.failed);
        Destroy();
        // A socket that failed in this case must be enabled again, or the next case would start
        // without it.
        rig.host.SocketStatusInit(SKT_ENABLE);
    }
}

TEST_F(FileTrans, SelectsCodeStartsPatternImagesAndSwitchesGapAndListOff)
{
    Setup(Basic(), {0, 1, 2, 3});
    Init(99);
    // Blocks 10 to 13 (logical) and 14 (pattern) stay in the job, so the list jumps from 9 to 15.
    // Its length is the 2 gap blocks plus 2048 - 15 = 2033 more.
    const auto off = OffBlocks();
    ASSERT_GE(off.size(), 3u);
    EXPECT_EQ(off[0], 8u);  // the gap after the last code partition, to F
    EXPECT_EQ(off[1], 9u);
    EXPECT_EQ(off[2], 15u);  // the list block and everything after it
    EXPECT_EQ(off.size(), 2u + (2048u - 15u));
    const std::string trace = sim::ose::DebugOutput();
    EXPECT_NE(trace.find("m_region_num = 1, m_logical_blk_num = 4, m_Codepart_num = 3\n"), std::string::npos);
    EXPECT_NE(trace.find("nBlk = 8, m_FS_Start = 10\n"), std::string::npos);
    EXPECT_NE(trace.find("nBlk = 15, m_dev_blocks = 2048\n"), std::string::npos);
}

TEST_F(FileTrans, FileSystemAtIndexZeroSwitchesOffTheBlocksBeforeIt)
{
    // The file system starts at 6 with two logical blocks: 6 and 7 are data, 8 is the pattern
    // image and 9 the list. Blocks 0 to 5 belong to no partition and are switched off, and 9
    // follows them in the list.
    Parts(99, {{6, 256, 0, 2, 0}});
    ListImage(6 + 2 + 1, {0, 1});
    Init(99);
    const auto off = OffBlocks();
    ASSERT_GE(off.size(), 6u);
    for (uint32_t b = 0; b < 6; ++b) EXPECT_EQ(off[b], b);
    EXPECT_EQ(off[6], 9u);
    EXPECT_EQ(Scheme()->m_Codepart_num, 0u);
}

TEST_F(FileTrans, WithoutFileSystemEveryBlockIsCodeAndNothingIsSwitchedOff)
{
    // A start of kNone means no file system. The code area then runs to the device end, which is
    // why m_FS_Start is 2048 and one bad block at 5 simply moves logical 1967 to 1968.
    Parts(99, {{0, 3, 1, 0, 0}, {3, 2, 1, 0, 0}, {kNone, 256, 0, 4, 0}});
    Init(99);
    EXPECT_TRUE(OffBlocks().empty());
    MtkRegionScheme* m = Scheme();
    EXPECT_EQ(m->m_fs_used, 0);
    EXPECT_EQ(m->m_FS_Start, 2048u);
    EXPECT_EQ(m->m_region_num, 0u);
    EXPECT_EQ(m->m_logical_blk_num, 0u);
    EXPECT_EQ(m->m_Codepart_num, 2u);
    EXPECT_FALSE(ScanFresh({{{5}, {}, {}, {}}}));
    EXPECT_EQ(Translate(1967), (Phys{1968, 1967, 1967, 1967}));
}

TEST_F(FileTrans, BadBlockJustAfterTheRegionsDoesNotCountTowardTheLimit)
{
    // L = 244 x R: no bad block at all is allowed in the regions.
    Setup(Basic(244), Counting(244));
    Init(99);
    // The region covers 10 to 265. Block 266 on index 0 lies one past it and is ignored; block 265
    // on index 3 is its last block and counts, which leaves 243 places for 244 numbers.
    EXPECT_FALSE(ScanFresh({{{10 + 256}, {}, {}, {10 + 255}}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 8);
    EXPECT_TRUE(Logged("Found too many bad blocks in FS area: 1, on DUT1, max allowed is 0 \n"));
    // The failed socket's last number lies beyond its capacity (243): no block for it.
    EXPECT_EQ(Translate(10 + 243), (Phys{254, 254, 254, 2047}));
}

// ---- generated pages ----

class FileTransPages : public FileTrans {
protected:
    void SetUp() override
    {
        FileTrans::SetUp();
        Setup(Basic(), {0, 1, 2, 3});
        Init(99);
        // The four sockets differ on purpose. Index 0 has no bad block, index 1 shifts code from
        // block 1 on, index 2 moves its pattern block from 10 to 11, and index 3 shifts code from
        // block 2 on and loses the first slot. The expected values in the page tests below follow
        // from these lists.
        EXPECT_FALSE(ScanFresh({{{}, {1}, {10}, {2, 11}}}));
    }
    // Page `page` of block `block` as handed out, each socket's copy.
    std::array<Bytes, 4> Pages(uint32_t block, uint32_t page, Window& w, bool generated = true)
    {
        PageOut o = Page(block, page, w);
        // A generated page must come with separate data per socket, and an untouched one with data
        // common to all.
        EXPECT_EQ(o.mode, generated ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_ALL_DUTS);
        std::array<Bytes, 4> v;
        for (int s = 0; s < 4; ++s) v[size_t(s)] = Bytes(o.data[size_t(s)], o.data[size_t(s)] + kPageBytes);
        return v;
    }
};

TEST_F(FileTransPages, BootBlockTableInEveryGroup)
{
    Window w(0, 1, kPageBytes, 64);
    const auto pages = Pages(0, 0, w);
    const uint32_t want[4][2] = {{1, 2}, {2, 3}, {1, 2}, {1, 3}};  // logical 1 and 2; Size 3
    for (int s = 0; s < 4; ++s) {
        Bytes exp(w.Page(0, 0), w.Page(0, 0) + kPageBytes);
        for (int g = 0; g < 8; ++g)
            for (int k = 0; k < 6; ++k) {
                // The boot partition has 3 blocks, so two entries, for logical 1 and 2, are filled
                // and the other four of the six must be zero. Index 3, with block 2 bad, gets 1
                // and 3. The entries are 16-bit, low byte first, and repeat in each of the eight
                // 64-byte groups of the first sector.
                const uint32_t v = k < 2 ? want[s][k] : 0;
                exp[size_t(64 * g + 50 + 2 * k)] = uint8_t(v);
                exp[size_t(64 * g + 51 + 2 * k)] = uint8_t(v >> 8);
            }
        NormalLayout(exp);
        EXPECT_EQ(FirstDiff(pages[size_t(s)], exp), "") << "socket index " << s;
    }
}

TEST_F(FileTransPages, ParameterPageListsCodePartitionsAndMarks)
{
    Window w(3, 1, kPageBytes, 64);
    // Only the last page of the block is generated; these two samples show pages before it passing
    // through as image data.
    for (uint32_t p : {0u, 62u}) EXPECT_EQ(Page(3, p, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    const auto pages = Pages(3, 63, w);
    const uint8_t* img = w.Page(3, 63);
    for (int s = 0; s < 4; ++s) {
        Bytes exp(img, img + kPageBytes);
        const bool shifted = s == 1 || s == 3;  // a bad block below logical 3
        const uint32_t dev[2] = {shifted ? 4u : 3u, shifted ? 6u : 5u};
        // Ten 16-byte entries start at byte 8, each with its device block in the first word. The
        // first partition is not listed, so entry 0 is the one at 3 and entry 1 the one at 5; the
        // remaining starts are cleared.
        for (int j = 0; j < 10; ++j) SetLE32(&exp[size_t(8 + 16 * j)], j < 2 ? dev[j] : 0);
        std::memcpy(&exp[8 + 16 * 1 + 4], "ENFB", 4);  // partition 3, MFlag 1
        exp[160] = 2;                                  // code partitions - 1, two bytes
        exp[161] = 0;
        NormalLayout(exp);
        EXPECT_EQ(FirstDiff(pages[size_t(s)], exp), "") << "socket index " << s;
    }
}

TEST_F(FileTransPages, PatternPagePerSocketWithPatternLayout)
{
    Window w(14, 1, kPageBytes, 64);
    EXPECT_EQ(Page(14, 1, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    // Cleared here so that the trace checked at the end must come from generating the page, not
    // from the scan.
    sim::ose::DebugClear();
    const auto pages = Pages(14, 0, w);
    // Bad blocks inside the region, per socket. The bad code blocks 1 and 2 do not count, so index
    // 3 has one (11), not two.
    const uint32_t bad[4] = {0, 0, 1, 1};
    for (int s = 0; s < 4; ++s) {
        Bytes exp(w.Page(14, 0), w.Page(14, 0) + kPageBytes);
        SetLE32(&exp[64], bad[s] + 12);
        SetLE32(&exp[320], bad[s] + 12);
        SetLE32(&exp[2048 + 4], bad[s] + 12);
        // Bytes 64 and 320 both lie in sector 0, so its code must be taken after they are set.
        // Just sectors 0 and 1 are coded in this layout, at spare bytes 8 and 24.
        const Bytes e0 = Ecc(&exp[0]), e1 = Ecc(&exp[512]);
        std::memcpy(&exp[2048 + 8], e0.data(), 4);
        std::memcpy(&exp[2048 + 24], e1.data(), 4);
        EXPECT_EQ(FirstDiff(pages[size_t(s)], exp), "") << "socket index " << s;
    }
    EXPECT_NE(sim::ose::DebugOutput().find("m_BadBlksInRegion[2][0] = 1 (13)\n"), std::string::npos);
}

TEST_F(FileTransPages, FileSystemDataIsImageData)
{
    Window w(10, 5, kPageBytes, 64);
    // This compares addresses, not contents: the page handed out is the image buffer itself. Page
    // 63 of block 14 shows that the pattern block is generated in its first page and not its last.
    for (auto [b, p] : {std::pair{10u, 0u}, {13u, 63u}, {14u, 63u}})
        EXPECT_EQ(Page(b, p, w).data[0], w.Page(b, p)) << b << "/" << p;
}

TEST_F(FileTransPages, NormalLayoutOfAnErasedPage)
{
    Window w(0, 1, kPageBytes, 64, 0xFF);
    const auto pages = Pages(0, 0, w);
    // Socket index 0 has the boot entries 1 and 2; compare the spare bytes the layout names.
    const Bytes& p = pages[0];
    Bytes main(p.begin(), p.begin() + 2048);
    // The codes are recomputed from the main bytes handed out, which contain the boot entries, so
    // they differ from those of a fully erased page.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Slice(p.data(), 2048 + 44 + 4 * i, 4), Ecc(&main[size_t(512 * i)]));
    EXPECT_TRUE(AllBytes(p.data(), 2048, 2048 + 44, 0xFF));
    EXPECT_TRUE(AllBytes(p.data(), 2048 + 60, 2048 + 62, 0xFF));
    EXPECT_EQ(LE32(&p[2048 + 60]) >> 16, Checksum(&p[2048]));
}

// The vector on an all-0xFF page: the 4 codes are zero, the checksum E9 FF.
TEST(MtkSpare, NormalLayoutVector)
{
    Bytes page(2112, 0xFF);
    mtk::NormalSpare(page.data(), page.data() + 2048, {64, true});
    EXPECT_TRUE(AllBytes(page.data(), 2048, 2048 + 44, 0xFF));
    EXPECT_TRUE(AllBytes(page.data(), 2048 + 44, 2048 + 60, 0x00));
    // The first two bytes keep their erased value, and the checksum 0xFFE9 follows low byte first.
    EXPECT_EQ(Slice(page.data(), 2048 + 60, 4), Hex("FF FF E9 FF"));
}

// ---- mapping pages ----

struct MapCase {
    uint32_t size;
    std::vector<std::pair<uint32_t, uint32_t>> pages;  // page -> entries (kNone: image data)
};

TEST_F(FileTrans, MappingPagesBySize)
{
    // A mapping partition gets Size / 512 + 1 generated pages. Size 512 fills page 0 and still
    // generates page 1 with no entries; size 600 puts 600 - 512 = 88 entries in page 1; size 0
    // still generates page 0.
    const std::vector<MapCase> cases = {
        {512, {{0, 512}, {1, 0}, {2, kNone}, {63, kNone}}},
        {600, {{0, 512}, {1, 88}, {2, kNone}}},
        {0, {{0, 0}, {1, kNone}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Size " + std::to_string(c.size));
        // Mapping partition at 5, no file system.
        Setup({{0, 3, 1, 0, 0}, {3, 2, 1, 0, 0}, {5, c.size, 1, 1, 0}, {kNone, 256, 0, 4, 0}}, {});
        Init(99);
        EXPECT_FALSE(ScanFresh({{{}, {6}, {}, {}}}));
        Window w(5, 1, kPageBytes, 64);
        for (auto [page, entries] : c.pages) {
            PageOut o = Page(5, page, w);
            const uint8_t* img = w.Page(5, page);
            if (entries == kNone) {
                EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS) << "page " << page;
                continue;
            }
            ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT) << "page " << page;
            for (int s = 0; s < 4; ++s) {
                Bytes exp(img, img + kPageBytes);
                for (uint32_t k = 0; k < entries; ++k) {
                    // The table starts with the block after the partition's own first block. For
                    // size 600, the last entry of page 1 is 5 + 512 + 1 + 87 = 605, which index 1,
                    // with block 6 bad, holds as 606.
                    const uint32_t logical = 5 + page * 512 + 1 + k;
                    const uint32_t want =
                        logical < 2048 ? (s == 1 && logical >= 6 ? logical + 1 : logical) : kNone;
                    SetLE32(&exp[4 * k], want);
                }
                // Needed for pages without entries as well: their main bytes stay image data, but
                // the codes and checksum are still written.
                NormalLayout(exp);
                EXPECT_EQ(FirstDiff(Bytes(o.data[size_t(s)], o.data[size_t(s)] + kPageBytes), exp), "")
                    << "page " << page << " socket index " << s;
            }
        }
        Destroy();
    }
}

// ---- errors ----

TEST_F(FileTrans, OptionAndImageErrors)
{
    struct ErrCase {
        const char* name;
        std::vector<Part> parts;
        std::vector<uint32_t> numbers;
        std::string error;  // "" = none at Initialize
        std::string scan;   // error at the scan
    };
    const std::string f = " @BBMgr_MTK";
    // Partition limits are checked at Initialize, the number list at the scan. The start at 1750
    // isolates one check: its region ends at 2006, inside the device, so the error must come from
    // the pattern image at 1750 + 240 = 1990. With 1800 + 512 = 2312 the regions themselves pass
    // the device end. For one region the highest valid number is 243.
    const std::vector<ErrCase> cases = {
        {"Start = device blocks passes", {{0, 3, 1, 0, 0}, {2048, 0, 1, 0, 0}}, {}, "", ""},
        {"a file system without regions at the device end passes",
         {{0, 3, 1, 0, 0}, {2048, 0, 0, 0, 0}},
         {},
         "",
         ""},
        {"Start one more raises",
         {{0, 3, 1, 0, 0}, {2049, 0, 1, 0, 0}},
         {},
         "553 Partition Address exceeds device size." + f,
         ""},
        {"L above 244 x R", Basic(245), {}, "553 Invalid setting for \"MTK Partition 4 MFlag\"" + f, ""},
        {"pattern images beyond the programmed blocks",
         {{0, 3, 1, 0, 0}, {1750, 256, 0, 240, 0}},
         {},
         "553 Invalid setting for \"MTK Partition 2 MFlag\"" + f,
         ""},
        {"regions beyond the device",
         {{0, 3, 1, 0, 0}, {1800, 512, 0, 4, 0}},
         {},
         "553 Partition Address exceeds device size." + f,
         ""},
        {"falling list", Basic(), {0, 2, 1, 3}, "", "552 Image Error: invalid logical-number list." + f},
        {"number at 244 x R",
         Basic(),
         {0, 1, 2, 244},
         "",
         "552 Image Error: invalid logical-number list." + f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Setup(c.parts, c.numbers);
        Build(99);
        const auto e = rig.host.Call([&] { mgr->Initialize(); });
        EXPECT_EQ(e ? std::to_string(e->code) + " " + e->text + " @" + e->file : "", c.error);
        // The scan runs only after a successful Initialize, so the scan text of a case that raises
        // earlier is not compared.
        if (!e) {
            const auto s = rig.host.Call([&] { bbmtest::Scan(*mgr, {}); });
            EXPECT_EQ(s ? std::to_string(s->code) + " " + s->text + " @" + s->file : "", c.scan);
        }
        Destroy();
    }
}

TEST_F(FileTrans, ShortListAndMissingOptionAndNoHostMemory)
{
    Parts(99, Basic());
    ListImage(14, {});  // the image ends before the list block
    Init(99);
    auto e = Raised([&] { bbmtest::Scan(*mgr, {}); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "ImageBufGet Failed");

    rig.host.OptionErase("MTK Partition 16 MFlag");
    EXPECT_EQ(Raise(99), "553 Missing parameter: MTK Partition 16 MFlag @BBMgr_MTK");
    // Puts back the option erased above; without it Initialize would raise for the missing option
    // before reaching the failing allocation.
    Parts(99, Basic());
    Build(99);
    rig.host.FailAllocAfter(6);  // after the lists and the table: the first block map
    e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Not enough host memory for the block maps");
}

TEST_F(FileTrans, UnmappedBlocksGoToTheLastBlockAndTracesOfTheLifecycle)
{
    Setup(Basic(), {0, 1, 2, 3});
    sim::ose::DebugClear();
    Init(99);
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_MTK: ctor\n"), std::string::npos);
    EXPECT_FALSE(ScanFresh({}));
    const std::string trace = sim::ose::DebugOutput();
    EXPECT_NE(trace.find("m_BadBlksInRegion[3][0] = 0\n"), std::string::npos);
    EXPECT_NE(trace.find("Make Pattern blk 14 ==> 10\n"), std::string::npos);
    sim::ose::DebugClear();
    // Block 15 is the list block, which is read for its numbers and never placed on a device, so
    // it translates to the last block on all four sockets.
    EXPECT_EQ(Translate(15), (Phys{2047, 2047, 2047, 2047}));
    EXPECT_NE(sim::ose::DebugOutput().find("unused 15 blk in 3 has called\n"), std::string::npos);
    // Destructors run from the derived class to its base, so this order also pins the inheritance
    // chain.
    EXPECT_EQ(DestroyTrace(), "BBMgr_MTK: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
