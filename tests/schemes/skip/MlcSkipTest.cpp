// MLC skip schemes: fixed pages of the first logical block left unprogrammed (IDs 98, 138, 176,
// 186), erased image pages left out while programming (ID 139), and the shared blank-page test.
#include <set>
#include <string>
#include <vector>

#include "SkipPlacementSupport.h"
#include "bbm/PageUtil.h"

using bbmtest::BadLists;
using skip_placement::Phys;

namespace {

class MlcSkip : public skip_placement::Skip1Test {
protected:
    // Pages of `block` that PageDataGet leaves out (all four pointers null, mode 0).
    std::set<uint32_t> LeftOut(skip_placement::Window& w, uint32_t block)
    {
        std::set<uint32_t> out;
        for (uint32_t p = 0; p < 64; ++p) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
            uint8_t* data[4] = {};
            mgr->PageDataGet(block, p, mode, data, w.info);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
            if (data[0] == nullptr) {
                for (auto* d : data) EXPECT_EQ(d, nullptr);
                out.insert(p);
            } else {
                for (auto* d : data) EXPECT_EQ(d, w.Page(block, p));
            }
        }
        return out;
    }
    // Reads never leave a page out.
    void ReadsEveryPage(skip_placement::Window& w, uint32_t block)
    {
        for (uint32_t p = 0; p < 64; ++p) {
            uint8_t* data = nullptr;
            mgr->PageDataGetRead(block, p, data, w.info);
            EXPECT_EQ(data, w.Page(block, p)) << "page " << p;
        }
    }
};

TEST(PageUtil, PageIsBlank)
{
    std::vector<uint8_t> page(2112, 0xFF);
    EXPECT_TRUE(PageIsBlank(page.data(), page.size()));
    EXPECT_TRUE(PageIsBlank(page.data(), 0));
    EXPECT_FALSE(PageIsBlank(nullptr, 0));
    for (size_t at : {size_t(0), size_t(1000), size_t(2048), size_t(2111)}) {
        page[at] = 0xFE;
        EXPECT_FALSE(PageIsBlank(page.data(), page.size())) << at;
        EXPECT_EQ(PageIsBlank(page.data(), at), true) << at;  // only the bytes asked for count
        page[at] = 0xFF;
    }
}

TEST_F(MlcSkip, FixedPagesOfLogicalBlock0AreLeftOut)
{
    struct Case {
        int id;
        std::set<uint32_t> pages;
        const char* dtor;
    };
    const std::set<uint32_t> mlc2 = {4, 5, 6, 7, 8, 9};
    const Case cases[] = {
        {98, {2, 3, 4, 5}, "BBMgr_Skip_MLC: dtor\nBadBlockMgr: dtor\n"},
        {138, mlc2, "BBMgr_Skip_MLC2: dtor\nBadBlockMgr: dtor\n"},
        {176, mlc2, "BBMgr_Skip_MLC4: dtor\nBadBlockMgr: dtor\n"},
        {186, mlc2, "BBMgr_Skip_MLC5: dtor\nBadBlockMgr: dtor\n"},
    };
    skip_placement::Window w(0, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE("ID " + std::to_string(c.id));
        for (auto op : {AlgorithmTypes::PROGRAM, AlgorithmTypes::VERIFY}) {
            rig.host.CurrentDevOpSet(op);
            Init(c.id);
            EXPECT_EQ(LeftOut(w, 0), c.pages);
            EXPECT_TRUE(LeftOut(w, 1).empty());
            EXPECT_TRUE(LeftOut(w, 2).empty());
            ReadsEveryPage(w, 0);
        }
        EXPECT_EQ(DestroyTrace(), c.dtor);
    }
    // On 128-page blocks the last two pages of block 0 are left out too.
    params.pages_per_blk = 128;
    params.dev_blocks = 1024;
    params.img_blocks = 1024;
    std::vector<uint8_t> buf(size_t(128) * skip_placement::kPageBytes, 0);
    ImagePageInfo big;
    big.beg_data_p = buf.data();
    big.end_data_p = buf.data() + buf.size() - 1;
    for (int id : {98, 138}) {
        Init(id);
        for (uint32_t p : {125u, 126u, 127u}) {
            BadBlockMgr::DATA_MODE_E mode;
            uint8_t* data[4] = {};
            mgr->PageDataGet(0, p, mode, data, big);
            EXPECT_EQ(data[0] == nullptr, p != 125) << id << " page " << p;
        }
    }
}

TEST_F(MlcSkip, PlacementAndCounts)
{
    params.img_blocks = 3000;
    for (int id : {98, 138, 176, 186, 139}) {
        SCOPED_TRACE("ID " + std::to_string(id));
        BadLists bad;
        bad[0] = {3, 4};
        bad[2] = {2040, 2041};
        InitScan(id, bad);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 1968u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 1968u);
        EXPECT_EQ(Translate(3), (Phys{5, 3, 3, 3}));
        ActiveSet(0xB);
        auto e = Raised([&] { Translate(2046); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.file.rfind("BBMgr_Skip_MLC", 0), 0u);
        ActiveSet(0xF);
        // Block 0 bad fails the socket in the framework's check.
        bad[1] = {0};
        InitScan(id, bad);
        EXPECT_EQ(Log(), std::vector<std::string>{"Block 0 is bad on Skt3"});
    }
}

TEST_F(MlcSkip, ErasedPagesAreLeftOutWhileProgramming)
{
    skip_placement::Window w(0, 2, 0xFF);
    std::fill(w.Page(0, 3), w.Page(0, 4), uint8_t(0x00));
    w.Page(1, 7)[0] = 0x12;                               // a main byte
    w.Page(1, 9)[skip_placement::kPageBytes - 1] = 0xFE;  // the last spare byte
    Init(139);
    rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
    sim::ose::DebugClear();
    std::set<uint32_t> b0 = LeftOut(w, 0);
    std::set<uint32_t> b1 = LeftOut(w, 1);
    EXPECT_EQ(b0.size(), 63u);
    EXPECT_EQ(b0.count(3), 0u);
    EXPECT_EQ(b1.size(), 62u);
    EXPECT_EQ(b1.count(7) + b1.count(9), 0u);
    const std::string dbg = sim::ose::DebugOutput();
    EXPECT_NE(dbg.find("Page Skip on Blk = 0, Page = 0\n"), std::string::npos);
    EXPECT_NE(dbg.find("Page Skip on Blk = 1, Page = 63\n"), std::string::npos);
    EXPECT_EQ(dbg.find("Page Skip on Blk = 1, Page = 7\n"), std::string::npos);

    // Any other operation, or none, gets every page.
    for (auto op : {AlgorithmTypes::VERIFY, AlgorithmTypes::READ, AlgorithmTypes::DEV_OP_NONE}) {
        rig.host.CurrentDevOpSet(op);
        EXPECT_TRUE(LeftOut(w, 0).empty()) << op;
    }
    ReadsEveryPage(w, 1);
    EXPECT_EQ(DestroyTrace(), "BBMgr_Skip_MLC3: dtor\nBadBlockMgr: dtor\n");
}

TEST_F(MlcSkip, ErasedPageTestCoversEveryByteOfA16BitPage)
{
    // 1024 + 32 words of two bytes: data in the second half of the page keeps the page in.
    params.width_bits = 16;
    params.main_words = 1024;
    params.spare_words = 32;
    std::vector<uint8_t> buf(size_t(64) * 2112, 0xFF);
    buf[2111] = 0x00;  // last byte of page 0
    ImagePageInfo win;
    win.beg_data_p = buf.data();
    win.end_data_p = buf.data() + buf.size() - 1;
    Init(139);
    rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    mgr->PageDataGet(0, 0, mode, data, win);
    EXPECT_EQ(data[0], buf.data());
    mgr->PageDataGet(0, 1, mode, data, win);
    EXPECT_EQ(data[0], nullptr);
}

TEST_F(MlcSkip, PagesOutsideTheWindowAreRefusedFirst)
{
    skip_placement::Window w(0, 1);
    for (int id : {98, 139}) {
        Init(id);
        rig.host.CurrentDevOpSet(AlgorithmTypes::PROGRAM);
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        auto e = Raised([&] { mgr->PageDataGet(1, 2, mode, data, w.info); });
        EXPECT_EQ(e.code, 40u);
        e = Raised([&] { mgr->PageDataGet(0, 64, mode, data, w.info); });
        EXPECT_EQ(e.code, 40u);
    }
}

}  // namespace
