// "Multiple Partition Uboot" (ID 184): the Generic Multiple Partition scheme with table pages in
// the controller's sector order in the last two blocks, its page check at power-up and the
// table-area rule.
#include <gtest/gtest.h>

#include "TableSchemeSupport.h"

namespace {

using partition_scheme::Seq;
using tables::At;
using tables::Bytes;
using tables::Lists;
using tables::NonErased;
using tables::Part;

// Runs the scheme against a simulated host and checks its table pages, block map, factory-mark
// check, socket failures and refused geometries. A test hands partitions to the manager, then
// feeds it a bad-block list per socket or a page-compare result, and reads back pages, maps, log
// lines and fail reports. The geometry test ends at Initialize, which must raise. Table bytes are
// literals, so a change in layout or code calculation shows up here.
constexpr uint32_t kId = 184;
const std::vector<Part> kParts = {{0, 99, 90}, {100, 199, 50}};

class Uboot : public tables::TableSchemeTest {};

TEST_F(Uboot, TablePagesInSectorOrder)
{
    Init(kId, kParts);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {2047}, {}, {}})); });
    const PageOut main = Page(2047, 0);
    ASSERT_EQ(main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // The 16 spare bytes follow sector 0's 512 map bytes directly: signature at 512-515, 00 at
    // 516, FF at 517 and 518, then nine code bytes from 519.
    const Bytes header = {0x42, 0x62, 0x74, 0x30, 0x00, 0xFF, 0xFF, 0xED,
                          0x5F, 0x9F, 0x42, 0xA8, 0xC2, 0xB8, 0x94, 0x41};
    EXPECT_EQ(At(main.data[0], 512, 16), header);
    EXPECT_EQ(NonErased(main.data[0], 0, 512).size(), 0u);
    EXPECT_EQ(NonErased(main.data[0], 528, 2112).size(), 0u) << "sectors 1-3 erased, code fields included";
    // Two bits per block, cleared when bad: block 2047 falls in byte 2047 / 4 = 511 at bit 2 *
    // (2047 % 4) = 6, so FF becomes 3F.
    EXPECT_EQ(NonErased(main.data[1], 0, 512), (std::map<uint32_t, uint8_t>{{511, 0x3F}}));
    EXPECT_EQ(At(main.data[1], 519, 9), Bytes({0x32, 0x0C, 0x50, 0x88, 0x4C, 0xA2, 0x82, 0x0C, 0x61}));
    const PageOut mirror = Page(2046, 0);
    // Socket 2 has an empty map like socket 0, yet its code bytes differ from those of the main
    // copy: the code covers the signature too.
    EXPECT_EQ(At(mirror.data[2], 512, 16), Bytes({0x31, 0x74, 0x62, 0x42, 0x00, 0xFF, 0xFF, 0xED, 0x08, 0xB5,
                                                  0x28, 0x6D, 0x81, 0x31, 0xB8, 0x9F}));
    const PageOut blank = Page(2047, 5);
    EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(NonErased(blank.data[0]).size(), 0u);

    // The table blocks in place on every socket, bad or not; the others through the tables.
    EXPECT_EQ(Map(1, 2046, 2047), Seq(2046, 2));
    for (uint32_t b : {2046u, 2047u}) EXPECT_TRUE(rig.host.SectorEnableGet(1, b)) << b;
    // Block 2045 is in no partition and holds no table copy, so it stays disabled.
    EXPECT_FALSE(rig.host.SectorEnableGet(1, 2045));
    EXPECT_FALSE(mgr->HasSpecialBBmark());
    EXPECT_TRUE(Logged("Device failed due to bad block in table area: skt:1 blkNum:2047"));
}

TEST_F(Uboot, PageCheckFindsBlocksWithAllThreeMarks)
{
    Init(kId, kParts);
    std::vector<uint16_t> expect(partition_scheme::kPageBytes), mask(partition_scheme::kPageBytes);
    int page = -1;
    EXPECT_EQ(mgr->BB_QueryStyle(), 1);
    EXPECT_EQ(mgr->BB_MarkGetNumPages(7), 1);
    EXPECT_EQ(mgr->BB_MarkQueryPage(0, 7, page, expect.data(), mask.data()), 1);
    EXPECT_EQ(page, 0);
    std::vector<uint32_t> compared;
    for (uint32_t k = 0; k < partition_scheme::kPageBytes; ++k) {
        EXPECT_EQ(expect[k], 0x00FF);
        // A mask word of 0x00FF takes that byte out of the comparison.
        if (mask[k] != 0x00FF) compared.push_back(k);
    }
    // A written table page has 42 at 512 but FF at 517 and 2048, so requiring all three marks
    // keeps table blocks from counting as bad.
    EXPECT_EQ(compared, (std::vector<uint32_t>{512, 517, 2048}));

    mgr->BB_InitialHandleBBMark();
    std::vector<uint16_t> result(partition_scheme::kPageBytes, 0);
    result[512] = result[517] = result[2048] = 0x5;  // sockets 0 and 2 differ at all three
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 9, result.data()), 0);
    // Bit n stands for socket n and the three words are ANDed: 0x5 & 0x4 & 0x5 leaves 0x4, only
    // socket 2.
    result[517] = 0x4;
    mgr->BB_MarkAnalyzePageResult(0, 10, result.data());
    result[517] = 0;  // 00 at 512 and 2048, FF at 517: good
    mgr->BB_MarkAnalyzePageResult(0, 11, result.data());
    // Valid blocks are 0 to 2047; the first one past the end raises.
    EXPECT_EQ(Raised([&] { mgr->BB_MarkAnalyzePageResult(0, 2048, result.data()); }).code, 32u);
    // The 0xEE filler makes an entry that was not written stand out from a good block's 0.
    Bytes info(2048, 0xEE);
    ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[9], 0x5);
    EXPECT_EQ(info[10], 0x4);
    EXPECT_EQ(info[11], 0);
    mgr->BB_InitialHandleBBMark();
    ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[9], 0) << "cleared at every scan";
}

TEST_F(Uboot, SocketFailures)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::vector<uint32_t> bad;  // on DUT 1
        uint32_t op, data;
        std::string line;
    };
    // The table-area rule reaches below the two copies, down to 2044 at least. In the second case
    // 46 data blocks from 2000 would end at 2045; skipping 2010 moves the last one to 2046, the
    // mirror's block.
    const std::vector<Case> cases = {
        {"bad block in the table area",
         kParts,
         {2044},
         7,
         0,
         "Device failed due to bad block in table area: skt:1 blkNum:2044"},
        {"a data block pushed onto the mirror",
         {{2000, 2047, 46}},
         {2010},
         6,
         1,
         "Not enough blocks in partition 0 on DUT3 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one host, so leftovers from the first would break the count of one
        // report.
        rig.host.FailReportsClear();
        rig.host.EventLogClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        Init(kId, c.parts);
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, c.bad, {}, {}})); });
        ASSERT_EQ(rig.host.FailReports().size(), 1u);
        const auto& r = rig.host.FailReports()[0];
        EXPECT_EQ(r.mask, 0x2);
        EXPECT_EQ(uint32_t(r.op), c.op);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, c.data);
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
}

TEST_F(Uboot, RefusedGeometries)
{
    struct Case {
        uint32_t blocks, main, spare;
        std::string text;
    };
    // The last case keeps the accepted page size so that only the table is too large: 8196 blocks
    // at four per byte take 2049 bytes, one more than the page's 2048.
    const std::vector<Case> cases = {
        {2048, 1024, 32, "Page Size is not supported"},
        {2048, 4096, 128, "Page Size is not supported"},
        {8196, 2048, 64, "Bad block manager does not support creating tables larger than 1 page."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        params.dev_blocks = params.img_blocks = c.blocks;
        params.main_words = c.main;
        params.spare_words = c.spare;
        Qmp(kParts);
        auto* s = Make(kId);
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "BBMgr_MPF_Uboot");
    }
}

}  // namespace
