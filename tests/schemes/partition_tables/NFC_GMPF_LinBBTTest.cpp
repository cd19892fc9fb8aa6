// "Multi-Partition w NFC an BBT" (ID 160): QMP partitions, and page 0 of every switched-on block of
// the highest used partition carrying the socket's one-sector table with the NFC code.
#include <gtest/gtest.h>

#include "ecc/EccNfcRs.h"
#include "sim/ose/OseSim.h"
#include "TableSchemeSupport.h"

namespace {

using partition_scheme::Cat;
using partition_scheme::kNone;
using partition_scheme::Seq;
using tables::At;
using tables::Bytes;
using tables::Lists;
using tables::NonErased;
using tables::Part;

// Drives the scheme through the block manager interface and checks what it hands back: block
// translation, the page source per socket, the sector enables and the debug log. A typical test
// sets the partitions with Init, feeds each socket a bad-block list through Scan, and only then
// queries mgr, because both the mapping and the table bytes follow from those lists. Socket
// indexes count from 0, so mask bit 3 and data[3] belong to the fourth list. The last test stops
// at Initialize for partitions that must be refused, then checks the mark descriptor and the
// destructor.
constexpr uint32_t kId = 160;
// Each entry is Start, End (inclusive) and the number of data blocks. The second has four blocks,
// 1000 to 1003, for two data blocks, which leaves two spares for bad ones.
const std::vector<Part> kParts = {{0, 99, 90}, {1000, 1003, 2}};
// The 16 bytes from page byte 512 for a socket without bad blocks in its table: signature,
// version, two erased bytes, then the nine code bytes at 519.
const Bytes kEmptyHeader = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8,
                            0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};

class LinBbt : public tables::TableSchemeTest {
protected:
    // Uses a window over image blocks 1000 and 1001, the data blocks of the second partition in
    // kParts. Blocks elsewhere need PageAtWindow.
    PageOut PageAt(uint32_t block, uint32_t page)
    {
        ImagePageInfo w = Window(1000, 2);
        PageOut o{};
        NoRaise([&] { mgr->PageDataGet(block, page, o.mode, o.data, w); });
        return o;
    }
    PageOut PageAtWindow(uint32_t block, uint32_t page, uint32_t first, uint32_t count)
    {
        ImagePageInfo w = Window(first, count);
        PageOut o{};
        NoRaise([&] { mgr->PageDataGet(block, page, o.mode, o.data, w); });
        return o;
    }
    // Blocks out of program, verify and read as set (this scheme applies nothing).
    std::vector<uint32_t> SetOff()
    {
        std::vector<uint32_t> off;
        for (uint32_t b = 0; b < 2048; ++b)
            if (!rig.host.SectorEnableGet(1, b)) off.push_back(b);
        return off;
    }
};

TEST_F(LinBbt, TablePartitionBlocksCarryTheTableInPageZero)
{
    Init(kId, kParts);
    ActiveSet(0xF);
    NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists({{}, {1000}, {5}, {0, 55}}))); });
    EXPECT_EQ(Failed(), 0x8) << "block 0 bad: the framework fails the socket, its table is built";
    // Block 1000 is bad on this socket, so image block 1000 moves to 1001 and pushes image block
    // 1001 on to 1002.
    EXPECT_EQ(Map(1, 1000, 1001), (std::vector<uint32_t>{1001, 1002}));
    EXPECT_EQ(Map(0, 0, 2), Seq(0, 3));
    EXPECT_EQ(Map(3, 0, 2), (std::vector<uint32_t>{1, 2, 3}));
    // Data blocks are 0 to 89 and 1000 to 1001, so 90 to 999 and 1002 to 2047 must be off.
    EXPECT_EQ(SetOff(), Cat({Seq(90, 910), Seq(1002, 1046)})) << "only data blocks on";

    for (uint32_t b : {1000u, 1001u}) {
        SCOPED_TRACE(b);
        const PageOut o = PageAt(b, 0);
        ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(At(o.data[0], 512, 16), kEmptyHeader);
        // The header has 16 bytes, two of them 0xFF, which leaves 14.
        EXPECT_EQ(NonErased(o.data[0]).size(), 14u) << "all else erased";
        // Each block takes two bits, cleared when it is bad. Block 5 sits in byte 5 / 4 = 1 at
        // bits 2 and 3, so 0xFF becomes 0xF3.
        EXPECT_EQ(NonErased(o.data[2], 0, 512), (std::map<uint32_t, uint8_t>{{1, 0xF3}}));
        EXPECT_EQ(At(o.data[2], 519, 9), Bytes({0xC3, 0xE2, 0xDF, 0x9D, 0x10, 0x65, 0xD1, 0xFD, 0xFB}));
        // Block 0 clears bits 0 and 1 of byte 0, giving 0xFC; block 55 clears bits 6 and 7 of byte
        // 13, giving 0x3F.
        EXPECT_EQ(NonErased(o.data[3], 0, 512), (std::map<uint32_t, uint8_t>{{0, 0xFC}, {13, 0x3F}}));
        EXPECT_EQ(PageAt(b, 1).data[0], ImagePage(b, 1)) << "other pages are image data";
        uint8_t* read = nullptr;
        ImagePageInfo w = Window(1000, 2);
        NoRaise([&] { mgr->PageDataGetRead(b, 0, read, w); });
        EXPECT_EQ(read, ImagePage(b, 0)) << "a read sees the image";
    }
    // Compares pointers, not contents: both table blocks are served from one buffer per socket.
    EXPECT_EQ(PageAt(1000, 0).data[0], PageAt(1001, 0).data[0]);
    EXPECT_NE(sim::ose::DebugOutput().find("\n ECC for Socket# 2: C3 E2 DF 9D 10 65 D1 FD FB \n"),
              std::string::npos);
    EXPECT_NE(sim::ose::DebugOutput().find("\n Location of BBT is Block# 1001; page 0\n"), std::string::npos);
    EXPECT_TRUE(Lines("Skt P StartB").empty());

    // An image block no partition maps: 40 on translation.
    uint32_t phys[4];
    auto e = Raised([&] { mgr->BlockNumTranslate(500, phys); });
    EXPECT_EQ(e.code, 40u);
    ActiveSet(0x2);
    NoRaise([&] { mgr->BlockNumTranslate(1000, phys); });
    EXPECT_EQ(phys[1], 1001u);
    EXPECT_EQ(mgr->FillBadBlocksWithZeros(), 1);

    // Only partition 1: no table anywhere.
    Init(kId, {{0, 1999, 1500}});
    // Image block 1000 lies within this partition's data, yet its page 0 stays image data, because
    // the first partition never carries the table.
    NoRaise([&] { partition_scheme::Scan(*mgr, {}); });
    EXPECT_EQ(PageAt(1000, 0).data[0], ImagePage(1000, 0));
    // No partition at all: none either, and nothing to program.
    Init(kId, {});
    NoRaise([&] { partition_scheme::Scan(*mgr, {}); });
    EXPECT_EQ(SetOff().size(), 2048u);
}

TEST_F(LinBbt, UnusedPartitionsMayLieBetweenUsedOnes)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
    };
    const std::vector<Case> cases = {
        {"unused between", {{0, 99, 90}, {kNone, kNone, kNone}, {200, 299, 50}}},
        {"unused with an End between", {{0, 99, 90}, {kNone, 150, 0}, {200, 299, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Init(kId, c.parts);
        ActiveSet(0xF);
        NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists({{}, {201}, {50}, {}}))); });
        EXPECT_EQ(Failed(), 0);
        // Off are 90 to 199, which spans the gap and the first partition's spares, and 250 to
        // 2047.
        EXPECT_EQ(SetOff(), Cat({Seq(90, 110), Seq(250, 1798)})) << "the data blocks of both partitions on";
        EXPECT_EQ(Map(1, 200, 201), (std::vector<uint32_t>{200, 202}));
        EXPECT_EQ(Map(2, 49, 51), (std::vector<uint32_t>{49, 51, 52}));
        EXPECT_EQ(Map(0, 200, 249), Seq(200, 50));
        uint32_t phys[4];
        EXPECT_EQ(Raised([&] { mgr->BlockNumTranslate(150, phys); }).code, 40u) << "between the partitions";
        // The partition after the gap is the table partition.
        const PageOut o = PageAtWindow(200, 0, 200, 50);
        ASSERT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(At(o.data[0], 512, 16), kEmptyHeader);
        // Block 201 falls in byte 201 / 4 = 50 with remainder 1, so bits 2 and 3 are cleared.
        EXPECT_EQ(NonErased(o.data[1], 0, 512), (std::map<uint32_t, uint8_t>{{50, 0xF3}}));
        const PageOut first = PageAtWindow(0, 0, 0, 90);
        EXPECT_EQ(first.data[0], ImagePage(0, 0)) << "no table in the first partition";
    }
}

TEST_F(LinBbt, SixteenBitBusSwapsOnlyTheSignatureWords)
{
    params.main_words = 1024;
    params.spare_words = 32;
    params.width_bits = 16;
    Init(kId, kParts);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{5}, {}, {}, {}})); });
    const PageOut o = PageAt(1000, 0);
    // Block 5 belongs to byte 1; a word swap of the table would have moved 0xF3 to byte 0.
    EXPECT_EQ(o.data[0][1], 0xF3) << "table bytes as they are";
    EXPECT_EQ(At(o.data[0], 512, 7), Bytes({0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}));
    uint8_t code[9];
    // The expected code is computed over the page as delivered, so it must cover the signature
    // after its swap.
    NfcRsCode(o.data[0], code);
    EXPECT_EQ(At(o.data[0], 519, 9), Bytes(code, code + 9));
    const uint16_t* d = mgr->GetSpecialBBmark();
    EXPECT_EQ(Bytes({uint8_t(d[0]), uint8_t(d[5]), uint8_t(d[6])}), Bytes({1, 1, 15}));
}

TEST_F(LinBbt, ChecksDescriptorAndDestructor)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"End before Start", {{10, 5, 1}, {1000, 1003, 2}}, "Partition Start address exceeds end address."},
        {"Length above the size", {{0, 9, 11}, {1000, 1003, 2}}, "Partition length exceeds partition size."},
        {"overlap", {{0, 1000, 90}, {1000, 1003, 2}}, "Partition overlap."},
        {"out of order", {{1000, 1003, 2}, {0, 99, 90}}, "Partition overlap."},
        {"End at the device end", {{0, 2048, 90}}, "Partition End Address exceeds device size."},
        {"used without End", {{0, 99, 90}, {1000, kNone, 2}}, "Partition End Address exceeds device size."},
        {"overlap across an unused one", {{0, 299, 90}, {kNone, kNone, kNone}, {200, 299, 50}}, "Partition overlap."},
        {"out of order across an unused one", {{200, 299, 50}, {kNone, 150, 0}, {0, 99, 90}}, "Partition overlap."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Qmp(c.parts);
        auto* s = Make(kId);
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "BBMgr_NFC_GMPF_LinBBT");
    }
    for (int k : {6, 10}) {  // past the framework's lists: the first table, the first table page
        Qmp(kParts);
        auto* s = Make(kId);
        rig.host.FailAllocAfter(k);
        EXPECT_EQ(Raised([&] { s->Initialize(); }).text, "No Enough memory allocated\n") << k;
        // Clears the armed failure so that the next round and the Init below can allocate.
        rig.host.FailAllocAfter(0);
    }
    Init(kId, kParts);
    ASSERT_TRUE(mgr->HasSpecialBBmark());
    const uint16_t* d = mgr->GetSpecialBBmark();
    std::map<uint32_t, uint16_t> got;
    // Collecting the nonzero entries up to 54 also proves that those between the marks are zero.
    for (uint32_t k = 0; k <= 54; ++k)
        if (d[k] != 0) got[k] = d[k];
    EXPECT_EQ(got, (std::map<uint32_t, uint16_t>{{0, 3}, {53, 3}, {54, 15}}));
    // The log is emptied first because the check below wants the destructor's line at position 0.
    sim::ose::DebugClear();
    Destroy();
    EXPECT_EQ(sim::ose::DebugOutput().rfind("BBMgr_NFC_GMPF_LinBBT: dtor\n", 0), 0u);
}

}  // namespace
