// "BBM ICERA" (ID 152) and "BBM ICERA 4bit ECC" (ID 240): option checks, layout and translation,
// the area checks after a scan, the header and bitmap pages byte for byte, and the bitmaps read
// back in table style.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/Checksums.h"
#include "ecc/EccBch4.h"
#include "ecc/EccHammingSpare.h"
#include "schemes/partition_tables/BBMgr_ICERA.h"
#include "sim/ose/OseSim.h"
#include "tests/schemes/partition/PartitionSchemeSupport.h"

namespace {

using partition_scheme::kPageBytes;
using partition_scheme::kPages;
using partition_scheme::Seq;
using Bytes = std::vector<uint8_t>;
using Options = std::map<std::string, uint32_t>;

// The engine's post-scan calls with bad blocks per DUT index, DUT 0 first.
bool ScanLists(BadBlockMgr& m, const std::vector<std::vector<uint32_t>>& l)
{
    partition_scheme::BadLists b;
    for (size_t i = 0; i < l.size() && i < b.size(); ++i) b[i] = l[i];
    return partition_scheme::Scan(m, b);
}

constexpr uint32_t kIcera = 152, k4Bit = 240;
constexpr uint32_t kN = 2048 - 80;  // blocks the job programs: the device less the bad-block maximum

class Icera : public partition_scheme::Part2Test {
protected:
    // The scheme's options: the given ones, the others at values that act as if absent.
    void Opts(const Options& o)
    {
        Options all = {{"ICERA: Header Copies", 4},
                       {"ICERA: Boot Code Blocks", 1},
                       {"ICERA: Boot Code Copies", 4},
                       {"ICERA: Filesystem Start Block", 16},
                       {"ICERA: Max BB in Header Area", 0}};
        // Values that leave a partition key as if absent.
        for (uint32_t i = 1; i < 5; ++i) all[BBMgr_ICERA::SPNAMEs_FILESYSTEMPRTs_START_BLK[i]] = 0;
        for (const char* k : BBMgr_ICERA::SPNAMEs_FILESYSTEMPRTs_DATABLKs) all[k] = 0;
        for (const auto& [k, v] : o) all[k] = v;
        for (const auto& [k, v] : all) rig.host.OptionSet(k, v);
    }
    BBMgr_ICERA* Init(uint32_t id, const Options& o = {})
    {
        Opts(o);
        SelectAll();
        return MakeInit<BBMgr_ICERA>(id);
    }
    // Page `page` of header block `block` per socket as the engine gets it, over an image whose
    // pages hold `fill`.
    std::vector<Bytes> Pages(uint32_t block, uint32_t page, uint8_t fill = 0x5A)
    {
        rig.host.ImageSet(Bytes(size_t(8) * kPages * kPageBytes, fill));
        ImagePageInfo w = rig.host.ImageWindow(0, 8, kPages * kPageBytes);
        BadBlockMgr::DATA_MODE_E mode{};
        uint8_t* data[4] = {};
        NoRaise([&] { mgr->PageDataGet(block, page, mode, data, w); });
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        std::vector<Bytes> v(4);
        for (int s = 0; s < 4; ++s)
            if (data[s] != nullptr) v[s] = Bytes(data[s], data[s] + kPageBytes);
        return v;
    }
    // The engine's table-style scan over the pages each socket's device holds in page 1 of the
    // header blocks (bytes in device order; 16-bit words high byte first); the info bytes when
    // the scheme answers.
    bool ReadBack(const std::vector<std::vector<Bytes>>& byBlock, Bytes& info, uint32_t wordBytes = 1)
    {
        mgr->BB_InitialHandleBBMark();
        for (int i = 0; i < mgr->BB_TableGetNumPages(); ++i) {
            int block = -1, page = -1;
            EXPECT_EQ(mgr->BB_TableQueryPage(i, block, page), 1);
            EXPECT_EQ(block, i);
            EXPECT_EQ(page, 1);
            std::vector<uint16_t> w[4];
            uint16_t* data[4];
            for (int s = 0; s < 4; ++s) {
                const Bytes& b = byBlock[size_t(block)][size_t(s)];
                for (size_t k = 0; k + wordBytes <= b.size(); k += wordBytes)
                    w[s].push_back(wordBytes == 2 ? uint16_t(b[k] << 8 | b[k + 1]) : b[k]);
                data[s] = w[s].data();
            }
            if (mgr->BB_TableAnalyzeResult(i, data) == 0) break;
        }
        info.assign(2048, 0xAA);
        return mgr->BB_GetBadBlockInfo(info.data());
    }
    std::vector<std::vector<Bytes>> Bitmaps(uint32_t hc = 4)
    {
        std::vector<std::vector<Bytes>> v;
        for (uint32_t b = 0; b < hc; ++b) v.push_back(Pages(b, 1));
        return v;
    }
};

// ---- the codes ----

TEST(IceraCodes, PartVectors)
{
    const uint8_t four[4] = {1, 2, 3, 4};
    uint8_t stored[4];
    bbm::PutLE32(stored, icera::CalculateChecksumI4(four, 4));
    EXPECT_EQ(Bytes(stored, stored + 4), (Bytes{0xFC, 0xFE, 0xFF, 0xFF}));
    Bytes frag(528, 0);
    frag[0] = 0x01;
    EXPECT_EQ(icera::mphalnand_ECCCalculate(frag.data(), 528), 0x000D);
    frag[0] = 0;
    frag[5] = 0x80;
    EXPECT_EQ(icera::mphalnand_ECCCalculate(frag.data(), 528), 0x0053);
}

// ---- options and layout ----

TEST_F(Icera, RefusedSettings)
{
    struct Case {
        Options o;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{{"ICERA: Header Copies", 0}}, "Invalid setting for \"ICERA: Header Copies\""},
        {{{"ICERA: Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
        {{{"ICERA: Boot Code Copies", 13}}, "Filesystem start block error"},
        // The first partition's default blocks run into the second partition.
        {{{"ICERA: Filesystem 2nd Partition Start Block", 40}}, "FS partition settings overlapped!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Opts(c.o);
        Make(kIcera);
        EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, c.text);
        Destroy();
    }
}

TEST_F(Icera, LayoutAndTranslation)
{
    struct Case {
        const char* name;
        Options o;
        std::vector<uint32_t> bad;  // DUT 1
        uint32_t first;
        std::vector<uint32_t> want;  // DUT 1's device blocks of image blocks first, first + 1, ...
        std::vector<uint32_t> off;   // blocks switched out of the job
    };
    const Options parts = {{"ICERA: Filesystem 1st Partition Blocks", 10},
                           {"ICERA: Filesystem 2nd Partition Start Block", 40},
                           {"ICERA: Filesystem 2nd Partition Blocks", 20},
                           {"ICERA: Filesystem 3rd Partition Start Block", 100},
                           {"ICERA: Filesystem 4th Partition Start Block", 90},  // not above the 3rd: unused
                           {"ICERA: Filesystem 3rd Partition Blocks", 5}};
    const std::vector<Case> cases = {
        {"defaults", {}, {}, 0, Seq(0, 20), Seq(8, 8)},
        {"bad 5 moves the later boot copies", {}, {5}, 2, {2, 3, 4, 6, 7, 8, 9}, Seq(8, 8)},
        {"bad header block stays", {{"ICERA: Max BB in Header Area", 2}}, {1}, 0, {0, 1, 2, 3, 4}, Seq(8, 8)},
        {"partitions skip inside their own stretch",
         parts,
         {17, 41},
         16,
         {16, 18, 19, 20, 21, 22, 23, 24, 25, 26},
         {}},
        {"second partition starts afresh", parts, {17, 41}, 40, {40, 42, 43}, {}},
        {"third partition", parts, {}, 100, {100, 101, 102, 103, 104}, {}},
        {"second start not above the first is ignored",
         {{"ICERA: Filesystem 2nd Partition Start Block", 16}},
         {20},
         18,
         {18, 19, 21},
         Seq(8, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BBMgr_ICERA* m = Init(kIcera, c.o);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(ScanLists(*m, {{}, c.bad, {}, {}}));
        EXPECT_EQ(Map(1, c.first, c.first + uint32_t(c.want.size()) - 1), c.want);
        if (c.o == parts) {
            EXPECT_EQ(m->m_dwFSPartBBMax[0], 14u);
            EXPECT_EQ(m->m_dwFSPartBBMax[1], 40u);
            EXPECT_EQ(m->m_dwFSPartBBMax[2], 80u);
            EXPECT_EQ(m->FindFSPartition(90), -1);
            EXPECT_EQ(Off(),
                      partition_scheme::Cat({Seq(8, 8), Seq(26, 14), Seq(60, 40), Seq(105, kN - 105)}));
        } else {
            EXPECT_EQ(Off(), c.off);
            EXPECT_EQ(m->m_dwBootBBMax, 8u);
            EXPECT_EQ(m->m_dwFSPartBBMax[0], 80u);
        }
        EXPECT_EQ(m->NumBlocksProgGet(), kN);
        EXPECT_EQ(m->BBMDisturbBlankCheck(), c.o.count("ICERA: Max BB in Header Area") ? 1 : 0);
        Destroy();
    }
}

TEST_F(Icera, AreaChecksFailTheSocket)
{
    const Options parts = {{"ICERA: Filesystem 1st Partition Blocks", 10},
                           {"ICERA: Filesystem 2nd Partition Start Block", 40}};
    struct Case {
        Options o;
        std::vector<uint32_t> bad;  // DUT 2 (socket 2)
        std::string line;
    };
    const std::vector<Case> cases = {
        {{}, {2}, "There are too many bad blocks(1) within header copy area on DUT2, only #0 BB allowed\n"},
        {{{"ICERA: Max BB in Header Area", 2}}, {1, 3}, ""},
        {{{"ICERA: Max BB in Header Area", 2}},
         {1, 2, 3},
         "There are too many bad blocks(3) within header copy area on DUT2, only #2 BB allowed\n"},
        {{}, Seq(4, 8), ""},
        {{},
         Seq(4, 9),
         "There are too many bad blocks(9) within boot code copy area on DUT2, only #8 BB allowed\n"},
        {parts, Seq(16, 14), ""},
        {parts, Seq(16, 15),
         "There are too many bad blocks(15) within FS partition(0) on DUT2, only #14 BB allowed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        BBMgr_ICERA* m = Init(kIcera, c.o);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(ScanLists(*m, {{}, {}, c.bad, {}}));
        EXPECT_EQ(Failed(), c.line.empty() ? 0 : 0x4);
        EXPECT_EQ(Lines("There are"),
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        Destroy();
        rig.host.FailReportsClear();
        rig.host.EventLogClear();
    }
}

// ---- the pages ----

TEST_F(Icera, HeaderPagePerSocket)
{
    ASSERT_NE(Init(kIcera), nullptr);
    ScanLists(*mgr, {{}, {5}, {}, {}});
    const auto pages = Pages(2, 0, 0xFF);
    for (uint32_t s : {0u, 1u}) {
        SCOPED_TRACE(s);
        const Bytes& p = pages[s];
        EXPECT_EQ(bbm::GetLE32(&p[16]), 2048u);
        EXPECT_EQ(bbm::GetLE32(&p[20]), 2u);
        const std::vector<uint32_t> want = s == 1 ? std::vector<uint32_t>{4, 6, 7, 8} : Seq(4, 4);
        for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(bbm::GetLE32(&p[24 + 4 * c]), want[c]);
        EXPECT_EQ(bbm::GetLE32(&p[0]), icera::CalculateChecksumI4(&p[4], 56));
        EXPECT_EQ(p[3], 0xFF);
        EXPECT_EQ(p[12], 0xFF);  // the image's bytes
        EXPECT_EQ(p[40], 0xFF);
        // Fragments 1 and 2 are erased: their code is 0.
        EXPECT_EQ(p[2048 + 8 + 16], 0);
        EXPECT_EQ(p[2048 + 9 + 32], 0);
        EXPECT_EQ(p[2048 + 10], 0xFF);  // the image's spare bytes besides the fields
    }
}

TEST_F(Icera, BitmapPagesCarryTheFragmentCodes)
{
    ASSERT_NE(Init(kIcera), nullptr);
    ScanLists(*mgr, {{47}, {0}, {}, {}});
    const auto pages = Pages(3, 1);
    std::map<uint32_t, uint8_t> set0, set1;
    for (uint32_t i = 0; i < 2048; ++i) {
        if (pages[0][i] != 0) set0[i] = pages[0][i];
        if (pages[1][i] != 0) set1[i] = pages[1][i];
    }
    EXPECT_EQ(set0, (std::map<uint32_t, uint8_t>{{5, 0x80}}));
    EXPECT_EQ(set1, (std::map<uint32_t, uint8_t>{{0, 0x01}}));
    EXPECT_EQ(bbm::GetLE16(&pages[0][2056]), 0x0053u);
    EXPECT_EQ(bbm::GetLE16(&pages[1][2056]), 0x000Du);
    EXPECT_EQ(bbm::GetLE16(&pages[2][2056]), 0u);
    for (uint32_t at : {2048u, 2058u, 2070u, 2111u}) EXPECT_EQ(pages[2][at], 0xFF) << at;
}

TEST_F(Icera, FourBitFieldsAndFifthEntry)
{
    ASSERT_NE(Init(k4Bit, {{"ICERA: Boot Code Blocks", 2}, {"ICERA: Filesystem Start Block", 20}}), nullptr);
    ScanLists(*mgr, {{}, {0}, {}, {}});
    const auto header = Pages(0, 0, 0xFF);
    // Image block 10 (fourth copy) and 11 (its last block).
    EXPECT_EQ(bbm::GetLE32(&header[0][36]), 10u);
    EXPECT_EQ(bbm::GetLE32(&header[0][56]), 11u);
    EXPECT_EQ(bbm::GetLE32(&header[0][0]), icera::CalculateChecksumI4(&header[0][4], 56));
    const Bytes erased = {0xF8, 0x1F, 0x48, 0x9E, 0xF8, 0x77, 0x0C, 0x00};
    EXPECT_EQ(Bytes(&header[0][2072], &header[0][2080]), erased);
    const auto bitmap = Pages(0, 1);
    EXPECT_EQ(Bytes(&bitmap[1][2056], &bitmap[1][2064]),
              (Bytes{0x08, 0x20, 0xD4, 0xB9, 0xFA, 0x70, 0x06, 0x00}));
    EXPECT_EQ(Bytes(&bitmap[0][2056], &bitmap[0][2064]), Bytes(8, 0));
}

TEST_F(Icera, DefaultFifthEntryNamesTheFourthCopy)
{
    ASSERT_NE(Init(k4Bit), nullptr);
    ScanLists(*mgr, {{}, {}, {}, {}});
    const auto header = Pages(1, 0);
    EXPECT_EQ(bbm::GetLE32(&header[0][36]), 7u);
    EXPECT_EQ(bbm::GetLE32(&header[0][56]), 7u);
}

TEST_F(Icera, BadHeaderBlockLeftUnwrittenOnItsSocket)
{
    ASSERT_NE(Init(kIcera, {{"ICERA: Max BB in Header Area", 2}}), nullptr);
    EXPECT_FALSE(ScanLists(*mgr, {{1}, {}, {}, {}}));
    EXPECT_EQ(Failed(), 0);
    for (uint32_t page : {0u, 1u, 5u}) {
        const auto p = Pages(1, page);
        EXPECT_TRUE(p[0].empty()) << page;
        EXPECT_FALSE(p[1].empty()) << page;
    }
    EXPECT_FALSE(Pages(2, 5)[0].empty());
}

// ---- read-back ----

TEST_F(Icera, ReadBackOfWrittenBitmaps)
{
    struct Case {
        uint32_t id;
        int flip;  // page byte of block 2's bitmap on DUT 2 changed; -1 none
        bool accepted;
    };
    const std::vector<Case> cases = {{kIcera, -1, true}, {kIcera, 700, false}, {kIcera, 2100, false},
                                     {k4Bit, -1, true},  {k4Bit, 700, false},  {k4Bit, 2060, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " flip " + std::to_string(c.flip));
        ASSERT_NE(Init(c.id), nullptr);
        ScanLists(*mgr, {{9}, {100, 1967}, {}, {3000 % 2048}});
        auto pages = Bitmaps();
        if (c.flip >= 0) pages[2][2][size_t(c.flip)] ^= 0x10;
        Bytes info;
        EXPECT_EQ(ReadBack(pages, info), c.accepted);
        if (c.accepted) {
            std::map<uint32_t, uint8_t> got;
            for (uint32_t b = 0; b < 2048; ++b)
                if (info[b] != 0) got[b] = info[b];
            EXPECT_EQ(got, (std::map<uint32_t, uint8_t>{{9, 1}, {100, 2}, {952, 8}, {1967, 2}}));
        } else {
            EXPECT_EQ(Lines("BB_TableAnalyzeResult ECC mismatch!"),
                      std::vector<std::string>{"BB_TableAnalyzeResult ECC mismatch!\n"});
        }
        Destroy();
        rig.host.EventLogClear();
    }
}

TEST_F(Icera, ReadBackNeedsTheLastHeaderPage)
{
    ASSERT_NE(Init(kIcera), nullptr);
    ScanLists(*mgr, {{9}, {}, {}, {}});
    auto pages = Bitmaps();
    pages[3][0][0] ^= 1;  // the last copy's bitmap is damaged on one socket
    Bytes info;
    EXPECT_FALSE(ReadBack(pages, info));
    ASSERT_NE(sim::ose::DebugOutput().find(
                  "dut#0 ecc mismatch while  fragment = 0x0, ecclocation = #2056 offset = #0\n"),
              std::string::npos);
    // Without a bitmap on an inactive socket the others still count.
    ActiveSet(0x1);
    pages = Bitmaps();
    for (auto& b : pages) b[3].clear();
    EXPECT_TRUE(ReadBack(pages, info));
    EXPECT_EQ(info[9], 1);
}

TEST_F(Icera, ReadBackKeepsToTheDeviceBlocks)
{
    params.dev_blocks = params.img_blocks =
        2044;  // no multiple of 8: the last bitmap byte's upper bits name no block
    ASSERT_NE(Init(kIcera), nullptr);
    ScanLists(*mgr, {{2043}, {}, {}, {}});
    auto pages = Bitmaps();
    for (auto& b : pages) {
        b[0][255] = 0xF8;  // bits of 2043 and of the blocks 2044-2047 past the device
        uint8_t* p = b[0].data();
        for (uint32_t f = 0; f < 4; ++f) {
            p[2056 + 16 * f] = p[2057 + 16 * f] = 0;
            bbm::PutLE16(p + 2056 + 16 * f, icera::mphalnand_ECCCalculate(p + 528 * f, 528));
        }
    }
    Bytes info;
    ASSERT_TRUE(ReadBack(pages, info));
    EXPECT_EQ(info[2043], 1);
    for (uint32_t b = 2044; b < 2048; ++b) EXPECT_EQ(info[b], 0xAA) << b;  // the caller's bytes untouched
}

TEST_F(Icera, SixteenBitBus)
{
    params.width_bits = 16;
    params.main_words = 1024;
    params.spare_words = 32;
    for (uint32_t id : {kIcera, k4Bit}) {
        SCOPED_TRACE(id);
        ASSERT_NE(Init(id), nullptr);
        ScanLists(*mgr, {{}, {6}, {}, {}});
        const auto header = Pages(0, 0, 0xFF);
        // Logical bytes 16-19 (the device size 00 08 00 00) with each word's bytes exchanged.
        EXPECT_EQ(Bytes(&header[0][16], &header[0][20]), (Bytes{0x08, 0x00, 0x00, 0x00}));
        EXPECT_EQ(Bytes(&header[1][32], &header[1][36]),
                  (Bytes{0x00, 0x07, 0x00, 0x00}));  // copy 2 in block 7
        const auto bitmap = Pages(0, 1);
        EXPECT_EQ(bitmap[1][1], 0x40);  // logical byte 0, bit 6
        Bytes info;
        EXPECT_TRUE(ReadBack(Bitmaps(), info, 2));
        EXPECT_EQ(info[6], 2);
        Destroy();
    }
}

}  // namespace
