// A stand-in programmer for tests and tools: board model installed as the bus backend, a host
// wired to it (supplies, chip enable, DUT interface, socket states), and the platform layer
// reset to its state at module start.
#pragma once
#include "frame/LM_Phapi.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/ose/SimClock.h"

namespace sim {

struct HostRig {
    explicit HostRig(board::BoardKind kind = board::BoardKind::Bank3, int waitStates = 3) : board(kind, waitStates)
    {
        LM_Phapi::ResetForStart();
        SimClock::Reset();
        board.Install();
        host.BoardAttach(&board);
    }
    ~HostRig() { LM_Phapi::ResetForStart(); }

    // What the handshake does: registers the host, which initialises the platform layer.
    void Register() { LM_Phapi::LMRegisterAPI(&host); }

    board::Board board;
    host::SimHost host;
};

}  // namespace sim
