// Stand-in for the programmer's controller board: the processor's memory controller (chip-select
// banks that locate the FPGA and hold its wait states), the FPGA with its register file, data
// ports, compare logic and state-machine block, and four sockets holding NAND device models.
// It is the backend of the system's register-access layer: every bus access of the system lands
// here, and the data ports turn accesses into bus cycles on the sockets.
//
// Bus address map (B = 0xFA400000, the FPGA chip-select window; widths allowed in brackets):
//   0xFF000000 + 0x100/0x104, 0x118/0x11C   memory controller BR0/OR0, BR3/OR3 [32]
//   B + 0x000C        scope pin (control A's address with the low half 0x000C) [16]
//   B + 0x0040        alternate base [16, 32]
//   B + 0x0050        gang data port: a store is one write cycle, a load one read cycle on every
//                     selected socket (the load returns the per-socket mismatch mask) [16]
//   B + 0x0054        single-socket data port: one cycle on the read DUT of control A [16]
//   B + 0x0058        compare value [16]          B + 0x005C  compare mask (set bit = ignored) [16]
//   B + 0x0100 + 4n   register id n:
//       0-3   per-socket address/data byte [16]          4   pin control: bits 0-3 chip enable
//       5     control B [16]                                 of DUT 0-3 (1 = high), CLE 0x10,
//       6     control A: bits 12-15 active DUTs,             ALE 0x20 (adapter wiring) [32]
//             bits 8-9 read DUT [16]                     7   per-socket byte select: bit i set =
//       8     bus set-up / oscillator control; bit 0x40      DUT i takes its byte from id i [16]
//             drives the data pins: no cycles [32]        9   bus set-up, 8 bits [16]
//       12    version: bits 0-15 build, 24-31 revision, read-only [32]
//       13-16 last value read from DUT 0-3, read-only [16]
//       21    oscillator frequency / strobe routing [16, 32]
//       26    mode: 0x10 NAND legacy, 0x100 legacy bus, 0x08 per-socket compare [16]
//   B + 0x0080..0x00B0  state-machine registers [32]; 0x8C (compare result) and 0xA4 (bit-error
//                     result) are read-only; B + 0x0250 mass-storage page address [32]
//                     (what the machine does with them: StateMachine.h)
//   accelerated builds (0xF110, 0xF111, 0xF116): first page buffer B + 0x10000 (8 KiB), NAND
//     address area B + 0x12000 (16 words), second page buffer B + 0x14000 (8 KiB, revision 4 and
//     later); streaming builds (0xF112, 0xF117): page RAM B + 0x18000 (0x4800 bytes; its second
//     half is the second buffer at B + 0x1A400), also seen at 0xFA824000, and the address area;
//     0xF116/0xF117: bit-error records B + 0x16000 (255 words, read-only) [32]
//   0xFA800218..0xFA80024C  mass-storage interface registers (builds with the state machine) [32];
//                     control 0x218, byte counts 0x228 and 0x240 (MassStorageIf.h); the others
//                     are plain storage
//   0xFA20099C        free-running 16-bit tick counter, one tick per microsecond [16, 32]
// Anything else, a width not listed, a misaligned access or a store to a read-only register is
// refused with BusFault. A narrower access reads the low bits and a narrower store replaces them.
//
// Socket selection: DUT i takes part in a cycle when its bit in control A is set and the DUT
// interface is enabled; it is selected (compared, read back) when in addition its chip enable is
// low and the supplies are on. The device model itself refuses cycles with chip enable high or
// without power. The host mirrors its socket states into control A, so a frozen socket is off
// the bus. An empty socket reads the undriven bus (0x0000 by default).
//
// Time: every bus access costs AccessNs() = 60 + 15 x FPGA wait states nanoseconds of simulated
// time, every busy-loop iteration kSpinNs. The state machine and the mass-storage interface work
// in parallel with the processor: before each access they are run up to the current time.
// Runs of accesses the layer hands over at once (data and compare runs, polls, copies into and
// out of FPGA RAM) are taken as one where the outcome is the same access by access: same
// values, counters, errors and simulated times; accesses before the engines' next event (a
// sector landing, a state-machine step whose outcome depends on when it runs, a socket's busy
// time ending) are counted and timed at once.
//
// Board-side SmWord/SmWordSet reach the routed registers too: the control registers without
// side effects (no start, no load), and a value set on a read-only result register (compare or
// bit-error result) reads back through every clear, like a stuck result bit.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MassStorageIf.h"
#include "NandDevice.h"
#include "PageStore.h"
#include "StateMachine.h"
#include "frame/BusAccess.h"
#include "sim/ose/SimClock.h"

namespace sim::board {

// A refused bus access: the system touched an address or width the board does not have.
class BusFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace addr {
constexpr uint32_t kImmr = 0xFF000000;  // internal register block (upper 16 bits of IMMR)
constexpr uint32_t kBR0 = kImmr + 0x100;
constexpr uint32_t kOR0 = kImmr + 0x104;
constexpr uint32_t kBR3 = kImmr + 0x118;
constexpr uint32_t kOR3 = kImmr + 0x11C;
constexpr uint32_t kFpgaBase = 0xFA400000;        // FPGA chip-select window
constexpr uint32_t kRegBase = kFpgaBase + 0x100;  // register id n at kRegBase + 4 * n
constexpr uint32_t kScopePin = kFpgaBase + 0x000C;
constexpr uint32_t kAltBase = kFpgaBase + 0x0040;
constexpr uint32_t kGangPort = kFpgaBase + 0x0050;
constexpr uint32_t kSinglePort = kFpgaBase + 0x0054;
constexpr uint32_t kCompareReg = kFpgaBase + 0x0058;
constexpr uint32_t kCompareMaskReg = kFpgaBase + 0x005C;
constexpr int kMaxRegId = 40;
constexpr uint32_t RegAddr(int id)
{
    return kRegBase + 4u * uint32_t(id);
}

// State-machine block: register id 4's address with its low 16 bits cleared.
constexpr uint32_t kSmBlock = kFpgaBase;
constexpr uint32_t kSmCtrl = kSmBlock + 0x80;
constexpr uint32_t kSmCount = kSmBlock + 0x84;
constexpr uint32_t kSmStartAddr = kSmBlock + 0x88;
constexpr uint32_t kSmCompQ = kSmBlock + 0x8C;
constexpr uint32_t kSmSwitchMask0 = kSmBlock + 0x90;
constexpr uint32_t kSmSwitchMask1 = kSmBlock + 0x94;
constexpr uint32_t kSmSwitchMask2 = kSmBlock + 0x98;
constexpr uint32_t kSmPinRouting = kSmBlock + 0xA0;
constexpr uint32_t kSmBitErrResult = kSmBlock + 0xA4;
constexpr uint32_t kSmExtPins = kSmBlock + 0xA8;
constexpr uint32_t kSmBusyWait = kSmBlock + 0xAC;
constexpr uint32_t kSmStreamOffset = kSmBlock + 0xB0;
constexpr uint32_t kSmMsPageAddr = kSmBlock + 0x250;
constexpr uint32_t kPageBuf1 = kSmBlock + 0x10000;
constexpr uint32_t kNandAddrArea = kSmBlock + 0x12000;
constexpr uint32_t kPageBuf2 = kSmBlock + 0x14000;
constexpr uint32_t kBitErrRecords = kSmBlock + 0x16000;
constexpr uint32_t kQvPageRam = kSmBlock + 0x18000;
constexpr uint32_t kQvPageBuf2 = kSmBlock + 0x1A400;
constexpr uint32_t kPageBufBytes = 0x2000;
constexpr uint32_t kNandAddrAreaBytes = 0x40;
constexpr uint32_t kBitErrRecordBytes = 255 * 4;
constexpr uint32_t kQvPageRamBytes = 0x4800;

// Fixed board addresses of the streaming path.
constexpr uint32_t kMsCtrl = 0xFA800218;
constexpr uint32_t kMsByteCount = 0xFA800228;
constexpr uint32_t kMsByteCount2 = 0xFA800240;
constexpr uint32_t kQvPageRamWindow = 0xFA824000;
constexpr uint32_t kTickCounter = 0xFA20099C;
}  // namespace addr

// Register ids and bits the model acts on.
namespace fpga {
constexpr int kIdPinCtrl = 4;
constexpr int kIdCtrlB = 5;
constexpr int kIdCtrlA = 6;
constexpr int kIdDutMask = 7;
constexpr int kIdReg8 = 8;
constexpr int kIdReg9 = 9;
constexpr int kIdVersion = 12;
constexpr int kIdDutRead0 = 13;
constexpr int kIdReg21 = 21;
constexpr int kIdMode = 26;
constexpr uint32_t kReg8DataPins = 0x40;  // FPGA drives the data pins itself: no bus cycle
constexpr uint32_t kModePerSocketCompare = 0x08;
constexpr uint32_t kCtrlBSingleSocket = 0x200;
constexpr uint64_t kTickNs = 1000;
}  // namespace fpga

// Which chip-select bank the FPGA sits on.
enum class BoardKind { Bank3 = 1, Bank0 = 2, Unknown = 0 };

enum class FpgaBuild { Standard, Accelerated, Streaming };

class Board : public bus::Backend {
public:
    static constexpr int kSockets = 4;
    static constexpr uint64_t kSpinNs = 50;
    // Version the board reports until a job sets another: a standard build.
    static constexpr uint16_t kDefaultVersion = 0x0031;

    explicit Board(BoardKind kind = BoardKind::Bank3, int waitStates = 3);
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Installs this board as the register-access backend (and removes it on destruction).
    void Install();

    uint8_t Read8(uint32_t a) override;
    uint16_t Read16(uint32_t a) override;
    uint32_t Read32(uint32_t a) override;
    void Write8(uint32_t a, uint8_t v) override;
    void Write16(uint32_t a, uint16_t v) override;
    void Write32(uint32_t a, uint32_t v) override;
    uint32_t ImmrGet() override { return addr::kImmr | 0x0000'0001u; }
    void SpinOnce() override;
    void SpinMany(uint32_t loops) override;
    // Runs on the gang port: at once when every cycle of the run would take the sockets' data path
    // with nothing else running, else access by access.
    void WriteBytes16(uint32_t a, const uint8_t* bytes, size_t n) override;
    // Polls of the state machine's and the mass-storage interface's control registers: loads
    // that read the same value and change nothing but the time are taken at once.
    uint32_t Poll32(uint32_t a, uint32_t mask, uint32_t maxLoads) override;
    // Copies into FPGA RAM: the words before the engines' next event stored at once.
    void CopyToRam(uint32_t a, const uint8_t* src, size_t len) override;
    void CopyFromRam(uint32_t a, uint8_t* dst, size_t len) override;
    // Status polls of the gang port: loads before a busy socket becomes ready read the same
    // status and are taken at once.
    uint16_t Poll16(uint32_t a, uint32_t spinLoops, uint32_t maxLoads) override;
    size_t CompareBytes16(uint32_t valueAddr, uint32_t resultAddr, const uint8_t* bytes, size_t n,
                          uint16_t* result) override;

    // ---- memory controller ----
    uint32_t McReg(uint32_t a) const;
    void McRegSet(uint32_t a, uint32_t v);
    int FpgaWaitStates() const;
    // Simulated time one bus access costs, from the FPGA bank's wait states.
    uint64_t AccessNs() const { return m_accessNs; }
    uint64_t AccessCount() const { return m_accesses; }

    // ---- FPGA, board side (no bus time, no read-only rules) ----
    uint32_t Reg(int id) const;
    void RegSet(int id, uint32_t v);
    uint32_t Port(uint32_t a) const;
    void PortSet(uint32_t a, uint32_t v);
    // State-machine block, page buffers and mass-storage registers by bus address.
    uint32_t SmWord(uint32_t a) const;
    void SmWordSet(uint32_t a, uint32_t v);
    void FpgaVersionSet(uint16_t version, uint8_t revision = 0);
    uint16_t FpgaVersion() const { return uint16_t(m_regs[fpga::kIdVersion]); }
    uint8_t FpgaRevision() const { return uint8_t(m_regs[fpga::kIdVersion] >> 24); }
    FpgaBuild Build() const { return m_build; }
    // The program-and-verify state machine and the mass-storage interface.
    // (Both first run what deferred polls of the machine left behind, as do the board-side
    // accessors below.)
    StateMachine& Machine()
    {
        CatchUp();
        return *m_machine;
    }
    MassStorageIf& MassStorage()
    {
        CatchUp();
        return *m_ms;
    }
    // A stuck bit: loads of the address return `value` in the bits of `mask`.
    void StuckBitsSet(uint32_t a, uint32_t mask, uint32_t value);
    void StuckBitsClear() { m_stuck.clear(); }
    // Bits of the pin-control register wired to CLE and ALE on the socket adapter.
    void LatchBitsSet(uint32_t cle, uint32_t ale);
    // What undriven data lines read (empty sockets, lines 8-15 of an 8-bit device).
    void FloatingBusSet(uint16_t v)
    {
        CatchUp();
        m_floating = v;
    }

    // ---- sockets and the signals the host drives ----
    NandDevice& Device(int dut);
    const NandDevice& Device(int dut) const;
    const std::shared_ptr<PageStore>& Store() const { return m_store; }
    // Every device refuses (as a protocol error) more than `limit` programs of one page between
    // erases; 0 restores the model's default (the datasheet's NOP, not enforced). Scheme tests
    // use 1: a page that a job programs twice shows up in ProtocolErrors.
    void PartialProgramLimitSet(uint32_t limit);
    void SocketEmptySet(int dut, bool empty);
    bool SocketEmpty(int dut) const { return m_empty[Dut(dut)]; }
    // Supplies 1-3 (host units, 0 = off); the devices are powered while all three are on.
    void SupplySet(int supply, uint16_t level);
    uint16_t Supply(int supply) const { return m_supply[supply - 1]; }
    bool DevicesPowered() const { return m_powered; }
    void DutInterfaceEnable(bool on)
    {
        CatchUp();
        m_interface = on;
    }
    bool DutInterfaceEnabled() const { return m_interface; }
    // Control A's active bit of a DUT: what the host does when it enables or freezes a socket.
    void SocketActiveSet(int dut, bool active);
    // The chip-enable pin driven by the host (non-legacy mode): all active DUTs at once.
    void ChipEnablePinSet(bool high);
    // DUTs that take part in a cycle now, and those that are selected.
    uint8_t ParticipatingMask() const;
    uint8_t SelectedMask() const;
    // Completes finished busy operations of all devices.
    void Sync();

    // ---- observation ----
    uint64_t GangStores() const { return m_gangStores; }
    uint64_t GangLoads() const { return m_gangLoads; }
    uint64_t SingleLoads() const { return m_singleLoads; }
    // Stray cycles the board itself saw (no device to blame), and all errors of board and devices.
    const std::vector<std::string>& BoardErrors() const { return m_errors; }
    std::vector<std::string> ProtocolErrors() const;
    void ProtocolErrorsClear();
    // An error found by a stand-in that works with the board (the host's mass storage): it goes
    // to the board's list and the error handler.
    void ErrorReport(const std::string& text);
    // Called for every protocol error of the board and of the four devices.
    using ErrorHandler = std::function<void(const std::string&)>;
    void ErrorHandlerSet(ErrorHandler h);

private:
    friend class StateMachine;
    friend class MassStorageIf;

    // An FPGA RAM: its bytes in address order (byte k of a 32-bit word is its bits 31-24 - 8k,
    // the target's order), so that runs of it are plain byte runs.
    struct Ram {
        uint32_t base;
        uint32_t bytes;
        std::vector<uint8_t>* mem;
        bool readOnly;
    };

    static int Dut(int dut);
    bool IsMc(uint32_t a) const { return (a & 0xFFFF0000u) == addr::kImmr; }
    // A register id's address (any width: the ids sit four bytes apart).
    static bool IsRegAddr(uint32_t a) { return a - addr::kRegBase <= 4u * addr::kMaxRegId && (a & 3) == 0; }
    // A bus access to the register file, after its time is charged.
    uint32_t RegLoad(uint32_t a, int width) const;
    void RegStore(uint32_t a, uint32_t v, int width);
    // A 32-bit bus access to FPGA RAM r (aligned), after its time is charged.
    uint32_t RamLoad(const Ram& r, uint32_t a);
    void RamStore(const Ram& r, uint32_t a, uint32_t v);
    uint32_t LoadAny(uint32_t a, int width);
    void StoreAny(uint32_t a, uint32_t v, int width);
    [[noreturn]] void Refuse(const char* what, uint32_t a, int width) const;
    void Charge()
    {
        ++m_accesses;
        SimClock::Advance(m_accessNs);
        if (m_machine->Running() || m_ms->Active()) AdvanceEngines();
    }
    void AdvanceEngines();
    // Accesses from now on (one every m_accessNs) that come before the engines' next event.
    size_t QuietAccesses() const;
    // `count` accesses, one every m_accessNs: one(j) makes access j itself where an engine event
    // comes first; many(j, n) does n of them whose time and engine work this then charges at once.
    template <class One, class Many>
    void AccessChunks(size_t count, One one, Many many);
    void CatchUp() const { m_machine->CatchUp(); }
    // n accesses' time with the engines idle.
    void ChargeRun(size_t n)
    {
        m_accesses += n;
        SimClock::Advance(uint64_t(n) * m_accessNs);
    }
    // Whether n gang cycles (data in, or data out) can be taken at once.
    bool GangRunFits(size_t n, bool dataIn) const;
    // Routed state-machine and mass-storage registers (bus: a bus access with its side effects).
    uint32_t SmLoad(uint32_t a, uint32_t stored, bool bus) const;
    void SmStore(uint32_t a, uint32_t& stored, uint32_t v, bool bus);
    // A processor bus cycle on the sockets in `part`: false (dropped, board error) when the
    // state machine holds the bus.
    bool ProcessorCycleAllowed(uint8_t part, const char* what)
    {
        // A cycle that reaches no socket the machine drives, while the machine has no data lines,
        // disturbs nothing.
        if ((m_machine->Driven() & part) == 0 && (*m_switchMask0 == 0 || part == 0)) return true;
        return ProcessorCycleRefused(part, what);
    }
    bool ProcessorCycleRefused(uint8_t part, const char* what);
    void UpdateAccessNs();
    void UpdateLayout();
    const Ram* FindRam(uint32_t a) const;
    uint32_t Stuck(uint32_t a, uint32_t v) const;
    void BoardError(const std::string& text);

    void GangStore(uint16_t v);
    uint16_t GangLoad();
    void SingleStore(uint16_t v);
    uint16_t SingleLoad();

    std::map<uint32_t, uint32_t> m_mc;
    uint64_t m_accessNs = 0;
    uint32_t m_regs[addr::kMaxRegId + 1] = {};
    enum PortIdx { kPortGang, kPortSingle, kPortCompare, kPortCompareMask, kPortScope, kPortAlt, kPortCount };
    static int PortIndex(uint32_t a);
    uint32_t m_ports[kPortCount] = {};
    std::map<uint32_t, uint32_t> m_sm;  // state-machine and mass-storage registers
    // Switch mask 0's entry of m_sm (map entries stay put), looked at on every processor cycle.
    const uint32_t* m_switchMask0 = nullptr;
    FpgaBuild m_build = FpgaBuild::Standard;
    std::vector<uint8_t> m_pageBuf1, m_pageBuf2, m_addrArea, m_bitErr, m_qvRam;
    std::vector<Ram> m_ram;
    const Ram* m_lastRam = nullptr;  // the RAM of the last word access (an entry of m_ram)
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_stuck;
    uint32_t m_cleBit = 0x10;
    uint32_t m_aleBit = 0x20;
    uint16_t m_floating = 0x0000;

    std::shared_ptr<PageStore> m_store;
    std::unique_ptr<NandDevice> m_dev[kSockets];
    bool m_empty[kSockets] = {};
    uint16_t m_supply[3] = {};
    bool m_powered = false;
    bool m_interface = false;

    std::unique_ptr<StateMachine> m_machine;
    std::unique_ptr<MassStorageIf> m_ms;

    uint64_t m_accesses = 0;
    uint64_t m_gangStores = 0;
    uint64_t m_gangLoads = 0;
    uint64_t m_singleLoads = 0;
    std::vector<std::string> m_errors;
    ErrorHandler m_onError;
    bool m_installed = false;
};

}  // namespace sim::board
