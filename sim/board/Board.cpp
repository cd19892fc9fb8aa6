#include "Board.h"

#include <cstdio>

#include "sim/ose/SimClock.h"

namespace sim::board {

Board::Board(BoardKind kind, int waitStates)
{
    const uint32_t fpgaBr = addr::kFpgaBase | 0x1;  // valid bit
    const uint32_t otherBr = 0x40000001;
    const uint32_t orWs = 0xFFFF8000u | (uint32_t(waitStates & 0xF) << 4);
    m_mc[addr::kBR0] = kind == BoardKind::Bank0 ? fpgaBr : otherBr;
    m_mc[addr::kOR0] = kind == BoardKind::Bank0 ? (orWs & ~0x8000u) : 0xFFC00020u;
    m_mc[addr::kBR3] = kind == BoardKind::Bank3 ? fpgaBr : 0x80000001u;
    m_mc[addr::kOR3] = kind == BoardKind::Bank3 ? orWs : 0xFFFF0010u;
    for (uint32_t a : {addr::kGangPort, addr::kSinglePort, addr::kCompareReg, addr::kCompareMaskReg,
                       addr::kScopePin, addr::kAltBase})
        m_ports[a] = 0;
}

Board::~Board()
{
    if (m_installed && bus::BackendGet() == this) bus::BackendSet(nullptr);
}

void Board::Install()
{
    bus::BackendSet(this);
    m_installed = true;
}

bool Board::IsMc(uint32_t a) const { return (a & 0xFFFF0000u) == addr::kImmr; }

int Board::RegId(uint32_t a) const
{
    if (a < addr::kRegBase || a > addr::RegAddr(addr::kMaxRegId) || (a - addr::kRegBase) % 4 != 0) return -1;
    return int((a - addr::kRegBase) / 4);
}

void Board::Refuse(const char* what, uint32_t a, int width) const
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "board: %s: %d-bit access at bus address 0x%08X", what, width, a);
    throw BusFault(buf);
}

uint64_t Board::AccessNs() const { return 60 + 15 * uint64_t(FpgaWaitStates()); }

int Board::FpgaWaitStates() const
{
    const uint32_t br3 = m_mc.at(addr::kBR3);
    const uint32_t orr = (br3 & 0xFFF00000u) == 0xFA400000u ? m_mc.at(addr::kOR3) : m_mc.at(addr::kOR0);
    return int((orr >> 4) & 0xF);
}

uint32_t Board::LoadAny(uint32_t a, int width)
{
    ++m_accesses;
    SimClock::Advance(AccessNs());
    if (IsMc(a)) {
        auto it = m_mc.find(a);
        if (it == m_mc.end() || width != 32) Refuse("unmapped memory-controller register", a, width);
        return it->second;
    }
    if (int id = RegId(a); id >= 0) return width == 8 ? m_regs[id] & 0xFF : width == 16 ? m_regs[id] & 0xFFFF : m_regs[id];
    auto it = m_ports.find(a);
    if (it == m_ports.end()) Refuse("unmapped address", a, width);
    return width == 32 ? it->second : width == 16 ? it->second & 0xFFFF : it->second & 0xFF;
}

void Board::StoreAny(uint32_t a, uint32_t v, int width)
{
    ++m_accesses;
    SimClock::Advance(AccessNs());
    if (IsMc(a)) {
        auto it = m_mc.find(a);
        if (it == m_mc.end() || width != 32) Refuse("unmapped memory-controller register", a, width);
        it->second = v;
        return;
    }
    if (int id = RegId(a); id >= 0) {
        m_regs[id] = v;
        return;
    }
    auto it = m_ports.find(a);
    if (it == m_ports.end()) Refuse("unmapped address", a, width);
    it->second = v;
}

uint8_t Board::Read8(uint32_t a) { return uint8_t(LoadAny(a, 8)); }
uint16_t Board::Read16(uint32_t a) { return uint16_t(LoadAny(a, 16)); }
uint32_t Board::Read32(uint32_t a) { return LoadAny(a, 32); }
void Board::Write8(uint32_t a, uint8_t v) { StoreAny(a, v, 8); }
void Board::Write16(uint32_t a, uint16_t v) { StoreAny(a, v, 16); }
void Board::Write32(uint32_t a, uint32_t v) { StoreAny(a, v, 32); }
void Board::SpinOnce() { SimClock::Advance(kSpinNs); }

uint32_t Board::McReg(uint32_t a) const { return m_mc.at(a); }
void Board::McRegSet(uint32_t a, uint32_t v) { m_mc.at(a) = v; }
uint32_t Board::Reg(int id) const { return m_regs[id]; }
void Board::RegSet(int id, uint32_t v) { m_regs[id] = v; }
uint32_t Board::Port(uint32_t a) const { return m_ports.at(a); }
void Board::PortSet(uint32_t a, uint32_t v) { m_ports.at(a) = v; }

}  // namespace sim::board
