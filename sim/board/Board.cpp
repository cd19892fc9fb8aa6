/*
 * Simulates the bus of a test board: a load or store is charged with simulated time, decoded by
 * address to FPGA RAM, memory-controller registers, FPGA registers, ports or state-machine words,
 * and refused with a BusFault where nothing answers. Cycles on the gang and single ports go on to
 * the NAND devices of the sockets, chosen by control register A and the pin register. The state
 * machine and the mass-storage interface share the same clock, RAM and registers, so board-side
 * accessors catch up before they look or change anything. Copies, polls and byte runs fold many
 * bus cycles into one step; they have to leave the clock, counters, ports and devices as the
 * single cycles would.
 */
#include "Board.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "ByteRuns.h"
#include "sim/ose/SimClock.h"

namespace sim::board {

namespace {
// One bit per width, so that a register or port can accept several widths at once.
constexpr uint8_t kW8 = 1, kW16 = 2, kW32 = 4;

// The width is in bits; a value other than 8 or 16 counts as 32.
uint8_t WidthBit(int width)
{
    return width == 8 ? kW8 : width == 16 ? kW16 : kW32;
}

uint32_t WidthMask(int width)
{
    return width == 8 ? 0xFFu : width == 16 ? 0xFFFFu : 0xFFFFFFFFu;
}

// What the bus may do with one FPGA register. Board::RegSet goes round these rules and stores the
// value as given.
struct RegDesc {
    uint8_t widths;  // 0: not mapped
    bool readOnly;
    // Applied on a bus store: 0x1234 written to a register with bits 0x00FF is kept as 0x0034.
    uint32_t bits;  // bits the register holds
};

// Being constexpr, it runs while the table below is built, not on a bus access. A register id
// added here also needs kMaxRegId to cover it.
constexpr RegDesc IdDescOf(int id)
{
    switch (id) {
        // Registers 0 to 3 belong to sockets 0 to 3: GangStore and GangLoad use them as the value
        // to write or to expect for that socket.
        case 0:
        case 1:
        case 2:
        case 3:
        case fpga::kIdCtrlB:
        case fpga::kIdCtrlA:
        case fpga::kIdDutMask:
        case fpga::kIdMode:
            return {kW16, false, 0xFFFF};
        case fpga::kIdPinCtrl:
        case fpga::kIdReg8:
            return {kW32, false, 0xFFFFFFFF};
        case fpga::kIdReg9:
            return {kW16, false, 0x00FF};
        case fpga::kIdVersion:
            return {kW32, true, 0xFFFFFFFF};
        case 13:
        case 14:
        case 15:
        case 16:
            return {kW16, true, 0xFFFF};
        case fpga::kIdReg21:
            // Two widths are accepted: a 16-bit store replaces the low half and leaves the upper
            // half as it was (see RegStore).
            return {kW16 | kW32, false, 0xFFFFFFFF};
        default:
            // Widths of 0 make RegLoad and RegStore refuse the access as unmapped.
            return {0, false, 0};
    }
}

// Looked up on every register access.
constexpr auto kIdDescs = [] {
    std::array<RegDesc, addr::kMaxRegId + 1> t{};
    for (int id = 0; id <= addr::kMaxRegId; ++id) t[size_t(id)] = IdDescOf(id);
    return t;
}();

// For a known port address; the alternate port is the one that takes two widths.
uint8_t PortWidths(uint32_t a)
{
    return a == addr::kAltBase ? (kW16 | kW32) : kW16;
}

// State-machine block and mass-storage registers; the second value says read-only.
const std::pair<uint32_t, bool> kSmRegs[] = {
    {addr::kSmCtrl, false},        {addr::kSmCount, false},       {addr::kSmStartAddr, false},
    {addr::kSmCompQ, true},        {addr::kSmSwitchMask0, false}, {addr::kSmSwitchMask1, false},
    {addr::kSmSwitchMask2, false}, {addr::kSmPinRouting, false},  {addr::kSmBitErrResult, true},
    {addr::kSmExtPins, false},     {addr::kSmBusyWait, false},    {addr::kSmStreamOffset, false},
    {addr::kSmMsPageAddr, false},
};
// These words exist in the accelerated and streaming builds; UpdateLayout adds them to m_sm and
// takes them out again, so in a standard build a bus access to one is refused as unmapped.
const uint32_t kMsRegs[] = {addr::kMsCtrl, 0xFA800224,          addr::kMsByteCount, 0xFA800230, 0xFA800234,
                            0xFA80023C,    addr::kMsByteCount2, 0xFA800248,         0xFA80024C};

// Asked for bus stores. SmWordSet does not ask, because a board-side store to these two sets a
// stuck value instead.
bool SmReadOnly(uint32_t a)
{
    return a == addr::kSmCompQ || a == addr::kSmBitErrResult;
}
}  // namespace

// Fills the register maps first, then the sockets, and lays out the FPGA RAM last. `kind` says
// which memory bank decodes the FPGA; the other bank gets fixed values.
Board::Board(BoardKind kind, int waitStates)
    : m_store(std::make_shared<PageStore>()),
      m_machine(std::make_unique<StateMachine>(*this)),
      m_ms(std::make_unique<MassStorageIf>(*this))
{
    const uint32_t fpgaBr = addr::kFpgaBase | 0x1;  // valid bit
    const uint32_t otherBr = 0x40000001;
    // The wait states go into bits 4 to 7, where FpgaWaitStates reads them back: 3 gives
    // 0xFFFF8030. Values above 15 lose their upper bits.
    const uint32_t orWs = 0xFFFF8000u | (uint32_t(waitStates & 0xF) << 4);
    m_mc[addr::kBR0] = kind == BoardKind::Bank0 ? fpgaBr : otherBr;
    m_mc[addr::kOR0] = kind == BoardKind::Bank0 ? (orWs & ~0x8000u) : 0xFFC00020u;
    m_mc[addr::kBR3] = kind == BoardKind::Bank3 ? fpgaBr : 0x80000001u;
    m_mc[addr::kOR3] = kind == BoardKind::Bank3 ? orWs : 0xFFFF0010u;
    // Needs the four bank registers in place, since the lookups throw on a missing entry.
    UpdateAccessNs();
    for (const auto& r : kSmRegs) m_sm[r.first] = 0;
    // Kept as a pointer because it is read on hot paths. It stays valid because UpdateLayout adds
    // and removes only the words of kMsRegs, not this one.
    m_switchMask0 = &m_sm.at(addr::kSmSwitchMask0);
    // Chip enables are active low: bit i at 0 enables socket i.
    m_regs[fpga::kIdPinCtrl] = 0x0F;  // every chip enable high
    for (int i = 0; i < kSockets; ++i) {
        m_dev[i] = std::make_unique<NandDevice>(m_store, NandConfig{}, "DUT" + std::to_string(i));
        // The handler captures this board, so the board has to stay at its address as long as the
        // device can report. The error stays in the device's own list; here it is only passed on,
        // and ProtocolErrors joins the lists.
        m_dev[i]->ErrorHandlerSet([this](const NandDevice&, const NandProtocolError& e) {
            if (m_onError) m_onError(e.text);
        });
    }
    // Revision 0: if the version alone is an accelerated one, the second page buffer is still
    // absent.
    FpgaVersionSet(kDefaultVersion, 0);
}

Board::~Board()
{
    // Only unhooks itself: when another board has been installed since, that one stays the
    // backend.
    if (m_installed && bus::BackendGet() == this) bus::BackendSet(nullptr);
}

void Board::Install()
{
    // Takes the place of the backend set before. The bus keeps a plain pointer, which the
    // destructor removes.
    bus::BackendSet(this);
    m_installed = true;
}

// Gives the index into m_ports, or -1 for an address that is not a port; callers test for that
// before indexing.
int Board::PortIndex(uint32_t a)
{
    switch (a) {
        case addr::kGangPort:
            return kPortGang;
        case addr::kSinglePort:
            return kPortSingle;
        case addr::kCompareReg:
            return kPortCompare;
        case addr::kCompareMaskReg:
            return kPortCompareMask;
        case addr::kScopePin:
            return kPortScope;
        case addr::kAltBase:
            return kPortAlt;
        default:
            return -1;
    }
}

// Checks a socket number and hands it back, so the check can stand inside an index expression.
int Board::Dut(int dut)
{
    if (dut < 0 || dut >= kSockets) throw std::out_of_range("DUT index " + std::to_string(dut));
    return dut;
}

// Throws in every case, so a caller needs no return after it. The address and width go into the
// text.
void Board::Refuse(const char* what, uint32_t a, int width) const
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "board: %s: %d-bit access at bus address 0x%08X", what, width, a);
    throw BusFault(buf);
}

// For errors that do not stop the program: the text is kept and the handler told, while the access
// itself goes on or is dropped by the caller.
void Board::BoardError(const std::string& text)
{
    m_errors.push_back("board: " + text);
    if (m_onError) m_onError(m_errors.back());
}

// Like BoardError, but the text is taken as it is, without the board prefix.
void Board::ErrorReport(const std::string& text)
{
    m_errors.push_back(text);
    if (m_onError) m_onError(m_errors.back());
}

// Reports why a processor cycle is dropped and returns false, whichever the reason. With sockets
// 0x5 driven by the machine and `part` 0x1, the text names mask 0x1; with no overlap it names the
// switch mask.
bool Board::ProcessorCycleRefused(uint8_t part, const char* what)
{
    const uint8_t driven = m_machine->Driven();
    const uint32_t switched = *m_switchMask0;
    char t[200];
    if ((driven & part) != 0)
        std::snprintf(t, sizeof t,
                      "%s on DUT mask 0x%X while the state machine drives them (%s); cycle dropped", what,
                      unsigned(driven & part), SmStateName(m_machine->State()));
    else
        std::snprintf(t, sizeof t,
                      "%s while switch mask 0x%X hands the data lines to the state machine; cycle dropped",
                      what, unsigned(switched));
    BoardError(t);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Memory controller and time

void Board::UpdateAccessNs()
{
    // 60 ns plus 15 ns per wait state: 3 wait states give 105 ns. The result is cached for the
    // access paths, so code that changes a bank register has to call this again.
    m_accessNs = 60 + 15 * uint64_t(FpgaWaitStates());
}

// Takes the option register of the bank that decodes the FPGA: bank 3 when the top 12 bits of its
// base register are 0xFA4, as in 0xFA400001, else bank 0.
int Board::FpgaWaitStates() const
{
    const uint32_t br3 = m_mc.at(addr::kBR3);
    const uint32_t orr = (br3 & 0xFFF00000u) == 0xFA400000u ? m_mc.at(addr::kOR3) : m_mc.at(addr::kOR0);
    return int((orr >> 4) & 0xF);
}

uint32_t Board::McReg(uint32_t a) const
{
    return m_mc.at(a);
}

void Board::McRegSet(uint32_t a, uint32_t v)
{
    // Board side: no time is charged, and an unknown address throws std::out_of_range rather than
    // BusFault.
    m_mc.at(a) = v;
    UpdateAccessNs();
}

void Board::AdvanceEngines()
{
    // Read once, so that both engines are brought to the same moment.
    const uint64_t now = SimClock::NowNs();
    // What deferred polls left behind comes before a sector that lands now. Then the interface:
    // a sector that lands before the machine's next byte is there for it.
    m_machine->CatchUp();
    m_ms->Advance(now);
    m_machine->Advance(now);
}

void Board::SpinOnce()
{
    SimClock::Advance(kSpinNs);
}

// A busy-loop turn touches nothing but the clock: n turns are one advance.
void Board::SpinMany(uint32_t loops)
{
    SimClock::Advance(kSpinNs * loops);
}

// ---------------------------------------------------------------------------------------------
// FPGA build and layout

void Board::FpgaVersionSet(uint16_t version, uint8_t revision)
{
    // What is due under the old build is done first, while its RAM is still there.
    CatchUp();
    // The revision is the top byte and the version the low half: 0xF116 with revision 4 is stored
    // as 0x0400F116.
    m_regs[fpga::kIdVersion] = (uint32_t(revision) << 24) | version;
    UpdateLayout();
}

// Derives the build, the RAM areas and the mass-storage words from the version register. The areas
// it creates start as zeros, so setting the same version again also wipes their contents.
void Board::UpdateLayout()
{
    const uint16_t v = FpgaVersion();
    const uint8_t rev = FpgaRevision();
    m_build = (v == 0xF110 || v == 0xF111 || v == 0xF116) ? FpgaBuild::Accelerated
              : (v == 0xF112 || v == 0xF117)              ? FpgaBuild::Streaming
                                                          : FpgaBuild::Standard;
    m_ram.clear();
    // It points into m_ram, whose elements have just gone; kept, it would dangle in the Read32 and
    // Write32 shortcuts.
    m_lastRam = nullptr;
    for (uint32_t a : kMsRegs) {
        if (m_build != FpgaBuild::Standard)
            m_sm.try_emplace(a, 0);
        else
            m_sm.erase(a);
    }
    // A standard build has no FPGA RAM: with m_ram empty, the old buffers cannot be reached from
    // the bus.
    if (m_build == FpgaBuild::Standard) return;
    m_addrArea.assign(addr::kNandAddrAreaBytes, 0);
    // The entry points to the vector object, not to its bytes, so a later assign does not leave it
    // stale.
    m_ram.push_back({addr::kNandAddrArea, addr::kNandAddrAreaBytes, &m_addrArea, false});
    if (m_build == FpgaBuild::Accelerated) {
        m_pageBuf1.assign(addr::kPageBufBytes, 0);
        m_ram.push_back({addr::kPageBuf1, addr::kPageBufBytes, &m_pageBuf1, false});
        // The second page buffer exists from revision 4 on; below that its address is unmapped.
        if (rev >= 4) {
            m_pageBuf2.assign(addr::kPageBufBytes, 0);
            m_ram.push_back({addr::kPageBuf2, addr::kPageBufBytes, &m_pageBuf2, false});
        }
    } else {
        m_qvRam.assign(addr::kQvPageRamBytes, 0);
        // Two address windows on the same bytes: a store through one is read back through the
        // other. The mass-storage hooks compare the vector, not the address, and so work for both.
        m_ram.push_back({addr::kQvPageRam, addr::kQvPageRamBytes, &m_qvRam, false});
        m_ram.push_back({addr::kQvPageRamWindow, addr::kQvPageRamBytes, &m_qvRam, false});
    }
    if (v == 0xF116 || v == 0xF117) {
        m_bitErr.assign(addr::kBitErrRecordBytes, 0);
        // The last value makes the area read-only for the bus; SmWordSet can still fill it from
        // the board side.
        m_ram.push_back({addr::kBitErrRecords, addr::kBitErrRecordBytes, &m_bitErr, true});
    }
}

// The result is valid until the next UpdateLayout. The size test subtracts the base rather than
// adding to it, so an area at the top of the address space cannot wrap.
const Board::Ram* Board::FindRam(uint32_t a) const
{
    for (const auto& r : m_ram)
        if (a >= r.base && a - r.base < r.bytes) return &r;
    return nullptr;
}

void Board::StuckBitsSet(uint32_t a, uint32_t mask, uint32_t value)
{
    CatchUp();
    // Value bits outside the mask are cut off, or Stuck would add them to the reading. An entry
    // with mask 0 changes no value but still makes CopyFromRam go word by word.
    m_stuck[a] = {mask, value & mask};
}

// Alters what a load returns, not what is stored: mask 0x0F with value 0x05 turns a stored 0xFF
// into 0xF5.
uint32_t Board::Stuck(uint32_t a, uint32_t v) const
{
    if (m_stuck.empty()) return v;
    auto it = m_stuck.find(a);
    return it == m_stuck.end() ? v : (v & ~it->second.first) | it->second.second;
}

void Board::LatchBitsSet(uint32_t cle, uint32_t ale)
{
    // Cycles still due from the engines have to see the old latch bits.
    CatchUp();
    m_cleBit = cle;
    m_aleBit = ale;
}

// ---------------------------------------------------------------------------------------------
// Bus decode

uint32_t Board::RegLoad(uint32_t a, int width) const
{
    // Registers lie 4 bytes apart: base + 8 is id 2. The caller has checked that the address is in
    // the register range, so the table index holds.
    const int id = int((a - addr::kRegBase) / 4);
    const RegDesc d = kIdDescs[size_t(id)];
    if (d.widths == 0) Refuse("unmapped FPGA register", a, width);
    if ((d.widths & WidthBit(width)) == 0) Refuse("wrong access width for this FPGA register", a, width);
    // Stuck bits go in before the cut to the access width, so their masks are given for the whole
    // register.
    return Stuck(a, m_regs[id]) & WidthMask(width);
}

void Board::RegStore(uint32_t a, uint32_t v, int width)
{
    const int id = int((a - addr::kRegBase) / 4);
    const RegDesc d = kIdDescs[size_t(id)];
    if (d.widths == 0) Refuse("unmapped FPGA register", a, width);
    if ((d.widths & WidthBit(width)) == 0) Refuse("wrong access width for this FPGA register", a, width);
    if (d.readOnly) Refuse("store to a read-only FPGA register", a, width);
    const uint32_t m = WidthMask(width);
    // Bits outside the access width keep their value: 0xAAAA5555 after a 16-bit store of 0x1234 is
    // 0xAAAA1234. Then the bits the register does not hold are cleared.
    m_regs[id] = ((m_regs[id] & ~m) | (v & m)) & d.bits;
}

// The caller has checked that the address is word-aligned and inside `r`. RAM words are big-endian
// in the buffer.
uint32_t Board::RamLoad(const Ram& r, uint32_t a)
{
    const uint32_t off = a - r.base;
    const uint32_t w = LoadBe32(r.mem->data() + off);
    // The interface hears of each load from page RAM and gets the word as stored, before stuck
    // bits are put in.
    if (r.mem == &m_qvRam) m_ms->OnProcessorLoad(off, w);
    return Stuck(a, w);
}

void Board::RamStore(const Ram& r, uint32_t a, uint32_t v)
{
    // Refused before the engines hear of the store or the buffer changes.
    if (r.readOnly) Refuse("store to the read-only bit-error record area", a, 32);
    const uint32_t off = a - r.base;
    // The state machine checks the store against what it is using, and the interface is told, both
    // before the bytes change.
    m_machine->CheckStore(r.mem, off);
    if (r.mem == &m_qvRam) m_ms->OnProcessorStore(off);
    StoreBe32(r.mem->data() + off, v);
}

// The general path for a load. Time is charged before the checks, so a refused access costs time
// too; the shortcuts in Read16 and Read32 charge for themselves and must not also end up here.
uint32_t Board::LoadAny(uint32_t a, int width)
{
    Charge();
    if (a % uint32_t(width / 8) != 0) Refuse("misaligned load", a, width);
    // FPGA RAM first: the page copies are most of these accesses (the areas overlap nothing).
    if (const Ram* r = FindRam(a)) {
        if (width != 32) Refuse("FPGA RAM takes 32-bit accesses", a, width);
        return RamLoad(*r, a);
    }
    if (IsMc(a)) {
        auto it = m_mc.find(a);
        if (it == m_mc.end() || width != 32) Refuse("unmapped memory-controller register", a, width);
        return it->second;
    }
    if (IsRegAddr(a)) return RegLoad(a, width);
    if (const int p = PortIndex(a); p >= 0) {
        // A gang-port load comes here only with 8 or 32 bits, since Read16 takes the 16-bit one,
        // and is refused for its width.
        if ((PortWidths(a) & WidthBit(width)) == 0) Refuse("wrong access width for this FPGA port", a, width);
        // A load here is a real cycle on the NAND bus and may move the device on, unlike the ports
        // below, which return what was last stored.
        if (p == kPortSingle) return SingleLoad();
        return Stuck(a, m_ports[p]) & WidthMask(width);
    }
    if (auto it = m_sm.find(a); it != m_sm.end()) {
        if (width != 32) Refuse("state-machine registers take 32-bit accesses", a, width);
        return Stuck(a, SmLoad(a, it->second, true));
    }
    // The counter is 16 bits wide and wraps: 65537 ticks read as 1. An 8-bit load falls through
    // and is refused.
    if (a == addr::kTickCounter && width != 8)
        return Stuck(a, uint32_t((SimClock::NowNs() / fpga::kTickNs) & 0xFFFF));
    Refuse("unmapped address", a, width);
}

// The general path for a store, with the same decode order as LoadAny. Gang-port stores of 16 bits
// are taken by Write16 beforehand.
void Board::StoreAny(uint32_t a, uint32_t v, int width)
{
    Charge();
    if (a % uint32_t(width / 8) != 0) Refuse("misaligned store", a, width);
    if (const Ram* r = FindRam(a)) {
        if (width != 32) Refuse("FPGA RAM takes 32-bit accesses", a, width);
        return RamStore(*r, a, v);
    }
    if (IsMc(a)) {
        auto it = m_mc.find(a);
        if (it == m_mc.end() || width != 32) Refuse("unmapped memory-controller register", a, width);
        it->second = v;
        // A new option register changes the cost from the next access on; this one was charged at
        // the old rate.
        UpdateAccessNs();
        return;
    }
    if (IsRegAddr(a)) return RegStore(a, v, width);
    if (const int p = PortIndex(a); p >= 0) {
        if ((PortWidths(a) & WidthBit(width)) == 0) Refuse("wrong access width for this FPGA port", a, width);
        if (p == kPortSingle) {
            SingleStore(uint16_t(v));
            return;
        }
        m_ports[p] = v & WidthMask(width);
        return;
    }
    if (auto it = m_sm.find(a); it != m_sm.end()) {
        if (width != 32) Refuse("state-machine registers take 32-bit accesses", a, width);
        // Has to come before SmStore, which would take the value as a stuck reading for these
        // registers.
        if (SmReadOnly(a)) Refuse("store to a read-only state-machine register", a, width);
        SmStore(a, it->second, v, true);
        return;
    }
    // Named apart from unmapped addresses so that the fault text tells the real reason.
    if (a == addr::kTickCounter) Refuse("store to the read-only tick counter", a, width);
    Refuse("unmapped address", a, width);
}

uint8_t Board::Read8(uint32_t a)
{
    return uint8_t(LoadAny(a, 8));
}

uint16_t Board::Read16(uint32_t a)
{
    if (a == addr::kGangPort) {
        Charge();
        return GangLoad();
    }
    // The register file: the engine's address cycles and pin changes go through it.
    if (IsRegAddr(a)) {
        Charge();
        return uint16_t(RegLoad(a, 16));
    }
    return uint16_t(LoadAny(a, 16));
}

uint32_t Board::Read32(uint32_t a)
{
    // The state machine's control register: polled while the machine runs.
    if (a == addr::kSmCtrl) {
        // The charge is written out here because the engine step below is conditional.
        ++m_accesses;
        SimClock::Advance(m_accessNs);
        // A poll in a data phase leaves the machine behind while no sector lands (see Defer).
        const uint64_t now = SimClock::NowNs();
        // With the machine running, the engines advance if a sector is due or the machine will not
        // defer this poll. With it stopped, only an active interface needs the step.
        if (m_machine->Running() ? m_ms->Due(now) || !m_machine->Defer(now) : m_ms->Active()) AdvanceEngines();
        return Stuck(a, m_machine->CtrlRead());
    }
    if (IsRegAddr(a)) {
        Charge();
        return RegLoad(a, 32);
    }
    // Word loops over FPGA RAM (the RAM test, the NAND address sets) come back to the same RAM.
    if (const Ram* r = m_lastRam; r != nullptr && a - r->base < r->bytes && (a & 3) == 0) {
        Charge();
        return RamLoad(*r, a);
    }
    // A misaligned address inside RAM skips both shortcuts and ends in LoadAny, which refuses it.
    if (const Ram* r = FindRam(a); r != nullptr && (a & 3) == 0) {
        m_lastRam = r;
        Charge();
        return RamLoad(*r, a);
    }
    return LoadAny(a, 32);
}
void Board::Write8(uint32_t a, uint8_t v)
{
    StoreAny(a, v, 8);
}

void Board::Write16(uint32_t a, uint16_t v)
{
    // The data and compare ports carry nearly all of the traffic: straight to them.
    switch (a) {
        case addr::kGangPort:
            Charge();
            GangStore(v);
            return;
        case addr::kCompareReg:
            Charge();
            // Just a latch: no device sees a cycle until the next gang load compares against it.
            m_ports[kPortCompare] = v;
            return;
        case addr::kCompareMaskReg:
            Charge();
            m_ports[kPortCompareMask] = v;
            return;
        default:
            if (IsRegAddr(a)) {
                Charge();
                return RegStore(a, v, 16);
            }
            StoreAny(a, v, 16);
    }
}

void Board::Write32(uint32_t a, uint32_t v)
{
    if (IsRegAddr(a)) {
        Charge();
        return RegStore(a, v, 32);
    }
    // For an address below the base the unsigned subtraction wraps to a huge offset, so this one
    // comparison covers both ends of the area.
    if (const Ram* r = m_lastRam; r != nullptr && a - r->base < r->bytes && (a & 3) == 0) {
        Charge();
        return RamStore(*r, a, v);
    }
    if (const Ram* r = FindRam(a); r != nullptr && (a & 3) == 0) {
        m_lastRam = r;
        Charge();
        return RamStore(*r, a, v);
    }
    StoreAny(a, v, 32);
}

// ---------------------------------------------------------------------------------------------
// Board-side access

uint32_t Board::Reg(int id) const
{
    // Brings the engines up to now first, so that the value includes cycles they still owed. The
    // same holds for the other board-side accessors.
    CatchUp();
    if (id < 0 || id > addr::kMaxRegId) throw std::out_of_range("register id " + std::to_string(id));
    return m_regs[id];
}

void Board::RegSet(int id, uint32_t v)
{
    CatchUp();
    if (id < 0 || id > addr::kMaxRegId) throw std::out_of_range("register id " + std::to_string(id));
    // Stored as given, past the read-only flag and the mask of held bits. Setting the version
    // register rebuilds the layout and so clears the FPGA RAM.
    m_regs[id] = v;
    if (id == fpga::kIdVersion) UpdateLayout();
}

uint32_t Board::Port(uint32_t a) const
{
    CatchUp();
    const int p = PortIndex(a);
    if (p < 0) throw std::out_of_range("no FPGA port at this address");
    // The latch only, with no bus cycle: for the gang port that is the last value stored or the
    // last mismatch mask, whichever came later.
    return m_ports[p];
}

void Board::PortSet(uint32_t a, uint32_t v)
{
    CatchUp();
    const int p = PortIndex(a);
    if (p < 0) throw std::out_of_range("no FPGA port at this address");
    // Changes the latch alone; no device sees a write cycle.
    m_ports[p] = v;
}

uint32_t Board::SmWord(uint32_t a) const
{
    CatchUp();
    if (auto it = m_sm.find(a); it != m_sm.end()) return SmLoad(a, it->second, false);
    // An address inside RAM is rounded down to its word: offset 6 gives the word at offset 4.
    // Stuck bits are not applied here.
    if (const Ram* r = FindRam(a)) return LoadBe32(r->mem->data() + ((a - r->base) & ~3u));
    throw std::out_of_range("no state-machine word at this address");
}

void Board::SmWordSet(uint32_t a, uint32_t v)
{
    CatchUp();
    if (auto it = m_sm.find(a); it != m_sm.end()) {
        // The last argument marks the store as board-side, so the control registers are set rather
        // than written as by a bus store.
        SmStore(a, it->second, v, false);
        return;
    }
    if (const Ram* r = FindRam(a)) {
        StoreBe32(r->mem->data() + ((a - r->base) & ~3u), v);
        return;
    }
    throw std::out_of_range("no state-machine word at this address");
}

// ---------------------------------------------------------------------------------------------
// Sockets

NandDevice& Board::Device(int dut)
{
    // The caller may look into the device, so the cycles the state machine still owes it have to
    // be done first.
    CatchUp();
    return *m_dev[Dut(dut)];
}
const NandDevice& Board::Device(int dut) const
{
    CatchUp();
    return *m_dev[Dut(dut)];
}

void Board::PartialProgramLimitSet(uint32_t limit)
{
    CatchUp();
    for (auto& d : m_dev) {
        d->Config().strictPartialProgram = limit != 0;
        // A limit of 0 turns the strict check off and puts the default limit back; another value
        // turns it on with that limit. All sockets are changed alike.
        d->Config().partialProgramLimit = limit != 0 ? limit : NandConfig{}.partialProgramLimit;
    }
}

void Board::SocketEmptySet(int dut, bool empty)
{
    CatchUp();
    // Dut checks the number here, before the plain index on the next line.
    m_empty[Dut(dut)] = empty;
    // A device put into a socket while the board is off stays unpowered until SupplySet turns the
    // board on.
    m_dev[dut]->PowerSet(m_powered && !empty);
}

void Board::SupplySet(int supply, uint16_t level)
{
    CatchUp();
    if (supply < 1 || supply > 3) throw std::out_of_range("supply " + std::to_string(supply));
    m_supply[supply - 1] = level;
    // Supplies 1 to 3 are slots 0 to 2, and the board has power only with all three nonzero; the
    // height of a level does not matter here.
    const bool on = m_supply[0] != 0 && m_supply[1] != 0 && m_supply[2] != 0;
    // A change of level that leaves the board on, or off, does not reach the devices, so they see
    // real power changes only.
    if (on == m_powered) return;
    m_powered = on;
    for (int i = 0; i < kSockets; ++i)
        if (!m_empty[i]) m_dev[i]->PowerSet(on);
}

void Board::SocketActiveSet(int dut, bool active)
{
    CatchUp();
    // Bits 12 to 15 of control register A stand for sockets 0 to 3: socket 2 is 0x4000.
    const uint32_t bit = 0x1000u << Dut(dut);
    m_regs[fpga::kIdCtrlA] = active ? (m_regs[fpga::kIdCtrlA] | bit) : (m_regs[fpga::kIdCtrlA] & ~bit);
}

void Board::ChipEnablePinSet(bool high)
{
    CatchUp();
    const uint32_t active = (m_regs[fpga::kIdCtrlA] >> 12) & 0xF;
    // High raises all four pins, low only those of the active sockets: with control register A at
    // 0x5000 the pins go from 0xF to 0xA. Sockets therefore have to be made active before the pins
    // are pulled low.
    m_regs[fpga::kIdPinCtrl] = high ? (m_regs[fpga::kIdPinCtrl] | 0xF) : (m_regs[fpga::kIdPinCtrl] & ~active);
}

// Sockets that take part in gang cycles, whether or not their chip enable is low; none while the
// DUT interface is off.
uint8_t Board::ParticipatingMask() const
{
    return m_interface ? uint8_t((m_regs[fpga::kIdCtrlA] >> 12) & 0xF) : 0;
}

uint8_t Board::SelectedMask() const
{
    if (!m_powered) return 0;
    // Of the sockets taking part, those with chip enable low: taking part 0x5 and pins 0xE leave
    // 0x1.
    return uint8_t(ParticipatingMask() & ~m_regs[fpga::kIdPinCtrl] & 0xF);
}

void Board::Sync()
{
    // Engines first: they may still put cycles on the devices that the devices then have to
    // finish.
    AdvanceEngines();
    for (auto& d : m_dev) d->Sync();
}

// The engines own the values of the named registers, and `stored` counts only for the rest. `bus`
// matters for the page address alone, where a board-side look uses the raw reading.
uint32_t Board::SmLoad(uint32_t a, uint32_t stored, bool bus) const
{
    switch (a) {
        case addr::kSmCtrl:
            return m_machine->CtrlRead();
        case addr::kSmCompQ:
            return m_machine->CompQRead();
        case addr::kSmBitErrResult:
            return m_machine->BitErrResultRead();
        case addr::kSmMsPageAddr:
            return bus ? m_ms->PageAddrRead() : m_ms->PageAddrRaw();
        case addr::kMsCtrl:
            return m_ms->CtrlRead();
        case addr::kMsByteCount:
            return m_ms->ByteCount(0);
        case addr::kMsByteCount2:
            return m_ms->ByteCount(1);
        default:
            return stored;
    }
}

// `stored` is the entry in m_sm and is changed only in the default case; the engines keep the
// rest. `bus` tells a program's write to a control register from a board-side setting.
void Board::SmStore(uint32_t a, uint32_t& stored, uint32_t v, bool bus)
{
    switch (a) {
        case addr::kSmCtrl:
            if (bus)
                m_machine->CtrlWrite(v);
            else
                m_machine->CtrlSet(v);
            return;
        case addr::kSmCompQ:
            // Reached from SmWordSet only, because StoreAny refuses bus stores to this register
            // and to the bit-error result.
            m_machine->CompQStuckSet(v);
            return;
        case addr::kSmBitErrResult:
            m_machine->BitErrResultStuckSet(v);
            return;
        case addr::kSmMsPageAddr:
            m_ms->PageAddrWrite(v);
            return;
        case addr::kMsCtrl:
            if (bus)
                m_ms->CtrlWrite(v);
            else
                m_ms->CtrlSet(v);
            return;
        case addr::kMsByteCount:
            m_ms->ByteCountWrite(0, v);
            return;
        case addr::kMsByteCount2:
            m_ms->ByteCountWrite(1, v);
            return;
        default:
            stored = v;
    }
}

std::vector<std::string> Board::ProtocolErrors() const
{
    // Grouped by source, not by time: the board's own errors first, then those of the devices in
    // socket order.
    std::vector<std::string> all = m_errors;
    for (const auto& d : m_dev)
        for (const auto& e : d->ProtocolErrors()) all.push_back(e.text);
    return all;
}

void Board::ProtocolErrorsClear()
{
    m_errors.clear();
    for (auto& d : m_dev) d->ProtocolErrorsClear();
}

void Board::ErrorHandlerSet(ErrorHandler h)
{
    m_onError = std::move(h);
}

// ---------------------------------------------------------------------------------------------
// Bus cycles

void Board::GangStore(uint16_t v)
{
    // The latch takes the value even when no cycle follows below.
    m_ports[kPortGang] = v;
    if (m_regs[fpga::kIdReg8] & fpga::kReg8DataPins) return;
    ++m_gangStores;
    const uint32_t pin = m_regs[fpga::kIdPinCtrl];
    const bool cle = (pin & m_cleBit) != 0, ale = (pin & m_aleBit) != 0;
    const uint8_t part = ParticipatingMask();
    if (!ProcessorCycleAllowed(part, "gang write")) return;
    if (part == 0) {
        // An error only if sockets are marked active while the interface is off; with no active
        // socket the write simply reaches nobody.
        if (!m_interface && (m_regs[fpga::kIdCtrlA] & 0xF000) != 0) {
            char t[96];
            std::snprintf(t, sizeof t, "gang write %04Xh while the DUT interface is disabled", v);
            BoardError(t);
        }
        return;
    }
    const uint32_t perSocket = m_regs[fpga::kIdDutMask];
    // Clearing the lowest set bit on each turn visits just the sockets that take part: mask 0x5
    // gives sockets 0 and 2.
    for (uint32_t m = part; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (m_empty[i]) continue;
        // A socket whose bit is set in the DUT mask register gets its own value from register i
        // instead of the common one.
        const uint8_t b = uint8_t((perSocket & (1u << i)) ? m_regs[i] : v);
        // The cycle also goes to sockets with chip enable high; the device is told the pin state
        // and deals with it.
        m_dev[i]->WriteCycle((pin & (1u << i)) == 0, cle, ale, b);
    }
}

// Returns the mismatch mask, not the data: bit i is set when selected socket i differs from the
// expected value. The data read goes to the per-socket read registers.
uint16_t Board::GangLoad()
{
    if (m_regs[fpga::kIdReg8] & fpga::kReg8DataPins) return 0;
    ++m_gangLoads;
    const uint32_t pin = m_regs[fpga::kIdPinCtrl];
    const bool cle = (pin & m_cleBit) != 0, ale = (pin & m_aleBit) != 0;
    const uint8_t part = ParticipatingMask();
    if (!ProcessorCycleAllowed(part, "gang read")) return 0;
    if (part == 0) {
        if (!m_interface && (m_regs[fpga::kIdCtrlA] & 0xF000) != 0)
            BoardError("gang read while the DUT interface is disabled");
        return 0;
    }
    const uint8_t sel = SelectedMask();
    // Bits set here are left out of the comparison. `compared` tells the device whether at least
    // one of the low eight bits counts.
    const uint16_t ignore = uint16_t(m_ports[kPortCompareMask]);
    const bool perSocketCompare = (m_regs[fpga::kIdMode] & fpga::kModePerSocketCompare) != 0;
    const uint16_t expected = uint16_t(m_ports[kPortCompare]);
    const bool compared = (~ignore & 0xFF) != 0;
    uint16_t mismatch = 0;
    for (int i = 0; i < kSockets; ++i) {
        const uint32_t bit = 1u << i;
        if (!(part & bit)) continue;
        const bool selected = (sel & bit) != 0;
        // An empty socket reads as the floating bus; a device drives the low eight lines only.
        uint16_t val = m_floating;
        if (!m_empty[i])
            val = uint16_t((m_floating & 0xFF00) |
                           m_dev[i]->ReadCycle((pin & bit) == 0, cle, ale, compared && selected));
        // A socket that takes part with chip enable high has had its cycle, but its value is
        // neither recorded nor compared.
        if (!selected) continue;
        m_regs[fpga::kIdDutRead0 + i] = val;
        const uint16_t want = perSocketCompare ? uint16_t(m_regs[i]) : expected;
        // With 0x00A5 expected, 0x00A4 read and mask 0xFF00, the difference is 0x0001, so socket 2
        // sets mismatch bit 0x4.
        if ((val ^ want) & ~ignore) mismatch |= uint16_t(bit);
    }
    m_ports[kPortGang] = mismatch;
    return mismatch;
}

// Splits a row of accesses at the engines' events. `one` makes a full bus access that charges
// itself; `many` only moves data, and its accesses and time are added here.
template <class One, class Many>
void Board::AccessChunks(size_t count, One one, Many many)
{
    for (size_t j = 0; j < count;) {
        size_t n = count - j;
        const bool engines = m_machine->Running() || m_ms->Active();
        if (engines) {
            const size_t quiet = QuietAccesses();
            if (quiet == 0) {
                // An event falls within the next access, so that access takes the normal path.
                one(j++);
                continue;
            }
            if (quiet < n) n = quiet;
        }
        // Nothing the engines do before their next event sees these accesses, nor they it.
        many(j, n);
        j += n;
        m_accesses += n;
        SimClock::Advance(n * m_accessNs);
        // The stretch ended before the next event, so this step just brings the engines level with
        // the clock.
        if (engines) AdvanceEngines();
    }
}

void Board::CopyToRam(uint32_t a, const uint8_t* src, size_t len)
{
    // Rounded up to whole words: 5 bytes take 2 words.
    const size_t words = (len + 3) / 4;
    const Ram* r = FindRam(a);
    // A run: aligned, inside one writable RAM, touching nothing the running operation uses (else
    // store by store, with the board's checks and errors on each).
    const bool run = r != nullptr && !r->readOnly && a % 4 == 0 && words <= (r->bytes - (a - r->base)) / 4 &&
                     !m_machine->StoreConflicts(r->mem, a - r->base, uint32_t(4 * words));
    if (!run) return Backend::CopyToRam(a, src, len);
    uint8_t* const ram = r->mem->data() + (a - r->base);
    const uint32_t first = a - r->base;
    const bool pageRam = r->mem == &m_qvRam;
    // Packs bytes most significant first and fills up with zeros: with 5 bytes ending in 0x12,
    // word 1 is 0x12000000. It has to agree with the block copy below.
    auto word = [&](size_t j) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) w = (w << 8) | (4 * j + k < len ? src[4 * j + k] : 0u);
        return w;
    };
    AccessChunks(
        words, [&](size_t j) { Write32(a + uint32_t(4 * j), word(j)); },
        [&](size_t j, size_t n) {
            if (pageRam) m_ms->OnProcessorStoreRun(first + uint32_t(4 * j), n);
            // The bytes as they are; a last part word takes zeros after them.
            const size_t from = 4 * j, to = std::min(4 * (j + n), len);
            // A plain copy gives the same bytes as word stores, because the buffer is big-endian.
            std::memcpy(ram + from, src + from, to - from);
            std::memset(ram + to, 0, 4 * (j + n) - to);
        });
}

void Board::CopyFromRam(uint32_t a, uint8_t* dst, size_t len)
{
    const size_t words = (len + 3) / 4;
    const Ram* r = FindRam(a);
    // Stuck bits rule out the block copy, since they have to be put into each word loaded.
    const bool run = r != nullptr && a % 4 == 0 && words <= (r->bytes - (a - r->base)) / 4 && m_stuck.empty();
    if (!run) return Backend::CopyFromRam(a, dst, len);
    const uint8_t* const ram = r->mem->data() + (a - r->base);
    const uint32_t first = a - r->base;
    const bool pageRam = r->mem == &m_qvRam;
    auto put = [&](size_t j, uint32_t w) {
        // Bytes past `len` in the last word are loaded but not written to the caller's buffer.
        for (size_t k = 0; k < 4 && 4 * j + k < len; ++k) dst[4 * j + k] = uint8_t(w >> (24 - 8 * k));
    };
    AccessChunks(
        words, [&](size_t j) { put(j, Read32(a + uint32_t(4 * j))); },
        [&](size_t j, size_t n) {
            // The interface is told of whole words, including the part of the last word the caller
            // does not get.
            if (pageRam) m_ms->OnProcessorLoadRun(first + uint32_t(4 * j), ram + 4 * j, n);
            const size_t from = 4 * j, to = std::min(4 * (j + n), len);
            std::memcpy(dst + from, ram + from, to - from);
        });
}

// Counts the accesses that finish strictly before the engines' next event. With 105 ns per access
// and an event 500 ns away, (500 - 105 - 1) / 105 + 1 = 4: the fourth ends at 420, the fifth would
// pass the event.
size_t Board::QuietAccesses() const
{
    uint64_t until = m_machine->QuietUntil();
    if (m_ms->Active() && m_ms->NextLandingNs() < until) until = m_ms->NextLandingNs();
    const uint64_t now = SimClock::NowNs();
    if (until <= now + m_accessNs) return 0;
    const uint64_t n = (until - now - m_accessNs - 1) / m_accessNs + 1;
    // Capped for when no event is near; the caller loops for the rest.
    return n > (1u << 30) ? size_t(1u << 30) : size_t(n);
}

uint32_t Board::Poll32(uint32_t a, uint32_t mask, uint32_t maxLoads)
{
    // Only these two control registers have their changes bounded by the engines' events; other
    // addresses are polled load by load.
    if (a != addr::kSmCtrl && a != addr::kMsCtrl) return Backend::Poll32(a, mask, maxLoads);
    // Also the result when maxLoads is 0.
    uint32_t v = 0;
    for (uint32_t done = 0; done < maxLoads;) {
        v = Read32(a);
        ++done;
        if ((v & mask) == 0) break;
        // The loads before the engines' next event read what this one read and move nothing but
        // the clock: all but the last of them are that time, the last one is loaded.
        const uint64_t now = SimClock::NowNs();
        uint64_t until = m_machine->QuietUntil();
        if (m_ms->Active() && m_ms->NextLandingNs() < until) until = m_ms->NextLandingNs();
        if (until <= now) continue;
        // An event 500 ns away at 105 ns per load gives 499 / 105 = 4 quiet loads: three are added
        // as time and the fourth is made by the next turn. The limit keeps the total within
        // maxLoads.
        const uint64_t quiet = std::min<uint64_t>((until - now - 1) / m_accessNs, maxLoads - done);
        // With fewer than two, nothing is left to skip once the last load is made for real.
        if (quiet < 2) continue;
        m_accesses += quiet - 1;
        SimClock::Advance((quiet - 1) * m_accessNs);
        done += uint32_t(quiet - 1);
    }
    return v;
}

uint16_t Board::Poll16(uint32_t a, uint32_t spinLoops, uint32_t maxLoads)
{
    if (a != addr::kGangPort) return Backend::Poll16(a, spinLoops, maxLoads);
    uint16_t v = 0;
    for (uint32_t done = 0; done < maxLoads;) {
        v = Read16(a);
        ++done;
        // A gang load of 0 means that no selected socket differs from the expected status.
        if (v == 0) break;
        SpinMany(spinLoops);
        // Further loads read the same status while every socket that takes part is in status
        // output and none of them finishes its busy time: all but the last are counted at once.
        if (done == maxLoads || m_machine->Running() || m_ms->Active()) continue;
        if (m_regs[fpga::kIdReg8] & fpga::kReg8DataPins) continue;
        const uint8_t part = ParticipatingMask();
        if (part == 0 || *m_switchMask0 != 0) continue;
        const uint32_t pin = m_regs[fpga::kIdPinCtrl];
        const bool cle = (pin & m_cleBit) != 0, ale = (pin & m_aleBit) != 0;
        // Stays at the maximum when no socket is busy; then only maxLoads bounds the run.
        uint64_t until = ~0ull;
        bool fits = true;
        for (uint32_t m = part; m != 0 && fits; m &= m - 1) {
            const int i = __builtin_ctz(m);
            if (m_empty[i]) continue;
            fits = m_dev[i]->StatusRunFits((pin & (1u << i)) == 0, cle, ale);
            // The earliest end of a busy time counts, since that socket's status may change the
            // result.
            const uint64_t u = m_dev[i]->BusyUntil();
            if (u != 0 && u < until) until = u;
        }
        if (!fits) continue;
        // Load j (1, 2, ...) from now comes at now + (j - 1) * period + the access time.
        const uint64_t period = m_accessNs + kSpinNs * spinLoops;
        const uint64_t first = SimClock::NowNs() + m_accessNs;
        if (until <= first) continue;
        // Example with a period of 300 ns, an access of 105 ns and the end 1000 ns away: (1000 -
        // 105 - 1) / 300 + 1 = 3 loads, at 105, 405 and 705 ns. Two are counted here and the third
        // is loaded.
        const uint64_t quiet = std::min<uint64_t>((until - first - 1) / period + 1, maxLoads - done);
        if (quiet < 2) continue;
        const uint64_t n = quiet - 1;
        m_accesses += n;
        m_gangLoads += n;
        for (uint32_t m = part; m != 0; m &= m - 1) {
            const int i = __builtin_ctz(m);
            // The devices have to count the skipped status reads as well, before the clock moves.
            if (!m_empty[i]) m_dev[i]->StatusRun(n);
        }
        SimClock::Advance(n * period);
        done += uint32_t(n);
    }
    return v;
}

// Tells whether n gang data cycles can be done as one run: no engine at work, no latch pin high,
// and each occupied socket that takes part enabled and ready for n bytes. It changes nothing, so
// callers may ask again after a single cycle.
bool Board::GangRunFits(size_t n, bool dataIn) const
{
    if (n == 0 || m_machine->Running() || m_ms->Active()) return false;
    if (m_regs[fpga::kIdReg8] & fpga::kReg8DataPins) return false;
    const uint8_t part = ParticipatingMask();
    if (part == 0 || *m_switchMask0 != 0) return false;
    const uint32_t pin = m_regs[fpga::kIdPinCtrl];
    if (pin & (m_cleBit | m_aleBit)) return false;
    for (uint32_t m = part; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (m_empty[i]) continue;
        if (pin & (1u << i)) return false;  // chip enable high: the device refuses each cycle
        // Input and output runs have their own limits in the device; one socket that does not fit
        // rules out the run for all.
        if (dataIn ? !m_dev[i]->DataInRunFits(n) : !m_dev[i]->DataOutRunFits(n)) return false;
    }
    return true;
}

void Board::WriteBytes16(uint32_t a, const uint8_t* bytes, size_t n)
{
    // Access by access until the rest fits (a first cycle may move a device into its data path).
    for (; n > 0 && !(a == addr::kGangPort && GangRunFits(n, true)); ++bytes, --n) Write16(a, *bytes);
    if (n == 0) return;
    const uint32_t perSocket = m_regs[fpga::kIdDutMask];
    for (uint32_t m = ParticipatingMask(); m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        if (m_empty[i]) continue;
        // Such a socket gets its own register value n times, as GangStore would send it; the
        // others get the bytes.
        if (perSocket & (1u << i))
            m_dev[i]->DataInRun(nullptr, uint8_t(m_regs[i]), n);
        else
            m_dev[i]->DataInRun(bytes, 0, n);
    }
    // Latch, counter and time end up as after n single stores; `bytes` and `n` have already moved
    // past those written one by one.
    m_ports[kPortGang] = bytes[n - 1];
    m_gangStores += n;
    ChargeRun(n);
}

// Writes each byte to the compare port and reads the gang port, stopping at the first mismatch.
// Returns the number of pairs made, the mismatching one included, with its mask in *result;
// *result is 0 when the whole length matches.
size_t Board::CompareBytes16(uint32_t valueAddr, uint32_t resultAddr, const uint8_t* bytes, size_t n,
                             uint16_t* result)
{
    // Pair by pair until the rest fits (the first read cycle may take a device from status to data
    // output).
    const bool ports = valueAddr == addr::kCompareReg && resultAddr == addr::kGangPort;
    size_t done = 0;
    *result = 0;
    for (; done < n && !(ports && GangRunFits(n - done, false)); ++done) {
        Write16(valueAddr, bytes[done]);
        *result = Read16(resultAddr);
        if (*result != 0) return done + 1;
    }
    if (done == n) return n;
    bytes += done;
    n -= done;
    // What GangLoad does for each pair, up to the first byte on which a selected socket differs.
    const uint8_t part = ParticipatingMask();
    const uint8_t sel = SelectedMask();
    const uint16_t ignore = uint16_t(m_ports[kPortCompareMask]);
    const bool perSocketCompare = (m_regs[fpga::kIdMode] & fpga::kModePerSocketCompare) != 0;
    const bool compared = (~ignore & 0xFF) != 0;
    // What a gang load would see on socket i, k bytes ahead, without moving the device on.
    auto value = [&](int i, size_t k) {
        return m_empty[i] ? m_floating : uint16_t((m_floating & 0xFF00) | m_dev[i]->DataOutPeek(k));
    };
    // Each selected socket's first differing pair; the run ends at the earliest of them.
    const uint8_t lowMask = uint8_t(~ignore & 0xFF);
    // n stands for no mismatch found, both here and in `at`.
    size_t first = n;
    uint16_t mismatch = 0;
    for (uint32_t m = sel & part; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        const size_t lim = first < n ? first + 1 : n;  // a pair after the earliest cannot matter
        size_t at = n;
        // An empty socket has no byte row to compare, and a per-socket value stays the same for
        // all pairs, so these go pair by pair.
        if (m_empty[i] || perSocketCompare) {
            for (size_t k = 0; k < lim && at == n; ++k) {
                const uint16_t want = perSocketCompare ? uint16_t(m_regs[i]) : uint16_t(bytes[k]);
                if ((value(i, k) ^ want) & ~ignore) at = k;
            }
        } else if ((m_floating & 0xFF00 & ~ignore) != 0) {
            at = 0;  // the upper data lines float against the zero upper byte expected
        } else {
            at = FirstDiff(m_dev[i]->DataOutBytes(), bytes, lim, lowMask);
            // A search that reached its limit found no difference; without this the limit would
            // pass for a mismatch.
            if (at == lim) at = n;
        }
        // An earlier pair replaces the mask, the same pair adds to it: socket 0 differing at pair
        // 9 and socket 2 at pair 4 leave 0x4, and socket 3 also at 4 makes it 0xC.
        if (at < first) {
            first = at;
            mismatch = uint16_t(1u << i);
        } else if (at == first && at < n) {
            mismatch = uint16_t(mismatch | (1u << i));
        }
    }
    // The mismatching pair itself is still carried out, so it counts.
    const size_t len = first < n ? first + 1 : n;
    for (uint32_t m = part; m != 0; m &= m - 1) {
        const int i = __builtin_ctz(m);
        const bool selected = (sel & (1u << i)) != 0;
        // Has to come before DataOutRun, because the peek counts from the device's present
        // position.
        if (selected) m_regs[fpga::kIdDutRead0 + i] = value(i, len - 1);
        if (!m_empty[i]) m_dev[i]->DataOutRun(len, compared && selected);
    }
    m_ports[kPortCompare] = bytes[len - 1];
    m_ports[kPortGang] = mismatch;
    m_gangLoads += len;
    // Two accesses per pair, one store and one load, while the gang-load counter grows by one per
    // pair.
    ChargeRun(2 * len);
    *result = mismatch;
    return done + len;
}

void Board::SingleStore(uint16_t v)
{
    m_ports[kPortSingle] = v;
    if (m_regs[fpga::kIdReg8] & fpga::kReg8DataPins) return;
    // Bits 8 and 9 of control register A choose the socket, apart from the active bits: 0x4200
    // chooses socket 2 and has it active.
    const int dut = int((m_regs[fpga::kIdCtrlA] >> 8) & 3);
    if (!ProcessorCycleAllowed(uint8_t(1u << dut), "single-socket write")) return;
    // The chosen socket must also be active, powered and have chip enable low; otherwise the write
    // is reported and dropped.
    if (!(SelectedMask() & (1u << dut))) {
        char t[96];
        std::snprintf(t, sizeof t, "single-socket write %04Xh to DUT%d, which is not selected", v, dut);
        BoardError(t);
        return;
    }
    if (m_empty[dut]) return;
    const uint32_t pin = m_regs[fpga::kIdPinCtrl];
    // Chip enable is passed as true because the test above has shown the pin to be low.
    m_dev[dut]->WriteCycle(true, (pin & m_cleBit) != 0, (pin & m_aleBit) != 0, uint8_t(v));
}

// Returns the data itself, unlike GangLoad. Where no device answers, the floating bus value comes
// back; a dropped cycle leaves the latch and the read register unchanged.
uint16_t Board::SingleLoad()
{
    if (m_regs[fpga::kIdReg8] & fpga::kReg8DataPins) return m_floating;
    ++m_singleLoads;
    const int dut = int((m_regs[fpga::kIdCtrlA] >> 8) & 3);
    if (!ProcessorCycleAllowed(uint8_t(1u << dut), "single-socket read")) return m_floating;
    if (!(SelectedMask() & (1u << dut))) {
        char t[80];
        std::snprintf(t, sizeof t, "single-socket read of DUT%d, which is not selected", dut);
        BoardError(t);
        return m_floating;
    }
    uint16_t val = m_floating;
    if (!m_empty[dut]) {
        const uint32_t pin = m_regs[fpga::kIdPinCtrl];
        val = uint16_t((m_floating & 0xFF00) |
                       m_dev[dut]->ReadCycle(true, (pin & m_cleBit) != 0, (pin & m_aleBit) != 0, false));
    }
    m_regs[fpga::kIdDutRead0 + dut] = val;
    m_ports[kPortSingle] = val;
    return val;
}

}  // namespace sim::board
