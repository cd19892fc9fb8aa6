// Scheme framework base behaviour: geometry, Initialize, per-socket lists and their checks, the
// post-scan listing, page data, and the shared services.
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "tests/bbm/BbmTestSupport.h"

using bbmtest::BadLists;
using bbmtest::Range;
using bbmtest::Scan;

namespace {

class Framework : public bbmtest::SchemeTest {
protected:
    BBMgr_Skip* Skip()
    {
        auto* s = Build<BBMgr_Skip>(&BBMgr_Skip::Construct);
        return s;
    }
    BBMgr_Skip* InitSkip()
    {
        auto* s = Skip();
        NoRaise([&] { s->Initialize(); });
        return s;
    }
};

TEST_F(Framework, ConstructorDerivesTheGeometry)
{
    struct Case {
        uint32_t main, spare, width;
        uint32_t pageWords, mainBytes, spareBytes, pageBytes, wordSize;
    };
    for (Case c : {Case{2048, 64, 8, 2112, 2048, 64, 2112, 1}, Case{1024, 32, 16, 1056, 2048, 64, 2112, 2},
                   Case{256, 8, 16, 264, 512, 16, 528, 2}}) {
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        auto* s = Skip();
        EXPECT_EQ(s->m_page_size, c.main);
        EXPECT_EQ(s->m_mainarea_words, c.main);
        EXPECT_EQ(s->m_page_words, c.pageWords);
        EXPECT_EQ(s->m_mainarea_sz_bytes, c.mainBytes);
        EXPECT_EQ(s->m_spare_sz_bytes, c.spareBytes);
        EXPECT_EQ(s->m_page_buf_bytes, c.pageBytes);
        EXPECT_EQ(s->m_page_sz_bytes, c.pageBytes);
        EXPECT_EQ(s->m_dev_word_size, c.wordSize);
        EXPECT_EQ(s->m_dev_width_bits, c.width);
        EXPECT_EQ(s->m_prog_spare, 0u);
        EXPECT_FALSE(s->m_bb_initialized);
        EXPECT_EQ(s->m_bb_list[0], nullptr);
        EXPECT_EQ(s->m_bb_mark_offset, 0u);
        EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);  // the constructor allocates nothing
    }
}

TEST_F(Framework, InitializeReadsTheRequiredAreaAndAllocatesTheLists)
{
    rig.host.OptionSet("Required good block area: Start block", 100);
    rig.host.OptionSet("Required good block area: Number of blocks", 20);
    auto* s = Skip();
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 2048u);
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(s->m_needed_good_blk_start, 100u);
    EXPECT_EQ(s->m_needed_good_blk_size, 20u);
    EXPECT_EQ(s->m_prog_spare, 1u);
    EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 2112u);
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 2112u);
    EXPECT_TRUE(s->m_bb_initialized);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, s);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 5u);  // four lists and the scratch table
    EXPECT_NE(sim::ose::DebugOutput().find("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"),
              std::string::npos);
    // A repeated Initialize takes fresh lists and leaks nothing.
    NoRaise([&] { s->Initialize(); });
    EXPECT_EQ(rig.host.LiveHostBuffers(), 5u);
    Destroy();
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}

TEST_F(Framework, RequiredAreaBeyondTheDeviceIsRejectedWithoutWrapAround)
{
    struct Case {
        uint32_t start, size;
        bool ok;
    };
    for (Case c : {Case{2000, 48, true}, Case{2000, 49, false}, Case{0, 0, true},
                   Case{0xFFFFFFF0u, 0x20, false}, Case{1, 0xFFFFFFFFu, false}}) {
        rig.host.OptionSet("Required good block area: Start block", c.start);
        rig.host.OptionSet("Required good block area: Number of blocks", c.size);
        auto* s = Skip();
        auto e = rig.host.Call([&] { s->Initialize(); });
        EXPECT_EQ(e.has_value(), !c.ok) << c.start << "+" << c.size;
        if (e) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, "BadBlockMgr");
            EXPECT_EQ(e->text, "NeededGoodBlock area exceeds device size.");
        }
    }
}

TEST_F(Framework, SpareAreaOptionIsNamedInTheEventLog)
{
    const std::vector<std::pair<uint32_t, std::string>> names = {
        {0, "unused"},           {1, "enabled"},   {2, "ecc"},          {3, "ecc linux"},
        {4, "update ecc field"}, {5, "ecc imx31"}, {6, "unkonw option"}};
    for (const auto& [v, name] : names) {
        rig.host.OptionSet("Spare area", v);
        rig.host.EventLogClear();
        sim::ose::DebugClear();
        InitSkip();
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(Log()[0], "Spare Area settings = " + name);
        EXPECT_NE(sim::ose::DebugOutput().find("Please note spare area will normally programmed even set as "
                                               "DISABLED unless BBM has other handling\n"),
                  std::string::npos);
    }
    rig.host.OptionErase("Spare area");
    rig.host.EventLogClear();
    InitSkip();
    EXPECT_TRUE(Log().empty());
}

TEST_F(Framework, ListOperationsBeforeInitializeRaise32)
{
    auto* s = Skip();
    for (auto call :
         {+[](BadBlockMgr* m) { m->NewDevicesNotify(); }, +[](BadBlockMgr* m) { m->ReportBadBlock(1, 5); }}) {
        auto e = Raised([&] { call(s); });
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.text, "not intialized");
        EXPECT_EQ(e.file, "BadBlockMgr");
    }
}

TEST_F(Framework, ReportBadBlockListsPerSocketOfTheMask)
{
    auto* s = InitSkip();
    s->NewDevicesNotify();
    EXPECT_EQ(s->ReportBadBlock(0x5, 7), 0);
    EXPECT_EQ(s->ReportBadBlock(0x2, 9), 0);
    EXPECT_EQ(s->ReportBadBlock(0x30, 11), 0);  // bits beyond the four sockets are ignored
    const uint32_t listed[4] = {1, 1, 1, 0};
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(s->m_bb_listed[d], listed[d]) << d;
        EXPECT_EQ(s->m_bb_found[d], listed[d]) << d;
    }
    EXPECT_EQ(s->m_bb_list[0][0].block, 7u);
    EXPECT_EQ(s->m_bb_list[2][0].block, 7u);
    EXPECT_EQ(s->m_bb_list[1][0].block, 9u);
    EXPECT_EQ(s->m_bb_list[0][0].aux, 0u);
    s->NewDevicesNotify();
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(s->m_bb_listed[d], 0u);
        EXPECT_EQ(s->m_bb_found[d], 0u);
        EXPECT_EQ(s->m_bb_list[d][0].block, 0u);
    }
}

TEST_F(Framework, TooManyBadBlocksFailTheSocketAndCutTheList)
{
    auto* s = InitSkip();
    BadLists bad;
    bad[1] = Range(100, 181);  // 82 bad blocks, at most 80 allowed
    bad[2] = Range(300, 379);  // exactly 80
    rig.host.EventLogClear();
    bool stop = false;
    NoRaise([&] { stop = Scan(*s, bad); });
    EXPECT_FALSE(stop);
    EXPECT_EQ(s->m_bb_found[1], 82u);
    EXPECT_EQ(s->m_bb_listed[1], 80u);  // 81 were listed, the list cut to the maximum
    EXPECT_EQ(s->m_bb_list[1][80].block, 180u);
    EXPECT_EQ(s->m_bb_listed[2], 80u);
    const auto& log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "To many bad blocks on Skt3, need:82 blocks"), log.end());
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    const auto r = rig.host.FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.mask, 0x2);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1);
}

TEST_F(Framework, BlockZeroAndRequiredAreaFindingsTakeTheFirstListed)
{
    struct Case {
        std::vector<uint32_t> bad;
        uint32_t areaStart, areaSize;
        const char* finding;  // null: none
    };
    const std::vector<Case> cases = {
        {{0, 12}, 10, 5, "Block 0 is bad on Skt4"},
        {{12, 0}, 10, 5, "Bad block in Required good block area on Skt4"},  // listed first
        {{9, 15}, 10, 5, nullptr},                                          // just outside [10, 15)
        {{10}, 10, 0, nullptr},                                             // size 0: no area
        {{14}, 10, 5, "Bad block in Required good block area on Skt4"},
        {{0xFFFFFFF5u}, 0xFFFFFFF0u, 0x20, "Bad block in Required good block area on Skt4"},  // no wrap
    };
    for (const auto& c : cases) {
        auto* s = InitSkip();
        s->m_needed_good_blk_start = c.areaStart;  // as a scheme with its own area rule sets them
        s->m_needed_good_blk_size = c.areaSize;
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        s->NewDevicesNotify();
        for (uint32_t b : c.bad) s->ReportBadBlock(0x1, b);  // list order as given
        EXPECT_FALSE(s->BadBlocksReadNotify());
        if (c.finding == nullptr) {
            EXPECT_TRUE(Log().empty()) << Log().front();
            EXPECT_TRUE(rig.host.FailReports().empty());
        } else {
            ASSERT_EQ(Log().size(), 1u);
            EXPECT_EQ(Log()[0], c.finding);
            ASSERT_EQ(rig.host.FailReports().size(), 1u);
            EXPECT_EQ(rig.host.FailReports()[0].mask, 0x1);
        }
    }
}

TEST_F(Framework, NoSocketLeftStopsThePowerUp)
{
    auto* s = InitSkip();
    BadLists bad;
    bad[0] = {0};
    bad[3] = {0};
    int calls = 0;
    rig.host.SetFailReportPolicy(
        [&](sim::host::SimHost&, const sim::host::FailReport&) { return ++calls < 2; });
    EXPECT_TRUE(Scan(*s, bad));
    EXPECT_EQ(calls, 2);  // both findings reported, the second answered false
    rig.host.SetFailReportPolicy([](sim::host::SimHost&, const sim::host::FailReport&) { return true; });
    EXPECT_FALSE(Scan(*s, bad));
}

TEST_F(Framework, PostBadBlockInfoListsEverySocket)
{
    auto* s = InitSkip();
    ActiveSet(0xB);  // DUT 2 (socket 2) not active
    BadLists bad;
    bad[0] = {3, 10};
    bad[2] = {7};
    rig.host.EventLogClear();
    Scan(*s, bad);
    EXPECT_EQ(s->m_post_count, 1u);
    const std::vector<std::string> want = {"Skt4 bad blocks= < 2> 3, 10,", "Skt3 bad blocks= < 0>",
                                           "Skt2 bad blocks= <disabled>  7,", "Skt1 bad blocks= < 0>"};
    EXPECT_EQ(Log(), want);
}

TEST_F(Framework, PostBadBlockInfoBeforeTheChecksHoldsAFullList)
{
    // After the scan the listing comes before BadBlocksReadNotify, so a list still holds the
    // maximum + 1 entries; the long text goes out cut after commas, nothing lost.
    auto* s = InitSkip();
    BadLists bad;
    bad[0] = Range(1000, 1089);  // 90 found, 81 listed
    rig.host.EventLogClear();
    NoRaise([&] { Scan(*s, bad); });
    std::string all;
    size_t i = 0;
    const auto& log = Log();
    for (; i < log.size() && log[i].rfind("Skt3", 0) != 0; ++i) {
        EXPECT_LE(log[i].size(), 85u);
        all += log[i];
    }
    std::string want = "Skt4 bad blocks= <90> found(only 81 listed)";
    for (uint32_t b = 1000; b <= 1080; ++b) {
        want += ' ';
        want += std::to_string(b);
        want += ',';
    }
    EXPECT_EQ(all, want);
    EXPECT_EQ(s->m_bb_listed[0], 80u);  // cut afterwards by the checks
}

TEST_F(Framework, GetBadBlockTableCopiesTheListedBlocks)
{
    auto* s = InitSkip();
    BadLists bad;
    bad[3] = {5, 9, 44};
    Scan(*s, bad);
    uint32_t* table = nullptr;
    EXPECT_EQ(s->GetBadBlockTable(3, &table), 3u);
    ASSERT_EQ(table, s->m_bb_table);
    EXPECT_EQ(table[0], 5u);
    EXPECT_EQ(table[2], 44u);
    EXPECT_EQ(table[3], 0u);
    EXPECT_EQ(s->GetBadBlockTable(0, &table), 0u);
    EXPECT_EQ(table[0], 0u);  // cleared before the copy
    auto e = Raised([&] { s->GetBadBlockTable(0, nullptr); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: pBBTable != NULL");
    e = Raised([&] { s->GetBadBlockTable(4, &table); });
    EXPECT_EQ(e.text, "assert failed: nDUT < MAX_SOCKET_NUM");
}

// ---- page data ----

class PageData : public Framework {
protected:
    static constexpr uint32_t kPage = 2112;
    // A window of `pages` pages starting at image page `first`.
    void Window(uint32_t first, uint32_t pages)
    {
        buf.assign(size_t(pages) * kPage, 0);
        win.beg_data_p = buf.data();
        win.end_data_p = buf.data() + buf.size() - 1;
        win.OffsetSet(uint64_t(first) * kPage);
    }
    std::vector<uint8_t> buf;
    ImagePageInfo win;
};

TEST_F(PageData, PagesInsideTheWindowAreHandedToEverySocket)
{
    params.img_blocks = 10;
    auto* s = InitSkip();
    Window(64 * 9, 64);  // the last image block
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    uint8_t* data[4] = {};
    NoRaise([&] { s->PageDataGet(9, 63, mode, data, win); });
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    for (auto* p : data) EXPECT_EQ(p, buf.data() + 63 * kPage);
    uint8_t* read = nullptr;
    s->PageDataGetRead(9, 0, read, win);
    EXPECT_EQ(read, buf.data());
}

TEST_F(PageData, PagesOutsideTheImageOrWindowRaise40)
{
    params.img_blocks = 10;
    auto* s = InitSkip();
    struct Case {
        const char* what;
        uint32_t block, page;
        uint32_t winFirst, winPages;
        uint32_t winOffsetHi;
    };
    for (Case c :
         {Case{"one page past the image", 10, 0, 640, 64, 0}, Case{"page beyond the block", 0, 64, 0, 128, 0},
          Case{"page before the window", 1, 0, 65, 10, 0}, Case{"page after the window", 1, 10, 64, 10, 0},
          Case{"offset high word differs", 0, 0, 0, 4, 1}}) {
        Window(c.winFirst, c.winPages);
        win.offset_hi = c.winOffsetHi;
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4] = {};
        auto e = Raised([&] { s->PageDataGet(c.block, c.page, mode, data, win); });
        EXPECT_EQ(e.code, 40u) << c.what;
        EXPECT_FALSE(e.has_text) << c.what;
        EXPECT_EQ(data[0], nullptr) << c.what;
    }
    // A window whose last byte is one short of the page's end.
    Window(0, 1);
    win.end_data_p -= 1;
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    EXPECT_EQ(Raised([&] { s->PageDataGet(0, 0, mode, data, win); }).code, 40u);
}

// A scheme that hands generated pages per socket; read-back still sees the image page.
class PerDutScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    void PageDataGet(uint32_t, uint32_t, DATA_MODE_E& mode, uint8_t* data[4], ImagePageInfo&) override
    {
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < 4; ++i) data[i] = i == 2 ? nullptr : m_gen[i];
    }
    uint8_t m_gen[4][8] = {};
};

TEST_F(PageData, ReadBackUsesTheImagePageNotTheSchemesOwn)
{
    auto* s = Build<PerDutScheme>(+[](BadBlockMgr::BB_SCHEME_PARAMS* p) -> BadBlockMgr* {
        return BadBlockMgr::PoolConstruct<PerDutScheme>(p);
    });
    NoRaise([&] { s->Initialize(); });
    Window(0, 64);
    BadBlockMgr::DATA_MODE_E mode;
    uint8_t* data[4] = {};
    static_cast<BadBlockMgr*>(s)->PageDataGet(0, 1, mode, data, win);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[1], s->m_gen[1]);
    EXPECT_EQ(data[2], nullptr);  // that socket skips the page
    uint8_t* read = nullptr;
    s->PageDataGetRead(0, 1, read, win);
    EXPECT_EQ(read, buf.data() + kPage);
}

// ---- services ----

TEST_F(Framework, SwapEndianReordersWords)
{
    auto* s = InitSkip();
    struct Case {
        uint8_t width;
        std::vector<uint8_t> want;
    };
    for (Case c :
         {Case{16, {1, 0, 3, 2}}, Case{32, {3, 2, 1, 0}}, Case{8, {0, 1, 2, 3}}, Case{0, {0, 1, 2, 3}}}) {
        std::vector<uint8_t> v = {0, 1, 2, 3};
        s->BBMgr_SwapEndian(v.data(), 4, nullptr, c.width);  // in place
        EXPECT_EQ(v, c.want) << int(c.width);
        std::vector<uint8_t> src = {0, 1, 2, 3}, dst(4, 0xEE);
        s->BBMgr_SwapEndian(src.data(), 4, dst.data(), c.width);
        EXPECT_EQ(dst, c.want) << int(c.width);
        EXPECT_EQ(src, (std::vector<uint8_t>{0, 1, 2, 3}));
    }
    // Count 0 means a whole page; width 0 the device width (16 bits here).
    params.main_words = 1024;
    params.spare_words = 32;
    params.width_bits = 16;
    s = InitSkip();
    std::vector<uint8_t> page(2112 + 2, 0xAB);
    for (size_t i = 0; i < 2112; ++i) page[i] = uint8_t(i);
    s->BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    EXPECT_EQ(page[0], 1);
    EXPECT_EQ(page[2111], uint8_t(2110));
    EXPECT_EQ(page[2112], 0xAB);  // nothing past the page
}

TEST_F(Framework, SwapEndianRefusesBadParameters)
{
    auto* s = InitSkip();
    uint8_t b[6] = {};
    struct Case {
        uint8_t* src;
        uint8_t* dst;
        uint32_t count;
        uint8_t width;
        const char* text;
    };
    for (Case c :
         {Case{nullptr, nullptr, 4, 16, "wrong parameters 1\n"},
          Case{nullptr, b, 4, 16, "wrong parameters 1\n"}, Case{b, nullptr, 3, 16, "wrong parameters A\n"},
          Case{b, nullptr, 6, 32, "wrong parameters A\n"}, Case{b, nullptr, 4, 24, "wrong parameters 2\n"}}) {
        auto e = Raised([&] { s->BBMgr_SwapEndian(c.src, c.count, c.dst, c.width); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.text, c.text);
    }
}

TEST_F(Framework, FlexmemcpyConvertsWordTablesToTheBusWidth)
{
    auto* s = InitSkip();
    // The engine's read-back buffers hold native 16-bit words: 0x1234 0xABCD give 34 CD.
    const uint16_t words16[2] = {0x1234, 0xABCD};
    uint8_t src[4];
    std::memcpy(src, words16, sizeof src);
    uint8_t dst[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    s->BBTable_Flexmemcpy(dst, src, 2, 8);
    EXPECT_EQ(dst[0], 0x34);
    EXPECT_EQ(dst[1], 0xCD);
    EXPECT_EQ(dst[2], 0xEE);
    s->BBTable_Flexmemcpy(dst, src, 2, 16);
    EXPECT_EQ(std::memcmp(dst, src, 4), 0);
    std::vector<uint8_t> words(2 * 2112), bytes(2113, 0xEE);
    s->BBTable_Flexmemcpy(bytes.data(), words.data(), 0, 0);  // a whole page at the device width
    EXPECT_EQ(bytes[2111], 0);
    EXPECT_EQ(bytes[2112], 0xEE);
    auto e = Raised([&] { s->BBTable_Flexmemcpy(dst, src, 2, 32); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "BBTable_Flexmemcpy Error\n");
}

TEST_F(Framework, MgrLogMsgCutsLongTextsAndKeepsEveryCharacter)
{
    auto* s = InitSkip();
    auto lines = [&](const std::string& text, int length) {
        rig.host.EventLogClear();
        s->MgrLogMsg(text.c_str(), length);
        std::vector<size_t> sizes;
        std::string joined;
        for (const auto& l : Log()) {
            sizes.push_back(l.size());
            joined += l;
        }
        const std::string expect = text.substr(0, std::min<size_t>(text.size(), size_t(std::max(length, 0))));
        EXPECT_EQ(joined, expect);
        return sizes;
    };
    std::string commas;
    for (int i = 0; i < 17; ++i) commas += "abcdefghi,";  // 170 characters, a comma every 10
    EXPECT_EQ(lines(commas, 200), (std::vector<size_t>{80, 80, 10}));
    EXPECT_EQ(lines(std::string(200, 'x'), 300), (std::vector<size_t>{85, 85, 30}));  // no comma: cut at 85
    EXPECT_EQ(lines(std::string(85, 'y'), 85), (std::vector<size_t>{85}));
    EXPECT_EQ(lines(std::string(86, 'y'), 86), (std::vector<size_t>{85, 1}));
    // More lines than length / 85 + 1: a short first piece does not cost the tail.
    EXPECT_EQ(lines("abcde," + std::string(94, 'z'), 100), (std::vector<size_t>{6, 85, 9}));
    EXPECT_EQ(lines(commas, 100), (std::vector<size_t>{80, 20}));  // bounded by length
}

TEST_F(Framework, UserDataSizeCheck)
{
    auto* s = InitSkip();
    struct Case {
        const char* size;  // null: job string absent
        uint32_t limit;
        uint32_t code;  // 0: passes
        const char* text;
    };
    for (Case c : {Case{"4096", 4096, 0, nullptr}, Case{" 12\n", 100, 0, nullptr},
                   Case{"5000", 4096, 41,
                        "User data image size exceeds maximum available size (5000 bytes provided, "
                        "4096 bytes max)"},
                   Case{nullptr, 4096, 553, "Missing parameter: user data size (job string 18)"},
                   Case{"12ab", 4096, 553, "Missing parameter: user data size (job string 18)"},
                   Case{"", 4096, 553, "Missing parameter: user data size (job string 18)"},
                   Case{"99999999999", 4096, 553, "Missing parameter: user data size (job string 18)"}}) {
        if (c.size)
            rig.host.JobStringSet(18, c.size);
        else
            rig.host.JobStringErase(18);
        uint32_t got = 0;
        auto e = rig.host.Call([&] { got = s->UserDataSizeCheck(c.limit); });
        EXPECT_EQ(e.has_value(), c.code != 0) << (c.size ? c.size : "(none)");
        if (e) {
            EXPECT_EQ(e->code, c.code);
            EXPECT_EQ(e->text, c.text);
        } else {
            EXPECT_EQ(got, uint32_t(std::stoul(c.size)));
        }
    }
}

TEST_F(Framework, UserDataSizeCheckInDieMode)
{
    struct Case {
        uint32_t size, avail, devStart, devEnd, imgStart, imgEnd, limit;
        const char* text;
    };
    for (Case c :
         {Case{900, 1000, 0, 500, 0, 400, 600, nullptr},
          Case{1001, 1000, 0, 500, 0, 400, 600,
               "Whole user data image size exceeds whole maximum available size on the devic (1001 bytes "
               "provided, 1000 bytes max)"},
          Case{900, 1000, 100, 500, 0, 401, 600,
               "User data image size for the Die exceeds maximum available size on the Die (401 bytes "
               "provided, 400 bytes max)"},
          Case{900, 1000, 0, 700, 0, 400, 600,
               "User data image size exceeds maximum available size on the Die for the requirement of the "
               "BadBlockScheme (700 bytes provided, 600 bytes max)"}}) {
        params.dev_avail_bytes = c.avail;
        params.die_dev_start = c.devStart;
        params.die_dev_end = c.devEnd;
        params.die_img_start = c.imgStart;
        params.die_img_end = c.imgEnd;
        auto* s = InitSkip();
        rig.host.JobStringSet(18, std::to_string(c.size));
        auto e = rig.host.Call([&] { s->UserDataSizeCheck(c.limit); });
        EXPECT_EQ(e.has_value(), c.text != nullptr);
        if (e) {
            EXPECT_EQ(e->code, 41u);
            EXPECT_EQ(e->text, c.text);
        }
    }
}

TEST_F(Framework, MandatoryOptionsRaiseAtTheCallersLine)
{
    auto* s = InitSkip();
    rig.host.OptionSet("Present", 42);
    uint32_t v = 0;
    EXPECT_TRUE(s->SFValueGetPrivate("Present", &v, 10, "BBMgr_Test"));
    EXPECT_EQ(v, 42u);
    auto e = Raised([&] { s->SFValueGetPrivate("Absent key", &v, 1234, "BBMgr_Test"); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.line, 1234);
    EXPECT_EQ(e.file, "BBMgr_Test");
    EXPECT_EQ(e.text, "Missing parameter: Absent key");
}

TEST_F(Framework, SocketNumbersAndInterfaceDefaults)
{
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
    BadBlockMgr* s = InitSkip();
    int i = 0, j = 0;
    uint32_t u = 0;
    uint16_t w[2] = {};
    EXPECT_EQ(s->ReportBackBadBlock(nullptr), 0);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(s->GetBlocksToMarkBad(&i, nullptr, nullptr, &j), 2);
    EXPECT_EQ(s->FillBadBlocksWithZeros(), 0);
    EXPECT_EQ(s->EraseBadBlockBeforeFillWithZeros(), 0);
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0u);
    EXPECT_EQ(s->GetPreProgBlock(0, &u), -1);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_MarkQueryPage(0, 0, i, w, w), 0);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 0, w), 0xFF00);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 0);
    EXPECT_EQ(s->BB_TableQueryPage(0, i, j), 0);
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, nullptr), 0);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    EXPECT_FALSE(s->BB_GetBadBlockInfo(nullptr));
    EXPECT_EQ(s->GetPIValue(&u, 0), 0);
    EXPECT_EQ(s->QueryExpOnChipECCState(0), 0);
    EXPECT_FALSE(s->NeedBBMStyleErase());
    EXPECT_EQ(s->ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
    EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
}

TEST_F(Framework, DestructorsWriteTheirLinesMostDerivedFirst)
{
    Build<BBMgr_Qualcomm>(&BBMgr_Qualcomm::Construct);
    NoRaise([&] { mgr->Initialize(); });
    sim::ose::DebugClear();
    Destroy();
    EXPECT_EQ(sim::ose::DebugOutput(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
