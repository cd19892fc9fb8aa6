// Binary extension field GF(2^m): table construction.
#include "GaloisField.h"

#include <algorithm>

#include "frame/LM_Phapi.h"

namespace ecc {
namespace {
constexpr const char* kFile = "GaloisField";

// Index m: a primitive polynomial of degree m.
constexpr uint32_t kPrimitive[GaloisField::kMaxM + 1] = {
    0,     0,     0x7,   0xB,    0x13,   0x25,   0x43,   0x83,    0x11D,
    0x211, 0x409, 0x805, 0x1053, 0x201B, 0x402B, 0x8003, 0x1002D,
};
}  // namespace

uint32_t GaloisField::DefaultPolynomial(unsigned m)
{
    return (m >= kMinM && m <= kMaxM) ? kPrimitive[m] : 0;
}

GaloisField::GaloisField(unsigned m, uint32_t prim_poly) : m_m(m), m_n(0), m_poly(prim_poly)
{
    if (m < kMinM || m > kMaxM) ExcErrorMsg(553, __LINE__, kFile, "Galois field degree out of range");
    if (m_poly == 0) m_poly = kPrimitive[m];
    if ((m_poly >> m) != 1) ExcErrorMsg(553, __LINE__, kFile, "Field polynomial degree does not match");
    m_n = (uint32_t(1) << m) - 1;
    m_exp.assign(m_n, 0);
    m_log.assign(size_t(m_n) + 1, uint16_t(m_n));

    // alpha^e by repeated multiplication with x; the polynomial is primitive exactly when no
    // element repeats before all n nonzero elements have appeared.
    uint32_t x = 1;
    for (uint32_t e = 0; e < m_n; ++e) {
        if (m_log[x] != m_n) ExcErrorMsg(553, __LINE__, kFile, "Field polynomial is not primitive");
        m_exp[e] = uint16_t(x);
        m_log[x] = uint16_t(e);
        x <<= 1;
        if (x >> m) x ^= m_poly;
    }
}

std::vector<uint32_t> GaloisField::CyclotomicCoset(uint32_t e) const
{
    std::vector<uint32_t> coset;
    e %= m_n;
    uint32_t c = e;
    do {
        coset.push_back(c);
        c = uint32_t((uint64_t(c) * 2) % m_n);
    } while (c != e);
    std::sort(coset.begin(), coset.end());
    return coset;
}

}  // namespace ecc
