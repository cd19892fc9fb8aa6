// The host stand-in on the board model (the rig wires supplies, DUT interface, socket states and
// the host-driven chip enable to the board); protocol errors of the board and the devices fail
// the test unless the test takes them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/host/HostRig.h"

namespace boardtest {

struct BoardRig : sim::HostRig {
    explicit BoardRig(sim::board::BoardKind kind = sim::board::BoardKind::Bank3, int waitStates = 3)
        : sim::HostRig(kind, waitStates)
    {
        board.ErrorHandlerSet([this](const std::string& e) { errors.push_back(e); });
        host.SocketStatusInit(SKT_ENABLE);
    }
    ~BoardRig()
    {
        if (!errorsExpected) {
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        }
    }

    // What the engine's power-up does to the board: supplies, DUT interface, settle time.
    void PowerOn()
    {
        host.Supply1LevelSet(330, false);
        host.Supply3LevelSet(320, false);
        host.Supply2LevelSet(800, true);
        host.DUTInterfaceEnable(1);
        sim::SimClock::Advance(board.Device(0).Config().timing.powerOnNs);
    }

    std::vector<std::string> errors;
    bool errorsExpected = false;
};

}  // namespace boardtest
