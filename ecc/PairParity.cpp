// Address-pair parities from the word fold, and the layout packer.
#include "PairParity.h"

#include "HammingParity.h"

namespace ecc {

AddressPairs PairsOf(const uint8_t* data, size_t n, uint32_t index_xor)
{
    const size_t words = n / 4;
    // The block sizes of the sector codes take the fold of a size fixed when compiling.
    ParityFold f = n == 512   ? FoldBlock<128, WordLoad::LittleEndian>(data)
                   : n == 256 ? FoldBlock<64, WordLoad::LittleEndian>(data)
                              : FoldWords(data, words, WordLoad::LittleEndian);
    if (n % 4 != 0) {
        // The last partial word, zero-padded, at word index `words`.
        uint32_t w = 0;
        for (size_t t = 0; t < n % 4; ++t) w |= uint32_t(data[4 * words + t]) << (8 * t);
        f.col ^= w;
        for (unsigned k = 0; k < ParityFold::kMaxIndexBits; ++k) {
            if ((words >> k) & 1) f.sel[k] ^= w;
        }
    }

    AddressPairs p;
    p.all = Parity32(f.col);
    p.column = uint8_t(f.col ^ f.col >> 8 ^ f.col >> 16 ^ f.col >> 24);
    for (unsigned a = 0; a < 32; ++a) {
        unsigned one = 0;
        if (a < 5) {
            one = Parity32(f.col & PositionBitMask(a));
        } else if (a - 5 < ParityFold::kMaxIndexBits) {
            one = Parity32(f.sel[a - 5]);
        }
        p.one |= uint32_t(one) << a;
        p.zero |= uint32_t(one ^ p.all) << a;
    }
    // Byte i of the code is data[i ^ index_xor]: its index bit k is flipped where index_xor has a 1.
    const uint32_t swap = index_xor << 3;
    const uint32_t one = p.one;
    p.one = (p.one & ~swap) | (p.zero & swap);
    p.zero = (p.zero & ~swap) | (one & swap);
    return p;
}

void PackCode(const AddressPairs& p, const PairBit* layout, size_t bytes, uint8_t* out)
{
    for (size_t k = 0; k < bytes; ++k) {
        unsigned v = 0;
        for (unsigned j = 0; j < 8; ++j) v |= PairBitValue(p, layout[8 * k + j]) << j;
        out[k] = uint8_t(v);
    }
}

}  // namespace ecc
