// "Generic MPF NFC BBT ECC" (ID 220): MPF MECC with the controller's Reed-Solomon code in every
// sector tail, its own texts and the own-block rule by debug level.
#include <gtest/gtest.h>

#include "ecc/EccNfcRs.h"
#include "schemes/partition_tables/BBMgr_MPF_MECC.h"
#include "TableSchemeSupport.h"

namespace {

using tables::At;
using tables::Bytes;
using tables::Lists;
using tables::NonErased;
using tables::Part;

// Checks one table scheme through a fixture whose steps run in a fixed order: partitions and
// initialisation, active sockets, scan of per-socket bad block lists, then page requests. The
// scan's lists decide the table bytes that later page requests return, and the log is cleared in
// between so that text checks see only the step under test. The last test also feeds a produced
// table page back through the read path. Device size and options are shared state that a test
// changes and then puts back.
constexpr uint32_t kId = 220;
// Two of the four blocks 2044-2047 are used by tables: the main one lands in 2047, its mirror in
// 2046.
const std::vector<Part> kTablePart = {{0, 99, 90}, {2044, 2047, 2}};

class Nfc220 : public tables::TableSchemeTest {
protected:
    BBMgr_MPF_MECC* Init(const std::vector<Part>& parts)
    {
        // Partitions go in before initialisation, which is where their ranges get checked.
        Qmp(parts);
        return MakeInit<BBMgr_MPF_MECC>(kId);
    }
};

TEST_F(Nfc220, TablePagesCarryTheControllersCodeInEverySector)
{
    Init(kTablePart);
    // One bit per socket: 0x3 runs sockets 0 and 1, so data[2] below must stay the image's page.
    ActiveSet(0x3);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {5}, {}, {}})); });
    rig.host.EventLogClear();
    const PageOut main = Page(2047, 0);
    ASSERT_EQ(main.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // The 16-byte tail of sector 0: four signature bytes, 0x01, two erased bytes, then the nine
    // code bytes from offset 519.
    EXPECT_EQ(At(main.data[0], 512, 16), Bytes({0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC,
                                                0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    EXPECT_EQ(NonErased(main.data[0], 0, 512).size(), 0u);
    EXPECT_EQ(NonErased(main.data[0], 528, 2112).size(), 0u) << "sectors 1-3 erased, code fields included";
    // Two bits per block, cleared when bad: block 5 is byte 5 / 4 = 1, pair 5 % 4 = 1, so bits 2-3
    // drop and 0xFF becomes 0xF3.
    EXPECT_EQ(NonErased(main.data[1], 0, 512), (std::map<uint32_t, uint8_t>{{1, 0xF3}}));
    EXPECT_EQ(At(main.data[1], 519, 9), Bytes({0xC3, 0xE2, 0xDF, 0x9D, 0x10, 0x65, 0xD1, 0xFD, 0xFB}));
    EXPECT_EQ(main.data[2], ImagePage(2047, 0)) << "a socket out of the operation keeps the image page";
    for (const char* l : {"PageDataGet Blk:2047 P:0 S:2112 BBT-enabled? 0",
                          "ecc-SanityChk C8 7C A1 AC F5 D9 62 B7 EB", "ecc-tbl0Check C3 E2 DF 9D 10 65 D1 FD FB",
                          "ecc-tbl3Check FF FF FF FF FF FF FF FF FF", "Added BB-TABLE in image.bin 2047 0 42 62"})
        EXPECT_TRUE(Logged(l)) << l;

    const PageOut mirror = Page(2046, 0);
    // The mirror's signature is the reverse of another byte order and digit, so its code differs
    // from the main table's: the code covers the tail bytes before it too.
    EXPECT_EQ(At(mirror.data[0], 512, 16), Bytes({0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B,
                                                  0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
    EXPECT_EQ(NonErased(mirror.data[0], 528, 2112).size(), 0u);

    // A table bit in sector 2 (block 4101 of a bigger device) moves that sector's code only.
    params.dev_blocks = 8192;
    // At two bits per block, 2048 blocks fill 512 bytes, sector 0 alone; 8192 blocks fill 2048
    // bytes and reach all four sectors.
    params.img_blocks = 8192;
    Init({{0, 99, 90}, {8188, 8191, 2}});
    ActiveSet(0x1);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{4101}, {}, {}, {}})); });
    uint8_t* data[4];
    BadBlockMgr::DATA_MODE_E mode;
    image.assign(2 * tables::kBlockBytes, 0x5A);
    ImagePageInfo w;
    w.beg_data_p = image.data();
    // The end pointer is inclusive, hence the - 1.
    w.end_data_p = image.data() + image.size() - 1;
    w.offset_lo = 8190ull * tables::kBlockBytes;
    // The window starts at block 8190, so the requested block 8191 is its second block.
    w.sector_num = 8190;
    w.num_sectors = 2;
    NoRaise([&] { mgr->PageDataGet(8191, 0, mode, data, w); });
    EXPECT_EQ(data[0][1056 + 1], 0xF3) << "table byte 1025 at page byte 1025 + 2 x 16";
    uint8_t want[9];
    NfcRsCode(data[0] + 1056, want);
    EXPECT_EQ(At(data[0], 1056 + 519, 9), Bytes(want, want + 9));
    // Guards against a match between two erased fields: sector 2 must carry a real code, while
    // untouched sector 1 keeps FF.
    EXPECT_NE(At(data[0], 1056 + 519, 9), Bytes(9, 0xFF));
    EXPECT_EQ(At(data[0], 528 + 519, 9), Bytes(9, 0xFF));

    // The table in the image: the page line still, the image's page.
    params.dev_blocks = 2048;
    params.img_blocks = 2048;
    rig.host.OptionSet("BBT Enabled", 1);
    Init({{0, 99, 90}, {2040, 2047, 8}});
    NoRaise([&] { partition_scheme::Scan(*mgr, {}); });
    rig.host.EventLogClear();
    EXPECT_EQ(Page(2046, 0).data[0], ImagePage(2046, 0));
    EXPECT_TRUE(Logged("PageDataGet Blk:2046 P:0 S:2112 BBT-enabled? 1"));
    rig.host.OptionErase("BBT Enabled");
}

TEST_F(Nfc220, OwnTexts)
{
    rig.host.OptionSet("Debug Messages in Eventlog", 2);
    Init({{0, 99, 90}, {2044, 2047, 2}});
    EXPECT_EQ(Lines("BBMgr_GMPF_NFC_BBT_ECC was built on ").size(), 1u);
    ActiveSet(0x1);
    rig.host.EventLogClear();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{3, 500}, {}, {}, {}})); });
    // Block 3 lies in the first partition and moves to the next good block; 500 lies in no
    // partition, so it gets no replacement.
    EXPECT_TRUE(Logged("SKT:4, Blocks mapped 3 --> 4"));
    EXPECT_TRUE(Logged("SKT:4, Blocks mapped 500 --> Not used"));
    rig.host.OptionErase("Debug Messages in Eventlog");

    // Shared checks, raised with this scheme's name.
    Qmp({{0, 99, 90}, {90, 2047, 2}});
    // Made without initialising, so that the error from Initialize can be caught: the partitions
    // share blocks 90-99.
    auto* s = Make<BBMgr_MPF_MECC>(kId);
    const auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.text, "Partition overlap.");
    EXPECT_EQ(e.file, "BBMgr_GMPF_NFC_IMX35_BBT");
}

TEST_F(Nfc220, TableCallingItsOwnBlockBadSwitchesTheLastBlockByDebugLevel)
{
    struct Case {
        const char* debug;  // "Debug Messages in Eventlog", null: absent (1)
        bool on;            // the last device block afterwards, erase and program
        // Expected log line; null leaves the log unchecked.
        const char* line;
    };
    const std::vector<Case> cases = {
        {nullptr, false,
         "BBmark found: s:4 b:2047 i:3 ofst:0, Disabling Erase & Program for BBTABLE block."},
        {"2", true, "BBmark found: s:4 b:2047 i:3 ofst:0, Enabling Erase & Program for BBTABLE block."},
        {"0", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debug ? c.debug : "absent");
        if (c.debug) rig.host.OptionSet("Debug Messages in Eventlog", uint32_t(std::stoul(c.debug)));
        Init(kTablePart);
        ActiveSet(0x1);
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{700, 2047}, {}, {}, {}})); });
        Devices dev;
        // Socket 0's main table, written for block 2047 and found there.
        const PageOut o = Page(2047, 0);
        dev[2047][0] = Bytes(o.data[0], o.data[0] + partition_scheme::kPageBytes);
        // Both kinds start enabled, so a disabled block afterwards can only come from the
        // read-back.
        for (int kind : {0, 1}) rig.host.SectorEnableSet(kind, 2047, true);
        rig.host.SectorEnableApply();
        rig.host.EventLogClear();
        Bytes info;
        bool got = false;
        NoRaise([&] { got = ReadBack(dev, info); });
        ASSERT_TRUE(got);
        EXPECT_EQ(info[700], 1);
        EXPECT_EQ(info[2047], 0) << "its own block is not recorded";
        for (int kind : {0, 1}) EXPECT_EQ(rig.host.SectorEnableGet(kind, 2047), c.on) << "kind " << kind;
        if (c.line) {
            EXPECT_TRUE(Logged(c.line)) << c.line;
        }
        if (c.debug) rig.host.OptionErase("Debug Messages in Eventlog");
    }
}

}  // namespace
