// The i.MX NFC Hamming table schemes: "Generic MPF NFC_IMX_ECC & BBT" (ID 173, the table in the
// image's last block) and "Generic MPF IMX27 BBT" (ID 270, four reserved blocks with a mirror):
// set-up checks, block switches, tables per socket, table pages byte for byte and the read-back.
#include <tuple>

#include "TableSchemeSupport.h"
#include "ecc/EccHammingSpare.h"

namespace {

using namespace tables;
using partition_scheme::Cat;
using partition_scheme::kNone;
using partition_scheme::Seq;

constexpr uint32_t kImxEcc = 173;
constexpr uint32_t kImx27 = 270;
constexpr uint32_t n = 512;  // the signature's page byte on 2048-byte pages
const Bytes kHeader = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};

class ImxNfc : public TableSchemeTest {
protected:
    // The window over the last two blocks with the placeholder table page in block 2047, page 0.
    void Placeholder(const Bytes& head = kHeader)
    {
        LastBlocks();
        std::copy(head.begin(), head.end(), ImagePage(2047, 0) + n);
    }
    // The window over the last two blocks as the image stands (placeholder included).
    ImagePageInfo HereWindow()
    {
        ImagePageInfo w;
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.offset_lo = 2046 * kBlockBytes;
        w.sector_num = 2046;
        w.num_sectors = 2;
        return w;
    }
    PageOut PageHere(uint32_t block, uint32_t page)
    {
        ImagePageInfo w = HereWindow();
        PageOut o{};
        NoRaise([&] { mgr->PageDataGet(block, page, o.mode, o.data, w); });
        return o;
    }
    // The failure reports: socket mask, address and data word of each, in order.
    using Report = std::tuple<uint32_t, uint32_t, uint32_t>;
    std::vector<Report> Reports() const
    {
        std::vector<Report> v;
        for (const auto& r : rig.host.FailReports()) v.emplace_back(uint32_t(r.mask), r.address, r.data);
        return v;
    }
    void Fresh()
    {
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    }
};

// The code word bytes of a table page: W of bytes 0-511, then S of the signature's three bytes.
Bytes Codes(const uint8_t* page)
{
    const uint32_t w = imx_nfc::make_ecc_512byte(page), s = imx_nfc::make_ecc_3byte(page + n);
    return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(s), uint8_t(s >> 8)};
}

TEST_F(ImxNfc, SetUpChecksOfBothSchemes)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<Part> parts;
        std::string text;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"173: Length above the size", kImxEcc, {{0, 9, 11}}, "Partition length exceeds partition size."},
        {"173: no partition", kImxEcc, {}, "No partition in use."},
        {"173: used partition without End",
         kImxEcc,
         {{0, kNone, 10}},
         "Partition End Address exceeds device size."},
        {"173: End at the device end",
         kImxEcc,
         {{0, 2048, 10}},
         "Partition End Address exceeds device size."},
        {"173: End before Start", kImxEcc, {{10, 5, 1}}, "Partition Start address exceeds end address."},
        {"173: used after unused", kImxEcc, {{kNone, kNone, kNone}, {0, 99, 5}}, "Partition overlap."},
        {"173: last partition short of the device end", kImxEcc, {{0, 99, 5}, {200, 300, 10}}, ""},
        {"270: last partition ends at D-5", kImx27, {{0, 99, 5}, {100, 2043, 10}}, ""},
        {"270: last partition ends at D-4",
         kImx27,
         {{0, 99, 5}, {100, 2044, 10}},
         "There are no enough blocks for BBTs."},
        {"270: no partition", kImx27, {}, "There are no enough blocks for BBTs."},
        {"270: Length above the size", kImx27, {{0, 9, 11}}, "Partition length exceeds partition size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qmp(c.parts);
        BadBlockMgr* s = Make(c.id);
        if (c.text.empty()) {
            NoRaise([&] { s->Initialize(); });
            continue;
        }
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, c.id == kImxEcc ? "BBMgr_GMPF_NFC_IMX_ECC_BBT" : "BBMgr_GMPF_NFC_IMX27_BBT");
    }
    // The highest used partition is the job's own: a job without partitions after one with them is
    // refused, not run with the earlier job's count.
    Init(kImxEcc, {{0, 2047, 10}});
    Qmp({});
    BadBlockMgr* s = Make(kImxEcc);
    EXPECT_EQ(Raised([&] { s->Initialize(); }).text, "No partition in use.");
}

TEST_F(ImxNfc, EveryPartitionIsSwitchedOnFromItsStart)
{
    SelectAll();
    Init(kImxEcc, {{0, 9, 5}, {2040, 2047, 3}});
    EXPECT_EQ(Off(), Cat({Seq(5, 2035), Seq(2043, 5)}));
    EXPECT_EQ(mgr->GetNumBlocksPreProg(), 0u) << "the table block takes no image data";
    Init(kImxEcc, {{0, 9, 5}, {2040, 2047, 8}});
    EXPECT_EQ(Off(), Seq(5, 2035));
    EXPECT_EQ(mgr->GetNumBlocksPreProg(), 1u);
    Init(kImx27, {{0, 9, 5}, {100, 199, 50}});
    EXPECT_EQ(Off(), Cat({Seq(5, 95), Seq(150, 1896)})) << "the two table blocks on";
    EXPECT_EQ(mgr->GetNumBlocksPreProg(), 2u);
    for (uint32_t sector = 2048; sector < sim::host::SimHost::kNumSectors; ++sector)
        ASSERT_TRUE(rig.host.SectorEnableGet(1, sector)) << "OTP sector " << sector;
}

TEST_F(ImxNfc, TablesPerSocket)
{
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<Part> parts;
        std::vector<std::vector<uint32_t>> bad;
        std::map<int, std::vector<uint32_t>> want;  // DUT -> device blocks of logical `first`..
        uint32_t first;
        std::vector<Report> reports;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"173: skip inside a partition, the table partition in place",
         kImxEcc,
         {{0, 99, 90}, {2040, 2047, 8}},
         {{}, {3, 4}, {}, {}},
         {{1, Cat({Seq(0, 3), Seq(5, 87)})}, {0, Seq(0, 90)}},
         0,
         {},
         {"SKT:3, Blocks mapped 3 --> 5"}},
        {"173: the table's block moves below a bad last block",
         kImxEcc,
         {{0, 99, 90}, {2040, 2047, 4}},
         {{}, {}, {2047, 2046}, {}},
         {{2, {2040, 2041, 2042, 2043, 2044, 2045, 2046, 2045}}, {0, Seq(2040, 8)}},
         2040,
         {},
         {"Mapped socket: 2  BB/PP-table blocks to: 2045 "}},
        {"173: the whole table partition in use and its last block bad",
         kImxEcc,
         {{0, 99, 90}, {2040, 2047, 8}},
         {{}, {}, {2047}, {}},
         {},
         0,
         {{0x4, 0, 1}, {0x4, 1, 0x4444}},
         {"Not enough blocks in partition 1 on DUT2 \n", "Too many bad (1) blocks in partition 1 on DUT2"}},
        {"173: a bad data block of the table partition",
         kImxEcc,
         {{0, 99, 90}, {2040, 2047, 4}},
         {{2041}, {}, {}, {}},
         {},
         0,
         {{0x1, 1, 0x4444}},
         {"Too many bad (1) blocks in partition 1 on DUT4"}},
        {"173: a table partition of one block",
         kImxEcc,
         {{0, 99, 90}, {2047, 2047, 1}},
         {},
         {},
         0,
         {{0x1, 0, 0x4444}, {0x2, 0, 0x4444}, {0x4, 0, 0x4444}, {0x8, 0, 0x4444}},
         {}},
        {"270: tables on the reserved blocks",
         kImx27,
         {{0, 99, 90}},
         {{}, {}, {2047}, {2047, 2045, 2044}},
         {{0, {2046, 2047}}, {2, {2045, 2046}}},
         2046,
         {{0x8, 3, 0x5555}},
         {"SKT:4 BBT[0] mapped 2047 --> 2047, BBT[1] mapped 2046 --> 2046\n",
          "SKT:2 BBT[0] mapped 2047 --> 2046, BBT[1] mapped 2046 --> 2045\n",
          "Too many bad (3) blocks in BBTs reserved blocks on DUT1"}},
        {"270: the last partition is walked like the others",
         kImx27,
         {{0, 99, 90}, {100, 2043, 10}},
         {{}, {101}, {}, {}},
         {{1, {100, 102, 103}}, {0, {100, 101, 102}}},
         100,
         {},
         {}},
    };
    rig.host.OptionSet("Debug Messages in Eventlog", 1);  // the partition and mapping lines
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Init(c.id, c.parts);
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists(c.bad)); });
        for (const auto& [dut, blocks] : c.want)
            EXPECT_EQ(Map(uint32_t(dut), c.first, c.first + uint32_t(blocks.size()) - 1), blocks)
                << "DUT" << dut;
        EXPECT_EQ(Reports(), c.reports);
        for (const auto& l : c.lines) EXPECT_TRUE(Logged(l)) << "missing: " << l;
    }
    rig.host.OptionErase("Debug Messages in Eventlog");
    // Quiet by default: no partition or mapping lines.
    Fresh();
    Init(kImxEcc, {{0, 99, 90}, {2040, 2047, 8}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{3}})); });
    EXPECT_TRUE(Lines("SKT:").empty());
    EXPECT_TRUE(Lines("Skt P").empty());
}

TEST_F(ImxNfc, ImageTablePageOfEachSocket)
{
    Init(kImxEcc, {{0, 99, 90}, {2040, 2047, 8}});
    ActiveSet(0x3);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{5, 1000, 1500}, {}, {}, {}})); });
    Placeholder();
    const Bytes imagePage(ImagePage(2047, 0), ImagePage(2047, 0) + partition_scheme::kPageBytes);
    const PageOut o = PageHere(2047, 0);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Socket 0: blocks 5, 1000 and 1500 bad.
    const uint8_t* p = o.data[0];
    EXPECT_EQ(NonErased(p, 0, n), (std::map<uint32_t, uint8_t>{{1, 0xF3}, {250, 0xFC}, {375, 0xFC}}));
    EXPECT_EQ(At(p, n, 6), kHeader);
    EXPECT_EQ(At(p, n + 6, 5), Bytes({0xFF, 0xFF, 0xFC, 0xAA, 0x01}));
    EXPECT_EQ(At(p, n + 6, 5), Codes(p));
    EXPECT_EQ(At(p, n + 11, partition_scheme::kPageBytes - n - 11),
              At(imagePage.data(), n + 11, partition_scheme::kPageBytes - n - 11))
        << "the rest of the image page";
    // A socket without bad blocks, and one out of the operation: the same page, all good.
    for (int s : {1, 3}) {
        EXPECT_TRUE(NonErased(o.data[s], 0, n).empty()) << "DUT" << s;
        EXPECT_EQ(At(o.data[s], n + 6, 5), Bytes({0xFF, 0xFF, 0xFF, 0xAA, 0x01})) << "DUT" << s;
    }
    EXPECT_EQ(PageHere(2047, 1).data[0], ImagePage(2047, 1)) << "page 1 is image data";
    uint32_t blocks[4] = {};
    EXPECT_EQ(mgr->GetPreProgBlock(0, blocks), 2047);
    EXPECT_EQ(Log().back(), "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2047 ");
    EXPECT_EQ(Raised([&] { mgr->BlockNumTranslate(2048, blocks); }).text, "Wrong Block # Passed In");

    // No placeholder: the page is refused.
    Placeholder({0x42, 0x62, 0x74, 0x30, 0x01, 0x00});
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4];
    ImagePageInfo w = HereWindow();
    const auto e = Raised([&] { mgr->PageDataGet(2047, 0, mode, data, w); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Bbt0 Signature not found in image.bin");
    EXPECT_EQ(Log().back(), "BB-TABLE not found in image.bin - 0");
}

TEST_F(ImxNfc, GeneratedTablePairOnTheReservedBlocks)
{
    Init(kImx27, {{0, 99, 90}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{5}, {}, {}, {}})); });
    for (uint32_t block : {2047u, 2046u}) {
        SCOPED_TRACE(block);
        const PageOut o = Page(block, 0);
        ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const bool main = block == 2047;
        std::map<uint32_t, uint8_t> want = {{1, 0xF3}};
        const Bytes head = main ? kHeader : Bytes{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF};
        const Bytes codes = Codes(o.data[0]);
        EXPECT_EQ(At(codes.data(), 3, 2), main ? Bytes({0xAA, 0x01}) : Bytes({0x0C, 0x03}));
        for (uint32_t k = 0; k < 6; ++k)
            if (head[k] != 0xFF) want[n + k] = head[k];
        for (uint32_t k = 0; k < 5; ++k)
            if (codes[k] != 0xFF) want[n + 6 + k] = codes[k];
        EXPECT_EQ(NonErased(o.data[0]), want) << "0xFF everywhere else";
        const PageOut next = Page(block, 1);
        EXPECT_EQ(next.data[0], nullptr) << "the other pages are not written";
    }
    uint32_t blocks[4] = {};
    EXPECT_EQ(mgr->GetPreProgBlock(0, blocks), 2047);
    EXPECT_EQ(mgr->GetPreProgBlock(1, blocks), 2046);
    EXPECT_EQ(Log().back(), "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2046 ");
}

TEST_F(ImxNfc, ReadBackRules)
{
    // Tables as the schemes write them, for DUT 0 (block 7 bad) and DUT 1 (block 9 bad).
    auto table = [&](uint32_t id, uint32_t block, const std::vector<uint32_t>& bad, int dut) {
        Init(id, id == kImxEcc ? std::vector<Part>{{0, 99, 90}, {2040, 2047, 8}}
                               : std::vector<Part>{{0, 99, 90}});
        std::vector<std::vector<uint32_t>> lists(4);
        lists[size_t(dut)] = bad;
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists(lists)); });
        Placeholder();
        const PageOut o = PageHere(block, 0);
        return Bytes(o.data[dut], o.data[dut] + partition_scheme::kPageBytes);
    };
    struct Case {
        const char* name;
        uint32_t id;
        uint32_t debug;
        Devices dev;
        uint16_t active;
        std::map<uint32_t, uint8_t> bad;  // block -> DUT bits
        std::vector<std::string> lines;
        std::vector<uint8_t> failed;
    };
    Fresh();
    const Bytes main0 = table(kImx27, 2047, {7}, 0), mirror0 = table(kImx27, 2046, {7}, 0);
    const Bytes mirror11 = table(kImx27, 2046, {11}, 0);
    const Bytes main1 = table(kImx27, 2047, {9}, 1), mirror1 = table(kImx27, 2046, {9}, 1);
    const Bytes own = table(kImxEcc, 2047, {2046}, 0);  // read from 2046: its own block bad
    const std::vector<Case> cases = {
        {"270: a mirror counts while the socket has no table",
         kImx27,
         2,
         {{2045, {{0, mirror0}}}, {2047, {{1, main1}}}},
         0x3,
         {{7, 1}, {9, 2}},
         {"BB-Signature found in device: 4  block: 2045  index: 1",
          "BB-Signature found in device: 3  block: 2047  index: 3"},
         {}},
        {"270: a mirror after a table is passed over, a later main table merged",
         kImx27,
         1,
         {{2044, {{0, main1}}}, {2045, {{0, mirror11}}}, {2046, {{0, main0}}}, {2047, {{1, main1}}}},
         0x3,
         {{7, 1}, {9, 3}},
         {},
         {}},
        {"270: a fresh device beside a programmed one",
         kImx27,
         1,
         {{2046, {{0, main0}}}},
         0x3,
         {{7, 1}},
         {"Fresh and Reprogram devices are mixed 2"},
         {0x2}},
        {"173: only the main table counts; its own block at debug 1",
         kImxEcc,
         1,
         {{2045, {{1, mirror1}}}, {2046, {{0, own}}}},
         0x3,
         {},
         {"BBmark found: s:4 b:2046 i:2, Disabling Erase & Program for BBTABLE block."},
         {0x2}},
        {"173: its own block at debug 2",
         kImxEcc,
         2,
         {{2046, {{0, own}}}},
         0x1,
         {},
         {"BBmark found: s:4 b:2046 i:2, Enabling Erase & Program for BBTABLE block.",
          "BB-Signature found in device: 4  block: 2046  index: 2"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        rig.host.OptionSet("Debug Messages in Eventlog", c.debug);
        Init(c.id, c.id == kImxEcc ? std::vector<Part>{{0, 99, 90}, {2040, 2047, 8}}
                                   : std::vector<Part>{{0, 99, 90}});
        ActiveSet(c.active);
        if (c.id == kImx27) SelectAll();
        Bytes info;
        bool got = false;
        NoRaise([&] { got = ReadBack(c.dev, info); });
        EXPECT_TRUE(got);
        std::map<uint32_t, uint8_t> bad;
        for (uint32_t b = 0; b < 2048; ++b)
            if (info[b] != 0) bad[b] = info[b];
        EXPECT_EQ(bad, c.bad);
        for (const auto& l : c.lines) EXPECT_TRUE(Logged(l)) << "missing: " << l;
        std::vector<uint8_t> failed;
        for (const auto& r : rig.host.FailReports()) {
            failed.push_back(uint8_t(r.mask));
            EXPECT_EQ(r.address, 0x4242u);
        }
        EXPECT_EQ(failed, c.failed);
        EXPECT_TRUE(Logged("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 800"));
        ActiveSet(0xF);
    }
    // A second device set: the socket whose device was programmed before is fresh now.
    Init(kImx27, {{0, 99, 90}});
    ActiveSet(0x3);
    Bytes info;
    NoRaise([&] { ReadBack({{2046, {{0, main0}}}, {2047, {{1, main1}}}}, info); });
    EXPECT_TRUE(rig.host.FailReports().empty());
    NoRaise([&] { EXPECT_TRUE(ReadBack({{2046, {{0, main0}}}}, info)); });
    ASSERT_EQ(Reports(), (std::vector<Report>{{0x2, 0x4242, 1}}));
    ActiveSet(0xF);
    rig.host.OptionErase("Debug Messages in Eventlog");
    // The own-block rule switches the last device block: off at debug 1, on at 2.
    EXPECT_TRUE(rig.host.SectorEnableGet(1, 2047));
}

}  // namespace
