// Drives one NAND device model cycle by cycle, the way a bus master would, for the model tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board/NandDevice.h"
#include "sim/ose/SimClock.h"

namespace boardtest {

using sim::SimClock;
using sim::board::NandDevice;
namespace nand = sim::board::nand;

// Holds the device by reference, so the device must outlive the driver. Time moves only through
// Wait, and the clock is static, so a wait here is seen by everything else that reads SimClock.
struct NandDriver {
    NandDevice& d;

    void Cmd(uint8_t c) { d.WriteCycle(true, true, false, c); }
    void Addr(uint8_t a) { d.WriteCycle(true, false, true, a); }
    void Data(uint8_t v) { d.WriteCycle(true, false, false, v); }
    uint8_t Read(bool compared = false) { return d.ReadCycle(true, false, false, compared); }
    static void Wait(uint64_t ns) { SimClock::Advance(ns); }

    // Five address cycles, low byte first, column before row: row 0x12345 with column 0x840 goes
    // out as 40 08 45 23 01.
    void RowCol(uint32_t row, uint32_t col)
    {
        Addr(uint8_t(col));
        Addr(uint8_t(col >> 8));
        Addr(uint8_t(row));
        Addr(uint8_t(row >> 8));
        Addr(uint8_t(row >> 16));
    }
    // Polls status until ready; returns the final status byte.
    uint8_t WaitReady(int maxPolls = 100000)
    {
        Cmd(nand::kCmdStatus);
        uint8_t s = Read();
        for (int i = 0; i < maxPolls && !(s & nand::kStatusReady); ++i) {
            Wait(1000);
            s = Read();
        }
        return s;
    }
    void PowerUpAndReset()
    {
        d.PowerSet(true);
        Wait(d.Config().timing.powerOnNs);
        Cmd(nand::kCmdReset);
        WaitReady();
    }
    uint8_t Program(uint32_t row, const std::vector<uint8_t>& data, uint32_t col = 0,
                    uint8_t cmd = nand::kCmdProgram)
    {
        Cmd(cmd);
        RowCol(row, col);
        // Sends just the bytes given; a short vector makes a partial page load starting at col.
        for (uint8_t v : data) Data(v);
        Cmd(nand::kCmdProgramConfirm);
        return WaitReady();
    }
    std::vector<uint8_t> ReadPage(uint32_t row, uint32_t n = nand::kPageBytes, uint32_t col = 0,
                                  uint8_t cmd = nand::kCmdRead, bool compared = false)
    {
        Cmd(cmd);
        RowCol(row, col);
        Cmd(nand::kCmdReadConfirm);
        WaitReady();
        Cmd(nand::kCmdRead);  // back from status to data output
        std::vector<uint8_t> out(n);
        for (auto& b : out) b = Read(compared);
        return out;
    }
    uint8_t Erase(uint32_t block)
    {
        const uint32_t row = nand::Row(block, 0);
        Cmd(nand::kCmdErase);
        // An erase addresses a whole block, so the three row cycles go out without the two column
        // cycles.
        Addr(uint8_t(row));
        Addr(uint8_t(row >> 8));
        Addr(uint8_t(row >> 16));
        Cmd(nand::kCmdEraseConfirm);
        return WaitReady();
    }
    void SetFeature(uint8_t feature, uint8_t p0)
    {
        Cmd(nand::kCmdSetFeatures);
        Addr(feature);
        for (uint8_t v : {p0, uint8_t(0), uint8_t(0), uint8_t(0)}) Data(v);
        // A command within this time would be noted as a timing warning.
        Wait(d.Config().timing.featureNs);
    }
};

// The same seed gives the same bytes, and a shorter pattern is a prefix of a longer one. Seed 0
// starts with C6.
inline std::vector<uint8_t> Pattern(uint32_t seed, uint32_t n = nand::kPageBytes)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte comes from bits
        // 16 to 23.
        b = uint8_t(x >> 16);
    }
    return v;
}

inline std::vector<uint8_t> Erased(uint32_t n = nand::kPageBytes)
{
    return std::vector<uint8_t>(n, 0xFF);
}

inline std::vector<std::string> ErrorTexts(const NandDevice& d)
{
    std::vector<std::string> v;
    for (const auto& e : d.ProtocolErrors()) v.push_back(e.text);
    return v;
}

// Matches a substring, case-sensitively; an empty part matches as soon as one error is recorded.
inline bool HasError(const NandDevice& d, const std::string& part)
{
    for (const auto& e : d.ProtocolErrors())
        if (e.text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace boardtest
