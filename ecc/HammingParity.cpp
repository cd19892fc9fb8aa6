// Line/column parity core: the one-pass fold of a block.
#include "HammingParity.h"

namespace ecc {
namespace {

using fold_detail::FoldSteps;
using fold_detail::LoadWord;

template <WordLoad Load>
ParityFold Fold(const uint8_t* data, size_t words)
{
    ParityFold f;
    if (words == 0) return f;
    const unsigned bits = fold_detail::IndexBits(words);
    f.index_bits = bits;
    if (words >= 8) {
        switch (bits) {
            case 3: FoldSteps<3, Load>(data, words, f); break;
            case 4: FoldSteps<4, Load>(data, words, f); break;
            case 5: FoldSteps<5, Load>(data, words, f); break;
            case 6: FoldSteps<6, Load>(data, words, f); break;
            case 7: FoldSteps<7, Load>(data, words, f); break;
            case 8: FoldSteps<8, Load>(data, words, f); break;
            case 9: FoldSteps<9, Load>(data, words, f); break;
            default: FoldSteps<ParityFold::kMaxIndexBits, Load>(data, words, f); break;
        }
    } else if ((words & (words - 1)) == 0) {
        // Binary-counter merge: pend[k] holds the XOR of the current even block of 2^k words; when its
        // odd partner block completes, that partner is added to sel[k] and the two merge upwards.
        uint32_t pend[ParityFold::kMaxIndexBits + 1];
        for (size_t i = 0; i < words; ++i) {
            uint32_t v = LoadWord<Load>(data + 4 * i);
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
            const uint32_t v = LoadWord<Load>(data + 4 * i);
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
    return load == WordLoad::BigEndian ? Fold<WordLoad::BigEndian>(data, words)
                                       : Fold<WordLoad::LittleEndian>(data, words);
}

}  // namespace ecc
