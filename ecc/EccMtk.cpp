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

namespace {
// make_ecc_8_ECC2 is linear in two bytes of the tag: c, the XOR of its bytes (the bit-number
// parities and the parity of all bits), and r, bit i the parity of byte i (the index-bit parities).
// Each table gives the code bytes' uncomplemented bits from one of them (byte 0 in bits 0-7, byte 1
// in bits 8-15).
constexpr unsigned P(unsigned v)
{
    return ecc::kByteParity.p[v & 0xFFu];
}
struct Tag8Tables {
    uint16_t c[256] = {};
    uint16_t r[256] = {};
    constexpr Tag8Tables()
    {
        for (unsigned v = 0; v < 256; ++v) {
            // Byte 0: 0, ALL, i2:0, i1:0, i0:0, j2:0, j1:0, j0:0; byte 1: 0, 1, i2:1 .. i0:1, j2:1 .. j0:1.
            c[v] = uint16_t(ecc::PackBits(0, P(v), 0, 0, 0, P(v & 0x0F), P(v & 0x33), P(v & 0x55)) |
                            ecc::PackBits(0, 0, 0, 0, 0, P(v & 0xF0), P(v & 0xCC), P(v & 0xAA)) << 8);
            r[v] = uint16_t(ecc::PackBits(0, 0, P(v & 0x0F), P(v & 0x33), P(v & 0x55), 0, 0, 0) |
                            ecc::PackBits(0, 0, P(v & 0xF0), P(v & 0xCC), P(v & 0xAA), 0, 0, 0) << 8);
        }
    }
};
constexpr Tag8Tables kTag8;
}  // namespace

void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data)
{
    // Index bit 3 of the 16-byte index is 0 for all eight bytes: i3:0 = ALL, i3:1 = 0 (written as 1).
    // Byte i of the tag at bits 8i..8i+7 of x.
    const uint64_t x = ecc::fold_detail::InLoadOrder<ecc::WordLoad::LittleEndian>(ecc::fold_detail::HostPair(data));
    uint64_t c = x ^ x >> 32;
    c ^= c >> 16;
    c ^= c >> 8;
    uint64_t y = x ^ x >> 4;
    y ^= y >> 2;
    y ^= y >> 1;
    y &= 0x0101010101010101ull;  // bit 8i: the parity of byte i
    y |= y >> 7;
    y |= y >> 14;
    y |= y >> 28;
    // Every bit complemented but the fixed 0 bits (bit 7 of both bytes); byte 1 bit 6 is the fixed 1.
    const unsigned v = unsigned(kTag8.c[c & 0xFFu] ^ kTag8.r[y & 0xFFu]) ^ 0x7F7Fu;
    ecc[0] = uint8_t(v);
    ecc[1] = uint8_t(v >> 8);
}
