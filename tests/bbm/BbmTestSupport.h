// Test support for the scheme framework: a rig (board, host stand-in, platform layer) with this
// device's scheme parameters, scheme ownership with leak checks, the engine's post-scan calls, and
// a registry snapshot for tests that change the registry.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

namespace bbmtest {

using BadLists = std::array<std::vector<uint32_t>, 4>;  // bad blocks per DUT index

// This device: 2048 blocks of 64 pages, 2048 + 64 bytes, at most 80 bad blocks, 8-bit bus.
inline BadBlockMgr::BB_SCHEME_PARAMS DeviceParams(FlashProgAPI* host)
{
    return {2048, 2048, 64, 80, 2048, 64, host, 8, 0, 0, 0, 0, 0};
}

// What the engine does after a factory scan: every bad block once, in ascending order, with the
// mask of the sockets it is bad on; then the report-back, the listing and the checks. Returns the
// answer of BadBlocksReadNotify (true: stop).
inline bool Scan(BadBlockMgr& m, const BadLists& bad)
{
    m.NewDevicesNotify();
    std::map<uint32_t, uint16_t> masks;
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : bad[d]) masks[b] = uint16_t(masks[b] | (1u << d));
    for (auto [b, mask] : masks) EXPECT_EQ(m.ReportBadBlock(mask, b), 0);
    m.ReportBackBadBlock(nullptr);
    m.PostBadBlockInfo();
    return m.BadBlocksReadNotify();
}

inline std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> v;
    for (uint32_t b = first; b <= last; ++b) v.push_back(b);
    return v;
}

// Saves the registry and restores it, for tests that add or remove registrations.
class RegistrySnapshot {
public:
    RegistrySnapshot()
    {
        for (int i = 0; i < BadBlockMgr::kMaxSchemes; ++i) m_ptrs[i] = BadBlockMgr::BBQ_Ptrs[i];
        m_count = BadBlockMgr::iNumBBQEntries;
    }
    ~RegistrySnapshot()
    {
        for (int i = 0; i < BadBlockMgr::kMaxSchemes; ++i) BadBlockMgr::BBQ_Ptrs[i] = m_ptrs[i];
        BadBlockMgr::iNumBBQEntries = m_count;
    }
    static void Clear()
    {
        for (auto& p : BadBlockMgr::BBQ_Ptrs) p = nullptr;
        BadBlockMgr::iNumBBQEntries = 0;
    }

private:
    BadBlockMgr::QueryFn m_ptrs[BadBlockMgr::kMaxSchemes];
    int m_count;
};

// Rig + scheme under test. The scheme is destroyed (DeleteObj) before the leak checks: every host
// buffer and pool block a scheme takes must be given back by its destructor.
class SchemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.Register();
        ActiveSet(0xF);
        params = DeviceParams(&rig.host);
        sim::ose::DebugClear();
    }
    void TearDown() override
    {
        Destroy();
        EXPECT_EQ(rig.host.LiveHostBuffers(), 0u) << "host buffers leaked";
        EXPECT_TRUE(rig.host.BufferErrors().empty()) << rig.host.BufferErrors().front();
        EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0) << "pool blocks leaked";
    }

    // Sockets active in the current operation (bit i = DUT index i).
    void ActiveSet(uint16_t mask) { theLM_Phapi.SetGangSktMode(mask); }

    template <class T>
    T* Build(BadBlockMgr* (*ctr)(BadBlockMgr::BB_SCHEME_PARAMS*))
    {
        Destroy();
        mgr = ctr(&params);
        T* t = dynamic_cast<T*>(mgr);
        EXPECT_NE(t, nullptr);
        return t;
    }
    void Destroy()
    {
        if (mgr != nullptr) mgr->DeleteObj();
        mgr = nullptr;
    }

    // Runs f as a host call and expects a raised error.
    template <class F>
    sim::host::HostError Raised(F&& f)
    {
        auto e = rig.host.Call(std::forward<F>(f));
        EXPECT_TRUE(e.has_value()) << "expected a raised error";
        return e.value_or(sim::host::HostError{});
    }
    template <class F>
    void NoRaise(F&& f)
    {
        auto e = rig.host.Call(std::forward<F>(f));
        EXPECT_FALSE(e.has_value()) << e->what();
    }

    const std::vector<std::string>& Log() const { return rig.host.EventLog(); }

    sim::HostRig rig;
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    BadBlockMgr* mgr = nullptr;
};

}  // namespace bbmtest
