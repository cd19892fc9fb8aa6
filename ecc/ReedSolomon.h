// Reed-Solomon encoder over GF(2^m) for the spare-area codes of NAND controllers and boot loaders.
//
// The code
//   g(x) = (x + alpha^b)(x + alpha^(b+1)) ... (x + alpha^(b+r-1)), r parity symbols, b the first root
//   (controllers use b = 0 or b = 1), alpha = x in the field of the given primitive polynomial. The
//   generator is built from the field at construction.
//   Message symbols s_0, s_1, ..., s_{K-1} in the order they are fed: s_0 is the highest coefficient.
//   The parity P(x) = M(x) x^r mod g(x) = P_{r-1} x^{r-1} + ... + P_0; the systematic codeword is
//   M(x) x^r + P(x). A shortened code needs no padding: leading zero symbols do not change P.
//
// How a format turns bytes into symbols and parity symbols into bytes (inversion, bit reversal, bit
// streams, word packing) is the business of the thin wrappers around this core.
//
// Speed: the shift register is r symbols wide; a table of 2^m rows holds f * g_k for every feedback
// value f, so each message symbol costs one row look-up and r XORs. Encoding allocates nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GaloisField.h"

namespace ecc {

class ReedSolomon {
public:
    static constexpr unsigned kMaxParitySymbols = 32;

    // Running remainder: reg[k] is the coefficient of x^k. Reset before the first Update.
    struct State {
        uint16_t reg[kMaxParitySymbols];
    };

    // Code over GF(2^m) with prim_poly (0 = GaloisField::DefaultPolynomial(m)), r parity symbols and
    // first root alpha^first_root. The field checks raise 553 as GaloisField does; r of 0, above
    // kMaxParitySymbols or not below the field size raises 553.
    ReedSolomon(unsigned m, uint32_t prim_poly, unsigned parity_symbols, unsigned first_root);

    const GaloisField& Field() const { return m_gf; }
    unsigned ParitySymbols() const { return m_r; }
    // Generator coefficients in integer form, entry k = coefficient of x^k (r + 1 entries, the last 1).
    const std::vector<uint16_t>& Generator() const { return m_gen; }

    void Reset(State& s) const;
    // Feeds one message symbol (its low m bits).
    void Update(State& s, uint32_t symbol) const
    {
        const uint32_t f = (symbol & m_mask) ^ s.reg[m_r - 1];
        const uint16_t* t = &m_tab[size_t(f) * m_r];
        for (unsigned k = m_r - 1; k > 0; --k) s.reg[k] = uint16_t(s.reg[k - 1] ^ t[k]);
        s.reg[0] = t[0];
    }
    void Update(State& s, const uint16_t* symbols, size_t count) const;
    // Feeds bytes as symbols of value 0-255 (fields of at least 8 bits).
    void UpdateBytes(State& s, const uint8_t* bytes, size_t count) const;

    // Parity coefficient P_k (k < r).
    uint16_t ParitySymbol(const State& s, unsigned k) const { return k < m_r ? s.reg[k] : 0; }

    // Reset, Update and the r parity symbols, out[k] = P_k.
    void Encode(const uint16_t* symbols, size_t count, uint16_t* parity) const;

private:
    GaloisField m_gf;
    unsigned m_r;
    uint32_t m_mask;
    std::vector<uint16_t> m_gen;
    std::vector<uint16_t> m_tab;  // 2^m rows of r entries: f * g_k
};

}  // namespace ecc
