// Module entry and the signal handshake with the host.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "include/FlashAlg64.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

using namespace devtables;

namespace {

std::atomic<int> g_alg_destroyed{0};
PLAlgorithm* g_last_alg = nullptr;

struct HandshakeAlg : FlashAlg64 {
    HandshakeAlg() : FlashAlg64(&_parms, _pins.data(), _sects.data()) { m_type = AlgorithmTypes::ALGO_NAND; }
    ~HandshakeAlg() noexcept(false) override { ++g_alg_destroyed; }
};

PLAlgorithm* PooledFactory()
{
    auto* a = new (PoolTag{}) HandshakeAlg();
    if (a == nullptr) return nullptr;
    a->PoolFlagSet();
    g_last_alg = a;
    return a;
}

PLAlgorithm* FailingFactory() { return nullptr; }

class Handshake : public ::testing::Test {
protected:
    void Start(AlgoFactory f, sim::board::BoardKind kind = sim::board::BoardKind::Bank3)
    {
        rig = std::make_unique<sim::HostRig>(kind);
        g_alg_destroyed = 0;
        g_last_alg = nullptr;
        sim::ose::DebugClear();
        host_pid = sim::ose::AttachCurrentThread("host");
        saved = AlgoFactoryGet();
        AlgoFactorySet(f);
        module_pid = sim::ose::StartModule(lm_alg_main);
    }
    void TearDown() override
    {
        sim::ose::KillProcess(module_pid);
        sim::ose::DetachCurrentThread();
        AlgoFactorySet(saved);
        while (LM_Phapi::PoolLiveBlocks() > 0) LM_Phapi::AlignedBufFree(nullptr);
        rig.reset();
        EXPECT_EQ(sim::ose::LiveSignalCount(), 0);
    }

    void Send3(PROCESS to)
    {
        union SIGNAL* s = alloc(sizeof(LmPtrSignal), kSigAlgPtr);
        s->ptr_sig.ptr = static_cast<ProgAPI*>(&rig->host);
        send(&s, to);
    }
    void Send4(PROCESS to)
    {
        union SIGNAL* s = alloc(sizeof(LmPlainSignal), kSigAlgDestroy);
        send(&s, to);
    }
    // The next reply, or null when none arrives in time.
    union SIGNAL* Reply(OSTIME ms = 3000)
    {
        static const SIGSELECT any[] = {0};
        return receive_w_tmo(ms, any);
    }
    PLAlgorithm* Expect3()
    {
        union SIGNAL* r = Reply();
        EXPECT_NE(r, nullptr);
        if (r == nullptr) return nullptr;
        EXPECT_EQ(SigNoGet(r), kSigAlgPtr);
        EXPECT_EQ(sigsize(&r), sizeof(LmPtrSignal));
        EXPECT_EQ(sender(&r), module_pid);
        auto* alg = static_cast<PLAlgorithm*>(r->ptr_sig.ptr);
        free_buf(&r);
        return alg;
    }
    void Expect4()
    {
        union SIGNAL* r = Reply();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(SigNoGet(r), kSigAlgDestroy);
        EXPECT_EQ(sigsize(&r), sizeof(LmPlainSignal));
        free_buf(&r);
    }
    void ExpectNoReply()
    {
        union SIGNAL* r = Reply(150);
        EXPECT_EQ(r, nullptr);
        if (r) free_buf(&r);
    }

    std::unique_ptr<sim::HostRig> rig;
    PROCESS host_pid = 0;
    PROCESS module_pid = 0;
    AlgoFactory saved = nullptr;
};

TEST_F(Handshake, HandsOverTheAlgorithmAndDestroysItOnSignal4)
{
    Start(PooledFactory);
    sim::ose::ProcessInfo info;
    ASSERT_TRUE(sim::ose::ProcessInfoGet(module_pid, info));
    EXPECT_EQ(info.name, "lm_alg_main");
    EXPECT_EQ(info.priority, 13);
    EXPECT_EQ(info.stack_size, 4000u);

    Send3(module_pid);
    PLAlgorithm* alg = Expect3();
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(alg, g_last_alg);
    EXPECT_EQ(alg->ProgApiGet(), &rig->host);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &rig->host);
    EXPECT_EQ(alg->AlgoTypeGet() & 0xFFFF, 5u);

    Send4(module_pid);
    Expect4();
    Send4(module_pid);
    Expect4();
    EXPECT_EQ(g_alg_destroyed, 1);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    EXPECT_EQ(sim::ose::DebugOutput().find("LmAlgInit():  Received ptr to ProgAPI\n") != std::string::npos, true);
    EXPECT_NE(sim::ose::DebugOutput().find("LmAlgInit():  Sent ptr to PLAlgorithm.\n"), std::string::npos);
}

TEST_F(Handshake, Signal4BeforeSignal3WaitsForTheHandshake)
{
    Start(PooledFactory);
    Send4(module_pid);
    ExpectNoReply();
    Send3(module_pid);
    EXPECT_NE(Expect3(), nullptr);
    Expect4();
    EXPECT_EQ(g_alg_destroyed, 1);
}

TEST_F(Handshake, SecondSignal3IsLoggedAndNotAnswered)
{
    Start(PooledFactory);
    Send3(module_pid);
    Expect3();
    Send3(module_pid);
    Send4(module_pid);
    Expect4();  // the second 3 was taken by the loop before this
    ExpectNoReply();
    EXPECT_NE(sim::ose::DebugOutput().find("LmAlgInit(): Received unknown signal\n"), std::string::npos);
    EXPECT_EQ(g_alg_destroyed, 1);
}

TEST_F(Handshake, ReplyGoesToTheSenderOfSignal3)
{
    Start(PooledFactory);
    std::atomic<bool> got{false};
    sim::host::SimHost* host = &rig->host;
    PROCESS mod = module_pid;
    PROCESS other = sim::ose::CreateProcess("other host", 10, 1000, [&got, host, mod] {
        union SIGNAL* s = alloc(sizeof(LmPtrSignal), kSigAlgPtr);
        s->ptr_sig.ptr = static_cast<ProgAPI*>(host);
        send(&s, mod);
        static const SIGSELECT sel[] = {1, kSigAlgPtr};
        union SIGNAL* r = receive_w_tmo(3000, sel);
        if (r != nullptr) {
            got = true;
            free_buf(&r);
        }
    });
    ExpectNoReply();
    sim::ose::KillProcess(other);
    EXPECT_TRUE(got);
}

TEST_F(Handshake, FailedCreationStillAnswersSignal4)
{
    Start(FailingFactory);
    Send3(module_pid);
    ExpectNoReply();
    Send4(module_pid);
    Expect4();
    const std::string dbg = sim::ose::DebugOutput();
    EXPECT_NE(dbg.find("LmAlgInit():  Unable to create algorithm.\n"), std::string::npos);
    EXPECT_NE(dbg.find("LmAlgInit(): Received unknown signal\n"), std::string::npos);
}

TEST_F(Handshake, RaiseWhileRegisteringSendsNoReplyButKeepsServing)
{
    Start(PooledFactory, sim::board::BoardKind::Unknown);
    Send3(module_pid);
    ExpectNoReply();
    Send4(module_pid);
    Expect4();
    EXPECT_EQ(g_alg_destroyed, 1);
    EXPECT_EQ(rig->host.RaisedErrors().size(), 0u);  // nothing reached a host call boundary
    EXPECT_NE(sim::ose::DebugOutput().find("LmAlgInit():  Error while registering ProgAPI, no reply sent\n"),
              std::string::npos);
}

}  // namespace
