// One simulated clock for the whole stand-in platform. Register accesses, busy loops, device
// busy times and operating-system delays advance it; nothing reads the wall clock.
//
// One thread at a time drives the simulation: the host's thread, or an operating-system stand-in
// process while the host waits for its reply (signals hand over through the stand-in's mutex).
// So an advance is a plain load and store, not a read-modify-write; the atomic keeps a look
// from another thread well defined.
#pragma once
#include <atomic>
#include <cstdint>

namespace sim {

class SimClock {
public:
    static uint64_t NowNs() { return s_now_ns.load(std::memory_order_relaxed); }
    static void Advance(uint64_t ns) { s_now_ns.store(NowNs() + ns, std::memory_order_relaxed); }
    // Moves the clock forward to t when it is behind.
    static void AdvanceTo(uint64_t t)
    {
        if (NowNs() < t) s_now_ns.store(t, std::memory_order_relaxed);
    }
    static void Reset(uint64_t ns = 0) { s_now_ns.store(ns, std::memory_order_relaxed); }

private:
    static inline std::atomic<uint64_t> s_now_ns{0};
};

}  // namespace sim
