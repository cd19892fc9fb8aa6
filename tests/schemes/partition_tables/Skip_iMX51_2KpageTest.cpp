// "Skip_iMX51_2Kpage" (ID 197): SMP partitions in bytes that only switch blocks, the linear skip
// from block 0, and the BCH-coded table pair in page 0 of the last two blocks.
#include "TableSchemeSupport.h"

namespace {

using namespace tables;
using partition_scheme::Cat;
using partition_scheme::Seq;

constexpr uint32_t kId = 197;
constexpr uint32_t B = partition_scheme::kPages * 2048;  // main-area bytes of a block

struct BytePart {
    uint32_t start, end, len;  // bytes
};

class SkipImx51 : public TableSchemeTest {
protected:
    // Writes keys only for the partitions given. SMP Partition Number tells the scheme how many to
    // read, so keys left over from a longer earlier list play no part.
    void Smp(const std::vector<BytePart>& parts)
    {
        rig.host.OptionSet("SMP Partition Number", uint32_t(parts.size()));
        for (uint32_t i = 0; i < parts.size(); ++i) {
            const std::string k = "SMP Partition " + std::to_string(i + 1);
            rig.host.OptionSet(k + " Start", parts[i].start);
            rig.host.OptionSet(k + " End", parts[i].end);
            rig.host.OptionSet(k + " Length", parts[i].len);
        }
    }
    BadBlockMgr* Init(const std::vector<BytePart>& parts)
    {
        Smp(parts);
        return MakeInit(kId);
    }
    // The first block outside the linear skip. It follows blk_bad_max, so a test that changes that
    // value has to do so before calling this.
    uint32_t SkipEnd() const { return 2048 - params.blk_bad_max; }
};

TEST_F(SkipImx51, PartitionsInBytesSwitchBlocks)
{
    const uint32_t top = SkipEnd();  // blocks from here on take no image data
    struct Case {
        const char* name;
        std::vector<BytePart> parts;
        std::vector<uint32_t> off;
    };
    // Length is rounded up to whole blocks: B + 1 makes blocks 1 and 2 data. Block 0 lies in no
    // partition there and keeps its selection, so the list starts at 3. Blocks 2046 and 2047 stay
    // on in each case, as they take the tables.
    const std::vector<Case> cases = {
        {"Start B, End 3B - 1, Length B: block 1 only", {{B, 3 * B - 1, B}}, Seq(2, 2044)},
        {"Length B + 1 rounds up to both blocks", {{B, 3 * B - 1, B + 1}}, Seq(3, 2043)},
        {"End on the device's last byte", {{0, 2048 * B - 1, B}}, Seq(1, 2045)},
        {"a gap keeps the job's selection, the blocks above the skip do not",
         {{0, 2 * B - 1, B}, {10 * B, 2048 * B - 1, 2 * B}},
         Cat({{1}, Seq(12, 2034)})},
        {"no partition: only the tables", {}, Seq(0, 2046)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectAll();
        Init(c.parts);
        // Blocks from top to 2045 are dropped from both lists, since where they begin depends on
        // blk_bad_max; the loop further down demands that they are off in every case.
        std::vector<uint32_t> off;
        for (uint32_t b : Off())
            if (b < top || b >= 2046) off.push_back(b);
        std::vector<uint32_t> want;
        for (uint32_t b : c.off)
            if (b < top || b >= 2046) want.push_back(b);
        EXPECT_EQ(off, want);
        for (uint32_t b = top; b < 2046; ++b) ASSERT_FALSE(rig.host.AppliedProgramSelection()[b]) << b;
    }
    for (uint32_t sector = 2048; sector < sim::host::SimHost::kNumSectors; ++sector)
        ASSERT_TRUE(rig.host.SectorEnableGet(1, sector)) << "OTP sector " << sector;
}

TEST_F(SkipImx51, SetUpErrors)
{
    struct Case {
        const char* name;
        std::vector<BytePart> parts;
        uint32_t main, spare;
        uint32_t code;
        std::string text;
    };
    const uint32_t top = SkipEnd();
    // In the second case 2 * B + 1 bytes round up to three blocks, top - 2 to top, and top is no
    // longer part of the skip. The same partition without the extra byte passes further down.
    const std::vector<Case> cases = {
        {"End past the device",
         {{0, 2049 * B - 1, B}},
         1024,
         32,
         553,
         "Partition End Address exceeds device size."},
        {"data reach the blocks above the skip",
         {{(top - 2) * B, 2048 * B - 1, 2 * B + 1}},
         1024,
         32,
         553,
         "Partition Length is invalid value."},
        {"512-byte pages", {{0, 2 * B - 1, B}}, 256, 8, 40, ""},
        {"a spare area other than 64 bytes", {{0, 2 * B - 1, B}}, 1024, 16, 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = 16;
        Smp(c.parts);
        BadBlockMgr* s = Make(kId);
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, c.code);
        // The geometry cases leave text empty, so only their code and file are compared.
        if (!c.text.empty()) {
            EXPECT_EQ(e.text, c.text);
        }
        EXPECT_EQ(e.file, "BBMgr_Skip_iMX51_2Kpage");
    }
    // Undoes the refused geometry that the loop left in params; the next Init would otherwise fail
    // on it.
    params = bbmtest::DeviceParams(&rig.host);
    Init({{(top - 2) * B, 2048 * B - 1, 2 * B}});  // data up to the last skipped block
    rig.host.OptionSet("SMP Partition Number", 17);
    BadBlockMgr* s = Make(kId);
    EXPECT_EQ(Raised([&] { s->Initialize(); }).text, "Invalid setting for \"SMP Partition Number\"");
    rig.host.OptionSet("SMP Partition Number", 1);
    rig.host.OptionErase("SMP Partition 1 Length");
    s = Make(kId);
    EXPECT_EQ(Raised([&] { s->Initialize(); }).text, "Missing parameter: SMP Partition 1 Length");
    rig.host.OptionSet("Bad Block Marker Offset", 5);
    EXPECT_EQ(Make(kId)->GetBadBlockMarkOffset(), 5u) << "known before Initialize";
    rig.host.OptionErase("Bad Block Marker Offset");
}

TEST_F(SkipImx51, LinearSkipAndTablePagesPerSocket)
{
    Init({{0, 100 * B - 1, 50 * B}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{4, 5, 6}, {2, 5}, {}, {}})); });
    // Bad blocks 2 and 5 on DUT 1 move logical 2 to 3 and logical 4 to 6. The two table blocks
    // take no part in the skip and map to themselves.
    EXPECT_EQ(Map(1, 0, 5), (std::vector<uint32_t>{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(Map(0, 3, 4), (std::vector<uint32_t>{3, 7}));
    for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(Map(d, 2046, 2047), (std::vector<uint32_t>{2046, 2047})) << d;

    const Bytes mirrorEmpty = {0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F};
    const Bytes mainEmpty = {0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F};
    for (uint32_t block : {2046u, 2047u}) {
        SCOPED_TRACE(block);
        const PageOut o = Page(block, 0);
        ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const char* sig = block == 2047 ? "Bbt0" : "1tbB";
        for (int d = 0; d < 4; ++d) {
            const uint8_t* p = o.data[d];
            EXPECT_EQ(At(p, 512, 8), Bytes({uint8_t(sig[0]), uint8_t(sig[1]), uint8_t(sig[2]),
                                            uint8_t(sig[3]), 0x01, 0xFF, 0xFF, 0xFF}));
            EXPECT_TRUE(NonErased(p, 528).empty()) << "DUT" << d;
        }
        // Two bits per block, the lowest block in the lowest bits, 00 for bad: blocks 4 to 6 clear
        // the low six bits of byte 1 and leave 0xC0. On DUT 1 block 2 turns byte 0 into 0xCF and
        // block 5 turns byte 1 into 0xF3.
        EXPECT_EQ(NonErased(o.data[0], 0, 512), (std::map<uint32_t, uint8_t>{{1, 0xC0}})) << "blocks 4, 5, 6";
        EXPECT_EQ(NonErased(o.data[1], 0, 512), (std::map<uint32_t, uint8_t>{{0, 0xCF}, {1, 0xF3}}));
        // DUT 2 has no bad block, so up to here its two copies differ only in the signature. Their
        // 8-byte codes differ too, which shows that the code covers the signature.
        EXPECT_EQ(At(o.data[2], 520, 8), block == 2047 ? mainEmpty : mirrorEmpty);
        EXPECT_EQ(Page(block, 1).data[0], ImagePage(block, 1)) << "page 1 is image data";
    }
    // A second device set starts from an all-good table.
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {}, {}})); });
    EXPECT_EQ(At(Page(2047, 0).data[0], 0, 2), Bytes({0xFF, 0xFF}));
    EXPECT_EQ(At(Page(2047, 0).data[0], 520, 8), mainEmpty);
    uint32_t blocks[4];
    EXPECT_EQ(Raised([&] { mgr->BlockNumTranslate(2048, blocks); }).code, 40u);
    EXPECT_EQ(mgr->GetNumBlocksPreProg(), 0u);
    EXPECT_EQ(mgr->BB_QueryStyle(), 0);
}

TEST_F(SkipImx51, ImageThatWouldReachTheTablesFailsTheSocket)
{
    params.blk_bad_max = 4;  // logical blocks 0 to 2043 are skipped
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    Init({{2000 * B, 2044 * B - 1, 44 * B}});
    // The last logical block is 2043. One bad block on DUT 0 moves it to 2044; three on DUT 1 move
    // it to 2046, the lower table block, so only that socket fails, with mask 1 << 1 and the log
    // name Skt3.
    NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists({{100}, {100, 2010, 2020}, {}, {}}))); });
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2u);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 1u);
    EXPECT_TRUE(Logged("Image reaches the BBT blocks on Skt3"));
    EXPECT_EQ(Map(0, 2043, 2043), std::vector<uint32_t>{2044});
}

}  // namespace
