// Stand-in for the programmer's controller board: the processor's memory controller (chip-select
// banks that locate the FPGA and hold its wait states) and the FPGA's register file. It is the
// backend of the system's register-access layer: every bus access of the system lands here.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "frame/BusAccess.h"

namespace sim::board {

// A refused bus access: the system touched an address or width the board does not have.
class BusFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bus address map of the stand-in board.
namespace addr {
constexpr uint32_t kImmr = 0xFF000000;        // internal register block (upper 16 bits of IMMR)
constexpr uint32_t kBR0 = kImmr + 0x100;
constexpr uint32_t kOR0 = kImmr + 0x104;
constexpr uint32_t kBR3 = kImmr + 0x118;
constexpr uint32_t kOR3 = kImmr + 0x11C;
constexpr uint32_t kFpgaBase = 0xFA400000;    // FPGA chip-select window
constexpr uint32_t kRegBase = kFpgaBase + 0x100;  // register id n at kRegBase + 4 * n
constexpr uint32_t kScopePin = kFpgaBase + 0x000C;  // control A's address, low half 0x000C
constexpr uint32_t kAltBase = kFpgaBase + 0x0040;
constexpr uint32_t kGangPort = kFpgaBase + 0x0050;
constexpr uint32_t kSinglePort = kFpgaBase + 0x0054;
constexpr uint32_t kCompareReg = kFpgaBase + 0x0058;
constexpr uint32_t kCompareMaskReg = kFpgaBase + 0x005C;
constexpr int kMaxRegId = 40;
constexpr uint32_t RegAddr(int id) { return kRegBase + 4u * uint32_t(id); }
}  // namespace addr

// Which chip-select bank the FPGA sits on.
enum class BoardKind { Bank3 = 1, Bank0 = 2, Unknown = 0 };

class Board : public bus::Backend {
public:
    explicit Board(BoardKind kind = BoardKind::Bank3, int waitStates = 3);
    ~Board() override;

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

    // Memory controller.
    uint32_t McReg(uint32_t a) const;
    void McRegSet(uint32_t a, uint32_t v);
    int FpgaWaitStates() const;

    // FPGA register file by id.
    uint32_t Reg(int id) const;
    void RegSet(int id, uint32_t v);
    uint32_t Port(uint32_t a) const;
    void PortSet(uint32_t a, uint32_t v);

    // Simulated time one bus access costs, from the FPGA bank's wait states.
    uint64_t AccessNs() const;
    static constexpr uint64_t kSpinNs = 50;

    uint64_t AccessCount() const { return m_accesses; }

private:
    bool IsMc(uint32_t a) const;
    int RegId(uint32_t a) const;
    uint32_t LoadAny(uint32_t a, int width);
    void StoreAny(uint32_t a, uint32_t v, int width);
    [[noreturn]] void Refuse(const char* what, uint32_t a, int width) const;

    std::map<uint32_t, uint32_t> m_mc;
    uint32_t m_regs[addr::kMaxRegId + 1] = {};
    std::map<uint32_t, uint32_t> m_ports;
    uint64_t m_accesses = 0;
    bool m_installed = false;
};

}  // namespace sim::board
