// WSP NAND Training (148): the reserved block area and the sectors switched off, the table blocks
// and replacements per socket, the next-block word, bit mask and bad-block table pages with their
// chunk parities, and the tables that would overflow.
#include <cstring>

#include "ecc/EccHammingSpare.h"
#include "ReplacementAreaSupport.h"

using namespace replacement_area;

namespace {

class Wsp : public ReplTest {
protected:
    // Sets both options before Init(148), because Initialize refuses a missing one. The table size
    // also sizes the reserve: 20 gives a 20-byte table and the 20 blocks from 2048 - 2 - 20 = 2026
    // to 2045, with 2046 and 2047 left for the tables.
    BadBlockMgr* Start(uint32_t tableBytes, uint32_t maskBytes = 256)
    {
        rig.host.OptionSet("Bad Block Table Size", tableBytes);
        rig.host.OptionSet("Bit Mask Table Size", maskBytes);
        return Init(148);
    }
};

// Expected values for socket index 0; the other three scan without bad blocks and must keep their
// default blocks.
struct TableCase {
    const char* name;
    std::vector<uint32_t> bad;              // on socket index 0
    uint32_t t1, t2;                        // its table blocks
    std::map<uint32_t, uint32_t> replaced;  // block -> replacement
    uint32_t next;                          // the next free RBA block
    const char* table;                      // the table's first bytes (the rest 0xFF)
    const char* mask;                       // the bit mask's first bytes (the rest 0xFF)
};

TEST_F(Wsp, TableBlocksReplacementsAndTablesPerSocket)
{
    Start(20);
    EXPECT_EQ(mgr->m_blk_bad_max, 20u);
    EXPECT_EQ(OffBlocks(), bbmtest::Range(2026, 2045));
    EXPECT_EQ(mgr->NumBlocksProgGet(), 2048u);
    // In the last row 2026 and 2027 are bad reserve blocks, so 9 takes 2028, 17 takes 2029 and the
    // next free block is 2030. The table lists user blocks as little-endian 16-bit words (9 is 09
    // 00); bad reserve and table blocks get no entry. The mask clears bit b % 8 of byte b / 8: 9
    // turns byte 1 into FD, and 17 does the same to byte 2.
    const TableCase cases[] = {
        {"No bad blocks", {}, 2047, 2046, {}, 2026, "FF FF", "FF"},
        {"Blocks 5 and 2047", {5, 2047}, 2046, 2045, {{5, 2026}}, 2027, "05 00 FF", "DF"},
        {"RBA blocks passed", {9, 17, 2026, 2027, 2046}, 2047, 2045, {{9, 2028}, {17, 2029}, {2026, 2026}}, 2030,
         "09 00 11 00 FF", "FF FD FD"},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ScanFresh({{c.bad, {}, {}, {}}}));
        EXPECT_TRUE(rig.host.FailReports().empty());
        EXPECT_EQ(Translate(2047), (Phys{c.t1, 2047, 2047, 2047}));
        EXPECT_EQ(Translate(2046), (Phys{c.t2, 2046, 2046, 2046}));
        for (const auto& [b, r] : c.replaced) EXPECT_EQ(Translate(b), (Phys{r, b, b, b})) << b;
        Window w(2046, 2, kPageBytes, 64);
        // Varied image data makes bytes that must pass through distinguishable from generated
        // ones.
        Fill(w.buf.data(), w.buf.size(), 9);
        for (uint32_t blk : {2046u, 2047u}) {
            const PageOut p0 = Page(blk, 0, w);
            ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            EXPECT_EQ(Slice(p0.data[0], 12, 2), (Bytes{uint8_t(c.next), uint8_t(c.next >> 8)}));
            // EA 07 is 2026 in little-endian order: socket index 1 used no replacement, so its
            // next free block is the first of the reserve.
            EXPECT_EQ(Slice(p0.data[1], 12, 2), Hex("EA 07"));
            EXPECT_EQ(Slice(p0.data[0], 14, 100), Slice(w.Page(blk, 0), 14, 100));
            const Bytes table = Hex(c.table), mask = Hex(c.mask);
            const uint8_t* t = Page(blk, 4, w).data[0];
            EXPECT_EQ(Slice(t, 0, table.size()), table);
            // Unused entries stay 0xFF up to the 20 bytes set by the option; beyond them the
            // image's own data must survive.
            EXPECT_TRUE(AllBytes(t, table.size(), 20, 0xFF));
            EXPECT_EQ(Slice(t, 20, 100), Slice(w.Page(blk, 4), 20, 100));
            const uint8_t* m = Page(blk, 3, w).data[0];
            EXPECT_EQ(Slice(m, 0, mask.size()), mask);
            EXPECT_TRUE(AllBytes(m, mask.size(), 256, 0xFF));
            // Pages without generated content go out as one buffer shared by all sockets.
            for (uint32_t page : {1u, 2u, 5u, 63u}) {
                const PageOut p = Page(blk, page, w);
                EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
                EXPECT_EQ(p.data[0], w.Page(blk, page));
            }
        }
    }
}

TEST_F(Wsp, GeneratedPagesCarryTheChunkParities)
{
    Start(20);
    EXPECT_FALSE(ScanFresh({}));
    Window w(2046, 2, kPageBytes, 64);
    Fill(w.buf.data(), w.buf.size(), 4);
    uint8_t* img = w.Page(2047, 0);
    // Clears chunks 1 to 3 of 256 bytes, so the bits set next are the lone ones in chunks 1 and 2.
    std::memset(img + 256, 0, 256 * 3);
    img[256] = 0x01;       // chunk 1: bit 0 of its byte 0
    img[767] = 0x80;       // chunk 2: bit 7 of its byte 255
    std::memset(img + 1024, 0xFF, 256);  // chunk 4 all 0xFF; chunk 3 all zero
    const uint8_t* p = Page(2047, 0, w).data[3];
    // A chunk has 2048 bits, hence 11-bit positions. The lone bit at position 0 yields 0 in the
    // low 16 bits and 0x7FF in the high 16; the one at 255 * 8 + 7 = 2047 yields the reverse. The
    // all-zero and all-0xFF chunks both give zero.
    EXPECT_EQ(Slice(p, 2048 + 12, 4), Hex("00 00 FF 07"));
    EXPECT_EQ(Slice(p, 2048 + 24, 4), Hex("FF 07 00 00"));
    EXPECT_EQ(Slice(p, 2048 + 28, 4), Hex("00 00 00 00"));
    EXPECT_EQ(Slice(p, 2048 + 40, 4), Hex("00 00 00 00"));
    for (uint32_t c = 0; c < 8; ++c) {
        uint8_t want[4];
        // The parity is taken over the generated page, not the image: chunk 0 holds the next-block
        // word in bytes 12-13, and its code must cover the replaced bytes.
        wsp::ChunkParity(p + 256 * c, want);
        EXPECT_EQ(Slice(p, 2048 + 8 + 16 * (c / 2) + 4 * (c % 2), 4), Slice(want, 0, 4)) << c;
    }
    for (uint32_t at : {0u, 16u, 32u, 48u})
        EXPECT_EQ(Slice(p, 2048 + at, 8), Slice(img, 2048 + at, 8)) << at;
}

TEST_F(Wsp, TablesThatWouldOverflowFailTheirSocket)
{
    struct Case {
        const char* name;
        uint32_t table, mask;
        std::vector<uint32_t> bad;
        bool fails;
    };
    // An entry takes two bytes, so ten fill 20 bytes and eleven need 22. A 2-byte mask has bits
    // for blocks 0-15, which makes 16 the first block past it.
    const Case cases[] = {
        {"Ten replaced blocks fill the table", 20, 256, bbmtest::Range(1, 10), false},
        {"Eleven do not fit", 20, 256, bbmtest::Range(1, 11), true},
        {"A bit inside the mask", 20, 2, {15}, false},
        {"A bit past the mask", 20, 2, {16}, true},
        {"No table room: the framework refuses", 0, 256, {5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.table, c.mask);
        EXPECT_FALSE(ScanFresh({{{}, c.bad, {}, {}}}));
        ASSERT_EQ(rig.host.FailReports().size(), c.fails ? 1u : 0u);
        if (c.fails) {
            // Bit 1 stands for socket index 1, which the log calls DUT2.
            EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
            if (c.table != 0) {
                EXPECT_TRUE(Logged("Bad block Table overflow : " + std::to_string(c.bad.size()) +
                                   " bad blocks on DUT2 \n"));
            }
            // A failed socket gets no replacement: its bad block translates to itself.
            EXPECT_EQ(Translate(c.bad[0])[1], c.bad[0]);
        }
        Destroy();
    }
}

TEST_F(Wsp, InitializeRefusals)
{
    struct Case {
        uint32_t table, mask;
        bool drop_table;
        const char* text;
    };
    // The reserve starts at 2046 minus the table size: 2047 would put it below block 0, and 2046
    // puts it on block 0 with no user block left. A 2049-byte mask is one byte over the page's
    // main area.
    const Case cases[] = {
        {20, 2049, false, "Bit mask table exceeds page size."},
        {2047, 8, false, "RBA area exceeds device size."},
        {20, 8, true, "Missing parameter: Bad Block Table Size"},
        {2046, 8, false, "UBA start block is in RBA area."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rig.host.OptionSet("Bad Block Table Size", c.table);
        rig.host.OptionSet("Bit Mask Table Size", c.mask);
        // Erased after the set above; the next row sets the option again.
        if (c.drop_table) rig.host.OptionErase("Bad Block Table Size");
        Build(148);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
    }
    // Accepted values near the limits: the reserve starts at 2046 - 2044 = 2, and the mask fills
    // the 2048-byte main area exactly.
    Start(2044, 2048);
    EXPECT_EQ(OffBlocks(), bbmtest::Range(2, 2045));
    const std::string trace = DestroyTrace();
    EXPECT_NE(trace.find("BBMgr_MTK_WSP: dtor\n"), std::string::npos);
}

}  // namespace
