// Base algorithm classes: defaults that raise 33, initialisation, power, destruction by kind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frame/DeviceTables.h"
#include "include/FlashAlg64.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

using namespace devtables;

namespace {

int g_destroyed = 0;

struct TestAlg : FlashAlg64 {
    explicit TestAlg(uint32_t kind = AlgorithmTypes::ALGO_NAND) : FlashAlg64(&_parms, _pins.data(), _sects.data())
    {
        m_type = kind;
    }
    ~TestAlg() noexcept(false) override { ++g_destroyed; }
};

struct DefaultCase {
    const char* name;
    std::function<int(TestAlg&)> call;
    const char* file;
    int result;
};

const std::vector<DefaultCase>& DefaultCases()
{
    static const std::vector<DefaultCase> cases = {
        {"IDCheck", [](TestAlg& a) { return a.IDCheck(); }, "include/FlashAlg64", 0},
        {"BlankCheck", [](TestAlg& a) { return a.BlankCheck(); }, "include/FlashAlg64", 2},
        {"Erase", [](TestAlg& a) { return a.Erase(); }, "include/FlashAlg64", 2},
        {"Program()", [](TestAlg& a) { return a.Program(); }, "include/FlashAlg", 2},
        {"Program(win)", [](TestAlg& a) { ImagePageInfo w; return a.Program(w); }, "include/FlashAlg64", 2},
        {"Protect", [](TestAlg& a) { return a.Protect(); }, "include/FlashAlg64", 2},
        {"Verify()", [](TestAlg& a) { return a.Verify(); }, "include/FlashAlg", 2},
        {"Verify(win)", [](TestAlg& a) { ImagePageInfo w; return a.Verify(w); }, "include/FlashAlg64", 2},
        {"Read()", [](TestAlg& a) { return a.Read(); }, "include/FlashAlg", 2},
        {"Read(win)", [](TestAlg& a) { ImagePageInfo w; return a.Read(w); }, "include/FlashAlg64", 2},
        {"VerifySecProt", [](TestAlg& a) { return a.VerifySecProt(); }, "include/FlashAlg64", 2},
        {"ReadSecProt", [](TestAlg& a) { return a.ReadSecProt(); }, "include/FlashAlg64", 2},
        {"EraseBlock", [](TestAlg& a) { return a.EraseBlock(1); }, "include/FlashAlg64", 0},
        {"ProgramBlock", [](TestAlg& a) { return a.ProgramBlock(1); }, "include/FlashAlg64", 0},
        {"ProtectBlock", [](TestAlg& a) { return a.ProtectBlock(1); }, "include/FlashAlg64", 0},
        {"Function1", [](TestAlg& a) { return a.Function1(nullptr, 0); }, "include/FlashAlg64", 0},
        {"Function2", [](TestAlg& a) { return a.Function2(nullptr, 0); }, "include/FlashAlg64", 0},
        {"Function3", [](TestAlg& a) { return a.Function3(nullptr, 0); }, "include/FlashAlg64", 0},
        {"Op1", [](TestAlg& a) { return a.Op1(nullptr, 0); }, "include/FlashAlg64", 0},
        {"Op2", [](TestAlg& a) { return a.Op2(nullptr, 0); }, "include/FlashAlg64", 0},
        {"Op3", [](TestAlg& a) { return a.Op3(nullptr, 0); }, "include/FlashAlg64", 0},
        {"PowerUp", [](TestAlg& a) { a.PowerUp(); return -1; }, "include/FlashAlg64", -1},
        {"PowerDown", [](TestAlg& a) { a.PowerDown(); return -1; }, "include/FlashAlg64", -1},
    };
    return cases;
}

TEST(BaseAlgorithm, DefaultsRaise33ThroughTheHost)
{
    for (const auto& c : DefaultCases()) {
        sim::HostRig rig;
        TestAlg alg;
        alg.ProgApiPtrSet(&rig.host);
        auto e = rig.host.Call([&] { c.call(alg); });
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->code, 33u) << c.name;
        EXPECT_EQ(e->file, c.file) << c.name;
        EXPECT_FALSE(e->has_text) << c.name;
        EXPECT_GT(e->line, 0) << c.name;
    }
}

TEST(BaseAlgorithm, DefaultsReturnTheirResultWhenTheRaiseReturns)
{
    // Without a host interface the raise only reaches the debug output and returns.
    for (const auto& c : DefaultCases()) {
        sim::HostRig rig;
        TestAlg alg;
        sim::ose::DebugClear();
        EXPECT_EQ(c.call(alg), c.result) << c.name;
        EXPECT_EQ(sim::ose::DebugOutput().rfind(std::string("Error at ") + c.file + " line ", 0), 0u) << c.name;
    }
}

TEST(BaseAlgorithm, InitializeCachesHostAddressesOnlyWithAHost)
{
    sim::HostRig rig;
    TestAlg alg;
    sim::ose::DebugClear();
    alg.Initialize();
    EXPECT_EQ(alg.GangPortAddr(0), 0u);
    EXPECT_EQ(sim::ose::DebugOutput(), "");
    alg.ProgApiPtrSet(&rig.host);
    EXPECT_TRUE(LM_Phapi::m_initialized);  // kind-2 interface registers with the platform layer
    EXPECT_EQ(alg.FlashApiGet(), &rig.host);
    alg.Initialize();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(alg.AltBaseAddr(i), rig.host.AltBaseAddrGet());
        EXPECT_EQ(alg.GangPortAddr(i), rig.host.GangSktBaseAddrGet());
    }
    EXPECT_EQ(alg.CompareRegAddr(), rig.host.CompareRegAddrGet());
    EXPECT_EQ(alg.CompareMaskRegAddr(), rig.host.CompareMaskRegAddrGet());
    EXPECT_EQ(sim::ose::DebugOutput(), "PLAlgorithm Initialized\n");
}

TEST(BaseAlgorithm, PlainAlgorithmPowersSuppliesAndDoesNotRegister)
{
    sim::HostRig rig;
    PLAlgorithm alg(&_parms, _pins.data());
    EXPECT_EQ(alg.AlgoTypeGet(), 1u);
    EXPECT_EQ(alg.APITypeGet(), 1u);
    alg.ProgApiPtrSet(&rig.host);
    EXPECT_FALSE(LM_Phapi::m_initialized);
    alg.PowerUp();
    EXPECT_EQ(rig.host.SupplyLevel(1), 330);
    EXPECT_EQ(rig.host.SupplyLevel(2), 800);
    EXPECT_EQ(rig.host.SupplyLevel(3), 320);
    alg.PowerDown();
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(rig.host.SupplyLevel(n), 0);
}

TEST(BaseAlgorithm, IsSupportedBase)
{
    TestAlg alg;
    void* p = &alg;
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_BASIC, &p));
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_QV_STREAMING, nullptr));
}

TEST(AlgorithmDestruct, PooledEngineIsDestroyedInPlaceAndItsBlockReturned)
{
    sim::HostRig rig;
    rig.Register();
    g_destroyed = 0;
    auto* alg = new (PoolTag{}) TestAlg();
    alg->PoolFlagSet();
    ASSERT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    PLAlgorithm* host_view = alg;
    sim::ose::DebugClear();
    PLAlgorithm::AlgorithmDestruct(host_view);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    EXPECT_EQ(sim::ose::DebugOutput(), "PLAlg Destruct: manual delete from LM_Phapi buffer\n");
}

TEST(AlgorithmDestruct, ByKind)
{
    struct Case {
        uint32_t kind;
        bool destroyed;
    };
    for (Case c : {Case{5, true}, Case{8, true}, Case{9, true}, Case{6, true}, Case{3, true}, Case{4, true},
                   Case{1, false}, Case{2, false}, Case{7, false}}) {
        g_destroyed = 0;
        auto* alg = new TestAlg(c.kind);
        PLAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(g_destroyed, c.destroyed ? 1 : 0) << "kind " << c.kind;
        if (!c.destroyed) delete alg;
    }
    PLAlgorithm::AlgorithmDestruct(nullptr);
}

}  // namespace
