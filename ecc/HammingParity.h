// Line/column parity core of the Hamming codes of the ECC library.
//
// Every data bit of a block has an address; for each address bit a the codes keep the pair
//   a:1 = XOR of the data bits whose address bit a is 1,   a:0 = the same over address bit a = 0,
// often over only part of the bits ("lanes", e.g. the even bit positions of 16-bit bus words), and
// complemented or packed in a code's own order. This core computes every such pair of any block in
// one pass, whatever the addressing:
//
//   The block is read as 32-bit words (big- or little-endian loads, WordLoad). A data bit is then
//   {w, q}: w = word index, q = bit position in the word (0 = least significant). FoldWords reduces
//   the block to col (XOR of all words) and sel[k] (XOR of the words whose index has bit k set).
//   Any address bit is either a bit of w (AddressBit::Index) or a predicate on q (AddressBit::Position,
//   a mask of the positions where the address bit is 1); byte-, 16-bit- and 32-bit-addressed codes
//   express their index and bit-number bits that way (ByteIndexBit, ByteBitBit, PositionBit). Pair
//   then gives a:1 and a:0 over the data bits of any lane mask from col and sel alone.
//
// Folding costs about two XORs per word (eight words a step in fixed code, the step's sum added to
// the sums of the higher index bits its step number has set), so a 512-byte sector takes 128 word
// loads and no per-bit work; each pair is then one byte-parity table look-up. FoldBlock is the same
// fold for a block size known when compiling, two words per 64-bit load: the encoders of fixed-size
// blocks inline it whole.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ecc {

enum class WordLoad : uint8_t { BigEndian, LittleEndian };

struct ParityFold {
    static constexpr unsigned kMaxIndexBits = 24;
    uint32_t col = 0;                  // XOR of all words
    uint32_t sel[kMaxIndexBits] = {};  // sel[k]: XOR of the words whose index has bit k set
    unsigned index_bits = 0;           // bits of the largest word index
};

// Folds `words` 32-bit words (4 * words bytes) at data; at most 2^kMaxIndexBits words.
ParityFold FoldWords(const uint8_t* data, size_t words, WordLoad load = WordLoad::BigEndian);

namespace fold_detail {

// A 32-bit word of the load's order, whatever the host's.
template <WordLoad Load>
inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr ((Load == WordLoad::BigEndian) != (std::endian::native == std::endian::big)) {
        v = (v & 0x00FF00FFu) << 8 | (v >> 8 & 0x00FF00FFu);
        v = v << 16 | v >> 16;
    }
    return v;
}

// Eight words a step in fixed code: index bits 0-2 inside the step, and the step's sum goes to the
// sums of the higher index bits its step number has set (masks, no branches). Bits: the index bits
// (at most), so that the sums stay in registers.
template <unsigned Bits, WordLoad Load>
inline void FoldSteps(const uint8_t* data, size_t words, ParityFold& f)
{
    uint32_t sel[Bits] = {};
    uint32_t col = 0;
    const size_t steps = words / 8;
    for (size_t g = 0; g < steps; ++g) {
        const uint8_t* p = data + 32 * g;
        const uint32_t w0 = LoadWord<Load>(p), w1 = LoadWord<Load>(p + 4);
        const uint32_t w2 = LoadWord<Load>(p + 8), w3 = LoadWord<Load>(p + 12);
        const uint32_t w4 = LoadWord<Load>(p + 16), w5 = LoadWord<Load>(p + 20);
        const uint32_t w6 = LoadWord<Load>(p + 24), w7 = LoadWord<Load>(p + 28);
        const uint32_t a67 = w6 ^ w7, a45 = w4 ^ w5, a23 = w2 ^ w3;
        if constexpr (Bits > 0) sel[0] ^= w1 ^ w3 ^ w5 ^ w7;
        if constexpr (Bits > 1) sel[1] ^= a23 ^ a67;
        if constexpr (Bits > 2) sel[2] ^= a45 ^ a67;
        const uint32_t sum = w0 ^ w1 ^ a23 ^ a45 ^ a67;
        col ^= sum;
        for (unsigned k = 3; k < Bits; ++k) sel[k] ^= sum & (0u - uint32_t((g >> (k - 3)) & 1));
    }
    // The words after the last whole step (a count that is no multiple of eight).
    for (size_t i = steps * 8; i < words; ++i) {
        const uint32_t v = LoadWord<Load>(data + 4 * i);
        col ^= v;
        for (unsigned k = 0; k < Bits; ++k) sel[k] ^= v & (0u - uint32_t((i >> k) & 1));
    }
    f.col = col;
    for (unsigned k = 0; k < Bits; ++k) f.sel[k] = sel[k];
}

constexpr uint64_t ByteSwap64(uint64_t v)
{
    v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
    v = (v & 0x0000FFFF0000FFFFull) << 16 | (v >> 16 & 0x0000FFFF0000FFFFull);
    return v << 32 | v >> 32;
}

// Eight bytes in the host's order. The fold is XOR only, and XOR commutes with any reordering of
// the bytes, so the fixed-size fold adds such values and puts only its sums into the load's order
// (InLoadOrder): the results are those of big- or little-endian loads on any host.
inline uint64_t HostPair(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <WordLoad Load>
constexpr uint64_t InLoadOrder(uint64_t host)
{
    constexpr bool kSame = (Load == WordLoad::BigEndian) == (std::endian::native == std::endian::big);
    if constexpr (kSame) {
        return host;
    } else {
        return ByteSwap64(host);
    }
}

// One step of the fold two words at a time: eight 64-bit values (16 words) at p in the host's order,
// pair index bits 0-2 (at most PairBits) added to sel, the step's sum returned.
template <unsigned PairBits>
inline uint64_t FoldPairStep(const uint8_t* p, uint64_t* sel)
{
    const uint64_t x0 = HostPair(p), x1 = HostPair(p + 8);
    const uint64_t x2 = HostPair(p + 16), x3 = HostPair(p + 24);
    const uint64_t x4 = HostPair(p + 32), x5 = HostPair(p + 40);
    const uint64_t x6 = HostPair(p + 48), x7 = HostPair(p + 56);
    const uint64_t a67 = x6 ^ x7, a45 = x4 ^ x5, a23 = x2 ^ x3;
    if constexpr (PairBits > 0) sel[0] ^= x1 ^ x3 ^ x5 ^ x7;
    if constexpr (PairBits > 1) sel[1] ^= a23 ^ a67;
    if constexpr (PairBits > 2) sel[2] ^= a45 ^ a67;
    return x0 ^ x1 ^ a23 ^ a45 ^ a67;
}

// Blocks of up to this many steps keep every step's sum for the higher index bits.
inline constexpr size_t kMaxKeptSteps = 64;

// The same fold two words at a time over a block of Words words (even, known when compiling): a
// 64-bit load is words 2i and 2i + 1 (word 2i in the high half for big-endian loads, in the low half
// for little-endian ones), so pair index bit k is word index bit k + 1 and word index bit 0 is the
// half. The steps' sums are kept and added to the sums of the higher index bits once at the end,
// in fixed code (each step's sum to the bits its step number has set); the pairs after the last
// whole step go one by one.
template <size_t Words, unsigned Bits, WordLoad Load>
inline void FoldPairSteps(const uint8_t* data, ParityFold& f)
{
    constexpr unsigned kPairBits = Bits > 0 ? Bits - 1 : 0;
    constexpr unsigned kStepBits = kPairBits < 3 ? kPairBits : 3;
    constexpr size_t kPairs = Words / 2;
    constexpr size_t kSteps = kPairs / 8;
    uint64_t sel[kPairBits + 1] = {};
    uint64_t col = 0;
    if constexpr (kSteps > 0 && kSteps <= kMaxKeptSteps) {
        uint64_t step[kSteps];
        for (size_t g = 0; g < kSteps; ++g) step[g] = FoldPairStep<kStepBits>(data + 64 * g, sel);
        for (size_t g = 0; g < kSteps; ++g) {
            col ^= step[g];
            for (unsigned k = 3; k < kPairBits; ++k) {
                if ((g >> (k - 3)) & 1) sel[k] ^= step[g];
            }
        }
    } else {
        for (size_t g = 0; g < kSteps; ++g) {
            const uint64_t s = FoldPairStep<kStepBits>(data + 64 * g, sel);
            col ^= s;
            for (unsigned k = 3; k < kPairBits; ++k) sel[k] ^= s & (0u - uint64_t((g >> (k - 3)) & 1));
        }
    }
    for (size_t i = kSteps * 8; i < kPairs; ++i) {
        const uint64_t v = HostPair(data + 8 * i);
        col ^= v;
        for (unsigned k = 0; k < kPairBits; ++k) sel[k] ^= v & (0u - uint64_t((i >> k) & 1));
    }
    col = InLoadOrder<Load>(col);
    for (unsigned k = 0; k < kPairBits; ++k) sel[k] = InLoadOrder<Load>(sel[k]);
    auto fold = [](uint64_t v) { return uint32_t(v >> 32) ^ uint32_t(v); };
    f.col = fold(col);
    if constexpr (Bits > 0) f.sel[0] = Load == WordLoad::BigEndian ? uint32_t(col) : uint32_t(col >> 32);
    for (unsigned k = 0; k < kPairBits; ++k) f.sel[k + 1] = fold(sel[k]);
}

constexpr unsigned IndexBits(size_t words)
{
    unsigned bits = 0;
    while (bits < ParityFold::kMaxIndexBits && (size_t(1) << bits) < words) ++bits;
    return bits;
}

}  // namespace fold_detail

// FoldWords of a block of Words words (Words <= 2^kMaxIndexBits), the size fixed when compiling.
template <size_t Words, WordLoad Load = WordLoad::BigEndian>
inline ParityFold FoldBlock(const uint8_t* data)
{
    static_assert(Words > 0 && Words <= (size_t(1) << ParityFold::kMaxIndexBits));
    constexpr unsigned kBits = fold_detail::IndexBits(Words);
    ParityFold f;
    f.index_bits = kBits;
    if constexpr (Words % 2 == 0) {
        fold_detail::FoldPairSteps<Words, kBits, Load>(data, f);
    } else {
        fold_detail::FoldSteps<kBits, Load>(data, Words, f);
    }
    return f;
}

struct AddressBit {
    bool is_index;
    unsigned k;     // index bit (is_index)
    uint32_t ones;  // positions q whose address bit is 1 (!is_index)
    static constexpr AddressBit Index(unsigned k) { return {true, k, 0}; }
    static constexpr AddressBit Position(uint32_t ones) { return {false, 0, ones}; }
};

struct PairParity {
    uint8_t one;   // a:1
    uint8_t zero;  // a:0
};

// Parity of every byte value.
struct ByteParityTable {
    uint8_t p[256] = {};
    constexpr ByteParityTable()
    {
        for (unsigned v = 0; v < 256; ++v) p[v] = uint8_t(std::popcount(v) & 1);
    }
};
inline constexpr ByteParityTable kByteParity;

// Parity of a word: its four bytes folded into one, then the table.
constexpr uint8_t Parity32(uint32_t v)
{
    v ^= v >> 16;
    v ^= v >> 8;
    return kByteParity.p[v & 0xFFu];
}

// XOR of all data bits in the lane.
inline uint8_t LaneParity(const ParityFold& f, uint32_t lane = 0xFFFFFFFFu)
{
    return Parity32(f.col & lane);
}

// a:1 and a:0 over the data bits in the lane.
inline PairParity Pair(const ParityFold& f, AddressBit a, uint32_t lane = 0xFFFFFFFFu)
{
    const uint8_t all = LaneParity(f, lane);
    uint8_t one = 0;
    if (a.is_index) {
        one = a.k < ParityFold::kMaxIndexBits ? Parity32(f.sel[a.k] & lane) : 0;
    } else {
        one = Parity32(f.col & lane & a.ones);
    }
    return {one, uint8_t(one ^ all)};
}

// Positions q whose bit k (0-4) is 1.
constexpr uint32_t PositionBitMask(unsigned k)
{
    constexpr uint32_t kMasks[5] = {0xAAAAAAAAu, 0xCCCCCCCCu, 0xF0F0F0F0u, 0xFF00FF00u, 0xFFFF0000u};
    return kMasks[k];
}
constexpr AddressBit PositionBit(unsigned k)
{
    return AddressBit::Position(PositionBitMask(k));
}

// Byte-addressed codes (byte i = 4w + b, bit j of the byte): bit k of i ...
constexpr AddressBit ByteIndexBit(unsigned k, WordLoad load = WordLoad::BigEndian)
{
    // Big-endian: byte b of a word sits at q = 8(3 - b) .. 8(3 - b) + 7; little-endian at q = 8b ...
    if (k == 0) return AddressBit::Position(load == WordLoad::BigEndian ? 0x00FF00FFu : 0xFF00FF00u);
    if (k == 1) return AddressBit::Position(load == WordLoad::BigEndian ? 0x0000FFFFu : 0xFFFF0000u);
    return AddressBit::Index(k - 2);
}
// ... and bit k (0-2) of j.
constexpr AddressBit ByteBitBit(unsigned k)
{
    return PositionBit(k);
}

// Packs four pairs into a byte, the first pair in bits 7 (a:1) and 6 (a:0).
constexpr uint8_t PackPairs(PairParity p3, PairParity p2, PairParity p1, PairParity p0)
{
    return uint8_t(p3.one << 7 | p3.zero << 6 | p2.one << 5 | p2.zero << 4 | p1.one << 3 | p1.zero << 2 |
                   p0.one << 1 | p0.zero);
}

// Packs eight bits into a byte, the first one in bit 7.
constexpr uint8_t PackBits(unsigned b7, unsigned b6, unsigned b5, unsigned b4, unsigned b3, unsigned b2,
                           unsigned b1, unsigned b0)
{
    return uint8_t((b7 & 1) << 7 | (b6 & 1) << 6 | (b5 & 1) << 5 | (b4 & 1) << 4 | (b3 & 1) << 3 |
                   (b2 & 1) << 2 | (b1 & 1) << 1 | (b0 & 1));
}

}  // namespace ecc
