/*
 * Plays a NAND program or compare of one page on up to four sockets, phase by phase, on a clock
 * count that restarts at zero with each operation. CtrlWrite decodes the register, and Start
 * checks and latches the setup. Run then calls Step until the clock passes the given time, and
 * Finish publishes the results and goes idle. Data phases move in bulk where the devices accept it
 * and byte by byte otherwise. Both ways share m_clk, m_k and the socket masks as their progress,
 * so they must advance them alike.
 */
#include "StateMachine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Board.h"
#include "ByteRuns.h"
#include "sim/ose/SimClock.h"

namespace sim::board {

namespace {
// Bits of the control register: the three starts, the clear and the input select are taken from
// writes, and the low byte holds the status.
constexpr uint32_t kStartProgram = 0x100;
constexpr uint32_t kStartInterleaved = 0x200;
constexpr uint32_t kStartCompare = 0x400;
constexpr uint32_t kClear = 0x10000;
constexpr uint32_t kInputSel = 0x20000;
constexpr uint32_t kStatusRunning = 0x01;
constexpr uint32_t kStatusRefused = 0x02;
// Bit 29 of the start-address register selects the second page buffer and the second address set
// together. That set begins kAddrSetBytes into the address area; a set is five 32-bit words, one
// for each possible address cycle.
constexpr uint32_t kSecondSet = 0x20000000;
constexpr uint32_t kAddrSetBytes = 0x20;
constexpr uint32_t kAddrWords = 5;

std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* fmt, ...)
{
    // Longer messages are cut at 239 characters, since vsnprintf keeps room for the terminator.
    char t[240];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(t, sizeof t, fmt, ap);
    va_end(ap);
    return t;
}
}  // namespace

// The switch has no default label, so compilers that warn about unhandled enumerators point here
// when a state is added without a name.
const char* SmStateName(SmState s)
{
    switch (s) {
        case SmState::Idle:
            return "Idle";
        case SmState::ProgCommand:
            return "ProgCommand";
        case SmState::ProgAddress:
            return "ProgAddress";
        case SmState::ProgData:
            return "ProgData";
        case SmState::ProgConfirm:
            return "ProgConfirm";
        case SmState::ProgDelay:
            return "ProgDelay";
        case SmState::ProgWaitReady:
            return "ProgWaitReady";
        case SmState::ProgStatus:
            return "ProgStatus";
        case SmState::ReadCommand:
            return "ReadCommand";
        case SmState::ReadAddress:
            return "ReadAddress";
        case SmState::ReadConfirm:
            return "ReadConfirm";
        case SmState::ReadDelay:
            return "ReadDelay";
        case SmState::ReadWaitReady:
            return "ReadWaitReady";
        case SmState::ReadCompare:
            return "ReadCompare";
        case SmState::ReadStatus:
            return "ReadStatus";
        case SmState::Hung:
            return "Hung";
    }
    return "?";
}

void StateMachine::TraceLine(const char* fmt, ...)
{
    // Formatted only while the trace is on: a start and a completion per page otherwise cost a
    // line each that nobody reads.
    if (!m_traceOn) return;
    char t[32];
    // The stamp is the simulation clock at the call, not TimeOf(m_clk): a line written while Run
    // catches up shows when it caught up.
    std::snprintf(t, sizeof t, "%10.3f us ", double(SimClock::NowNs()) / 1000.0);
    char line[320];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    m_trace.push_back(std::string(t) + line);
}

// ---------------------------------------------------------------------------------------------
// Control register

uint32_t StateMachine::CtrlRead() const
{
    return (m_status & 0xFF) | (m_clearHeld ? kClear : 0) | (m_inputPageBuffer ? kInputSel : 0);
}

// Loads the register fields alone: start bits are ignored, nothing is aborted and the results
// stay. CtrlWrite is the path with side effects.
void StateMachine::CtrlSet(uint32_t v)
{
    m_status = v & 0xFF;
    m_clearHeld = (v & kClear) != 0;
    m_inputPageBuffer = (v & kInputSel) != 0;
}

// The clear is handled before the start bits, so a write with both, such as 0x10100, aborts and
// clears, then has its start refused because the clear is held. A later write without the clear
// bit has to release it first.
void StateMachine::CtrlWrite(uint32_t v)
{
    m_inputPageBuffer = (v & kInputSel) != 0;
    if (v & kClear) {
        if (Running()) Abort();
        m_status = 0;
        ResultsClear();
        m_clearHeld = true;
    } else {
        m_clearHeld = false;
    }
    const uint32_t start = v & (kStartProgram | kStartInterleaved | kStartCompare);
    if (start != 0) Start(start);
}

void StateMachine::ResultsClear()
{
    m_compQ = 0;
    m_bitErr = 0;
    std::fill(m_b.m_bitErr.begin(), m_b.m_bitErr.end(), uint8_t(0));
}

// Drops the operation where it stands. Status and results are left to the caller, and the mark of
// a refused start goes too, so it can't leak into the status of the next operation.
void StateMachine::Abort()
{
    ++m_count.aborted;
    m_refusedWhileRunning = false;
    TraceLine("abandoned in %s", SmStateName(m_state));
    m_state = SmState::Idle;
}

// An idle machine shows the refusal at once as status 0x02 with cleared results. A running one
// keeps its status and results, and Finish adds the 0x02 when it ends.
void StateMachine::Refuse(const std::string& why)
{
    ++m_count.refused;
    if (Running()) {
        m_refusedWhileRunning = true;  // the running operation goes on; its status keeps the mark
    } else {
        ResultsClear();
        m_status = kStatusRefused;
    }
    TraceLine("start refused: %s", why.c_str());
    m_b.BoardError("state machine start refused: " + why);
}

// ---------------------------------------------------------------------------------------------
// Start

void StateMachine::Start(uint32_t bits)
{
    if (m_clearHeld) return Refuse("the clear is held");
    if (Running()) return Refuse(std::string("the machine is running (") + SmStateName(m_state) + ")");
    // The equality tests also catch combinations: 0x500 has the program and compare bits set and
    // matches none of the three.
    if (bits != kStartProgram && bits != kStartInterleaved && bits != kStartCompare)
        return Refuse(Fmt("more than one start bit (0x%X)", bits));
    if (m_b.m_build == FpgaBuild::Standard) return Refuse("this FPGA build has no state machine");

    // The count register packs several fields. For example 0x1335 means 5 address cycles (bits
    // 0-2), a two-command read (bit 4), verify after program (bit 5), bus code 3 (bits 8-10) and 1
    // extra clock per cycle (bits 12-14), giving 2 + 1 = 3 clocks.
    const uint32_t count = m_b.m_sm.at(addr::kSmCount);
    const uint32_t start = m_b.m_sm.at(addr::kSmStartAddr);
    const uint32_t cycles = count & 7;
    if (cycles < 3 || cycles > 5) return Refuse(Fmt("%u address cycles", cycles));
    if (((count >> 8) & 7) != 3)
        return Refuse(Fmt("bus code %u (the sockets are wired for 8 bits, code 3)", (count >> 8) & 7));
    const uint32_t dataMask = m_b.m_sm.at(addr::kSmSwitchMask0);
    if ((dataMask & 0xFF) != 0xFF)
        return Refuse(Fmt("the data lines are not switched to the machine (switch mask 0x%X)", dataMask));
    const uint32_t mux = m_b.m_ms->CtrlRead() & MassStorageIf::kMuxMask;
    if (mux != MassStorageIf::kMuxMachine)
        return Refuse(Fmt("the page-RAM multiplexer is at %u, not 2", mux >> 30));

    const bool streaming = m_b.m_build == FpgaBuild::Streaming;
    const uint32_t words = start & 0xFFFF;
    m_stream = !m_inputPageBuffer;
    if (m_stream && !streaming) return Refuse("the stream input on a build without streaming page RAM");
    if (streaming) {
        // The stream input starts at the streaming page offset; the page buffers are the two
        // halves of the page RAM.
        m_ram = &m_b.m_qvRam;
        m_ring = MassStorageIf::kRamBytes;
        // The offset is reduced into the ring because DataByte relies on m_base being below
        // m_ring.
        m_base = m_stream               ? m_b.m_sm.at(addr::kSmStreamOffset) % m_ring
                 : (start & kSecondSet) ? m_ring / 2
                                        : 0;
    } else {
        // Builds with a second buffer RAM take it whole; the others keep both buffers in the
        // first RAM, the second at the offset in bits 16-28.
        const bool second = (start & kSecondSet) != 0;
        const bool secondRam = !m_b.m_pageBuf2.empty();
        const uint32_t a = !second     ? addr::kPageBuf1
                           : secondRam ? addr::kPageBuf2
                                       : addr::kPageBuf1 + ((start >> 16) & 0x1FFF);
        const Board::Ram* r = m_b.FindRam(a);
        // The whole page must lie inside one RAM, since with m_ring at 0 later accesses index it
        // linearly without another bounds check. The address area is excluded even though FindRam
        // can return it.
        if (r == nullptr || r->mem == &m_b.m_addrArea || a - r->base + words > r->bytes)
            return Refuse(Fmt("page buffer range 0x%X + %u bytes outside the buffer RAM", a, words));
        m_ram = r->mem;
        m_base = a - r->base;
        // A ring size of 0 marks a linear buffer that never wraps.
        m_ring = 0;
    }

    m_program = bits == kStartProgram;
    m_verifyAfter = m_program && (count & 0x20) != 0;
    m_words = words;
    m_addrCycles = cycles;
    m_twoCmd = (count & 0x10) != 0;
    m_addrSet = (start & kSecondSet) ? kAddrSetBytes : 0;
    m_cycleClocks = 2 + ((count >> 12) & 7);
    m_delayClocks = m_b.m_sm.at(addr::kSmBusyWait);
    m_dataMask = dataMask & 0xFF;
    m_socks = m_b.SelectedMask();
    m_failed = m_differ = m_pending = 0;
    // A plain compare reads all selected sockets; a verify narrows this mask later to those that
    // programmed well.
    m_readSocks = m_socks;
    for (auto& b : m_bits) b = 0;
    m_records = 0;
    m_k = 0;
    m_staleReported = false;
    // The first data pass consumes stream bytes. The read-back of a verify turns this off, because
    // the same bytes were already taken while programming.
    m_takePass = true;
    ResultsClear();
    m_status = kStatusRunning;
    m_t0 = SimClock::NowNs();
    m_clk = 0;
    if (m_program) {
        ++m_count.programs;
        if (m_verifyAfter) ++m_count.verifyAfterProgram;
    } else {
        ++m_count.compares;
        if (bits == kStartInterleaved) ++m_count.interleavedStarts;
    }
    // Run does not step a hung machine and QuietUntil reports no event for it, so it stays there
    // until a clear aborts it.
    m_state = m_faults.hang ? SmState::Hung : m_program ? SmState::ProgCommand : SmState::ReadCommand;
    TraceLine("%s %u words, address set %u, data at 0x%04X (%s), DUT mask 0x%X",
              m_program ? (m_verifyAfter ? "program+verify" : "program") : "compare", unsigned(words),
              m_addrSet ? 2u : 1u, unsigned(m_base), m_stream ? "stream" : "page buffer", unsigned(m_socks));
}

// ---------------------------------------------------------------------------------------------
// Running

void StateMachine::Run(uint64_t nowNs)
{
    // Kept for DataRunLength, which must not take stream bytes that are due only after this time.
    m_runUntil = nowNs;
    while (m_state != SmState::Idle && m_state != SmState::Hung && TimeOf(m_clk) <= nowNs) {
        // A successful skip moves m_clk by at least one poll interval, so this continue can't loop
        // forever.
        if ((m_state == SmState::ProgWaitReady || m_state == SmState::ReadWaitReady) && SkipBusyPolls(nowNs))
            continue;
        Step();
    }
}

// Inverts TimeOf: the last clock count whose time is not after nowNs, which must not be before
// m_t0. At 50 MHz, for example, a span of 100 ns gives (101 * 50000000 - 1) / 1000000000 = 5, and
// clock 5 falls exactly at 100 ns.
uint64_t StateMachine::LastClockBy(uint64_t nowNs) const
{
    // TimeOf(c) <= nowNs: c * 1e9 / kClockHz rounded down is at most nowNs - m_t0.
    const uint64_t span = nowNs - m_t0;
    // Long spans skip the multiplication, which could overflow 64 bits. Half the maximum leaves
    // callers headroom for further sums.
    if (span >= 100'000'000'000ull) return ~0ull / 2;
    return ((span + 1) * kClockHz - 1) / 1'000'000'000ull;
}

// Earliest time at which a pending socket stops being busy. An empty socket counts as 0, ready at
// once, and no pending socket gives the maximum. The loop clears the lowest set bit each round, so
// mask 0b1010 visits sockets 1 and 3.
uint64_t StateMachine::PendingBusyUntil() const
{
    uint64_t until = ~0ull;
    for (uint32_t m = m_pending; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        const uint64_t u = m_b.m_empty[i] ? 0 : m_b.m_dev[i]->BusyUntil();
        if (u < until) until = u;
    }
    return until;
}

bool StateMachine::SkipBusyPolls(uint64_t nowNs)
{
    // Every poll clock up to nowNs and before the deadline reads the pending sockets busy (their
    // busy time ends later) and only moves the clock on.
    if (m_pending == 0 || m_clk >= m_deadline || nowNs >= PendingBusyUntil()) return false;
    const uint64_t last = LastClockBy(nowNs);
    if (m_clk > last) return false;
    // Counts the polls at m_clk, m_clk + kPollClocks and so on up to the last clock. With polls 10
    // clocks apart, m_clk 100 and last 135 there are 35 / 10 + 1 = 4, at 100 to 130, and m_clk
    // becomes 140.
    const uint64_t byTime = (last - m_clk) / kPollClocks + 1;
    // Polls strictly before the deadline, rounded up: from 100 to a deadline of 125 at 10 clocks
    // there are 3. The poll at 130 is left to Step, which declares the timeout.
    const uint64_t byDeadline = (m_deadline - m_clk + kPollClocks - 1) / kPollClocks;
    m_clk += std::min(byTime, byDeadline) * kPollClocks;
    return true;
}

// The time up to which the machine needs no attention, derived from the current phase without
// changing anything. With 2000 bytes left at 3 clocks each, a data phase is quiet for 6000 clocks
// after m_clk.
uint64_t StateMachine::QuietUntil() const
{
    switch (m_state) {
        case SmState::Idle:
        case SmState::Hung:
            return ~0ull;
        case SmState::ProgData:
        case SmState::ReadCompare:
            // Left behind or not, the phase's cycles end at the same clock.
            return TimeOf(m_clk + uint64_t(m_words - m_k) * m_cycleClocks);
        case SmState::ProgWaitReady:
        case SmState::ReadWaitReady: {
            // Until a pending socket's busy time ends or a poll reaches the deadline; loads before
            // the next poll step are quiet in any case.
            const uint64_t next = TimeOf(m_clk);
            if (m_pending == 0 || m_clk >= m_deadline) return next;
            // The first poll at or after the deadline, since a timeout is noticed by a poll and
            // not at the deadline itself.
            const uint64_t deadlinePoll =
                m_clk + (m_deadline - m_clk + kPollClocks - 1) / kPollClocks * kPollClocks;
            const uint64_t until = std::min(PendingBusyUntil(), TimeOf(deadlinePoll));
            // A busy time may already be over, or 0 for an empty socket, so the result is never
            // earlier than the next poll.
            return until > next ? until : next;
        }
        default:
            return TimeOf(m_clk);
    }
}

// Returns page byte k from the latched buffer, wrapping in a ring. On a stream's first pass it
// also marks the byte as taken. A byte not yet loaded is still used as it stands, but reported
// only once per operation.
uint8_t StateMachine::DataByte(uint32_t k)
{
    uint32_t off = m_base + k;
    if (m_ring != 0 && off >= m_ring) {
        off -= m_ring;  // m_base is below m_ring
        // One subtraction is enough for k below the ring size; the modulo serves pages longer than
        // the ring.
        if (off >= m_ring) off %= m_ring;
    }
    const uint8_t v = (*m_ram)[off];
    if (m_stream && m_takePass) {
        ++m_count.streamBytes;
        if (!m_b.m_ms->MachineTake(off, v) && !m_staleReported) {
            m_staleReported = true;
            m_b.BoardError(
                Fmt("the state machine took page-RAM byte 0x%04X (page byte %u) before the stream "
                    "loaded it",
                    off, k));
        }
    }
    return v;
}

// Sends one command byte to the given sockets in the same bus cycle, so it counts as one cycle
// however many sockets listen. In WriteCycle the second flag marks a command and the third an
// address; data cycles set neither.
void StateMachine::Command(uint8_t c, uint8_t socks)
{
    ++m_count.cycles;
    for (uint32_t m = socks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (!m_b.m_empty[i]) m_b.m_dev[i]->WriteCycle(true, true, false, c);
    }
}

void StateMachine::AddressCycle(uint32_t j, uint8_t socks)
{
    ++m_count.cycles;
    // Each word holds one address byte per socket, socket 0 in the low byte. From 0x44332211
    // socket 0 gets 0x11 and socket 3 gets 0x44, so the sockets can work at different addresses in
    // parallel.
    const uint32_t w = LoadBe32(&m_b.m_addrArea[m_addrSet + 4 * j]);
    for (uint32_t m = socks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (!m_b.m_empty[i]) m_b.m_dev[i]->WriteCycle(true, false, true, uint8_t(w >> (8 * i)));
    }
}

// Sockets of `pending` whose R/B# line still reads busy (an empty socket's line is pulled up).
uint8_t StateMachine::ReadyPoll(uint8_t pending)
{
    uint8_t busy = 0;
    for (uint32_t m = pending; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (!m_b.m_empty[i] && m_b.m_dev[i]->Busy()) busy = uint8_t(busy | (1u << i));
    }
    return busy;
}

// One read cycle on every socket still being read, judged against the expected byte. An empty
// socket returns the floating bus value; entries of sockets outside m_readSocks stay 0 and are not
// looked at.
void StateMachine::CompareByte(uint32_t k)
{
    ++m_count.cycles;
    const uint8_t want = DataByte(k);
    uint8_t got[4] = {};
    for (uint32_t m = m_readSocks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        got[i] = m_b.m_empty[i] ? uint8_t(m_b.m_floating) : m_b.m_dev[i]->ReadCycle(true, false, false, true);
    }
    JudgeByte(k, want, got);
}

// Adds the differing bits to each socket's total and packs them into one nibble per socket.
// Expecting 0x5A and reading 0x58 in socket 2 gives 1 bit and nibbles 0x100, so at byte 5 the
// record is 0x00050100.
void StateMachine::JudgeByte(uint32_t k, uint8_t want, const uint8_t got[4])
{
    uint32_t nibbles = 0;
    for (uint32_t m = m_readSocks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        const uint32_t diff = uint32_t(want ^ got[i]) & m_dataMask;
        if (diff == 0) continue;
        const uint32_t bits = uint32_t(__builtin_popcount(diff));
        m_differ = uint8_t(m_differ | (1u << i));
        m_bits[i] += bits;
        nibbles |= (bits > 15 ? 15u : bits) << (4 * i);
    }
    // Records stop when the table is full or the build has none, while the totals in m_bits go on
    // counting.
    if (nibbles != 0 && m_records < kMaxRecords && !m_b.m_bitErr.empty())
        StoreBe32(&m_b.m_bitErr[4 * m_records++], (k << 16) | nibbles);
}

// How many data cycles may be done in one go. A page buffer allows the whole rest, even ahead of
// time, after which Run waits for the clock to catch up. A stream allows only cycles already due,
// because later bytes may still be landing.
uint32_t StateMachine::DataRunLength() const
{
    const uint32_t left = m_words - m_k;
    if (!m_stream) return left;
    // The cycles c with TimeOf(c) <= m_runUntil: c * 1e9 / kClockHz rounded down at most
    // m_runUntil - m_t0, that is c <= ((m_runUntil - m_t0 + 1) * kClockHz - 1) / 1e9.
    if (m_runUntil < m_t0) return 0;
    const uint64_t span = m_runUntil - m_t0;
    if (span >= 100'000'000'000ull) return left;  // far beyond any page's cycles
    const uint64_t last = ((span + 1) * kClockHz - 1) / 1'000'000'000ull;
    if (m_clk > last) return 0;
    // The cycle at m_clk itself is included: from 90 to a last clock of 100 at 3 clocks each there
    // are 10 / 3 + 1 = 4, at 90, 93, 96 and 99.
    const uint64_t n = (last - m_clk) / m_cycleClocks + 1;
    return n < left ? uint32_t(n) : left;
}

// Decides whether the rest of a data phase may be left undone for now, called in ProgData or
// ReadCompare. It agrees only if the phase ends after nowNs, the devices take the rest as one run
// and the stream bytes are all loaded. Once deferred, later calls just move m_deferredTo.
bool StateMachine::DeferDataPhase(uint64_t nowNs)
{
    const uint32_t left = m_words - m_k;
    if (TimeOf(m_clk + uint64_t(left) * m_cycleClocks) <= nowNs) return false;
    if (!m_deferred && left > 0) {
        // Until the machine runs again nothing the checks depend on changes. The stream bytes
        // stay loaded once seen so (a landing sector only sets marks) until the interface clears
        // marks; a refusal stands until a byte is taken or a sector lands.
        const MassStorageIf& ms = *m_b.m_ms;
        const uint64_t key = uint64_t(m_k) << 40 ^ ms.Landed();
        if (m_deferRefused && key == m_deferKey) return false;
        // The refusal is noted before the checks, so each early return below leaves it remembered
        // with its key; only success clears it.
        m_deferRefused = true;
        m_deferKey = key;
        const bool dataIn = m_state == SmState::ProgData;
        if (!DataRunFits(dataIn ? m_socks : m_readSocks, left, dataIn)) return false;
        if (m_stream && m_takePass) {
            // A rest longer than the RAM would come back to bytes it has itself taken, and
            // differing byte counts need the byte-by-byte path.
            if (left > MassStorageIf::kRamBytes || ms.ByteCount(0) != ms.ByteCount(1)) return false;
            // Scanned from where the last scan stopped (the bytes before it are still loaded).
            if (m_streamClears != ms.Clears()) {
                m_streamClears = ms.Clears();
                m_streamLoadedTo = 0;
            }
            const uint32_t from = std::max(m_k, m_streamLoadedTo);
            const size_t loaded = ms.LoadedRun(m_base + from, m_words - from);
            m_streamLoadedTo = from + uint32_t(loaded);
            if (m_streamLoadedTo < m_words) return false;
        }
    }
    m_deferRefused = false;
    m_deferred = true;
    m_deferredTo = nowNs;
    return true;
}

// All occupied sockets share the bus, so one device that can't take the run in bulk sends the
// whole phase to single cycles. Zero length is refused too, which makes Step fall back to one byte
// when DataRunLength gives nothing.
bool StateMachine::DataRunFits(uint8_t socks, uint32_t n, bool dataIn) const
{
    if (n == 0) return false;
    for (uint32_t m = socks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (m_b.m_empty[i]) continue;
        if (dataIn ? !m_b.m_dev[i]->DataInRunFits(n) : !m_b.m_dev[i]->DataOutRunFits(n)) return false;
    }
    return true;
}

// Returns the next n page bytes from m_k on and, on a stream's first pass, marks them as taken. It
// leaves m_k to the caller. The pointer leads into the page RAM or into m_run, so it must be used
// before the next call.
const uint8_t* StateMachine::RunBytes(uint32_t n)
{
    MassStorageIf& ms = *m_b.m_ms;
    const bool take = m_stream && m_takePass;
    if (take && ms.ByteCount(0) != ms.ByteCount(1)) {
        // Differing byte-count copies: byte by byte, each take reported where it happens.
        m_run.resize(n);
        for (uint32_t j = 0; j < n; ++j) m_run[j] = DataByte(m_k + j);
        return m_run.data();
    }
    // The RAM's own bytes where the run does not wrap, else the pieces put together.
    const uint8_t* bytes;
    uint32_t at = m_base + m_k;
    if (m_ring != 0 && at >= m_ring) at %= m_ring;
    if (m_ring == 0 || at + n <= m_ring) {
        bytes = m_ram->data() + at;
    } else {
        m_run.resize(n);
        // In a ring of 4096 bytes, 200 bytes from 4000 are joined from 96 at the end and 104 at
        // the start.
        RingPieces(at, m_ring, n, [&](uint32_t o, size_t j, size_t len) {
            std::memcpy(m_run.data() + j, m_ram->data() + o, len);
        });
        bytes = m_run.data();
    }
    if (!take) return bytes;
    m_count.streamBytes += n;
    // A result below n is the index of the first byte that was not loaded; it is turned back into
    // a page byte and RAM offset for the report.
    const size_t stale = ms.MachineTakeRun(m_base + m_k, bytes, n);
    if (stale < n && !m_staleReported) {
        m_staleReported = true;
        const uint32_t k = m_k + uint32_t(stale);
        const uint32_t off = m_ring != 0 ? uint32_t((uint64_t(m_base) + k) % m_ring) : m_base + k;
        m_b.BoardError(
            Fmt("the state machine took page-RAM byte 0x%04X (page byte %u) before the stream loaded it",
                off, k));
    }
    return bytes;
}

// Does the work of n single data cycles, so cycle count, page index and clock must end where the
// byte path in Step would leave them.
void StateMachine::ProgDataRun(uint32_t n)
{
    const uint8_t* const bytes = RunBytes(n);
    for (uint32_t m = m_socks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (!m_b.m_empty[i]) m_b.m_dev[i]->DataInRun(bytes, 0, n);
    }
    m_count.cycles += n;
    m_k += n;
    m_clk += uint64_t(n) * m_cycleClocks;
}

// Finds the first byte in which any socket differs and judges singly from there, so a matching
// page costs only the searches. Each search is limited to the earliest difference so far, as later
// ones can't move the start forward.
void StateMachine::CompareRun(uint32_t n)
{
    const uint8_t* const run = RunBytes(n);
    const uint8_t floating = uint8_t(m_b.m_floating);
    const uint8_t mask = uint8_t(m_dataMask);
    // Bytes before the first one any read socket differs in leave no mark: judged from there.
    size_t from = n;
    for (uint32_t m = m_readSocks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        const size_t at = m_b.m_empty[i] ? FirstDiffFrom(run, floating, from, mask)
                                         : FirstDiff(m_b.m_dev[i]->DataOutBytes(), run, from, mask);
        if (at < from) from = at;
    }
    for (size_t j = from; j < n; ++j) {
        uint8_t got[4] = {};
        for (uint32_t m = m_readSocks; m != 0; m &= m - 1) {
            const int i = __builtin_ctz(m);
            got[i] = m_b.m_empty[i] ? floating : m_b.m_dev[i]->DataOutPeek(j);
        }
        JudgeByte(m_k + uint32_t(j), run[j], got);
    }
    // The outputs advance only after judging, because DataOutPeek(j) counts from the position
    // where the run began.
    for (uint32_t m = m_readSocks; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (!m_b.m_empty[i]) m_b.m_dev[i]->DataOutRun(n, true);
    }
    m_count.cycles += n;
    m_k += n;
    m_clk += uint64_t(n) * m_cycleClocks;
}

// Performs the action due at m_clk and moves the clock to the next one. Some transitions cost no
// clocks, such as leaving a finished data phase, and Run then takes the following state at the
// same time.
void StateMachine::Step()
{
    const uint64_t cyc = m_cycleClocks;
    switch (m_state) {
        case SmState::ProgCommand:
            Command(0x80, m_socks);
            m_k = 0;
            m_state = SmState::ProgAddress;
            m_clk += cyc;
            return;
        case SmState::ProgAddress:
            AddressCycle(m_k, m_socks);
            m_clk += cyc;
            // m_k counts address cycles here and page bytes afterwards, hence the reset.
            if (++m_k == m_addrCycles) {
                m_k = 0;
                m_state = SmState::ProgData;
                m_streamLoadedTo = 0;
            }
            return;
        case SmState::ProgData:
            if (m_k == m_words) {
                m_state = SmState::ProgConfirm;
                return;
            }
            // When the bulk run is not possible, the block below does a single cycle and Step
            // tries the run again at the next byte.
            if (const uint32_t n = DataRunLength(); DataRunFits(m_socks, n, true)) return ProgDataRun(n);
            {
                ++m_count.cycles;
                const uint8_t v = DataByte(m_k++);
                for (uint32_t m = m_socks; m != 0; m &= m - 1) {
                    const int i = __builtin_ctz(m);
                    if (!m_b.m_empty[i]) m_b.m_dev[i]->WriteCycle(true, false, false, v);
                }
            }
            m_clk += cyc;
            return;
        case SmState::ProgConfirm:
            Command(0x10, m_socks);
            m_clk += cyc;
            m_state = SmState::ProgDelay;
            return;
        case SmState::ProgDelay:
        case SmState::ReadDelay:
            // NAND parts pull R/B# low only some time after the last command or address cycle, so
            // polling without the wait could take a busy part for a ready one. The deadline counts
            // from the end of the wait.
            m_clk += m_delayClocks;
            m_deadline = m_clk + kReadyTimeoutClocks;
            m_pending = m_state == SmState::ProgDelay ? m_socks : m_readSocks;
            m_state = m_state == SmState::ProgDelay ? SmState::ProgWaitReady : SmState::ReadWaitReady;
            return;
        case SmState::ProgWaitReady:
        case SmState::ReadWaitReady: {
            m_pending = ReadyPoll(m_pending);
            const bool prog = m_state == SmState::ProgWaitReady;
            if (m_pending != 0 && m_clk < m_deadline) {
                m_clk += kPollClocks;
                return;
            }
            // Sockets still busy at the deadline have timed out.
            m_failed = uint8_t(m_failed | m_pending);
            // A socket that timed out on a read has no valid page to offer, so it is left out of
            // the compare and counts as failed.
            if (!prog) m_readSocks = uint8_t(m_readSocks & ~m_pending);
            m_pending = 0;
            m_k = 0;
            m_state = prog ? SmState::ProgStatus : SmState::ReadCompare;
            m_streamLoadedTo = 0;
            return;
        }
        case SmState::ProgStatus: {
            Command(0x70, m_socks);
            m_clk += cyc;
            ++m_count.cycles;
            for (uint32_t m = m_socks; m != 0; m &= m - 1) {
                const int i = __builtin_ctz(m);
                const uint8_t s = m_b.m_empty[i] ? uint8_t(m_b.m_floating)
                                                 : m_b.m_dev[i]->ReadCycle(true, false, false, false);
                // In the NAND status byte, bit 7 means not write-protected, bit 6 ready and bit 0
                // failed. 0xE0 passes, while 0xE1 (failed) and 0x60 (protected) do not. Empty
                // sockets are judged by the floating value.
                if ((s & 0xC1) != 0xC0) m_failed = uint8_t(m_failed | (1u << i));
            }
            m_clk += cyc;
            if (!m_verifyAfter) return Finish();
            // Sockets that failed to program are not read back. If none is left, the read phases
            // still run their clocks with an empty mask.
            m_readSocks = uint8_t(m_socks & ~m_failed);
            m_takePass = false;
            m_state = SmState::ReadCommand;
            return;
        }
        case SmState::ReadCommand:
            Command(0x00, m_readSocks);
            m_k = 0;
            m_clk += cyc;
            m_state = SmState::ReadAddress;
            return;
        case SmState::ReadAddress:
            AddressCycle(m_k, m_readSocks);
            m_clk += cyc;
            // m_k still holds the address count after this; the ready wait sets it to 0 before the
            // compare. One-command reads start on the last address cycle and skip the 0x30.
            if (++m_k == m_addrCycles) m_state = m_twoCmd ? SmState::ReadConfirm : SmState::ReadDelay;
            return;
        case SmState::ReadConfirm:
            Command(0x30, m_readSocks);
            m_clk += cyc;
            m_state = SmState::ReadDelay;
            return;
        case SmState::ReadCompare:
            if (m_k == m_words) {
                m_state = SmState::ReadStatus;
                return;
            }
            if (const uint32_t n = DataRunLength(); DataRunFits(m_readSocks, n, false)) return CompareRun(n);
            CompareByte(m_k++);
            m_clk += cyc;
            return;
        case SmState::ReadStatus:
            // Leaves the sockets in status output, as after a program: a stray read cycle after
            // the page (the engine's dummy load between blocks) then reads status, not data past
            // the end of the page.
            Command(0x70, m_readSocks);
            m_clk += cyc;
            return Finish();
        case SmState::Idle:
        case SmState::Hung:
            return;
    }
}

// Turns the collected masks and totals into the registers software reads. In a plain compare a
// difference shows only in m_compQ, and the failed bits stand for timeouts.
void StateMachine::Finish()
{
    // A read-back that differs right after programming fails the socket like a bad status.
    if (m_program) m_failed = uint8_t(m_failed | m_differ);
    m_compQ = m_differ;
    const bool records = !m_b.m_bitErr.empty();
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        // The field width depends on the record RAM. Totals 3, 0, 300 and 1 become 0x01FF0003 with
        // bytes capped at 255, or 0x1F03 with nibbles capped at 15.
        const uint32_t cap = records ? 255 : 15;
        const uint32_t c = m_bits[i] > cap ? cap : m_bits[i];
        r |= records ? c << (8 * i) : c << (4 * i);
    }
    m_bitErr = r;
    // Failed sockets go to bits 4-7 and the running bit drops out: sockets 0 and 2 give 0x50, or
    // 0x52 if a start was refused meanwhile.
    m_status = (uint32_t(m_failed & 0xF) << 4) | (m_refusedWhileRunning ? kStatusRefused : 0);
    m_refusedWhileRunning = false;
    m_state = SmState::Idle;
    TraceLine("done: status 0x%02X, compare result 0x%X, bit errors 0x%08X, %u records", m_status, m_compQ,
              m_bitErr, m_records);
}

// ---------------------------------------------------------------------------------------------
// Checks

bool StateMachine::StoreConflicts(const std::vector<uint8_t>* ram, uint32_t off, uint32_t n) const
{
    // With no socket selected nothing receives the page or the address, so a store can't disturb
    // the operation.
    if (!Running() || m_socks == 0 || n == 0) return false;
    if (m_ring != 0 ? ReservesAny(ram, off % m_ring, n) : ReservesAny(ram, off, n)) return true;
    // Overlap of two half-open ranges. The second set covers 0x20 to 0x33, so a 4-byte store at
    // 0x30 conflicts and one at 0x34 does not.
    return ram == &m_b.m_addrArea && off + n > m_addrSet && off < m_addrSet + 4 * kAddrWords;
}

// Checks a 4-byte processor store against the bytes the machine still needs and only reports; the
// store itself is not stopped. The first reserved byte ends the check, so one store gives at most
// one error.
void StateMachine::CheckStoreRunning(const std::vector<uint8_t>* ram, uint32_t off)
{
    for (uint32_t b = 0; b < 4; ++b) {
        if (Reserves(ram, off + b)) {
            m_b.BoardError(
                Fmt("processor store to FPGA RAM byte 0x%04X while the state machine takes the page "
                    "from there (%s)",
                    unsigned(off + b), SmStateName(m_state)));
            return;
        }
    }
    if (ram == &m_b.m_addrArea && off + 4 > m_addrSet && off < m_addrSet + 4 * kAddrWords)
        m_b.BoardError(Fmt("processor store to NAND address set %u while the state machine uses it",
                           m_addrSet ? 2u : 1u));
}

}  // namespace sim::board
