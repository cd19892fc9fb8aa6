// SG bad-block tables: the chunk code, the two copies in the two highest good blocks per socket,
// header and bitmap pages byte for byte, the linear part below them, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/CrcMsbFirst.h"
#include "ecc/EccHammingSpare.h"
#include "tests/schemes/GeneratedPagesSupport.h"

namespace {

using generated_pages::BadLists;
using generated_pages::Bytes;
using generated_pages::Hex;
using generated_pages::Phys;
using generated_pages::Slice;

constexpr uint32_t kPB = 2112;

TEST(SgChunkCode, KnownChunks)
{
    uint8_t chunk[256] = {};
    // Starting at 1 proves that the call really stores a zero; a routine that wrote nothing would
    // leave the 1 in place.
    uint16_t code = 1;
    sg_bbt::NAND_m_Ecc1Calculate(chunk, &code, 256);
    EXPECT_EQ(code, 0x0000);
    std::memset(chunk, 0xFF, sizeof chunk);
    sg_bbt::NAND_m_Ecc1Calculate(chunk, &code, 256);
    EXPECT_EQ(code, 0x0000);
    std::memset(chunk, 0, sizeof chunk);
    std::memcpy(chunk, "abc", 3);
    uint16_t codes[2] = {};
    // One 16-bit code is written per 256-byte chunk, and the return value points just behind the
    // last one, so 256 bytes advance it by one code.
    EXPECT_EQ(sg_bbt::NAND_m_Ecc1Calculate(chunk, codes, 256), codes + 1);
    EXPECT_EQ(codes[0], 0xB00B);
}

class SgBbt : public generated_pages::Skip2Test {
protected:
    void SetUp() override
    {
        Skip2Test::SetUp();
        // Four sockets with four pages each, which is exactly what ID 227 needs. It must be set
        // before Init, because Initialize raises 545 when the space is too small.
        rig.host.WorkSpaceSizeSet(16 * kPB);
    }
    // Gives one work-space page of socket s. Pages 0 and 1 hold the header and bitmap of copy 0,
    // pages 2 and 3 those of copy 1, so the second bitmap of socket 1 is page 1 * 4 + 3 = 7 of the
    // space.
    const uint8_t* Work(uint32_t s, uint32_t page)
    {
        void* ws = nullptr;
        rig.host.WorkSpaceGet(&ws);
        return static_cast<const uint8_t*>(ws) + (s * 4 + page) * kPB;
    }
};

// D is 2048 and M is 80 here. The linear part covers logical 0 to 1967; logical 2047 and 2046 are
// resolved separately, from the top downwards, to the two highest good blocks. On socket 1, with
// 2047 and 2045 bad, these are 2046 and 2044.
TEST_F(SgBbt, TableBlocksLinearPartAndPages)
{
    Init(227);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 48u);
    EXPECT_FALSE(ScanFresh({{{}, {2047, 2045}, {5}, {}}}));
    struct Row {
        uint32_t logical;
        generated_pages::Phys want;
    };
    const Row rows[] = {
        {0, {0, 0, 0, 0}},
        {5, {5, 5, 6, 5}},
        {1967, {1967, 1967, 1968, 1967}},
        {2047, {2047, 2046, 2047, 2047}},
        {2046, {2046, 2044, 2046, 2046}},
    };
    for (const Row& r : rows) EXPECT_EQ(Translate(r.logical), r.want) << r.logical;

    // Socket 0: no bad block.
    EXPECT_EQ(Slice(Work(0, 0), 0, 20), Hex("42425400 00000000 00000000 00020000 00000000"));
    EXPECT_TRUE(generated_pages::AllBytes(Work(0, 0), 20, 31, 0));
    EXPECT_TRUE(generated_pages::AllBytes(Work(0, 0), 31, 2048, 0xFF));
    EXPECT_TRUE(generated_pages::AllBytes(Work(0, 1), 0, 2048, 0xFF));
    // Copy 1 differs only in byte 8 and its chunk-0 code.
    for (uint32_t i = 0; i < kPB; ++i) {
        if (i != 8 && i != 2048 && i != 2049) {
            ASSERT_EQ(Work(0, 0)[i], Work(0, 2)[i]) << i;
        }
    }
    EXPECT_EQ(Work(0, 2)[8], 1);
    EXPECT_NE(Slice(Work(0, 0), 2048, 2), Slice(Work(0, 2), 2048, 2));
    // Socket 1: 2045 and 2047 bad: 0x33 at byte 511 in both copies, count 2; socket 2: bad 5.
    EXPECT_EQ(Work(1, 1)[511], 0x33);
    EXPECT_EQ(Work(1, 3)[511], 0x33);
    EXPECT_EQ(bbm::GetLE32(Work(1, 0) + 16), 2u);
    EXPECT_EQ(Work(2, 1)[1], 0xF3);
    EXPECT_EQ(Work(2, 3)[1], 0xF3);
    // The codes of the bitmap page.
    uint16_t code[8];
    sg_bbt::NAND_m_Ecc1Calculate(Work(1, 1), code, 2048);
    // Eight chunks of 256 bytes give eight codes, stored low byte first in spare bytes 0 to 15.
    for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(bbm::GetLE16(Work(1, 1) + 2048 + 2 * c), code[c]) << c;
    EXPECT_TRUE(generated_pages::AllBytes(Work(1, 1), 2048 + 16, kPB, 0xFF));

    // Pages 0 and 1 of the table blocks come from the work space, per socket; page 2 is the image's.
    generated_pages::Window w(2046, 2, kPageBytes, 64);
    auto o = Page(2047, 1, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Addresses are compared here, not contents: the scheme hands out its own work-space pages.
    // Logical 2047 yields copy 0 (pages 0 and 1), logical 2046 yields copy 1 (pages 2 and 3).
    EXPECT_EQ(o.data[1], Work(1, 1));
    EXPECT_EQ(Page(2046, 0, w).data[3], Work(3, 2));
    EXPECT_EQ(Page(2046, 2, w).data[0], w.Page(2046, 2));
    // Logical D - M to D - 3 take no image data.
    const auto off = OffBlocks();
    EXPECT_TRUE(std::count(off.begin(), off.end(), 1968u));
    EXPECT_TRUE(std::count(off.begin(), off.end(), 2045u));
    EXPECT_FALSE(std::count(off.begin(), off.end(), 2046u));
    EXPECT_FALSE(std::count(off.begin(), off.end(), 1967u));
}

// The last linear logical block is 1967. With 80 bad blocks on socket 0 it moves to 1967 + 80 =
// 2047, a table block; with 78 on socket 1 it moves to 2045, just under the table pair at 2046 and
// 2047.
TEST_F(SgBbt, ALinearPartReachingTheTableFailsTheSocket)
{
    Init(227);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    BadLists bad;
    bad[0] = bbmtest::Range(100, 179);  // exactly M: the linear stream ends on 2047
    bad[1] = bbmtest::Range(100, 177);  // M - 2: it ends on 2045, below the table
    ScanFresh(bad);
    // The log counts sockets downwards from 4, so index 0 appears as Skt4 and index 1 as Skt3.
    EXPECT_TRUE(Logged("Not enough good blocks for the image on Skt4"));
    EXPECT_FALSE(Logged("Not enough good blocks for the image on Skt3"));
}

TEST_F(SgBbt, Refusals)
{
    rig.host.WorkSpaceSizeSet(16 * kPB - 1);
    Build(227);
    const auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 545u);
    EXPECT_EQ(e.text, "Work Space not large enough, check Database !!!");
    params.main_words = 512;
    params.spare_words = 16;
    BadBlockMgr::QueryFn q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(227, &q));
    // An unsupported geometry is refused during construction, so the construct call itself is
    // wrapped, not Initialize. The earlier manager is destroyed first because the call takes mgr
    // as its output.
    Destroy();
    const auto g = Raised([&] { BadBlockMgr::BBSchemeContruct(q, &params, &mgr); });
    EXPECT_EQ(g.code, 553u);
    EXPECT_EQ(g.text, "Not supported NAND GEOMETRY ");
}

}  // namespace

// ---- the QMP partition schemes: SG table (244) and BTSS records (237) ----

struct Part {
    uint32_t start, end, len;
};
constexpr uint32_t kNone = 0xFFFFFFFFu;

class QmpRecords : public SgBbt {
protected:
    void Qmp(const std::vector<Part>& parts)
    {
        // All 16 partitions are written every time, so none from an earlier call can linger; those
        // not given get 0xFFFFFFFF and count as unused.
        for (uint32_t i = 0; i < 16; ++i) {
            const Part p = i < parts.size() ? parts[i] : Part{kNone, kNone, kNone};
            const std::string n = "QMP Partition " + std::to_string(i + 1);
            rig.host.OptionSet(n + " Start", p.start);
            rig.host.OptionSet(n + " End", p.end);
            rig.host.OptionSet(n + " Length", p.len);
            rig.host.OptionSet(n + " Attribute", 7);
        }
    }
    std::vector<uint32_t> Devices(uint32_t socket, uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t k = first; k < first + n; ++k) v.push_back(Translate(k)[socket]);
        return v;
    }
    uint32_t FailReportsFor(uint8_t mask) const
    {
        uint32_t n = 0;
        for (const auto& r : rig.host.FailReports()) n += r.mask == mask;
        return n;
    }
};

// Each partition skips its own bad blocks, and only its first Length logical blocks carry data.
// Exhaustion is judged by these: with blocks 3 and 4 bad, logical 99 sits on 101, past End 99, yet
// the 90 data blocks end on 91 and nothing is logged.
TEST_F(QmpRecords, PartitionMapsAndTheirFailures)
{
    struct Case {
        int id;
        std::vector<Part> parts;
        BadLists bad;
        uint32_t socket, first, n;
        std::vector<uint32_t> want;
        std::string line;  // event-log line expected ("" none)
    };
    // In the sixth case seven bad blocks move the last data block, logical 2039, to 2046, the
    // lower table block, so the socket fails although the partition's End is not passed.
    const std::vector<Case> cases = {
        // Skip inside the partition: logical 3-99 on 5-101.
        {244, {{0, 99, 90}}, {{{3, 4}, {}, {}, {}}}, 0, 0, 6, {0, 1, 2, 5, 6, 7}, ""},
        {237, {{0, 99, 90}}, {{{3, 4}, {}, {}, {}}}, 0, 97, 3, {99, 100, 101}, ""},
        // No reserve left: the line, the map still built.
        {244,
         {{10, 19, 10}},
         {{{12}, {}, {}, {}}},
         0,
         10,
         3,
         {10, 11, 13},
         "Not enough blocks in partition 0 on DUT4 \n"},
        {237,
         {{0, 9, 10}, {10, 19, 10}},
         {{{}, {15}, {}, {}}},
         1,
         14,
         2,
         {14, 16},
         "Not enough blocks in partition 1 on DUT3 \n"},
        // A partition over the top: its last two logical blocks are the table blocks.
        {244,
         {{2000, 2047, 48}},
         {{{}, {}, {2047}, {}}},
         2,
         2045,
         3,
         {2045, 2045, 2046},
         "Not enough blocks in partition 0 on DUT2 \n"},
        // Data blocks reaching the lower table block share it with a table copy: the socket fails.
        {244,
         {{2000, 2047, 40}},
         {{{}, bbmtest::Range(2000, 2006), {}, {}}},
         1,
         2038,
         2,
         {2045, 2046},
         "Not enough blocks in partition 0 on DUT3 \n"},
        // Block 0 outside every partition keeps the records on device block 0.
        {237, {{10, 99, 80}}, {}, 3, 0, 1, {0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " first " + std::to_string(c.first));
        Qmp(c.parts);
        Init(c.id);
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        ScanFresh(c.bad);
        EXPECT_EQ(Devices(c.socket, c.first, c.n), c.want);
        uint32_t lines = 0;
        for (const auto& l : Log()) lines += l.rfind("Not enough", 0) == 0;
        EXPECT_EQ(lines, c.line.empty() ? 0u : 1u);
        if (!c.line.empty()) {
            EXPECT_TRUE(Logged(c.line)) << c.line;
            // The mask uses the socket index itself, while the log line counts downwards: index 1
            // is mask 0x02 and DUT3.
            EXPECT_EQ(FailReportsFor(uint8_t(1u << c.socket)), 1u);
        }
    }
}

TEST_F(QmpRecords, OnlyDataTableAndRecordBlocksTakePart)
{
    Qmp({});
    Init(244);
    auto off = OffBlocks();
    EXPECT_EQ(off.size(), 2046u);
    EXPECT_FALSE(std::count(off.begin(), off.end(), 2046u) || std::count(off.begin(), off.end(), 2047u));
    Qmp({{10, 29, 15}, {100, 120, 20}});
    Init(237);
    off = OffBlocks();
    // Block 0 for the records, 10 to 24 and 100 to 119 for the data: 36 blocks stay on and 2012
    // are off.
    EXPECT_EQ(off.size(), 2048u - 1 - 15 - 20);
    for (uint32_t b : {0u, 10u, 24u, 100u, 119u}) EXPECT_FALSE(std::count(off.begin(), off.end(), b)) << b;
    for (uint32_t b : {1u, 25u, 120u, 2047u}) EXPECT_TRUE(std::count(off.begin(), off.end(), b)) << b;
}

TEST_F(QmpRecords, OptionRefusals)
{
    struct Case {
        std::vector<Part> parts;
        std::string text;
    };
    // The third entry would also break the rule of the fourth, with 100 blocks in a partition of
    // 41, so it fixes the order: the check against the device size (2000 + 100 > 2048) comes
    // first. The last entry is in descending order and shares just block 100.
    const std::vector<Case> cases = {
        {{{0, 2048, 10}}, "Partition End Address exceeds device size."},
        {{{0x80000000u, 100, 10}}, "Partition Start Address is invalid value."},
        {{{2000, 2040, 100}}, "Partition Length is invalid value."},
        {{{0, 9, 11}}, "Partition length exceeds partition size."},
        {{{0, 99, 10}, {50, 199, 10}}, "Partition overlap."},
        {{{100, 199, 10}, {0, 100, 10}}, "Partition overlap."},
    };
    for (int id : {244, 237}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + c.text);
            Qmp(c.parts);
            Build(id);
            const auto e = Raised([&] { mgr->Initialize(); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, c.text);
        }
        Qmp({{0, 2047, 2000}});  // End = D - 1 passes
        Init(id);
        Qmp({});
        // Partition 3 is unused here, yet its Attribute key must still exist.
        rig.host.OptionErase("QMP Partition 3 Attribute");
        Build(id);
        EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Missing parameter: QMP Partition 3 Attribute");
    }
    Qmp({});
    rig.host.WorkSpaceSizeSet(8 * kPB - 1);
    Build(237);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).code, 545u);
    rig.host.WorkSpaceSizeSet(8 * kPB);
    Init(237);
}

TEST_F(QmpRecords, SgTableOfThePartitionScheme)
{
    Qmp({{0, 99, 90}});
    Init(244);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 48u);
    ScanFresh({{{5}, {}, {}, {2047, 2045}}});
    EXPECT_EQ(Translate(2047), (Phys{2047, 2047, 2047, 2046}));
    EXPECT_EQ(Translate(2046), (Phys{2046, 2046, 2046, 2044}));
    EXPECT_EQ(Work(0, 1)[1], 0xF3);
    EXPECT_EQ(Work(0, 3)[1], 0xF3);
    EXPECT_EQ(Work(3, 1)[511], 0x33);
    EXPECT_EQ(bbm::GetLE32(Work(3, 2) + 16), 2u);
    EXPECT_EQ(bbm::GetLE32(Work(3, 2) + 8), 1u);
    EXPECT_EQ(DestroyTrace().rfind("BBMgr_SG_BBT_MPF: dtor\n", 0), 0u);
}

TEST(BtssCrc, KnownRecords)
{
    const uint8_t empty[] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
    // The record is the signature and a zero count. Its CRC 0xF734 goes into the page low byte
    // first, as 34 F7.
    EXPECT_EQ(ecc::Crc16Msb8005(0x4F4E, empty, sizeof empty), 0xF734);
    EXPECT_EQ(ecc::Crc16Msb8005(0x4F4E, reinterpret_cast<const uint8_t*>("abc"), 3), 0x6B11);
}

TEST_F(QmpRecords, BtssRecordPages)
{
    Qmp({{0, 999, 900}});
    Init(237);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
    ScanFresh({{{}, {5}, {5, 300}, {}}});
    generated_pages::Window w(0, 1, kPageBytes, 64);
    const auto a = Page(0, 0, w), b = Page(0, 3, w);
    ASSERT_EQ(a.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Pages 0 to 2 deliver the same record, page 3 a different one per socket, and image data
    // start at page 4.
    for (uint32_t p : {1u, 2u}) EXPECT_EQ(Page(0, p, w).data, a.data) << p;
    EXPECT_EQ(Page(0, 4, w).data[0], w.Page(0, 4));

    const Bytes ffCode = Hex("10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A");
    EXPECT_EQ(Slice(a.data[0], 0, 9), Hex("BADDB10C 0000 34F7 FF"));
    EXPECT_TRUE(generated_pages::AllBytes(a.data[0], 8, 2048 + 4, 0xFF));
    // After the signature come the count and the bad block numbers, two bytes each and high byte
    // first, so 300 appears as 01 2C. The CRC follows directly: at byte 6 with no bad block, 8
    // with one, 10 with two.
    EXPECT_EQ(Slice(a.data[1], 0, 10), Hex("BADDB10C 0001 0005 BE32"));
    const uint8_t two[] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x00, 0x05, 0x01, 0x2C};
    EXPECT_EQ(bbm::GetLE16(a.data[2] + 10), ecc::Crc16Msb8005(0x4F4E, two, sizeof two));
    EXPECT_EQ(Slice(a.data[2], 0, 10), Bytes(two, two + 10));
    // Each 512-byte chunk has a 13-byte code, at spare byte 4 plus 14 per chunk, and the byte
    // behind each code stays 0xFF. Chunks 1 to 3 of this page are all 0xFF and share ffCode, while
    // chunk 0 holds the record and differs.
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(Slice(a.data[0], 2048 + 4 + 14 * i, 13), ffCode) << i;
    EXPECT_NE(Slice(a.data[0], 2048 + 4, 13), ffCode);
    for (uint32_t at : {2048u + 17, 2048u + 31, 2048u + 45, 2048u + 59, 2048u + 63})
        EXPECT_EQ(a.data[0][at], 0xFF);

    EXPECT_EQ(Slice(b.data[0], 0, 16), Hex("53544154 0000 0001 0001 000000000000"));
    EXPECT_EQ(Slice(b.data[2], 4, 2), Hex("0002"));
    EXPECT_TRUE(generated_pages::AllBytes(b.data[0], 16, 1266, 0xFF));
    EXPECT_TRUE(generated_pages::AllBytes(b.data[0], 1266, 1270, 0x00));
    EXPECT_TRUE(generated_pages::AllBytes(b.data[0], 1270, 2020, 0xFF));
    EXPECT_EQ(bbm::GetLE16(b.data[0] + 2020), ecc::Crc16Msb8005(0x4F4E, b.data[0], 2020));
    EXPECT_TRUE(generated_pages::AllBytes(b.data[0], 2022, 2048 + 4, 0xFF));
    // Only chunk 1 of this page is entirely 0xFF: chunk 0 has the header, chunk 2 the zero bytes
    // at 1266 and chunk 3 the CRC at 2020.
    EXPECT_EQ(Slice(b.data[0], 2048 + 4 + 14 * 1, 13), ffCode);
    EXPECT_EQ(DestroyTrace().rfind("BBMgr_MPF_BTTS: dtor\n", 0), 0u);
}
