// The MTD-style bad-block table component: where the codes lie per layout, what the read-back
// accepts and records, the own-block rule, and the result handed to the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/partition_tables/MtdBbt.h"
#include "tests/bbm/BbmTestSupport.h"

namespace {

using mtd_bbt::Copy;
using mtd_bbt::OwnAction;
using Bytes = std::vector<uint8_t>;

// The sector-interleaved layout of the MECC-style schemes: signature at 512, version 0x01, 0xFF 0xFF.
constexpr mtd_bbt::Format kSectorFormat = {.place = mtd_bbt::SectorPlacement(2),
                                           .header = {512, {0x01, 0xFF, 0xFF}, 3, 2}};
// A linear table with the signature in the spare area, either copy, own block switched by level.
constexpr mtd_bbt::Format kLinearFormat = {
    .place = {0, 0, 0, 2048},
    .header = {2048 + 8, {0x01}, 1, 1},
    .search_pages = 2,
    .search_descending = true,
    .accept = mtd_bbt::Accept::MirrorWhileNone,
    .own = {{OwnAction::None, OwnAction::Disable, OwnAction::Enable}, true},
    .stop_when_all_found = true};

// A scheme with nothing but the table.
class TableScheme : public BBMgr_Qualcomm, public MtdBbt {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    ~TableScheme() override { BbtFree(); }
    BadBlockMgr& BbtMgr() override { return *this; }
    const BadBlockMgr& BbtMgr() const override { return *this; }
    const mtd_bbt::Format& BbtFormat() const override { return *format; }
    const mtd_bbt::Format* format = nullptr;
};
BadBlockMgr* TableConstruct(BadBlockMgr::BB_SCHEME_PARAMS* p)
{
    return BadBlockMgr::PoolConstruct<TableScheme>(p);
}

class Table : public bbmtest::SchemeTest {
protected:
    void Make(const mtd_bbt::Format& f, uint32_t devBlocks = 2048, uint32_t width = 8)
    {
        params.dev_blocks = devBlocks;
        params.img_blocks = devBlocks;
        if (width == 16) {
            params.width_bits = 16;
            params.main_words = 1024;
            params.spare_words = 32;
        }
        bbt = Build<TableScheme>(&TableConstruct);
        bbt->format = &f;
        NoRaise([&] { mgr->Initialize(); });
        NoRaise([&] { bbt->BbtAlloc("test"); });
    }
    // The socket's page of one copy with its listed bad blocks, in device byte order.
    Bytes Page(uint32_t s, Copy c)
    {
        Bytes p(mgr->m_page_sz_bytes);
        bbt->BbtPageStart(p.data(), c);
        bbt->BbtCodesClear(s, p.data());
        if (mgr->m_dev_word_size == 2) mgr->BBMgr_SwapEndian(p.data(), 0, nullptr, 0);
        return p;
    }
    // What the engine hands for a page in device byte order: one word per bus word.
    std::vector<uint16_t> Words(const Bytes& dev)
    {
        std::vector<uint16_t> w(mgr->m_page_words);
        for (uint32_t k = 0; k < w.size(); ++k)
            w[k] = mgr->m_dev_word_size == 2 ? uint16_t(dev[2 * k] << 8 | dev[2 * k + 1]) : dev[k];
        return w;
    }
    // Runs the search; pages[index][socket] is the page read there (erased when absent).
    void Search(const std::map<int, std::map<int, Bytes>>& pages, uint32_t debug,
                std::vector<int>* answers = nullptr)
    {
        const Bytes erased(mgr->m_page_sz_bytes, 0xFF);
        bbt->BbtInitialHandle();
        for (int i = 0; i < int(bbt->BbtFormat().search_pages); ++i) {
            std::vector<uint16_t> w[4];
            uint16_t* data[4];
            for (int s = 0; s < 4; ++s) {
                auto at = pages.find(i);
                const Bytes* p = &erased;
                if (at != pages.end() && at->second.count(s)) p = &at->second.at(s);
                w[s] = Words(*p);
                data[s] = w[s].data();
            }
            int r = 0;
            NoRaise([&] { r = bbt->BbtAnalyze(i, data, debug, &events); });
            if (answers != nullptr) answers->push_back(r);
            if (r == 0) break;
        }
    }
    // A socket's listed bad blocks.
    void List(const std::vector<std::vector<uint32_t>>& bad)
    {
        mgr->NewDevicesNotify();
        for (size_t s = 0; s < bad.size(); ++s)
            for (uint32_t b : bad[s]) mgr->ReportBadBlock(uint16_t(1u << s), b);
    }

    struct Recorder : mtd_bbt::Events {
        void Accepted(uint32_t s, uint32_t block, int index) override
        {
            accepted.push_back({s, block, uint32_t(index)});
        }
        void OwnBlockFound(uint32_t s, uint32_t block, int, uint32_t, OwnAction a) override
        {
            own.push_back({s, block, uint32_t(a)});
        }
        std::vector<std::vector<uint32_t>> accepted, own;
    } events;
    TableScheme* bbt = nullptr;
};

TEST_F(Table, PageCodesFollowTheLayoutsBytePositionRule)
{
    struct Case {
        const char* name;
        const mtd_bbt::Format* f;
        uint32_t dev;
        std::vector<uint32_t> bad;
        std::map<uint32_t, uint8_t> bytes;  // page bytes other than 0xFF, header included
    };
    const std::map<uint32_t, uint8_t> sectorHeader = {
        {512, 0x42}, {513, 0x62}, {514, 0x74}, {515, 0x30}, {516, 0x01}};
    auto with = [](std::map<uint32_t, uint8_t> m, std::map<uint32_t, uint8_t> more) {
        m.insert(more.begin(), more.end());
        return m;
    };
    const std::vector<Case> cases = {
        {"no bad blocks", &kSectorFormat, 2048, {}, sectorHeader},
        {"block 5 and the last block",
         &kSectorFormat,
         2048,
         {5, 2047},
         with(sectorHeader, {{1, 0xF3}, {511, 0x3F}})},
        {"four blocks of one byte", &kSectorFormat, 2048, {8, 9, 10, 11}, with(sectorHeader, {{2, 0x00}})},
        {"above block 2047 past the first sector tail",
         &kSectorFormat,
         4096,
         {2048, 4095},
         with(sectorHeader, {{528, 0xFC}, {1039, 0x3F}})},
        {"beyond the two sectors: no place", &kSectorFormat, 8192, {4096, 8191}, sectorHeader},
        {"linear table in the main area",
         &kLinearFormat,
         2048,
         {4, 5, 6, 2047},
         {{1, 0xC0}, {511, 0x3F}, {2056, 0x42}, {2057, 0x62}, {2058, 0x74}, {2059, 0x30}, {2060, 0x01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(*c.f, c.dev);
        List({c.bad, {}, {}, {}});
        const Bytes p = Page(0, Copy::Main);
        std::map<uint32_t, uint8_t> got;
        for (uint32_t i = 0; i < p.size(); ++i)
            if (p[i] != 0xFF) got[i] = p[i];
        EXPECT_EQ(got, c.bytes);
        EXPECT_EQ(Page(1, Copy::Mirror)[512], c.f == &kSectorFormat ? 0x31 : 0xFF) << "other socket, mirror";
    }
}

TEST_F(Table, ReadBackAcceptsMainTablesOnlyAndFailsTheFreshSocket)
{
    Make(kSectorFormat);
    List({{3, 100}, {50}, {3, 1000, 2047}, {9}});
    std::map<int, std::map<int, Bytes>> pages;
    pages[3][0] = Page(0, Copy::Main);
    pages[2][1] = Page(1, Copy::Mirror);  // a valid mirror alone is no table
    pages[3][2] = Page(2, Copy::Main);
    pages[3][3] = Page(3, Copy::Main);  // socket 3 takes no part in this operation
    // Codes 01 and 10 read as good; 00 as bad.
    pages[3][0][1] = 0x6F;  // blocks 4 (11), 5 (11), 6 (10), 7 (01)
    pages[3][0][2] = 0x3F;  // block 11 (00)
    ActiveSet(0x7);
    std::vector<int> answers;
    Search(pages, 0, &answers);
    EXPECT_EQ(answers, (std::vector<int>{1, 1, 1, 1}));

    EXPECT_EQ(bbt->m_bbt_found_index, 3);
    EXPECT_EQ(bbt->m_bbt_found_block[0], 2047u);
    EXPECT_EQ(bbt->m_bbt_found_block[1], 0u);
    EXPECT_EQ(bbt->m_bbt_found_block[3], 0u);
    Bytes info(2048, 0xEE);
    bool got = false;
    NoRaise([&] { got = bbt->BbtBadBlockInfo(info.data()); });
    ASSERT_TRUE(got);
    std::map<uint32_t, uint8_t> bad;
    for (uint32_t b = 0; b < 2048; ++b)
        if (info[b] != 0) bad[b] = info[b];
    // Block 2047 is the table's own block on socket 2: never recorded.
    EXPECT_EQ(bad, (std::map<uint32_t, uint8_t>{{3, 0x5}, {11, 0x1}, {100, 0x1}, {1000, 0x4}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0x4242u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 1);
    EXPECT_EQ(Log().back(), "Fresh and Reprogram devices are mixed 3");

    // Mirrors only: no table anywhere, the engine decides.
    pages.erase(3);
    Search(pages, 0);
    EXPECT_FALSE(bbt->BbtBadBlockInfo(info.data()));
    EXPECT_FALSE(bbt->BbtBadBlockInfo(nullptr));
}

TEST_F(Table, ANewDeviceSetStartsWithoutFoundTables)
{
    Make(kSectorFormat);
    ActiveSet(0x3);
    List({{7}, {8}, {}, {}});
    Search({{3, {{0, Page(0, Copy::Main)}, {1, Page(1, Copy::Main)}}}}, 0);
    Bytes info(2048);
    EXPECT_TRUE(bbt->BbtBadBlockInfo(info.data()));
    EXPECT_TRUE(rig.host.FailReports().empty());

    // Next set: socket 1 holds a fresh device, whose factory-bad blocks must not be taken as good.
    Search({{3, {{0, Page(0, Copy::Main)}}}}, 0);
    EXPECT_TRUE(bbt->BbtBadBlockInfo(info.data()));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0x4242u);
    EXPECT_EQ(info[8], 0);
    EXPECT_EQ(info[7], 1);
}

TEST_F(Table, OwnBlockIsNeverBadAndIsSwitchedByDebugLevel)
{
    struct Case {
        const mtd_bbt::Format* f;
        uint32_t debug;
        uint32_t tableBlock;  // where the table lies and what it calls bad
        uint32_t switched;    // the block switched, or kNone
        bool on;
    };
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    const std::vector<Case> cases = {
        {&kSectorFormat, 0, 2047, kNone, false}, {&kSectorFormat, 1, 2047, 2047, true},
        {&kSectorFormat, 3, 2047, 2047, true},   {&kLinearFormat, 0, 2046, kNone, false},
        {&kLinearFormat, 1, 2046, 2046, false},  {&kLinearFormat, 2, 2046, 2046, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.f == &kSectorFormat ? "sector" : "linear") << " debug " << c.debug);
        Make(*c.f);
        for (uint32_t b : {2046u, 2047u})
            for (int kind : {0, 1}) rig.host.SectorEnableSet(kind, b, !c.on);
        rig.host.SectorEnableApply();
        ActiveSet(0x1);
        List({{c.tableBlock, 12}, {}, {}, {}});
        const int index = c.f == &kSectorFormat ? 3 : int(2047 - c.tableBlock);
        Copy copy = c.tableBlock == 2047 ? Copy::Main : Copy::Mirror;
        events.own.clear();
        Search({{index, {{0, Page(0, copy)}}}}, c.debug);
        Bytes info(2048);
        ASSERT_TRUE(bbt->BbtBadBlockInfo(info.data()));
        EXPECT_EQ(info[c.tableBlock], 0);
        EXPECT_EQ(info[12], 1);
        ASSERT_EQ(events.own.size(), 1u);
        EXPECT_EQ(events.own[0][1], c.tableBlock);
        for (uint32_t b : {2046u, 2047u})
            for (int kind : {0, 1})
                EXPECT_EQ(rig.host.SectorEnableGet(kind, b), b == c.switched ? c.on : !c.on)
                    << "block " << b << " kind " << kind;
    }
}

TEST_F(Table, MirrorCountsOnlyWhileTheSocketHasNoTableAndTheSearchStopsWhenAllHaveOne)
{
    Make(kLinearFormat);
    ActiveSet(0x3);
    List({{20}, {30}, {}, {}});
    std::map<int, std::map<int, Bytes>> pages;
    pages[0][0] = Page(0, Copy::Main);  // block 2047
    List({{21}, {31}, {}, {}});
    pages[1][0] = Page(0, Copy::Mirror);  // block 2046: passed over on socket 0
    pages[1][1] = Page(1, Copy::Mirror);  // accepted on socket 1
    std::vector<int> answers;
    Search(pages, 0, &answers);
    EXPECT_EQ(answers, (std::vector<int>{1, 0}));
    Bytes info(2048);
    ASSERT_TRUE(bbt->BbtBadBlockInfo(info.data()));
    EXPECT_EQ(info[20], 1);
    EXPECT_EQ(info[21], 0);
    EXPECT_EQ(info[31], 2);
    EXPECT_EQ(bbt->m_bbt_found_block[0], 2047u);
    EXPECT_EQ(bbt->m_bbt_found_block[1], 2046u);
}

TEST_F(Table, SixteenBitPagesReachTheDeviceSwappedAndReadBackInTableOrder)
{
    Make(kSectorFormat, 2048, 16);
    ActiveSet(0x1);
    List({{5, 2047}, {}, {}, {}});
    const Bytes dev = Page(0, Copy::Main);
    EXPECT_EQ(dev[512], 0x62);  // "Bbt0" in pairs: 62 42 30 74
    EXPECT_EQ(dev[513], 0x42);
    EXPECT_EQ(dev[0], 0xF3);  // table byte 1 (block 5) is the first byte on the device
    EXPECT_EQ(dev[510], 0x3F);
    Search({{3, {{0, dev}}}}, 0);
    Bytes info(2048);
    ASSERT_TRUE(bbt->BbtBadBlockInfo(info.data()));
    EXPECT_EQ(info[5], 1);
    EXPECT_EQ(bbt->m_bbt_page[0][1], 0xF3);
    EXPECT_EQ(bbt->m_bbt_page[0][512], 0x42);
}

}  // namespace
