// Reed-Solomon spare codes over GF(2^10).
#include "EccRsSpare.h"

#include "ReedSolomon.h"
#include "frame/LM_Phapi.h"

namespace {
constexpr const char* kFile = "EccRsSpare";
constexpr uint32_t kPoly10 = 0x409;  // x^10 + x^3 + 1

// Roots alpha^1 .. alpha^8: the code of the mixed-style table sectors and of the RBA map sectors.
const ecc::ReedSolomon& Rs8()
{
    static const ecc::ReedSolomon code = [] {
        ecc::ReedSolomon c(10, kPoly10, 8, 1);
        for (unsigned k = 0; k < 9; ++k) {
            if (c.Generator()[k] != rba_lge14::gx[k])
                ExcErrorMsg(553, __LINE__, kFile,
                            "GF(2^10) Reed-Solomon generator differs from the format's");
        }
        return c;
    }();
    return code;
}

// Roots alpha^0 .. alpha^5: the code of the system-block sectors.
const ecc::ReedSolomon& Rs6()
{
    static const ecc::ReedSolomon code = [] {
        ecc::ReedSolomon c(10, kPoly10, 6, 0);
        for (unsigned k = 0; k < 6; ++k) {
            if (c.Generator()[k] != c.Field().Exp(pantech::kGeneratorLog[k]))
                ExcErrorMsg(553, __LINE__, kFile,
                            "GF(2^10) Reed-Solomon generator differs from the format's");
        }
        return c;
    }();
    return code;
}

constexpr uint32_t Reverse(uint32_t v, unsigned width)
{
    uint32_t r = 0;
    for (unsigned k = 0; k < width; ++k) r |= ((v >> k) & 1u) << (width - 1 - k);
    return r;
}

// Symbol of a coded system-block byte: the byte bit-reversed, times 4.
constexpr std::array<uint16_t, 256> SymbolTable()
{
    std::array<uint16_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) t[v] = uint16_t(Reverse(v, 8) << 2);
    return t;
}
constexpr std::array<uint16_t, 256> kSymbol = SymbolTable();

constexpr uint32_t kPrimitive[17] = {0,     0,     0x7,   0xB,    0x13,   0x25,   0x43,   0x89,   0x11D,
                                     0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};
}  // namespace

namespace mixed_mpf {

BinaryGaloisField::BinaryGaloisField(unsigned m) : m_poly(0), m_size(0)
{
    if (m < 2 || m > 10) ExcErrorMsg(553, __LINE__, kFile, "Binary Galois field degree out of range");
    m_poly = kPrimitive[m];
    m_size = uint32_t(1) << m;
    for (uint32_t i = 0; i < kTableSize; ++i) m_elements[i] = uint16_t(i);
    m_antilog[0] = 1;
    m_log[0] = 1;
    for (uint32_t i = 1; i < m_size; ++i) {
        m_antilog[i] = uint16_t(Multiply(m_antilog[i - 1], m_generator));
        m_log[m_antilog[i]] = uint16_t(i);
    }
}

uint32_t BinaryGaloisField::Order(uint64_t v)
{
    uint32_t n = 0;
    while (v >>= 1) ++n;
    return n;
}

uint32_t BinaryGaloisField::Multiply(uint32_t a, uint32_t b) const
{
    uint64_t p = 0;
    const uint64_t x = a & 0xFFFFu;
    for (unsigned k = 0; k < 32; ++k) {
        if ((b >> k) & 1u) p ^= x << k;
    }
    const uint32_t deg = Order(m_poly);
    for (uint32_t j = Order(p); j >= deg && p != 0; --j) {
        if ((p >> j) & 1u) p ^= uint64_t(m_poly) << (j - deg);
        if (j == 0) break;
    }
    return uint32_t(p);
}

void GeneratorPolynomial(const BinaryGaloisField& field, uint32_t g[9])
{
    for (unsigned k = 0; k < 9; ++k) g[k] = 0;
    g[0] = 1;
    for (uint32_t i = 1; i <= 8; ++i) {
        g[i] = 1;
        for (uint32_t m = i - 1; m >= 1; --m) {
            g[m] = g[m] != 0 ? g[m - 1] ^ field.Multiply(field.AlphaFromIndex(i), g[m]) : g[m - 1];
        }
        g[0] = field.AlphaFromIndex(i * (i + 1) / 2);
    }
}

void SectorParity(const uint8_t* sector, uint8_t* out10)
{
    const ecc::ReedSolomon& rs = Rs8();
    ecc::ReedSolomon::State s;
    rs.Reset(s);
    rs.UpdateBytes(s, sector, 512);
    // P0 + P1 2^10 + ... + P7 2^70, little-endian.
    uint32_t acc = 0;
    unsigned bits = 0, k = 0;
    for (unsigned j = 0; j < 8; ++j) {
        acc |= uint32_t(rs.ParitySymbol(s, j)) << bits;
        bits += 10;
        while (bits >= 8) {
            out10[k++] = uint8_t(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
}

}  // namespace mixed_mpf

namespace rba_lge14 {

void Calculate_ECC(const uint8_t* data, uint8_t* spare)
{
    const ecc::ReedSolomon& rs = Rs8();
    ecc::ReedSolomon::State s;
    rs.Reset(s);
    // 259 little-endian 16-bit words, each giving its high byte first.
    for (unsigned i = 0; i < 512; i += 2) {
        rs.Update(s, data[i + 1]);
        rs.Update(s, data[i]);
    }
    for (unsigned i = 0; i < 6; i += 2) {
        rs.Update(s, spare[i + 1]);
        rs.Update(s, spare[i]);
    }
    // R7 .. R0, 10 bits each, most significant bit first: five 16-bit words.
    uint32_t acc = 0;
    unsigned bits = 0, w = 0;
    for (int j = 7; j >= 0; --j) {
        acc = acc << 10 | rs.ParitySymbol(s, unsigned(j));
        bits += 10;
        while (bits >= 16) {
            const uint32_t word = (acc >> (bits - 16)) & 0xFFFFu;
            spare[6 + 2 * w] = uint8_t(word);
            spare[7 + 2 * w] = uint8_t(word >> 8);
            ++w;
            bits -= 16;
        }
        acc &= (uint32_t(1) << bits) - 1;
    }
}

}  // namespace rba_lge14

namespace pantech {

void init_gf_table()
{
    (void)Rs6();
}

void ecc_gen_ecc(const uint8_t* sector, uint8_t* out)
{
    const ecc::ReedSolomon& rs = Rs6();
    ecc::ReedSolomon::State s;
    rs.Reset(s);
    for (unsigned g = 0; g < 520; g += 4) {
        const uint8_t b0 = sector[g], b1 = sector[g + 1], b2 = sector[g + 2], b3 = sector[g + 3];
        out[g] = b3;
        out[g + 1] = b2;
        out[g + 2] = b1;
        out[g + 3] = b0;
        for (unsigned k = 0; k < 4; ++k) rs.Update(s, kSymbol[out[g + k]]);
    }
    uint64_t v = 0;
    for (unsigned k = 0; k < 6; ++k) v |= uint64_t(Reverse(rs.ParitySymbol(s, k), 10)) << (10 * k);
    for (unsigned i = 0; i < 8; ++i) out[520 + i] = uint8_t(v >> (8 * (7 - i)));
}

void shm_gen_ecc520(const uint8_t* sector, uint8_t* out)
{
    init_gf_table();
    ecc_gen_ecc(sector, out);
}

}  // namespace pantech
