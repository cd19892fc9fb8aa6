// "XSR with ADI solution" (ID 172): the boot-code area in blocks 0 to 7 (boot code moved past the
// socket's bad blocks there, no replacement and no map entry for them, a socket with too few
// spare blocks there failed), image blocks at their own numbers, the six control blocks from the
// RBA start, the program selection, the refused settings, the six control pages byte for byte
// with the 3-byte code in their spare areas and the 2048-word plan with the empty map sector.
#include "ecc/EccHammingSpare.h"
#include "schemes/xsr_gbbm/BBMgr_ADI_XSR.h"
#include "XsrSupport.h"

using namespace xsrtest;

namespace {

// Boot code 0 to 7, locked area 8 to 9, unlocked area 10 to 19, RBA 20 to 2047: the image's
// logical blocks 0 to 19, the control blocks logical 20 to 25.
constexpr uint32_t kRba = 20;

class Adi : public XsrTest {
protected:
    BBMgr_ADI_XSR* Make(const std::vector<Part>& parts = {{1, 2, 3, 4}}, uint32_t boot = 2)
    {
        Job(kShort, parts, boot);
        rig.host.OptionErase("UBA area: Start block");  // not a key of this scheme
        return dynamic_cast<BBMgr_ADI_XSR*>(Init(172));
    }
};

Bytes AdiSpare(const Bytes& main, size_t bytes)
{
    Bytes s = LargeSpare(bytes);
    adi_xsr::GetECC(main.data(), &s[8], 1);
    return s;
}

TEST_F(Adi, OptionsTracesAndProgramSelection)
{
    auto* s = Make();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_ADI_XSR::Initialize\n"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(Log().end() - 2, Log().end()),
              (std::vector<std::string>{"m_usRBAStartNo=20, m_usRBABlkAmount=2028 m_dwBootLoaderBlks = 2",
                                        "m_UnlockedAreaStartBlk=10"}));
    EXPECT_EQ(s->m_blk_bad_max, 2022u);
    EXPECT_EQ(s->m_img_data_blks, kRba);
    EXPECT_EQ(s->NumBlocksProgGet(), kRba + 6);
    EXPECT_EQ(s->NumBlocksReadGet(), kRba + 6);
    // Program, verify and read: boot code 0 and 1, the image data, the six control blocks.
    const auto& on = rig.host.AppliedProgramSelection();
    for (uint32_t b = 0; b < 40; ++b) EXPECT_EQ(on[b], b < 2 || (b >= 8 && b < 26)) << b;
    EXPECT_FALSE(on[2047]);
    EXPECT_TRUE(rig.host.SectorEnableGet(0, 5));  // erase as the job has it
    Destroy();
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_ADI_XSR: dtor\n"), std::string::npos);
}

TEST_F(Adi, RefusedSettings)
{
    struct Row {
        const char* key;
        uint32_t value;
        std::string text;
    };
    const Row rows[] = {
        {"Unlocked area: Start block", 7, "Start of second partition is below UBA start"},
        {"Unlocked area: Start block", 20, "Start of second partition overlaps with RBA area"},
        {"BootCode SizeBlock", 8, "bootloader block size overlaps with XSR area"},
        {"RBA area: Number of blocks", 2000, "RBA area is not at the end of the device"},
        {"RBA area: Start block", 100, "RBA area exceeds device size."},
    };
    for (const Row& r : rows) {
        Job(kShort, {{1, 2, 3, 4}});
        rig.host.OptionSet(r.key, r.value);
        auto* s = Build(172);
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u) << r.text;
        EXPECT_EQ(e.text, r.text);
    }
    // The RBA must end where the image ends, not merely at the device's end.
    params.img_blocks = 2040;
    Job(kShort, {{1, 2, 3, 4}});
    auto* s = Build(172);
    auto e = Raised([&] { s->Initialize(); });
    EXPECT_EQ(e.text, "RBA area is not at the end of the device");
    rig.host.OptionSet("RBA area: Number of blocks", 2020);
    s = Build(172);
    NoRaise([&] { s->Initialize(); });
}

TEST_F(Adi, BootAreaReplacementAndTranslation)
{
    struct Row {
        const char* name;
        uint32_t boot;
        std::vector<uint32_t> bad;  // DUT index 2
        bool fails;
        std::vector<uint32_t> logical0to7;  // device blocks of logical 0 to 7 (boot code first)
        std::vector<uint32_t> aux;
    };
    const Row rows[] = {
        {"no bad blocks", 2, {}, false, Range(0, 7), {}},
        {"boot block 1 bad", 2, {1}, false, {0, 2, 3, 4, 5, 6, 7, 8}, {0}},
        {"six bad in the boot area", 2, Range(1, 6), false, {0, 7, 8, 9, 10, 11, 12, 13}, {0, 0, 0, 0, 0, 0}},
        {"image and control blocks bad", 2, {3, 9, 12, 21}, false, {0, 1, 2, 4, 5, 6, 7, 8}, {0, 2045, 25, 21}},
        {"seven bad in the boot area", 2, Range(1, 7), true, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* s = Make({{1, 2, 3, 4}}, r.boot);
        BadLists bad;
        bad[2] = r.bad;
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        ASSERT_FALSE(bbmtest::Scan(*s, bad));
        if (r.fails) {
            ASSERT_EQ(rig.host.FailReports().size(), 1u);
            EXPECT_EQ(rig.host.FailReports()[0].mask, 0x4);
            // The host's socket number: DUT index 2 is socket 2.
            EXPECT_NE(std::find(Log().begin(), Log().end(),
                                "There are too many bad blocks in BootLoader Area on the device need:6 blocks of "
                                "padding on DUT2 \n"),
                      Log().end());
            continue;
        }
        EXPECT_TRUE(rig.host.FailReports().empty());
        EXPECT_EQ(Map(2, 0, 7), r.logical0to7);
        EXPECT_EQ(Map(0, 0, 7), Range(0, 7));
        EXPECT_EQ(Aux(2), r.aux);
        // Image blocks keep their numbers unless replaced; the control blocks follow the RBA start.
        EXPECT_EQ(Map(0, 8, 19), Range(8, 19));
        EXPECT_EQ(Control(0), (std::vector<uint32_t>{20, 21, 22, 23, 2047, 2046}));
    }
    // The replaced image and control blocks of the last good row.
    auto* s = Make();
    BadLists bad;
    bad[1] = {1, 9, 12, 21};
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    EXPECT_EQ(Map(1, 9, 9), (std::vector<uint32_t>{2045}));
    EXPECT_EQ(Map(1, 12, 12), (std::vector<uint32_t>{25}));
    EXPECT_EQ(Control(1), (std::vector<uint32_t>{20, 22, 23, 24, 2047, 2046}));
    // Boot-area blocks are in no map.
    EXPECT_EQ(At(s->m_locked_map_page[1], 512), MapMain({{9, 2045}}, kRba, 512));
    EXPECT_EQ(At(s->m_unlocked_map_page[1], 512), MapMain({{12, 25}}, kRba, 512));
    ImagePageInfo w{};
    uint32_t phys[4];
    EXPECT_EQ(Raised([&] { s->BlockNumTranslate(26, phys); }).code, 40u);
    Got g;
    EXPECT_EQ(Raised([&] { s->PageDataGet(26, 0, g.mode, g.data, w); }).code, 40u);
}

// The six control pages of a socket on this device and the 2048-word plan byte for byte.
TEST_F(Adi, SixPagesAndThePlanOf2048Words)
{
    const std::vector<Part> parts = {{0x1234, 1, 0, 8}, {0x55, 2, 8, 8}};  // "Partition 3 ID" missing
    auto* s = Make(parts);
    ASSERT_EQ(s->m_partition_num, 2u);
    BadLists bad;
    bad[1] = {1, 9, 12, 21};  // control 20 22 23 24 2047 2046; 9 -> 2045, 12 -> 25
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    struct Socket {
        uint32_t dut, upcb2, lpcb2;
        std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;
    };
    const Socket sockets[] = {{0, 23, 2046, {}, {}}, {1, 24, 2046, {{12, 25}}, {{9, 2045}}}};
    const Bytes ff(2112, 0xFF);
    auto page = [](const Bytes& main) { return Join(main, AdiSpare(main, 64)); };
    const Bytes parti = page(PartiMain("XSRPARTI", 0x00010000, parts, 2048, 0xFF)), empty = page(MapMain({}, kRba, 2048));
    EXPECT_EQ(At(s->m_empty_map_page, 2112), empty);
    EXPECT_EQ(At(parti.data(), 16), (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0, 0, 1, 0, 2, 0, 0, 0}));
    for (const Socket& k : sockets) {
        SCOPED_TRACE("DUT " + std::to_string(k.dut));
        const Bytes upcb = page(PcbMain("ULOCKPCH", k.upcb2, 2048)), lpcb = page(PcbMain("LOCKPCHD", k.lpcb2, 2048)),
                    unlocked = page(MapMain(k.unlocked, kRba, 2048)), locked = page(MapMain(k.locked, kRba, 2048));
        EXPECT_EQ(At(s->m_UPCB_page[k.dut], 2112), upcb);
        EXPECT_EQ(At(s->m_XSRPARTI_page[k.dut], 2112), parti);
        EXPECT_EQ(At(s->m_LPCB_page[k.dut], 2112), lpcb);
        EXPECT_EQ(At(s->m_unlocked_map_page[k.dut], 2112), unlocked);
        EXPECT_EQ(At(s->m_locked_map_page[k.dut], 2112), locked);
        const struct {
            uint32_t c, page;
            Bytes want;
        } plan[] = {
            {2, 0, Assembled({upcb, upcb, ff, ff}, {upcb, upcb, ff, ff})},
            {2, 1, Assembled({unlocked, unlocked, empty, empty}, {unlocked, unlocked, empty, empty})},
            {4, 0, Assembled({lpcb, lpcb, parti, parti}, {lpcb, lpcb, parti, parti})},
            {4, 1, Assembled({locked, locked, empty, empty}, {locked, locked, empty, empty})},
        };
        for (const auto& w : plan) {
            Got g = Page(kRba + w.c, w.page);
            EXPECT_EQ(g.mode, Mode::DATA_MODE_PER_DUT);
            EXPECT_EQ(Of(g, k.dut), w.want) << "c " << w.c << " page " << w.page;
        }
    }
    // The piece of a control page: FF FF FF FF FF FE FF FF, the three code bytes, FF.
    Bytes code(3);
    adi_xsr::GetECC(s->m_UPCB_page[0], code.data(), 1);
    EXPECT_EQ(At(s->m_UPCB_page[0] + 2048, 16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, code[0], code[1],
                                                       code[2], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The reserved blocks for all sockets at once, the second UPCB and LPCB blocks per socket.
    for (uint32_t c = 0; c < 6; ++c)
        for (uint32_t p : {0u, 1u, 2u, 63u}) {
            if ((c == 2 || c == 4) && p < 2) continue;
            Got g = Page(kRba + c, p);
            EXPECT_EQ(g.mode, c < 2 ? Mode::DATA_MODE_ALL_DUTS : Mode::DATA_MODE_PER_DUT) << c << "/" << p;
            for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(g.data[d], s->m_ff_page) << c << "/" << p;
        }
}

// 512-word pages on an 8-bit bus: the small-page spare areas, the empty map page among them.
TEST_F(Adi, SmallPages)
{
    GeometrySet(kSmall8);
    auto* s = Make();
    ASSERT_FALSE(bbmtest::Scan(*s, {}));
    const Bytes upcb = PcbMain("ULOCKPCH", 23, 512), empty = MapMain({}, kRba, 512);
    EXPECT_EQ(At(s->m_UPCB_page[0], 528), Join(upcb, SmallSpare(upcb, 0, kRba * 32)));
    EXPECT_EQ(At(s->m_empty_map_page, 528), Join(empty, SmallSpare(empty, 5, 0)));
    EXPECT_EQ(At(s->m_XSRPARTI_page[0] + 512, 16), Bytes(16, 0xFF));
    EXPECT_EQ(Of(Page(kRba + 4, 2), 0), At(s->m_XSRPARTI_page[0], 528));
    EXPECT_EQ(Of(Page(kRba + 2, 4), 0), At(s->m_unlocked_map_page[0], 528));
}

}  // namespace
