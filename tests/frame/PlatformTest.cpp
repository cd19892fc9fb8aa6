// Platform layer: board detection, wait states, socket modes, pool, failure records, wrappers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

using sim::HostRig;
using sim::board::BoardKind;
namespace addr = sim::board::addr;

namespace {

template <class F>
sim::host::HostError ExpectRaise(sim::host::SimHost& host, F&& f)
{
    auto e = host.Call(std::forward<F>(f));
    EXPECT_TRUE(e.has_value()) << "expected a raised error";
    return e.value_or(sim::host::HostError{});
}

TEST(BoardDetection, FindsTheFpgaBankAndItsWaitStates)
{
    struct Case {
        BoardKind kind;
        int ws;
        int type;
    };
    for (Case c : {Case{BoardKind::Bank3, 5, 1}, Case{BoardKind::Bank0, 7, 2}}) {
        HostRig rig(c.kind, c.ws);
        rig.Register();
        EXPECT_TRUE(LM_Phapi::m_initialized);
        EXPECT_EQ(theLM_Phapi.BoardTypeGet(), c.type);
        EXPECT_EQ(theLM_Phapi.DefaultWaitStatesGet(), c.ws);
        EXPECT_EQ(theLM_Phapi.CtrlRegAAddr(), addr::RegAddr(6));
        EXPECT_EQ(theLM_Phapi.GangSktBaseAddrGet(), addr::kGangPort);
    }
}

TEST(BoardDetection, UnknownBoardRaises37)
{
    HostRig rig(BoardKind::Unknown);
    auto e = ExpectRaise(rig.host, [&] { rig.Register(); });
    EXPECT_EQ(e.code, 37u);
    EXPECT_EQ(e.file, "LM_Phapi");
    EXPECT_EQ(e.text, "unable to determine Controller Board type");
    EXPECT_FALSE(LM_Phapi::m_initialized);
}

TEST(BoardDetection, WithoutHostTheLayerStaysUninitialised)
{
    HostRig rig;
    LM_Phapi::Initialize();
    EXPECT_FALSE(LM_Phapi::m_initialized);
    EXPECT_EQ(ActiveDUTMaskGet(), 0);
    EXPECT_EQ(GangSktBaseAddrGet(), 0u);
    LM_Phapi::LMRegisterAPI(nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
}

TEST(BoardDetection, DebugOptionAndSecondRegistration)
{
    HostRig rig;
    rig.host.OptionSet("Debug Messages in Eventlog", 2);
    rig.Register();
    EXPECT_TRUE(theLM_Phapi.DebugToEventLog());
    sim::host::SimHost other;
    LM_Phapi::LMRegisterAPI(&other);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);  // replaced, not initialised again
    EXPECT_TRUE(theLM_Phapi.DebugToEventLog());
}

TEST(WaitStates, WritesTheFpgaBankOptionRegister)
{
    HostRig rig(BoardKind::Bank3, 4);
    rig.Register();
    sim::ose::DebugClear();
    theLM_Phapi.SetFPGAAccessWS(9);
    EXPECT_EQ(rig.board.FpgaWaitStates(), 9);
    EXPECT_EQ(rig.board.McReg(addr::kOR3) & 0x8000u, 0u);
    EXPECT_NE(sim::ose::DebugOutput().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"),
              std::string::npos);
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ(rig.board.FpgaWaitStates(), 4);
    EXPECT_EQ(rig.board.McReg(addr::kOR3) & ~0xF0u, 0xFFFF0000u);  // other bits kept

    for (int bad : {16, -2}) {
        auto e = ExpectRaise(rig.host, [&] { theLM_Phapi.SetFPGAAccessWS(bad); });
        EXPECT_EQ(e.code, 39u);
        EXPECT_FALSE(e.has_text);
    }
    EXPECT_EQ(rig.board.FpgaWaitStates(), 4);
}

TEST(WaitStates, BankZeroBoardAndUnknownBoard)
{
    HostRig rig(BoardKind::Bank0, 2);
    rig.Register();
    theLM_Phapi.SetFPGAAccessWS(6);
    EXPECT_EQ((rig.board.McReg(addr::kOR0) >> 4) & 0xF, 6u);
    theLM_Phapi.m_board_type = 0;
    auto e = ExpectRaise(rig.host, [&] { theLM_Phapi.SetFPGAAccessWS(3); });
    EXPECT_EQ(e.code, 37u);
    EXPECT_EQ(e.text, "unknown Controller Board type");
}

TEST(SocketModes, SingleAndGangModesOnControlRegisters)
{
    HostRig rig;
    rig.Register();
    struct Case {
        uint16_t a_before;
        uint16_t n;
        uint16_t a_after;
    };
    for (Case c : {Case{0xF800, 3, 0x4A00}, Case{0xF3FF, 0, 0x00FF}, Case{0x0000, 1, 0x1000}, Case{0x0000, 4, 0x8300}}) {
        rig.board.RegSet(6, c.a_before);
        rig.board.RegSet(5, 0);
        theLM_Phapi.SetSingleSktMode(c.n);
        EXPECT_EQ(rig.board.Reg(6), c.a_after) << "n=" << c.n;
        EXPECT_EQ(rig.board.Reg(5) & 0x200u, 0x200u);
    }
    rig.board.RegSet(6, 0x0A5A);
    theLM_Phapi.SetGangSktMode(0xF);
    EXPECT_EQ(rig.board.Reg(6), 0xFA5Au);
    EXPECT_EQ(rig.board.Reg(5) & 0x200u, 0u);
    EXPECT_EQ(ActiveDUTMaskGet(), 0xF);

    rig.board.RegSet(6, 0x1000);  // DUT 0 = socket 4
    EXPECT_EQ(ActiveSocketMaskGet(), 0x8);

    for (auto f : {+[] { theLM_Phapi.SetGangSktMode(16); }, +[] { theLM_Phapi.SetSingleSktMode(5); }}) {
        rig.board.RegSet(6, 0x1234);
        auto e = ExpectRaise(rig.host, f);
        EXPECT_EQ(e.code, 39u);
        EXPECT_EQ(rig.board.Reg(6), 0x1234u);  // untouched
    }
}

TEST(Pool, StackDisciplineAlignmentAndLimits)
{
    HostRig rig;
    rig.Register();
    ASSERT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    void* a = LM_Phapi::AlignedBufGet(0);
    void* b = LM_Phapi::AlignedBufGet(5);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), ptrdiff_t(LM_Phapi::kPoolAlign));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % LM_Phapi::kPoolAlign, 0u);
    void* c = LM_Phapi::AlignedBufGet(100);
    LM_Phapi::AlignedBufFree(nullptr);  // frees the most recent block whatever the argument
    void* c2 = LM_Phapi::AlignedBufGet(10);
    EXPECT_EQ(c, c2);
    while (LM_Phapi::PoolLiveBlocks() > 0) LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);

    for (int i = 0; i < LM_Phapi::kPoolBlocks; ++i) LM_Phapi::AlignedBufGet(1);
    auto e = ExpectRaise(rig.host, [] { LM_Phapi::AlignedBufGet(1); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.text, "too many elements allocated");
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), LM_Phapi::kPoolBlocks);
    while (LM_Phapi::PoolLiveBlocks() > 0) LM_Phapi::AlignedBufFree(nullptr);

    // Exactly to the end fits; one byte more does not.
    EXPECT_NE(LM_Phapi::AlignedBufGet(uint32_t(LM_Phapi::kPoolBytes)), nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
    e = ExpectRaise(rig.host, [] { LM_Phapi::AlignedBufGet(uint32_t(LM_Phapi::kPoolBytes + 1)); });
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.text, "unable to alloc " + std::to_string(LM_Phapi::kPoolBytes + 1) + " bytes");
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
}

TEST(Pool, FailsWithoutHandingOutMemoryBeforeRegistration)
{
    HostRig rig;
    sim::ose::DebugClear();
    EXPECT_EQ(LM_Phapi::AlignedBufGet(uint32_t(LM_Phapi::kPoolBytes + 1)), nullptr);
    EXPECT_NE(sim::ose::DebugOutput().find("Error at LM_Phapi line"), std::string::npos);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    struct Huge {
        char bytes[LM_Phapi::kPoolBytes + 1];
    };
    EXPECT_THROW(new (PoolTag{}) Huge, std::bad_alloc);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
}

struct Raising {
    explicit Raising(bool raise)
    {
        if (raise) ExcErrorMsg(553, 1, "test", "ctor");
    }
    char payload[40] = {};
};

TEST(Pool, ConstructorThatRaisesGivesItsBlockBack)
{
    HostRig rig;
    rig.Register();
    auto* ok = new (PoolTag{}) Raising(false);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    auto e = rig.host.Call([] { new (PoolTag{}) Raising(true); });
    ASSERT_TRUE(e);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    LM_Phapi::AlignedBufFree(ok);
}

TEST(FailureRecords, SetGetClearAndIndexChecks)
{
    HostRig rig;
    rig.Register();
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0x5, 0x1234);
    AlgorithmTypes::DEV_OP_E op;
    uint64_t a;
    for (int dut = 0; dut < 4; ++dut) {
        theLM_Phapi.SocketFailStatusGet(dut, op, a);
        const bool set = dut == 0 || dut == 2;
        EXPECT_EQ(op, set ? AlgorithmTypes::PROGRAM : AlgorithmTypes::DEV_OP_NONE);
        EXPECT_EQ(a, set ? 0x1234u : 0u);
    }
    theLM_Phapi.SocketFailStatusClear();
    theLM_Phapi.SocketFailStatusGet(0, op, a);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);

    auto e = ExpectRaise(rig.host, [&] { theLM_Phapi.SocketFailStatusGet(-1, op, a); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: nDUT>=0");
    e = ExpectRaise(rig.host, [&] { theLM_Phapi.SocketFailStatusGet(4, op, a); });
    EXPECT_EQ(e.text, "assert failed: nDUT<MAX_SOCKET_NUM");
}

TEST(ErrorWrappers, ExceptionThrowWithAndWithoutHost)
{
    HostRig rig;
    sim::ose::DebugClear();
    LM_Phapi::ExceptionThrow(39, 17, "LM_Phapi", "bad");
    LM_Phapi::ExceptionThrow(39, 18, "LM_Phapi", nullptr);
    EXPECT_EQ(sim::ose::DebugOutput(), "Error at LM_Phapi line 17: bad\nError at LM_Phapi line 18\n");
    rig.Register();
    auto e = ExpectRaise(rig.host, [] { ExcErrorMsg(32, 99, "stdnand", "assert failed: x"); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.line, 99);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.text, "assert failed: x");
}

TEST(EventLog, SplitsAtBreaksAndEvery85Characters)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string s200(200, 'x');
    const std::vector<Case> cases = {
        {s200, {std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x')}},
        {"a\r\n\r\nb", {"a", "b"}},
        {"one\ntwo\n", {"one", "two"}},
        {"cr\rdone", {"cr", "done"}},
        {"\n\nlead", {"lead"}},
        {std::string(85, 'y'), {std::string(85, 'y')}},
        {"", {}},
    };
    HostRig rig;
    rig.Register();
    for (const auto& c : cases) {
        rig.host.EventLogClear();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(rig.host.EventLog(), c.lines) << c.text;
    }
}

TEST(EventLog, FcPrintfFollowsTheDebugOption)
{
    HostRig rig;
    rig.host.OptionSet("Debug Messages in Eventlog", 1);
    rig.Register();
    fc_printf("value %d\n", 42);
    ASSERT_EQ(rig.host.EventLog().size(), 1u);
    EXPECT_EQ(rig.host.EventLog()[0], "value 42");
    theLM_Phapi.m_debug_evtlog = false;
    sim::ose::DebugClear();
    fc_printf("quiet %d\n", 1);
    EXPECT_EQ(sim::ose::DebugOutput(), "quiet 1\n");
}

TEST(Callbacks, RunAtInitialisationAndAreCapped)
{
    HostRig rig;
    static int calls;
    calls = 0;
    sim::ose::DebugClear();
    for (int i = 0; i < 11; ++i) LM_Phapi::InitCallbackSet(+[] { ++calls; });
    EXPECT_EQ(sim::ose::DebugOutput(), "LM_Phapi::InitCallbackSet: Max exceeded\n");
    rig.Register();
    EXPECT_EQ(calls, 10);
    const std::string dbg = sim::ose::DebugOutput();
    EXPECT_NE(dbg.find("LM_Phapi: InitializeCallBack_9\n"), std::string::npos);
    EXPECT_EQ(dbg.find("InitializeCallBack_10"), std::string::npos);
}

}  // namespace
