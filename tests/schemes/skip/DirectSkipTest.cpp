// Direct linear skip schemes (Thales, Monahans ECC, Magellan, special bad-block mark): the n-th
// good block per socket, the counts, the refusal past the device end, and the mark descriptors.
#include <string>
#include <vector>

#include "SkipPlacementSupport.h"

using bbmtest::BadLists;
using skip_placement::Phys;

namespace {

struct SchemeFile {
    int id;
    const char* file;
    const char* dtor;
};
const SchemeFile kDirect[] = {
    {23, "BBMgr_Thales_Nav_Skip", "BBMgr_Thales_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
    {192, "BBMgr_Skip_Monahans_ECC", "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n"},
    {150, "BBMgr_Magellan_Nav_Skip", "BBMgr_Magellan_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
    {60, "BBMgr_Skip_BBMark", "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n"},
};

class DirectSkip : public skip_placement::Skip1Test {
protected:
    void SetUp() override
    {
        Skip1Test::SetUp();
        rig.host.OptionSet("Bad Block Marker Offset", 12);  // mandatory for the mark scheme
    }
    std::vector<uint16_t> Descriptor(uint32_t entries)
    {
        const uint16_t* d = mgr->GetSpecialBBmark();
        EXPECT_NE(d, nullptr);
        if (d == nullptr) return {};
        return std::vector<uint16_t>(d, d + entries);
    }
    static std::vector<uint16_t> Codes(uint32_t entries,
                                       std::initializer_list<std::pair<uint32_t, uint16_t>> set)
    {
        std::vector<uint16_t> v(entries, 0);
        for (auto [i, c] : set) v[i] = c;
        return v;
    }
};

TEST_F(DirectSkip, TheNthGoodBlockOfEachSocket)
{
    struct Case {
        BadLists bad;
        uint32_t block;
        Phys want;
    };
    BadLists none;
    BadLists b34;
    b34[0] = {3, 4};
    BadLists unordered;  // the scan lists in ascending order; the lists are read in any order
    unordered[1] = {4, 9};
    BadLists b23;
    b23[3] = {2, 3};
    const Case cases[] = {
        {none, 0, {0, 0, 0, 0}}, {none, 1967, {1967, 1967, 1967, 1967}}, {b34, 2, {2, 2, 2, 2}},
        {b34, 3, {5, 3, 3, 3}},  {b34, 100, {102, 100, 100, 100}},       {unordered, 8, {8, 10, 8, 8}},
        {b23, 2, {2, 2, 2, 4}},  // the bad block at the result pulls in the next one
    };
    for (const auto& s : kDirect) {
        SCOPED_TRACE(s.file);
        for (const Case& c : cases) {
            InitScan(s.id, c.bad);
            EXPECT_EQ(Translate(c.block), c.want) << "block " << c.block;
        }
    }
}

TEST_F(DirectSkip, OutOfOrderListsPlaceAsInOrder)
{
    for (const auto& s : kDirect) {
        Init(s.id);
        mgr->NewDevicesNotify();
        for (uint32_t b : {9u, 4u, 30u, 5u}) mgr->ReportBadBlock(0x1, b);
        EXPECT_EQ(Translate(4)[0], 6u) << s.file;
        EXPECT_EQ(Translate(6)[0], 8u) << s.file;
        EXPECT_EQ(Translate(7)[0], 10u) << s.file;
    }
}

TEST_F(DirectSkip, CountsAndChecks)
{
    params.img_blocks = 3000;
    for (const auto& s : kDirect) {
        SCOPED_TRACE(s.file);
        BadLists bad;
        bad[0] = {0};
        bad[2] = {2040, 2041};
        InitScan(s.id, bad);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 1968u);
        // The framework's checks are kept.
        EXPECT_EQ(Log(), std::vector<std::string>{"Block 0 is bad on Skt4"});
        // Running out of good blocks stops the job even on a socket that takes no part.
        ActiveSet(0xB);
        auto e = Raised([&] { Translate(2046); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.file, s.file);
        EXPECT_FALSE(e.has_text);
        ActiveSet(0xF);
        EXPECT_EQ(DestroyTrace(), s.dtor);
    }
    params.img_blocks = 1000;
    Build(23);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1000u);
}

TEST_F(DirectSkip, OnlyMagellanAndBBMarkHaveADescriptor)
{
    for (int id : {23, 192}) {
        Init(id);
        EXPECT_FALSE(mgr->HasSpecialBBmark()) << id;
        EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr) << id;
    }
    for (int id : {150, 60}) {
        Init(id);
        EXPECT_TRUE(mgr->HasSpecialBBmark()) << id;
    }
}

TEST_F(DirectSkip, MagellanMarksSpareByte5Alone)
{
    Init(150);
    EXPECT_EQ(Descriptor(64), Codes(64, {{5, 3}, {63, 15}}));
    // Built once: a repeated Initialize keeps it.
    const uint16_t* first = mgr->GetSpecialBBmark();
    NoRaise([&] { mgr->Initialize(); });
    EXPECT_EQ(mgr->GetSpecialBBmark(), first);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 6u);  // four lists, the scratch table, the descriptor

    params.width_bits = 16;
    params.main_words = 1024;
    params.spare_words = 32;
    Build(150);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.file, "BBMgr_Magellan_Nav_Skip");
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
}

TEST_F(DirectSkip, BBMarkDescriptor)
{
    struct Case {
        uint32_t width;
        uint32_t offset;
        std::optional<uint32_t> masks;
        std::vector<std::pair<uint32_t, uint16_t>> codes;  // besides entry 31 = 15
    };
    const Case cases[] = {
        {8, 12, std::nullopt, {{0, 3}, {5, 3}, {12, 3}}},
        {8, 12, 2u, {{0, 3}, {5, 3}, {12, 3}}},   // masks are not used on the 8-bit bus
        {8, 31, std::nullopt, {{0, 3}, {5, 3}}},  // the end entry wins
        {8, 2, std::nullopt, {{0, 3}, {2, 3}, {5, 3}}},
        {16, 12, 0u, {{0, 1}, {5, 1}, {12, 1}}},
        {16, 12, std::nullopt, {{0, 1}, {5, 1}, {12, 1}}},
        {16, 12, 1u, {{0, 3}, {5, 3}, {12, 3}}},
        {16, 12, 2u, {{0, 5}, {5, 5}, {12, 5}}},
        {16, 12, 7u, {}},
        {16, 2, 0u, {{0, 1}, {5, 1}}},  // entries 1 to 4 are cleared after the codes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " offset " + std::to_string(c.offset));
        params.width_bits = c.width;
        params.main_words = c.width == 8 ? 2048 : 1024;
        params.spare_words = c.width == 8 ? 64 : 32;
        rig.host.OptionSet("Bad Block Marker Offset", c.offset);
        if (c.masks)
            rig.host.OptionSet("Bad Block Mark Masks", *c.masks);
        else
            rig.host.OptionErase("Bad Block Mark Masks");
        Init(60);
        auto want = Codes(32, {{31, 15}});
        for (auto [i, code] : c.codes) want[i] = code;
        EXPECT_EQ(Descriptor(32), want);
    }
}

TEST_F(DirectSkip, BBMarkRefusesAnOffsetOutsideTheDescriptorAndAMissingOne)
{
    for (uint32_t offset : {32u, 0xFFFFFFFFu}) {
        rig.host.OptionSet("Bad Block Marker Offset", offset);
        Build(60);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.file, "BBMgr_Skip_BBMark");
        EXPECT_EQ(e.text, "Invalid setting for \"Bad Block Marker Offset\"");
        EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);  // a refused set-up keeps no descriptor
    }
    rig.host.OptionErase("Bad Block Marker Offset");
    Build(60);
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.file, "BBMgr_Skip_BBMark");
    EXPECT_EQ(e.text, "Missing parameter: Bad Block Marker Offset");

    rig.host.OptionSet("Bad Block Marker Offset", 12);
    params.width_bits = 32;
    Build(60);
    e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.text, "device data width specified niether 16 nor 8!?");
}

TEST_F(DirectSkip, BBMarkDescriptorIsBuiltOnce)
{
    Init(60);
    const uint16_t* first = mgr->GetSpecialBBmark();
    rig.host.OptionSet("Bad Block Marker Offset", 20);
    NoRaise([&] { mgr->Initialize(); });
    EXPECT_EQ(mgr->GetSpecialBBmark(), first);
    EXPECT_EQ(first[12], 3u);
    EXPECT_EQ(first[20], 0u);
}

TEST_F(DirectSkip, DescriptorWithoutHostMemoryIsRefused)
{
    // Magellan builds its descriptor before the framework's lists, BBMark after them (5 buffers).
    for (auto [id, nth] : {std::pair{150, 1L}, std::pair{60, 6L}}) {
        Build(id);
        rig.host.FailAllocAfter(nth);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u) << id;
        EXPECT_EQ(e.text, "Not enough host memory for the bad block mark descriptor") << id;
        EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    }
}

TEST_F(DirectSkip, PagesAreTheImagesOwn)
{
    skip_placement::Window w(0, 2);
    for (const auto& s : kDirect) {
        Init(s.id);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        uint8_t* data[4] = {};
        mgr->PageDataGet(1, 5, mode, data, w.info);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        for (auto* p : data) EXPECT_EQ(p, w.Page(1, 5));
        EXPECT_EQ(mgr->NumWordsProgPerPageGet(1, 5), 2112u);
    }
}

}  // namespace
