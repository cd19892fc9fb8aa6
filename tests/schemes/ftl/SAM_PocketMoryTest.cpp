// PocketMory: banks, partition roles (TOC, pair area, replaced areas, context area), the VFL
// context record and its pages with their spare code, sector selection, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "schemes/ftl/BBMgr_SAM_PocketMory.h"
#include "tests/schemes/GeneratedPagesSupport.h"

namespace {

using generated_pages::BadLists;
using generated_pages::Bytes;
using generated_pages::Hex;
using generated_pages::Slice;
using PM = BBMgr_SAMSUNG_Pocketmory;

struct Layout {
    uint32_t start[7], end[7], length[7];
    uint32_t option1 = 0;
};
// Partitions 1-7: plain, TOC, pair area, replaced, context, VFS reserve, replaced.
const Layout kLayout = {{1, 10, 15, 40, 50, 60, 100}, {9, 14, 29, 49, 59, 99, 2047}, {5, 2, 10, 8, 1, 0, 1400}};

class PocketMory : public generated_pages::Skip2Test {
protected:
    void Options(const Layout& l)
    {
        for (int n = 0; n < 7; ++n) {
            const std::string k = "PocketMory " + std::to_string(n + 1) + " ";
            rig.host.OptionSet(k + "Start", l.start[n]);
            rig.host.OptionSet(k + "End", l.end[n]);
            rig.host.OptionSet(k + "Length", l.length[n]);
            rig.host.OptionSet(k + "Option", n == 0 ? l.option1 : 0);
        }
    }
    PM* Start(const Layout& l = kLayout)
    {
        Options(l);
        return Init<PM>(111);
    }
    static uint32_t Entry(const uint8_t* rec, uint32_t j) { return bbm::GetLE16(rec + PM::kRecTable + 2 * j); }
};

TEST_F(PocketMory, ContextRecordOfTheExample)
{
    for (uint32_t option1 : {0u, 0x00010000u}) {  // plain, then pair mode
        Layout l = kLayout;
        l.option1 = option1;
        PM* p = Start(l);
        EXPECT_FALSE(ScanFresh({{{41, 45, 52, 65, 70, 150, 1500}, {}, {}, {}}}));
        const uint8_t* rec = p->m_vfl_cxt[0][0];
        EXPECT_EQ(bbm::GetLE16(rec + PM::kRecBadCount), 7u);
        EXPECT_EQ(bbm::GetLE16(rec + PM::kRecBadCount2), option1 ? 4u : 7u);
        EXPECT_EQ(bbm::GetLE16(rec + PM::kRecBlockList), option1 ? 50u : 100u);
        const uint32_t want[] = {41, 45, 150, 1500, 0, 0xFFFF, 0, 0, 0, 0, 0xFFFF, 0};
        for (uint32_t j = 0; j < 12; ++j) EXPECT_EQ(Entry(rec, j), want[j]) << j;
        EXPECT_EQ(rec[PM::kRecBitmap + 0], 0xFB);
        EXPECT_EQ(rec[PM::kRecBitmap + 2], 0xDF);
        EXPECT_EQ(rec[PM::kRecBitmap + 23], 0xEF);
        // Ten context blocks: only four status bytes exist, the record ends at 2012 bytes. Bad 52
        // marks byte 1 in pair mode; block by block, good 53 overwrites it.
        EXPECT_EQ(Slice(rec, PM::kRecStatus, 4), option1 ? Hex("00 01 00 00") : Hex("00 00 00 00"));
        EXPECT_EQ(bbm::GetLE32(rec + PM::kRecCurrent), 3u);  // context block k = 0: (0 + 3) mod 4
    }
}

TEST_F(PocketMory, RolesMapPerSocket)
{
    Start();
    // Socket 0: TOC blocks 10, 11 bad; pair area 17 bad; replaced 45 bad (table entry 0).
    // Socket 1: nothing bad. Socket 2: a bad data block of partition 7 in the upper half of the
    // device, found in the table by its block number.
    EXPECT_FALSE(ScanFresh({{{10, 11, 17, 45}, {}, {1200}, {}}}));
    struct Row {
        uint32_t logical;
        generated_pages::Phys want;
    };
    const Row rows[] = {
        {10, {12, 10, 10, 10}},  // TOC: first good block of 10-13
        {15, {15, 15, 15, 15}},  // pair 15/16 good
        {16, {16, 16, 16, 16}},
        {17, {19, 17, 17, 17}},  // pair 17/18 lost to 17: next pair 19/20
        {45, {60, 45, 45, 45}},  // replaced by reserve block Start 6 + 0
        {50, {50, 50, 50, 50}},  // context block 50 (k = 0)
        {1200, {1200, 1200, 60, 1200}},
        {1499, {1499, 1499, 1499, 1499}},
    };
    for (const Row& r : rows) EXPECT_EQ(Translate(r.logical), r.want) << r.logical;
    // Padding: 1500-2047 after partition 7's data are off, 1499 stays; block 0 and the context
    // block stay on.
    const auto off = OffBlocks();
    auto isOff = [&](uint32_t b) { return std::count(off.begin(), off.end(), b) != 0; };
    EXPECT_TRUE(isOff(1500));
    EXPECT_TRUE(isOff(2047));
    EXPECT_FALSE(isOff(1499));
    EXPECT_FALSE(isOff(0));
    EXPECT_FALSE(isOff(50));
    EXPECT_TRUE(isOff(51));
    EXPECT_TRUE(isOff(6));
}

TEST_F(PocketMory, FourBanksKeyTheTableByTheBlockWithinTheBank)
{
    Layout l = {{1, 10, 15, 40, 50, 60, 100}, {9, 14, 29, 49, 59, 99, 511}, {5, 2, 10, 8, 1, 0, 300}, 0x11000000};
    PM* p = Start(l);
    EXPECT_EQ(p->m_dwTotBankNum, 4u);
    // Bad block 45 of bank 1 (device 512 + 45).
    EXPECT_FALSE(ScanFresh({{{557}, {}, {}, {}}}));
    EXPECT_EQ(Entry(p->m_vfl_cxt[0][1], 0), 45u);
    EXPECT_EQ(Translate(512 + 45)[0], 512u + 60);
    EXPECT_EQ(Translate(45)[0], 45u);
    EXPECT_EQ(Translate(1024 + 10)[1], 1024u + 10);
}

TEST_F(PocketMory, GeneratedPagesAndTheirSpareCode)
{
    PM* p = Start();
    EXPECT_FALSE(ScanFresh({{{41}, {}, {}, {}}}));
    generated_pages::Window w(0, 64, kPageBytes, 64, 0xFF);
    const auto ctx = Page(50, 0, w);
    ASSERT_EQ(ctx.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* page = ctx.data[0];
    EXPECT_EQ(Slice(page, 0, PM::kRecordBytes), Slice(p->m_vfl_cxt[0][0], 0, PM::kRecordBytes));
    EXPECT_TRUE(generated_pages::AllBytes(page, 24, 134, 0xFF));
    EXPECT_TRUE(generated_pages::AllBytes(page, 2012, 2048, 0x00));
    EXPECT_EQ(Slice(page, 2048, 16), Hex("FF00FFFF FFFFFFFF 00FFFFFF FFFFFFFF"));
    EXPECT_NE(std::memcmp(ctx.data[0], ctx.data[1], kPageBytes), 0);

    // The spare layout over an erased main area, both types.
    Bytes erased(kPageBytes, 0xFF);
    for (uint8_t type : {0, 1}) {
        std::memset(erased.data() + 2048, 0xFF, 64);
        p->MakeSpareData(erased.data(), erased.data() + 2048, type);
        const Bytes spare = Slice(erased.data(), 2048, 64);
        EXPECT_EQ(Slice(spare.data(), 0, 16), type ? Hex("FF00FFFF FFFFFFFF 00FFFFFF FFFFFFFF")
                                                   : Hex("FF00FFFF FFFFFFFF FFFFFFFF FFFFFFFF"));
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Slice(spare.data(), 16 + 8 * i, 8), Hex("D7EC33C6 69538000"));
        const Bytes own = type ? Hex("86612133 EAE87000") : Hex("D7F4F880 B7666800");
        EXPECT_EQ(Slice(spare.data(), 48, 8), own) << int(type);
        EXPECT_EQ(Slice(spare.data(), 56, 8), own) << int(type);
    }

    // Erased image pages are not written; others are.
    const auto blank = Page(3, 2, w);
    EXPECT_EQ(blank.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(blank.data[0], nullptr);
    w.Page(3, 3)[100] = 0x12;
    EXPECT_EQ(Page(3, 3, w).data[0], w.Page(3, 3));
}

TEST_F(PocketMory, SocketsThatCannotHoldTheLayoutFail)
{
    Start();
    struct Row {
        BadLists bad;
        const char* line;
    };
    const Row rows[] = {
        {{{{10, 11, 12, 13}, {}, {}, {}}}, "Not enough blocks in TOC on DUT4 \n"},
        {{{{}, {}, {}, {0}}}, "System block is bad, 0 bad block in socket 1 \n"},
        // 45 is replaced by reserve block 60, which is bad itself.
        {{{{}, {45, 60}, {}, {}}}, "Not enough good blocks for the image on DUT3 \n"},
        // Two bad blocks in the pair area: logical 23 keeps block 23, which the pair 23/24 took.
        {{{{}, {}, {17, 21}, {}}}, "Not enough good blocks for the image on DUT2 \n"},
    };
    for (const Row& r : rows) {
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        ScanFresh(r.bad);
        EXPECT_TRUE(std::count(Log().begin(), Log().end(), r.line)) << r.line;
        EXPECT_FALSE(rig.host.FailReports().empty()) << r.line;
    }
    // A report answering that no socket is left stops the power-up.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh({{{}, {45, 60}, {}, {}}}));
    // With 41 reserve blocks for its 2 bad blocks, no failure.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_FALSE(ScanFresh({{{41, 45}, {}, {}, {}}}));
}

TEST_F(PocketMory, LayoutsOutsideTheLimitsAreRefused)
{
    struct Row {
        int part, field;  // field 0 Start, 1 End, 2 Length
        uint32_t value;
        const char* text;
    };
    const Row rows[] = {
        {2, 2, 26, "Partition overlap."},                      // pair data reaching into partition 4
        {6, 2, 1949, "Partition overlap."},                    // partition 7's data past End 7 + 1
        {6, 1, 2048, "Invalid setting for \"PocketMory 7 End\""},  // image bank past the device bank
        {3, 1, 2049, "Partition End Address exceeds device size."},
    };
    for (const Row& r : rows) {
        Layout l = kLayout;
        (r.field == 0 ? l.start : r.field == 1 ? l.end : l.length)[r.part] = r.value;
        Options(l);
        Build<PM>(111);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, r.text);
    }
    Options(kLayout);
    rig.host.OptionErase("PocketMory 5 Option");
    Build<PM>(111);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Missing parameter: PocketMory 5 Option");
}

}  // namespace
