// The GBBM v2.2 line, "AMAX GBBM v2.2" (ID 112) and "GBBM v2.2 for SMD Image Format" (ID 95): six
// control blocks and the replacement around them, the seven control pages byte for byte, the page
// plans of 512-, 1024- and 2048-word pages, the map limits, the refused settings, and the rebuild
// at page 0 of logical block 0 that only ID 112 does.
#include <string>

#include "ReservedAreaSupport.h"
#include "schemes/xsr_gbbm/Gbbm22.h"

using namespace gbbmtest;

namespace {

// UBA 4, locked area 4 to 9, unlocked area 10 to 19, RBA 20 to 2047: 16 data blocks (device
// blocks 4 to 19), control blocks logical 16 to 21.
const Areas kShort = {4, 10, 20, 2028};
constexpr uint32_t kData = 16;

struct Epia {
    uint32_t id = 0x11223344, size = 0x200;
    const char* inf1 = "first";  // null: the option is absent
    const char* inf2 = "second";
};

// ---- the v2.2 pages as the target reads them ----

Bytes PartiMain(const std::vector<Part>& parts, size_t bytes)
{
    return gbbmtest::PartiMain("XSRPARTI", 0x00011000, parts, bytes, 0xFF);
}

// A text field of 252 bytes as the EPIA page carries it: the text, its terminator when it fits,
// then 0xFF; an absent text all 0xFF.
Bytes TextField(const char* t)
{
    Bytes f(252, 0xFF);
    if (t == nullptr) return f;
    const size_t n = std::min<size_t>(std::strlen(t) + 1, 252);
    std::memcpy(f.data(), t, n);
    return f;
}

Bytes EpiaMain(const Epia& e, size_t bytes)
{
    Bytes b(bytes, 0xFF);
    PutLE32(b, 0, e.id);
    PutLE32(b, 4, e.size);
    const Bytes f1 = TextField(e.inf1), f2 = TextField(e.inf2);
    std::copy(f1.begin(), f1.end(), b.begin() + 8);
    std::copy(f2.begin(), f2.end(), b.begin() + 260);
    return b;
}

// Four map sectors, each with its header; entries {bad, replacement} fill them in order.
Bytes Map4Main(const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint32_t rbaStart, size_t bytes)
{
    Bytes b(bytes, 0xFF);
    for (size_t s = 0; s * 512 < bytes && s < 4; ++s) {
        const uint8_t h[4] = {0xFE, 0xFC, 0x01, 0x00};
        std::memcpy(&b[512 * s], h, 4);
    }
    for (size_t n = 0; n < entries.size(); ++n) {
        const size_t at = 512 * (n / 127) + 4 + 4 * (n % 127);
        PutLE16(b, at, entries[n].first);
        PutLE16(b, at + 2, entries[n].second - rbaStart);
    }
    return b;
}

// A 2112-byte page of sectors (512 bytes each) and the large-page spare piece in every slot;
// pieces whose bit is in `code` carry the inverted code of their sector at bytes 8 to 10.
Bytes Assembled(const std::vector<Bytes>& sectors, uint32_t code = 0xF)
{
    Bytes p(2112, 0xFF);
    for (size_t n = 0; n < 4; ++n) {
        std::copy(sectors[n].begin(), sectors[n].begin() + 512, p.begin() + long(512 * n));
        p[2048 + 16 * n + 5] = 0xFE;
        if (code & (1u << n)) EccGen3Into(&p[512 * n], true, &p[2048 + 16 * n + 8]);
    }
    return p;
}

// The same with spare piece n copied from bytes 2048 to 2063 of pieces[n] (a whole 2112-byte page).
Bytes AssembledFrom(const std::vector<Bytes>& sectors, const std::vector<Bytes>& pieces, uint32_t code = 0xF)
{
    Bytes p = Assembled(sectors, 0);
    for (size_t n = 0; n < 4; ++n) {
        std::copy(pieces[n].begin() + 2048, pieces[n].begin() + 2064, p.begin() + long(2048 + 16 * n));
        if (code & (1u << n)) EccGen3Into(&p[512 * n], true, &p[2048 + 16 * n + 8]);
    }
    return p;
}

Bytes Sector(const Bytes& b, size_t k)
{
    return Bytes(b.begin() + long(512 * k), b.begin() + long(512 * (k + 1)));
}

class V22 : public GbbmTest {
protected:
    void SetUp() override
    {
        GbbmTest::SetUp();
        rig.host.OptionErase("OS: Start block");
        rig.host.OptionErase("OS: Number of blocks");
    }
    void PartsSet(const std::vector<Part>& parts)
    {
        rig.host.OptionSet("NumOfPartEntry", uint32_t(parts.size()));
        PartitionKeysSet(parts);
    }
    void EpiaSet(const Epia& e)
    {
        rig.host.OptionSet("EPIAID", e.id);
        rig.host.OptionSet("EPIASize", e.size);
        for (auto [key, text] : {std::pair{"EPIAInf1", e.inf1}, std::pair{"EPIAInf2", e.inf2}}) {
            rig.host.OptionErase(key);
            if (text != nullptr) rig.host.OptionStringSet(key, text);
        }
    }
    // The scheme built by the registry, not yet initialised.
    BBMgr_Gbbm22* Build(uint32_t id, const Areas& a = kShort, const std::vector<Part>& parts = {{1, 2, 3, 4}},
                        const Epia& e = {})
    {
        Destroy();
        Options(a);
        rig.host.OptionErase("OS: Start block");
        rig.host.OptionErase("OS: Number of blocks");
        rig.host.OptionErase("LPCB location in image file");
        PartsSet(parts);
        EpiaSet(e);
        rig.host.OptionSet("Bad block handling type", id);
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        auto* s = dynamic_cast<BBMgr_Gbbm22*>(mgr);
        EXPECT_NE(s, nullptr) << "ID " << id;
        return s;
    }
    BBMgr_Gbbm22* Init(uint32_t id, const Areas& a = kShort, const std::vector<Part>& parts = {{1, 2, 3, 4}},
                       const Epia& e = {})
    {
        BBMgr_Gbbm22* s = Build(id, a, parts, e);
        if (s != nullptr) NoRaise([&] { s->Initialize(); });
        return s;
    }
    std::vector<uint32_t> Control(uint32_t dut)
    {
        auto* s = static_cast<BBMgr_Gbbm22*>(mgr);
        return Map(dut, s->m_img_data_blks, s->NumBlocksProgGet() - 1);
    }
};

TEST_F(V22, RegistrationOptionsAndTraces)
{
    struct Row {
        uint32_t id;
        const char* cls;
    };
    for (const Row& r : {Row{112, "BBMgr_GBBM22_AMAX"}, Row{95, "BBMgr_GBBM22_SMDImageFormat"}}) {
        sim::ose::DebugClear();
        rig.host.EventLogClear();
        params.img_blocks = 2048;
        auto* s = Init(r.id);
        EXPECT_NE(sim::ose::DebugOutput().find(std::string(r.cls) + "::ctor\n"), std::string::npos);
        ASSERT_GE(Log().size(), 3u);
        EXPECT_EQ(std::vector<std::string>(Log().end() - 3, Log().end()),
                  (std::vector<std::string>{"m_usRBAStartNo=20, m_usRBABlkAmount=2028", "m_usUBAStartNo=4",
                                            "m_UnlockedAreaStartBlk=10"}));
        EXPECT_EQ(s->m_blk_bad_max, 2022u);
        EXPECT_EQ(s->NumBlocksReadGet(), kData);
        EXPECT_EQ(s->NumBlocksProgGet(), kData + 6);
        // The six sectors from the RBA start are enabled for program and erase.
        for (uint32_t b = 20; b < 26; ++b) {
            EXPECT_TRUE(rig.host.AppliedProgramSelection()[b]) << b;
            EXPECT_TRUE(rig.host.SectorEnableGet(0, b)) << b;
        }
        Destroy();
        EXPECT_NE(sim::ose::DebugOutput().find(std::string(r.cls) + ": dtor\n"), std::string::npos);
    }
}

TEST_F(V22, RefusedSettings)
{
    struct Row {
        const char* name;
        std::function<void()> set;
        uint32_t code;
        std::string text;
    };
    const Row rows[] = {
        {"RBA of five blocks", [&] { rig.host.OptionSet("RBA area: Number of blocks", 5); }, 553,
         "Invalid setting for \"RBA area: Number of blocks\""},
        {"32 partitions", [&] { rig.host.OptionSet("NumOfPartEntry", 32); }, 553,
         "Invalid setting for \"NumOfPartEntry\""},
        {"work space for 27 page buffers", [&] { rig.host.WorkSpaceSizeSet(27 * 2112); }, 545,
         "Work Space not large enough, check Database !!!"},
        {"partition key missing", [&] { rig.host.OptionErase("Partition 1 Length"); }, 553,
         "Missing parameter: Partition 1 Length"},
        {"EPIA size missing", [&] { rig.host.OptionErase("EPIASize"); }, 553, "Missing parameter: EPIASize"},
    };
    for (uint32_t id : {112u, 95u})
        for (const Row& r : rows) {
            rig.host.WorkSpaceSizeSet(1 << 20);
            BBMgr_Gbbm22* s = Build(id);
            r.set();
            const auto e = Raised([&] { s->Initialize(); });
            EXPECT_EQ(e.code, r.code) << r.name;
            EXPECT_EQ(e.text, r.text) << r.name;
        }
    params.img_blocks = 2031;  // UBA start + RBA = 2032
    BBMgr_Gbbm22* shortImage = Build(112);
    auto e = Raised([&] { shortImage->Initialize(); });
    EXPECT_EQ(e.text, "Invalid setting for \"UBA area: Start block\"");
    params.img_blocks = 2048;
    // 28 buffers exactly fit.
    rig.host.WorkSpaceSizeSet(28 * 2112);
    BBMgr_Gbbm22* s = Build(112);
    NoRaise([&] { s->Initialize(); });
    rig.host.WorkSpaceSizeSet(1 << 20);
    // Pairings of word count and bus width without a control-page layout.
    for (Geometry g : {Geometry{2048, 64, 1024, 64, 8}, Geometry{2048, 64, 2048, 64, 16}}) {
        GeometrySet(g);
        s = Build(112);
        e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 552u) << g.main << "/" << g.width;
        EXPECT_EQ(e.text, "Not defined spare area.");
    }
}

TEST_F(V22, ControlBlocksReplacementAndTranslation)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> bad;
        std::vector<uint32_t> control;  // logical 16 to 21
        std::vector<uint32_t> aux;
        std::vector<std::pair<uint32_t, uint32_t>> translated;  // logical -> device
    };
    const Row rows[] = {
        {"no bad blocks", {}, {20, 21, 22, 23, 2047, 2046}, {}, {{0, 4}, {15, 19}}},
        // The cursors start at RBA start + 4 and at the device end - 3.
        {"one bad block per area", {5, 12}, {20, 21, 22, 23, 2047, 2046}, {2045, 24}, {{1, 2045}, {8, 24}}},
        {"bad block at the RBA start", {5, 20}, {21, 22, 23, 24, 2047, 2046}, {2045, 20}, {{1, 2045}}},
        {"last blocks bad", {2047, 2045}, {20, 21, 22, 23, 2046, 2044}, {2045, 2047}, {{0, 4}}},
    };
    for (uint32_t id : {112u, 95u})
        for (const Row& r : rows) {
            auto* s = Init(id);
            BadLists bad;
            bad[2] = r.bad;
            ASSERT_FALSE(bbmtest::Scan(*s, bad)) << r.name;
            EXPECT_EQ(Control(2), r.control) << r.name;
            EXPECT_EQ(Control(0), (std::vector<uint32_t>{20, 21, 22, 23, 2047, 2046})) << r.name;
            EXPECT_EQ(Aux(2), r.aux) << r.name;
            for (auto [logical, device] : r.translated)
                EXPECT_EQ(Map(2, logical, logical), (std::vector<uint32_t>{device})) << r.name;
            EXPECT_NE(sim::ose::DebugOutput().find(" m_first_UPCB_blk[2] = " + std::to_string(r.control[2]) +
                                                   " m_first_LPCB_blk[2] = " + std::to_string(r.control[4])),
                      std::string::npos)
                << r.name;
        }
}

// The seven page buffers of a socket on this device and the 2048-word plan byte for byte.
TEST_F(V22, SevenPagesAndThePlanOf2048Words)
{
    std::vector<Part> all;
    for (uint32_t n = 0; n < 31; ++n) all.push_back({0x1234 + n, n, 100 * n, 0xA0000000u + n});
    const std::string full(300, 'x');
    struct Row {
        const char* name;
        std::vector<Part> parts;
        Epia epia;
    };
    const Row rows[] = {
        {"no partitions, short texts", {}, {}},
        {"31 partitions, full-length and absent texts", all, {7, 8, full.c_str(), nullptr}},
        {"one partition, absent and empty texts", {{0x1234, 1, 2, 3}}, {0, 0, nullptr, ""}},
    };
    for (const Row& r : rows) {
        auto* s = Init(112, kShort, r.parts, r.epia);
        BadLists bad;
        bad[1] = {5, 6, 12, 20, 2047};  // control 21 22 23 24 2046 2045; 5 -> 2044, 6 -> 2043, 12 -> 25
        ASSERT_FALSE(bbmtest::Scan(*s, bad)) << r.name;
        struct Socket {
            uint32_t dut, upcb1, upcb2, lpcb2;
            std::vector<std::pair<uint32_t, uint32_t>> unlocked, locked;
        };
        const Socket sockets[] = {{0, 22, 23, 2046, {}, {}},
                                  {1, 23, 24, 2045, {{12, 25}}, {{5, 2044}, {6, 2043}}}};
        const Bytes spare = LargeSpare(64);
        for (const Socket& k : sockets) {
            SCOPED_TRACE(std::string(r.name) + ", DUT " + std::to_string(k.dut));
            const Bytes upcb = PcbMain("ULOCKPCH", k.upcb2, 2048), upcb2 = PcbMain("ULOCKPCH", k.upcb1, 2048),
                        lpcb = PcbMain("LOCKPCHD", k.lpcb2, 2048), parti = PartiMain(r.parts, 2048),
                        unlocked = Map4Main(k.unlocked, 20, 2048), locked = Map4Main(k.locked, 20, 2048),
                        epia = EpiaMain(r.epia, 2048);
            const std::pair<uint8_t* const*, const Bytes*> kinds[] = {
                {s->m_UPCB_page, &upcb},         {s->m_XSRPARTI_page, &parti},
                {s->m_LPCB_page, &lpcb},         {s->m_unlocked_map_page, &unlocked},
                {s->m_locked_map_page, &locked}, {s->m_second_UPCB_page, &upcb2},
                {s->m_EPIA_page, &epia}};
            for (size_t kind = 0; kind < 7; ++kind)
                EXPECT_EQ(At(kinds[kind].first[k.dut], 2112), Join(*kinds[kind].second, spare))
                    << "kind " << kind;

            const Bytes page0[] = {
                Assembled({upcb, upcb, Sector(epia, 0), Sector(epia, 0)}),
                Assembled({upcb2, upcb2, Sector(epia, 0), Sector(epia, 0)}),
                Assembled({lpcb, lpcb, parti, parti}),
            };
            for (uint32_t c = 2; c <= 4; ++c) {
                Got g = Page(kData + c, 0);
                EXPECT_EQ(g.mode, Mode::DATA_MODE_PER_DUT);
                EXPECT_EQ(Of(g, k.dut), page0[c - 2]) << "c " << c;
                const Bytes& map = c == 4 ? locked : unlocked;
                EXPECT_EQ(Of(Page(kData + c, 1), k.dut),
                          Assembled({Sector(map, 0), Sector(map, 0), Sector(map, 1), Sector(map, 1)}))
                    << "c " << c;
            }
        }
        // Blank blocks and pages: the reserved blocks for all sockets at once, the rest per socket.
        for (uint32_t c = 0; c < 6; ++c)
            for (uint32_t p : {0u, 1u, 2u, 3u, 63u}) {
                if (c >= 2 && c <= 4 && p < 2) continue;
                Got g = Page(kData + c, p);
                EXPECT_EQ(g.mode, c < 2 ? Mode::DATA_MODE_ALL_DUTS : Mode::DATA_MODE_PER_DUT)
                    << c << "/" << p;
                for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(g.data[d], s->m_ff_page) << c << "/" << p;
            }
        EXPECT_EQ(At(s->m_ff_page, 2112), Bytes(2112, 0xFF));
    }
    // The ID 0x1234 as 34 12 00 00, the 31st entry ending at byte 511.
    auto* s = Init(112, kShort, all, {});
    ASSERT_FALSE(bbmtest::Scan(*s, {}));
    EXPECT_EQ(At(s->m_XSRPARTI_page[0] + 16, 4), (Bytes{0x34, 0x12, 0x00, 0x00}));
    EXPECT_EQ(At(s->m_XSRPARTI_page[0] + 508, 5), (Bytes{30, 0, 0, 0xA0, 0xFF}));
}

// A socket whose list holds 254 blocks is served (map sectors 0 and 1 on page 1, page 2 blank);
// 255 fail it. An RBA of 300 blocks lets the lists grow that long.
TEST_F(V22, MapPagesTake254ListedBlocks)
{
    const Areas a{4, 300, 1748, 300};  // locked 4 to 299, unlocked 300 to 1747
    for (uint32_t id : {112u, 95u}) {
        auto* s = Init(id, a);
        BadLists bad;
        bad[0] = Range(10, 263);  // 254 locked-area blocks
        bad[1] = Range(10, 264);  // 255
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        ASSERT_FALSE(bbmtest::Scan(*s, bad));
        ASSERT_EQ(rig.host.FailReports().size(), 1u);
        EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
        EXPECT_NE(std::find(Log().begin(), Log().end(), "Map table is too small for 255 blocks on DUT2 \n"),
                  Log().end());
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (uint32_t k = 0; k < 254; ++k) entries.push_back({10 + k, 2045 - k});
        EXPECT_EQ(Aux(0).back(), 2045u - 253);
        const Bytes locked = Map4Main(entries, 1748, 2048);
        EXPECT_EQ(At(s->m_locked_map_page[0], 2048), locked);
        const uint32_t lpcb = s->m_img_data_blks + 4;
        EXPECT_EQ(Of(Page(lpcb, 1), 0),
                  Assembled({Sector(locked, 0), Sector(locked, 0), Sector(locked, 1), Sector(locked, 1)}));
        Got g = Page(lpcb, 2);
        EXPECT_EQ(g.data[0], s->m_ff_page);
        // The refused socket's maps, partition and EPIA pages stay blank.
        for (const uint8_t* p : {s->m_locked_map_page[1], s->m_XSRPARTI_page[1], s->m_EPIA_page[1]})
            EXPECT_EQ(At(p, 2112), Bytes(2112, 0xFF));
    }
}

TEST_F(V22, PlansOf512And1024Words)
{
    for (const PlanGeometry& r : kPlanGeometries) {
        SCOPED_TRACE(r.name);
        GeometrySet(r.g);
        rig.host.HostFlagSet(8, r.flag8);
        auto* s = Init(112);
        BadLists bad;
        bad[3] = {5, 12};
        ASSERT_FALSE(bbmtest::Scan(*s, bad));
        const size_t mainBytes = MainBytes();
        const bool wide = r.g.width == 16, swap = wide && !r.flag8;
        const uint32_t c0 = s->m_img_data_blks;
        const uint32_t pages = r.g.pages;
        auto finish = [&](const Bytes& main, uint32_t kind, uint32_t address) {
            return Finished(r, main, kind, address, [](const Bytes&, size_t n) { return LargeSpare(n); });
        };
        const Bytes upcb = finish(PcbMain("ULOCKPCH", 23, mainBytes), 0, 20 * pages),
                    lpcb = finish(PcbMain("LOCKPCHD", 2046, mainBytes), 2, 2047 * pages),
                    parti = finish(PartiMain({{1, 2, 3, 4}}, mainBytes), 1, 0),
                    unlocked = finish(Map4Main({{12, 24}}, 20, mainBytes), 3, 20 * pages + 2),
                    locked = finish(Map4Main({{5, 2045}}, 20, mainBytes), 4, 0),
                    epia = finish(EpiaMain({}, mainBytes), 6, 0);
        EXPECT_EQ(At(s->m_UPCB_page[3], PageBytes()), upcb);
        EXPECT_EQ(At(s->m_LPCB_page[3], PageBytes()), lpcb);
        EXPECT_EQ(At(s->m_XSRPARTI_page[3], PageBytes()), parti);
        EXPECT_EQ(At(s->m_unlocked_map_page[3], PageBytes()), unlocked);
        EXPECT_EQ(At(s->m_locked_map_page[3], PageBytes()), locked);
        EXPECT_EQ(At(s->m_EPIA_page[3], PageBytes()), epia);
        const Bytes ff(PageBytes(), 0xFF);
        // Page plan: control block c, page, expected bytes (empty: the FF page for all sockets).
        struct Want {
            uint32_t c, page;
            Bytes bytes;
        };
        std::vector<Want> want;
        if (r.g.main == 512 && !wide)
            want = {{2, 0, upcb},   {2, 1, upcb}, {2, 2, ff},   {2, 4, unlocked}, {2, 31, unlocked},
                    {3, 0, ff},     {4, 0, lpcb}, {4, 1, lpcb}, {4, 2, parti},    {4, 3, parti},
                    {4, 4, locked}, {5, 0, ff},   {0, 0, ff},   {1, 4, ff}};
        else if (r.g.main == 512)
            want = {{2, 0, Doubled(upcb)},
                    {2, 1, ff},
                    {2, 2, Doubled(unlocked)},
                    {2, 3, Doubled(unlocked)},
                    {2, 4, ff},
                    {3, 0, ff},
                    {4, 0, Doubled(lpcb)},
                    {4, 1, Doubled(parti)},
                    {4, 2, Doubled(locked)},
                    {4, 3, Doubled(locked)},
                    {4, 4, ff},
                    {5, 1, ff}};
        else
            want = {
                {2, 0, AssembledFrom({upcb, upcb, ff, ff}, {upcb, upcb, ff, ff}, 0x3)},
                {2, 1,
                 AssembledFrom(
                     {Sector(unlocked, 0), Sector(unlocked, 0), Sector(unlocked, 1), Sector(unlocked, 1)},
                     {unlocked, unlocked, unlocked, unlocked})},
                {2, 2, ff},
                {3, 0, ff},
                {3, 1, ff},
                {4, 0, AssembledFrom({lpcb, lpcb, parti, parti}, {lpcb, lpcb, parti, parti})},
                {4, 1,
                 AssembledFrom({Sector(locked, 0), Sector(locked, 0), Sector(locked, 1), Sector(locked, 1)},
                               {locked, locked, locked, locked})},
                {4, 2, ff},
                {5, 0, ff}};
        for (const Want& w : want)
            EXPECT_EQ(Of(Page(c0 + w.c, w.page), 3), w.bytes) << "c " << w.c << " page " << w.page;
        // The codes are those of the sectors as handed out: exchanged ones when the words are.
        if (r.g.main == 1024) {
            const Bytes p = Of(Page(c0 + 2, 0), 3);
            EXPECT_EQ(p[2048 + 4], swap ? 0xFE : 0xFF);
            Bytes code(3);
            EccGen3Into(p.data(), true, code.data());
            EXPECT_EQ(Bytes(p.begin() + 2048 + 8, p.begin() + 2048 + 11), code);
        }
    }
}

// 512-word pages hand out one map sector per area: a socket with more than 127 listed blocks in
// one area fails, one with 127 in each is served.
TEST_F(V22, OneSectorMapsOf512WordPages)
{
    GeometrySet(kSmall8);
    const Areas a{4, 300, 1748, 300};
    auto* s = Init(112, a);
    BadLists bad;
    bad[0] = Range(10, 136);                                   // 127 locked
    for (uint32_t b = 400; b < 527; ++b) bad[0].push_back(b);  // and 127 unlocked
    bad[1] = Range(10, 137);                                   // 128 locked
    rig.host.EventLogClear();
    ASSERT_FALSE(bbmtest::Scan(*s, bad));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_NE(std::find(Log().begin(), Log().end(), "Map table is too small for 128 blocks on DUT2 \n"),
              Log().end());
    const uint8_t* m = s->m_locked_map_page[0];
    EXPECT_EQ(m[508] | m[509] << 8, 136);
    EXPECT_EQ(m[512], 0xFE);  // the small-page spare follows the one sector
    m = s->m_unlocked_map_page[0];
    EXPECT_EQ(m[508] | m[509] << 8, 526);
}

// A verify after a program: page 0 of logical block 0 rebuilds the pages from the current lists
// with ID 112, and repeats the map-table refusal; ID 95 keeps the pages of the scan.
TEST_F(V22, RebuildAtTheFirstImagePage)
{
    ImageMake(2);
    ImagePageInfo win = Window(2);
    for (uint32_t id : {112u, 95u}) {
        SCOPED_TRACE(id);
        const Areas a{4, 300, 1748, 300};
        auto* s = Init(id, a);
        BadLists bad;
        bad[0] = {12};
        bad[1] = Range(10, 264);  // refused
        ASSERT_FALSE(bbmtest::Scan(*s, bad));
        const Bytes before = At(s->m_locked_map_page[0], 2112);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        // The same lists: the same pages; the failure line again with ID 112 only.
        Got g = Page(0, 0, win);
        EXPECT_EQ(Of(g, 0), ImagePageBytes(0, 0));
        EXPECT_EQ(At(s->m_locked_map_page[0], 2112), before);
        EXPECT_EQ(rig.host.FailReports().size(), id == 112 ? 1u : 0u);
        EXPECT_EQ(std::count(Log().begin(), Log().end(), "Map table is too small for 255 blocks on DUT2 \n"),
                  id == 112 ? 1 : 0);
        // A block reported after the scan reaches the pages only through a rebuild.
        s->ReportBadBlock(0x1, 40);
        Page(0, 1, win);
        EXPECT_EQ(At(s->m_locked_map_page[0], 2112), before);
        Page(0, 0, win);
        const Bytes after = At(s->m_locked_map_page[0], 2112);
        if (id == 112) {
            EXPECT_EQ(after, Join(Map4Main({{12, 2045}, {40, 2044}}, 1748, 2048), LargeSpare(64)));
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

}  // namespace
