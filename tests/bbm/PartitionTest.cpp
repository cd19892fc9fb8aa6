// The Qualcomm Multiple Partition scheme and the partition machinery it shares with its family:
// option reader, switch-off rules, per-socket block tables, special bad-block-mark descriptor.
#include <string>
#include <vector>

#include "bbm/PartitionMap.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "tests/bbm/BbmTestSupport.h"

using bbmtest::BadLists;
using bbmtest::Range;
using bbmtest::Scan;

namespace {

// Start and End are both inclusive block numbers and len counts the blocks that carry data, so {0,
// 99, 90} means 100 blocks of which the last 10 are reserve.
struct Part {
    uint32_t start, end, len;
};
// Serves twice: as the option value of an unused partition and as the table entry of a logical
// block without a device block.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The second argument is the number of the first partition, so index 0 reads "Partition 1" and
// index 15 reads "Partition 16". Families that count from 0 or go up to 28 use the same text
// builder.
static_assert(std::string_view(partition::KeyTexts<16>("QMP", 1)[0].start) == "QMP Partition 1 Start");
static_assert(std::string_view(partition::KeyTexts<16>("QMP", 1)[15].length) == "QMP Partition 16 Length");
static_assert(std::string_view(partition::KeyTextFormat("SMP", 28).end) == "SMP Partition 28 End");
static_assert(std::string_view(partition::KeyTextFormat("QMP", 0).start) == "QMP Partition 0 Start");

class Qmp : public bbmtest::SchemeTest {
protected:
    // All 48 keys: the given partitions first, the rest unused (-1).
    void Parts(const std::vector<Part>& parts)
    {
        // Unused partitions are written too, because Initialize raises on a missing key. Writing
        // every slot also wipes what an earlier call in the same test left in the host.
        for (uint32_t i = 0; i < 16; ++i) {
            const Part p = i < parts.size() ? parts[i] : Part{kNone, kNone, kNone};
            rig.host.OptionSet(partition::kQmpKeys[i].start, p.start);
            rig.host.OptionSet(partition::kQmpKeys[i].end, p.end);
            rig.host.OptionSet(partition::kQmpKeys[i].length, p.len);
        }
    }
    // The options must be in the host before Initialize reads them. The block tables are not
    // filled here; that takes a Scan. Tests that expect Initialize to raise call Parts and Build
    // themselves, since this helper demands a clean run.
    BBMgr_QualcommMPF* Init(const std::vector<Part>& parts)
    {
        Parts(parts);
        auto* s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
        NoRaise([&] { s->Initialize(); });
        return s;
    }
    // Both bounds are inclusive. Returns the raw table entries, so a missing device block shows up
    // as kNone, and checks on the way that BlockNumTranslate agrees with the table.
    std::vector<uint32_t> Map(BBMgr_QualcommMPF* s, uint32_t dut, uint32_t first, uint32_t last)
    {
        std::vector<uint32_t> v;
        for (uint32_t k = first; k <= last; ++k) {
            uint32_t phys[4] = {};
            s->BlockNumTranslate(k, phys);
            // A logical block without a device block is handed to the engine as a stand-in inside
            // the device (the block itself); its page data leave the socket out.
            const uint32_t entry = s->m_block_map[dut][k];
            EXPECT_EQ(phys[dut], entry != kNone ? entry : k);
            v.push_back(entry);
        }
        return v;
    }
    // The second argument is a count, unlike Range, whose second argument is the last block:
    // Seq(5, 87) ends at 91.
    static std::vector<uint32_t> Seq(uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
        return v;
    }
    // Blocks switched out of program, verify and read in the host's applied selection.
    std::vector<uint32_t> OffBlocks() const
    {
        // Runs over the whole applied selection, so a sector switched off past block 2047 would
        // also turn up here and break the comparison.
        std::vector<uint32_t> off;
        const auto& sel = rig.host.AppliedProgramSelection();
        for (uint32_t b = 0; b < sel.size(); ++b)
            if (!sel[b]) off.push_back(b);
        return off;
    }
    static std::vector<uint32_t> Concat(std::initializer_list<std::vector<uint32_t>> parts)
    {
        std::vector<uint32_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    }
};

TEST_F(Qmp, BadBlocksAreSkippedInsideTheirPartitionOnly)
{
    // Two neighbouring partitions of 100 blocks, each with 90 data blocks and 10 in reserve.
    auto* s = Init({{0, 99, 90}, {100, 199, 90}});
    BadLists bad;
    bad[0] = {3, 4, 150};
    bad[1] = {0 + 100, 101, 102};  // a run at partition 2's Start
    EXPECT_FALSE(Scan(*s, bad));
    // Blocks 3 and 4 are bad, so logical 3 lands on 5 and the shift of two stays to the end:
    // logical 89 gets 91. Logical 90 to 99 are the reserve positions and get 92 to 101.
    EXPECT_EQ(Map(s, 0, 0, 99), Concat({Seq(0, 3), Seq(5, 87), Seq(92, 10)}));
    EXPECT_EQ(Map(s, 0, 100, 101), Seq(100, 2));  // bad blocks of partition 1 do not shift partition 2
    // The shift starts at the bad block itself: 149 stays, 150 moves to 151 and 151 to 152.
    EXPECT_EQ(Map(s, 0, 149, 151), (std::vector<uint32_t>{149, 151, 152}));
    EXPECT_EQ(Map(s, 1, 0, 99), Seq(0, 100));
    // With 100, 101 and 102 bad, the first logical block of partition 2 already has to skip three
    // and starts at 103.
    EXPECT_EQ(Map(s, 1, 100, 101), (std::vector<uint32_t>{103, 104}));
    EXPECT_EQ(Map(s, 2, 0, 199), Seq(0, 200));
    // Indexed by socket, then by partition counted from 0.
    EXPECT_EQ(s->m_bad_in_part[0][0], 2u);
    EXPECT_EQ(s->m_bad_in_part[0][1], 1u);
    EXPECT_EQ(s->m_bad_in_part[1][1], 3u);
    // Logical blocks outside the used partitions have no device block.
    EXPECT_EQ(Map(s, 3, 200, 201), (std::vector<uint32_t>{kNone, kNone}));
    EXPECT_EQ(Map(s, 3, 2047, 2047), (std::vector<uint32_t>{kNone}));
    uint32_t phys[4] = {};
    s->BlockNumTranslate(5000, phys);  // beyond the table: no device block, a stand-in inside the device
    EXPECT_EQ(phys[0], 0u);
    // Outside the partitions no socket gets page data, and the window is not touched.
    ImagePageInfo none;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    uint8_t* data[4] = {};
    NoRaise([&] { s->PageDataGet(200, 0, mode, data, none); });
    for (const uint8_t* p : data) EXPECT_EQ(p, nullptr);
    uint8_t* read = data[0];
    NoRaise([&] { s->PageDataGetRead(2047, 5, read, none); });
    EXPECT_EQ(read, nullptr);
    // The block counts cover the whole device, not the sum of the partition lengths.
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2048u);
}

TEST_F(Qmp, ReserveExhaustionFailsOnlyThatSocket)
{
    // 100 blocks less 90 of data leave a reserve of 10, the limit that the two lists below
    // straddle.
    auto* s = Init({{0, 99, 90}});
    BadLists bad;
    bad[0] = Range(10, 19);  // 10: absorbed by the reserve
    bad[1] = Range(10, 20);  // 11: one too many
    rig.host.EventLogClear();
    EXPECT_FALSE(Scan(*s, bad));
    std::vector<std::string> lines;
    for (const auto& l : Log())
        if (l.rfind("Not enough", 0) == 0) lines.push_back(l);
    // The number in the text is not the socket index: the failing socket has index 1, as mask 0x2
    // below shows, and is printed as SKT 3. In the DUT wording further down, index 3 is printed as
    // DUT1.
    EXPECT_EQ(lines, (std::vector<std::string>{"Not enough blocks in partition 0 on SKT 3 \n"}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 1);
    // The failed socket's table is still built; its last logical block lies past the partition.
    EXPECT_EQ(Map(s, 1, 89, 89), (std::vector<uint32_t>{100}));
    // Skipping 10 to 19 puts logical 89 on block 99, exactly End. The eleventh bad block of the
    // other socket pushes the same logical block to 100.
    EXPECT_EQ(Map(s, 0, 89, 89), (std::vector<uint32_t>{99}));
}

TEST_F(Qmp, TablesAreRebuiltFromEveryScan)
{
    auto* s = Init({{0, 99, 90}});
    // Kept to compare at the end: a new scan must refill the table in place, not allocate another.
    uint32_t* table = s->m_block_map[0];
    BadLists bad;
    bad[0] = {3};
    Scan(*s, bad);
    EXPECT_EQ(Map(s, 0, 3, 3), (std::vector<uint32_t>{4}));
    bad[0] = {50};
    Scan(*s, bad);
    // Block 3 is good in the second scan, so the shift left by the first one has to be gone.
    EXPECT_EQ(Map(s, 0, 3, 3), (std::vector<uint32_t>{3}));
    EXPECT_EQ(Map(s, 0, 50, 50), (std::vector<uint32_t>{51}));
    EXPECT_EQ(s->m_block_map[0], table);  // the same host memory, refilled
}

TEST_F(Qmp, FrameworkChecksComeFirst)
{
    auto* s = Init({{0, 99, 90}});
    BadLists bad;
    for (auto& b : bad) b = {0};  // block 0 bad everywhere: no socket left
    bool stop = false;
    // Scan returns true when the framework stops the job. That has to happen without an error
    // being raised and before the scheme builds its tables.
    NoRaise([&] { stop = Scan(*s, bad); });
    EXPECT_TRUE(stop);
    // Initialize leaves the entries at kNone, so an untouched table can be told from a built one.
    EXPECT_EQ(s->m_block_map[0][0], kNone);  // no tables built
}

TEST_F(Qmp, TheWalkNeverReadsBeyondTheListedEntries)
{
    auto* s = Init({{0, 99, 90}});
    Scan(*s, BadLists{std::vector<uint32_t>{5}});
    // Written straight into the list without raising its count. If the walk read this entry,
    // logical 5 would end up on 7 instead of 6.
    s->m_bb_list[0][1].block = 6;  // stale entry past the listed count
    // Rebuilds the tables from the lists as they stand, without another scan that would overwrite
    // the planted entry.
    s->MapBlocks();
    EXPECT_EQ(Map(s, 0, 5, 5), (std::vector<uint32_t>{6}));
}

// Two checks with different limits: Initialize raises 553 only when End is greater than the 2048
// blocks, while the table build asserts End below 2048 and raises 32. End 2048 therefore gets
// through the first and stops at the second.
TEST_F(Qmp, EndAtTheDeviceEndPassesInitializeButNotTheTables)
{
    auto* s = Init({{0, 2048, 1900}});
    auto e = Raised([&] { Scan(*s, {}); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: endPart<m_dev_blocks");
    EXPECT_EQ(e.file, "BBMgr_QualcommMPF");

    Parts({{0, 2049, 1900}});
    s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
    e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Partition End Address exceeds device size.");

    // End is within the device, so Initialize accepts this. The table build treats Start as a
    // signed number, where 0x80000000 is negative, and its assertion stops it.
    s = Init({{0x80000000u, 100, 10}});
    e = Raised([&] { Scan(*s, {}); });
    EXPECT_EQ(e.text, "assert failed: logBlock>=0");
}

TEST_F(Qmp, EveryPartitionKeyIsRequired)
{
    Parts({{0, 99, 90}});
    // Partition 3 is unused in this job, yet its key must exist: unused has to be stated with -1,
    // not by leaving the key out.
    rig.host.OptionErase("QMP Partition 3 End");
    auto* s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.file, "BBMgr_QualcommMPF");
    EXPECT_EQ(e.text, "Missing parameter: QMP Partition 3 End");
}

TEST_F(Qmp, BlocksWithoutPartitionDataAreSwitchedOff)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::vector<uint32_t> off;
    };
    // What stays on is Start up to Start + Length - 1 of each used partition; for {20, 29, 5} that
    // is 20 to 24. With no partition used, nothing is switched off.
    const std::vector<Case> cases = {
        {"two partitions", {{0, 19, 10}, {20, 29, 5}}, Concat({Range(10, 19), Range(25, 2047)})},
        {"gap before the first",
         {{100, 199, 50}, {300, 399, 100}},
         Concat({Range(0, 99), Range(150, 299), Range(400, 2047)})},
        {"reaching the device end", {{0, 1023, 1024}, {1024, 2047, 1000}}, Range(2024, 2047)},
        {"no partition used", {}, {}},
        // Not laid out used-first: the blocks between used partitions still come out exactly.
        {"first unused", {{kNone, kNone, kNone}, {100, 199, 50}}, Concat({Range(0, 99), Range(150, 2047)})},
        {"unused between",
         {{0, 9, 10}, {kNone, kNone, kNone}, {20, 29, 10}},
         Concat({Range(10, 19), Range(30, 2047)})},
    };
    for (const auto& c : cases) {
        // The sector selection lives in the host and outlasts the manager, so each case starts
        // from a selection with every sector on.
        Destroy();
        for (uint32_t b = 0; b < sim::host::SimHost::kNumSectors; ++b) rig.host.SectorEnableSet(1, b, true);
        const int applies = rig.host.SectorEnableApplyCount();
        Init(c.parts);
        EXPECT_EQ(OffBlocks(), c.off) << c.what;
        // One apply for each of the 16 partition slots, used or not. The host's counter keeps
        // running, hence the difference.
        EXPECT_EQ(rig.host.SectorEnableApplyCount() - applies, 16) << c.what;
    }
}

TEST_F(Qmp, AllSixteenPartitionsUsed)
{
    std::vector<Part> parts;
    // 16 times 128 blocks fill the 2048-block device without a gap, so the blocks switched off are
    // the reserves alone.
    for (uint32_t i = 0; i < 16; ++i) parts.push_back({i * 128, i * 128 + 127, 120});
    parts[15].len = 100;
    auto* s = Init(parts);
    std::vector<uint32_t> off;
    for (uint32_t i = 0; i < 16; ++i) {
        const auto r = Range(i * 128 + parts[i].len, i * 128 + 127);
        off.insert(off.end(), r.begin(), r.end());
    }
    EXPECT_EQ(OffBlocks(), off);
    // This is the gap in front of the last partition: the data before it end at 1911 and it starts
    // at 1920, which leaves 8. Its own reserve would be 28.
    EXPECT_EQ(s->m_part_gap[15], 8u);
    EXPECT_EQ(s->m_part_blocks[3], 128u);
    EXPECT_TRUE(s->IsPartitionUsed(15));
}

TEST_F(Qmp, SwitchingOffNeverReachesTheOtpSectors)
{
    // Start beyond the device with an End inside it: nothing past block 2047 is touched.
    Init({{0, 9, 10}, {2100, 2040, 0}});
    // The gap from block 10 up to Start 2100 would run over sectors 2048 to 2099, so the
    // switch-off has to be cut at the device end.
    for (uint32_t sector = 2048; sector < sim::host::SimHost::kNumSectors; ++sector)
        EXPECT_TRUE(rig.host.AppliedProgramSelection()[sector]) << sector;
}

TEST_F(Qmp, PageSizeMustBeSupported)
{
    params.main_words = 1024;
    Parts({{0, 99, 90}});
    auto* s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Page Size is not supported");
}

TEST_F(Qmp, DescriptorForThisDevice)
{
    auto* s = Init({{0, 99, 90}});
    ASSERT_TRUE(s->HasSpecialBBmark());
    const uint16_t* d = s->GetSpecialBBmark();
    // One entry for each spare position, nonzero where a mark is checked. The last entry holds 15
    // in every layout tested here and is not available for a mark.
    std::vector<uint16_t> want(64, 0);
    want[0] = 3;
    want[63] = 15;
    EXPECT_EQ(std::vector<uint16_t>(d, d + 64), want);

    // An extra position from the job; a second Initialize keeps the descriptor as first built.
    rig.host.OptionSet("Special BB Mark Valid", 1);
    rig.host.OptionSet("Bad Block Marker Offset", 2);
    // A new manager is built and picks up the two options. The buffer count at the end shows that
    // the former manager's memory was given back.
    s = Init({{0, 99, 90}});
    d = s->GetSpecialBBmark();
    want[2] = 3;
    EXPECT_EQ(std::vector<uint16_t>(d, d + 64), want);
    // The option has changed, but an existing descriptor is kept: same pointer, and entry 7 stays
    // 0.
    rig.host.OptionSet("Bad Block Marker Offset", 7);
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(s->GetSpecialBBmark(), d);
    EXPECT_EQ(d[7], 0);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 10u);  // lists, scratch, four tables, descriptor: none twice
}

TEST_F(Qmp, DescriptorCodesByBusWidthAndPageSize)
{
    struct Case {
        uint32_t main, spare, width;
        uint32_t valid, offset, masks;
        std::vector<uint16_t> want;
    };
    // Pages of 512 bytes have marks at 0 and 5, pages of 2048 bytes at 0. The code is 3 on an
    // 8-bit bus; on a 16-bit bus it is 1, or 3 or 5 with masks 1 or 2. A mask setting changes the
    // code at every mark, not just at the extra one.
    const std::vector<Case> cases = {
        // 8-bit, 512-byte pages: spare bytes 0 and 5.
        {512, 16, 8, 0, 0, 0, {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},
        // 16-bit, 512-byte pages: 16 entries (the spare bytes), whole-word compares.
        {256, 8, 16, 0, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},
        {256, 8, 16, 1, 2, 0, {1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},
        {256, 8, 16, 1, 2, 1, {3, 0, 3, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},
        {256, 8, 16, 1, 2, 2, {5, 0, 5, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},
        {256, 8, 16, 0, 2, 2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15}},  // masks need a valid mark
        // 8-bit, 2048-byte pages, masks ignored, extra position at the last codable entry.
        {2048, 64, 8, 1, 62, 2,
         [] {
             std::vector<uint16_t> v(64, 0);
             v[0] = 3;
             v[62] = 3;
             v[63] = 15;
             return v;
         }()},
    };
    for (const auto& c : cases) {
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        // Set in every round, also when 0, because options stay in the host from one case to the
        // next.
        rig.host.OptionSet("Special BB Mark Valid", c.valid);
        rig.host.OptionSet("Bad Block Marker Offset", c.offset);
        rig.host.OptionSet("Bad Block Mark Masks", c.masks);
        auto* s = Init({{0, 99, 90}});
        const uint16_t* d = s->GetSpecialBBmark();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(d, d + c.want.size()), c.want) << c.main << "/" << c.width;
    }
}

TEST_F(Qmp, DescriptorPositionsFromTheJobStayInsideIt)
{
    // 62 is the highest position accepted above; 63 is the closing entry and 64 is past the table.
    // 0x10000 would become 0 if cut to 16 bits, and 0xFFFFFFFF is -1 as a signed number, so the
    // check has to see the full unsigned value.
    for (uint32_t offset : {63u, 64u, 0x10000u, 0xFFFFFFFFu}) {
        rig.host.OptionSet("Special BB Mark Valid", 1);
        rig.host.OptionSet("Bad Block Marker Offset", offset);
        Parts({{0, 99, 90}});
        auto* s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
        auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u) << offset;
        EXPECT_EQ(e.text, "Invalid setting for \"Bad Block Marker Offset\"") << offset;
        EXPECT_FALSE(s->HasSpecialBBmark());
    }
    // Without "Special BB Mark Valid" the offset is not used at all.
    rig.host.OptionSet("Special BB Mark Valid", 0);
    // The offset option still holds 0xFFFFFFFF from the last round, and Initialize accepts it.
    auto* s = Init({{0, 99, 90}});
    EXPECT_TRUE(s->HasSpecialBBmark());
}

TEST_F(Qmp, UnsupportedBusWidth)
{
    // 512 words of 4 bytes give a supported page size, so the run gets past that check and reaches
    // the one for the bus width.
    params.main_words = 512;
    params.width_bits = 32;  // 2048-byte main area, 4-byte words
    Parts({{0, 99, 90}});
    auto* s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
}

TEST_F(Qmp, HostMemoryShortageIsRaisedNamingWhatFailed)
{
    struct Case {
        long failing;  // n-th host allocation of Initialize
        const char* text;
    };
    // Initialize makes ten allocations: four bad block lists, the bad block table, four block
    // tables (6 to 9) and the descriptor. The cases take the first and last block table to cover
    // both ends of that loop.
    for (Case c : {Case{1, "Not enough host memory for the bad block lists"},
                   Case{5, "Not enough host memory for the bad block table"},
                   Case{6, "Not enough host memory for the block tables"},
                   Case{9, "Not enough host memory for the block tables"},
                   Case{10, "Not enough host memory for the bad block mark descriptor"}}) {
        Parts({{0, 99, 90}});
        auto* s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
        // Armed after Build, so that the count starts with the first allocation of Initialize.
        rig.host.FailAllocAfter(c.failing);
        auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u) << c.failing;
        EXPECT_EQ(e.text, c.text) << c.failing;
        EXPECT_FALSE(s->HasSpecialBBmark());
        rig.host.FailAllocAfter(0);
        // What was taken before the failure is given back by the destructor (fixture check).
    }
}

TEST_F(Qmp, DestructorFreesTablesAndDescriptor)
{
    Init({{0, 99, 90}});
    // Drops what was printed so far, leaving the destructor lines alone. C++ runs them from the
    // most derived class down to the base, which fixes the order of the text below.
    sim::ose::DebugClear();
    Destroy();
    EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);
    EXPECT_EQ(sim::ose::DebugOutput(),
              "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// ---- the shared machinery with the parameters other family members use ----

class PartitionMachinery : public bbmtest::SchemeTest {
protected:
    // The manager is constructed but not initialized. The tests hand it to the shared partition
    // functions together with their own arrays, so its own partition data play no part.
    void SetUp() override
    {
        SchemeTest::SetUp();
        s = Build<BBMgr_QualcommMPF>(&BBMgr_QualcommMPF::Construct);
    }
    // Takes n as it is at the moment of the call, so set n first. The arrays are passed by
    // address: OptionsRead writes its results into them through this.
    partition::Layout L() { return {n, start, end, len, blocks}; }
    // Reads the selection as set, not as applied, since SwitchOnDataBlocksOnly changes it without
    // applying it.
    std::vector<uint32_t> OffBlocks()
    {
        std::vector<uint32_t> off;
        for (uint32_t b = 0; b < 2048; ++b)
            if (!rig.host.SectorEnableGet(1, b)) off.push_back(b);
        return off;
    }
    BBMgr_QualcommMPF* s = nullptr;
    uint32_t n = 0;
    uint32_t start[28] = {}, end[28] = {}, len[28] = {}, blocks[28] = {};
};

TEST_F(PartitionMachinery, OptionsInPagesAreTurnedIntoBlocks)
{
    // A block has 64 pages. Start and End round down (63 to 0, 6400 to 100, 12799 to 199), while
    // Length rounds up so that no data are cut off: 6001 pages are 93.8 blocks and become 94.
    rig.host.OptionSet("SMP Partition 1 Start", 63);
    rig.host.OptionSet("SMP Partition 1 End", 6400);
    rig.host.OptionSet("SMP Partition 1 Length", 6001);
    rig.host.OptionSet("SMP Partition 2 Start", 6400);
    rig.host.OptionSet("SMP Partition 2 End", 12799);
    rig.host.OptionSet("SMP Partition 2 Length", 6016);
    n = 2;
    NoRaise([&] {
        partition::OptionsRead(*s, {"SMP", 1, 2, true, partition::Unit::Pages}, L(), "BBMgr_Test");
    });
    EXPECT_EQ(start[0], 0u);
    EXPECT_EQ(end[0], 100u);
    EXPECT_EQ(len[0], 94u);
    // End is inclusive, so 0 to 100 makes 101 blocks.
    EXPECT_EQ(blocks[0], 101u);
    EXPECT_EQ(len[1], 94u);
    EXPECT_EQ(end[1], 199u);
}

TEST_F(PartitionMachinery, OptionalKeysLeaveAbsentPartitionsUnused)
{
    rig.host.OptionSet("IMP Partition 0 Start", 5);
    rig.host.OptionSet("IMP Partition 0 End", 9);
    n = 3;
    NoRaise([&] {
        partition::OptionsRead(*s, {"IMP", 0, 3, false, partition::Unit::Blocks}, L(), "BBMgr_Test");
    });
    EXPECT_EQ(start[0], 5u);
    EXPECT_EQ(end[0], 9u);
    // A missing Length reads as 0, whereas a missing Start or End reads as kUnused.
    EXPECT_EQ(len[0], 0u);
    EXPECT_EQ(start[1], partition::kUnused);
    EXPECT_EQ(end[2], partition::kUnused);
    EXPECT_FALSE(partition::IsUsed(L(), 1));
    // Partition 1 still has no Start, but its End is checked against the 2048 blocks all the same.
    rig.host.OptionSet("IMP Partition 1 End", 3000);
    auto e = Raised([&] {
        partition::OptionsRead(*s, {"IMP", 0, 3, false, partition::Unit::Blocks}, L(), "BBMgr_Test");
    });
    EXPECT_EQ(e.text, "Partition End Address exceeds device size.");
    EXPECT_EQ(e.file, "BBMgr_Test");
}

TEST_F(PartitionMachinery, ReserveAndOutsideRule)
{
    n = 2;
    start[0] = 10, end[0] = 19, len[0] = 8;
    start[1] = 30, end[1] = 39, len[1] = 10;
    uint32_t spare[28] = {};
    const int applies = rig.host.SectorEnableApplyCount();
    partition::SwitchOffReservesAndOutside(*s, L(), spare);
    // Off are the blocks before the first partition, its reserve 18 and 19, the gap 20 to 29 and
    // everything from 40 on. The second partition is full and has no reserve.
    EXPECT_EQ(OffBlocks(), [] {
        std::vector<uint32_t> v = Range(0, 9);
        for (uint32_t b : {18u, 19u}) v.push_back(b);
        for (uint32_t b = 20; b <= 29; ++b) v.push_back(b);
        for (uint32_t b = 40; b <= 2047; ++b) v.push_back(b);
        return v;
    }());
    EXPECT_EQ(spare[0], 2u);
    EXPECT_EQ(spare[1], 0u);
    // One apply for the whole layout, in contrast to the 16 that Initialize makes for this scheme.
    EXPECT_EQ(rig.host.SectorEnableApplyCount() - applies, 1);
    // No partition: every block off.
    for (uint32_t b = 0; b < 2048; ++b) rig.host.SectorEnableSet(1, b, true);
    n = 0;
    // The array for the reserve sizes is optional. An empty layout switches the whole device off,
    // while the scheme's own Initialize with 16 unused partitions leaves it on.
    partition::SwitchOffReservesAndOutside(*s, L(), nullptr);
    EXPECT_EQ(OffBlocks().size(), 2048u);
}

TEST_F(PartitionMachinery, DataOnlyRule)
{
    n = 3;
    start[0] = 0, end[0] = 19, len[0] = 10;
    start[1] = 5, end[1] = 30, len[1] = 10;  // overlapping: both switch their data on
    start[2] = partition::kUnused;
    const int applies = rig.host.SectorEnableApplyCount();
    NoRaise([&] { partition::SwitchOnDataBlocksOnly(*s, L(), "BBMgr_Test"); });
    // The data ranges are 0 to 9 and 5 to 14, together 0 to 14. Everything else goes off, even
    // blocks inside a partition's Start and End.
    EXPECT_EQ(OffBlocks(), Range(15, 2047));
    // The selection is only set; applying it is left to the caller.
    EXPECT_EQ(rig.host.SectorEnableApplyCount(), applies);
    start[1] = 2048, len[1] = 0;  // Start at the device end passes
    NoRaise([&] { partition::SwitchOnDataBlocksOnly(*s, L(), "BBMgr_Test"); });
    struct Case {
        uint32_t start, len;
        const char* text;
    };
    // The limit is Start + Length up to 2048: 2000 + 49 is one too many. A Start above 2048 is
    // reported as such before the length matters.
    for (Case c : {Case{2049, 0, "Partition Start Address is invalid value."},
                   Case{0x80000000u, 0, "Partition Start Address is invalid value."},
                   Case{2000, 49, "Partition Length is invalid value."}}) {
        start[1] = c.start, len[1] = c.len;
        auto e = Raised([&] { partition::SwitchOnDataBlocksOnly(*s, L(), "BBMgr_Test"); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
    }
}

TEST_F(PartitionMachinery, ReserveTextOfTheDutFamily)
{
    // The qualified call bypasses the scheme's override and sets up just the base class, so no
    // partition options are needed. The block tables are allocated separately into the local
    // array.
    NoRaise([&] { s->BadBlockMgr::Initialize(); });
    uint32_t* maps[4] = {};
    partition::BlockMapsAlloc(*s, maps, "BBMgr_Test");
    n = 1;
    start[0] = 0, end[0] = 9, len[0] = 9, blocks[0] = 10;
    s->NewDevicesNotify();
    // The first argument is a socket mask: 0x8 is the socket at index 3. Its two bad blocks exceed
    // the reserve of 10 - 9 = 1.
    s->ReportBadBlock(0x8, 1);
    s->ReportBadBlock(0x8, 2);
    rig.host.EventLogClear();
    partition::MapBlocks(*s, L(), maps, nullptr, 0, partition::ReserveText::Dut, "BBMgr_Test");
    EXPECT_EQ(Log(), (std::vector<std::string>{"Not enough blocks in partition 0 on DUT1 \n"}));
    EXPECT_EQ(maps[3][0], 0u);
    // Blocks 1 and 2 are skipped, so logical 1 gets 3 and logical 8 gets 10. Logical 10 lies
    // behind End 9 and gets no device block.
    EXPECT_EQ(maps[3][1], 3u);
    EXPECT_EQ(maps[3][8], 10u);
    EXPECT_EQ(maps[3][10], kNone);
    // These tables belong to the test, not to the manager, so they are freed here; the call also
    // clears the pointers.
    partition::BlockMapsFree(*s, maps);
    EXPECT_EQ(maps[0], nullptr);
}

TEST_F(PartitionMachinery, WalkStopsAtTheDeviceEnd)
{
    // The filler makes entries that the walk wrote differ from those it left alone, such as entry
    // 9 in front of the partition.
    std::vector<uint32_t> map(16, 0xAAAAAAAAu);
    const auto list = std::vector<BadBlockMgr::BadBlkTable>{{13, 0}, {14, 0}};
    // Walks logical blocks 10 to 15 of a 16-block device with two bad blocks listed. After
    // skipping 13 and 14, block 15 is the last one to hand out.
    partition::WalkPartition(map.data(), 16, list.data(), 2, 10, 15);
    EXPECT_EQ(map[10], 10u);
    EXPECT_EQ(map[12], 12u);
    EXPECT_EQ(map[13], 15u);
    EXPECT_EQ(map[14], kNone);  // would be block 16: there is none
    EXPECT_EQ(map[15], kNone);
    EXPECT_EQ(map[9], 0xAAAAAAAAu);
}

}  // namespace
