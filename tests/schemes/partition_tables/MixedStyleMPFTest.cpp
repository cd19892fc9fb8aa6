// "Mixed style Multiple Partition" (ID 156): style and maxBB per partition from Style, Attribute or
// defaults, translation per style (none, skip up, skip down), the exchange of block 0 and the table
// block while programming, the Reed-Solomon-coded table pages and their read-back, and the check of
// the bad blocks per partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ecc/EccRsSpare.h"
#include "frame/LM_Phapi.h"
#include "tests/schemes/partition/PartitionSchemeSupport.h"

using namespace partition_scheme;

namespace {

constexpr uint32_t kId = 156;
using Bytes = std::vector<uint8_t>;

// One partition's keys; kNone leaves a key out.
struct MixedPart {
    uint32_t start, end, len;
    uint32_t style = kNone, attribute = kNone, maxbb = kNone;
};

class MixedStyle : public Part2Test {
protected:
    void Parts(const std::vector<MixedPart>& parts)
    {
        for (uint32_t i = 0; i < 16; ++i) {
            const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
            for (const char* k : {"Start", "End", "Length", "Style", "Attribute", "maxBB"})
                rig.host.OptionErase(n + k);
            if (i >= parts.size()) continue;
            const MixedPart& p = parts[i];
            rig.host.OptionSet(n + "Start", p.start);
            rig.host.OptionSet(n + "End", p.end);
            rig.host.OptionSet(n + "Length", p.len);
            if (p.style != kNone) rig.host.OptionSet(n + "Style", p.style);
            if (p.attribute != kNone) rig.host.OptionSet(n + "Attribute", p.attribute);
            if (p.maxbb != kNone) rig.host.OptionSet(n + "maxBB", p.maxbb);
        }
    }
    BadBlockMgr* Init(const std::vector<MixedPart>& parts)
    {
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.CurrentDevOpSet(AlgorithmTypes::POWERUP);
        SelectAll();
        Parts(parts);
        return MakeInit(kId);
    }
    // A small device of `blocks` blocks with an image over all of them.
    void SmallDevice(uint32_t blocks)
    {
        params.dev_blocks = params.img_blocks = blocks;
        params.blk_bad_max = 8;
        ImageMake(blocks);
    }
    bool Logged(const std::string& l) const { return std::count(Log().begin(), Log().end(), l) != 0; }
    struct Out {
        BadBlockMgr::DATA_MODE_E mode{};
        uint8_t* data[4] = {};
    };
    Out Get(uint32_t block, uint32_t page, uint32_t windowBlocks)
    {
        ImagePageInfo w = Window(windowBlocks);
        Out o;
        NoRaise([&] { mgr->PageDataGet(block, page, o.mode, o.data, w); });
        return o;
    }
    const uint8_t* ImagePage(uint32_t block, uint32_t page) const
    {
        return &rig.host.Image()[(size_t(block) * kPages + page) * kPageBytes];
    }
    static Bytes At(const uint8_t* p, uint32_t at, uint32_t n) { return Bytes(p + at, p + at + n); }
};

TEST_F(MixedStyle, StyleAndMaxBadBlocksFromStyleAttributeOrDefaults)
{
    struct Case {
        const char* what;
        MixedPart part;
        const char* tail;  // of the partition's line
    };
    const std::vector<Case> cases = {
        {"no key: skip, spare blocks", {0, 99, 90}, "style = 0x1, maxBB = #10 [IN BLOCK]\n"},
        {"Attribute 0x82, bits 16-31 = 5",
         {0, 99, 90, kNone, 0x00050082},
         "NO PADDING style = 0x2, maxBB = #5 [IN BLOCK]\n"},
        {"Style 0: End - Start", {0, 99, 90, 0}, "style = 0x0, maxBB = #99 [IN BLOCK]\n"},
        {"Style 3: End - Start - 1", {0, 99, 90, 3}, "style = 0x3, maxBB = #98 [IN BLOCK]\n"},
        {"Style 3 of one block", {5, 5, 1, 3}, "style = 0x3, maxBB = #0 [IN BLOCK]\n"},
        {"Style -1 and an Attribute with low byte 0xFF",
         {0, 99, 90, 0xFFFFFFFF, 0x000300FF},
         "style = 0x1, maxBB = #3 [IN BLOCK]\n"},
        {"maxBB key over the Attribute",
         {0, 99, 90, kNone, 0x00050002, 7},
         "style = 0x2, maxBB = #7 [IN BLOCK]\n"},
        {"Style key over the Attribute", {0, 99, 90, 0, 0x00050082}, "style = 0x0, maxBB = #5 [IN BLOCK]\n"},
        {"Attribute without maxBB bits",
         {0, 99, 90, kNone, 0xFFFF0003},
         "style = 0x3, maxBB = #98 [IN BLOCK]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Init({c.part}), nullptr);
        char head[160];
        std::snprintf(head, sizeof head,
                      "Partition#0: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                      c.part.start, c.part.end, c.part.len, int(c.part.start));
        EXPECT_TRUE(Logged(std::string(head) + c.tail)) << head << c.tail;
    }
    EXPECT_TRUE(Logged(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n"));
    EXPECT_TRUE(Logged("BB Mark Location = #49, m_bbmarkmask = 0xFF00\n"));
}

TEST_F(MixedStyle, TranslationPerStyle)
{
    // Partition 1 skips upwards, 2 keeps bad blocks in place, 3 is a downward-skipping table partition.
    const std::vector<MixedPart> parts = {{0, 99, 90}, {100, 199, 100, 0}, {2040, 2047, 2, 2}};
    ASSERT_NE(Init(parts), nullptr);
    NoRaise([&] { EXPECT_FALSE(Scan(*mgr, {{{}, {3, 4, 150}, {2047}, {2046}}})); });
    EXPECT_EQ(Map(1, 0, 5), (std::vector<uint32_t>{0, 1, 2, 5, 6, 7}));
    EXPECT_EQ(Map(1, 89, 89), std::vector<uint32_t>{91});
    EXPECT_EQ(Map(0, 0, 5), Seq(0, 6));
    EXPECT_EQ(Map(1, 149, 151), (std::vector<uint32_t>{149, 150, 151})) << "style 0: bad blocks stay";
    EXPECT_EQ(Map(2, 2046, 2047), (std::vector<uint32_t>{2045, 2046}))
        << "style 2: skipped down from the end";
    EXPECT_EQ(Map(3, 2046, 2047), (std::vector<uint32_t>{2045, 2047}));
    EXPECT_EQ(Map(0, 2046, 2047), (std::vector<uint32_t>{2046, 2047}));
    // Outside every partition (the spare blocks of partition 1, the blocks below the table's data):
    // no translation (the block is out of the job), and a read leaves its pages out.
    ImageMake(1);
    for (uint32_t b : {90u, 99u, 200u, 2045u}) {
        uint32_t out[4];
        EXPECT_EQ(Raised([&] { mgr->BlockNumTranslate(b, out); }).code, 40u) << b;
        ImagePageInfo w = Window(1);
        uint8_t* r = reinterpret_cast<uint8_t*>(1);
        NoRaise([&] { mgr->PageDataGetRead(b, 0, r, w); });
        EXPECT_EQ(r, nullptr);
    }
    const auto e = Raised([&] {
        uint32_t out[4];
        mgr->BlockNumTranslate(2048, out);
    });
    EXPECT_EQ(e.code, 40u);
    // A style above 3 is refused when a block of it is translated.
    ASSERT_NE(Init({{0, 99, 90, 4}}), nullptr);
    const auto s4 = Raised([&] {
        uint32_t out[4];
        mgr->BlockNumTranslate(5, out);
    });
    EXPECT_EQ(s4.code, 40u);
    ASSERT_NE(Init(parts), nullptr);
    // Those blocks are off; the table blocks on; the others keep the job's selection.
    const auto off = Off();
    EXPECT_EQ(off, Cat({Seq(90, 10), Seq(200, 2046 - 200)}));
}

TEST_F(MixedStyle, BlockZeroAndTheTableBlockExchangeWhileProgramming)
{
    const std::vector<MixedPart> parts = {{0, 99, 90}, {2040, 2047, 2, 2}};
    ASSERT_NE(Init(parts), nullptr);
    NoRaise([&] { Scan(*mgr, {{{}, {}, {2047}, {1}}}); });
    struct Case {
        AlgorithmTypes::DEV_OP_E op;
        std::vector<uint32_t> dut2, dut3;  // device blocks of logical blocks 0 and 2047
    };
    const std::vector<Case> cases = {
        {AlgorithmTypes::PROGRAM, {2046, 0}, {2047, 0}},
        {AlgorithmTypes::PROG_VERIFY_PRE_SEC, {2046, 0}, {2047, 0}},
        {AlgorithmTypes::VERIFY, {0, 2046}, {0, 2047}},
        {AlgorithmTypes::READ, {0, 2046}, {0, 2047}},
        {AlgorithmTypes::BLANKCHECK, {0, 2046}, {0, 2047}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        rig.host.CurrentDevOpSet(c.op);
        std::vector<uint32_t> d2, d3;
        for (uint32_t l : {0u, 2047u}) {
            uint32_t out[4] = {};
            NoRaise([&] { mgr->BlockNumTranslate(l, out); });
            d2.push_back(out[2]);
            d3.push_back(out[3]);
        }
        EXPECT_EQ(d2, c.dut2);
        EXPECT_EQ(d3, c.dut3);
    }
}

TEST_F(MixedStyle, NoExchangeWithoutBlockZeroInAPartition)
{
    ASSERT_NE(Init({{10, 99, 90}, {2040, 2047, 2, 2}}), nullptr);
    NoRaise([&] { Scan(*mgr, {}); });
    rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
    EXPECT_EQ(Map(0, 2047, 2047), std::vector<uint32_t>{2047});
    EXPECT_EQ(Off()[0], 0u);
}

// ---- table pages (a device of 64 blocks, so the image covers the table blocks) ----

const Bytes kEmptyParity = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};

class MixedTables : public MixedStyle {
protected:
    void SetUp() override
    {
        MixedStyle::SetUp();
        SmallDevice(64);
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    }
    // Partition 1 skips, the table partition 60-63 holds its data in its top two blocks.
    const std::vector<MixedPart> kParts = {{0, 49, 40}, {60, 63, 2, 2}};

    // The table pages the sockets' devices get: pages[block][dut].
    std::map<uint32_t, std::map<int, Bytes>> Program()
    {
        std::map<uint32_t, std::map<int, Bytes>> pages;
        rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
        for (uint32_t logical : {0u, 62u}) {
            uint32_t out[4] = {};
            NoRaise([&] { mgr->BlockNumTranslate(logical, out); });
            const Out o = Get(logical, 0, 64);
            for (int d = 0; d < 4; ++d)
                if (o.data[d] != nullptr) pages[out[d]][d] = Bytes(o.data[d], o.data[d] + kPageBytes);
        }
        rig.host.CurrentDevOpSet(AlgorithmTypes::POWERUP);
        return pages;
    }
    // The power-up read-back from what the devices hold.
    bool ReadBack(const std::map<uint32_t, std::map<int, Bytes>>& pages, Bytes& info)
    {
        mgr->BB_InitialHandleBBMark();
        for (int i = 0; i < mgr->BB_TableGetNumPages(); ++i) {
            int block = -1, page = -1;
            EXPECT_EQ(mgr->BB_TableQueryPage(i, block, page), 1);
            std::vector<uint16_t> w[4];
            uint16_t* data[4];
            for (int d = 0; d < 4; ++d) {
                w[d].assign(kPageBytes, 0xFF);
                auto b = pages.find(uint32_t(block));
                if (b != pages.end() && b->second.count(d))
                    for (uint32_t k = 0; k < kPageBytes; ++k) w[d][k] = b->second.at(d)[k];
                data[d] = w[d].data();
            }
            if (mgr->BB_TableAnalyzeResult(i, data) == 0) break;
        }
        info.assign(64, 0xEE);
        return mgr->BB_GetBadBlockInfo(info.data());
    }
};

TEST_F(MixedTables, TablePagesByteForByte)
{
    ASSERT_NE(Init(kParts), nullptr);
    NoRaise([&] { Scan(*mgr, {{{5}, {}, {63}, {}}}); });
    auto pages = Program();
    // DUT 2: block 63 bad, image block 63 in block 62, 62 in 61.
    ASSERT_TRUE(pages[63].count(0) && pages[62].count(0) && pages[62].count(2) && pages[61].count(2));
    EXPECT_FALSE(pages[63].count(2));
    const uint8_t* image = ImagePage(63, 0);
    for (auto [block, dut, sig, badByte, badValue] : {std::tuple{63u, 0, "Bbt0", 1u, uint8_t(0xF3)},
                                                      {62u, 2, "Bbt0", 15u, uint8_t(0x3F)},
                                                      {61u, 2, "1tbB", 15u, uint8_t(0x3F)},
                                                      {62u, 1, "1tbB", 0u, uint8_t(0xFF)}}) {
        SCOPED_TRACE(std::to_string(block) + " DUT" + std::to_string(dut));
        const Bytes& p = pages[block][dut];
        const uint8_t* img = block == 61 || (block == 62 && dut != 2) ? ImagePage(62, 0) : image;
        Bytes s0(512, 0xFF);
        s0[badByte] = badValue;
        EXPECT_EQ(At(p.data(), 0, 512), s0);
        EXPECT_EQ(At(p.data(), 512, 2), At(img, 512, 2));
        EXPECT_EQ(At(p.data(), 514, 4), Bytes(sig, sig + 4));
        uint8_t par[10];
        mixed_mpf::SectorParity(s0.data(), par);
        EXPECT_EQ(At(p.data(), 518, 10), Bytes(par, par + 10));
        for (uint32_t s = 1; s < 4; ++s) {
            SCOPED_TRACE(s);
            const uint32_t at = 528 * s;
            EXPECT_EQ(At(p.data(), at, 512), Bytes(512, 0xFF));
            EXPECT_EQ(p[at + 512], s == 1 ? 0x01 : img[at + 512]);
            EXPECT_EQ(At(p.data(), at + 513, 5), At(img, at + 513, 5)) << "no signature beyond sector 0";
            EXPECT_EQ(At(p.data(), at + 518, 10), kEmptyParity);
        }
    }
    // Other pages of the table blocks are image data.
    rig.host.CurrentDevOpSet(AlgorithmTypes::VERIFY);
    const Out o = Get(63, 1, 64);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(At(o.data[0], 0, kPageBytes), At(ImagePage(63, 1), 0, kPageBytes));
    // Verify compares the table pages without the exchange; read sees plain image data.
    const Out v = Get(63, 0, 64);
    EXPECT_EQ(At(v.data[0], 0, kPageBytes), pages[63][0]);
    uint8_t* r = nullptr;
    ImagePageInfo w = Window(64);
    NoRaise([&] { mgr->PageDataGetRead(63, 0, r, w); });
    EXPECT_EQ(At(r, 0, kPageBytes), At(ImagePage(63, 0), 0, kPageBytes));
}

TEST_F(MixedTables, ReadBackOfWrittenPages)
{
    ASSERT_NE(Init(kParts), nullptr);
    EXPECT_EQ(mgr->BB_QueryStyle(), 2);
    EXPECT_EQ(mgr->BB_TableGetNumPages(), 2);
    int block = 0, page = 0;
    EXPECT_EQ(mgr->BB_TableQueryPage(2, block, page), 0);
    NoRaise([&] { Scan(*mgr, {{{5}, {}, {63, 7}, {}}}); });
    auto pages = Program();
    // A code 01 and a code 10 (parity made to match) on DUT 1 count as bad.
    Bytes& p1 = pages[62][1];
    p1[2] = 0xF7;  // block 9: 01... bits 2-3 = 01
    p1[3] = 0xEF;  // block 14: bits 4-5 = 10
    mixed_mpf::SectorParity(p1.data(), p1.data() + 518);
    sim::ose::DebugClear();
    Bytes info;
    EXPECT_TRUE(ReadBack(pages, info));
    std::map<uint32_t, uint8_t> bad;
    for (uint32_t b = 0; b < 64; ++b)
        if (info[b] != 0) bad[b] = info[b];
    EXPECT_EQ(bad, (std::map<uint32_t, uint8_t>{{5, 0x1}, {7, 0x4}, {9, 0x2}, {14, 0x2}, {63, 0x4}}));
    // The writer signs sector 0 only; the reader looks at sector 1 too (it covers blocks from 2048,
    // H = D not above the device) and stops there.
    const std::string dbg = sim::ose::DebugOutput();
    EXPECT_NE(dbg.find("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#62, page#0(0 based)\n"),
              std::string::npos);
    EXPECT_NE(dbg.find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n"),
              std::string::npos);
    // A parity that does not match: the sector is ignored on that socket.
    pages[62][1][100] = 0x00;
    pages[63][0][0] = 0x00;
    pages[62][0][0] = 0x00;  // DUT 0 keeps no good table
    sim::ose::DebugClear();
    EXPECT_FALSE(ReadBack(pages, info)) << "an active socket without a table";
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n"),
              std::string::npos);
    ActiveSet(0xE);
    EXPECT_TRUE(ReadBack(pages, info));
    EXPECT_EQ(info[5], 0) << "DUT 0 is not active";
}

TEST_F(MixedTables, StyleThreeTableBlockBadOnASocketIsNotWritten)
{
    ASSERT_NE(Init({{0, 49, 40}, {60, 63, 3, 3}}), nullptr);
    NoRaise([&] { Scan(*mgr, {{{}, {61}, {}, {}}}); });
    EXPECT_EQ(mgr->BB_TableGetNumPages(), 3);
    int block = 0, page = 0;
    EXPECT_EQ(mgr->BB_TableQueryPage(1, block, page), 1);
    EXPECT_EQ(block, 61);
    rig.host.CurrentDevOpSet(AlgorithmTypes::VERIFY);
    const Out o = Get(61, 0, 64);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(o.data[1], nullptr);
    ASSERT_NE(o.data[0], nullptr);
    EXPECT_EQ(At(o.data[0], 514, 4), Bytes({'1', 't', 'b', 'B'}));
    EXPECT_EQ(o.data[0][15], 0xFF) << "block 61 is bad on DUT 1 only";
    // A style-0 block that is bad stays out on that socket, every page of it.
    const Out n = Get(61, 5, 64);
    EXPECT_EQ(n.data[1], nullptr);
    ASSERT_NE(n.data[0], nullptr);
    EXPECT_EQ(At(n.data[0], 0, kPageBytes), At(ImagePage(61, 5), 0, kPageBytes));
}

TEST_F(MixedTables, ExchangedPagesComeFromTheImage)
{
    ASSERT_NE(Init(kParts), nullptr);
    NoRaise([&] { Scan(*mgr, {}); });
    rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
    // Logical block 63 is served as block 0 (image data), page 3 of logical 0 as block 63's page 3.
    const Out a = Get(63, 0, 64);
    EXPECT_EQ(a.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(At(a.data[0], 0, kPageBytes), At(ImagePage(0, 0), 0, kPageBytes));
    const Out b = Get(0, 3, 64);
    EXPECT_EQ(At(b.data[0], 0, kPageBytes), At(ImagePage(63, 3), 0, kPageBytes));
    // An image that ends before the table block.
    auto img = rig.host.Image();
    img.resize(size_t(60) * kPages * kPageBytes);
    rig.host.ImageSet(img);
    ImagePageInfo w = Window(60);
    BadBlockMgr::DATA_MODE_E mode{};
    uint8_t* data[4] = {};
    const auto e = Raised([&] { mgr->PageDataGet(0, 0, mode, data, w); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "ImageBufGet Failed");
}

TEST_F(MixedTables, TooManyBadBlocksInAPartitionFailsTheSocketAtPowerUp)
{
    struct Case {
        const char* what;
        std::vector<MixedPart> parts;
        std::vector<uint32_t> bad;  // on DUT 1
        std::string line;           // empty: passes
    };
    const std::vector<Case> cases = {
        {"style 1 over its maxBB",
         {{0, 19, 17}},
         {1, 2, 3, 4},
         "There are too many bad blocks(4) in partition#0 on DUT1, only #3 BB allowed\n"},
        {"style 1 within it", {{0, 19, 17}}, {1, 2, 3}, ""},
        // A skip cannot pass its partition's End: more bad blocks than spare blocks fail the
        // socket even where maxBB allows them; the line names maxBB.
        {"maxBB above the spare blocks: skip",
         {{0, 19, 17, 1, kNone, 6}},
         {1, 2, 3, 4},
         "There are too many bad blocks(4) in partition#0 on DUT1, only #6 BB allowed\n"},
        {"maxBB above the spare blocks: skip down",
         {{0, 9, 8}, {10, 29, 17, 2, kNone, 6}},
         {11, 12, 13, 14},
         "There are too many bad blocks(4) in partition#1 on DUT1, only #6 BB allowed\n"},
        {"style 0 keeps bad blocks in place", {{0, 19, 17, 0}}, {1, 2, 3, 4}, ""},
        {"style 0 with maxBB 2",
         {{0, 19, 17, 0, kNone, 2}},
         {1, 2, 3},
         "There are too many bad blocks(3) in partition#0 on DUT1, only #2 BB allowed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Init(c.parts), nullptr);
        bool stop = true;
        NoRaise([&] { stop = Scan(*mgr, {{{}, c.bad, {}, {}}}); });
        EXPECT_FALSE(stop);
        if (c.line.empty()) {
            EXPECT_TRUE(rig.host.FailReports().empty());
            continue;
        }
        EXPECT_TRUE(Logged(c.line)) << c.line;
        ASSERT_EQ(rig.host.FailReports().size(), 1u);
        EXPECT_EQ(rig.host.FailReports()[0].op, AlgorithmTypes::POWERUP);
        EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    }
    // The host answers that no socket is left: the power-up stops.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    ASSERT_NE(Init({{0, 19, 17}}), nullptr);
    NoRaise([&] { EXPECT_TRUE(Scan(*mgr, {{{}, {1, 2, 3, 4}, {}, {}}})); });
}

TEST_F(MixedTables, BlankCheckDisturbAndTableStylePerJob)
{
    struct Case {
        std::vector<MixedPart> parts;
        int disturb, style;
    };
    // Each job its own answer, the one before notwithstanding.
    const std::vector<Case> cases = {
        {{{0, 19, 17, 0}}, 1, 0},
        {{{0, 19, 17, 1}}, 0, 0},
        {{{0, 19, 17}, {60, 63, 2, 3}}, 1, 2},
        {{{0, 19, 17}, {60, 63, 2, 2}}, 0, 2},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Init(c.parts), nullptr);
        EXPECT_EQ(mgr->BBMDisturbBlankCheck(), c.disturb);
        EXPECT_EQ(mgr->BB_QueryStyle(), c.style);
        NoRaise([&] { mgr->Initialize(); });
        EXPECT_EQ(mgr->BBMDisturbBlankCheck(), c.disturb);
    }
}

TEST_F(MixedTables, InitializeRefusals)
{
    struct Case {
        const char* what;
        std::vector<MixedPart> parts;
        uint32_t code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"End at the device size", {{0, 64, 10}}, 553, "Partition End Address exceeds device size."},
        {"Length above the partition", {{0, 9, 11}}, 553, "Partition length exceeds partition size."},
        {"spare blocks left out below a used partition",
         {{0, 9, 5, kNone, 0x81}, {10, 19, 5}},
         553,
         "Invalid setting for \"QMP Partition 1 Attribute\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parts(c.parts);
        Make(kId);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
    }
    // A partition without End reaches up to the device's end.
    ASSERT_NE(Init({{0, kNone, 10}}), nullptr);
    EXPECT_TRUE(
        Logged("Partition#0: start = 0x0, end = 0xFFFFFFFF, length = 0xA, (datafile start = #0) "
               "style = 0x1, maxBB = #-10 [IN BLOCK]\n"));
    NoRaise([&] { EXPECT_FALSE(Scan(*mgr, {{{}, {3, 40}, {}, {}}})); });
    EXPECT_TRUE(rig.host.FailReports().empty());
    EXPECT_EQ(Map(1, 0, 9), (std::vector<uint32_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Off(), Seq(10, 54)) << "the blocks above its image blocks are out of the job";
    // Left-out spare blocks of the highest partition are fine; a partition not in use is not checked.
    EXPECT_NE(Init({{0, 9, 5}, {10, 19, 5, kNone, 0x81}, {30, 20000, 0}}), nullptr);
    EXPECT_TRUE(
        Logged("Partition#1: start = 0xA, end = 0x13, length = 0x5, (datafile start = #10) NO PADDING "
               "style = 0x1, maxBB = #0 [IN BLOCK]\n"));
}

TEST_F(MixedTables, NoHostMemoryIsRefusedWithoutLeaks)
{
    bool passed = false;
    for (long n = 1; n < 40 && !passed; ++n) {
        SCOPED_TRACE(n);
        Parts(kParts);
        Make(kId);
        rig.host.FailAllocAfter(n);
        const auto e = rig.host.Call([&] { mgr->Initialize(); });
        rig.host.FailAllocAfter(0);
        if (e) {
            EXPECT_TRUE(e->code == 553u || (e->code == 32u && e->text == "assert failed: m_BadBlockInfo_p"))
                << e->code << " " << e->text;
        }
        passed = !e;
        Destroy();
    }
    EXPECT_TRUE(passed);
}

TEST_F(MixedTables, TheObjectWithItsFieldTablesFitsThePool)
{
    ASSERT_NE(Init(kParts), nullptr);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    EXPECT_GT(LM_Phapi::PoolUsedBytes(), 6u * 1024);
    EXPECT_LT(LM_Phapi::PoolUsedBytes(), 8u * 1024) << "the engine and the hardware layer share the pool";
}

}  // namespace
