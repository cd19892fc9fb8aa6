// 6-byte spare-area code of the Monahans NAND controller.
#include "ECC_Monahans.h"

#include "HammingParity.h"
#include "frame/LM_Phapi.h"

namespace {
constexpr const char* kFile = "ECC_Monahans";
}

void ECC_Monahans_6BYTE(const uint8_t* sector, uint8_t* code, uint8_t mode)
{
    using ecc::AddressBit;
    // Without a defined word formation the code would depend on no defined input: refuse it.
    if (mode != 1 && mode != 2) ExcErrorMsg(553, __LINE__, kFile, "Invalid bus width for the Monahans ECC");

    // Little-endian 32-bit loads: byte 4W + b at q = 8b .. 8b + 7, so word 2W (bytes 4W, 4W+1) is bits
    // 15-0 and word 2W+1 bits 31-16. In mode 2 a bus word's first byte holds its bits 8-15, so bit p
    // of a bus word sits at q = p ^ 8 (+ 16); in mode 1 the bytes of each bus word are exchanged,
    // which turns bit p into bit p ^ 8: only address bit p3 flips.
    const ecc::ParityFold f = ecc::FoldBlock<128, ecc::WordLoad::LittleEndian>(sector);
    constexpr uint32_t kEven = 0x55555555u;  // p0 = 0: code E
    constexpr uint32_t kOdd = 0xAAAAAAAAu;   // p0 = 1: code O
    const AddressBit p1 = AddressBit::Position(0xCCCCCCCCu);
    const AddressBit p2 = AddressBit::Position(0xF0F0F0F0u);
    const AddressBit p3 = AddressBit::Position(mode == 2 ? 0x00FF00FFu : 0xFF00FF00u);
    auto w = [](unsigned k) { return k == 0 ? AddressBit::Position(0xFFFF0000u) : AddressBit::Index(k - 1); };

    struct Both {
        ecc::PairParity o, e;
    };
    auto both = [&](AddressBit a) { return Both{ecc::Pair(f, a, kOdd), ecc::Pair(f, a, kEven)}; };
    Both wb[8];
    for (unsigned k = 0; k < 8; ++k) wb[k] = both(w(k));
    const Both b1 = both(p1), b2 = both(p2), b3 = both(p3);

    // Each byte: four (O, E) pairs of one polarity, the first pair in bits 7 and 6.
    auto zero = [](const Both& a, const Both& b, const Both& c, const Both& d) {
        return ecc::PackBits(a.o.zero, a.e.zero, b.o.zero, b.e.zero, c.o.zero, c.e.zero, d.o.zero, d.e.zero);
    };
    auto one = [](const Both& a, const Both& b, const Both& c, const Both& d) {
        return ecc::PackBits(a.o.one, a.e.one, b.o.one, b.e.one, c.o.one, c.e.one, d.o.one, d.e.one);
    };
    code[0] = zero(wb[0], b3, b2, b1);
    code[1] = zero(wb[4], wb[3], wb[2], wb[1]);
    code[2] = ecc::PackBits(b1.o.one, b1.e.one, wb[7].o.zero, wb[7].e.zero, wb[6].o.zero, wb[6].e.zero,
                            wb[5].o.zero, wb[5].e.zero);
    code[3] = one(wb[1], wb[0], b3, b2);
    code[4] = one(wb[5], wb[4], wb[3], wb[2]);
    code[5] = ecc::PackBits(0, 0, 0, 0, wb[7].o.one, wb[7].e.one, wb[6].o.one, wb[6].e.one);
}
