// The dBBM5.00 header schemes FlashFX Pro 3.3 (206), with BCM5892 (208) and FlashFX Tera (263): the
// header byte for byte, the header blocks and replacements per socket, the header pages with their
// spare areas, the reserved area switched off, and the sockets and options refused.
#include <cstring>

#include "ReplacementAreaSupport.h"
#include "ecc/EccHammingSpare.h"
#include "schemes/replacement/DbbmHeader.h"

using namespace replacement_area;

namespace {

// The published CRC-32 of a header, bit by bit, its CRC field taken as zero.
uint32_t RefCrc32(const uint8_t* d, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= (i >= 44 && i < 48) ? 0u : d[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// The complemented sector code as the header pages store it.
Bytes SectorCode(const uint8_t* sector)
{
    const uint32_t c = ~NANDCalcSwEcc(sector, 512);
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}

class Dbbm : public ReplTest {
protected:
    DbbmHeaderMgr* Start(int id, std::map<std::string, uint32_t> options = {})
    {
        for (const auto& [k, v] : options) rig.host.OptionSet(k, v);
        return Init<DbbmHeaderMgr>(id);
    }
    DbbmHeaderMgr* hm() { return dynamic_cast<DbbmHeaderMgr*>(mgr); }
    Bytes Header(uint32_t dut) { return Slice(hm()->m_hdr_buf[dut], 0, hm()->m_hdr_bytes); }
    // Entry k of socket dut's header.
    uint32_t Entry(uint32_t dut, uint32_t k) { return LE32(hm()->m_hdr_buf[dut] + 48 + 4 * k); }
};

// ---- the header ----

TEST_F(Dbbm, HeaderOfADeviceWithoutBadBlocks)
{
    Start(206);
    EXPECT_EQ(mgr->m_blk_bad_max, 48u);
    EXPECT_EQ(hm()->m_hdr_bytes, 248u);
    EXPECT_FALSE(ScanFresh({}));
    for (uint32_t d = 0; d < 4; ++d) {
        const Bytes h = Header(d);
        EXPECT_EQ(
            FirstDiff(
                Slice(h.data(), 0, 56),
                Hex("64 42 42 4D 35 2E 30 30 00 00 00 00 0C 00 00 00 40 00 0B 00 32 00 00 00 CE 07 00 00 "
                    "32 00 00 00 01 00 00 00 FF 07 00 00 00 00 00 00 95 4D AC 20 FF 07 00 10 FE 07 00 10")),
            "");
        EXPECT_TRUE(AllBytes(h.data(), 56, 248, 0xFF));
    }
    EXPECT_EQ(Translate(2046), (Phys{2046, 2046, 2046, 2046}));
    EXPECT_EQ(Translate(5), (Phys{5, 5, 5, 5}));
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 2048u);
}

struct HeaderCase {
    const char* name;
    int id;
    std::map<std::string, uint32_t> options;
    std::vector<uint32_t> bad;  // on socket index 1; the others have none
    uint32_t header_logical;
    uint32_t header_block;                 // where the header goes on socket 1
    uint32_t named;                        // offset 36
    uint32_t bytes;                        // L
    std::map<uint32_t, uint32_t> entries;  // k -> value; every other entry 0xFFFFFFFF
    std::map<uint32_t, uint32_t> moved;    // logical -> device block on socket 1
    const char* crc = nullptr;             // the CRC bytes, when given
};

TEST_F(Dbbm, HeaderBlocksEntriesAndReplacementsPerSocket)
{
    const std::map<std::string, uint32_t> tera = {{"ECC store from", 32}};
    const HeaderCase cases[] = {
        {"Top block bad",
         206,
         {},
         {2047},
         2046,
         2045,
         2046,
         248,
         {{0, 0x7FF}, {1, 0x100007FE}, {2, 0x100007FD}},
         {}},
        {"Block 100 bad",
         206,
         {},
         {100},
         2046,
         2046,
         2047,
         248,
         {{0, 0x100007FF}, {1, 0x100007FE}, {2, 100}},
         {{100, 2045}},
         "AD 3E CD 2B"},
        {"User and reserve blocks bad",
         206,
         {},
         {3, 9, 2045, 2001},
         2046,
         2046,
         2047,
         248,
         {{0, 0x100007FF}, {1, 0x100007FE}, {2, 2045}, {3, 3}, {4, 9}, {46, 2001}},
         {{3, 2044}, {9, 2043}}},
        {"Sixteen reserved",
         206,
         {{"BB: max allowed", 16}},
         {7},
         2046,
         2046,
         2047,
         120,
         {{0, 0x100007FF}, {1, 0x100007FE}, {2, 7}},
         {{7, 2045}}},
        {"Tera without bad blocks",
         263,
         tera,
         {},
         2047,
         2047,
         2046,
         216,
         {{0, 0x100007FF}, {1, 0x100007FE}},
         {}},
        {"Tera with 2046 bad",
         263,
         tera,
         {2046},
         2047,
         2047,
         2045,
         216,
         {{0, 0x100007FF}, {1, 0x7FE}, {2, 0x100007FD}},
         {}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.id, c.options);
        EXPECT_EQ(hm()->m_hdr_bytes, c.bytes);
        EXPECT_FALSE(ScanFresh({{{}, c.bad, {}, {}}}));
        EXPECT_TRUE(rig.host.FailReports().empty());
        const Phys hdr = Translate(c.header_logical);
        EXPECT_EQ(hdr[1], c.header_block);
        EXPECT_EQ(hdr[0], c.id == 263 ? 2047u : 2046u);
        for (const auto& [logical, device] : c.moved) EXPECT_EQ(Translate(logical)[1], device) << logical;
        const Bytes h = Header(1);
        EXPECT_EQ(LE32(&h[36]), c.named);
        EXPECT_EQ(LE32(&h[20]) & 0xFFFF, (c.bytes - 48) / 4);
        for (uint32_t k = 0; k < (c.bytes - 48) / 4; ++k) {
            const auto it = c.entries.find(k);
            EXPECT_EQ(Entry(1, k), it == c.entries.end() ? 0xFFFFFFFFu : it->second) << "entry " << k;
        }
        EXPECT_EQ(LE32(&h[44]), RefCrc32(h.data(), h.size()));
        if (c.crc != nullptr) {
            EXPECT_EQ(Slice(h.data(), 44, 4), Hex(c.crc));
        }
        Destroy();
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
}

// ---- header pages and the reserved area ----

TEST_F(Dbbm, HeaderPagesCarryTheHeaderOverTheImagePage)
{
    // 2040 reserved blocks: R 2042, L 8216, header pages 0 to 4; everything else is the image's.
    rig.host.OptionSet("BB: max allowed", 2040);
    Start(206);
    EXPECT_EQ(hm()->m_hdr_bytes, 8216u);
    EXPECT_TRUE(Logged("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"));
    EXPECT_FALSE(ScanFresh({}));
    Window w(2046, 1, kPageBytes, 64);
    Fill(w.buf.data(), w.buf.size(), 3);
    for (uint32_t page = 0; page <= 5; ++page) {
        SCOPED_TRACE(page);
        const PageOut p = Page(2046, page, w);
        const uint8_t* img = w.Page(2046, page);
        if (page == 5) {
            EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
            EXPECT_EQ(p.data[0], img);
            continue;
        }
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (uint32_t d = 0; d < 4; ++d) {
            const uint8_t* got = p.data[d];
            const uint32_t from = page * 2048, to = std::min<uint32_t>(from + 2048, 8216);
            EXPECT_EQ(FirstDiff(Slice(got, 0, to - from), Slice(hm()->m_hdr_buf[d], from, to - from)), "");
            EXPECT_TRUE(AllBytes(got, to - from, 2048, 0xFF));
            EXPECT_EQ(FirstDiff(Slice(got, 2048, 64), Slice(img, 2048, 64)), "");
        }
    }
    // The reserved area but the header block is switched off.
    std::vector<uint32_t> off = bbmtest::Range(8, 2045);
    off.push_back(2047);
    EXPECT_EQ(OffBlocks(), off);
}

TEST_F(Dbbm, ReplacementsStayInsideTheReservedArea)
{
    // 48 reserved blocks hold the two header blocks and 46 replacements: a 47th user-area bad block
    // fails its socket instead of taking block 1999, whose entry lies past the header.
    Start(206);
    EXPECT_FALSE(ScanFresh({{bbmtest::Range(1, 46), bbmtest::Range(1, 47), {}, {}}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_TRUE(Logged("FAILED to found replacement block for block #47 at dut1"));
    EXPECT_EQ(Translate(46)[0], 2000u);
    EXPECT_EQ(Entry(0, 47), 46u);
    EXPECT_EQ(Translate(46)[1], 46u);  // the failed socket keeps its blocks
}

TEST_F(Dbbm, HeaderBlockSearchFailsItsSocket)
{
    // 16 reserved blocks: the top 15 bad leave 2032, the reserved area's first block, for the
    // highest header block; the top 14 bad leave 2033 and 2032 for both.
    rig.host.OptionSet("BB: max allowed", 16);
    Start(206);
    EXPECT_FALSE(ScanFresh({{bbmtest::Range(2033, 2047), bbmtest::Range(2034, 2047), {}, {}}}));
    EXPECT_TRUE(Logged("FAILED to found m_HeaderPhyBlockNext at dut0"));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x1);
    EXPECT_EQ(Translate(2046)[1], 2032u);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh({{{}, bbmtest::Range(2033, 2047), {}, {}}}));
    EXPECT_TRUE(Logged("FAILED to found m_HeaderPhyBlock at dut1") ||
                Logged("FAILED to found m_HeaderPhyBlockNext at dut1"));
}

// ---- spare areas of 208 and 263 ----

TEST_F(Dbbm, Bcm5892SpareSignatureSectorCodesAndPrefixCode)
{
    struct Case {
        uint32_t ecc_from;  // 0xFFFFFFFF: no option
        uint32_t used;      // where the codes go
        const char* warning;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 32, nullptr},
        {49, 49, nullptr},
        {50, 50, nullptr},  // the prefix code in the last two spare bytes
        {8, 8, nullptr},
        {51, 32, "WARNNING! The value 51 of [ECC store from] is invalid, max #50 allowed\n"},
        {52, 32, "WARNNING! The value 52 of [ECC store from] is invalid, max #50 allowed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ecc_from);
        rig.host.EventLogClear();
        if (c.ecc_from != 0xFFFFFFFFu) rig.host.OptionSet("ECC store from", c.ecc_from);
        Start(208);
        if (c.warning) {
            EXPECT_TRUE(Logged(c.warning));
        }
        EXPECT_TRUE(
            Logged("ECC result store from #" + std::to_string(c.used) + " byte of spare area, 0 based.\n"));
        EXPECT_FALSE(ScanFresh({}));
        Window w(2046, 1, kPageBytes, 64);
        Fill(w.buf.data(), w.buf.size(), 11);
        uint8_t* img = w.Page(2046, 0);
        std::memset(img + 2048, 0xFF, 64);  // an erased spare area: the prefix code reads C2 C2
        const PageOut p = Page(2046, 0, w);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const uint8_t* s = p.data[2] + 2048;
        EXPECT_EQ(Slice(s, 0, 6), Hex("FF 0F 42 64 D9 12"));
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Slice(s, c.used + 3 * k, 3), SectorCode(p.data[2] + 512 * k)) << k;
        if (c.used >= 32) {
            EXPECT_EQ(Slice(s, c.used + 12, 2), Hex("C2 C2"));
            EXPECT_TRUE(AllBytes(s, 6, c.used, 0xFF));
        }
        // Page 1 lies past the 248 header bytes: the image's page.
        EXPECT_EQ(Page(2046, 1, w).data[0], w.Page(2046, 1));
        Destroy();
        rig.host.OptionErase("ECC store from");
    }
}

TEST_F(Dbbm, TeraSpareAreaAndItsOptionErrors)
{
    rig.host.OptionSet("ECC store from", 32);
    Start(263);
    EXPECT_EQ(mgr->m_blk_bad_max, 40u);
    EXPECT_FALSE(ScanFresh({}));
    Window w(2047, 1, kPageBytes, 64);
    Fill(w.buf.data(), w.buf.size(), 5);
    const PageOut p = Page(2047, 0, w);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* s = p.data[0] + 2048;
    EXPECT_EQ(Slice(s, 0, 6), Hex("FF 0F 42 64 D9 12"));
    EXPECT_EQ(Slice(s, 6, 26), Slice(w.Page(2047, 0), 2048 + 6, 26));
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Slice(s, 32 + 3 * k, 3), SectorCode(p.data[0] + 512 * k)) << k;
    EXPECT_EQ(Slice(s, 44, 2), Hex("C2 C2"));
    EXPECT_EQ(Slice(s, 46, 18), Slice(w.Page(2047, 0), 2048 + 46, 18));
    EXPECT_EQ(Slice(p.data[0], 0, 8), Hex("64 42 42 4D 35 2E 30 30"));
    // The reserved area but the header block is switched off; block 2046 too.
    EXPECT_EQ(OffBlocks(), bbmtest::Range(2008, 2046));

    // "ECC store from" is required, and the sector codes must fit the spare area.
    for (uint32_t v : {0xFFFFFFFFu, 53u}) {
        SCOPED_TRACE(v);
        if (v == 0xFFFFFFFFu)
            rig.host.OptionErase("ECC store from");
        else
            rig.host.OptionSet("ECC store from", v);
        Build(263);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 545u);
        if (v == 0xFFFFFFFFu) {
            EXPECT_EQ(e.text, "<<ECC store from>> missed, check Database !!!");
        }
    }
    rig.host.OptionSet("ECC store from", 52);
    Init(263);
}

TEST_F(Dbbm, DestructorTraces)
{
    rig.host.OptionSet("ECC store from", 32);
    const std::pair<int, const char*> cases[] = {{206, "BBMgrDatalight_v33: dtor\n"},
                                                 {208, "BBMgrDatalight_v33_BCM5892 Destruct()\n"},
                                                 {263, "BBMgr_Datalight_FlashFX_Tera: dtor\n"}};
    for (const auto& [id, line] : cases) {
        Init(id);
        EXPECT_NE(DestroyTrace().find(line), std::string::npos) << id;
    }
}

}  // namespace
