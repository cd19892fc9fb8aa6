// Motorola NAND (BBT and BBM copies with markers on the five highest good blocks) and Lexmark RBA
// (header and list in block 0, chained replacements, the old list read back, bit-error limits).
#include <gtest/gtest.h>

#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/EccHammingSpare.h"
#include "schemes/replacement/BBMgr_Lexmark_RBA.h"
#include "schemes/replacement/BBMgr_Motorola_NAND.h"
#include "ReplacementAreaSupport.h"

namespace {

using namespace replacement_area;

TEST_F(ReplTest, MotorolaTablesAndTableBlocks)
{
    auto* m = Init<BBMgr_Motorola_NAND>(174);
    EXPECT_EQ(m->D(), 1968u);
    EXPECT_EQ(m->P(), 1963u);
    EXPECT_EQ(m->m_bbt_pages, 1u);
    EXPECT_EQ(m->BbmPages(), 3u);
    EXPECT_FALSE(ScanFresh({{{100, 1963}, {}, {2047}, {}}}));
    EXPECT_EQ(Translate(100), (Phys{1964, 100, 100, 100}));
    EXPECT_EQ(Translate(1963), (Phys{2047, 2047, 2046, 2047}));
    EXPECT_EQ(Translate(1967), (Phys{2043, 2043, 2042, 2043}));

    Window w(1963, 5, kPageBytes, 64);
    // The BBM copy of logical D - 2 on socket 0: entry 100 = 1964 - P.
    auto o = Page(1966, 0, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* bbm = o.data[0];
    EXPECT_EQ(Slice(bbm, 200, 2), Hex("0100"));
    EXPECT_EQ(Slice(bbm, 2048 + 40, 12), Hex("BF4069 000000 000000 000000"));
    EXPECT_EQ(bbm[2048 + 1], 0x00);
    EXPECT_EQ(Slice(bbm, 2112 - 4, 4), Bytes({'b', 'B', '0', 'm'}));
    // The BBT of logical D - 5: block 100 in byte 25, block 1963 in byte 490; marker "fN0i".
    o = Page(1963, 0, w);
    EXPECT_EQ(o.data[0][25], 0xFC);
    EXPECT_EQ(o.data[0][490], 0x3F);
    EXPECT_EQ(Slice(o.data[0], 2112 - 4, 4), Bytes({'f', 'N', '0', 'i'}));
    uint8_t code[3];
    motorola::ECC_Hamming_3BYTE(o.data[0], code, 1);
    EXPECT_EQ(Slice(o.data[0], 2048 + 40, 3), Bytes(code, code + 3));
    // Page 1 of a BBT copy is erased; the third BBM page is all 0xFF but carries its codes.
    EXPECT_EQ(Page(1963, 1, w).data[0], m->m_blank_page);
    o = Page(1967, 2, w);
    EXPECT_TRUE(AllBytes(o.data[0], 0, 2048, 0xFF));
    EXPECT_EQ(o.data[0][2048 + 1], 0xFF);
    // The descriptor: code 3 at the mark byte, 15 ends it.
    const uint16_t* d = mgr->GetSpecialBBmark();
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(d[5], 0);
    EXPECT_EQ(d[63], 15);
}

TEST_F(ReplTest, MotorolaMarkerOffsetPastTheDescriptorIsRefused)
{
    rig.host.OptionSet("Special BB Mark Valid", 1);
    rig.host.OptionSet("Bad Block Marker Offset", 63);
    Build(174);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Invalid setting for \"Bad Block Marker Offset\"");
    rig.host.OptionSet("Bad Block Marker Offset", 6);
    Init(174);
    EXPECT_EQ(mgr->GetSpecialBBmark()[6], 3);
}

class Lexmark : public ReplTest {
protected:
    BBMgrLexmarkRBA* Start(uint32_t reserved, uint32_t mode = 2)
    {
        rig.host.OptionSet("Lex: Manufactory ID", 0x2C);
        rig.host.OptionSet("Lex: Device ID", 0xDA);
        rig.host.OptionSet("Lex: Number of Reserved blocks", reserved);
        rig.host.OptionSet("Lex: Data Swap Mode", mode);
        return Init<BBMgrLexmarkRBA>(222);
    }
};

TEST_F(Lexmark, HeaderEntriesAndSectorCodesInEachSwapMode)
{
    struct Row {
        uint32_t mode;
        const char* entries;
    };
    const Row rows[] = {{2, "FF070500 FE07FF07"}, {1, "0500FF07 FF07FE07"}, {3, "000507FF 07FF07FE"}};
    for (const Row& r : rows) {
        auto* x = Start(80, r.mode);
        EXPECT_FALSE(ScanFresh({{{5, 2047}, {}, {}, {}}}));
        EXPECT_EQ(Slice(x->m_tbl_page[0], 0xB0, 8), Hex(r.entries)) << r.mode;
    }
    auto* x = Start(80, 2);
    EXPECT_FALSE(ScanFresh({{{5, 2047}, {}, {}, {}}}));
    EXPECT_EQ(Translate(5), (Phys{2046, 5, 5, 5}));  // 2047 is bad itself: the chain goes on
    Window w(0, 1, kPageBytes, 64, 0x00);
    const auto p0 = Page(0, 0, w);
    ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Slice(p0.data[0], 0x44, 12), Hex("2CDA0000 00000200 00000010"));
    EXPECT_EQ(Slice(p0.data[0], 0x68, 8), Hex("50000000 00FC0100"));
    EXPECT_EQ(Slice(p0.data[0], 0x84, 4), Hex("00080000"));
    EXPECT_EQ(Slice(p0.data[0], 2048, 16), Hex("00373737 7E077E07 7E077E07 7E077E07"));
    const auto p63 = Page(0, 63, w);
    EXPECT_EQ(Slice(p63.data[0], 1024, 8), Hex("FF070500 FE07FF07"));
    EXPECT_EQ(Slice(p63.data[0], 2048 + 32, 16), Hex("00ECECEC 39003900 39003900 39003900"));
    EXPECT_EQ(x->m_rsv_next, 2048u);
}

TEST_F(Lexmark, ChainsReadBackAndLimits)
{
    // A reserve of 48 blocks: the engine programs 0-1999.
    Start(48);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2000u);
    // The chain of a next block 10 with 8 and 9 bad loops: bounded, error 40.
    rig.host.OptionSet("Lex: Next Block of Reserved Area", 10);
    Start(2);
    EXPECT_FALSE(ScanFresh({{{8, 9}, {}, {}, {}}}));
    EXPECT_EQ(Raised([&] { Translate(8); }).code, 40u);
    rig.host.OptionSet("Lex: Next Block of Reserved Area", 2049);
    Build(222);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Invalid setting for \"Lex: Next Block of Reserved Area\"");
    rig.host.OptionErase("Lex: Next Block of Reserved Area");

    // Too many bad blocks for the reserve fail the socket, which keeps its blocks.
    Start(2);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    ScanFresh({{{}, {20, 21, 22}, {}, {}}});
    EXPECT_TRUE(Logged("Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"));
    EXPECT_EQ(Translate(20)[1], 20u);

    // The old list from native 16-bit words (one byte each): blocks 5 and 7 on socket 0; an entry
    // naming a block past the device is ignored.
    auto* x = Start(80);
    EXPECT_EQ(mgr->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
    int block = -1, page = -1;
    EXPECT_EQ(mgr->BB_TableQueryPage(0, block, page), 1);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(page, 63);
    std::vector<std::vector<uint16_t>> words(4, std::vector<uint16_t>(kPageBytes, 0xFF));
    auto put = [&](uint32_t k, uint32_t b) {
        words[0][1024 + 4 * k + 2] = uint16_t(b & 0xFF);
        words[0][1024 + 4 * k + 3] = uint16_t(b >> 8);
    };
    put(0, 5);
    put(1, 7);
    put(2, 4000);
    uint16_t* data[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
    EXPECT_EQ(mgr->BB_TableAnalyzeResult(0, data), 1);
    std::vector<uint8_t> info(2048, 0);
    EXPECT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[5], 1);
    EXPECT_EQ(info[7], 1);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), 2046);
    EXPECT_EQ(x->m_tbl_read[1], 0);

    // Verify limits.
    rig.host.OptionSet("Max Error Bits Per Block", 3);
    rig.host.OptionSet("No Error Bits Area: Start Block", 10);
    rig.host.OptionSet("No Error Bits Area: Num Blocks", 5);
    Start(80);
    EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(10), 0u);
    EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(14), 0u);
    EXPECT_EQ(mgr->ErrorBitsAllowedPerSector(15), 0xFFFFFFFFu);
    EXPECT_EQ(mgr->TotallyErrorBitsAllowedInBlock(900), 3u);
}

}  // namespace
