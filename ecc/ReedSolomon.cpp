// Reed-Solomon encoder: generator construction, feedback table and the symbol-wise division.
#include "ReedSolomon.h"

#include <algorithm>

#include "frame/LM_Phapi.h"

namespace ecc {
namespace {
// Does the costly work once, in the constructor: it expands the generator and tabulates its
// multiples. Encoding then only reads these tables and keeps the running remainder in the caller's
// State, so one encoder can serve several messages in turn. Feeding in pieces needs a Reset first;
// Encode does the whole sequence itself.
constexpr const char* kFile = "ReedSolomon";
}  // namespace

ReedSolomon::ReedSolomon(unsigned m, uint32_t prim_poly, unsigned parity_symbols, unsigned first_root)
    : m_gf(m, prim_poly), m_r(parity_symbols), m_mask((uint32_t(1) << m) - 1)
{
    // Update indexes reg[m_r - 1], so zero must not pass, and State has room for only
    // kMaxParitySymbols entries.
    if (m_r == 0 || m_r > kMaxParitySymbols || m_r >= m_gf.N())
        ExcErrorMsg(553, __LINE__, kFile, "Reed-Solomon parity count out of range");

    // g = product of (x + alpha^(first_root + i)), integer-form coefficients.
    std::vector<uint32_t> g(m_r + 1, 0);
    g[0] = 1;
    for (unsigned i = 0; i < m_r; ++i) {
        const uint32_t a = m_gf.Exp((first_root + i) % m_gf.N());
        g[i + 1] = g[i];
        // Goes downward so g[k - 1] still holds the old coefficient. Starting from {1}, roots a
        // then b give {a, 1} and then {ab, a ^ b, 1}.
        for (unsigned k = i; k > 0; --k) g[k] = g[k - 1] ^ m_gf.Mul(a, g[k]);
        g[0] = m_gf.Mul(a, g[0]);
    }
    m_gen.assign(g.begin(), g.end());

    const size_t rows = size_t(m_mask) + 1;
    m_tab.assign(rows * m_r, 0);
    for (uint32_t f = 1; f < rows; ++f) {
        for (unsigned k = 0; k < m_r; ++k) m_tab[size_t(f) * m_r + k] = uint16_t(m_gf.Mul(f, g[k]));
    }
}

void ReedSolomon::Reset(State& s) const
{
    std::fill(s.reg, s.reg + m_r, uint16_t(0));
}

void ReedSolomon::Update(State& s, const uint16_t* symbols, size_t count) const
{
    for (size_t i = 0; i < count; ++i) Update(s, symbols[i]);
}

void ReedSolomon::UpdateBytes(State& s, const uint8_t* bytes, size_t count) const
{
    for (size_t i = 0; i < count; ++i) Update(s, bytes[i]);
}

void ReedSolomon::Encode(const uint16_t* symbols, size_t count, uint16_t* parity) const
{
    State s;
    Reset(s);
    Update(s, symbols, count);
    for (unsigned k = 0; k < m_r; ++k) parity[k] = s.reg[k];
}

}  // namespace ecc
