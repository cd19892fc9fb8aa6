// Device tables of MT29F2G08ABADAH4: parameters, pins, sectors, engine record, OTP pages.
#include "DeviceTables.h"

#include <array>
#include <cstddef>

namespace devtables {

DEVPARMS _parms = {
    1,           // not read by the system
    718,         // socket adapter
    0x6400,      // not read by the system
    0x2C,        // manufacturer ID
    0xDA,        // device ID
    8,           // bus width
    0,
    kOtpImageBase + kOtpPages * kPageBytes,  // 0x1080F780 image bytes
    kNumSectors, // 2078 sectors
    kNumPins,
    330,         // supply 1
    800,         // supply 2
    320,         // supply 3
    0,
    30000,       // status polls after an erase
    750,         // status polls after a page program
    0x01000003,  // not read by the system
    0x8000,      // mark position 0, compare mask 0xFF00
    0x00000001,  // flag word 1: two-cycle page read
    0,           // flag word 2
    0,           // flag word 3
    {},
};

namespace {
constexpr DEVPIN kNc = {31, 0};
constexpr std::array<DEVPIN, kNumPins> MakePins()
{
    std::array<DEVPIN, kNumPins> p{};
    for (auto& e : p) e = kNc;
    // Ball entries are numbered from 1.
    auto set = [&p](int entry, uint32_t pin, uint32_t fn) { p[std::size_t(entry - 1)] = {pin, fn}; };
    set(1, 12, 1);
    set(2, 0xA5, 1);
    set(4, 0x100A0, 1);
    set(5, 0xA6, 4);
    set(6, 15, 1);
    set(8, 0xA7, 4);
    set(9, 0xA4, 1);
    set(32, 32, 4);
    set(36, 1, 10);
    set(38, 33, 4);
    set(40, 1, 10);
    set(41, 37, 4);
    set(42, 39, 4);
    set(43, 3, 11);
    set(44, 34, 4);
    set(45, 35, 4);
    set(46, 36, 4);
    set(47, 38, 4);
    set(48, 3, 11);
    return p;
}

constexpr std::array<DEVSECTOR, kNumSectors> MakeSectors()
{
    std::array<DEVSECTOR, kNumSectors> s{};
    for (uint32_t i = 0; i < kBlocks; ++i) s[i] = {i * kBlockBytes, i * kBlockBytes + kBlockBytes - 1};
    for (uint32_t j = 0; j < kOtpPages; ++j)
        s[kBlocks + j] = {kOtpImageBase + j * kPageBytes, kOtpImageBase + j * kPageBytes + kPageBytes - 1};
    return s;
}

constexpr std::array<NAND_OTP_Sector, kOtpPages + 1> MakeOtpSectors()
{
    std::array<NAND_OTP_Sector, kOtpPages + 1> o{};
    for (uint32_t j = 0; j < kOtpPages; ++j) o[j] = {kBlocks + j, 0, j, 0};
    o[kOtpPages] = {0, 0, 0, 0};
    return o;
}
}  // namespace

// Constant-initialised: ready before any static initialiser of another file runs.
constinit std::array<DEVPIN, kNumPins> _pins = MakePins();
constinit std::array<DEVSECTOR, kNumSectors> _sects = MakeSectors();
constinit std::array<NAND_OTP_Sector, kOtpPages + 1> samOTPSectors = MakeOtpSectors();

StdNandParamsPins alg_params = {
    kBlocks,         // device blocks
    kBlocks,         // image blocks
    kPagesPerBlock,  // pages per block
    80,              // maximum bad blocks
    kMainBytes,
    kSpareBytes,
    3,               // five address cycles
    300,             // polls after a read command
    500,             // polls after a reset
    0xA6,            // OE
    0xA7,            // WE
    0xA5,            // ALE
    0xA4,            // CLE
    8,               // CE
    0xA9,            // SE
    nullptr,         // "Bad block handling type"
    0,               // sector offset
    0,
    0,               // FPGA wait states
};

NAND_OTP_Info nandotp_info = {kOtpPages, 0, {}, 0, 0, 0, {}, samOTPSectors.data()};

}  // namespace devtables
