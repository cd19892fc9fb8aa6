// HiFFS map sectors: TD HiFFS (two copies in the lowest good reserve blocks) and ADI With HiFFS
// System (boot area, reserve table slices with their spare codes); replacements per socket.
#include <gtest/gtest.h>

#include <algorithm>

#include "bbm/ByteOrder.h"
#include "schemes/replacement/BBMgr_HiFFS_ADI.h"
#include "schemes/replacement/BBMgr_TD_HIFFS.h"
#include "ReplacementAreaSupport.h"

namespace {

using namespace replacement_area;

uint32_t Entry(const uint8_t* sector, uint32_t j) { return bbm::GetLE32(sector + 12 + 4 * j); }

class Hiffs : public ReplTest {
protected:
    bool IsOff(uint32_t b) const
    {
        const auto off = OffBlocks();
        return std::count(off.begin(), off.end(), b) != 0;
    }
};

TEST_F(Hiffs, TdMapSectorsAndReplacements)
{
    auto* t = Init<BBMgr_TD_HIFFS>(214);
    EXPECT_FALSE(ScanFresh({{{}, {5}, {1966}, {}}}));
    EXPECT_EQ(t->m_Rsv_StartBlk, 1966u);
    // Socket 0: no bad block.
    const uint8_t* seq1 = t->m_Map_Buf_2[0];
    const uint8_t* seq0 = t->m_Map_Buf_1[0];
    EXPECT_EQ(Slice(seq1, 0, 12), Hex("0EC7B35D 01000000 00000000"));
    EXPECT_EQ(Entry(seq1, 0), 0x00FFFFFCu);
    EXPECT_EQ(Entry(seq1, 1), 0x00FFFFFCu);
    EXPECT_EQ(Entry(seq1, 2), 0x00FFFFFFu);
    EXPECT_EQ(Entry(seq1, 81), 0x00FFFFFFu);
    EXPECT_EQ(Entry(seq1, 82), 0xFFFFFFFFu);
    EXPECT_TRUE(AllBytes(seq1, 492, 508, 0));
    EXPECT_EQ(bbm::GetLE32(seq1 + 508), 0xAFB3C691u);
    EXPECT_EQ(bbm::GetLE32(seq0 + 508), 0xAFB3C690u);
    EXPECT_TRUE(AllBytes(seq1, 512, kPageBytes, 0xFF));
    // Socket 1: block 5 replaced by 2047.
    EXPECT_EQ(Entry(t->m_Map_Buf_2[1], 81), 5u);
    EXPECT_EQ(bbm::GetLE32(t->m_Map_Buf_2[1] + 508), 0xAEB3C697u);
    EXPECT_EQ(bbm::GetLE32(t->m_Map_Buf_1[1] + 508), 0xAEB3C696u);
    EXPECT_EQ(Translate(5), (Phys{5, 2047, 5, 5}));
    // Socket 2: 1966 bad, the map blocks move up.
    EXPECT_EQ(Entry(t->m_Map_Buf_2[2], 0), 0x00FFFFF9u);
    EXPECT_EQ(Translate(1966), (Phys{1966, 1966, 1967, 1966}));
    EXPECT_EQ(Translate(1967), (Phys{1967, 1967, 1968, 1967}));
    // Only the map blocks of the reserve take image data.
    EXPECT_FALSE(IsOff(1966));
    EXPECT_FALSE(IsOff(1967));
    EXPECT_TRUE(IsOff(1968));
    EXPECT_TRUE(IsOff(2047));
    Window w(1966, 2, kPageBytes, 64);
    const auto o = Page(1967, 0, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(o.data[0], t->m_Map_Buf_1[0]);
    EXPECT_EQ(Page(1967, 1, w).data[0], w.Page(1967, 1));
}

TEST_F(Hiffs, TdRefusesMoreThan120BadBlocks)
{
    params.blk_bad_max = 121;
    Build(214);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Too many bad block allowed");
    params.blk_bad_max = 120;
    Init(214);
}

class Adi : public Hiffs {
protected:
    BBMgr_ADI_HiFFS* Start(uint32_t version, uint32_t bootcode)
    {
        rig.host.OptionSet("HiFFS Version", version);
        rig.host.OptionSet("BootCode SizeBlock", bootcode);
        return Init<BBMgr_ADI_HiFFS>(163);
    }
};

TEST_F(Adi, MapPagesBootAreaAndReplacements)
{
    auto* a = Start(0, 3);
    EXPECT_EQ(a->m_rba_start, 1966u);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
    EXPECT_FALSE(ScanFresh({{{}, {100, 150, 2046, 2047}, {1, 2}, {1966, 1967}}}));
    Window w(1966, 2, kPageBytes, 64);
    // Socket 0: copy 0 in block 1966 page 0 = the TD sequence-0 sector; its spare codes.
    const auto o = Page(1966, 0, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* p = o.data[0];
    EXPECT_EQ(bbm::GetLE32(p + 4), 0u);
    EXPECT_EQ(bbm::GetLE32(p + 508), 0xAFB3C690u);
    EXPECT_EQ(Slice(p, 2048, 16), Hex("FFFF FFFFFFFFFFFF 559569 FFFF FF 00 FF"));
    EXPECT_EQ(bbm::GetLE32(Page(1967, 0, w).data[0] + 4), 1u);
    EXPECT_EQ(Page(1967, 1, w).data[0], a->m_blank_page);
    // Socket 1: 2047 and 2046 bad; 100 on 2045, 150 on 2044.
    const uint32_t* t1 = a->m_rsv_table[1];
    EXPECT_EQ(t1[2047 - 1966], 0x00FFFFF9u);
    EXPECT_EQ(t1[2046 - 1966], 0x00FFFFF9u);
    EXPECT_EQ(t1[2045 - 1966], 100u);
    EXPECT_EQ(t1[2044 - 1966], 150u);
    EXPECT_EQ(Translate(100)[1], 2045u);
    EXPECT_EQ(Translate(150)[1], 2044u);
    // Socket 2: boot code 0-2 on 0, 3, 4.
    EXPECT_EQ(Translate(1)[2], 3u);
    EXPECT_EQ(Translate(2)[2], 4u);
    // Socket 3: 1966 and 1967 bad, the map blocks are 1968 and 1969.
    EXPECT_EQ(Translate(1966)[3], 1968u);
    EXPECT_EQ(Translate(1967)[3], 1969u);
    EXPECT_EQ(a->m_rsv_table[3][0], 0x00FFFFF9u);
}

TEST_F(Adi, SocketsWithoutRoomFail)
{
    Start(0, 7);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    ScanFresh({{{1, 2}, {}, {}, {}}});
    EXPECT_TRUE(Logged("There are too many bad blocks in boot partition on the device need:1 blocks of padding on DUT4 \n"));
    // 78 user-area bad blocks and the first two reserve blocks bad: the walk reaches the map blocks.
    Start(0, 3);
    std::vector<uint32_t> bad = bbmtest::Range(100, 177);
    bad.push_back(1966);
    bad.push_back(1967);
    ScanFresh({{{}, bad, {}, {}}});
    EXPECT_TRUE(Logged("There are too many bad blocks in RBA area on DUT3 \n"));
    EXPECT_EQ(Translate(100)[1], 100u);  // a failed socket keeps the block itself
}

TEST_F(Adi, OptionsOutsideTheLayoutAreRefused)
{
    struct Row {
        uint32_t version, bootcode;
        const char* text;
    };
    const Row rows[] = {
        {0, 8, "Invalid setting for \"BootCode SizeBlock\""},
        {1960, 3, "Invalid setting for \"HiFFS Version\""},
    };
    for (const Row& r : rows) {
        rig.host.OptionSet("HiFFS Version", r.version);
        rig.host.OptionSet("BootCode SizeBlock", r.bootcode);
        Build(163);
        EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, r.text);
    }
}

}  // namespace
