// The list-page schemes: "Techsonic Mode4/Mode5 style" (list page in every page of device block 0,
// image shifted up by one block), "Skip HCC EFFS" (list page with CRC and check word in the last
// page of block 0) and "Skip PalmOne" (list page between magic words in page 15 of block 0).
#include <cstring>

#include "schemes/skip/BBMgr_Skip_HCC_EFFS.h"
#include "schemes/skip/BBMgr_Skip_PalmOne.h"
#include "schemes/skip/ModeListPageSkip.h"
#include "tests/schemes/GeneratedPagesSupport.h"

using namespace generated_pages;

namespace {

// ---- Mode4 (53) / Mode5 (72) ----

struct ModeCase {
    int id;
    const char* header;
    const char* file;
    const char* noBad;       // bytes 16 on for a socket without bad blocks
    uint32_t noBadFf;        // first FF byte after the zero bytes
    const char* fiveAnd300;  // bytes 16 on for bad blocks {5, 300}
};
const ModeCase kModes[] = {
    {53, "NAND128MMODE4", "BBMgr_MODE4", "01 00 00", 19, "03 00 00 05 00 2C 01"},
    {72, "NAND002GMODE5", "BBMgr_MODE5", "01 00 00 00", 20, "03 00 00 00 05 00 2C 01"},
};

class ModeList : public Skip2Test {};

TEST_F(ModeList, ListPagesByteForByte)
{
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.file);
        Init(c.id);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 1969u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 1968u);
        BadLists bad;
        bad[1] = {5, 300};
        EXPECT_FALSE(ScanFresh(bad));
        Window w(1968, 1, kPageBytes, 64);
        for (uint32_t page : {0u, 37u, 63u}) {
            PageOut o = Page(1968, page, w);
            ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int s = 0; s < 4; ++s) {
                const uint8_t* p = o.data[size_t(s)];
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 13), c.header);
                EXPECT_EQ(Slice(p, 13, 3), Hex("00 FF FF"));
                const Bytes want = Hex(s == 1 ? c.fiveAnd300 : c.noBad);
                EXPECT_EQ(Slice(p, 16, want.size()), want) << "DUT " << s;
                EXPECT_TRUE(AllBytes(p, 16 + want.size(), kPageBytes, 0xFF)) << "DUT " << s;
            }
            EXPECT_EQ(o.data[0][c.noBadFf - 1], 0x00);
            EXPECT_EQ(o.data[0][c.noBadFf], 0xFF);
        }
        // The same device block 0 on every socket.
        EXPECT_EQ(Translate(1968), (Phys{0, 0, 0, 0}));
    }
}

TEST_F(ModeList, PlacementWithAndWithoutAnOffset)
{
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.file);
        Init(c.id);
        BadLists bad;
        bad[0] = {3};
        ScanFresh(bad);
        EXPECT_EQ(Translate(0), (Phys{1, 1, 1, 1}));
        EXPECT_EQ(Translate(1), (Phys{2, 2, 2, 2}));
        EXPECT_EQ(Translate(2), (Phys{4, 3, 3, 3}));
        Window w(0, 2, kPageBytes, 64);
        PageOut o = Page(1, 5, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        EXPECT_EQ(o.data[0], w.Page(1, 5));
        EXPECT_EQ(Raised([&] { PageCall(1969, 0, w); }).code, 40u);
        EXPECT_EQ(Raised([&] { PageCall(0, 64, w); }).code, 40u);

        // With "device blocks offset" 2 there is no list block, and image block 0 goes to good
        // block number 3.
        rig.host.OptionSet("device blocks offset", 2);
        Init(c.id);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 1966u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 1966u);
        ScanFresh(bad);
        EXPECT_EQ(Translate(0), (Phys{4, 3, 3, 3}));
        EXPECT_EQ(Translate(1965), (Phys{1969, 1968, 1968, 1968}));
        o = Page(0, 0, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        EXPECT_EQ(o.data[0], w.Page(0, 0));

        rig.host.OptionSet("device blocks offset", 1968);
        Build(c.id);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "Invalid setting for \"device blocks offset\"");
        rig.host.OptionErase("device blocks offset");
    }
}

TEST_F(ModeList, Mode5SwitchesTheListBlockOn)
{
    for (uint32_t b = 0; b < 2048; ++b) {
        rig.host.SectorEnableSet(0, b, false);
        rig.host.SectorEnableSet(1, b, b < 100);
    }
    Init(53);
    EXPECT_FALSE(rig.host.SectorEnableGet(1, 1968));
    Init(72);
    EXPECT_TRUE(rig.host.SectorEnableGet(1, 1968));
    EXPECT_TRUE(rig.host.SectorEnableGet(0, 1968));
    EXPECT_FALSE(rig.host.SectorEnableGet(0, 1967));
    EXPECT_TRUE(rig.host.AppliedProgramSelection()[1968]);
}

TEST_F(ModeList, ASocketWhoseImageDoesNotFitFailsAtTheScan)
{
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.file);
        Init(c.id);
        // 80 bad blocks: the framework allows them, but with the list block the last image block
        // would need good block number 1968, the 1969th.
        BadLists bad;
        bad[2] = bbmtest::Range(100, 179);
        bad[0] = bbmtest::Range(100, 178);  // 79 fit exactly
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        EXPECT_FALSE(ScanFresh(bad));
        EXPECT_TRUE(Logged("Not enough good blocks for the image on Skt2"));
        ASSERT_EQ(rig.host.FailReports().size(), 1u);
        EXPECT_EQ(rig.host.FailReports()[0].mask, 0x4);
        EXPECT_EQ(rig.host.FailReports()[0].op, AlgorithmTypes::READ);
        // No whole-job error later: the failed socket's block lies off the device, the others fit.
        Phys p{};
        NoRaise([&] { p = Translate(1967); });
        EXPECT_EQ(p[0], 2047u);
        EXPECT_EQ(p[1], 1968u);
        EXPECT_GE(p[2], 2048u);
        // The list pages are still built for every socket.
        Window w(1968, 1, kPageBytes, 64);
        PageOut o = Page(1968, 0, w);
        EXPECT_EQ(o.data[2][16], 81);

        // More than 80: the framework's own report only.
        bad[2] = bbmtest::Range(100, 181);
        EXPECT_FALSE(ScanFresh(bad));
        EXPECT_EQ(rig.host.FailReports().size(), 1u);
        EXPECT_TRUE(Logged("To many bad blocks on Skt2, need:82 blocks"));
        // No socket left: the scan stops.
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
        bad[2] = bbmtest::Range(100, 179);
        EXPECT_TRUE(ScanFresh(bad));
        rig.host.SetFailReportPolicy({});
        EXPECT_EQ(DestroyTrace().rfind(std::string(c.file) + ": dtor\n", 0), 0u);
    }
}

// ---- Skip HCC EFFS (166) ----

class HccEffs : public Skip2Test {};

TEST_F(HccEffs, CrcAndCheckWordFollowTheirDefinitions)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(BBMgr_Skip_HCC_EFFS::ListCrc(abc, 3), 0x03794644u);
    // The check word: XOR of 0xFFFF x (k + 1) over the set bits k.
    uint8_t d[64];
    for (uint32_t seed = 1; seed < 10; ++seed) {
        Fill(d, sizeof d, seed);
        uint32_t want = 0;
        for (uint32_t k = 0; k < 8 * sizeof d; ++k)
            if ((d[k / 8] >> (k % 8)) & 1u) want ^= 0xFFFFu * (k + 1);
        uint8_t out[4];
        BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(out, d, sizeof d);
        EXPECT_EQ(LE32(out), want);
    }
}

TEST_F(HccEffs, ListPagesByteForByte)
{
    Init(166);
    BadLists bad;
    bad[0] = {5, 300};
    bad[2] = {0};  // fails at the framework's check; its page is built all the same
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_TRUE(Logged("Block 0 is bad on Skt2"));
    Window w(0, 2, kPageBytes, 64);
    PageOut o = Page(0, 63, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);

    const uint8_t* p = o.data[0];
    EXPECT_EQ(Slice(p, 0, 14), Hex("42 23 1A BB E4 F6 DF 55 02 00 05 00 2C 01"));
    EXPECT_TRUE(AllBytes(p, 14, 2052, 0xFF));
    EXPECT_EQ(Slice(p, 2052, 8), Hex("66 00 66 00 53 74 98 78"));
    EXPECT_TRUE(AllBytes(p, 2060, kPageBytes, 0xFF));

    p = o.data[1];
    EXPECT_EQ(Slice(p, 0, 12), Hex("42 23 1A BB 7C 8C 68 81 00 00 FF FF"));
    EXPECT_EQ(Slice(p, 2048, 12), Hex("FF FF FF FF D9 FF 26 00 53 74 98 78"));
    EXPECT_TRUE(AllBytes(p, 12, 2048, 0xFF));
    EXPECT_EQ(Slice(o.data[2], 8, 4), Hex("01 00 00 00"));

    // Every other page is image data.
    for (auto [b, pg] : {std::pair{0u, 62u}, std::pair{1u, 63u}, std::pair{0u, 0u}}) {
        o = Page(b, pg, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        EXPECT_EQ(o.data[0], w.Page(b, pg));
    }
    // Rebuilt at every scan.
    EXPECT_FALSE(ScanFresh({}));
    o = Page(0, 63, w);
    EXPECT_EQ(Slice(o.data[0], 0, 12), Hex("42 23 1A BB 7C 8C 68 81 00 00 FF FF"));
}

TEST_F(HccEffs, OtherPageGeometriesAreRefused)
{
    params.main_words = 512;
    params.spare_words = 16;
    Build(166);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.file, "BBMgr_Skip_HCC_EFFS");
    EXPECT_EQ(e.text, "Page Size is not supported");
    params = bbmtest::DeviceParams(&rig.host);
    params.main_words = 4096;
    params.spare_words = 128;
    Build(166);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).code, 553u);
    // The pages belong to the scheme and go back with it.
    params = bbmtest::DeviceParams(&rig.host);
    Init(166);
    EXPECT_EQ(DestroyTrace().rfind("BBMgr_Skip_HCC_EFFS: dtor\n", 0), 0u);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);
}

// ---- Skip PalmOne (39) ----

class PalmOne : public Skip2Test {};

TEST_F(PalmOne, CalcCrcIsBzip2OfAllButTheLastWordXoredWithIt)
{
    uint8_t d[2048];
    for (uint32_t seed = 1; seed < 6; ++seed) {
        Fill(d, sizeof d, seed);
        const uint32_t tail =
            uint32_t(d[2044]) << 24 | uint32_t(d[2045]) << 16 | uint32_t(d[2046]) << 8 | d[2047];
        EXPECT_EQ(BBMgr_Skip_PalmOne::calc_crc(d, 2048), RefBzip2(d, 2044) ^ tail);
    }
}

TEST_F(PalmOne, ListPagesByteForByte)
{
    Init(39);
    EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
    BadLists bad;
    bad[1] = {7, 300};
    bad[3] = {1, 2};
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_TRUE(rig.host.FailReports().empty());  // two early bad blocks are allowed
    Window w(0, 2, kPageBytes, 64);
    PageOut o = Page(0, 15, w);
    ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("DUT " + std::to_string(s));
        const uint8_t* p = o.data[size_t(s)];
        const uint32_t n = uint32_t(bad[size_t(s)].size());
        EXPECT_EQ(Slice(p, 0, 4), Hex("CE FA AD BA"));
        EXPECT_EQ(LE32(p + 4), n);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(LE32(p + 8 + 4 * i), bad[size_t(s)][i]);
        EXPECT_EQ(Slice(p, 8 + 4 * n, 4), Hex("AF DE FE CA"));
        EXPECT_TRUE(AllBytes(p, 12 + 4 * n, 2048, 0xFF));
        EXPECT_EQ(p[2048], 0xFF);                       // spare byte 0: never a factory mark
        EXPECT_EQ(LE32(p + 2049), ~RefBzip2(p, 2044));  // the list ends before the last four bytes
        EXPECT_TRUE(AllBytes(p, 2053, kPageBytes, 0xFF));
    }
    EXPECT_EQ(Slice(o.data[1], 0, 20), Hex("CE FA AD BA 02 00 00 00 07 00 00 00 2C 01 00 00 AF DE FE CA"));
    EXPECT_EQ(Slice(o.data[0], 0, 12), Hex("CE FA AD BA 00 00 00 00 AF DE FE CA"));

    for (auto [b, pg] : {std::pair{0u, 14u}, std::pair{0u, 16u}, std::pair{1u, 15u}}) {
        o = Page(b, pg, w);
        EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        EXPECT_EQ(o.data[0], w.Page(b, pg));
    }
    uint8_t* read = nullptr;
    NoRaise([&] { mgr->PageDataGetRead(0, 15, read, w.info); });
    EXPECT_EQ(read, w.Page(0, 15));  // reads store the device's page at its place
    EXPECT_EQ(Translate(7), (Phys{7, 8, 7, 9}));
}

TEST_F(PalmOne, TooManyEarlyBadBlocksFailTheSocket)
{
    Init(39);
    BadLists bad;
    bad[0] = {1, 2, 3, 9};
    bad[2] = {2, 3, 500};
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_FALSE(ScanFresh(bad));
    EXPECT_TRUE(Logged("Too many early bad blocks on Skt4"));
    EXPECT_FALSE(Logged("Too many early bad blocks on Skt2"));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x1);
    EXPECT_EQ(rig.host.FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 1);
    // The socket is still listed in full.
    Window w(0, 1, kPageBytes, 64);
    EXPECT_EQ(LE32(Page(0, 15, w).data[0] + 4), 4u);
}

}  // namespace
