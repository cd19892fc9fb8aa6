// The relocation-table schemes: Monahans BBM (108), its table-code variants (201, 230, 233, 248)
// and Boot Rom (225). Device block per logical block per socket, the table page byte for byte,
// the codes in its spare area, the on-chip ECC answers, the pages below it, the options' checks,
// and sockets failed at the scan keeping their blocks.
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "ReplacementAreaSupport.h"
#include "ecc/BootRomBch.h"
#include "ecc/ECC_Monahans.h"
#include "ecc/EccHammingSpare.h"
#include "schemes/replacement/RelocationTable.h"

using namespace replacement_area;

namespace {

using Opts = std::map<std::string, uint32_t>;

const int kMonahans[] = {108, 201, 230, 233, 248};  // one table, different codes
constexpr uint32_t kLast = 63;                      // the table page
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kPageBytes = 2112;

class Relocation : public ReplTest {
protected:
    RelocationTableMgr* Start(int id, const Opts& o)
    {
        for (const auto& [k, v] : o) rig.host.OptionSet(k, v);
        return Init<RelocationTableMgr>(id);
    }
    // Options of the reserve for each family member: "MON: " for the Monahans schemes.
    static Opts Reserve(int id, uint32_t blocks)
    {
        if (id == 225) return {{"RBA area: Number of blocks", blocks}};
        return {{"MON: Number of Reserved blocks", blocks}};
    }
    // The table page of every socket, copied out.
    std::array<Bytes, 4> TablePages(Window& w)
    {
        PageOut p = Page(0, kLast, w);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        std::array<Bytes, 4> out;
        for (int s = 0; s < 4; ++s)
            if (p.data[size_t(s)] != nullptr) out[size_t(s)] = Slice(p.data[size_t(s)], 0, kPageBytes);
        return out;
    }
    // Bytes of `page` beyond the table region of a reserve equal the image's, spare area aside.
    static void ExpectImageBehindTable(const Bytes& page, const uint8_t* image, uint32_t reserve)
    {
        const size_t from = 4 + 4 * size_t(reserve);
        EXPECT_EQ(
            FirstDiff(Slice(page.data(), from, kMainBytes - from), Slice(image, from, kMainBytes - from)),
            "");
    }
};

// ---- placement and the table ----

struct TableCase {
    const char* name;
    Opts options;  // besides reserve 16
    BadLists bad;
    std::vector<std::pair<uint32_t, Phys>> translate;
    std::array<const char*, 4> table;  // the table's first bytes per socket (null: not checked)
    uint16_t failed = 0;
    const char* line = nullptr;  // event-log line of the failed socket
};

std::vector<TableCase> TableCases()
{
    return {
        {"PoolFromTheTop",
         {},
         {{{5, 100}, {10, 2047}, {}, {3, 2040, 2046}}},
         {{5, {2047, 5, 5, 5}}, {100, {2046, 100, 100, 100}}, {10, {10, 2046, 10, 10}}, {3, {3, 3, 3, 2047}}},
         {"4E 52 02 00 05 00 FF 07 64 00 FE 07", "4E 52 02 00 0A 00 FE 07 FF 07 FF FF", "4E 52 00 00",
          "4E 52 03 00 03 00 FF 07 F8 07 FF FF FE 07 FF FF"}},
        {"LowerTop",
         {{"MON: Next Block of Reserved Area", 1000}},
         {{{5, 999}, {}, {}, {}}},
         {{5, {998, 5, 5, 5}}},
         {"4E 52 02 00 05 00 E6 03 E7 03 FF FF", nullptr, nullptr, nullptr}},
        // 17 bad blocks on a 16-block reserve: the socket is failed, keeps every block (no read
        // past its 16 replacements) and the others go on.
        {"TooManyOnOneSocket",
         {},
         {{bbmtest::Range(1, 17), {5}, {}, {}}},
         {{17, {17, 17, 17, 17}}, {5, {5, 2047, 5, 5}}, {16, {16, 16, 16, 16}}},
         {nullptr, "4E 52 01 00 05 00 FF 07", "4E 52 00 00", "4E 52 00 00"},
         0x01,
         "Found too many bad blocks: 17, on DUT4, max allowed is 16 \n"},
    };
}

class RelocationTables : public Relocation,
                         public ::testing::WithParamInterface<std::tuple<int, TableCase>> {};

TEST_P(RelocationTables, PlacementAndTablePages)
{
    const auto& [id, c] = GetParam();
    Opts o = Reserve(id, 16);
    o.insert(c.options.begin(), c.options.end());
    if (id == 225 && o.count("MON: Next Block of Reserved Area")) {
        o.erase("MON: Next Block of Reserved Area");
        o["RBA area: Start block"] = 1000 - 16;
    }
    ASSERT_NE(Start(id, o), nullptr);
    EXPECT_EQ(ScanFresh(c.bad), false);
    uint16_t mask = 0;
    for (const auto& r : rig.host.FailReports()) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.data, 1);
        mask = uint16_t(mask | r.mask);
    }
    EXPECT_EQ(mask, c.failed);
    if (c.line != nullptr) {
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
    for (const auto& [block, want] : c.translate) EXPECT_EQ(Translate(block), want) << "block " << block;

    Window w = BlockZero();
    const auto pages = TablePages(w);
    for (int s = 0; s < 4; ++s) {
        if (c.table[size_t(s)] == nullptr) continue;
        SCOPED_TRACE("socket index " + std::to_string(s));
        const Bytes head = Hex(c.table[size_t(s)]);
        const Bytes& p = pages[size_t(s)];
        ASSERT_EQ(p.size(), kPageBytes);
        EXPECT_EQ(FirstDiff(Slice(p.data(), 0, head.size()), head), "");
        EXPECT_TRUE(AllBytes(p.data(), head.size(), 68, 0xFF));
        ExpectImageBehindTable(p, w.Page(0, kLast), 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Family, RelocationTables,
                         ::testing::Combine(::testing::Values(108, 201, 230, 233, 248, 225),
                                            ::testing::ValuesIn(TableCases())),
                         [](const auto& i) {
                             return std::string(std::get<1>(i.param).name) + "_" +
                                    std::to_string(std::get<0>(i.param));
                         });

// A socket failed at a later scan keeps its blocks although its replacements of the earlier scan
// are still in its buffers; inactive sockets keep theirs too.
TEST_F(Relocation, FailedAndInactiveSocketsKeepTheBlockItself)
{
    Start(108, Reserve(108, 16));
    EXPECT_FALSE(ScanFresh({{{5}, {5}, {5}, {5}}}));
    EXPECT_EQ(Translate(5), (Phys{2047, 2047, 2047, 2047}));
    ActiveSet(0x5);
    EXPECT_EQ(Translate(5), (Phys{2047, 5, 2047, 5}));
    ActiveSet(0xF);
    EXPECT_FALSE(ScanFresh({{bbmtest::Range(5, 21), {6}, {}, {5}}}));
    EXPECT_EQ(Translate(5), (Phys{5, 5, 5, 2047}));
    EXPECT_EQ(Translate(6), (Phys{6, 2047, 6, 6}));
    // New devices: the next scan serves the socket again.
    rig.host.SocketStatusInit(SKT_ENABLE);
    ActiveSet(0xF);
    EXPECT_FALSE(ScanFresh({{{5}, {}, {}, {}}}));
    EXPECT_EQ(Translate(5), (Phys{2047, 5, 5, 5}));
}

// With every block below the top bad there is no replacement left: error 40 on the active socket
// that needs one, none for a socket that is not active.
TEST_F(Relocation, NoReplacementLeftRaises40OnActiveSockets)
{
    Start(108, {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 16}});
    EXPECT_FALSE(ScanFresh({{bbmtest::Range(1, 15), {}, {}, {}}}));
    EXPECT_EQ(Translate(1), (Phys{0, 1, 1, 1}));  // block 0 is the only good one below the top
    auto e = Raised([&] { Translate(2); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.file, "BBMgr_Monahans");
    EXPECT_FALSE(e.has_text);
    ActiveSet(0xE);
    EXPECT_EQ(Translate(2), (Phys{2, 2, 2, 2}));
}

// ---- Initialize ----

TEST_F(Relocation, ReserveSectorsAndBlockCounts)
{
    for (int id : {108, 201, 230, 233, 248, 225}) {
        SCOPED_TRACE("ID " + std::to_string(id));
        Opts o = Reserve(id, 16);
        o["MON: Next Block of Reserved Area"] = 1000;
        o["RBA area: Start block"] = 1000;
        Start(id, o);
        EXPECT_EQ(OffBlocks(), bbmtest::Range(2032, 2047));  // always the device's top blocks
        EXPECT_EQ(mgr->NumBlocksProgGet(), 2032u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 2032u);
        EXPECT_EQ(static_cast<RelocationTableMgr*>(mgr)->m_next_rsv_blk, 1000u + (id == 225 ? 16 : 0));
        params.img_blocks = 100;
        Start(id, Reserve(id, 16));
        EXPECT_EQ(mgr->NumBlocksProgGet(), 100u);
        params.img_blocks = 2048;
        for (uint32_t b = 0; b < 2048; ++b) rig.host.SectorEnableSet(1, b, true);
        for (const char* k : {"MON: Next Block of Reserved Area", "RBA area: Start block"})
            rig.host.OptionErase(k);
    }
}

struct InitError {
    int id;
    Opts options;
    const char* text;  // null: accepted
    bool spare16 = false;
    long failAlloc = 0;
    uint32_t mainWords = 2048;
};

class RelocationInit : public Relocation, public ::testing::WithParamInterface<InitError> {};

TEST_P(RelocationInit, OptionsChecked)
{
    const InitError& c = GetParam();
    for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
    if (c.spare16) params.spare_words = 16;
    params.main_words = c.mainWords;
    Build(c.id);
    if (c.failAlloc != 0) rig.host.FailAllocAfter(c.failAlloc);
    if (c.text == nullptr) {
        NoRaise([&] { mgr->Initialize(); });
        return;
    }
    auto e = Raised([&] { mgr->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, c.text);
}

std::vector<InitError> InitErrors()
{
    std::vector<InitError> v;
    const char* top = "MON: Next Block of Reserved Area";
    for (int id : kMonahans) {
        const char* n = "MON: Number of Reserved blocks";
        v.push_back({id, {}, "Missed Special Feature 'MON: Number of Reserved blocks'"});
        v.push_back({id, {{n, 2049}}, "the value of 'MON: Number of Reserved blocks' is over range!"});
        v.push_back({id, {{n, 510}}, nullptr});
        v.push_back({id, {{n, 511}}, "No Enough space for the BB table\n"});
        v.push_back({id, {{n, 16}, {top, 2049}}, "Invalid setting for \"MON: Next Block of Reserved Area\""});
        v.push_back({id, {{n, 16}, {top, 15}}, "Invalid setting for \"MON: Next Block of Reserved Area\""});
        v.push_back({id, {{n, 16}, {top, 16}}, nullptr});
        v.push_back({id, {{n, 16}}, "Only Large page devices supportted by this BBM now", true});
        v.push_back({id, {{n, 16}}, "No Enough memory allocated\n", false, 6});  // after the framework's 5
    }
    // The boot ROM's code covers 2080 bytes: shorter pages are refused where it is written.
    v.push_back({108, {{"MON: Number of Reserved blocks", 16}}, nullptr, false, 0, 1024});
    v.push_back({248,
                 {{"MON: Number of Reserved blocks", 16}},
                 "Only Large page devices supportted by this BBM now",
                 false,
                 0,
                 1024});
    v.push_back({225,
                 {{"RBA area: Number of blocks", 16}},
                 "Only Large page devices supportted by this BBM now",
                 false,
                 0,
                 1024});
    const char* n = "RBA area: Number of blocks";
    v.push_back({225, {}, "Missed Special Feature 'RBA area: Number of blocks'"});
    v.push_back({225, {{n, 2049}}, "the value of 'RBA area: Number of blocks' is over range!"});
    v.push_back({225, {{n, 527}}, nullptr});
    v.push_back({225, {{n, 528}}, "No Enough space for the BB table\n"});
    v.push_back(
        {225, {{n, 16}, {"RBA area: Start block", 2033}}, "Invalid setting for \"RBA area: Start block\""});
    v.push_back({225, {{n, 16}, {"RBA area: Start block", 2032}}, nullptr});
    v.push_back({225, {{n, 16}}, "Only Large page devices supportted by this BBM now", true});
    v.push_back({225, {{n, 16}}, "No Enough memory allocated\n", false, 8});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Family, RelocationInit, ::testing::ValuesIn(InitErrors()), [](const auto& i) {
    return "ID" + std::to_string(i.param.id) + "_" + std::to_string(i.index);
});

// ---- the pages of block 0 ----

TEST_F(Relocation, PagesBelowTheTablePage)
{
    for (int id : {108, 248, 225}) {
        for (uint32_t fill : {0u, 1u}) {
            SCOPED_TRACE("ID " + std::to_string(id) + " fill " + std::to_string(fill));
            Opts o = Reserve(id, 16);
            o["MON: Force filling FF to reserved bad block tables"] = fill;
            Start(id, o);
            ScanFresh({});
            Window w = BlockZero();
            for (uint32_t page : {39u, 40u, 62u}) {
                PageOut p = Page(0, page, w);
                EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
                const bool left = fill == 1 && page >= 40 && id != 225;  // Boot Rom keeps them
                EXPECT_EQ(p.data[0], left ? nullptr : w.Page(0, page)) << "page " << page;
                for (int s = 1; s < 4; ++s) EXPECT_EQ(p.data[size_t(s)], p.data[0]);
            }
            EXPECT_EQ(Page(0, kLast, w).mode, BadBlockMgr::DATA_MODE_PER_DUT);
            Window w1(1, 1, kPageBytes, 64);
            EXPECT_EQ(Page(1, kLast, w1).data[0], w1.Page(1, kLast));
            uint8_t* read = nullptr;
            NoRaise([&] { mgr->PageDataGetRead(0, kLast, read, w.info); });
            EXPECT_EQ(read, w.Page(0, kLast));  // read-back sees the image's page
            EXPECT_EQ(Raised([&] { PageCall(2032, 0, w); }).code, 40u);
            EXPECT_EQ(Raised([&] { PageCall(0, 64, w); }).code, 40u);
            rig.host.OptionErase("MON: Force filling FF to reserved bad block tables");
        }
    }
}

// The spare area of the table page as each scheme writes it, against the codes of the library.
struct SpareCase {
    const char* name;
    int id;
    Opts options;
    bool sixteen = false;
    // Writes what the scheme puts into the spare area of `page` (main area finished).
    std::function<void(uint8_t* page)> expect;
    std::vector<std::pair<int, uint8_t>> onChip = {};  // block, expected on-chip ECC state
};

void Six(uint8_t* page, bool exchange, const std::function<void(const uint8_t*, uint8_t*)>& code)
{
    for (uint32_t s = 0; s < 4; ++s) {
        uint8_t c[6];
        code(page + 512 * s, c);
        for (uint32_t k = 0; k < 6; ++k) page[kMainBytes + 40 + 6 * s + k] = c[exchange ? k ^ 1 : k];
    }
}
void OnChipClear(uint8_t* page)
{
    for (uint32_t s = 0; s < 4; ++s) std::memset(page + kMainBytes + 8 + 16 * s, 0xFF, 8);
}
void Bch(uint8_t* page, bool sixteen, bool deviceOrder)
{
    Bytes src(page, page + kPageBytes);
    if (deviceOrder)
        for (size_t i = 0; i + 1 < src.size(); i += 2) std::swap(src[i], src[i + 1]);
    uint8_t p[30];
    CalBootRomEcc(src.data(), p);
    for (uint32_t t = 0; t < 30; ++t) page[kMainBytes + 32 + (sixteen ? t ^ 1 : t)] = p[29 - t];
}

std::vector<SpareCase> SpareCases()
{
    auto mon6 = [](int mode, bool exchange) {
        return [=](uint8_t* p) {
            Six(p, exchange, [=](const uint8_t* s, uint8_t* c) { ECC_Monahans_6BYTE(s, c, uint8_t(mode)); });
        };
    };
    auto atmel = [](bool exchange) { return [=](uint8_t* p) { Six(p, exchange, ECC_Monahans_2_3BByte); }; };
    auto none = [](uint8_t*) {};
    const std::pair<int, uint8_t> off0 = {0, 0}, on0 = {0, 15}, on1 = {1, 15}, off1 = {1, 0};
    return {
        {"MonahansWithoutSpareArea", 108, {}, false, none, {off0, off1}},
        {"MonahansSpareAreaZero", 108, {{"Spare area", 0}}, false, none},
        {"MonahansSectorCodes", 108, {{"Spare area", 3}}, false, mon6(1, false)},
        {"MonahansSectorCodes16", 108, {{"Spare area", 1}}, true, mon6(2, true)},
        {"AtmelCodes", 201, {{"Spare area", 1}}, false, atmel(false), {off0, off1}},
        {"AtmelCodesSwapIgnoredOn8Bit",
         201,
         {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}},
         false,
         atmel(false)},
        {"AtmelCodes16", 201, {{"Spare area", 1}}, true, atmel(true)},
        {"AtmelCodes16Swapped", 201, {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}}, true, atmel(false)},
        {"InternalEccBytesErased", 230, {{"Spare area", 1}}, false, OnChipClear, {on0, on1}},
        {"InternalEccWithoutSpareArea", 230, {}, false, none, {on0}},
        {"InternalV2Default", 233, {{"Spare area", 1}}, false, mon6(1, false), {off0, on1}},
        {"InternalV2CountZero",
         233,
         {{"Spare area", 1}, {"OMAP ECC Block Cnt", 0}},
         false,
         OnChipClear,
         {on0, on1}},
        {"InternalV2CountThree", 233, {{"OMAP ECC Block Cnt", 3}}, false, none, {off0, {2, 0}, {3, 15}}},
        {"InternalV2CountNegative",
         233,
         {{"Spare area", 1}, {"OMAP ECC Block Cnt", 0xFFFFFFFFu}},
         false,
         OnChipClear,
         {on0}},
        {"BchCode", 248, {{"Spare area", 1}}, false, [](uint8_t* p) { Bch(p, false, false); }, {off0}},
        {"BchWithoutSpareArea", 248, {{"Spare area", 0}}, false, none},
        {"BchCode16", 248, {{"Spare area", 1}}, true, [](uint8_t* p) { Bch(p, true, true); }},
        {"BootRomAlways", 225, {{"Spare area", 0}}, false, [](uint8_t* p) { Bch(p, false, false); }, {off0}},
        {"BootRom16", 225, {}, true, [](uint8_t* p) { Bch(p, true, false); }},
    };
}

class RelocationSpare : public Relocation, public ::testing::WithParamInterface<SpareCase> {};

TEST_P(RelocationSpare, TablePageCodes)
{
    const SpareCase& c = GetParam();
    if (c.sixteen) SixteenBit();
    Opts o = Reserve(c.id, 16);
    o.insert(c.options.begin(), c.options.end());
    Start(c.id, o);
    ScanFresh({{{5, 100}, {}, {}, {}}});
    Window w = BlockZero();
    const auto pages = TablePages(w);
    // The expected page: the table, the image's bytes, the code.
    Bytes want(w.Page(0, kLast), w.Page(0, kLast) + kPageBytes);
    std::memset(want.data(), 0xFF, 68);
    const Bytes head =
        c.sixteen ? Hex("52 4E 00 02 00 05 07 FF 00 64 07 FE") : Hex("4E 52 02 00 05 00 FF 07 64 00 FE 07");
    std::copy(head.begin(), head.end(), want.begin());
    c.expect(want.data());
    EXPECT_EQ(FirstDiff(pages[0], want), "");
    // Built again for the next call (verify after program): the same bytes.
    EXPECT_EQ(FirstDiff(TablePages(w)[0], want), "");
    for (const auto& [block, state] : c.onChip) EXPECT_EQ(mgr->QueryExpOnChipECCState(block), state) << block;
}

INSTANTIATE_TEST_SUITE_P(Family, RelocationSpare, ::testing::ValuesIn(SpareCases()),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Relocation, BchOn16BitWithoutScratchBuffer)
{
    SixteenBit();
    Start(248, {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}});
    ScanFresh({});
    Window w = BlockZero();
    rig.host.FailAllocAfter(1);
    auto e = Raised([&] { PageCall(0, kLast, w); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "No Enough memory allocated\n");
    EXPECT_EQ(e.file, "BBMgr_Monahans_with_BCH_ECC");
}

// ---- Boot Rom's reserve ----

struct BootRomCase {
    const char* name;
    Opts options;  // besides reserve 16
    BadLists bad;
    std::vector<std::pair<uint32_t, Phys>> translate;
    const char* table;
};

class BootRomReserve : public Relocation, public ::testing::WithParamInterface<BootRomCase> {};

TEST_P(BootRomReserve, DirectionAndStart)
{
    const BootRomCase& c = GetParam();
    Opts o = Reserve(225, 16);
    o.insert(c.options.begin(), c.options.end());
    Start(225, o);
    EXPECT_FALSE(ScanFresh(c.bad));
    for (const auto& [block, want] : c.translate) EXPECT_EQ(Translate(block), want) << "block " << block;
    Window w = BlockZero();
    const Bytes head = Hex(c.table);
    EXPECT_EQ(FirstDiff(Slice(TablePages(w)[0].data(), 0, head.size()), head), "");
}

INSTANTIATE_TEST_SUITE_P(
    BootRom, BootRomReserve,
    ::testing::Values(BootRomCase{"TopDown",
                                  {},
                                  {{{5, 100}, {}, {}, {}}},
                                  {{5, {2047, 5, 5, 5}}, {100, {2046, 100, 100, 100}}},
                                  "4E 52 02 00 05 00 FF 07 64 00 FE 07"},
                      BootRomCase{"Upward",
                                  {{"Reserved block direction", 0}},
                                  {{{5, 2033}, {}, {}, {}}},
                                  {{5, {2032, 5, 5, 5}}},
                                  "4E 52 02 00 05 00 F0 07 F1 07 FF FF"},
                      BootRomCase{"AnyOtherDirectionIsUpward",
                                  {{"Reserved block direction", 2}},
                                  {{{5}, {}, {}, {}}},
                                  {{5, {2032, 5, 5, 5}}},
                                  "4E 52 01 00 05 00 F0 07"},
                      BootRomCase{"MovedReserveTopDown",
                                  {{"RBA area: Start block", 1000}, {"Reserved block direction", 1}},
                                  {{{5, 1015}, {}, {}, {}}},
                                  {{5, {1014, 5, 5, 5}}},
                                  "4E 52 02 00 05 00 F6 03 F7 03 FF FF"},
                      BootRomCase{"MovedReserveUpward",
                                  {{"RBA area: Start block", 1000}, {"Reserved block direction", 0}},
                                  {{{5, 1001}, {}, {}, {}}},
                                  {{5, {1000, 5, 5, 5}}, {1001, {1002, 1001, 1001, 1001}}},
                                  "4E 52 02 00 05 00 E8 03 E9 03 FF FF"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- traces ----

TEST_F(Relocation, TracesNameEachScheme)
{
    const std::map<int, std::pair<const char*, const char*>> names = {
        {108, {"BBMgr_Monahans", "BBMgr_Monahans"}},
        {201, {"BBMgr_Monahans_AtmelECC", "BBMgr_Monahans_AtmelECC"}},
        {230, {"BBMgr_Monahans_InternalECC", "BBMgr_Monahans_InternalECC"}},
        {233, {"BBMgr_Monahans_InternalECC_V2", "BBMgr_Monahans_InternalECC_V2"}},
        {248, {"BBMgr_Monahans", "BBMgr_Monahans"}},  // the Monahans BBM texts
        {225, {"BBMgr_BootRom", "BBMgr_BootRom"}},
    };
    for (const auto& [id, n] : names) {
        SCOPED_TRACE("ID " + std::to_string(id));
        sim::ose::DebugClear();
        Opts o = Reserve(id, 16);
        o["Spare area"] = 1;
        Start(id, o);
        std::string dbg = sim::ose::DebugOutput();
        EXPECT_NE(dbg.find(std::string(n.first) + "::Initialize () m_dev_word_size = #1Byte\n"),
                  std::string::npos);
        EXPECT_NE(dbg.find("Number of Reserved blocks=#16\n"), std::string::npos);
        EXPECT_EQ(dbg.find("Need to Update ECC field\n") != std::string::npos, id != 225);
        sim::ose::DebugClear();
        ScanFresh({{{5}, {}, {}, {}}});
        EXPECT_EQ(sim::ose::DebugOutput().find("m_usBadBlkFound[skt] 1") != std::string::npos, id == 225);
        EXPECT_EQ(DestroyTrace(), std::string(n.second) + ": dtor\nBadBlockMgr: dtor\n");
        rig.host.OptionErase("Spare area");
    }
}

}  // namespace
