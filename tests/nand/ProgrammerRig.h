// What the engine's test rigs share: one engine object (the engine or one of its variants) on
// the stand-in programmer with four model sockets, built from copies of the device tables, a
// job with the scheme's option, and what the host and the models saw.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/DeviceTables.h"
#include "nand/stdnand.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

namespace nandtest {

template <class Alg>
class ProgrammerRig {
public:
    explicit ProgrammerRig(uint32_t scheme)
    {
        sim::ose::DebugClear();
        parms = devtables::_parms;
        params = devtables::alg_params;
        host().OptionSet("Bad block handling type", scheme);
        host().JobStringSet(18, "0");
        rig.board.ErrorHandlerSet([this](const std::string& e) { protocolErrors.push_back(e); });
        StdNand::bDisable_QV = false;
    }
    virtual ~ProgrammerRig()
    {
        Destroy();
        rig.board.ErrorHandlerSet(nullptr);
    }
    ProgrammerRig(const ProgrammerRig&) = delete;
    ProgrammerRig& operator=(const ProgrammerRig&) = delete;

    sim::host::SimHost& host() { return rig.host; }
    sim::board::Board& board() { return rig.board; }
    sim::board::NandDevice& dev(int dut) { return rig.board.Device(dut); }

    void Destroy()
    {
        if (alg == nullptr) return;
        Alg* a = alg;
        alg = nullptr;
        rig.host.Call([&] { PLAlgorithm::AlgorithmDestruct(a); });
    }

    std::optional<sim::host::HostError> Init()
    {
        if (alg == nullptr) CreateDefault();
        return host().Call([&] { alg->Initialize(); });
    }
    std::optional<sim::host::HostError> PowerUp()
    {
        return host().Call([&] { alg->PowerUp(); });
    }
    std::optional<sim::host::HostError> PowerDown()
    {
        return host().Call([&] { alg->PowerDown(); });
    }
    // Initialize and power up; fails the test when either raises.
    void Start()
    {
        auto e = Init();
        ASSERT_FALSE(e) << e->what();
        e = PowerUp();
        ASSERT_FALSE(e) << e->what();
    }

    // Runs an operation; a raise fails the test and gives -1.
    template <class F>
    int Op(F&& f)
    {
        int r = -1;
        auto e = host().Call([&] { r = f(); });
        EXPECT_FALSE(e) << e->what();
        return e ? -1 : r;
    }

    // Device page as the model holds it.
    std::vector<uint8_t> DevPage(int dut, uint32_t block, uint32_t page)
    {
        std::vector<uint8_t> v(devtables::kPageBytes);
        dev(dut).PageRead(block * devtables::kPagesPerBlock + page, v.data());
        return v;
    }

    std::vector<sim::host::FailReport> Reports(AlgorithmTypes::DEV_OP_E op) const
    {
        std::vector<sim::host::FailReport> v;
        for (const auto& r : rig.host.FailReports())
            if (r.op == op) v.push_back(r);
        return v;
    }
    bool EventLogHas(const std::string& part) const
    {
        for (const auto& l : rig.host.EventLog())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    static bool DebugHas(const std::string& part)
    {
        return sim::ose::DebugOutput().find(part) != std::string::npos;
    }

    sim::HostRig rig;
    DEVPARMS parms{};
    StdNandParamsPins params{};
    Alg* alg = nullptr;
    std::vector<std::string> protocolErrors;

protected:
    // Builds the object Init runs on when the test has built none (a rig without a default
    // leaves that to the test).
    virtual void CreateDefault() {}
};

}  // namespace nandtest
