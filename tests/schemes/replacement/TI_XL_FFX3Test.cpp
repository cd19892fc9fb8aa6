// TI X-Loader and FFX3.0 (141): the two boot areas with their padding, the file-system area's map
// header and entries, its map blocks and replacements by the top walk, and the settings refused.
#include "FlashFxMapSupport.h"

using namespace flashfx_map;

namespace {

class TiXLoader : public FlashFxTest {};

TEST_F(TiXLoader, BootAreasPaddingAndFileSystemMap)
{
    Start(141);
    EXPECT_TRUE(Logged("2nd ptn, start at blk #53, total #56 blks\n"));
    std::vector<uint32_t> off = bbmtest::Range(109, 164);
    off.insert(off.begin(), 52);
    EXPECT_EQ(OffBlocks(), off);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1970u);  // the reserve is the framework's 80 blocks
    EXPECT_FALSE(ScanFresh({{{200}, {10}, {52, 60}, {53}}}));
    EXPECT_EQ(FailedMask(), 0);
    const std::vector<std::pair<uint32_t, Phys>> want = {
        {0, {0, 0, 0, 0}},
        {9, {9, 9, 9, 9}},
        {10, {10, 11, 10, 10}},
        {51, {51, 52, 51, 51}},
        {53, {53, 53, 53, 54}},
        {60, {60, 60, 61, 61}},
        {108, {108, 108, 109, 109}},
        {200, {2045, 200, 200, 200}},
        {1968, {2046, 2046, 2046, 2046}},
    };
    for (const auto& [l, p] : want) EXPECT_EQ(Translate(l), p) << "block " << l;
    const auto pages = MapPages(0);
    // F = 2048 - 165 = 1883: A = 1839 (even ones: parity set), E = 44.
    EXPECT_EQ(LE32(pages[0].data() + 8), 0x8000072Fu);
    EXPECT_EQ(pages[0][26] | pages[0][27] << 8, 0x002C);
    EXPECT_EQ(Entry(pages[0], 2), 35u);  // 200 - 165, three ones: no parity bit
    EXPECT_EQ(Entry(pages[2], 2), FlashFxMgr::kFree);
    EXPECT_TRUE(AllBytes(pages[0].data(), kMainBytes, kPageBytes, 0xFF));
}

TEST_F(TiXLoader, TooManyBadBlocksForAnAreaFailTheSocket)
{
    Start(141,
          {{"TI Parition: 1st Image Start Block", 2}, {"TI Partition: 1st Image Code Size (blocks)", 50}});
    EXPECT_FALSE(ScanFresh({{{1}, {10, 20}, {60, 61, 300}, {53}}}));
    EXPECT_EQ(FailedMask(), 0x3);
    EXPECT_TRUE(
        Logged("There are too many bad blocks in front of Image 1 on the device need:0 blocks of padding on "
               "DUT4 \n"));
    EXPECT_TRUE(
        Logged("There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT3 \n"));
    EXPECT_FALSE(Logged(
        "There are too many bad blocks in Image 2 on the device need:56 blocks of padding on DUT2 \n"));
    EXPECT_EQ(Translate(1), (Phys{1, 1, 1, 1}));
    EXPECT_EQ(Translate(53), (Phys{53, 53, 53, 54}));
}

TEST_F(TiXLoader, SettingsThatLeaveNoRoomAreRefused)
{
    const std::vector<std::pair<Opts, const char*>> cases = {
        {{{"TI Partition: 2nd Image Start Block", 0}}, "Image 1 followed by 2 then File System"},
        {{{"TI Partition: 1st Image Code Size (blocks)", 54}},
         "Invalid setting for \"TI Partition: 1st Image Code Size (blocks)\""},
        {{{"TI Partition: 2nd Image Code Size (blocks)", 113}},
         "Invalid setting for \"TI Partition: 2nd Image Code Size (blocks)\""},
        {{{"TI Partition: FS Image Start Block", 1968}},
         "Invalid setting for \"TI Partition: FS Image Start Block\""},
        {{{"TI Partition: FS Image Start Block", 5000}},
         "Invalid setting for \"TI Partition: FS Image Start Block\""},
    };
    for (const auto& [o, text] : cases) {
        SCOPED_TRACE(text);
        Build(141);
        const Opts defaults = {{"TI Parition: 1st Image Start Block", 0},
                               {"TI Partition: 2nd Image Start Block", 53},
                               {"TI Partition: FS Image Start Block", 165},
                               {"TI Partition: 1st Image Code Size (blocks)", 52},
                               {"TI Partition: 2nd Image Code Size (blocks)", 56}};
        for (const auto& [k, v] : defaults) rig.host.OptionSet(k, v);
        for (const auto& [k, v] : o) rig.host.OptionSet(k, v);
        auto e = Raised([&] { mgr->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, text);
        EXPECT_EQ(e.file, "BBMgr_TI_XL_FFX3");
    }
}

}  // namespace
