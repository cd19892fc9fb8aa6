// "File System style" (ID 11): the reserve at the device's top m_blk_bad_max blocks, replacements
// counted up from its start, the list in block 0 page 0 from byte 8, the set-up lines and checks.
#include <string>

#include "ReplacementAreaSupport.h"

using namespace replacement_area;

namespace {

class FileSystemStyle : public ReplTest {
protected:
    void SetUp() override
    {
        ReplTest::SetUp();
        rig.host.JobStringSet(18, "1000");
    }
    Bytes PageZero(Window& w, int socket)
    {
        PageOut p = Page(0, 0, w);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        return Slice(p.data[size_t(socket)], 0, kPageBytes);
    }
};

TEST_F(FileSystemStyle, ReserveAtTheTopAndSetUpLines)
{
    Init(11);
    EXPECT_TRUE(Logged("No image page get.\n"));
    EXPECT_TRUE(Logged("m_usRBAStartNo=1968, m_usRBABlkAmount=80"));
    EXPECT_TRUE(Logged("m_usUBAStartNo=0"));
    EXPECT_TRUE(Logged("Max user data size = 266010624 bytes"));  // 2112 x 1968 x 64
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 1968u);
    EXPECT_TRUE(OffBlocks().empty());  // no sector switched off
    EXPECT_EQ(DestroyTrace(), "BBMgrFS: dtor\nBadBlockMgr: dtor\n");
}

TEST_F(FileSystemStyle, ReplacementsAndPageZero)
{
    Init(11);
    EXPECT_FALSE(ScanFresh({{{5, 1968, 1970}, {}, {0, 7}, {1967}}}));
    // Block 0 bad on socket index 2: the framework's check and the scheme's own, data 0.
    EXPECT_TRUE(Logged("Block 0 is bad on Skt2"));
    EXPECT_TRUE(Logged("Block 0 for map table is bad on DUT3."));
    ASSERT_EQ(rig.host.FailReports().size(), 2u);
    EXPECT_EQ(rig.host.FailReports()[1].mask, 0x04);
    EXPECT_EQ(rig.host.FailReports()[1].data, 0);

    EXPECT_EQ(Translate(5), (Phys{1969, 5, 5, 5}));
    EXPECT_EQ(Translate(7), (Phys{7, 7, 7, 7}));  // socket index 2 is failed: the block itself
    EXPECT_EQ(Translate(1967), (Phys{1967, 1967, 1967, 1968}));
    EXPECT_EQ(Translate(1000), (Phys{1000, 1000, 1000, 1000}));
    // Past the reserve's start a block lands beyond the device: refused on the served sockets.
    EXPECT_EQ(Raised([&] { Translate(1968); }).code, 40u);

    Window w = BlockZero();
    const Bytes img = Slice(w.Page(0, 0), 0, kPageBytes);
    const Bytes want0 = Hex("05 00 B1 07 B0 07 B3 07 B2 07 B4 07");
    Bytes p = PageZero(w, 0);
    EXPECT_EQ(FirstDiff(Slice(p.data(), 0, 8), Slice(img.data(), 0, 8)), "");
    EXPECT_EQ(FirstDiff(Slice(p.data(), 8, want0.size()), want0), "");
    EXPECT_TRUE(AllBytes(p.data(), 8 + want0.size(), kPageBytes, 0xFF));
    p = PageZero(w, 1);  // no bad block: the image's first 8 bytes, then 0xFF
    EXPECT_EQ(FirstDiff(Slice(p.data(), 0, 8), Slice(img.data(), 0, 8)), "");
    EXPECT_TRUE(AllBytes(p.data(), 8, kPageBytes, 0xFF));
    EXPECT_EQ(FirstDiff(Slice(PageZero(w, 2).data(), 8, 8), Hex("00 00 B0 07 07 00 B1 07")), "");
    EXPECT_EQ(FirstDiff(Slice(PageZero(w, 3).data(), 8, 6), Hex("AF 07 B0 07 FF FF")), "");
    // Other pages are the image's, for all sockets.
    PageOut o = Page(0, 1, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(o.data[0], w.Page(0, 1));
    uint8_t* read = nullptr;
    NoRaise([&] { mgr->PageDataGetRead(0, 0, read, w.info); });
    EXPECT_EQ(read, w.Page(0, 0));

    // A later scan with fewer bad blocks leaves no stale entry behind.
    EXPECT_FALSE(ScanFresh({{{5}, {}, {}, {}}}));
    p = PageZero(w, 0);
    EXPECT_EQ(FirstDiff(Slice(p.data(), 8, 4), Hex("05 00 B0 07")), "");
    EXPECT_TRUE(AllBytes(p.data(), 12, kPageBytes, 0xFF));
}

TEST_F(FileSystemStyle, SixteenBitFieldsFollowHostFlag8)
{
    SixteenBit();
    for (bool flag : {false, true}) {
        rig.host.HostFlagSet(8, flag);
        Init(11);
        EXPECT_FALSE(ScanFresh({{{5}, {}, {}, {}}}));
        Window w = BlockZero();
        EXPECT_EQ(FirstDiff(Slice(PageZero(w, 0).data(), 8, 4), Hex(flag ? "05 00 B0 07" : "00 05 07 B0")),
                  "")
            << "flag 8 " << flag;
    }
}

struct FsInitCase {
    const char* name;
    uint32_t dev, img, maxBad;
    const char* userSize;
    long failAlloc;
    uint32_t code;
    const char* text;  // null: accepted
};

class FileSystemStyleInit : public FileSystemStyle, public ::testing::WithParamInterface<FsInitCase> {};

TEST_P(FileSystemStyleInit, Checks)
{
    const FsInitCase& c = GetParam();
    params.dev_blocks = c.dev;
    params.img_blocks = c.img;
    params.blk_bad_max = c.maxBad;
    rig.host.JobStringSet(18, c.userSize);
    Build(11);
    if (c.failAlloc != 0) rig.host.FailAllocAfter(c.failAlloc);
    if (c.text == nullptr) {
        NoRaise([&] { mgr->Initialize(); });
        return;
    }
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text.substr(0, std::string(c.text).size()), c.text);
    if (c.code == 553) {
        EXPECT_EQ(e.file, "BBMgr_FS");
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystemStyle, FileSystemStyleInit,
    ::testing::Values(
        // A socket may list m_blk_bad_max blocks: 526 entries fit behind byte 8 of a 2112-byte page.
        FsInitCase{"MaxBadFitsThePage", 2048, 2048, 526, "1000", 0, 0, nullptr},
        FsInitCase{"MaxBadPastThePage", 2048, 2048, 527, "1000", 0, 553,
                   "No Enough space for the BB table\n"},
        FsInitCase{"ImageLargerThanDevice", 2048, 2049, 80, "1000", 0, 553, "Image blks exceed device blks"},
        FsInitCase{"ReserveIsTheDevice", 80, 80, 80, "1000", 0, 553, "UBA start block is in RBA area."},
        FsInitCase{"ReservePastTheDevice", 79, 79, 80, "1000", 0, 553, "RBA area exceeds device size."},
        FsInitCase{"UserDataTooLarge", 2048, 2048, 80, "266010625", 0, 41,
                   "User data image size exceeds maximum available size"},
        FsInitCase{"UserDataFits", 2048, 2048, 80, "266010624", 0, 0, nullptr},
        FsInitCase{"NoMapBuffer", 2048, 2048, 80, "1000", 6, 553, "Allocation of FS map Failed."},
        FsInitCase{"NoPageZeroBuffer", 2048, 2048, 80, "1000", 7, 553,
                   "Allocation of FS map page 0 Failed."}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
