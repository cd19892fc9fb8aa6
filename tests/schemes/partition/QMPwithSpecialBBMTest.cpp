// "QMP with Special BB Mark" (219): the reference partition scheme whose factory marks lie in the
// main area; the scheme's side of the engine's page-check scan (pages, compare buffers, results,
// the per-block table) and its options.
#include "QmpSchemeSupport.h"

namespace qmp_scheme {
namespace {

class MainAreaMark : public Part1Test {
protected:
    void SetUp() override
    {
        Part1Test::SetUp();
        for (const char* k : {"BBM location Page within Block", "BBM location Pages",
                              "BBM location in Main Area", "BBM bytes in Main Area"})
            rig.host.OptionErase(k);
        QmpKeys({{0, 99, 90}});
    }
    // Mask entries that are not 0xFFFF, as {index, mask}; expected values must stay 0xFFFF.
    std::vector<std::pair<uint32_t, uint16_t>> Query(int index, int block, int& page)
    {
        std::vector<uint16_t> expect(params.main_words, 0x1234), mask(params.main_words, 0x1234);
        EXPECT_EQ(mgr->BB_MarkQueryPage(index, block, page, expect.data(), mask.data()), 1);
        std::vector<std::pair<uint32_t, uint16_t>> v;
        for (uint32_t i = 0; i < params.main_words; ++i) {
            EXPECT_EQ(expect[i], 0xFFFF) << i;
            if (mask[i] != 0xFFFF) v.push_back({i, mask[i]});
        }
        return v;
    }
    std::vector<std::string> MarkLines() const
    {
        std::vector<std::string> v;
        bool on = false;
        for (const auto& l : Log()) {
            if (l.rfind("If use the BBM", 0) == 0) on = true;
            if (on) v.push_back(l);
        }
        return v;
    }
};

using Masks = std::vector<std::pair<uint32_t, uint16_t>>;

TEST_F(MainAreaMark, OptionsChooseThePagesAndBytes)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, uint32_t>> options;
        uint32_t main, width;
        int firstPage, pages;
        Masks masks;
        std::string posLine, pageLine;
    };
    const std::vector<Case> cases = {
        {"defaults",
         {},
         2048,
         8,
         0,
         2,
         {{0, 0xFF00}},
         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
         "In page #0 to #1, (0 based) of each block\n"},
        {"all four",
         {{"BBM location Page within Block", 10},
          {"BBM location Pages", 3},
          {"BBM location in Main Area", 100},
          {"BBM bytes in Main Area", 4}},
         2048,
         8,
         10,
         3,
         {{100, 0xFF00}, {101, 0xFF00}, {102, 0xFF00}, {103, 0xFF00}},
         "BB location in Main Area: #100(byte or word, depends on device, 0 based), takes #4 bytes\n",
         "In page #10 to #12, (0 based) of each block\n"},
        {"out of range values keep the defaults",
         {{"BBM location Page within Block", 64},
          {"BBM location Pages", 65},
          {"BBM location in Main Area", 2048},
          {"BBM bytes in Main Area", 2049}},
         2048,
         8,
         0,
         2,
         {{0, 0xFF00}},
         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
         "In page #0 to #1, (0 based) of each block\n"},
        {"each test uses the values accepted before it",
         {{"BBM location Page within Block", 60},
          {"BBM location Pages", 5},
          {"BBM location in Main Area", 2040},
          {"BBM bytes in Main Area", 9}},
         2048,
         8,
         60,
         2,
         {{2040, 0xFF00}},
         "BB location in Main Area: #2040(byte or word, depends on device, 0 based), takes #1 bytes\n",
         "In page #60 to #61, (0 based) of each block\n"},
        {"16-bit bus, odd byte count",
         {{"BBM location in Main Area", 4}, {"BBM bytes in Main Area", 3}},
         1024,
         16,
         0,
         2,
         {{4, 0x0000}, {5, 0xFF00}},
         "BB location in Main Area: #4(byte or word, depends on device, 0 based), takes #3 bytes\n",
         "In page #0 to #1, (0 based) of each block\n"},
        {"16-bit bus defaults",
         {},
         1024,
         16,
         0,
         2,
         {{0, 0x0000}},
         "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
         "In page #0 to #1, (0 based) of each block\n"},
    };
    for (const auto& c : cases) {
        params.main_words = c.main;
        params.spare_words = c.main / 32;
        params.width_bits = c.width;
        for (const char* k : {"BBM location Page within Block", "BBM location Pages",
                              "BBM location in Main Area", "BBM bytes in Main Area"})
            rig.host.OptionErase(k);
        for (auto [k, v] : c.options) rig.host.OptionSet(k, v);
        rig.host.EventLogClear();
        Init(219);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->BB_QueryStyle(), int(BadBlockMgr::BBMARK_PAGECHECK));
        EXPECT_EQ(mgr->BB_MarkGetNumPages(7), c.pages) << c.what;
        for (int index = 0; index < c.pages; ++index) {
            int page = -1;
            EXPECT_EQ(Query(index, 7, page), c.masks) << c.what;
            EXPECT_EQ(page, c.firstPage + index) << c.what;
        }
        EXPECT_EQ(MarkLines(), (std::vector<std::string>{"If use the BBM specified BBM detection, then:\n",
                                                         c.posLine, c.pageLine, std::string(46, '-') + "\n"}))
            << c.what;
    }
}

TEST_F(MainAreaMark, ResultsMarkSocketsPerBlock)
{
    Init(219);
    std::vector<uint8_t> table(2048, 0xEE);
    EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
    EXPECT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
    EXPECT_EQ(table, std::vector<uint8_t>(2048, 0));

    std::vector<uint16_t> result(2048, 0);
    result[1] = 0x0F;  // outside the mark (byte 0): ignored
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 12, result.data()), 0);
    result[0] = 0x04;  // socket index 2 differs at the mark
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 12, result.data()), 0x4);
    result[0] = 0x31;  // bits above the four sockets are dropped
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(1, 12, result.data()), 0x1);
    EXPECT_TRUE(mgr->BB_GetBadBlockInfo(table.data()));
    EXPECT_EQ(table[12], 0x5);  // the pages of a block accumulate
    EXPECT_EQ(table[11], 0);
    // A new scan starts from a clean table.
    mgr->BB_InitialHandleBBMark();
    mgr->BB_GetBadBlockInfo(table.data());
    EXPECT_EQ(table[12], 0);
    // A block outside the device is refused, not written.
    EXPECT_EQ(Raised([&] { mgr->BB_MarkAnalyzePageResult(0, 2048, result.data()); }).code, 32u);
    EXPECT_EQ(Raised([&] { mgr->BB_MarkAnalyzePageResult(0, -1, result.data()); }).code, 32u);
}

TEST_F(MainAreaMark, SixteenBitResultsAreReadPerWord)
{
    params.main_words = 1024;
    params.spare_words = 32;
    params.width_bits = 16;
    rig.host.OptionSet("BBM location in Main Area", 4);
    rig.host.OptionSet("BBM bytes in Main Area", 3);
    Init(219);
    std::vector<uint16_t> result(1024, 0);
    result[6] = 0x8;  // beyond the mark's two words
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 3, result.data()), 0);
    result[5] = 0x2;
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 3, result.data()), 0x2);
}

TEST_F(MainAreaMark, UnsupportedBusWidth)
{
    params.main_words = 512;
    params.width_bits = 32;
    Make(219);  // Initialize would refuse the width already
    std::vector<uint16_t> a(512), b(512);
    int page = 0;
    auto e = Raised([&] { mgr->BB_MarkQueryPage(0, 0, page, a.data(), b.data()); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "DEVICE WIDTH not supported!\n");
    e = Raised([&] { mgr->BB_MarkAnalyzePageResult(0, 0, a.data()); });
    EXPECT_EQ(e.text, "DEVICE WIDTH not supported!\n");
}

TEST_F(MainAreaMark, PartitionsAndSpareDescriptorAreTheReferenceSchemes)
{
    const BadLists bad = Bad({3, 4}, Range(10, 20));
    Init(26);
    Scan(*mgr, bad);
    const auto reference = Map(0, 0, 100);
    const std::vector<uint16_t> referenceMark(mgr->GetSpecialBBmark(), mgr->GetSpecialBBmark() + 64);
    Init(219);
    ReportsClear();
    Scan(*mgr, bad);
    EXPECT_EQ(Map(0, 0, 100), reference);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Not enough blocks in partition 0 on SKT 3 \n"});
    ASSERT_TRUE(mgr->HasSpecialBBmark());
    EXPECT_EQ(std::vector<uint16_t>(mgr->GetSpecialBBmark(), mgr->GetSpecialBBmark() + 64), referenceMark);
    EXPECT_EQ(mgr->BB_TableGetNumPages(), 0);
}

TEST_F(MainAreaMark, LifeCycleLines)
{
    sim::ose::DebugClear();
    Init(219);
    const std::string life = sim::ose::DebugOutput();
    EXPECT_EQ(life.rfind("BBMgr_QMP_spBBM construct\n", 0), 0u);
    EXPECT_NE(life.find("BBMgr_QMP_spBBM Initialize()\n"), std::string::npos);
    NoRaise([&] { mgr->Initialize(); });  // the table is taken once
    EXPECT_EQ(DtorLines(),
              std::string("BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\n") + kQualcommTail);
}

}  // namespace
}  // namespace qmp_scheme
