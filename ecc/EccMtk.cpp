// Hamming pair-parity encoders of the MTK spare areas.
#include "EccMtk.h"

#include "HammingParity.h"

namespace {
using ecc::PairParity;

struct ByteCode {
    PairParity i[9];
    PairParity j[3];
    uint8_t all;
};

template <size_t Words, unsigned IndexBits>
ByteCode Code(const uint8_t* data)
{
    constexpr auto kLoad = ecc::WordLoad::LittleEndian;
    const ecc::ParityFold f = ecc::FoldBlock<Words, kLoad>(data);
    constexpr unsigned index_bits = IndexBits;
    ByteCode c{};
    for (unsigned k = 0; k < index_bits; ++k) c.i[k] = ecc::Pair(f, ecc::ByteIndexBit(k, kLoad));
    for (unsigned k = 0; k < 3; ++k) c.j[k] = ecc::Pair(f, ecc::ByteBitBit(k));
    c.all = ecc::LaneParity(f);
    return c;
}

constexpr unsigned N(uint8_t v)
{
    return ~v & 1u;
}
}  // namespace

void GetECCVal(const uint8_t* data, uint8_t* ecc)
{
    const ByteCode c = Code<128, 9>(data);
    const PairParity* i = c.i;
    const PairParity* j = c.j;
    ecc[0] =
        ecc::PackBits(i[4].zero, i[3].zero, i[2].zero, i[1].zero, i[0].zero, j[2].zero, j[1].zero, j[0].zero);
    ecc[1] = ecc::PackBits(0, 0, 0, 0, i[8].zero, i[7].zero, i[6].zero, i[5].zero);
    ecc[2] = ecc::PackBits(i[4].one, i[3].one, i[2].one, i[1].one, i[0].one, j[2].one, j[1].one, j[0].one);
    ecc[3] = ecc::PackBits(0, 0, 0, 0, i[8].one, i[7].one, i[6].one, i[5].one);
}

void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data)
{
    const ByteCode c = Code<64, 8>(data);
    const PairParity* i = c.i;
    const PairParity* j = c.j;
    // Packed as they are, then complemented but for the fixed 0 bits (byte 0 bit 7, byte 1 bit 3).
    ecc[0] = uint8_t(ecc::PackBits(0, i[7].zero, i[6].zero, i[5].zero, i[4].zero, i[3].zero, i[2].zero,
                                   i[1].zero) ^
                     0x7Fu);
    ecc[1] = uint8_t(ecc::PackBits(i[0].zero, j[2].zero, j[1].zero, j[0].zero, 0, i[7].one, i[6].one, i[5].one) ^
                     0xF7u);
    ecc[2] = uint8_t(~ecc::PackBits(i[4].one, i[3].one, i[2].one, i[1].one, i[0].one, j[2].one, j[1].one,
                                    j[0].one));
}

void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data)
{
    // Index bit 3 of the 16-byte index is 0 for all eight bytes: i3:0 = ALL, i3:1 = 0 (written as 1).
    const ByteCode c = Code<2, 3>(data);
    const PairParity* i = c.i;
    const PairParity* j = c.j;
    ecc[0] = ecc::PackBits(0, N(c.all), N(i[2].zero), N(i[1].zero), N(i[0].zero), N(j[2].zero), N(j[1].zero),
                           N(j[0].zero));
    ecc[1] =
        ecc::PackBits(0, 1, N(i[2].one), N(i[1].one), N(i[0].one), N(j[2].one), N(j[1].one), N(j[0].one));
}
