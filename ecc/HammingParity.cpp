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

template <class Load>
ParityFold Fold(const uint8_t* data, size_t words, Load load)
{
    ParityFold f;
    if (words == 0) return f;
    unsigned bits = 0;
    while (bits < ParityFold::kMaxIndexBits && (size_t(1) << bits) < words) ++bits;
    f.index_bits = bits;
    if ((words & (words - 1)) == 0) {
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
