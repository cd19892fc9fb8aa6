// "Skip with mixed ECC" (ID 259) and "Skip ECC BL" (ID 261): their partition layer (checks, the gap
// rule, tables per socket), the on-chip ECC state per block, and the boot page of block 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schemes/partition/QmpCopy.h"
#include "tests/schemes/partition/PartitionSchemeSupport.h"

using namespace partition_scheme;

namespace {

constexpr uint32_t kMixedEcc = 259;
constexpr uint32_t kEccBl = 261;

class SkipMixed : public Part2Test {
protected:
    // Log, fail reports and block selection are reset before the scheme is built, so Log, Failed
    // and Off show this run alone. Blocks switched off by an earlier run would otherwise count as
    // the job's own choice.
    BBMgr_QmpCopy* Init(uint32_t id, const std::vector<Part>& parts)
    {
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        SelectAll();
        Qmp(parts);
        return MakeInit<BBMgr_QmpCopy>(id);
    }
    // The table entries of logical blocks first..last on DUT index dut.
    std::vector<uint32_t> Table(uint32_t dut, uint32_t first, uint32_t last)
    {
        // Reads the scheme's table directly. Map cannot replace it, because translation answers a
        // block that has no device block with its own number and so hides the kNone entry. The
        // range includes last.
        auto* m = dynamic_cast<BBMgr_QmpCopy*>(mgr);
        return std::vector<uint32_t>(m->m_block_map[dut] + first, m->m_block_map[dut] + last + 1);
    }
};

struct Expect {
    uint32_t dut, first;
    std::vector<uint32_t> blocks;  // table entries of logical blocks first, first + 1, ...
};

// Each partition's map starts afresh at its Start and skips bad blocks from there; logical blocks
// past Length are mapped too, but switched off. On DUT 1 of the first case block 3 is bad, so
// logical 9 lands on 10, just as logical 10 does. The two do not clash, because the data of
// partition 1 end at logical 7.
TEST_F(SkipMixed, SwitchedBlocksAndTablesPerSocket)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        BadLists bad;
        std::vector<Expect> maps;
        std::vector<uint32_t> off;
        uint8_t failed;
        std::vector<std::string> lines;
    };
    // In the last case DUT 2 has blocks 2 and 5 bad and partition 1 needs 9 of its 10 blocks:
    // logical 8 moves to 10, past End 9, so the socket fails. Its map runs on to 11 before
    // partition 2 restarts at 10.
    const std::vector<Case> cases = {
        {"two partitions",
         {{0, 9, 8}, {10, 2047, 2000}},
         {{{}, {3}, {}, {9, 10}}},
         {{0, 0, Seq(0, 13)}, {1, 0, Cat({Seq(0, 3), Seq(4, 7), Seq(10, 3)})}, {3, 8, {8, 11, 11, 12}}},
         Cat({{8, 9}, Seq(2010, 38)}),
         0,
         {}},
        {"only partition 1: everything above its data off",
         {{0, 99, 90}},
         {{{}, {}, {}, {}}},
         {{2, 98, {98, 99, kNone}}},
         Seq(90, 2048 - 90),
         0,
         {}},
        {"a hole: the unused partition between is passed over",
         {{0, 9, 8}, {kNone, kNone, kNone}, {20, 29, 5}},
         {{{21}, {}, {}, {}}},
         {{0, 18, {kNone, kNone, 20, 22, 23, 24, 25}}},
         Cat({Seq(8, 12), Seq(25, 2048 - 25)}),
         0,
         {}},
        {"partition 1 unused: the blocks below partition 2 off as well",
         {{kNone, kNone, kNone}, {100, 199, 50}},
         {{{}, {}, {}, {}}},
         {{0, 98, {kNone, kNone, 100}}},
         Cat({Seq(0, 100), Seq(150, 2048 - 150)}),
         0,
         {}},
        {"reserve exhausted: socket failed, its table still built",
         {{0, 9, 9}, {10, 2047, 2000}},
         {{{}, {}, {2, 5}, {}}},
         {{2, 0, {0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 10}}},
         Cat({{9}, Seq(2010, 38)}),
         0x4,
         {"Not enough blocks in partition 0 on SKT 2 \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t id : {kMixedEcc, kEccBl}) {
            SCOPED_TRACE(id);
            rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
            ASSERT_NE(Init(id, c.parts), nullptr);
            // Checked before the scan: which blocks are off follows from the partitions, not from
            // the bad blocks.
            EXPECT_EQ(Off(), c.off);
            // A failed socket shows up in the fail reports and the log; the scan neither raises
            // nor returns true, even in the case with the exhausted reserve.
            NoRaise([&] { EXPECT_FALSE(Scan(*mgr, c.bad)); });
            for (const Expect& e : c.maps)
                EXPECT_EQ(Table(e.dut, e.first, e.first + uint32_t(e.blocks.size()) - 1), e.blocks) << "DUT" << e.dut;
            EXPECT_EQ(Failed(), c.failed);
            for (const auto& r : rig.host.FailReports()) EXPECT_EQ(r.op, AlgorithmTypes::READ);
            for (const auto& l : c.lines) EXPECT_NE(std::count(Log().begin(), Log().end(), l), 0) << l;
        }
    }
}

TEST_F(SkipMixed, DataBlocksKeepTheJobsSelection)
{
    for (uint32_t id : {kMixedEcc, kEccBl}) {
        rig.host.SectorEnableSet(1, 5, false);  // a data block the job leaves out
        Qmp({{0, 9, 8}, {10, 2047, 2000}});
        // The fixture's Init is not used, because its SelectAll would bring block 5 back. The
        // selection is applied before the scheme is built, and the scheme then leaves block 5 off.
        rig.host.SectorEnableApply();
        ASSERT_NE(MakeInit(id), nullptr);
        EXPECT_EQ(Off(), Cat({{5, 8, 9}, Seq(2010, 38)}));
        SelectAll();
    }
}

TEST_F(SkipMixed, BlocksOutsideEveryPartitionHaveNoDeviceBlock)
{
    ASSERT_NE(Init(kMixedEcc, {{0, 9, 8}, {20, 29, 5}}), nullptr);
    NoRaise([&] { Scan(*mgr, {}); });
    for (uint32_t dut = 0; dut < 4; ++dut) EXPECT_EQ(Table(dut, 12, 12), std::vector<uint32_t>{kNone});
    // The engine still addresses a device block for it (the block itself) but writes nothing there.
    EXPECT_EQ(Map(0, 12, 12), std::vector<uint32_t>{12});
    // Thirteen blocks of image include block 12, so the null pointers come from its missing table
    // entry and not from a short image.
    ImageMake(13);
    ImagePageInfo w = Window(13);
    BadBlockMgr::DATA_MODE_E mode{};
    uint8_t* data[4] = {};
    NoRaise([&] { mgr->PageDataGet(12, 0, mode, data, w); });
    for (uint8_t* d : data) EXPECT_EQ(d, nullptr);
}

TEST_F(SkipMixed, PartitionChecks)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        const char* text;
    };
    // Partitions must ascend without sharing a block, and an unused one between them does not
    // interrupt the comparison: 0-99 and 99-199 clash on block 99. An End below Start fails
    // through the length rule, even with Length 1.
    const std::vector<Case> cases = {
        {"End at the device size", {{0, 2048, 10}}, "Partition End Address exceeds device size."},
        {"End beyond it", {{0, 99, 90}, {100, 3000, 10}}, "Partition End Address exceeds device size."},
        {"descending pair", {{100, 199, 50}, {0, 49, 40}}, "Partition overlap."},
        {"overlap across an unused partition", {{0, 99, 90}, {kNone, kNone, kNone}, {99, 199, 50}},
         "Partition overlap."},
        {"Length above End - Start + 1", {{0, 9, 11}}, "Partition length exceeds partition size."},
        {"End before Start", {{0, 9, 8}, {30, 20, 1}}, "Partition length exceeds partition size."},
    };
    for (const Case& c : cases)
        for (uint32_t id : {kMixedEcc, kEccBl}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(id));
            Qmp(c.parts);
            Make(id);
            const auto e = Raised([&] { mgr->Initialize(); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, c.text);
        }
    // Length equal to the partition passes, End 2047 too.
    for (uint32_t id : {kMixedEcc, kEccBl}) EXPECT_NE(Init(id, {{0, 9, 10}, {10, 2047, 2038}}), nullptr);
    // A missing key.
    Qmp({{0, 9, 8}});
    // Partition 16 is unused, yet its Length key must be present.
    rig.host.OptionErase("QMP Partition 16 Length");
    Make(kMixedEcc);
    const auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Missing parameter: QMP Partition 16 Length");
}

TEST_F(SkipMixed, UsedPartitionWithoutEndFailsWhenTheTablesAreBuilt)
{
    // An End left at kNone gets through Initialize. The failure shows only during the scan, as an
    // assertion with code 32 instead of the 553 of the option checks.
    ASSERT_NE(Init(kMixedEcc, {{0, kNone, 8}}), nullptr);
    const auto e = Raised([&] { Scan(*mgr, {}); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: endPart<m_dev_blocks");
}

// The state is 15 from the Start of partition 2 to the top of the device and 0 below. Only
// partition 2 counts: when it is unused, partition 3 changes nothing and the probed blocks all
// answer 0.
TEST_F(SkipMixed, OnChipEccStatePerBlock)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        uint32_t on_from;  // first block with 15; 2048 for none
    };
    const std::vector<Case> cases = {
        {"from the start of partition 2", {{0, 9, 8}, {10, 2047, 2000}}, 10},
        {"only partition 1", {{0, 99, 90}}, 2048},
        {"partition 2 unused, 3 used", {{0, 9, 8}, {kNone, kNone, kNone}, {20, 29, 5}}, 2048},
        {"partition 2 higher up", {{0, 9, 8}, {500, 599, 90}}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Init(kMixedEcc, c.parts), nullptr);
        // Probes both sides of the switch. With on_from at 2048, two of the six probes, 2048 and
        // 2049, lie outside the device and are passed over.
        for (uint32_t b : {0u, 1u, c.on_from - 1, c.on_from, c.on_from + 1, 2047u}) {
            if (b >= 2048) continue;
            EXPECT_EQ(mgr->QueryExpOnChipECCState(int(b)), b < c.on_from ? 0 : 15) << "block " << b;
        }
        // The boot-map scheme keeps the framework's answer.
        ASSERT_NE(Init(kEccBl, c.parts), nullptr);
        for (uint32_t b : {0u, 10u, 500u, 2047u}) EXPECT_EQ(mgr->QueryExpOnChipECCState(int(b)), 0) << b;
    }
}

TEST_F(SkipMixed, NoMarkDescriptorNoTableStyle)
{
    for (uint32_t id : {kMixedEcc, kEccBl}) {
        ASSERT_NE(Init(id, {{0, 99, 90}}), nullptr);
        EXPECT_FALSE(mgr->HasSpecialBBmark());
        EXPECT_EQ(mgr->BB_QueryStyle(), 0);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 2048u);
    }
}

// ---- the boot page of "Skip ECC BL" ----

// The SmartMedia code of a 256-byte chunk, straight from its definition: E0, E1, E2.
std::vector<uint8_t> SmartMedia(const uint8_t* c)
{
    uint32_t lp[16] = {}, cp[6] = {};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t p = uint32_t(__builtin_popcount(c[i]) & 1);
        // Each byte's parity goes into one of two sums per bit k of its index: lp[2k] for indexes
        // with that bit clear, lp[2k + 1] for those with it set. A 0xFF byte has even parity, so
        // an erased chunk leaves every sum at zero.
        for (uint32_t k = 0; k < 8; ++k) lp[2 * k + ((i >> k) & 1)] ^= p;
        auto bits = [&](uint32_t mask) { return uint32_t(__builtin_popcount(c[i] & mask) & 1); };
        // The column sums work on bit positions instead: their masks split a byte by single bits,
        // by bit pairs and by nibbles.
        cp[0] ^= bits(0x55), cp[1] ^= bits(0xAA), cp[2] ^= bits(0x33);
        cp[3] ^= bits(0xCC), cp[4] ^= bits(0x0F), cp[5] ^= bits(0xF0);
    }
    uint8_t e0 = 0, e1 = 0, e2 = 3;
    for (uint32_t k = 0; k < 8; ++k) {
        e0 = uint8_t(e0 | lp[8 + k] << k);
        e1 = uint8_t(e1 | lp[k] << k);
    }
    for (uint32_t k = 0; k < 6; ++k) e2 = uint8_t(e2 | cp[k] << (k + 2));
    // For "abc" only bytes 0 and 1 have odd parity, so lp[0] and lp[1] are 1: E1 is ~0x03 = 0xFC
    // and E0 is 0xFF. The columns see 'a' ^ 'b' ^ 'c' = 0x60, which sets cp[0] to cp[3], and E2 is
    // 0x3F ^ 0xFC = 0xC3. The XOR leaves the two low bits of E2 at 1.
    return {uint8_t(~e0), uint8_t(~e1), uint8_t(e2 ^ 0xFC)};
}

class BootPage : public SkipMixed {
protected:
    struct Out {
        BadBlockMgr::DATA_MODE_E mode{};
        uint8_t* data[4] = {};
    };
    Out Get(uint32_t block, uint32_t page)
    {
        ImagePageInfo w = Window(4);
        Out o;
        NoRaise([&] { mgr->PageDataGet(block, page, o.mode, o.data, w); });
        return o;
    }
    const uint8_t* ImagePage(uint32_t block, uint32_t page)
    {
        return &rig.host.Image()[(size_t(block) * kPages + page) * kPageBytes];
    }
    static std::vector<uint8_t> At(const uint8_t* p, uint32_t at, uint32_t n) { return {p + at, p + at + n}; }
};

TEST_F(BootPage, MapBytesAndCodesPerSocket)
{
    ImageMake(4);
    // Chunk 1 of the image page: "abc" and 253 zero bytes; chunk 2 all zeros, chunk 3 all 0xFF.
    auto& img = const_cast<std::vector<uint8_t>&>(rig.host.Image());
    std::memset(&img[256], 0, 512);
    std::memcpy(&img[256], "abc", 3);
    std::memset(&img[768], 0xFF, 256);
    std::memset(&img[2048], 0x5A, 64);  // the image's spare bytes are not used
    ASSERT_NE(Init(kEccBl, {{0, 99, 90}}), nullptr);
    NoRaise([&] { Scan(*mgr, {{{2}, {}, {}, {}}}); });
    const Out o = Get(0, 0);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* image = ImagePage(0, 0);
    for (uint32_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        const uint8_t* p = o.data[d];
        ASSERT_NE(p, nullptr);
        const std::vector<uint8_t> first4 = d == 0 ? std::vector<uint8_t>{1, 3, 4, 5} : std::vector<uint8_t>{1, 2, 3, 4};
        EXPECT_EQ(At(p, 8, 4), first4);
        std::vector<uint8_t> map;
        // Main bytes 8 to 39 hold the device blocks of logical blocks 1 to 32, one byte each.
        // Block 2 is bad on DUT 0, so logical 2 becomes 3 and the last byte is 33.
        for (uint32_t i = 1; i <= 32; ++i) map.push_back(uint8_t(d == 0 && i >= 2 ? i + 1 : i));
        EXPECT_EQ(At(p, 8, 32), map);
        EXPECT_EQ(At(p, 0, 8), At(image, 0, 8));
        EXPECT_EQ(At(p, 40, 2048 - 40), At(image, 40, 2048 - 40));
        // E1, E0, E2 per chunk, 0xFF after each triple and from spare byte 32 on.
        EXPECT_EQ(At(p, 2048 + 4, 4), (std::vector<uint8_t>{0xFC, 0xFF, 0xC3, 0xFF})) << "abc chunk";
        EXPECT_EQ(At(p, 2048 + 8, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF})) << "zero chunk";
        EXPECT_EQ(At(p, 2048 + 12, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF})) << "0xFF chunk";
        for (uint32_t j = 0; j < 8; ++j) {
            // Computed over the delivered page, not the image: chunk 0 includes the map, so its
            // code depends on the socket. The page stores E1 before E0.
            const auto e = SmartMedia(p + 256 * j);
            EXPECT_EQ(At(p, 2048 + 4 * j, 4), (std::vector<uint8_t>{e[1], e[0], e[2], 0xFF})) << "chunk " << j;
        }
        EXPECT_EQ(At(p, 2048 + 32, 32), std::vector<uint8_t>(32, 0xFF));
    }
    // The sockets differ only in the map bytes and the first chunk's code.
    for (uint32_t k = 0; k < kPageBytes; ++k) {
        const bool differs = (k >= 8 && k < 40) || (k >= 2048 && k <= 2050);
        ASSERT_TRUE(differs || o.data[0][k] == o.data[1][k]) << "byte " << k;
    }
}

TEST_F(BootPage, EveryOtherPageIsImageData)
{
    ImageMake(4);
    ASSERT_NE(Init(kEccBl, {{0, 99, 90}}), nullptr);
    NoRaise([&] { Scan(*mgr, {{{2}, {}, {}, {}}}); });
    // Other pages of block 0 and page 0 of another block come as one buffer for all sockets in
    // data[0], equal to the image page over its full length.
    for (auto [b, p] : {std::pair{0u, 1u}, {0u, 63u}, {1u, 0u}, {3u, 5u}}) {
        const Out o = Get(b, p);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS) << b << "/" << p;
        ASSERT_NE(o.data[0], nullptr);
        EXPECT_EQ(At(o.data[0], 0, kPageBytes), At(ImagePage(b, p), 0, kPageBytes)) << b << "/" << p;
    }
}

TEST_F(BootPage, UncoveredBlocksAndHighBlockNumbers)
{
    ImageMake(4);
    // Logical blocks 10 to 19 lie in no partition: 0xFF in the map.
    ASSERT_NE(Init(kEccBl, {{0, 9, 8}, {20, 99, 50}}), nullptr);
    NoRaise([&] { Scan(*mgr, {}); });
    const Out o = Get(0, 0);
    ASSERT_NE(o.data[3], nullptr);
    std::vector<uint8_t> map;
    // Logical 8 and 9 lie above Length 8 but inside the partition, so they keep their own numbers
    // in the map.
    for (uint32_t i = 1; i <= 32; ++i) map.push_back(i >= 10 && i < 20 ? 0xFF : uint8_t(i));
    EXPECT_EQ(At(o.data[3], 8, 32), map);

    // A device block above 255 keeps only its low byte: 259 bad blocks in front of logical block 1.
    params.blk_bad_max = 300;
    ASSERT_NE(Init(kEccBl, {{0, 2047, 1000}}), nullptr);
    NoRaise([&] { Scan(*mgr, {{Seq(1, 259), {}, {}, {}}}); });
    const Out h = Get(0, 0);
    ASSERT_NE(h.data[0], nullptr);
    EXPECT_EQ(At(h.data[0], 8, 3), (std::vector<uint8_t>{0x04, 0x05, 0x06}));
}

TEST_F(BootPage, OtherPageGeometriesAreRefused)
{
    struct Geometry {
        uint32_t main_words, spare_words;
    };
    for (Geometry g : {Geometry{512, 16}, Geometry{4096, 128}, Geometry{2048, 16}}) {
        params.main_words = g.main_words;
        params.spare_words = g.spare_words;
        // The partition is valid, so the page geometry is the only thing left to refuse.
        Qmp({{0, 99, 90}});
        Make(kEccBl);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "Page Size is not supported");
    }
}

TEST_F(BootPage, NoHostMemoryIsRefusedWithoutLeaks)
{
    // Each host allocation of Initialize in turn fails: a 553, and the destructor frees the rest.
    bool passed = false;
    // The loop ends at the first n beyond the last allocation of Initialize, where the call
    // succeeds. The bound of 40 stops a run that never gets there, and passed then stays false.
    for (long n = 1; n < 40 && !passed; ++n) {
        SCOPED_TRACE(n);
        Qmp({{0, 99, 90}});
        Make(kEccBl);
        // Armed after Make, so the count starts with the allocations of Initialize; the 0 further
        // down disarms it before the destructor runs.
        rig.host.FailAllocAfter(n);
        const auto e = rig.host.Call([&] { mgr->Initialize(); });
        rig.host.FailAllocAfter(0);
        if (e) {
            EXPECT_EQ(e->code, 553u);
        }
        passed = !e;
        Destroy();
        EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);
    }
    EXPECT_TRUE(passed);
}

}  // namespace
