// Binary BCH encoder: generator construction, remainder tables and the word-wise division.
#include "BchCode.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "frame/LM_Phapi.h"

namespace ecc {
namespace {
constexpr const char* kFile = "BchCode";

constexpr uint8_t Reverse8(uint8_t b)
{
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct ReverseTable {
    uint8_t v[256];
    constexpr ReverseTable() : v()
    {
        for (int i = 0; i < 256; ++i) v[i] = Reverse8(uint8_t(i));
    }
};
constexpr ReverseTable kReverse;

constexpr uint32_t Reverse32(uint32_t w)
{
    return uint32_t(kReverse.v[w & 0xFFu]) << 24 | uint32_t(kReverse.v[(w >> 8) & 0xFFu]) << 16 |
           uint32_t(kReverse.v[(w >> 16) & 0xFFu]) << 8 | uint32_t(kReverse.v[w >> 24]);
}

// Message words: four bytes, first byte in bits 31-24 (its first bit fed = bit 31).
struct PlainFetch {
    uint32_t operator()(const uint8_t* p) const
    {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
};

// Message words of a least-significant-bit-first message for the reflected register: four bytes,
// first byte in bits 7-0 (its first bit fed = bit 0), the pairs exchanged with swap16.
struct ReflectedFetch {
    bool swap16;
    uint32_t invert;
    uint32_t operator()(const uint8_t* p) const
    {
        const uint32_t w = swap16 ? (uint32_t(p[1]) | uint32_t(p[0]) << 8 | uint32_t(p[3]) << 16 |
                                     uint32_t(p[2]) << 24)
                                  : (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                     uint32_t(p[3]) << 24);
        return w ^ invert;
    }
};

// The same without pairs exchanged or inversion: the bytes as a little-endian word.
struct ReflectedPlainFetch {
    uint32_t operator()(const uint8_t* p) const
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

struct FormFetch {
    bool swap16;
    uint32_t invert;
    uint32_t operator()(const uint8_t* p) const
    {
        const uint32_t w = swap16 ? (uint32_t(p[1]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 8 |
                                     uint32_t(p[2]))
                                  : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                                     uint32_t(p[3]));
        return w ^ invert;
    }
};

// One 32-bit step per message word: v = top word of the register XOR the message word; the register
// moves up by 32 bits and takes the XOR of the four lane entries of v's bytes.
template <unsigned NW, class Fetch>
void WordLoop(uint32_t* state, unsigned nw_rt, const uint32_t* tab, const uint8_t* p, size_t words,
              Fetch fetch)
{
    constexpr unsigned kCap = NW ? NW : BchCode::kMaxWords;
    const unsigned nw = NW ? NW : nw_rt;
    const size_t lane = size_t(256) * nw;
    uint32_t r[kCap];
    for (unsigned i = 0; i < nw; ++i) r[i] = state[i];
    for (size_t k = 0; k < words; ++k, p += 4) {
        const uint32_t v = r[0] ^ fetch(p);
        const uint32_t* t0 = tab + (v & 0xFFu) * nw;
        const uint32_t* t1 = tab + lane + ((v >> 8) & 0xFFu) * nw;
        const uint32_t* t2 = tab + 2 * lane + ((v >> 16) & 0xFFu) * nw;
        const uint32_t* t3 = tab + 3 * lane + (v >> 24) * nw;
        for (unsigned i = 0; i + 1 < nw; ++i) r[i] = r[i + 1] ^ t0[i] ^ t1[i] ^ t2[i] ^ t3[i];
        r[nw - 1] = t0[nw - 1] ^ t1[nw - 1] ^ t2[nw - 1] ^ t3[nw - 1];
    }
    for (unsigned i = 0; i < nw; ++i) state[i] = r[i];
}

template <class Fetch>
void Words(uint32_t* state, unsigned nw, const uint32_t* tab, const uint8_t* p, size_t words, Fetch fetch)
{
    switch (nw) {
        case 1:
            WordLoop<1>(state, nw, tab, p, words, fetch);
            break;
        case 2:
            WordLoop<2>(state, nw, tab, p, words, fetch);
            break;
        case 3:
            WordLoop<3>(state, nw, tab, p, words, fetch);
            break;
        case 4:
            WordLoop<4>(state, nw, tab, p, words, fetch);
            break;
        case 5:
            WordLoop<5>(state, nw, tab, p, words, fetch);
            break;
        case 6:
            WordLoop<6>(state, nw, tab, p, words, fetch);
            break;
        case 7:
            WordLoop<7>(state, nw, tab, p, words, fetch);
            break;
        case 8:
            WordLoop<8>(state, nw, tab, p, words, fetch);
            break;
        default:
            WordLoop<0>(state, nw, tab, p, words, fetch);
            break;
    }
}
}  // namespace

std::vector<uint8_t> BchCode::GeneratorPolynomial(const GaloisField& gf, unsigned t)
{
    const uint32_t n = gf.N();
    if (t == 0 || uint64_t(2) * t - 1 >= n)
        ExcErrorMsg(553, __LINE__, kFile, "BCH correction strength out of range");
    // Roots: every element of the cyclotomic cosets of 1, 3, ..., 2t - 1 (the even ones repeat them).
    std::vector<bool> is_root(n, false);
    unsigned degree = 0;
    for (uint32_t i = 1; i <= 2 * t - 1; i += 2) {
        if (is_root[i]) continue;
        for (uint32_t z : gf.CyclotomicCoset(i)) {
            is_root[z] = true;
            ++degree;
        }
    }
    if (degree > kMaxParityBits || degree >= n)
        ExcErrorMsg(553, __LINE__, kFile, "BCH parity exceeds the supported size");

    // g = product of (x + alpha^z), coefficients in integer form.
    std::vector<uint32_t> g(degree + 1, 0);
    g[0] = 1;
    unsigned deg = 0;
    for (uint32_t z = 1; z < n; ++z) {
        if (!is_root[z]) continue;
        const uint32_t a = gf.Exp(z);
        ++deg;
        g[deg] = g[deg - 1];
        for (unsigned k = deg - 1; k > 0; --k) g[k] = g[k - 1] ^ gf.Mul(a, g[k]);
        g[0] = gf.Mul(a, g[0]);
    }
    std::vector<uint8_t> bits(degree + 1);
    for (unsigned k = 0; k <= degree; ++k) {
        if (g[k] > 1) ExcErrorMsg(553, __LINE__, kFile, "BCH generator is not binary");
        bits[k] = uint8_t(g[k]);
    }
    return bits;
}

std::vector<uint8_t> BchCode::GeneratorFromText(std::string_view text)
{
    std::vector<uint8_t> bits;
    bits.reserve(text.size());
    for (char c : text) {
        if (c != '0' && c != '1')
            ExcErrorMsg(553, __LINE__, kFile, "BCH generator text holds other than 0 and 1");
        bits.push_back(uint8_t(c - '0'));
    }
    return bits;
}

size_t BchCode::TableWords(unsigned parity_bits)
{
    return size_t(2) * 4 * 256 * ((parity_bits + 31) / 32);
}

BchCode::BchCode(unsigned m, unsigned t, uint32_t prim_poly) : BchCode(GaloisField(m, prim_poly), t) {}

BchCode::BchCode(const GaloisField& gf, unsigned t) : m_gen(GeneratorPolynomial(gf, t)), m_n(gf.N())
{
    Build({});
}

BchCode::BchCode(std::vector<uint8_t> generator, uint32_t code_bits, std::span<uint32_t> table_storage)
    : m_gen(std::move(generator)), m_n(code_bits)
{
    while (!m_gen.empty() && m_gen.back() == 0) m_gen.pop_back();
    for (uint8_t c : m_gen) {
        if (c > 1) ExcErrorMsg(553, __LINE__, kFile, "BCH generator is not binary");
    }
    Build(table_storage);
}

void BchCode::Build(std::span<uint32_t> table_storage)
{
    if (m_gen.size() < 2 || m_gen.size() - 1 > kMaxParityBits)
        ExcErrorMsg(553, __LINE__, kFile, "BCH generator degree out of range");
    m_r = unsigned(m_gen.size() - 1);
    if (m_n != 0 && m_r >= m_n) ExcErrorMsg(553, __LINE__, kFile, "BCH generator degree out of range");
    m_nw = (m_r + 31) / 32;
    const size_t words = TableWords(m_r);
    uint32_t* tab = nullptr;
    if (!table_storage.empty()) {
        if (table_storage.size() < words) ExcErrorMsg(553, __LINE__, kFile, "BCH table storage too small");
        tab = table_storage.data();
    } else {
        m_own = std::make_unique<uint32_t[]>(words);
        tab = m_own.get();
    }

    // basis[j] = x^(r + j) mod g, left-aligned (R_{r-1} in bit 31 of word 0), for j = 0..31.
    const unsigned W = m_nw * 32;
    std::vector<uint32_t> basis(size_t(32) * m_nw, 0);
    uint32_t* b0 = basis.data();
    for (unsigned k = 0; k < m_r; ++k) {  // x^r mod g = g - x^r
        if (!m_gen[k]) continue;
        const unsigned d = k + W - m_r;
        b0[(W - 1 - d) / 32] |= uint32_t(1) << (d % 32);
    }
    for (unsigned j = 1; j < 32; ++j) {
        const uint32_t* prev = &basis[size_t(j - 1) * m_nw];
        uint32_t* cur = &basis[size_t(j) * m_nw];
        const bool carry = (prev[0] >> 31) != 0;
        for (unsigned i = 0; i < m_nw; ++i) cur[i] = prev[i] << 1 | (i + 1 < m_nw ? prev[i + 1] >> 31 : 0);
        if (carry) {
            for (unsigned i = 0; i < m_nw; ++i) cur[i] ^= b0[i];
        }
    }
    // Lane L entry u = XOR of basis[8L + b] over the set bits b of u.
    for (unsigned lane = 0; lane < 4; ++lane) {
        uint32_t* t = tab + size_t(lane) * 256 * m_nw;
        std::fill(t, t + m_nw, 0u);
        for (unsigned u = 1; u < 256; ++u) {
            const unsigned low = u & (u - 1);  // u without its lowest set bit
            const unsigned bit = unsigned(std::countr_zero(u));
            const uint32_t* base = &basis[size_t(8 * lane + bit) * m_nw];
            for (unsigned i = 0; i < m_nw; ++i) t[size_t(u) * m_nw + i] = t[size_t(low) * m_nw + i] ^ base[i];
        }
    }
    // Reflected lanes: with the register and the message word bit-reversed (word by word), lane L
    // takes byte L of the reversed word, which is byte 3 - L of the plain one reversed.
    uint32_t* rt = tab + size_t(4) * 256 * m_nw;
    for (unsigned lane = 0; lane < 4; ++lane) {
        const uint32_t* plain = tab + size_t(3 - lane) * 256 * m_nw;
        uint32_t* t = rt + size_t(lane) * 256 * m_nw;
        for (unsigned u = 0; u < 256; ++u) {
            const uint32_t* from = plain + size_t(kReverse.v[u]) * m_nw;
            for (unsigned i = 0; i < m_nw; ++i) t[size_t(u) * m_nw + i] = Reverse32(from[i]);
        }
    }
    m_tab = tab;
    m_tab_reflected = rt;
}

void BchCode::Reset(State& s) const
{
    std::fill(s.reg, s.reg + m_nw, 0u);
}

void BchCode::Byte(uint32_t* reg, uint8_t b) const
{
    const uint32_t v = (reg[0] >> 24) ^ b;
    for (unsigned i = 0; i + 1 < m_nw; ++i) reg[i] = reg[i] << 8 | reg[i + 1] >> 24;
    reg[m_nw - 1] <<= 8;
    const uint32_t* t = m_tab + size_t(v) * m_nw;
    for (unsigned i = 0; i < m_nw; ++i) reg[i] ^= t[i];
}

void BchCode::Bit(uint32_t* reg, unsigned bit) const
{
    const bool feedback = ((reg[0] >> 31) ^ (bit & 1)) != 0;
    for (unsigned i = 0; i + 1 < m_nw; ++i) reg[i] = reg[i] << 1 | reg[i + 1] >> 31;
    reg[m_nw - 1] <<= 1;
    if (feedback) {
        const uint32_t* t = m_tab + m_nw;  // lane 0, entry 1: x^r mod g
        for (unsigned i = 0; i < m_nw; ++i) reg[i] ^= t[i];
    }
}

void BchCode::Update(State& s, const uint8_t* data, size_t bytes, const MessageForm& form) const
{
    const size_t words = bytes / 4;
    const bool plain = form.bit_order == BitOrder::MsbFirst && !form.invert && !form.swap16;
    if (plain) {
        Words(s.reg, m_nw, m_tab, data, words, PlainFetch{});
    } else if (form.bit_order == BitOrder::LsbFirst) {
        // The register bit-reversed for the word steps, so that each byte is fed as it is.
        for (unsigned i = 0; i < m_nw; ++i) s.reg[i] = Reverse32(s.reg[i]);
        if (!form.swap16 && !form.invert) {
            Words(s.reg, m_nw, m_tab_reflected, data, words, ReflectedPlainFetch{});
        } else {
            Words(s.reg, m_nw, m_tab_reflected, data, words,
                  ReflectedFetch{form.swap16, form.invert ? 0xFFFFFFFFu : 0u});
        }
        for (unsigned i = 0; i < m_nw; ++i) s.reg[i] = Reverse32(s.reg[i]);
    } else {
        Words(s.reg, m_nw, m_tab, data, words,
              FormFetch{form.swap16, form.invert ? 0xFFFFFFFFu : 0u});
    }
    // Tail of fewer than four bytes, one byte per step (pairs keep their swap; an odd last byte stands
    // alone).
    for (size_t k = words * 4; k < bytes; ++k) {
        size_t idx = k;
        if (form.swap16 && (k ^ 1) < bytes) idx = k ^ 1;
        uint8_t b = data[idx];
        if (form.bit_order == BitOrder::LsbFirst) b = kReverse.v[b];
        if (form.invert) b = uint8_t(~b);
        Byte(s.reg, b);
    }
}

void BchCode::UpdateBits(State& s, uint32_t bits, unsigned count) const
{
    count = std::min(count, 32u);
    for (unsigned k = count; k > 0; --k) Bit(s.reg, (bits >> (k - 1)) & 1);
}

void BchCode::UpdateBitStream(State& s, const uint8_t* data, size_t bit_count, const MessageForm& form) const
{
    const size_t total = (bit_count + 7) / 8;
    const size_t full = bit_count / 8;
    // Whole bytes (whole pairs when swapping) word-wise, the last one or two bytes one at a time.
    const size_t fast = form.swap16 ? (full & ~size_t(1)) : full;
    Update(s, data, fast, form);
    for (size_t k = fast; k < total; ++k) {
        const size_t idx = (form.swap16 && (k ^ 1) < total) ? (k ^ 1) : k;
        uint8_t b = data[idx];
        if (form.bit_order == BitOrder::LsbFirst) b = kReverse.v[b];
        if (form.invert) b = uint8_t(~b);
        if (k < full) {
            Byte(s.reg, b);
        } else {
            for (unsigned j = 0; j < unsigned(bit_count % 8); ++j) Bit(s.reg, (b >> (7 - j)) & 1);
        }
    }
}

bool BchCode::ParityBit(const State& s, unsigned k) const
{
    if (k >= m_r) return false;
    const unsigned W = m_nw * 32;
    const unsigned d = k + W - m_r;
    return ((s.reg[(W - 1 - d) / 32] >> (d % 32)) & 1) != 0;
}

void BchCode::Parity(const State& s, uint8_t* out, const ParityForm& form) const
{
    const unsigned nb = ParityBytes();
    const unsigned pad = nb * 8 - m_r;
    uint8_t std_form[kMaxWords * 4];  // HighFirst, MsbFirst: the register's bytes
    for (unsigned i = 0; i < nb; ++i) std_form[i] = uint8_t(s.reg[i / 4] >> (24 - 8 * (i % 4)));
    if (form.invert) {
        for (unsigned i = 0; i < nb; ++i) std_form[i] = uint8_t(~std_form[i]);
        std_form[nb - 1] = uint8_t(std_form[nb - 1] & (0xFFu << pad));
    }
    uint8_t res[kMaxWords * 4];
    if (form.sequence == ParitySequence::HighFirst) {
        for (unsigned i = 0; i < nb; ++i)
            res[i] = form.packing == BitOrder::MsbFirst ? std_form[i] : kReverse.v[std_form[i]];
    } else if (pad == 0) {
        for (unsigned i = 0; i < nb; ++i) {
            const uint8_t b = std_form[nb - 1 - i];
            res[i] = form.packing == BitOrder::MsbFirst ? kReverse.v[b] : b;
        }
    } else {
        // R_0 first; stream position p holds R_p, which the standard form keeps at position r-1-p.
        std::fill(res, res + nb, uint8_t(0));
        for (unsigned p = 0; p < m_r; ++p) {
            const unsigned q = m_r - 1 - p;
            if (!((std_form[q / 8] >> (7 - q % 8)) & 1)) continue;
            const unsigned bit = form.packing == BitOrder::MsbFirst ? 7 - p % 8 : p % 8;
            res[p / 8] = uint8_t(res[p / 8] | (1u << bit));
        }
    }
    switch (form.byte_order) {
        case ParityByteOrder::AsPacked:
            std::memcpy(out, res, nb);
            break;
        case ParityByteOrder::Reversed:
            for (unsigned i = 0; i < nb; ++i) out[i] = res[nb - 1 - i];
            break;
        case ParityByteOrder::Swap16:
            for (unsigned i = 0; i < nb; ++i) out[i] = res[(i ^ 1) < nb ? (i ^ 1) : i];
            break;
    }
}

void BchCode::Encode(const uint8_t* data, size_t bytes, uint8_t* parity, const MessageForm& mform,
                     const ParityForm& pform) const
{
    // Least significant bit first in and out, whole words: the reflected register's bytes are the
    // packed parity as they stand (byte i = bits 8(i % 4) .. 8(i % 4) + 7 of word i / 4).
    // Other parity forms take the register back from the reflected one once, not twice.
    if (mform.bit_order == BitOrder::LsbFirst && !mform.invert && !mform.swap16 && bytes % 4 == 0) {
        uint32_t reg[kMaxWords];
        std::fill(reg, reg + m_nw, 0u);
        Words(reg, m_nw, m_tab_reflected, data, bytes / 4, ReflectedPlainFetch{});
        if (pform.sequence == ParitySequence::HighFirst && pform.packing == BitOrder::LsbFirst && !pform.invert &&
            pform.byte_order == ParityByteOrder::AsPacked) {
            for (unsigned i = 0; i < ParityBytes(); ++i) parity[i] = uint8_t(reg[i / 4] >> (8 * (i % 4)));
            return;
        }
        State s;
        for (unsigned i = 0; i < m_nw; ++i) s.reg[i] = Reverse32(reg[i]);
        Parity(s, parity, pform);
        return;
    }
    State s;
    Reset(s);
    Update(s, data, bytes, mform);
    Parity(s, parity, pform);
}

}  // namespace ecc
