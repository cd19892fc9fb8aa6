// The RBA map-page schemes (RBALGE25, RBALGE22, RBALGE14, BCM reserved style) and HYUNDAI: per-socket
// replacements from the top of the RBA, counts and cursors, table copies, the map pages byte for byte
// with their spare codes, the sockets failed at the scan and the set-up errors.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/EccBch4.h"
#include "ecc/EccRsSpare.h"
#include "schemes/replacement/BBMgr_RBA_LGE25.h"
#include "ReplacementAreaSupport.h"

namespace {

using namespace replacement_area;
using bbmtest::Range;

// Big-endian words "81 92 A5 A7" style from numbers.
Bytes Be(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words)
        for (int i = 3; i >= 0; --i) b.push_back(uint8_t(w >> (8 * i)));
    return b;
}
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Le(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
    return b;
}

class RbaMap : public ReplTest {
protected:
    RbaMapMgr* Start(int id) { return Init<RbaMapMgr>(id); }
    RbaMapMgr* M() { return dynamic_cast<RbaMapMgr*>(mgr); }
    const uint8_t* MapPage(uint32_t s) { return M()->m_BMPBuf[s]; }
    size_t Reports() const { return rig.host.FailReports().size(); }
    bool Reported(uint32_t dut) const
    {
        for (const auto& r : rig.host.FailReports())
            if (r.mask == (1u << dut)) return true;
        return false;
    }
};

// ---------------------------------------------------------------- RBALGE25 / RBALGE22

struct LgeCase {
    std::vector<uint32_t> bad;
    uint32_t count, next;
    Bytes pairs;  // bytes from offset 12
    uint32_t copy1, copy2;
    std::vector<std::pair<uint32_t, uint32_t>> moved;  // logical -> device
};

TEST_F(RbaMap, Lge25MapPagesCountsAndCopies)
{
    std::vector<uint32_t> many = Range(100, 163);  // 64 user-area blocks: the whole RBA
    const LgeCase cases[4] = {
        {{}, 0, 2047, {}, 1976, 1983, {{5, 5}, {1975, 1975}}},
        {{100, 2047}, 2, 2045, Be({100, 2046, 0, 0}), 1976, 1983, {{100, 2046}}},
        // A bad first table block moves copy 1 and gets a replacement that is listed but not counted.
        {{1976}, 0, 2046, Be({1976, 2047}), 1977, 1983, {{1976, 1977}, {1977, 1983}}},
        {many, 64, 1983, {}, 1976, 1983, {{100, 2047}, {163, 1984}}},
    };
    Start(275);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1978u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 1978u);
    EXPECT_EQ(mgr->m_blk_bad_max, 64u);  // 80 lowered to the RBA
    EXPECT_EQ(OffBlocks(), Range(1978, 2047));
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks = 64"));
    EXPECT_TRUE(Logged("User Block Start=0"));
    EXPECT_FALSE(ScanFresh({{cases[0].bad, cases[1].bad, cases[2].bad, cases[3].bad}}));
    EXPECT_TRUE(rig.host.FailReports().empty());
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE("DUT " + std::to_string(s));
        const LgeCase& c = cases[s];
        EXPECT_EQ(M()->m_stBadBlkInfo[s].dwBadBlkCnt, c.count);
        EXPECT_EQ(M()->m_stBadBlkInfo[s].dwReDirectBlkIdx, c.next);
        const uint8_t* p = MapPage(s);
        EXPECT_EQ(Slice(p, 0, 12), Be({0x8192A5A7u, c.count, c.next}));
        Bytes pairs = c.pairs;
        if (s == 3)
            for (uint32_t b = 100; b <= 163; ++b) {
                const Bytes e = Be({b, 2147 - b});
                pairs.insert(pairs.end(), e.begin(), e.end());
            }
        EXPECT_EQ(Slice(p, 12, pairs.size()), pairs);
        EXPECT_TRUE(AllBytes(p, 12 + pairs.size(), 2048, 0x00));
        for (uint32_t q = 0; q < 4; ++q) EXPECT_TRUE(AllBytes(p, 2048 + 16 * q, 2048 + 16 * q + 9, 0xFF));
        EXPECT_EQ(M()->m_dwBlockMap[s][1976], c.copy1);
        EXPECT_EQ(M()->m_dwBlockMap[s][1977], c.copy2);
        for (auto [l, d] : c.moved) EXPECT_EQ(Translate(l)[s], d) << l;
    }
    // The code of the first step of socket 1's page, over its 512 main bytes and spare bytes 0-8.
    Bytes msg = Slice(MapPage(1), 0, 512);
    msg.insert(msg.end(), 9, 0xFF);
    uint8_t parity[7];
    rba_lge25::nand_calculate_ecc_BRCM_bch(msg.data(), parity, 14, 4224, 4168, 4, 521, 7);
    EXPECT_EQ(Slice(MapPage(1), 2048 + 9, 7), Bytes(parity, parity + 7));
    // Steps of zeros and the filler page: EE 94 23 4B A3 78 19.
    EXPECT_EQ(Slice(MapPage(0), 2048 + 16 + 9, 7), Hex("EE94234BA37819"));

    Window w(1976, 2, kPageBytes, 64);
    auto o = Page(1977, 0, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(o.data[s], MapPage(s));
    o = Page(1976, 5, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], M()->m_FillPage);
    const uint8_t* f = M()->m_FillPage;
    EXPECT_TRUE(AllBytes(f, 0, 2048, 0x00));
    for (uint32_t q = 0; q < 4; ++q) EXPECT_EQ(Slice(f, 2048 + 16 * q, 16), Hex("FFFFFFFFFFFFFFFFFF EE94234BA37819"));
    Window img(0, 1, kPageBytes, 64);
    EXPECT_EQ(Page(0, 3, img).data[0], img.Page(0, 3));

    // A step of 0xFF bytes throughout: 5A 5C A9 0D 3F 49 C0.
    Bytes ff(kPageBytes, 0xFF);
    dynamic_cast<BBMgrRBALGE25*>(mgr)->SetSpareAreaValues(ff.data(), ff.data() + 2048);
    EXPECT_EQ(Slice(ff.data(), 2048 + 48 + 9, 7), Hex("5A5CA90D3F49C0"));
}

TEST_F(RbaMap, Lge25TableAreaWithoutRoomFailsOnlyThatSocket)
{
    Start(275);
    // DUT 0: 1976-1982 bad (no copy 1); DUT 1: 1977-1983 bad (no copy 2 above 1976); DUT 2: 65 bad
    // blocks with a bad table area, already failed by the framework; DUT 3 served.
    std::vector<uint32_t> over = Range(1976, 2040);
    EXPECT_FALSE(ScanFresh({{Range(1976, 1982), Range(1977, 1983), over, {7}}}));
    EXPECT_TRUE(Logged("Not enough blocks for bad block table area 1976 on DUT4 \n"));
    EXPECT_TRUE(Logged("Not enough blocks for bad block table area 1977 on DUT3 \n"));
    EXPECT_TRUE(Logged("To many bad blocks on Skt2, need:66 blocks"));
    EXPECT_EQ(Reports(), 3u);
    EXPECT_TRUE(Reported(0) && Reported(1) && Reported(2));
    // Failed sockets keep the block itself; the served one has its copies and replacement.
    EXPECT_EQ(Translate(1976), (Phys{1976, 1976, 1976, 1976}));
    EXPECT_EQ(Translate(1977), (Phys{1977, 1977, 1977, 1983}));
    EXPECT_EQ(Translate(7), (Phys{7, 7, 7, 2047}));
}

TEST_F(RbaMap, Lge25BadBlockZeroIsReportedTwice)
{
    Start(275);
    EXPECT_FALSE(ScanFresh({{{}, {}, {}, {0}}}));
    EXPECT_TRUE(Logged("Block 0 is bad on Skt1"));
    EXPECT_TRUE(Logged("0 block is bad block on DUT1 \n"));
    EXPECT_EQ(Reports(), 2u);
    EXPECT_EQ(M()->m_stBadBlkInfo[3].dwBadBlkCnt, 1u);  // the socket still gets its map
}

TEST_F(RbaMap, LastSocketFailedByTheTableStopsTheJob)
{
    Start(275);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh({{Range(1976, 1982), {}, {}, {}}}));
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_FALSE(ScanFresh({{Range(1976, 1982), {}, {}, {}}}));
}

TEST_F(RbaMap, Lge22RefusesThisDevice)
{
    Build(280);
    const auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "RBA area exceeds device size.");
    EXPECT_EQ(e.file, "BBMgr_RBA_LGE22");
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks = -1920"));
    EXPECT_TRUE(Logged("User Block Start=0"));
}

TEST_F(RbaMap, MissingHostBuffersRaise)
{
    struct Row {
        int id;
        long nth;  // allocation that fails: after the framework's 5 lists
        const char* text;
    };
    const Row rows[] = {
        {275, 6, "Not enough host memory for the block maps"},
        {275, 7, "Not enough host memory for the map pages"},
        {275, 14, "Not enough host memory for the filler page"},
        {277, 14, "No enough space for malloc m_PBankpage."},
        {193, 13, "Not enough host memory for the map pages"},
    };
    for (const Row& r : rows) {
        Build(r.id);
        rig.host.FailAllocAfter(r.nth);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u) << r.id;
        EXPECT_EQ(e.text, r.text) << r.id << " allocation " << r.nth;
        rig.host.FailAllocAfter(0);
    }
}

// ---------------------------------------------------------------- RBALGE14

TEST_F(RbaMap, Lge14StreamOverFourSectors)
{
    Start(277);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 960u);
    EXPECT_EQ(OffBlocks(), Range(960, 2047));
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks = 1088"));
    EXPECT_TRUE(Logged("User Block Start=1"));
    // DUT 3: 80 bad blocks from 2: the stream of 652 bytes runs into sector 1.
    EXPECT_FALSE(ScanFresh({{{}, {1}, {959}, Range(2, 81)}}));
    EXPECT_TRUE(rig.host.FailReports().empty());
    EXPECT_EQ(Slice(MapPage(0), 0, 16), Hex("A6A59281 00000000 FF070000 00000000"));
    EXPECT_EQ(Slice(MapPage(1), 0, 24), Hex("A6A59281 01000000 FE070000 01000000 FF070000 00000000"));
    EXPECT_EQ(Translate(0), (Phys{1, 2047, 1, 1}));
    EXPECT_EQ(Translate(958), (Phys{959, 959, 2047, 959}));  // device block 959 bad on DUT 2
    EXPECT_EQ(Translate(959), (Phys{0, 0, 0, 0}));
    const uint8_t* p = MapPage(3);
    EXPECT_EQ(Slice(p, 0, 12), Le({0x8192A5A6u, 80, 1967}));
    // Pair 62 ends at stream byte 515: bytes 512-515 open sector 1 at page byte 528.
    EXPECT_EQ(Slice(p, 12 + 8 * 62, 4), Le({64}));
    EXPECT_EQ(Slice(p, 528, 4), Le({2047 - 62}));
    EXPECT_EQ(Slice(p, 528 + 4, 4), Le({65}));
    const uint32_t end = 528 + (12 + 8 * 80 - 512);
    EXPECT_EQ(Slice(p, end - 4, 4), Le({2047 - 79}));
    EXPECT_TRUE(AllBytes(p, end, 528 + 512, 0x00));
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_TRUE(AllBytes(p, 528 * s + 512, 528 * s + 518, 0xFF));
        uint8_t spare[16];
        std::memcpy(spare, p + 528 * s + 512, 16);
        rba_lge14::Calculate_ECC(p + 528 * s, spare);
        EXPECT_EQ(Slice(p, 528 * s + 518, 10), Slice(spare, 6, 10)) << "sector " << s;
    }
    // The filler page: four zero sectors with their parity.
    const uint8_t* f = M()->m_FillPage;
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_TRUE(AllBytes(f, 528 * s, 528 * s + 512, 0x00));
        EXPECT_EQ(Slice(f, 528 * s + 512, 16), Hex("FFFFFFFFFFFF 835D1BFBF9E3C50AD1CA"));
    }
    Bytes ff(528, 0xFF);
    rba_lge14::Calculate_ECC(ff.data(), ff.data() + 512);
    EXPECT_EQ(Slice(ff.data(), 518, 10), Hex("5605C9713F71036B1D14"));
    Window w(959, 1, kPageBytes, 64);
    EXPECT_EQ(Page(959, 0, w).data[2], MapPage(2));
    EXPECT_EQ(Page(959, 9, w).data[0], f);
}

TEST_F(RbaMap, Lge14BlockZeroIsTheMappingsOnlyReport)
{
    Start(277);
    EXPECT_FALSE(ScanFresh({{{0, 5}, {}, {}, {}}}));
    EXPECT_TRUE(Logged("0 block is bad block on DUT4 \n"));
    EXPECT_FALSE(Logged("Block 0 is bad on Skt4"));
    EXPECT_EQ(Reports(), 1u);
    EXPECT_EQ(Translate(4)[0], 4u);  // failed: the block itself
    // The last socket: the dropped report stops the job.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh({{{0}, {}, {}, {}}}));
}

TEST_F(RbaMap, Lge14RefusesMoreThanTheSectorsHold)
{
    params.blk_bad_max = 255;
    Build(277);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, "Bad block maximum 255 exceeds the 254 pairs of the map page");
    params.blk_bad_max = 254;
    Start(277);
}

// ---------------------------------------------------------------- BCM reserved style

TEST_F(RbaMap, BcmAreasCountsAndCopies)
{
    Start(193);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1986u);
    EXPECT_EQ(OffBlocks(), Range(1984, 2047));
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks"));
    EXPECT_EQ(M()->m_usMapBlk, 1952u);
    EXPECT_EQ(M()->m_usMapDupBlk, 1983u);
    // DUT 3: 1952 bad: replaced and counted, no pair; copy 1 on 1953, whose own block is left out.
    EXPECT_FALSE(ScanFresh({{{}, {100, 2047}, {1983}, {1952}}}));
    EXPECT_EQ(Reports(), 0u);
    struct Want {
        uint32_t count, next;
        Bytes pairs;
        uint32_t copy1, copy2;
    };
    const Want want[4] = {{0, 2047, {}, 1952, 1983},
                          {2, 2045, Be({100, 2046, 0, 0}), 1952, 1983},
                          {0, 2047, Be({0, 0}), 1952, 1982},
                          {1, 2046, Be({0, 0}), 1953, 1983}};
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE("DUT " + std::to_string(s));
        const Want& x = want[s];
        const uint8_t* p = MapPage(s);
        EXPECT_EQ(Slice(p, 0, 12 + x.pairs.size()), Be({0x8192A5A7u, x.count, x.next}) + x.pairs);
        EXPECT_TRUE(AllBytes(p, 12 + x.pairs.size(), 2048, 0x00));
        EXPECT_EQ(Translate(1952)[s], x.copy1);
        EXPECT_EQ(Translate(1983)[s], x.copy2);
    }
    EXPECT_EQ(Translate(100), (Phys{100, 2046, 100, 100}));
    // Steps of zeros: 09 2F 23 D9 17 CE F6 after nine 0xFF bytes.
    EXPECT_EQ(Slice(MapPage(0), 2048 + 16, 16), Hex("FFFFFFFFFFFFFFFFFF 092F23D917CEF6"));
    uint8_t ff[521], parity[7];
    std::memset(ff, 0xFF, sizeof ff);
    bcm_rsv::CalculateECC(ff, parity, 4224, 4172, 4, 521, 7);
    EXPECT_EQ(Bytes(parity, parity + 7), Hex("0EABB022D0283A"));

    // Only page 0 of a table block is generated; the copies' displaced blocks are left out there.
    EXPECT_TRUE(Logged("Blk#1982 left out on DUT2: its block holds a bad block table copy \n"));
    EXPECT_TRUE(Logged("Blk#1953 left out on DUT1: its block holds a bad block table copy \n"));
    Window w(1952, 32, kPageBytes, 64);
    EXPECT_EQ(Page(1952, 0, w).data[3], MapPage(3));
    auto o = Page(1952, 1, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], w.Page(1952, 1));
    o = Page(1953, 4, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(o.data, (std::array<uint8_t*, 4>{w.Page(1953, 4), w.Page(1953, 4), w.Page(1953, 4), nullptr}));
    o = Page(1982, 0, w);
    EXPECT_EQ(o.data, (std::array<uint8_t*, 4>{w.Page(1982, 0), w.Page(1982, 0), nullptr, w.Page(1982, 0)}));
}

TEST_F(RbaMap, BcmSocketsThatCannotBeServed)
{
    Start(193);
    // DUT 0: a bad table-area block has no replacement; DUT 1: 64 user-area bad blocks, 63 RBA
    // blocks to hand out; DUT 2: 1953-1983 bad, both copies on 1952; DUT 3 the framework's (block 0).
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_FALSE(ScanFresh({{{1960}, Range(100, 163), Range(1953, 1983), {0, 1953, 1960}}}));
    EXPECT_TRUE(Logged("No replacement for bad block 1960 on DUT4 \n"));
    EXPECT_TRUE(Logged("No replacement for bad block 163 on DUT3 \n"));
    EXPECT_TRUE(Logged("Not enough blocks for bad block table area 1983 on DUT2 \n"));
    EXPECT_TRUE(Logged("Block 0 is bad on Skt1"));
    EXPECT_EQ(Reports(), 4u);
    EXPECT_EQ(M()->m_bb_list[1][62].aux, 1985u);  // 1984 is never handed out
    EXPECT_EQ(M()->m_bb_list[1][63].aux, 0u);
    EXPECT_EQ(M()->m_stBadBlkInfo[1].dwReDirectBlkIdx, 1984u);
    EXPECT_EQ(M()->m_stBadBlkInfo[1].dwBadBlkCnt, 63u);
    EXPECT_EQ(M()->m_dwBlockMap[2][1952], 1952u);
    EXPECT_EQ(M()->m_dwBlockMap[2][1983], 1952u);
    EXPECT_EQ(Translate(1960), (Phys{1960, 1960, 1960, 1960}));
    // The copy-2 report of the last socket answered false: the job stops.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh({{Range(1953, 1983), {}, {}, {}}}));
    EXPECT_EQ(Reports(), 1u);
}

// ---------------------------------------------------------------- HYUNDAI

TEST_F(RbaMap, HyundaiMapPageAndMapBlocks)
{
    Start(218);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(mgr->m_blk_bad_max, 40u);
    EXPECT_EQ(OffBlocks(), Range(2006, 2045));
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks = 40"));
    EXPECT_TRUE(Logged("User Block Start=0"));
    EXPECT_FALSE(ScanFresh({{{5, 100, 2045}, {2046}, {}, {}}}));
    const uint8_t* p = MapPage(0);
    EXPECT_EQ(Slice(p, 0, 16), Hex("817E0300 0500FC07 6400FB07 FD070000"));
    EXPECT_TRUE(AllBytes(p, 16, 2048, 0xFF));
    EXPECT_EQ(Slice(p, 2048, 12), Hex("FFFFFFFFFFFF 00FFC3 FFFFFF"));
    EXPECT_EQ(Translate(5), (Phys{2044, 5, 5, 5}));
    EXPECT_EQ(Translate(100), (Phys{2043, 100, 100, 100}));
    EXPECT_EQ(Translate(2047), (Phys{2047, 2047, 2047, 2047}));
    // A bad map block fails its socket; the page holds no entry.
    EXPECT_TRUE(Logged("Not enough blocks for bad block table area 2046 on DUT3 \n"));
    EXPECT_EQ(Reports(), 1u);
    EXPECT_EQ(Slice(MapPage(1), 0, 8), Hex("817E0000 FFFFFFFF"));
    Window w(2046, 2, kPageBytes, 64);
    EXPECT_EQ(Page(2047, 0, w).data[0], p);
    EXPECT_EQ(Page(2047, 1, w).data[0], w.Page(2047, 1));
    // Fewer bad blocks on the next devices: only the new entries.
    EXPECT_FALSE(ScanFresh({{{7}, {}, {}, {}}}));
    EXPECT_EQ(Slice(MapPage(0), 0, 12), Hex("817E0100 0700FD07 FFFFFFFF"));
    // The dropped report of the last socket stops the job.
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh({{{}, {2047}, {}, {}}}));
}

}  // namespace
