// Address-pair parities of a byte block and the table-driven packing of Hamming spare codes.
//
// Every line/column parity code of the spare areas is built from the same 2 x 32 values: data bit j
// (0 = least significant) of byte i has the address A = 8i + j, and for each address bit n
//   P1(n) = XOR of the data bits whose address bit n is 1,   P0(n) = the same over bit n = 0.
// A3 and up are the byte index bits ("line" parities), A0-A2 the bit number ("column" parities).
// PairsOf computes all of them in one pass with the word-folding core (HammingParity.h): the block is
// read as little-endian 32-bit words, so A0-A4 are positions inside a word and A5 and up the word
// index. A code whose format reads the bytes in another order (pairs exchanged, 4-byte groups
// reversed: byte i taken from i ^ x) gets the same values with the pairs of the flipped index bits
// exchanged (index_xor).
//
// A code's layout is then data: one PairBit per output bit (which parity, complemented or not),
// eight per output byte, bit 0 first. PackCode turns the pairs into the code bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ecc {

struct AddressPairs {
    uint32_t one = 0;    // bit n = P1(n)
    uint32_t zero = 0;   // bit n = P0(n)
    uint8_t all = 0;     // XOR of all data bits
    uint8_t column = 0;  // XOR of all bytes
    unsigned P1(unsigned n) const { return (one >> n) & 1u; }
    unsigned P0(unsigned n) const { return (zero >> n) & 1u; }
};

// Pairs of n bytes (address bits 0 to 31; bits beyond the block's addresses give P1 = 0, P0 = all).
// index_xor: the code's byte i is data[i ^ index_xor]; n must then be a multiple of the block that
// index_xor permutes (the callers pass 0, 1, 2 or 3 with n a multiple of 4).
AddressPairs PairsOf(const uint8_t* data, size_t n, uint32_t index_xor = 0);

// One output bit of a code: bits 0-4 the address bit, bits 5-6 the kind, bit 7 complement.
using PairBit = uint8_t;
namespace pair_bit {
constexpr PairBit kLo = 0 << 5;     // P0(n): address bit n is 0
constexpr PairBit kHi = 1 << 5;     // P1(n): address bit n is 1
constexpr PairBit kAll = 2 << 5;    // XOR of all data bits
constexpr PairBit kConst = 3 << 5;  // 0 (1 when complemented)
constexpr PairBit kNot = 0x80;
constexpr PairBit Lo(unsigned n)
{
    return PairBit(kLo | (n & 31));
}
constexpr PairBit Hi(unsigned n)
{
    return PairBit(kHi | (n & 31));
}
constexpr PairBit NLo(unsigned n)
{
    return PairBit(kNot | kLo | (n & 31));
}
constexpr PairBit NHi(unsigned n)
{
    return PairBit(kNot | kHi | (n & 31));
}
constexpr PairBit All()
{
    return kAll;
}
constexpr PairBit NAll()
{
    return PairBit(kNot | kAll);
}
constexpr PairBit Zero()
{
    return kConst;
}
constexpr PairBit One()
{
    return PairBit(kNot | kConst);
}
}  // namespace pair_bit

inline unsigned PairBitValue(const AddressPairs& p, PairBit b)
{
    unsigned v = 0;
    switch (b & 0x60) {
        case pair_bit::kLo:
            v = p.P0(b & 31u);
            break;
        case pair_bit::kHi:
            v = p.P1(b & 31u);
            break;
        case pair_bit::kAll:
            v = p.all;
            break;
        default:
            v = 0;
            break;
    }
    return v ^ ((b >> 7) & 1u);
}

// out[k] bit j = PairBitValue(layout[8k + j]) for k < bytes.
void PackCode(const AddressPairs& p, const PairBit* layout, size_t bytes, uint8_t* out);

}  // namespace ecc
