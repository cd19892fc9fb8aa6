// Qualcomm Multiple Partition variants: "QMP with BRCM ECC" (231), "Harman Multiple Partition
// style" (190), "Multiple Parition Skip for MLC" (153), "Harman Multiple Partition V2 style" (221),
// "Marvell File System" (105), "Infinion Multiple Partitions style" (136).
#include "QmpSchemeSupport.h"

namespace qmp_scheme {
namespace {

// Runs six variant schemes through one fixture that writes the partition keys, initializes a
// scheme, scans a bad block list and compares the resulting tables, reports and page pointers.
// Scheme 26 supplies the reference tables; the later tests pin down where single variants differ,
// such as in their keys, block switching, page sizes, mark descriptors and pages left out of the
// program. Keys and options must be set before Init(), because initialization reads them, and
// Scan() must run before Map() can show a partition's blocks. Options stay in the rig from one
// loop pass to the next, so a pass sets what it depends on.
class Variants : public Part1Test {
protected:
    // The keys of the scheme: IMP for 136, QMP for the others.
    void PartKeys(int id, const std::vector<Part>& parts)
    {
        if (id == 136)
            Keys("IMP", 1, 16, parts);
        else
            QmpKeys(parts);
    }
    std::vector<uint16_t> Descriptor(uint32_t entries) const
    {
        const uint16_t* d = mgr->GetSpecialBBmark();
        return d == nullptr ? std::vector<uint16_t>{} : std::vector<uint16_t>(d, d + entries);
    }
};

TEST_F(Variants, TablesAsTheReferenceSchemeWithTheirOwnText)
{
    const std::vector<Part> parts = {{0, 99, 90}, {100, 199, 90}, {200, 299, 50}};
    // Index 1 has 11 bad blocks (10 to 20) in partition 0, which spans 100 blocks and needs 90: 89
    // good ones remain, so that socket fails. Index 0 loses two blocks there and one in partition
    // 1, and index 2 loses three in partition 1; the reserves of 10 absorb these.
    const BadLists bad = Bad({3, 4, 150}, Range(10, 20), {100, 101, 102});
    PartKeys(26, parts);
    Init(26);
    Scan(*mgr, bad);
    std::vector<std::vector<uint32_t>> reference;
    for (uint32_t d = 0; d < 4; ++d) reference.push_back(Map(d, 0, 2048));
    const std::vector<uint32_t> referenceOff = OffBlocks();

    for (int id : {231, 190, 153, 221, 105, 136}) {
        PartKeys(id, parts);
        Init(id);
        EXPECT_EQ(OffBlocks(), referenceOff) << id;
        ReportsClear();
        EXPECT_FALSE(Scan(*mgr, bad));
        // The whole table of 2048 logical blocks is compared, so blocks outside the partitions and
        // the failing socket's entries must match scheme 26 as well.
        for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(Map(d, 0, 2048), reference[d]) << id << " DUT index " << d;
        // Reports count sockets downwards: index 0 is DUT4, so the failing index 1 appears as 3 in
        // the text and as bit 1 (0x2) in the fail mask.
        const std::string text = id == 231 ? "Not enough blocks in partition 0 on SKT 3 \n"
                                           : "Not enough blocks in partition 0 on DUT3 \n";
        EXPECT_EQ(Lines(), std::vector<std::string>{text}) << id;
        EXPECT_EQ(FailMasks(), std::vector<int>{0x2}) << id;
        EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    }
}

TEST_F(Variants, InfinionReadsItsOwnKeys)
{
    // Both key sets are present with different lengths, 90 and 150. The first switched-off block
    // being 150 proves which set was read.
    QmpKeys({{0, 99, 90}});
    Keys("IMP", 1, 16, {{0, 199, 150}});
    Init(136);
    EXPECT_EQ(OffBlocks(), Range(150, 2047));
    // The QMP key of the same partition is still set, so the error also shows that there is no
    // fallback to it.
    rig.host.OptionErase("IMP Partition 1 Start");
    const auto e = InitRaised(136);
    EXPECT_EQ(e.text, "Missing parameter: IMP Partition 1 Start");
    EXPECT_EQ(e.file, "BBMgr_InfinionMPF");
}

TEST_F(Variants, MarvellKeepsTheLastPartitionsTailAndNeverApplies)
{
    std::vector<Part> parts;
    // Sixteen partitions of 128 blocks fill the 2048-block device, so the shortened last one
    // decides what happens to the tail.
    for (uint32_t i = 0; i < 16; ++i) parts.push_back({i * 128, i * 128 + 127, 120});
    parts[15] = {1920, 2039, 100};  // data 1920..2019, reserve to 2039, blocks 2040..2047 outside
    for (int id : {105, 190}) {
        QmpKeys(parts);
        const int applies = rig.host.SectorEnableApplyCount();
        Init(id);
        std::vector<uint32_t> off;
        // The first 15 partitions switch off their 8 reserve blocks on both schemes, for example
        // 120 to 127 in the first. The difference starts at block 2020, behind the last
        // partition's data.
        for (uint32_t i = 0; i < 15; ++i) {
            const auto r = Range(i * 128 + 120, i * 128 + 127);
            off.insert(off.end(), r.begin(), r.end());
        }
        if (id == 190) off = Cat({off, Range(2020, 2047)});
        EXPECT_EQ(OffBlocks(), off) << id;
        // The difference of two counter readings is used because the counter keeps running across
        // the loop: ID 190 applies once per partition, ID 105 not at all.
        EXPECT_EQ(rig.host.SectorEnableApplyCount() - applies, id == 105 ? 0 : 16) << id;
    }
    // The tail stays selected on ID 105 though no partition maps it: every socket is left out.
    QmpKeys(parts);
    Init(105);
    Scan(*mgr, {});
    // Without bad blocks the last partition maps one to one up to its End 2039, reserve included;
    // 2040 is the first block without an entry.
    EXPECT_EQ(Map(0, 2038, 4), (std::vector<uint32_t>{2038, 2039, kNone, kNone}));
    uint32_t phys[4] = {};
    mgr->BlockNumTranslate(2045, phys);
    // An unmapped block is translated to itself, so the engine still gets a number inside the
    // device. What keeps data away from it is the null pointer from PageDataGet(), checked below
    // with an empty image window.
    for (uint32_t p : phys) EXPECT_EQ(p, 2045u);
    ImagePageInfo none;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    uint8_t* data[4] = {};
    NoRaise([&] { mgr->PageDataGet(2045, 0, mode, data, none); });
    for (auto* p : data) EXPECT_EQ(p, nullptr);
}

TEST_F(Variants, PageSizeIsCheckedOnlyByTheBrcmScheme)
{
    // A page of 1024 words with 32 spare words: five schemes initialize with it, while ID 231
    // raises an error.
    params.main_words = 1024;
    params.spare_words = 32;
    for (int id : {190, 153, 221, 105, 136}) {
        PartKeys(id, {{0, 99, 90}});
        EXPECT_NE(Init(id), nullptr) << id;
    }
    QmpKeys({{0, 99, 90}});
    const auto e = InitRaised(231);
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Page Size is not supported");
}

TEST_F(Variants, MarkDescriptors)
{
    struct Case {
        int id;
        uint32_t main, spare, width;
        uint32_t valid, offset, masks;
        bool handedOut;
        uint32_t entries;
        std::vector<std::pair<uint32_t, uint16_t>> codes;  // the entries that are not 0
    };
    const std::vector<Case> cases = {
        {190, 2048, 64, 8, 0, 0, 0, true, 64, {{0, 3}, {63, 15}}},
        {153, 2048, 64, 8, 1, 7, 0, true, 64, {{0, 3}, {7, 3}, {63, 15}}},
        {221, 512, 16, 8, 0, 0, 0, true, 64, {{0, 3}, {5, 3}, {63, 15}}},  // 64 entries whatever the spare
        {190, 256, 8, 16, 1, 2, 2, true, 64, {{0, 5}, {2, 5}, {5, 5}, {63, 15}}},
        {231, 2048, 64, 8, 1, 9, 0, true, 64, {{0, 3}, {9, 3}, {63, 15}}},
        {105, 2048, 64, 8, 1, 9, 0, true, 9, {{0, 3}, {5, 3}, {6, 15}}},  // fixed, no options
        {105, 1024, 32, 16, 0, 0, 0, true, 9, {{0, 1}, {5, 1}, {6, 15}}},
        {136, 2048, 64, 8, 1, 9, 0, true, 55, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}},
        {136, 1024, 32, 16, 0, 0, 0, true, 55, {{0, 1}, {26, 1}, {27, 1}, {28, 15}}},
        {136, 512, 16, 8, 0, 0, 0, false, 55, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}},  // small pages: not
                                                                                      // handed out
    };
    for (const auto& c : cases) {
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        // The options are written for every row, also for IDs 105 and 136. Their rows with offset
        // 9 expect no mark at entry 9, which shows that the option has no effect there, whereas ID
        // 231 does mark entry 9.
        rig.host.OptionSet("Special BB Mark Valid", c.valid);
        rig.host.OptionSet("Bad Block Marker Offset", c.offset);
        rig.host.OptionSet("Bad Block Mark Masks", c.masks);
        PartKeys(c.id, {{0, 99, 90}});
        Init(c.id);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->HasSpecialBBmark(), c.handedOut) << c.id << "/" << c.main;
        // Starting from zeros makes the comparison strict: an entry that is set but not listed in
        // the row fails the test.
        std::vector<uint16_t> want(c.entries, 0);
        for (auto [at, code] : c.codes) want[at] = code;
        // ID 231 is read through the getter. For the others the member is read directly, so the 55
        // entries of ID 136 can be checked even on 512-byte pages, where HasSpecialBBmark() is
        // false.
        const uint16_t* d =
            c.id == 231 ? mgr->GetSpecialBBmark() : dynamic_cast<BBMgr_QmpCopy*>(mgr)->m_special_bbmark;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::vector<uint16_t>(d, d + c.entries), want) << c.id << "/" << c.main;
    }
}

TEST_F(Variants, MarkOffsetMustLieInTheSpareAreaAndBeforeTheEndEntry)
{
    struct Case {
        uint32_t main, spare, offset;
    };
    for (int id : {190, 153, 221}) {
        // Offset 63 lies inside a 64-byte spare area but would hit the end entry at index 63.
        // Offset 16 is one past a 16-byte spare area, and 40 would fit the 64 entries but not that
        // spare area. The largest 32-bit value catches a check that adds to the offset and wraps.
        for (Case c :
             {Case{2048, 64, 63}, Case{512, 16, 16}, Case{512, 16, 40}, Case{2048, 64, 0xFFFFFFFFu}}) {
            params.main_words = c.main;
            params.spare_words = c.spare;
            rig.host.OptionSet("Special BB Mark Valid", 1);
            rig.host.OptionSet("Bad Block Marker Offset", c.offset);
            QmpKeys({{0, 99, 90}});
            const auto e = InitRaised(id);
            EXPECT_EQ(e.code, 553u) << id << " offset " << c.offset;
            EXPECT_EQ(e.text, "Invalid setting for \"Bad Block Marker Offset\"");
            // A refused offset must not leave a half-built descriptor on offer.
            EXPECT_FALSE(mgr->HasSpecialBBmark());
        }
    }
}

TEST_F(Variants, UnsupportedBusWidth)
{
    params.main_words = 512;
    params.width_bits = 32;
    for (int id : {190, 105, 136}) {
        PartKeys(id, {{0, 99, 90}});
        EXPECT_EQ(InitRaised(id).text, "device data width specified niether 16 nor 8!?") << id;
    }
}

TEST_F(Variants, MlcSchemeLeavesErasedLookingPagesOutOfTheProgram)
{
    QmpKeys({{0, 99, 90}});
    BadBlockMgr* s = Init(153);
    Scan(*s, {});
    struct Case {
        AlgorithmTypes::DEV_OP_E op;
        uint32_t page;
        bool sent;
    };
    // Only programming leaves the erased page 0 out. Page 1 of the same window holds data and is
    // sent, and verify and read get page 0 as well, so erased pages are still compared.
    for (Case c : {Case{AlgorithmTypes::PROGRAM, 0, false}, Case{AlgorithmTypes::PROGRAM, 1, true},
                   Case{AlgorithmTypes::VERIFY, 0, true}, Case{AlgorithmTypes::READ, 0, true}}) {
        rig.host.CurrentDevOpSet(c.op);
        ImagePageInfo win = Window(5, true);
        // The debug text is compared as a whole below, so output from earlier passes has to go
        // first.
        sim::ose::DebugClear();
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        uint8_t* data[4] = {};
        s->PageDataGet(5, c.page, mode, data, win);
        // A skipped page is null for all sockets alike, so the mode stays common to all DUTS; the
        // per-socket mode is not used for it.
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        for (auto* p : data) EXPECT_EQ(p, c.sent ? PageIn(c.page) : nullptr) << int(c.op) << "/" << c.page;
        EXPECT_EQ(sim::ose::DebugOutput(), c.sent ? "" : "Page Skip on Blk = 5, Page = 0\n");
    }
    // A page that is erased but for one spare byte is programmed.
    rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
    ImagePageInfo win = Window(5, true);
    // Byte 2111 is the last one of the 2112-byte page. With a single bit cleared there, the page
    // no longer counts as erased, so the check has to cover the spare area to its end.
    PageIn(0)[2048 + 63] = 0xFE;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    s->PageDataGet(5, 0, mode, data, win);
    EXPECT_EQ(data[0], PageIn(0));
}

TEST_F(Variants, HarmanV2ValidPageCounts)
{
    // Six used partitions: partitions 5 and 6 carry a count.
    std::vector<Part> parts;
    for (uint32_t i = 0; i < 6; ++i) parts.push_back({i * 100, i * 100 + 99, 2});
    QmpKeys(parts);
    // The value is the index of the last page sent, counted from the partition's start. 64 + 10 =
    // 74 covers block 400 and pages 0 to 10 of block 401; page 11 is left out. As a plain number
    // of pages, 74 would already end at page 9.
    rig.host.OptionSet("QMP Partition 5 validpagecnt", 64 + 10);
    // 64 + 63 = 127 is the last page of a two-block partition, so nothing is cut off there.
    rig.host.OptionSet("QMP Partition 6 validpagecnt", 64 + 63);
    BadBlockMgr* s = Init(221);
    Scan(*s, {});
    struct Case {
        uint32_t block, page;
        bool sent;
    };
    // Block 1 belongs to partition 1, which carries no count, so its last page is sent.
    for (Case c : {Case{401, 10, true}, Case{401, 11, false}, Case{401, 63, false}, Case{400, 63, true},
                   Case{501, 63, true}, Case{1, 63, true}}) {
        ImagePageInfo win = Window(c.block);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        uint8_t* data[4] = {};
        s->PageDataGet(c.block, c.page, mode, data, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        EXPECT_EQ(data[3], c.sent ? PageIn(c.page) : nullptr) << c.block << "/" << c.page;
        // Reading and verifying see every page.
        uint8_t* read = nullptr;
        s->PageDataGetRead(c.block, c.page, read, win);
        EXPECT_EQ(read, PageIn(c.page));
    }
    // A missing count of a used partition from 5 on.
    rig.host.OptionErase("QMP Partition 6 validpagecnt");
    EXPECT_EQ(InitRaised(221).text, "Missing parameter: QMP Partition 6 validpagecnt");
    // Four used partitions read no count at all.
    parts.resize(4);
    // With four partitions the count of partition 5 is erased too, and initialization must still
    // succeed.
    QmpKeys(parts);
    rig.host.OptionErase("QMP Partition 5 validpagecnt");
    EXPECT_NE(Init(221), nullptr);
}

TEST_F(Variants, DebugAndDestructorLines)
{
    QmpKeys({{0, 99, 90}});
    sim::ose::DebugClear();
    Init(231);
    const std::string life = sim::ose::DebugOutput();
    // rfind with position 0 tests for a prefix: the construct line has to come before any other
    // output.
    EXPECT_EQ(life.rfind("BBMgr_QMP_BRCM_ECC construct\n", 0), 0u);
    EXPECT_NE(life.find("BBMgr_QMP_BRCM_ECC Initialize()\n"), std::string::npos);
    // The destructor lines run from the derived class to its base, so ID 231 shows the QualcommMPF
    // line as well. The schemes in the table below print their own line and go straight on to the
    // common tail.
    EXPECT_EQ(DtorLines(),
              std::string("BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n") + kQualcommTail);
    const std::vector<std::pair<int, std::string>> cases = {
        {190, "BBMgr_HarmanMPF: dtor\n"},    {153, "BBMgr_SkipMPF_MLC: dtor\n"},
        {221, "BBMgr_HarmanMPF_V2: dtor\n"}, {105, "BBMgr_Marvell: dtor\n"},
        {136, "BBMgr_InfinionMPF: dtor\n"},
    };
    for (const auto& [id, head] : cases) {
        PartKeys(id, {{0, 99, 90}});
        Init(id);
        EXPECT_EQ(DtorLines(), head + kQualcommTail) << id;
    }
}

}  // namespace
}  // namespace qmp_scheme
