// Stand-in for the real-time operating system's process, signal, timing and debug services.
// Processes are threads; signals are heap buffers whose ownership moves with send. The first
// 32-bit word of every signal is its number, stored big-endian as on the target.
#pragma once
#include <cstddef>
#include <cstdint>

using SIGSELECT = uint32_t;
using OSBUFSIZE = uint32_t;
using PROCESS = uint32_t;
using OSTIME = uint32_t;
using OSPRIORITY = int32_t;
using OSADDRESS = uint32_t;

union SIGNAL;  // defined by each user of signals

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(union SIGNAL** sig, PROCESS to);
// sigsel: {0} any signal; {n, a, b, ...} the first queued signal whose number is among a, b, ...
union SIGNAL* receive(const SIGSELECT* sigsel);
// As receive, but gives up after timeout milliseconds of waiting (returns null).
union SIGNAL* receive_w_tmo(OSTIME timeout, const SIGSELECT* sigsel);
PROCESS sender(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);
OSBUFSIZE sigsize(union SIGNAL** sig);
PROCESS current_process();
void stop(PROCESS pid);
// Waits the given milliseconds of simulated time.
void delay(OSTIME ms);

struct TIME {
    uint32_t tv_sec;
    uint32_t tv_usec;
};
void rtc_get_time(struct TIME* t);
// Processor clock in ticks of kOseClocksPerSec, from the simulated clock; wraps at 32 bits.
constexpr uint32_t kOseClocksPerSec = 1000000;
uint32_t ose_clock();

void dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Signal words, big-endian.
uint32_t SigWordGet(const union SIGNAL* sig, size_t byteOffset);
void SigWordSet(union SIGNAL* sig, size_t byteOffset, uint32_t value);
inline SIGSELECT SigNoGet(const union SIGNAL* sig) { return SigWordGet(sig, 0); }
