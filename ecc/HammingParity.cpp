// Line/column parity core: the one-pass fold of a block.
#include "HammingParity.h"

namespace ecc {
namespace {

struct LoadBE {
    uint32_t operator()(const uint8_t* p) const
    {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
};
struct LoadLE {
    uint32_t operator()(const uint8_t* p) const
    {
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
    }
};

// Eight words a step in fixed code: index bits 0-2 inside the step, and the step's sum goes to the
// sums of the higher index bits its step number has set (masks, no branches). Bits: the index bits
// (at most), so that the sums stay in registers.
template <unsigned Bits, class Load>
void FoldSteps(const uint8_t* data, size_t words, Load load, ParityFold& f)
{
    uint32_t sel[Bits] = {};
    uint32_t col = 0;
    const size_t steps = words / 8;
    for (size_t g = 0; g < steps; ++g) {
        const uint8_t* p = data + 32 * g;
        const uint32_t w0 = load(p), w1 = load(p + 4), w2 = load(p + 8), w3 = load(p + 12);
        const uint32_t w4 = load(p + 16), w5 = load(p + 20), w6 = load(p + 24), w7 = load(p + 28);
        const uint32_t a67 = w6 ^ w7, a45 = w4 ^ w5, a23 = w2 ^ w3;
        sel[0] ^= w1 ^ w3 ^ w5 ^ w7;
        sel[1] ^= a23 ^ a67;
        sel[2] ^= a45 ^ a67;
        const uint32_t sum = w0 ^ w1 ^ a23 ^ a45 ^ a67;
        col ^= sum;
        for (unsigned k = 3; k < Bits; ++k) sel[k] ^= sum & (0u - uint32_t((g >> (k - 3)) & 1));
    }
    // The words after the last whole step (a count that is no multiple of eight).
    for (size_t i = steps * 8; i < words; ++i) {
        const uint32_t v = load(data + 4 * i);
        col ^= v;
        for (unsigned k = 0; k < Bits; ++k) sel[k] ^= v & (0u - uint32_t((i >> k) & 1));
    }
    f.col = col;
    for (unsigned k = 0; k < Bits; ++k) f.sel[k] = sel[k];
}

template <class Load>
ParityFold Fold(const uint8_t* data, size_t words, Load load)
{
    ParityFold f;
    if (words == 0) return f;
    unsigned bits = 0;
    while (bits < ParityFold::kMaxIndexBits && (size_t(1) << bits) < words) ++bits;
    f.index_bits = bits;
    if (words >= 8) {
        switch (bits) {
            case 3: FoldSteps<3>(data, words, load, f); break;
            case 4: FoldSteps<4>(data, words, load, f); break;
            case 5: FoldSteps<5>(data, words, load, f); break;
            case 6: FoldSteps<6>(data, words, load, f); break;
            case 7: FoldSteps<7>(data, words, load, f); break;
            case 8: FoldSteps<8>(data, words, load, f); break;
            case 9: FoldSteps<9>(data, words, load, f); break;
            default: FoldSteps<ParityFold::kMaxIndexBits>(data, words, load, f); break;
        }
    } else if ((words & (words - 1)) == 0) {
        // Binary-counter merge: pend[k] holds the XOR of the current even block of 2^k words; when its
        // odd partner block completes, that partner is added to sel[k] and the two merge upwards.
        uint32_t pend[ParityFold::kMaxIndexBits + 1];
        for (size_t i = 0; i < words; ++i) {
            uint32_t v = load(data + 4 * i);
            unsigned k = 0;
            while ((i >> k) & 1) {
                f.sel[k] ^= v;
                v ^= pend[k];
                ++k;
            }
            pend[k] = v;
        }
        f.col = pend[bits];
    } else {
        for (size_t i = 0; i < words; ++i) {
            const uint32_t v = load(data + 4 * i);
            f.col ^= v;
            for (unsigned k = 0; k < bits; ++k) {
                if ((i >> k) & 1) f.sel[k] ^= v;
            }
        }
    }
    return f;
}

}  // namespace

ParityFold FoldWords(const uint8_t* data, size_t words, WordLoad load)
{
    if (words > (size_t(1) << ParityFold::kMaxIndexBits)) words = size_t(1) << ParityFold::kMaxIndexBits;
    return load == WordLoad::BigEndian ? Fold(data, words, LoadBE{}) : Fold(data, words, LoadLE{});
}

}  // namespace ecc
