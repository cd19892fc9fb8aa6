// Register-access layer: the only way the system touches FPGA and board addresses.
// On the target each call is a volatile load or store at a 32-bit bus address; off target a
// backend (a board model) is installed and every access goes to it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace bus {

class Backend {
public:
    virtual ~Backend() = default;
    virtual uint8_t Read8(uint32_t addr) = 0;
    virtual uint16_t Read16(uint32_t addr) = 0;
    virtual uint32_t Read32(uint32_t addr) = 0;
    virtual void Write8(uint32_t addr, uint8_t v) = 0;
    virtual void Write16(uint32_t addr, uint16_t v) = 0;
    virtual void Write32(uint32_t addr, uint32_t v) = 0;
    // Processor's internal memory map register (special-purpose register 638).
    virtual uint32_t ImmrGet() = 0;
    // One iteration of a short busy loop.
    virtual void SpinOnce() = 0;
    // A busy loop of `loops` iterations; a backend whose turns only cost time takes them at once.
    virtual void SpinMany(uint32_t loops)
    {
        for (uint32_t i = 0; i < loops; ++i) SpinOnce();
    }
    // Runs of accesses (WriteBytes16, CompareBytes16 below), exactly these accesses in order; a
    // backend may take a run at once where the outcome is the same.
    virtual void WriteBytes16(uint32_t addr, const uint8_t* bytes, size_t n)
    {
        for (size_t k = 0; k < n; ++k) Write16(addr, bytes[k]);
    }
    // Stores of the words of src (CopyToRam below), in order.
    virtual void CopyToRam(uint32_t addr, const uint8_t* src, size_t len)
    {
        for (size_t off = 0; off < len; off += 4) {
            uint32_t w = 0;
            for (size_t k = 0; k < 4; ++k) w = (w << 8) | (off + k < len ? src[off + k] : 0u);
            Write32(addr + uint32_t(off), w);
        }
    }
    // Loads of the words into dst (CopyFromRam below), in order.
    virtual void CopyFromRam(uint32_t addr, uint8_t* dst, size_t len)
    {
        for (size_t off = 0; off < len; off += 4) {
            const uint32_t w = Read32(addr + uint32_t(off));
            for (size_t k = 0; k < 4 && off + k < len; ++k) dst[off + k] = uint8_t(w >> (24 - 8 * k));
        }
    }
    // Up to maxLoads loads of addr (Poll32 below).
    virtual uint32_t Poll32(uint32_t addr, uint32_t mask, uint32_t maxLoads)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < maxLoads; ++i)
            if (((v = Read32(addr)) & mask) == 0) break;
        return v;
    }
    // Up to maxLoads loads of addr, spins between them (Poll16 below).
    virtual uint16_t Poll16(uint32_t addr, uint32_t spinLoops, uint32_t maxLoads)
    {
        uint16_t v = 0;
        for (uint32_t i = 0; i < maxLoads; ++i) {
            if ((v = Read16(addr)) == 0) break;
            SpinMany(spinLoops);
        }
        return v;
    }
    virtual size_t CompareBytes16(uint32_t valueAddr, uint32_t resultAddr, const uint8_t* bytes, size_t n,
                                  uint16_t* result)
    {
        *result = 0;
        for (size_t k = 0; k < n; ++k) {
            Write16(valueAddr, bytes[k]);
            *result = Read16(resultAddr);
            if (*result != 0) return k + 1;
        }
        return n;
    }
};

void BackendSet(Backend* b);
Backend* BackendGet();

uint8_t Read8(uint32_t addr);
uint16_t Read16(uint32_t addr);
uint32_t Read32(uint32_t addr);
void Write8(uint32_t addr, uint8_t v);
void Write16(uint32_t addr, uint16_t v);
void Write32(uint32_t addr, uint32_t v);
uint32_t ImmrGet();
void Spin(uint32_t loops);

// Each byte stored as a 16-bit access at addr (a data port), in order.
void WriteBytes16(uint32_t addr, const uint8_t* bytes, size_t n);
// For each byte in order: the byte stored as a 16-bit access at valueAddr, then a 16-bit load of
// resultAddr; stops after the first load that reads nonzero. Returns the bytes done (n when none
// read nonzero) and the last load's value in *result (0 when n is 0).
size_t CompareBytes16(uint32_t valueAddr, uint32_t resultAddr, const uint8_t* bytes, size_t n, uint16_t* result);

inline void Set16(uint32_t addr, uint16_t bits) { Write16(addr, uint16_t(Read16(addr) | bits)); }
inline void Clear16(uint32_t addr, uint16_t bits) { Write16(addr, uint16_t(Read16(addr) & ~bits)); }
inline void Set32(uint32_t addr, uint32_t bits) { Write32(addr, Read32(addr) | bits); }
inline void Clear32(uint32_t addr, uint32_t bits) { Write32(addr, Read32(addr) & ~bits); }

// Up to maxLoads 32-bit loads of addr, stopping after the first that reads none of the bits of
// mask; returns the last value loaded (0 when maxLoads is 0).
uint32_t Poll32(uint32_t addr, uint32_t mask, uint32_t maxLoads);

// Up to maxLoads 16-bit loads of addr, stopping after the first that reads 0; every other load is
// followed by a busy loop of spinLoops turns. Returns the last value loaded (0 when maxLoads is 0).
uint16_t Poll16(uint32_t addr, uint32_t spinLoops, uint32_t maxLoads);

// Copies into and out of FPGA RAM as 32-bit bus words. Memory bytes keep their order: byte k of
// the buffer is byte k of the RAM, as on the big-endian target (word = bytes k..k+3, MSB first).
// len is rounded up to whole words on the RAM side; the buffer side touches exactly len bytes.
void CopyToRam(uint32_t addr, const uint8_t* src, size_t len);
void CopyFromRam(uint32_t addr, uint8_t* dst, size_t len);

}  // namespace bus
