// Hamming line/column parity encoders of 256- and 512-byte blocks.
#include "EccHamming.h"

#include "HammingParity.h"

using ecc::ByteBitBit;
using ecc::ByteIndexBit;
using ecc::FoldBlock;
using ecc::PackBits;
using ecc::PackPairs;
using ecc::Pair;
using ecc::PairParity;

uint8_t ecc_gen[3];
uint8_t imi_ecc_gen[16];

void EccGen3Into(const uint8_t* data, bool inverted, uint8_t* out)
{
    constexpr auto kLoad = ecc::WordLoad::LittleEndian;
    const ecc::ParityFold f = FoldBlock<128, kLoad>(data);
    PairParity i[9];
    for (unsigned k = 0; k < 9; ++k) i[k] = Pair(f, ByteIndexBit(k, kLoad));
    const PairParity j0 = Pair(f, ByteBitBit(0)), j1 = Pair(f, ByteBitBit(1)), j2 = Pair(f, ByteBitBit(2));
    const uint8_t mask = inverted ? 0xFF : 0x00;
    out[0] = uint8_t(PackPairs(i[3], i[2], i[1], i[0]) ^ mask);
    out[1] = uint8_t(PackPairs(i[7], i[6], i[5], i[4]) ^ mask);
    out[2] = uint8_t(PackPairs(j2, j1, j0, i[8]) ^ mask);
}

void EccGen3(const uint8_t* data, bool inverted)
{
    EccGen3Into(data, inverted, ecc_gen);
}

void EccGen_S(const uint8_t* data, uint8_t* out)
{
    EccGen3Into(data, true, out);
}

void make_ecc_512_Into(const uint8_t* data, uint8_t* out)
{
    // Little-endian loads: bit q of the big-endian word (byte 3 - q / 8, bit q % 8) sits at position
    // 8 (3 - q / 8) + q % 8, so q bits 0-2 keep their masks and q bits 3 and 4 take the byte-reversed
    // ones.
    const ecc::ParityFold f = FoldBlock<128, ecc::WordLoad::LittleEndian>(data);
    PairParity w[7], q[5];
    for (unsigned k = 0; k < 7; ++k) w[k] = Pair(f, ecc::AddressBit::Index(k));
    for (unsigned k = 0; k < 3; ++k) q[k] = Pair(f, ecc::PositionBit(k));
    q[3] = Pair(f, ecc::AddressBit::Position(0x00FF00FFu));
    q[4] = Pair(f, ecc::AddressBit::Position(0x0000FFFFu));
    out[0] = PackPairs(w[1], w[0], q[4], q[3]);
    out[1] = PackPairs(w[5], w[4], w[3], w[2]);
    out[2] = PackPairs(q[2], q[1], q[0], w[6]);
}

void make_ecc_512(const uint8_t* data)
{
    make_ecc_512_Into(data, ecc_gen);
}

namespace {
// Bits 0, 2, ..., 14 of v as bits 0 .. 7.
constexpr uint8_t EvenBits(uint32_t v)
{
    v &= 0x5555u;
    v = (v | v >> 1) & 0x3333u;
    v = (v | v >> 2) & 0x0F0Fu;
    v = (v | v >> 4) & 0x00FFu;
    return uint8_t(v);
}

struct YaffsCode {
    uint8_t c;   // column parity byte (the table entry of the XOR of all bytes)
    uint8_t l;   // XOR of the indices of the odd-parity bytes
    uint8_t lc;  // XOR of their complements
};

// The yaffs code of a stream whose byte k holds the bits of its data word k in one lane: the fold of
// the words, the word index bits and the three bit-number bits as address bits.
YaffsCode YaffsOf(const ecc::ParityFold& f, const ecc::AddressBit (&index)[8], const ecc::AddressBit (&bit)[3],
                  uint32_t lane)
{
    const uint8_t all = ecc::LaneParity(f, lane);
    uint8_t l = 0;
    for (unsigned k = 0; k < 8; ++k) l = uint8_t(l | Pair(f, index[k], lane).one << k);
    const PairParity j0 = Pair(f, bit[0], lane), j1 = Pair(f, bit[1], lane), j2 = Pair(f, bit[2], lane);
    // bit 0 parity, bit 1 zero, bits 2-7: masks 55, AA, 33, CC, 0F, F0.
    const uint8_t c = PackBits(j2.one, j2.zero, j1.one, j1.zero, j0.one, j0.zero, 0, all);
    return {c, l, uint8_t(all ? l ^ 0xFF : l)};
}

// A 256-byte stream: big-endian words, byte index and bit number as the address.
YaffsCode Yaffs256(const uint8_t* s)
{
    static constexpr ecc::AddressBit kIndex[8] = {ByteIndexBit(0), ByteIndexBit(1), ByteIndexBit(2),
                                                  ByteIndexBit(3), ByteIndexBit(4), ByteIndexBit(5),
                                                  ByteIndexBit(6), ByteIndexBit(7)};
    static constexpr ecc::AddressBit kBit[3] = {ByteBitBit(0), ByteBitBit(1), ByteBitBit(2)};
    return YaffsOf(FoldBlock<64>(s), kIndex, kBit, 0xFFFFFFFFu);
}

constexpr unsigned B(uint8_t v, unsigned n)
{
    return (v >> n) & 1u;
}
}  // namespace

void stream_split(const uint8_t* words, uint8_t* odd, uint8_t* even)
{
    for (unsigned k = 0; k < 256; ++k) {
        const uint32_t v = uint32_t(words[2 * k]) | uint32_t(words[2 * k + 1]) << 8;
        odd[k] = EvenBits(v >> 1);
        even[k] = EvenBits(v);
    }
}

namespace {
// Bits 0-3 of v at bits 0, 2, 4, 6.
constexpr unsigned Spread4(unsigned v)
{
    v &= 0xFu;
    v = (v | v << 2) & 0x33u;
    return (v | v << 1) & 0x55u;
}
// Four bits of each code, the pairs (a, b) from bits 7-6 down: bit 3 of na and nb first.
constexpr uint8_t Interleave(unsigned na, unsigned nb)
{
    return uint8_t(Spread4(na) << 1 | Spread4(nb));
}

void PackYaffs(const YaffsCode& a, const YaffsCode& b, uint8_t* out)
{
    // lc4..lc1 | lc0 c6 c4 c2 | l1 l0 c7 c5 | c3 lc7 lc6 lc5 | 0 0 l7 l6 | l5..l2
    auto n9 = [](const YaffsCode& y) { return (y.lc & 1u) << 3 | B(y.c, 6) << 2 | B(y.c, 4) << 1 | B(y.c, 2); };
    auto n10 = [](const YaffsCode& y) { return (y.l & 3u) << 2 | B(y.c, 7) << 1 | B(y.c, 5); };
    auto n11 = [](const YaffsCode& y) { return B(y.c, 3) << 3 | (unsigned(y.lc) >> 5); };
    for (unsigned k = 0; k < 8; ++k) out[k] = 0xFF;
    out[8] = Interleave(unsigned(a.lc) >> 1, unsigned(b.lc) >> 1);
    out[9] = Interleave(n9(a), n9(b));
    out[10] = Interleave(n10(a), n10(b));
    out[11] = Interleave(n11(a), n11(b));
    out[12] = Interleave(unsigned(a.l) >> 6, unsigned(b.l) >> 6);
    out[13] = Interleave(unsigned(a.l) >> 2, unsigned(b.l) >> 2);
    out[14] = 0xFF;
    out[15] = 0xFF;
}

// One stream of EccGen_IMI6B from the fold of the little-endian words: the bits of the lane, stream
// byte k = bus word k (index bit 0: the word's half, higher bits: the 32-bit word index), stream bit
// t = bus bit b >> 1.
template <uint32_t Lane>
YaffsCode Imi6bStream(const ecc::ParityFold& f)
{
    const uint8_t all = ecc::LaneParity(f, Lane);
    unsigned l = ecc::Parity32(f.col & Lane & 0xFFFF0000u);
    for (unsigned k = 1; k < 8; ++k) l |= unsigned(ecc::Parity32(f.sel[k - 1] & Lane)) << k;
    const unsigned j0 = ecc::Parity32(f.col & Lane & 0xCCCCCCCCu);
    const unsigned j1 = ecc::Parity32(f.col & Lane & 0xF0F0F0F0u);
    const unsigned j2 = ecc::Parity32(f.col & Lane & 0xFF00FF00u);
    const uint8_t c = PackBits(j2, j2 ^ all, j1, j1 ^ all, j0, j0 ^ all, 0, all);
    return {c, uint8_t(l), uint8_t(all ? l ^ 0xFFu : l)};
}
}  // namespace

void yaffs_ECCCalculate(const uint8_t* s1, const uint8_t* s2, uint8_t* out)
{
    PackYaffs(Yaffs256(s1), Yaffs256(s2), out);
}

void EccGen_IMI6B(const uint8_t* data, uint8_t* out)
{
    // The streams need not be built: read as little-endian 32-bit words, bus word 2W + h is bits
    // 16h .. 16h + 15 of word W, its bit b at position 16h + b; the odd stream is the lane of odd b,
    // the even one of even b. Stream byte k is bus word k (index bit 0: h, higher bits: W), and stream
    // bit t is b >> 1 (positions with b bit 1, 2, 3 set).
    const ecc::ParityFold f = FoldBlock<128, ecc::WordLoad::LittleEndian>(data);
    PackYaffs(Imi6bStream<0xAAAAAAAAu>(f), Imi6bStream<0x55555555u>(f), out);
}
