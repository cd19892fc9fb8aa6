// Image-table schemes: the image partition table of the UBI schemes (data and blank blocks per socket,
// template and generated header pages, the erased-block rule, the table's checks) and the block-pair
// skip with per-socket patched table pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/Bch13.h"
#include "schemes/ftl/UbiPartitionTable.h"
#include "tests/schemes/GeneratedPagesSupport.h"

namespace {

using generated_pages::BadLists;
using generated_pages::Bytes;
using generated_pages::Hex;
using generated_pages::Slice;
using Entry = BBMgr_UbiTable::Entry;

constexpr uint32_t kPage = 2112;
constexpr uint32_t kBlock = kPage * 64;

struct Part {
    Entry e;
    uint8_t ubi;
};

// An image of `blocks` blocks (pseudo-random data) whose block 0 page 0 holds the table; page i + 1
// of block 0 holds partition i's template page.
Bytes TableImage(const std::vector<Part>& parts, uint32_t blocks, uint32_t count = 0xFFFFFFFF)
{
    Bytes img(size_t(blocks) * kBlock, 0xFF);
    generated_pages::Fill(img.data() + kBlock, img.size() - kBlock, 7);
    bbm::PutLE32(&img[4], count == 0xFFFFFFFF ? uint32_t(parts.size()) : count);
    for (size_t i = 0; i < parts.size(); ++i) {
        const Entry& e = parts[i].e;
        uint8_t* p = &img[512 + 16 * i];
        bbm::PutLE32(p, e.LStart);
        bbm::PutLE32(p + 4, e.LSize);
        bbm::PutLE32(p + 8, e.PStart);
        bbm::PutLE32(p + 12, e.PSize);
        img[752 + i] = parts[i].ubi;
        std::memset(&img[(i + 1) * kPage], uint8_t(0xA0 + i), kPage);  // template page i
    }
    return img;
}

class ImageTable : public generated_pages::Skip2Test {
protected:
    BBMgr_UbiTable* Start(int id, const Bytes& image)
    {
        rig.host.ImageSet(image);
        return Init<BBMgr_UbiTable>(id);
    }
    sim::host::HostError Refused(int id, const Bytes& image)
    {
        rig.host.ImageSet(image);
        Build(id);
        return Raised([&] { mgr->Initialize(); });
    }
    bool IsOff(uint32_t b) const
    {
        const auto off = OffBlocks();
        return std::count(off.begin(), off.end(), b) != 0;
    }
};

TEST_F(ImageTable, UbifsDataAndBlankBlocksPerSocket)
{
    const Bytes image = TableImage({{{0, 10, 0, 20}, 1}, {{10, 3, 30, 5}, 0}}, 40);
    BBMgr_UbiTable* t = Start(282, image);
    EXPECT_EQ(t->m_tot_real_img_blks, 14u);
    EXPECT_EQ(t->m_tot_img_blks, 24u);
    // Socket 1: device block 3 bad; socket 2: block 31 bad in the plain partition.
    EXPECT_FALSE(ScanFresh({{{}, {3}, {31}, {}}}));
    struct Row {
        uint32_t logical;
        generated_pages::Phys want;
    };
    const Row rows[] = {
        {1, {0, 0, 0, 0}},     {4, {3, 4, 3, 3}},     {10, {9, 10, 9, 9}},   {11, {30, 30, 30, 30}},
        {12, {31, 31, 32, 31}}, {13, {32, 32, 33, 32}}, {14, {10, 11, 10, 10}}, {22, {18, 19, 18, 18}},
        {23, {19, 23, 19, 19}},  // socket 1's last blank block has none: the stand-in
    };
    for (const Row& r : rows) EXPECT_EQ(Translate(r.logical), r.want) << r.logical;

    generated_pages::Window w(0, 40, kPageBytes, 64);
    std::memcpy(w.buf.data(), image.data(), image.size());
    auto o = Page(23, 0, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(o.data[1], nullptr);
    EXPECT_EQ(Slice(o.data[0], 0, 4), Hex("A0A0A0A0"));  // partition 0's template page
    EXPECT_EQ(Page(23, 1, w).data[0], nullptr);
    EXPECT_EQ(Page(5, 7, w).data[0], w.Page(5, 7));
    EXPECT_TRUE(IsOff(0));
    EXPECT_FALSE(IsOff(1));
    EXPECT_FALSE(IsOff(23));
    EXPECT_TRUE(IsOff(24));
}

TEST_F(ImageTable, UbifsWholeDeviceWrapsOntoBlockZero)
{
    const Bytes image = TableImage({{{0, 10, 0, 2048}, 1}}, 12);
    Start(282, image);
    EXPECT_FALSE(ScanFresh({{{}, {500}, {}, {}}}));
    EXPECT_FALSE(IsOff(0));
    EXPECT_EQ(Translate(0)[0], 2047u);
    EXPECT_EQ(Translate(2047)[0], 2046u);
    generated_pages::Window w(0, 12, kPageBytes, 64);
    const auto o = Page(0, 0, w);
    EXPECT_NE(o.data[0], nullptr);
    EXPECT_EQ(o.data[1], nullptr);  // a socket with any listed bad block writes nothing there
}

TEST_F(ImageTable, SocketsShortOfBlocksFailAndTheAnswerCounts)
{
    const Bytes image = TableImage({{{0, 10, 0, 20}, 1}}, 30);
    Start(282, image);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_FALSE(ScanFresh({{{}, {}, {}, bbmtest::Range(2, 12)}}));
    EXPECT_TRUE(std::count(Log().begin(), Log().end(), "Not enough blocks in partition 0 on SKT 1 \n"));
    EXPECT_EQ(Translate(10)[3], 20u);  // its mapping runs past the range
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(ScanFresh({{{}, {}, {}, bbmtest::Range(2, 12)}}));
}

TEST_F(ImageTable, TablesThatCannotBeRightAreRefused)
{
    struct Row {
        std::vector<Part> parts;
        uint32_t count;
        uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {{{{0, 10, 0, 20}, 1}}, 0, 553, "Image Error: Number of Partitions set to 0."},
        {{{{0, 10, 0, 20}, 1}}, 16, 552, "Image Error: invalid partition table."},
        {{{{0, 10, 0, 20}, 1}, {{10, 0, 40, 5}, 0}}, 0xFFFFFFFF, 552, "Image Error: invalid partition table."},
        {{{{0, 10, 0, 20}, 1}, {{12, 2, 40, 5}, 0}}, 0xFFFFFFFF, 552, "Image Error: invalid partition table."},
        {{{{0, 10, 0, 9}, 1}}, 0xFFFFFFFF, 552, "Image Error: invalid partition table."},
        {{{{0, 10, 2040, 10}, 1}}, 0xFFFFFFFF, 552, "Image Error: invalid partition table."},
        {{{{0, 10, 0, 20}, 1}, {{10, 2, 19, 5}, 0}}, 0xFFFFFFFF, 552, "Image Error: invalid partition table."},
    };
    for (int id : {282, 250})
        for (const Row& r : rows) {
            const auto e = Refused(id, TableImage(r.parts, 2, r.count));
            EXPECT_EQ(e.code, r.code) << id << " " << r.text;
            EXPECT_EQ(e.text, r.text) << id << " row " << (&r - rows);
        }
    // A table the image does not hold.
    EXPECT_EQ(Refused(282, Bytes(600, 0)).text, "ImageBufGet Failed");
    // The generated header's blank range must end below the image blocks.
    EXPECT_EQ(Refused(250, TableImage({{{0, 10, 0, 2047}, 1}}, 12)).text, "assert failed: dwEnd < m_img_blocks");
}

TEST_F(ImageTable, HumaxHeaderPageAndErasedBlockRule)
{
    Bytes image = TableImage({{{0, 4, 0, 8}, 1}}, 10);
    // Image block 1 (first data block): sequence number bytes at page 0 offset 24.
    const Bytes seq = Hex("78563412");
    std::copy(seq.begin(), seq.end(), image.begin() + kBlock + 24);
    // Image block 2 page 0 erased while page 5 holds data; block 6 (blank) holds data at page 0.
    std::fill_n(image.begin() + 2 * kBlock, kPage, 0xFF);
    std::fill_n(image.begin() + 5 * kBlock, kBlock, 0xFF);
    BBMgr_UbiTable* t = Start(250, image);
    EXPECT_FALSE(ScanFresh({}));
    const uint8_t* h = t->m_ubi_pages[0];
    EXPECT_EQ(Slice(h, 0, 32), Hex("23494255 00000001 0000000000000000 00080000 00100000 78563412 00000000"));
    // The CRC over the header in UBI order, least significant byte first.
    uint8_t ubi[60];
    for (int i = 0; i < 60; ++i) ubi[i] = h[(i & ~3) + 3 - (i & 3)];
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : ubi) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    EXPECT_EQ(bbm::GetLE32(h + 60), crc);
    EXPECT_TRUE(generated_pages::AllBytes(h, 64, 2048, 0xFF));
    for (uint32_t i = 1; i < 4; ++i) EXPECT_EQ(Slice(h, 2048 + 16 * i + 9, 7), Hex("5A5CA90D3F49C0")) << i;
    EXPECT_TRUE(generated_pages::AllBytes(h, 2048 + 16, 2048 + 25, 0xFF));

    generated_pages::Window w(0, 10, kPageBytes, 64);
    std::memcpy(w.buf.data(), image.data(), image.size());
    EXPECT_EQ(Page(2, 0, w).data[0], h);       // erased data block: the header
    EXPECT_EQ(Page(2, 5, w).data[0], nullptr);  // and nothing else, page 5 included
    EXPECT_EQ(Page(3, 0, w).data[0], w.Page(3, 0));
    EXPECT_EQ(Page(3, 5, w).data[0], w.Page(3, 5));
    EXPECT_EQ(Page(5, 0, w).data[0], h);  // blank block, erased in the image
    EXPECT_EQ(Page(5, 1, w).data[0], nullptr);
    EXPECT_EQ(Page(6, 0, w).data[0], nullptr);  // blank block whose image page holds data
}

class PairTable : public generated_pages::Skip2Test {
protected:
    void Options(uint32_t T, uint32_t L, uint32_t D, uint32_t F)
    {
        rig.host.OptionSet("SPWT:Table Partition Start Block", T);
        rig.host.OptionSet("SPWT:Table Partition Block Number", L);
        rig.host.OptionSet("SPWT:Data Partition Start Block", D);
        rig.host.OptionSet("SPWT:Free Block Numer", F);
    }
};

TEST_F(PairTable, PairsSkipWholeAndTablePagesCarryEachSocketsBlocks)
{
    Options(64, 1000, 112, 208);
    Init(183);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1840u);
    EXPECT_FALSE(ScanFresh({{{66}, {66, 67}, {66, 69}, {}}}));
    EXPECT_EQ(Translate(64), (generated_pages::Phys{64, 64, 64, 64}));
    EXPECT_EQ(Translate(66), (generated_pages::Phys{68, 68, 70, 66}));
    EXPECT_EQ(Translate(67), (generated_pages::Phys{69, 69, 71, 67}));
    EXPECT_EQ(Translate(68), (generated_pages::Phys{70, 70, 72, 68}));
    EXPECT_EQ(Translate(69), (generated_pages::Phys{71, 71, 73, 69}));

    generated_pages::Window w(64, 8, kPageBytes, 64, 0x00);
    const auto even = Page(64, 0, w);
    ASSERT_EQ(even.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // Pairs from logical 64: 64 -> 64 on every socket, 66 -> 68 on socket 0; the data map from 112;
    // the current pair's even block.
    EXPECT_EQ(Slice(even.data[0], 12, 8), Hex("40000000 44000000"));
    EXPECT_EQ(Slice(even.data[3], 12, 8), Hex("40000000 42000000"));
    EXPECT_EQ(Slice(even.data[0], 1208, 4), Hex("72000000"));
    EXPECT_EQ(Slice(even.data[0], 1804, 4), Hex("40000000"));
    // Changed sectors get their code again; unchanged ones keep the image's.
    for (uint32_t sector : {0u, 2u, 3u}) {
        uint8_t msg[515], code[13];
        std::memcpy(msg, even.data[0] + 512 * sector, 512);
        std::memcpy(msg + 512, even.data[0] + 2048 + 16 * sector, 3);
        ASSERT_EQ(Ecc_13B_BCH(msg, code, 515), 0);
        EXPECT_EQ(Slice(even.data[0], 2048 + 16 * sector + 3, 13), Bytes(code, code + 13)) << sector;
    }
    EXPECT_TRUE(generated_pages::AllBytes(even.data[0], 2048 + 16 + 3, 2048 + 32, 0x00));
    const auto odd = Page(65, 1, w);
    // Page 1 of block 65: chunk 0 again, the data map from logical 112.
    EXPECT_EQ(Slice(odd.data[0], 16, 4), Hex("72000000"));
    // Chunks whose data-map entries lie past the device: no block.
    const auto last = Page(71, 62, w);
    EXPECT_EQ(Slice(last.data[0], 1208 + 28, 4), Hex("FFFF0000"));
    // Reading returns the image unpatched; pages outside the table blocks are the image's.
    uint8_t* r = nullptr;
    NoRaise([&] { mgr->PageDataGetRead(64, 0, r, w.info); });
    EXPECT_EQ(r, w.Page(64, 0));
}

TEST_F(PairTable, SectorCodeAndFields)
{
    uint8_t ff[515], code[13];
    std::memset(ff, 0xFF, sizeof ff);
    ASSERT_EQ(Ecc_13B_BCH(ff, code, 515), 0);
    EXPECT_EQ(Bytes(code, code + 13), Hex("C527B4B1FFF9D5AA7BF6F98343"));
    uint8_t zero[515] = {};
    Ecc_13B_BCH(zero, code, 515);
    EXPECT_TRUE(generated_pages::AllBytes(code, 0, 13, 0));
    EXPECT_EQ(Ecc_13B_BCH(zero, code, 512), -1);
}

TEST_F(PairTable, OptionsAndSocketsThatDoNotFit)
{
    struct Row {
        uint32_t T, L, F;
        const char* text;
    };
    const Row rows[] = {
        {64, 3776, 208, "Invalid setting for \"SPWT:Table Partition Block Number\""},  // the defaults
        {64, 100, 1985, "Invalid setting for \"SPWT:Free Block Numer\""},
    };
    for (const Row& r : rows) {
        Options(r.T, r.L, 112, r.F);
        Build(183);
        EXPECT_EQ(Raised([&] { mgr->Initialize(); }).text, r.text);
    }
    // Bad blocks figures: one pair for 66/67, two for 66/69.
    Options(64, 1000, 112, 8);
    Init(183);
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    // Socket 0: 40 bad blocks in pairs push the programmed blocks' pairs past the device end.
    std::vector<uint32_t> many;
    for (uint32_t b = 100; b < 180; b += 2) many.push_back(b);
    EXPECT_FALSE(ScanFresh({{many, {}, {}, {}}}));
    EXPECT_TRUE(std::count(Log().begin(), Log().end(), "Not enough blocks in partition 1 on DUT4 \n"));
}

}  // namespace
