// Qualcomm EFS schemes: "Qualcomm MSM6100 EFS style" (9), "Qualcomm MSM6280 EFS style" (56) and
// "Qualcomm MSM EFS Skip" (43): the two regions, the padding checks, the gap, and EFS blocks that
// would lie beyond the device.
#include "QmpSchemeSupport.h"

namespace qmp_scheme {
namespace {

constexpr int kEfsIds[] = {9, 56, 43};

class Efs : public Part1Test {
protected:
    void SetUp() override
    {
        Part1Test::SetUp();
        rig.host.OptionErase("EFS: Device Start block");
        rig.host.OptionErase("EFS: Image Start block");
        rig.host.OptionErase("EFS: Boot/Code Partition Size");
    }
    void Regions(uint32_t devStart, uint32_t imgStart, uint32_t bootSize)
    {
        rig.host.OptionSet("EFS: Device Start block", devStart);
        rig.host.OptionSet("EFS: Image Start block", imgStart);
        rig.host.OptionSet("EFS: Boot/Code Partition Size", bootSize);
    }
};

TEST_F(Efs, DefaultsWithoutOptions)
{
    for (int id : kEfsIds) {
        const int applies = rig.host.SectorEnableApplyCount();
        BadBlockMgr* s = Init(id);
        auto* e = dynamic_cast<BBMgr_QualcommEFSBase*>(s);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_boot_size, 900u);
        EXPECT_EQ(e->m_efs_img_start, 1023u);
        EXPECT_EQ(e->m_efs_dev_start, 1023u);
        EXPECT_EQ(e->m_efs_padding, 123u);
        EXPECT_EQ(OffBlocks(), Range(900, 1022)) << id;  // the gap, seen without an apply
        EXPECT_EQ(rig.host.SectorEnableApplyCount(), applies);
        EXPECT_FALSE(s->HasSpecialBBmark());
        EXPECT_EQ(s->NumBlocksProgGet(), 1968u);
        ReportsClear();
        EXPECT_FALSE(Scan(*s, Bad({5})));
        // A bad block in the boot/code region never moves the file system.
        // ID 43 maps the gap to the padding behind the boot/code region, up to the EFS start.
        ExpectMaps({{0, 4, {4, 6}},
                    {0, 899, {900, id == 43 ? 901u : kNone}},
                    {0, 1022, {kNone, 1023, 1024}},
                    {1, 899, {899}},
                    {1, 1022, {id == 43 ? 1022u : kNone}}},
                   std::to_string(id));
        EXPECT_TRUE(Lines().empty()) << id;
    }
}

TEST_F(Efs, PaddingAbsorbsTheBootRegionsBadBlocks)
{
    params.blk_bad_max = 130;  // this device allows 80, fewer than the default padding
    struct Case {
        int id;
        BadLists bad;
        std::vector<std::string> lines;
        std::vector<int> masks;
    };
    const std::vector<Case> cases = {
        {9,
         Bad(Range(1, 123), Range(1, 124)),
         {"There are too many bad blocks before the FS start on the device need:123 blocks of padding on "
          "DUT3 \n"},
         {0x2}},
        {43,
         Bad(Range(1, 123), Range(1, 124)),
         {"There are too many bad blocks before the FS start on the device need:123 blocks of padding on "
          "DUT3 \n"},
         {0x2}},
        {56,
         Bad(Range(1, 123), Range(1, 124)),
         {"Reserved block array too small, need:124 blocks on DUT3 \n"},
         {0x2}},
        // Bad blocks in the EFS region count against the padding only for ID 56.
        {9, Bad({}, {}, Range(1100, 1223)), {}, {}},
        {43, Bad({}, {}, Range(1100, 1223)), {}, {}},
        {56,
         Bad({}, {}, Range(1100, 1223)),
         {"Reserved block array too small, need:124 blocks on DUT2 \n"},
         {0x4}},
        // The EFS start block itself.
        {9, Bad({1023}), {"Device FS Start block is bad on DUT 4."}, {0x1}},
        {56, Bad({1023}), {}, {}},
        {43, Bad({1023}), {}, {}},
    };
    for (const auto& c : cases) {
        BadBlockMgr* s = Init(c.id);
        ReportsClear();
        EXPECT_FALSE(Scan(*s, c.bad)) << c.id;
        EXPECT_EQ(Lines(), c.lines) << c.id;
        EXPECT_EQ(FailMasks(), c.masks) << c.id;
    }
    // With 123 bad blocks the boot region still ends before the EFS start.
    Init(9);
    Scan(*mgr, Bad(Range(1, 123)));
    EXPECT_EQ(Map(0, 898, 2), (std::vector<uint32_t>{1021, 1022}));
    EXPECT_EQ(Map(0, 1023, 1), (std::vector<uint32_t>{1023}));
    // A skipped EFS start block moves the region by one on IDs 56 and 43.
    for (int id : {56, 43}) {
        Init(id);
        Scan(*mgr, Bad({1023}));
        EXPECT_EQ(Map(0, 1023, 2), (std::vector<uint32_t>{1024, 1025})) << id;
    }
}

TEST_F(Efs, NoSocketLeftStopsThePowerUp)
{
    BadBlockMgr* s = Init(9);
    BadLists bad;
    for (auto& b : bad) b = {1023};
    bool stop = false;
    NoRaise([&] { stop = Scan(*s, bad); });
    EXPECT_TRUE(stop);
    EXPECT_EQ(Map(0, 0, 1), (std::vector<uint32_t>{kNone}));  // no tables built
}

TEST_F(Efs, EfsRegionFromAnotherDeviceBlock)
{
    for (int id : kEfsIds) {
        Regions(1100, 1023, 900);
        BadBlockMgr* s = Init(id);
        Scan(*s, Bad({}, {1100}));
        ExpectMaps({{0, 1023, {1100, 1101}}, {0, 1967, {2044}}, {1, 1023, {1101}}}, std::to_string(id));
    }
}

TEST_F(Efs, GapOfTheSkipScheme)
{
    BadBlockMgr* s = Init(43);
    ReportsClear();
    Scan(*s, Bad({10, 11}));
    // The boot walk goes on through the gap until it reaches the EFS start.
    ExpectMaps({{0, 898, {900, 901}},
                {0, 900, {902}},
                {0, 1020, {1022, kNone, kNone}},
                {0, 1023, {1023}},
                {1, 900, Seq(900, 123)}},
               "ID 43");
    // The gap blocks that would reach the EFS region are kept out of the erase.
    EXPECT_EQ(OffBlocks(0), Range(1021, 1022));
    EXPECT_EQ(OffBlocks(1), Range(900, 1022));
}

TEST_F(Efs, RegionsMustFitTheDevice)
{
    struct Case {
        uint32_t dev, img, boot;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1023, 1100, 900, "Device FS start is less than the Image FS start."},
        {1023, 1023, 1100, "Invalid setting for \"EFS: Boot/Code Partition Size\""},
        {1200, 1023, 900, "Invalid setting for \"EFS: Device Start block\""},  // EFS data beyond the end
        {2049, 1023, 900, "Invalid setting for \"EFS: Device Start block\""},
    };
    for (int id : kEfsIds) {
        for (const auto& c : cases) {
            Regions(c.dev, c.img, c.boot);
            const auto e = InitRaised(id);
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, c.text) << id;
        }
    }
    // The EFS region reaching exactly the last block passes.
    Regions(1103, 1023, 900);
    Init(9);
    Scan(*mgr, {});
    EXPECT_EQ(Map(0, 1967, 1), (std::vector<uint32_t>{2047}));
}

TEST_F(Efs, BadBlocksPushingTheFileSystemPastTheDeviceFailTheSocket)
{
    for (int id : kEfsIds) {
        Regions(1100, 1023, 1023);  // no gap: the block before the EFS region is a boot block
        BadBlockMgr* s = Init(id);
        ReportsClear();
        Scan(*s, Bad(Range(1500, 1503)));
        EXPECT_EQ(Lines(), (std::vector<std::string>{"Not enough blocks in partition 1 on DUT4 \n"})) << id;
        EXPECT_EQ(FailMasks(), (std::vector<int>{0x1})) << id;
        EXPECT_EQ(Map(0, 1964, 4), (std::vector<uint32_t>{2045, 2046, 2047, kNone})) << id;
        // The engine gets a block inside the device, and that socket gets no data: the boot block
        // that stands in is never written with file-system data.
        uint32_t phys[4] = {};
        s->BlockNumTranslate(1967, phys);
        EXPECT_EQ(phys[0], Map(0, 1022, 1)[0]) << id;
        EXPECT_EQ(phys[1], 2044u) << id;
        ReportsClear();
        ImagePageInfo win = Window(1967);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        uint8_t* data[4] = {};
        s->PageDataGet(1967, 0, mode, data, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(data[0], nullptr);
        EXPECT_EQ(data[1], PageIn(0));
    }
}

TEST_F(Efs, GapBlocksStandInside)
{
    BadBlockMgr* s = Init(9);
    Scan(*s, {});
    uint32_t phys[4] = {};
    s->BlockNumTranslate(950, phys);  // a gap block: no socket has one, the gap's own entry neither
    for (uint32_t p : phys) EXPECT_EQ(p, 950u);
    ImagePageInfo none;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    uint8_t* data[4] = {};
    NoRaise([&] { s->PageDataGet(950, 0, mode, data, none); });
    for (auto* p : data) EXPECT_EQ(p, nullptr);
}

TEST_F(Efs, DestructorLines)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {9, "BBMgr_QualcommEFS: dtor\n"},
        {56, "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"},
        {43, "BBMgr_QualcommSkipEFS: dtor\n"},
    };
    for (const auto& [id, head] : cases) {
        Init(id);
        EXPECT_EQ(DtorLines(), head + kQualcommTail) << id;
    }
}

}  // namespace
}  // namespace qmp_scheme
