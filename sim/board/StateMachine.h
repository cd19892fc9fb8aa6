// Model of the FPGA's program-and-verify state machine (accelerated and streaming builds): it
// runs one NAND page program or page read-and-compare on the sockets by itself, from a page
// buffer or the streaming page RAM, and reports a per-socket result.
//
// Registers (state-machine block B, see Board.h):
//   B+0x80 control   read:  bits 0-7 status: bit 0 running; bit 1 the last start was refused
//                           (set-up fault, see below); bits 4-7 socket 0-3 failed: it did not
//                           reach ready-and-passed status in time (time-out or program FAIL) or,
//                           in a program with interleaved verify, its read-back differed;
//                           bit 0x10000 clear held; bit 0x20000 data input select.
//                    write: 0x100 program, 0x200 compare (interleaved form), 0x400 compare
//                           (start bits act on the write and read back 0); 0x10000 clear: while
//                           set the machine is held idle, a running operation is abandoned and
//                           the status, compare and bit-error results read 0; 0x20000 data input
//                           select (1: the page buffers, 0: the streaming page RAM).
//   B+0x84 count     bits 0-2 address cycles (3-5), bit 4 two-command read (00h-addr-30h; else
//                    00h-addr), bit 5 interleaved verify (a program reads the page back and
//                    compares it), bits 8-10 bus code (3 = 8 bits; 16-bit buses are not wired to
//                    the 8-bit sockets), bits 12-14 wait states.
//   B+0x88 start     bits 0-15 bus words of the page; bit 29 the second NAND address set and, on
//                    accelerated builds, the second page buffer: the second buffer RAM (revision
//                    4 and later) from its start, else the first RAM at the offset in bits 16-28
//                    (bytes); other bits are ignored.
//   B+0x8C compare result: sockets whose data differed in the last compare.
//   B+0xA4 bit-error result: byte i = bit errors of socket i (builds with the record area,
//                    saturating at 255), else nibble i (saturating at 15).
//   B+0x90 switch mask 0: data lines handed to the machine (its compare bits); B+0x94/0x98
//                    strobe routing (kept, not used); B+0xAC delay before the ready poll in
//                    48 MHz clocks; B+0xB0 streaming page offset (bus words).
//   B+0x12000 NAND address area: two sets of five words (second at +0x20), word j = address
//                    cycle j, byte i (from the least significant) socket i's byte.
//   B+0x16000 bit-error records (0xF116/0xF117): one per bus word where a socket differed, up to
//                    255: bits 16-31 word position, nibble i = bit errors of socket i there.
//
// Data source: data input 1 takes the page buffers (accelerated builds: see the start register;
// streaming builds: the page RAM from 0, the second buffer from 0x2400, half the RAM); data input
// 0 takes the streaming page RAM at the streaming page offset (streaming builds only). The page
// RAM wraps modulo 0x4800. Bytes leave the RAM in address order: byte k of a 32-bit word is its
// bits 31-24 - 8k, the target's byte order. Bytes taken from the stream must have been loaded by
// the mass-storage interface since they were last taken (else a board error); while a byte
// count is pending they are counted (MassStorageIf).
//
// Sequences, one bus cycle per (2 + wait states) clocks of 48 MHz, on the sockets that take part
// when the operation starts (control A active, chip enable low, powered, interface on; the
// machine drives their chip enables itself until it is done, later socket-state changes apply
// to the next start):
//   program: 80h, address cycles, data, 10h, the delay, ready poll (R/B#, every 48 clocks, at
//            most 5 ms), 70h and one status read: ready, not write-protected and FAIL clear
//            passes; then, with interleaved verify, the compare sequence on the passed sockets.
//   compare: 00h, address cycles, 30h (two-command read), the delay, ready poll, data read and
//            compared with the buffer under switch mask 0, then 70h, which leaves the sockets in
//            status output (a stray read cycle afterwards reads status, not data past the
//            page); results as above. The interleaved start (0x200) and the plain one (0x400)
//            run the same sequence.
//
// Refused starts (board error, status bit 1, nothing on the bus): a start while running or while
// the clear is held, more than one start bit, a standard build, address cycles outside 3-5, a
// bus code other than 3, switch mask 0 not covering bits 0-7, the page RAM multiplexer (mass-
// storage control bits 30-31) not at 2, the stream input on an accelerated build, a page buffer
// range outside the buffer RAM.
//
// Checked while running (board errors): processor stores into the page buffer range, page RAM
// range or address set the operation uses; processor bus cycles to sockets the machine drives,
// and any processor bus cycle while switch mask 0 hands the data lines to the machine (those
// cycles are dropped).
//
// Faults: `hang` keeps the machine running (bit 0) until the clear.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim::board {

class Board;

enum class SmState : uint8_t {
    Idle,
    ProgCommand,    // 80h
    ProgAddress,    // address cycles from the address set
    ProgData,       // data input from the buffer
    ProgConfirm,    // 10h
    ProgDelay,      // delay before the ready poll
    ProgWaitReady,  // R/B# poll
    ProgStatus,     // 70h and one status read
    ReadCommand,    // 00h
    ReadAddress,
    ReadConfirm,  // 30h
    ReadDelay,
    ReadWaitReady,
    ReadCompare,  // data output compared with the buffer
    ReadStatus,   // 70h: the sockets are left in status output
    Hung,         // fault injection: never finishes
};
const char* SmStateName(SmState s);

struct SmFaults {
    bool hang = false;
};

struct SmCounters {
    uint64_t programs = 0;
    uint64_t compares = 0;
    uint64_t interleavedStarts = 0;  // compares started with 0x200
    uint64_t verifyAfterProgram = 0;
    uint64_t refused = 0;
    uint64_t aborted = 0;      // operations abandoned by the clear
    uint64_t cycles = 0;       // bus cycles the machine drove (per operation, not per socket)
    uint64_t streamBytes = 0;  // bytes taken from the streaming page RAM by the stream input
};

class StateMachine {
public:
    static constexpr uint64_t kClockHz = 48'000'000;
    static constexpr uint32_t kPollClocks = 48;               // ready poll every microsecond
    static constexpr uint32_t kReadyTimeoutClocks = 240'000;  // 5 ms
    static constexpr uint32_t kMaxRecords = 255;

    explicit StateMachine(Board& board) : m_b(board) {}

    bool Running() const { return m_state != SmState::Idle; }
    SmState State() const { return m_state; }
    // Runs the machine up to the current simulated time.
    void Advance(uint64_t nowNs)
    {
        m_deferred = false;
        if (m_state != SmState::Idle && TimeOf(m_clk) <= nowNs) Run(nowNs);
    }
    // A poll of the control register at nowNs that need not run the machine: true when it is in a
    // data phase whose last cycle comes later and the rest of the phase runs as runs, without a
    // board error and without reading the clock (every socket takes it by its data path; stream
    // bytes all loaded, the byte-count copies equal). Nothing of the phase is then seen by the
    // register or depends on when it is run, so it is left behind until CatchUp (before a sector
    // of the mass-storage interface lands, and before any other access), Advance or a poll where
    // the phase ends: stepped then, its cycles come out as each poll's run would have made them.
    bool Defer(uint64_t nowNs)
    {
        if (m_state != SmState::ProgData && m_state != SmState::ReadCompare) return false;
        return DeferDataPhase(nowNs);
    }
    // Control-register loads before this time read what a load reads now, and running the
    // machine to any of them comes to what running it to the last one does: nothing is stepped
    // before then whose outcome depends on when it is run (a command or status cycle, a ready
    // poll that can see a socket ready or time out); a data phase runs to its end.
    uint64_t QuietUntil() const;
    // Runs what deferred polls left behind, to the last of them.
    void CatchUp()
    {
        if (m_deferred) Advance(m_deferredTo);
    }

    // ---- registers (the board routes bus accesses here) ----
    uint32_t CtrlRead() const;
    void CtrlWrite(uint32_t v);
    uint32_t CompQRead() const { return m_compQ | m_compQStuck; }
    uint32_t BitErrResultRead() const { return m_bitErr | m_bitErrStuck; }
    // Board side: control status and input bits without starting anything; values on the
    // result registers that the clear cannot reset (a stuck result).
    void CtrlSet(uint32_t v);
    void CompQStuckSet(uint32_t v) { m_compQStuck = v; }
    void BitErrResultStuckSet(uint32_t v) { m_bitErrStuck = v; }

    // ---- checks the board asks for ----
    // A processor store into FPGA RAM at this word: error when the running operation uses it.
    void CheckStore(const std::vector<uint8_t>* ram, uint32_t byteOffset)
    {
        if (Running() && m_socks != 0) CheckStoreRunning(ram, byteOffset);
    }
    // The page-RAM byte belongs to the running operation (a stream load there overruns it).
    bool Reserves(const std::vector<uint8_t>* ram, uint32_t byteOffset) const
    {
        if (!Running() || ram != m_ram) return false;
        if (m_ring != 0) {
            uint32_t rel = byteOffset + m_ring - m_base;
            if (rel >= m_ring) rel -= m_ring;
            if (rel >= m_ring) rel %= m_ring;
            return rel < m_words;
        }
        return byteOffset >= m_base && byteOffset < m_base + m_words;
    }
    // A processor store into these bytes would be refused by CheckStore (the running operation's
    // data or NAND address set).
    bool StoreConflicts(const std::vector<uint8_t>* ram, uint32_t byteOffset, uint32_t n) const;
    // Any of the n page-RAM bytes from byteOffset on (byteOffset below the ring, ring order)
    // belongs to the running operation.
    bool ReservesAny(const std::vector<uint8_t>* ram, uint32_t byteOffset, uint32_t n) const
    {
        if (!Running() || ram != m_ram || n == 0 || m_words == 0) return false;
        if (m_ring == 0) return byteOffset < m_base + m_words && byteOffset + n > m_base;
        if (n >= m_ring) return true;
        const uint32_t d = (byteOffset + m_ring - m_base) % m_ring;
        return d < m_words || d + n > m_ring;
    }
    // Sockets the running operation drives.
    uint8_t Driven() const { return Running() ? m_socks : 0; }

    // ---- observation ----
    SmFaults& Faults() { return m_faults; }
    const SmCounters& Counters() const { return m_count; }
    void CountersClear() { m_count = {}; }
    void TraceEnable(bool on) { m_traceOn = on; }
    // One line per start, refusal, completion and abort, with the time in microseconds.
    const std::vector<std::string>& Trace() const { return m_trace; }
    void TraceClear() { m_trace.clear(); }

private:
    uint64_t TimeOf(uint64_t clk) const { return m_t0 + clk * 1'000'000'000ull / kClockHz; }
    void Run(uint64_t nowNs);
    void Step();
    // Ready polls up to nowNs that read every pending socket busy, taken at once; false when
    // there are none.
    bool SkipBusyPolls(uint64_t nowNs);
    // The last clock whose cycle falls at or before nowNs.
    uint64_t LastClockBy(uint64_t nowNs) const;
    // When the pending sockets' busy time ends (the earliest; 0 when one is not busy or empty).
    uint64_t PendingBusyUntil() const;
    void Start(uint32_t startBits);
    void Refuse(const std::string& why);
    void Finish();
    void Abort();
    void ResultsClear();
    void TraceLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void CheckStoreRunning(const std::vector<uint8_t>* ram, uint32_t byteOffset);

    uint8_t DataByte(uint32_t k);
    void Command(uint8_t c, uint8_t socks);
    void AddressCycle(uint32_t j, uint8_t socks);
    uint8_t ReadyPoll(uint8_t pending);
    void CompareByte(uint32_t k);
    // Byte k's differing bits on each read socket (got[i]: what socket i output) and its record.
    void JudgeByte(uint32_t k, uint8_t want, const uint8_t got[4]);
    // The rest of a page-buffer data phase at once, where every socket takes it by its data path:
    // the devices hold no clock-dependent state there and the processor sees nothing of the
    // phase's progress, so the cycles' times stay where stepping would put them.
    // (A run from the stream: the bytes whose cycles fall within the current Run, each taken from
    // the page RAM as stepping would; the mass-storage interface does not move during a Run.)
    uint32_t DataRunLength() const;
    bool DeferDataPhase(uint64_t nowNs);
    bool DataRunFits(uint8_t socks, uint32_t n, bool dataIn) const;
    // The run's n bytes from m_k (stream bytes taken as DataByte takes them): the RAM's own
    // where they do not wrap, else in m_run.
    const uint8_t* RunBytes(uint32_t n);
    void ProgDataRun(uint32_t n);
    void CompareRun(uint32_t n);
    uint64_t m_runUntil = 0;  // the time the current Run goes to
    bool m_deferred = false;  // polls up to m_deferredTo left the machine behind
    uint64_t m_deferredTo = 0;
    bool m_deferRefused = false;  // the last check refused, with m_deferKey (m_k, sectors landed)
    uint64_t m_deferKey = 0;
    uint32_t m_streamLoadedTo = 0;  // the phase's stream bytes before it are loaded (as of
    uint64_t m_streamClears = 0;    // this count of the interface's clears)
    std::vector<uint8_t> m_run;  // the phase's bytes

    Board& m_b;
    SmState m_state = SmState::Idle;
    SmFaults m_faults;
    SmCounters m_count;

    // Control register.
    uint32_t m_status = 0;  // bits 0-7
    bool m_clearHeld = false;
    bool m_inputPageBuffer = false;
    bool m_refusedWhileRunning = false;
    // Results.
    uint32_t m_compQ = 0, m_compQStuck = 0;
    uint32_t m_bitErr = 0, m_bitErrStuck = 0;

    // The running operation.
    uint64_t m_t0 = 0;
    uint64_t m_clk = 0;
    uint32_t m_cycleClocks = 2;
    uint32_t m_delayClocks = 0;
    uint64_t m_deadline = 0;
    bool m_program = false;
    bool m_verifyAfter = false;
    uint8_t m_socks = 0;    // sockets driven
    uint8_t m_failed = 0;   // status bits 4-7
    uint8_t m_pending = 0;  // waiting for ready
    uint8_t m_differ = 0;   // compare mismatches
    uint8_t m_readSocks = 0;
    uint32_t m_words = 0;
    uint32_t m_addrCycles = 5;
    bool m_twoCmd = true;
    uint32_t m_addrSet = 0;  // byte offset of the address set in the address area
    const std::vector<uint8_t>* m_ram = nullptr;
    uint32_t m_base = 0;  // byte offset of the data in m_ram
    uint32_t m_ring = 0;  // wrap size (0: none)
    bool m_stream = false;
    bool m_takePass = false;  // the pass that takes stream bytes (not the read-back)
    bool m_staleReported = false;
    uint32_t m_dataMask = 0xFF;
    uint32_t m_bits[4] = {};
    uint32_t m_records = 0;
    uint32_t m_k = 0;

    bool m_traceOn = false;
    std::vector<std::string> m_trace;
};

}  // namespace sim::board
