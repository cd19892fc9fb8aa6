// The Voicemate2 schemes (IDs 51 and 65): device block per image block per socket, the management
// block byte for byte, the per-socket copies of the address tables with their moved addresses and
// ECC words, the sockets failed for image blocks that do not fit, and the option, work-space and
// image-read errors. The blocks here have two pages, so that an image of the whole device stays
// small; addresses count in the main bytes of such a block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/EccHammingSpare.h"
#include "sim/ose/OseSim.h"
#include "tests/schemes/partition/PartitionSchemeSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Devs = std::array<uint32_t, 4>;  // per DUT index
using partition_scheme::BadLists;

constexpr uint32_t kPages = 2;
constexpr uint32_t kPage = partition_scheme::kPageBytes;
constexpr uint32_t kB = kPages * kPage;  // one block as the image holds it
constexpr uint32_t kA = kPages * 2048;   // main bytes of one block: the unit of an address
constexpr uint32_t kD = 2048;
constexpr const char* kLanguage = "Voicemate2 - language cnt";

Devs All(uint32_t b)
{
    return {b, b, b, b};
}

uint32_t Ecc(uint32_t word)
{
    uint8_t b[4];
    bbm::PutBE32(b, word);
    return voicemate2::tools_calculate_ecc(b, 4);
}

class Voicemate : public partition_scheme::Part2Test {
protected:
    void SetUp() override
    {
        Part2Test::SetUp();
        params.pages_per_blk = kPages;
        image.assign(size_t(kD) * kB, 0xFF);
    }
    void Word(uint32_t block, uint32_t at, uint32_t v) { bbm::PutBE32(&image[size_t(block) * kB + at], v); }
    // The scheme of `id` for an image of `blocks` blocks (the device's by default), initialised.
    BadBlockMgr* Start(uint32_t id, uint32_t languages = 4)
    {
        if (id == 65) rig.host.OptionSet(kLanguage, languages);
        rig.host.ImageSet(image);
        return MakeInit(id);
    }
    Devs Dev(uint32_t block)
    {
        uint32_t p[4] = {};
        NoRaise([&] { mgr->BlockNumTranslate(block, p); });
        return {p[0], p[1], p[2], p[3]};
    }
    // The page DUT d gets for page p of image block b (null: left out on that socket).
    const uint8_t* PageFor(uint32_t b, uint32_t p, int d)
    {
        ImagePageInfo w = rig.host.ImageWindow(b, 1, kB);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        NoRaise([&] { mgr->PageDataGet(b, p, mode, data, w); });
        return mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? data[0] : data[d];
    }
    // The word at byte `at` of image block b as DUT d's device gets it.
    uint32_t DevWord(uint32_t b, uint32_t at, int d)
    {
        const uint8_t* p = PageFor(b, at / kPage, d);
        EXPECT_NE(p, nullptr) << "block " << b << " byte " << at << " DUT " << d;
        return p == nullptr ? 0 : bbm::GetBE32(p + at % kPage);
    }
    uint32_t ImageWord(uint32_t b, uint32_t at) const { return bbm::GetBE32(&image[size_t(b) * kB + at]); }
    // The engine's reports with the blocks in the order given, then the checks.
    bool ScanInOrder(const std::vector<std::pair<uint16_t, uint32_t>>& reports)
    {
        bool stop = false;
        NoRaise([&] {
            mgr->NewDevicesNotify();
            for (auto [mask, b] : reports) mgr->ReportBadBlock(mask, b);
            mgr->ReportBackBadBlock(nullptr);
            mgr->PostBadBlockInfo();
            stop = mgr->BadBlocksReadNotify();
        });
        return stop;
    }
    bool ScanLists(const BadLists& bad)
    {
        bool stop = false;
        NoRaise([&] { stop = partition_scheme::Scan(*mgr, bad); });
        return stop;
    }

    Bytes image;
};

// ---- device block per image block ----

struct Row {
    uint32_t block;
    Devs dev;
};
struct TranslationCase {
    const char* what;
    uint32_t id;
    BadLists bad;
    std::vector<Row> rows;
};

TEST_F(Voicemate, DeviceBlockPerImageBlockAndSocket)
{
    // ID 51 on 2048 blocks: groups at 524, 922 and 1320, the last stretch from 1718.
    // ID 65 with four languages: groups at 456, 854, 1252 and 1650.
    const TranslationCase cases[] = {
        {"51 without bad blocks",
         51,
         {},
         {{0, All(0)},       {1, All(1)},       {64, All(64)},    {65, All(65)},   {78, All(78)},
          {79, All(79)},     {81, All(81)},     {82, All(192)},   {150, All(192)}, {191, All(192)},
          {192, All(192)},   {193, All(193)},   {448, All(448)},  {449, All(449)}, {512, All(512)},
          {513, All(513)},   {523, All(523)},   {524, All(524)},  {527, All(527)}, {528, All(528)},
          {591, All(591)},   {592, All(592)},   {921, All(921)},  {922, All(922)}, {1320, All(1320)},
          {1717, All(1717)}, {1718, All(1718)}, {2047, All(2047)}}},
        {"51: bad 66 moves the regions, bad 10 caps 1-64, bad 534 shifts the group's run up to its cap, "
         "bad 2000 caps the last stretch at the device's last block",
         51,
         {{{66}, {10}, {534}, {2000}}},
         {{10, {10, 11, 10, 10}},
          {63, {63, 64, 63, 63}},
          {64, All(64)},
          {65, {67, 65, 65, 65}},
          {66, {68, 66, 66, 66}},
          {78, {80, 78, 78, 78}},
          {79, {81, 79, 79, 79}},
          {81, {83, 81, 81, 81}},
          {82, All(192)},
          {533, All(533)},
          {534, {534, 534, 535, 534}},
          {590, {590, 590, 591, 590}},
          {591, All(591)},
          {592, All(592)},
          {1999, All(1999)},
          {2000, {2000, 2000, 2000, 2001}},
          {2047, All(2047)}}},
        {"51: bad blocks in a group's regions",
         51,
         {{{524}, {527}, {923}, {}}},
         {{524, {525, 524, 524, 524}},
          {525, {526, 525, 525, 525}},
          {526, {527, 528, 526, 526}},
          {527, {528, 529, 527, 527}},
          {528, {529, 530, 528, 528}},
          {922, {922, 922, 924, 922}},
          {925, {925, 925, 927, 925}},
          {926, {926, 926, 928, 926}}}},
        {"65 without bad blocks",
         65,
         {},
         {{0, All(0)},     {64, All(64)},   {65, All(65)},     {66, All(66)},    {79, All(79)},
          {80, All(80)},   {83, All(83)},   {84, All(84)},     {87, All(87)},    {88, All(128)},
          {100, All(128)}, {128, All(128)}, {129, All(129)},   {384, All(384)},  {385, All(385)},
          {448, All(448)}, {449, All(449)}, {455, All(455)},   {456, All(456)},  {524, All(524)},
          {853, All(853)}, {854, All(854)}, {1650, All(1650)}, {2047, All(2047)}}},
        {"65: bad 65 moves R and the rest, bad 81 moves U and V, bad 130 caps 129-384, bad 460 shifts "
         "the first group's run",
         65,
         {{{65}, {81}, {130}, {460}}},
         {{65, {66, 65, 65, 65}},
          {66, {67, 66, 66, 66}},
          {79, {80, 79, 79, 79}},
          {80, {81, 82, 80, 80}},
          {83, {84, 85, 83, 83}},
          {84, {85, 86, 84, 84}},
          {87, {88, 89, 87, 87}},
          {88, All(128)},
          {130, {130, 130, 131, 130}},
          {383, {383, 383, 384, 383}},
          {384, All(384)},
          {459, All(459)},
          {460, {460, 460, 460, 461}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.id);
        ASSERT_FALSE(ScanLists(c.bad));
        for (const Row& r : c.rows) EXPECT_EQ(Dev(r.block), r.dev) << "image block " << r.block;
        EXPECT_EQ(mgr->NumBlocksProgGet(), kD);
        EXPECT_EQ(mgr->NumBlocksReadGet(), kD);
    }
}

// ---- the management block ----

// What the management page of a socket holds: entries (n, block), the ECC words over both halves
// computed with their bytes at 0xFF, the bad list from byte 256, 0xFF elsewhere.
Bytes ManagementPage(const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                     const std::vector<uint32_t>& bad)
{
    Bytes p(kPage, 0xFF);
    std::memcpy(p.data(), "Voicemate2", 10);
    for (auto [n, b] : entries) bbm::PutBE32(&p[n < 100 ? 10 + 4 * n : 128 + 4 * (n - 100)], b * kA);
    bbm::PutBE32(&p[124], voicemate2::tools_calculate_ecc(p.data(), 128));
    bbm::PutBE32(&p[252], voicemate2::tools_calculate_ecc(p.data() + 128, 128));
    for (size_t k = 0; k < bad.size(); ++k) bbm::PutBE32(&p[256 + 4 * k], bad[k] * kA);
    return p;
}

// Entries 100 to 99 + 6 groups of the groups from g0 with their regions x, y.
void GroupEntries(std::vector<std::pair<uint32_t, uint32_t>>& e, uint32_t m, uint32_t g, uint32_t x,
                  uint32_t y, uint32_t after68)
{
    const uint32_t v[6] = {x, y, g + 68, after68, after68 + 1, g + 398};
    for (uint32_t i = 0; i < 6; ++i) e.push_back({100 + 6 * m + i, v[i]});
}

void ExpectPage(const uint8_t* got, const Bytes& want, const std::string& what)
{
    ASSERT_NE(got, nullptr) << what;
    for (uint32_t i = 0; i < kPage; ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << what << ": byte " << i << " is 0x" << std::hex << int(got[i]) << ", expected 0x"
                          << int(want[i]);
            return;
        }
}

TEST_F(Voicemate, ManagementBlockOfId51)
{
    for (uint32_t b : {0u, 65u}) image[size_t(b) * kB + 300] = 0x11;  // image data under both pages
    Start(51);
    // DUT 1 reports 534, 10 and 66 in this order; the list keeps it.
    ASSERT_FALSE(ScanInOrder({{0x2, 534}, {0x2, 10}, {0x2, 66}}));
    std::vector<std::pair<uint32_t, uint32_t>> none = {{0, 1},    {1, 65},   {16, 79},   {17, 82},
                                                       {18, 82},  {19, 193}, {20, 193},  {21, 449},
                                                       {22, 449}, {23, 513}, {24, 1718}, {25, 2048}};
    std::vector<std::pair<uint32_t, uint32_t>> moved = none;
    for (uint32_t k = 0; k < 7; ++k) {
        none.push_back({2 + 2 * k, 65 + 2 * k});
        none.push_back({3 + 2 * k, 67 + 2 * k});
        moved.push_back({2 + 2 * k, 67 + 2 * k});  // bad 66: R_0 = 67, T = 81
        moved.push_back({3 + 2 * k, 69 + 2 * k});
    }
    for (auto& [n, b] : moved)
        if (n >= 16 && n <= 18) b = n == 16 ? 81 : 84;
    for (uint32_t m = 0; m < 3; ++m) {
        const uint32_t g = 524 + 398 * m;
        GroupEntries(none, m, g, g, g + 2, g + 68);
        GroupEntries(moved, m, g, g, g + 2, g + 68);
    }
    const Bytes want0 = ManagementPage(none, {});
    // The Part's values: entry 2 is block 65's address, entry 17 block 82's.
    EXPECT_EQ(bbm::GetBE32(&want0[18]), 65 * kA);
    EXPECT_EQ(bbm::GetBE32(&want0[78]), 82 * kA);
    const Bytes want1 = ManagementPage(moved, {534, 10, 66});
    for (uint32_t b : {0u, 65u}) {
        ExpectPage(PageFor(b, 0, 0), want0, "DUT 0, block " + std::to_string(b));
        ExpectPage(PageFor(b, 0, 1), want1, "DUT 1, block " + std::to_string(b));
        ExpectPage(PageFor(b, 0, 2), want0, "DUT 2, block " + std::to_string(b));
        // The rest of the block is the image's.
        EXPECT_EQ(std::memcmp(PageFor(b, 1, 1), &image[size_t(b) * kB + kPage], kPage), 0);
    }
    // Image block 65 is programmed even when the job leaves it out.
    EXPECT_TRUE(rig.host.SectorEnableGet(1, 65));
}

TEST_F(Voicemate, ManagementBlockOfId65)
{
    Start(65);
    ASSERT_FALSE(ScanLists({{{}, {81}, {}, {}}}));
    auto entries = [](uint32_t u, uint32_t v) {
        std::vector<std::pair<uint32_t, uint32_t>> e = {
            {0, 1},      {1, 65},   {2, 65},   {17, u},   {18, u + 4}, {19, v},  {20, v + 4},
            {21, v + 4}, {22, 129}, {23, 129}, {24, 385}, {25, 385},   {26, 449}};
        for (uint32_t k = 0; k < 7; ++k) {
            e.push_back({3 + 2 * k, 66 + 2 * k});
            e.push_back({4 + 2 * k, 68 + 2 * k});
        }
        for (uint32_t m = 0; m < 4; ++m) {
            const uint32_t g = 456 + 398 * m;
            GroupEntries(e, m, g, g, g + 2, g + 68);
        }
        return e;
    };
    const Bytes want0 = ManagementPage(entries(80, 84), {});
    // The Part's values: entry 18 is block 84's address, entries 20 and 21 block 88's.
    EXPECT_EQ(bbm::GetBE32(&want0[82]), 84 * kA);
    EXPECT_EQ(bbm::GetBE32(&want0[90]), 88 * kA);
    EXPECT_EQ(bbm::GetBE32(&want0[94]), 88 * kA);
    ExpectPage(PageFor(0, 0, 0), want0, "DUT 0");
    ExpectPage(PageFor(65, 0, 1), ManagementPage(entries(82, 86), {81}), "DUT 1");
}

// ---- the address tables ----

TEST_F(Voicemate, GroupAndTableAddressesFollowEachSocketsBlocks)
{
    const uint32_t g = 524;
    // Group 0's first block: an address into block 534 (moves on DUT 2), a word 0xFFFFFFFF, a word
    // past the device, an address into block 10 (moves on DUT 1) and one in page 1's spare bytes
    // into block 66 (DUT 0 has its region blocks two further on).
    Word(g, 0, 534 * kA + 0x123);
    Word(g, 8, kD * kA);
    Word(g, 12, 10 * kA);
    Word(g, kPage + 2052, 66 * kA + 4);
    // Their ECC words as the image has them.
    for (uint32_t at : {0u, 4u, 8u, 12u, kPage + 2052}) Word(g + 2, at, 0x5A5A5A5A);
    // The second block's ECC words go to the fourth, block 68's to block 69.
    Word(g + 1, 40, 600 * kA);
    Word(g + 68, 4, 2000 * kA + 9);
    Word(g + 69, 4, 0x01020304);
    // Image block 79: every address points at T + 2 (81 without bad blocks).
    Word(79, 0, 81 * kA + 8);
    Word(79, 100, 5 * kA);
    Word(79, 104, 0x10000000u * 2);
    Word(80, 0, 0x01020304);
    Start(51);
    const BadLists bad = {{{66}, {10}, {534}, {2000}}};
    ASSERT_FALSE(ScanLists(bad));

    struct Expect {
        uint32_t block, at;
        Devs word;
    };
    const uint32_t v0 = 534 * kA + 0x123, v3 = 66 * kA + 4, v68 = 2000 * kA + 9, t0 = 81 * kA + 8;
    const Expect words[] = {
        {g, 0, {v0, v0, v0 + kA, v0}},
        {g + 2, 0, {0x5A5A5A5A, 0x5A5A5A5A, Ecc(v0 + kA), 0x5A5A5A5A}},
        {g, 4, All(0xFFFFFFFF)},
        {g + 2, 4, All(0x5A5A5A5A)},
        {g, 8, All(kD * kA)},
        {g + 2, 8, All(0x5A5A5A5A)},
        {g, 12, {10 * kA, 11 * kA, 10 * kA, 10 * kA}},
        {g + 2, 12, {0x5A5A5A5A, Ecc(11 * kA), 0x5A5A5A5A, 0x5A5A5A5A}},
        {g, kPage + 2052, {v3 + 2 * kA, v3, v3, v3}},
        {g + 2, kPage + 2052, {Ecc(v3 + 2 * kA), 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A}},
        {g + 1, 40, All(600 * kA)},
        {g + 3, 40, All(0xFFFFFFFF)},
        {g + 68, 4, {v68, v68, v68, v68 + kA}},
        {g + 69, 4, {0x01020304, 0x01020304, 0x01020304, Ecc(v68 + kA)}},
        // T = 81 on DUT 0, 79 elsewhere.
        {79, 0, {t0 + 2 * kA, t0, t0, t0}},
        {80, 0, {Ecc(t0 + 2 * kA), 0x01020304, 0x01020304, 0x01020304}},
        {79, 100, {5 * kA + 78 * kA, 5 * kA + 76 * kA, 5 * kA + 76 * kA, 5 * kA + 76 * kA}},
        {80, 100, {Ecc(83 * kA), Ecc(81 * kA), Ecc(81 * kA), Ecc(81 * kA)}},
        {79, 104, All(0x20000000)},
        {80, 104, All(0xFFFFFFFF)},
    };
    for (const Expect& e : words)
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(DevWord(e.block, e.at, d), e.word[d])
                << "block " << e.block << " byte " << e.at << " DUT " << d;
    // Every other byte of the copies is the image's.
    for (uint32_t b : {g, g + 1, g + 2, g + 3, g + 68, g + 69, 79u, 80u})
        for (uint32_t p = 0; p < kPages; ++p)
            for (uint32_t i = 0; i < kPage; i += 4) {
                bool listed = false;
                for (const Expect& e : words) listed = listed || (e.block == b && e.at == p * kPage + i);
                if (listed) continue;
                for (int d = 0; d < 4; ++d)
                    ASSERT_EQ(bbm::GetBE32(PageFor(b, p, d) + i), ImageWord(b, p * kPage + i))
                        << "block " << b << " byte " << p * kPage + i << " DUT " << d;
            }

    // A second device set starts again from the image's blocks.
    ASSERT_FALSE(ScanLists({{{}, {}, {}, {534}}}));
    EXPECT_EQ(DevWord(g, 0, 2), v0);
    EXPECT_EQ(DevWord(g + 2, 0, 2), 0x5A5A5A5Au);
    EXPECT_EQ(DevWord(g, 0, 3), v0 + kA);
    EXPECT_EQ(DevWord(79, 0, 0), t0);
    EXPECT_EQ(DevWord(80, 0, 0), 0x01020304u);
}

TEST_F(Voicemate, Id65TablesPointAtUAndVAndEveryGroupIsPatched)
{
    Word(80, 0, 82 * kA);  // U + 2 without bad blocks
    Word(84, 0, 86 * kA);  // V + 2
    Word(84, kPage, 3 * kA);
    const uint32_t last = 456 + 3 * 398;
    Word(last + 68, 0, 1999 * kA);
    Start(65);
    ASSERT_FALSE(ScanLists({{{}, {81}, {}, {1800}}}));
    const Devs t80 = {82 * kA, 84 * kA, 82 * kA, 82 * kA}, t84 = {86 * kA, 88 * kA, 86 * kA, 86 * kA};
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(DevWord(80, 0, d), t80[d]) << d;
        EXPECT_EQ(DevWord(81, 0, d), d == 1 ? Ecc(84 * kA) : 0xFFFFFFFF) << d;
        EXPECT_EQ(DevWord(84, 0, d), t84[d]) << d;
        EXPECT_EQ(DevWord(85, 0, d), d == 1 ? Ecc(88 * kA) : 0xFFFFFFFF) << d;
        EXPECT_EQ(DevWord(84, kPage, d), t84[d]) << d;
        EXPECT_EQ(DevWord(last + 68, 0, d), d == 3 ? 2000 * kA : 1999 * kA) << d;
        EXPECT_EQ(DevWord(last + 69, 0, d), d == 3 ? Ecc(2000 * kA) : 0xFFFFFFFF) << d;
    }
}

// ---- image blocks that do not fit ----

struct MisfitCase {
    const char* what;
    uint32_t id;
    BadLists bad;
    std::function<void(Bytes&)> data;  // image content
    uint16_t active;
    std::vector<std::string> lines;  // the scheme's lines, in order
    std::vector<uint8_t> reports;    // failure report masks, in order (operation 6, address 0, data 1)
};

std::vector<uint32_t> Every2nd(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> v;
    for (uint32_t b = first; b <= last; b += 2) v.push_back(b);
    return v;
}

void Put(Bytes& img, uint32_t block, uint32_t at, uint8_t v)
{
    img[size_t(block) * kB + at] = v;
}

TEST_F(Voicemate, ImageBlocksThatDoNotFitFailTheirSocket)
{
    const MisfitCase cases[] = {
        {"a capped block with a blank tail", 51, {{{}, {10}, {}, {}}}, [](Bytes&) {}, 0xF, {}, {}},
        {"a capped block with data",
         51,
         {{{}, {10}, {}, {}}},
         [](Bytes& i) { Put(i, 64, kPage + 5, 0x00); },
         0xF,
         {"Image block 64 does not fit its region on SKT 3 \n"},
         {0x2}},
        {"data under the fixed block's other image blocks, inactive sockets left alone",
         51,
         {},
         [](Bytes& i) {
             Put(i, 100, 0, 0x00);
             Put(i, 150, 0, 0x00);
         },
         0x5,
         {"Image block 100 does not fit its region on SKT 4 \n",
          "Image block 100 does not fit its region on SKT 2 \n"},
         {0x1, 0x4}},
        {"the fixed block's own image block", 51, {}, [](Bytes& i) { Put(i, 192, 0, 0x00); }, 0xF, {}, {}},
        {"regions past block 192",
         51,
         {{{}, {}, {}, Every2nd(66, 190)}},
         [](Bytes&) {},
         0xF,
         {"Image block 66 does not fit its region on SKT 1 \n"},
         {0x8}},
        {"a group's second region past its run",
         51,
         {{Every2nd(527, 591), {}, {}, {}}},
         [](Bytes&) {},
         0xF,
         {"Image block 526 does not fit its region on SKT 4 \n"},
         {0x1}},
        {"a socket the framework failed is not failed again",
         51,
         {{{}, {}, {0}, {}}},
         [](Bytes& i) { Put(i, 100, 0, 0x00); },
         0xF,
         {"Block 0 is bad on Skt2", "Image block 100 does not fit its region on SKT 4 \n",
          "Image block 100 does not fit its region on SKT 3 \n",
          "Image block 100 does not fit its region on SKT 1 \n"},
         {0x4, 0x1, 0x2, 0x8}},
        {"65: data under block 128's other image blocks",
         65,
         {},
         [](Bytes& i) { Put(i, 88, 3, 0x00); },
         0x1,
         {"Image block 88 does not fit its region on SKT 4 \n"},
         {0x1}},
        {"65: a capped group block with data",
         65,
         {{{}, {}, {462}, {}}},
         [](Bytes& i) { Put(i, 456 + 67, 0, 0x00); },
         0xF,
         {"Image block 523 does not fit its region on SKT 2 \n"},
         {0x4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        image.assign(size_t(kD) * kB, 0xFF);
        c.data(image);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SocketStatusInit(SKT_ENABLE);  // the sockets an earlier case failed
        ActiveSet(c.active);
        Start(c.id);
        ScanLists(c.bad);
        std::vector<std::string> lines;
        for (const auto& l : Log())
            if (l.find("does not fit") != std::string::npos || l.find("is bad on") != std::string::npos)
                lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        std::vector<uint8_t> masks;
        for (const auto& r : rig.host.FailReports()) {
            masks.push_back(r.mask);
            EXPECT_EQ(int(r.op), 6);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
        }
        EXPECT_EQ(masks, c.reports);
    }
}

TEST_F(Voicemate, CappedBlocksGetNoDataOnTheirSocket)
{
    Start(51);
    ASSERT_FALSE(ScanLists({{{}, {10}, {}, {}}}));
    EXPECT_NE(PageFor(64, 0, 0), nullptr);
    EXPECT_EQ(PageFor(64, 0, 1), nullptr);
    EXPECT_EQ(PageFor(64, 1, 1), nullptr);
    EXPECT_NE(PageFor(63, 0, 1), nullptr) << "image block 63 writes device block 64";
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(PageFor(100, 0, d), nullptr) << d;
        EXPECT_NE(PageFor(192, 0, d), nullptr) << d;
    }
}

// ---- options, work space, geometry, image and host memory ----

struct ErrorCase {
    const char* what;
    uint32_t id;
    std::function<void()> setup;
    uint32_t code;
    const char* text;
};

TEST_F(Voicemate, SetUpErrors)
{
    // Room for 100 blocks (ID 51) and 140 (ID 65 with four languages).
    const ErrorCase cases[] = {
        {"51: work space one byte short", 51, [this] { rig.host.WorkSpaceSizeSet(100 * kB - 1); }, 545,
         "Work Space not large enough, check Database !!!"},
        {"65: work space one byte short", 65, [this] { rig.host.WorkSpaceSizeSet(140 * kB - 1); }, 545,
         "Work Space not large enough, check Database !!!"},
        {"65: the option is read before the work space", 65,
         [this] {
             rig.host.WorkSpaceSizeSet(0);
             rig.host.OptionSet(kLanguage, 3);
         },
         553, "Parameter out of range: Voicemate2 - language cnt "},
        {"65: six languages", 65, [this] { rig.host.OptionSet(kLanguage, 6); }, 553,
         "Parameter out of range: Voicemate2 - language cnt "},
        {"65: five languages leave no room below the groups on 2048 blocks", 65,
         [this] { rig.host.OptionSet(kLanguage, 5); }, 553,
         "Parameter out of range: Voicemate2 - language cnt "},
        {"65: no language count", 65, [this] { rig.host.OptionErase(kLanguage); }, 553,
         "Missing parameter: Voicemate2 - language cnt"},
        {"51: 2036 blocks", 51, [this] { params.dev_blocks = params.img_blocks = 2036; }, 553,
         "Not supported NAND GEOMETRY "},
        {"51: image ends inside the third group's blocks", 51,
         [this] { rig.host.ImageSet(Bytes(size_t(1320 + 69) * kB + 5, 0xFF)); }, 552, "ImageBufGet Failed"},
        {"65: image ends before block 85", 65, [this] { rig.host.ImageSet(Bytes(size_t(85) * kB, 0xFF)); },
         552, "ImageBufGet Failed"},
        {"51: no host memory for the management blocks", 51, [this] { rig.host.FailAllocAfter(2); }, 553,
         "Not enough host memory for the management blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        params = bbmtest::DeviceParams(&rig.host);
        params.pages_per_blk = kPages;
        rig.host.WorkSpaceSizeSet(1u << 20);
        rig.host.OptionSet(kLanguage, 4);
        rig.host.ImageSet(image);
        c.setup();
        Make(c.id);
        ASSERT_NE(mgr, nullptr);
        const auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
        rig.host.FailAllocAfter(0);
        Destroy();
    }
}

TEST_F(Voicemate, SmallestDevicesThatHoldTheLayouts)
{
    // ID 51 on 2037 blocks: the stretch from 513 ends at 512, the groups start at 513.
    params.dev_blocks = params.img_blocks = 2037;
    image.assign(size_t(2037) * kB, 0xFF);
    Start(51);
    ASSERT_FALSE(ScanLists({}));
    EXPECT_EQ(Dev(512), All(512));
    EXPECT_EQ(Dev(513), All(513));
    EXPECT_EQ(Dev(2036), All(2036));

    // ID 65 with five languages on 2439 blocks: the groups start at 449 and need 170 blocks of
    // work space.
    params.dev_blocks = params.img_blocks = 2439;
    image.assign(size_t(2439) * kB, 0xFF);
    Word(449 + 4 * 398, 0, 2438 * kA);
    rig.host.WorkSpaceSizeSet(170 * kB - 1);
    rig.host.OptionSet(kLanguage, 5);
    rig.host.ImageSet(image);
    Make(65);
    EXPECT_EQ(Raised([&] { mgr->Initialize(); }).code, 545u);
    rig.host.WorkSpaceSizeSet(170 * kB);
    Start(65, 5);
    ASSERT_FALSE(ScanLists({{{}, {2000}, {}, {}}}));
    EXPECT_EQ(Dev(448), All(448));
    EXPECT_EQ(Dev(449), All(449));
    EXPECT_EQ(Dev(449 + 4 * 398), All(449 + 4 * 398));
    EXPECT_EQ(Dev(2438), All(2438));
    EXPECT_EQ(bbm::GetBE32(PageFor(0, 0, 0) + 128 + 4 * 24), (449 + 4 * 398) * kA) << "entry 124: X_4";
    EXPECT_EQ(DevWord(449 + 4 * 398, 0, 1), 2438 * kA) << "a capped block keeps its address";
}

TEST_F(Voicemate, DestructorsNameTheirClass)
{
    for (auto [id, line] : {std::pair{51u, "BBMgr_Voicemate2: dtor\nBBMgr_Skip: dtor\n"},
                            std::pair{65u, "BBMgr_Voicemate2_1: dtor\nBBMgr_Skip: dtor\n"}}) {
        Start(id);
        sim::ose::DebugClear();
        Destroy();
        EXPECT_NE(sim::ose::DebugOutput().find(line), std::string::npos) << id;
    }
}

}  // namespace
