// The composite schemes Monahans_FX41_MIX (236) and Qualcomm V2.1 FlashFXPro 4 (279): the blocks
// each inner scheme owns, the map pages with the composite's signature, the sectors after
// Initialize, the settings refused, and the pool and host buffers given back.
#include <cstring>

#include "schemes/replacement/FlashFxComposite.h"
#include "FlashFxMapSupport.h"

using namespace flashfx_map;

namespace {

// The eight bytes expected at the start of each map page's spare area; both composites are checked
// against this one value.
const Bytes kSignature = Hex("FF FF 8A 0C 13 0F BB BB");

// Fixture for both composites. Tests switch sectors off first, start the scheme, scan, then
// compare translations and pages per socket index 0 to 3.
class Composite : public FlashFxTest {
protected:
    // Changes the applied selection, not just the pending one, so a sector found on after
    // Initialize was switched on by Initialize.
    void SectorsOff(std::initializer_list<uint32_t> blocks)
    {
        for (uint32_t b : blocks) rig.host.SectorEnableSet(1, b, false);
        rig.host.SectorEnableApply();
    }
    bool On(uint32_t b) const { return rig.host.AppliedProgramSelection()[b]; }
    BadBlockMgr* Start(int id, const Opts& o)
    {
        for (const auto& [k, v] : o) rig.host.OptionSet(k, v);
        return Init<BadBlockMgr>(id);
    }
    // Copies a page for the four sockets. In the all-sockets mode only data[0] is read, and it
    // fills all four results. In the per-socket mode a null pointer leaves an empty Bytes, which
    // is how a test sees that a socket gets no page.
    std::array<Bytes, 4> PageOf(uint32_t block, uint32_t page, Window& w, BadBlockMgr::DATA_MODE_E want)
    {
        PageOut p = Page(block, page, w);
        EXPECT_EQ(p.mode, want);
        std::array<Bytes, 4> out;
        for (size_t s = 0; s < 4; ++s) {
            uint8_t* d = p.data[want == BadBlockMgr::DATA_MODE_ALL_DUTS ? 0 : s];
            if (d != nullptr) out[s] = Slice(d, 0, kPageBytes);
        }
        return out;
    }
};

// ---- Monahans_FX41_MIX ----

TEST_F(Composite, MonahansFrontFlashFxAreaAndEndReserve)
{
    // 1979 and 1980 are 1985 - 6 and 1986 - 6. They must stay off while 1985 and 1986 stay on,
    // which fails if the inner numbers are used without adding the area's start.
    SectorsOff({1979, 1980});  // the FlashFX scheme's map blocks in its own numbering
    Start(236, {{"MON: Number of Reserved blocks", 16}});
    EXPECT_TRUE(Logged("Bad blocking scheme = Monahans BBM"));
    EXPECT_TRUE(Logged("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    // The composite and its two inner schemes, one pool block each.
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 3);
    // The inner schemes are managers too, yet the global pointer must name the composite.
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, mgr);
    // Inner 210 over blocks 6 to 2031: 2026 blocks, reserve 47, 1979 user blocks, maps at 1985/1986.
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1987u);
    EXPECT_TRUE(On(1985) && On(1986));
    EXPECT_FALSE(On(1979) || On(1980));
    EXPECT_FALSE(On(2032) || On(2047));  // the Monahans reserve

    // Block 6 of socket index 1 is the FlashFX scheme's block 0: its own check fails the socket.
    EXPECT_FALSE(ScanFresh({{{3}, {6}, {100}, {}}}));
    EXPECT_EQ(FailedMask(), 0x2);
    EXPECT_EQ(Translate(3), (Phys{2047, 3, 3, 3}));  // the relocation table's replacement
    EXPECT_EQ(Translate(6), (Phys{6, 6, 6, 6}));
    // The two map blocks take 2031 and 2030 from the top of the area, so the first bad user block
    // gets 2029. The failed socket index 1 keeps its own numbers, also for the map blocks below.
    EXPECT_EQ(Translate(100), (Phys{100, 100, 2029, 100}));  // the FlashFX map's replacement
    EXPECT_EQ(Translate(1985), (Phys{2030, 1985, 2030, 2030}));
    EXPECT_EQ(Translate(1986), (Phys{2031, 1986, 2031, 2031}));
    // 2040 lies in the Monahans reserve, outside the front blocks and the FlashFX area.
    auto e = Raised([&] { Translate(2040); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "BlockNumTranslate() blk over range!");
    // The answer changes at block 6, where the FlashFX area begins.
    EXPECT_EQ(mgr->QueryExpOnChipECCState(5), 0);
    EXPECT_EQ(mgr->QueryExpOnChipECCState(6), 15);

    Window w(0, 1987, kPageBytes, 64);
    Fill(w.buf.data(), w.buf.size(), 3);
    const auto table = PageOf(0, 63, w, BadBlockMgr::DATA_MODE_PER_DUT);
    // Little-endian fields: one entry, block 3 replaced by 0x07FF = 2047.
    EXPECT_EQ(Slice(table[0].data(), 0, 8), Hex("4E 52 01 00 03 00 FF 07"));
    // 0x64 is block 100. The table pairs it with 2047, but translation follows the FlashFX map and
    // gives 2029.
    EXPECT_EQ(Slice(table[2].data(), 0, 8), Hex("4E 52 01 00 64 00 FF 07"));  // listed there too
    for (uint32_t copy = 0; copy < 2; ++copy) {
        const auto map = PageOf(1985 + copy, 0, w, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(Slice(map[0].data(), 8, 4), Hex("BB 07 00 00"));  // A = 2026 - 47 = 1979 (odd ones)
        EXPECT_EQ(map[0][14], copy == 0 ? 0x00 : 0xFF);
        EXPECT_TRUE(map[1].empty());  // the socket the FlashFX scheme failed gets no map page
        // Index 1 is left out because its page is empty and slicing it would read out of bounds.
        for (size_t i : {0u, 2u, 3u}) EXPECT_EQ(Slice(map[i].data(), kMainBytes, 8), kSignature);
    }
    EXPECT_EQ(PageOf(1985, 1, w, BadBlockMgr::DATA_MODE_ALL_DUTS)[0], Slice(w.Page(1985, 1), 0, kPageBytes));
}

TEST_F(Composite, MonahansSettingsRefusedAndInnerRaiseGivesEverythingBack)
{
    Build(236);
    auto e = Raised([&] { mgr->Initialize(); });  // the inner Monahans scheme needs its reserve
    EXPECT_EQ(e.text, "Missed Special Feature 'MON: Number of Reserved blocks'");
    // The raise comes after both inner schemes exist; they stay alive until the composite is
    // destroyed.
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 3);
    // The composite's own destructor line comes first, then the lower scheme's chain, the upper
    // scheme's chain, and last the composite's base.
    EXPECT_EQ(
        DestroyTrace(),
        "BBMgr_Monahans_FX41_MIX: dtor\nBBMgr_Monahans: dtor\nBadBlockMgr: dtor\n"
        "BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);
    // With 100 blocks reserved, a front of 0 leaves the Monahans scheme nothing and 1900 leaves
    // 2048 - 1900 - 100 = 48 blocks for FlashFX.
    for (uint32_t front : {0u, 1900u}) {
        Build(236);
        rig.host.OptionSet("MON: Number of Reserved blocks", 100);
        rig.host.OptionSet("MONFX41_MIX: Monahans blocks", front);
        e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.text, "Invalid setting for \"MONFX41_MIX: Monahans blocks\"") << front;
        // Only the composite is alive: these settings are refused before an inner scheme is
        // created.
        EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    }
}

// ---- Qualcomm V2.1 FlashFXPro 4 ----

Opts QmpLayout(uint32_t offset)
{
    Opts o = {{"QMP Max Partitions", 4}, {"QMP Data Offset", offset}};
    // Start, end and length of each partition. The first has 100 blocks for 90 of data, the others
    // one spare block each. The last one, from 1000, becomes the FlashFX area.
    const uint32_t parts[4][3] = {{0, 99, 90}, {100, 499, 399}, {500, 999, 499}, {1000, 2047, 1047}};
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string k = "QMP Partition " + std::to_string(i);
        o[k + " Start"] = parts[i][0];
        o[k + " End"] = parts[i][1];
        o[k + " Length"] = parts[i][2];
    }
    return o;
}

TEST_F(Composite, QualcommPartitionsAndFlashFxArea)
{
    // 1024 is 2024 - 1000, so these two must stay off while the shifted numbers are on.
    SectorsOff({1024, 1025});  // the FlashFX scheme's map blocks in its own numbering
    Start(279, QmpLayout(0));
    EXPECT_TRUE(Logged("m_FXstartBlock= #1000 \n"));
    // Inner 210 over 1048 blocks: reserve 24, 1024 user blocks, maps at M = 2024.
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2026u);
    EXPECT_TRUE(On(2024) && On(2025));
    EXPECT_FALSE(On(1024) || On(1025));
    EXPECT_FALSE(ScanFresh({{{1500}, {50}, {}, {}}}));
    EXPECT_EQ(FailedMask(), 0);
    EXPECT_EQ(Translate(1500), (Phys{2045, 1500, 1500, 1500}));
    // Below block 1000 a bad block is skipped, not replaced from a reserve: 50 moves to the next
    // good block, 51.
    EXPECT_EQ(Translate(50), (Phys{50, 51, 50, 50}));
    EXPECT_EQ(Translate(2024), (Phys{2046, 2046, 2046, 2046}));
    EXPECT_EQ(Translate(2025), (Phys{2047, 2047, 2047, 2047}));
    auto e = Raised([&] { Translate(2048); });
    EXPECT_EQ(e.text, "BlockNumTranslate() blk over range!");
    for (int b : {0, 1500, 2025}) EXPECT_EQ(mgr->QueryExpOnChipECCState(b), 0);

    Window w(0, 2026, kPageBytes, 64);
    Fill(w.buf.data(), w.buf.size(), 5);
    const auto map = PageOf(2024, 0, w, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Slice(map[0].data(), 8, 4), Hex("00 04 00 00"));  // A = 1024 (odd ones: no parity bit)
    // Entries start at byte 32 with four bytes each, and the first two belong to the map blocks,
    // so the first replacement is entry 2. 500 = 0x1F4 has six one bits, so bit 31 is set to make
    // the parity odd.
    EXPECT_EQ(LE32(map[0].data() + 32 + 4 * 2), 0x800001F4u);   // 1500 is the area's block 500
    for (const Bytes& p : map) EXPECT_EQ(Slice(p.data(), kMainBytes, 8), kSignature);
    // The FlashFX user blocks and the map blocks' later pages are the image's.
    EXPECT_EQ(PageOf(1500, 3, w, BadBlockMgr::DATA_MODE_ALL_DUTS)[0], Slice(w.Page(1500, 3), 0, kPageBytes));
    EXPECT_EQ(PageOf(2025, 1, w, BadBlockMgr::DATA_MODE_ALL_DUTS)[0], Slice(w.Page(2025, 1), 0, kPageBytes));
}

TEST_F(Composite, QualcommDataOffsetOneBlock)
{
    // 64 pages of 2112 bytes: the offset counts spare bytes too.
    Start(279, QmpLayout(64 * 2112));
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_EQ(FailedMask(), 0);
    // The offset shifts the logical numbers only: the area starts at logical 1001 but still at
    // device block 1000.
    EXPECT_EQ(Translate(1001), (Phys{1000, 1000, 1000, 1000}));
    uint32_t lower[4] = {0, 0, 0, 0};
    auto* c = dynamic_cast<FlashFxComposite*>(mgr);
    ASSERT_NE(c, nullptr);
    // Logical 1000 now belongs to the lower scheme, so its own answer is the expected value.
    c->m_lower->BlockNumTranslate(1000, lower);
    EXPECT_EQ(Translate(1000), (Phys{lower[0], lower[1], lower[2], lower[3]}));
    // The first map block keeps number 2024, as with offset 0.
    EXPECT_EQ(Translate(2024)[0], 2046u);
}

TEST_F(Composite, QualcommSettingsRefused)
{
    const std::vector<std::pair<Opts, const char*>> cases = {
        {{{"QMP Partition 3 Start", 2048}}, "Invalid setting for \"QMP Partition 3 Start\""},
        {{{"QMP Data Offset", 1024 * 64 * 2112}}, "Invalid setting for \"QMP Data Offset\""},
    };
    for (const auto& [o, text] : cases) {
        Build(279);
        // Options outlive a manager, so the full valid layout is written first to undo the
        // previous case, and the bad value then overrides one key.
        for (const auto& [k, v] : QmpLayout(0)) rig.host.OptionSet(k, v);
        for (const auto& [k, v] : o) rig.host.OptionSet(k, v);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.text, text);
        // The file name shows that the composite itself refuses, not an inner scheme.
        EXPECT_EQ(e.file, "BBMgr_QualcommMPF_21_FlashFX_Pro_4");
    }
    params.main_words = 512;
    params.spare_words = 16;
    Build(279);
    for (const auto& [k, v] : QmpLayout(0)) rig.host.OptionSet(k, v);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.text, "Only 2048 page devices supportted by this BBM now");
    // The large page must be restored before the last start, which has to succeed.
    params.main_words = 2048;
    params.spare_words = 64;
    Start(279, QmpLayout(0));
    EXPECT_EQ(
        DestroyTrace(),
        "BBMgr_QualcommMPF_21_FX4: dtor\nBBMgr_QualcommMPF_21: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\n"
              "BadBlockMgr: dtor\n"
        "BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
