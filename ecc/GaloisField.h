// Binary extension field GF(2^m) with log/antilog tables, for the BCH codes of the ECC library.
//
// Elements are handled in two forms:
//   - integer form: an m-bit value, bit k = coefficient of alpha^k (alpha = x, the root of the
//     primitive polynomial);
//   - exponent form: e in 0 .. n-1 (n = 2^m - 1) stands for alpha^e, and the exponent n stands for
//     the zero element (so exponent arithmetic needs no separate zero flag).
// The tables are built once by the constructor; every operation afterwards is a table look-up.
#pragma once
#include <cstdint>
#include <vector>

namespace ecc {

class GaloisField {
public:
    static constexpr unsigned kMinM = 2;
    static constexpr unsigned kMaxM = 16;

    // A primitive polynomial of degree m (bit k = coefficient of x^k, bit m set), for m = 2..16:
    // the ones NAND controllers use, e.g. x^13 + x^4 + x^3 + x + 1 for m = 13 and x^15 + x + 1 for
    // m = 15. Returns 0 for an m outside that range.
    static uint32_t DefaultPolynomial(unsigned m);

    // Builds GF(2^m) over prim_poly (0 = DefaultPolynomial(m)). An m outside 2..16, a polynomial
    // whose degree is not m or one that is not primitive raises error 553.
    explicit GaloisField(unsigned m, uint32_t prim_poly = 0);

    unsigned M() const { return m_m; }
    // Number of nonzero elements, 2^m - 1; also the exponent that stands for zero.
    uint32_t N() const { return m_n; }
    uint32_t Polynomial() const { return m_poly; }

    // Integer form of alpha^e; e is taken modulo n, and e == n gives 0 (the zero element).
    uint32_t Exp(uint32_t e) const { return e == m_n ? 0 : m_exp[e % m_n]; }
    // Exponent form of x (x < 2^m); Log(0) = n.
    uint32_t Log(uint32_t x) const { return m_log[x]; }

    // Integer-form arithmetic.
    static uint32_t Add(uint32_t a, uint32_t b) { return a ^ b; }
    uint32_t Mul(uint32_t a, uint32_t b) const
    {
        return (a == 0 || b == 0) ? 0 : m_exp[(m_log[a] + m_log[b]) % m_n];
    }
    // a / b; b must not be 0.
    uint32_t Div(uint32_t a, uint32_t b) const
    {
        return a == 0 ? 0 : m_exp[(m_log[a] + m_n - m_log[b]) % m_n];
    }
    uint32_t Inv(uint32_t a) const { return m_exp[(m_n - m_log[a]) % m_n]; }
    uint32_t Pow(uint32_t a, uint32_t e) const
    {
        return a == 0 ? (e == 0 ? 1 : 0) : m_exp[uint32_t((uint64_t(m_log[a]) * e) % m_n)];
    }

    // Exponent-form arithmetic (n stands for zero).
    uint32_t ExpMul(uint32_t ea, uint32_t eb) const
    {
        return (ea == m_n || eb == m_n) ? m_n : (ea + eb) % m_n;
    }
    uint32_t ExpAdd(uint32_t ea, uint32_t eb) const { return m_log[Exp(ea) ^ Exp(eb)]; }

    // The cyclotomic coset of e: { e * 2^k mod n }, in ascending order.
    std::vector<uint32_t> CyclotomicCoset(uint32_t e) const;

private:
    unsigned m_m;
    uint32_t m_n;
    uint32_t m_poly;
    std::vector<uint16_t> m_exp;  // n entries
    std::vector<uint16_t> m_log;  // 2^m entries, m_log[0] = n
};

}  // namespace ecc
