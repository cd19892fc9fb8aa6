// Command and address cycles through the gang port, as the engine makes them: the CLE or ALE bit
// of the pin-control register raised around one gang store.
#pragma once
#include <cstdint>

#include "frame/BusAccess.h"
#include "sim/board/Board.h"

namespace boardtest {

constexpr uint32_t kPinCtrl = sim::board::addr::RegAddr(4);
constexpr uint32_t kCleBit = 0x10, kAleBit = 0x20;

inline void GangCycle(uint32_t latch, uint8_t v)
{
    bus::Set32(kPinCtrl, latch);
    bus::Write16(sim::board::addr::kGangPort, v);
    bus::Clear32(kPinCtrl, latch);
}
inline void GangCmd(uint8_t c) { GangCycle(kCleBit, c); }
inline void GangAddr(uint8_t a) { GangCycle(kAleBit, a); }

}  // namespace boardtest
