// Reed-Solomon spare codes over GF(2^10) (x^10 + x^3 + 1, alpha = 2) of three target families. They
// share the field and the encoder core (ReedSolomon.h) and differ in roots, symbol forming and packing:
//
//   mixed_mpf    8 parity symbols, roots alpha^1..alpha^8; each of the 512 sector bytes is one symbol;
//                the parity as the little-endian 80-bit number P0 + P1 2^10 + ... + P7 2^70.
//   rba_lge14    the same generator (gx); 518 symbols, the sector's 512 data bytes and spare bytes 0-5
//                taken as little-endian 16-bit words, high byte first; R7 .. R0 as an 80-bit string
//                most significant bit first, cut into five 16-bit words stored little-endian.
//   pantech      6 parity symbols, roots alpha^0..alpha^5; 520 symbols, one per coded byte v (the
//                sector's bytes with every 4-byte group reversed) with bits 9-2 = v bit-reversed; the
//                bit-reversed parity symbols as a 64-bit big-endian number.
#pragma once
#include <array>
#include <cstdint>

namespace mixed_mpf {

// GF(2^m) in polynomial basis as the mixed-style scheme keeps it: primitive polynomial, generator
// element 2, field size, and three tables of 1024 entries (elements 0-1023, antilog, log; log entry 0
// holds 1 and means nothing). m is 2 to 10 (the tables hold 1024 entries); others raise 553.
class BinaryGaloisField {
public:
    static constexpr unsigned kTableSize = 1024;
    explicit BinaryGaloisField(unsigned m = 10);

    // Carry-less product of the low 16 bits of a with b, reduced by the primitive polynomial.
    uint32_t Multiply(uint32_t a, uint32_t b) const;
    // Antilog entry (i mod (size - 1)).
    uint32_t AlphaFromIndex(uint32_t i) const { return m_antilog[i % (m_size - 1)]; }
    // Number of the highest set bit of v; 0 for 0 and 1.
    static uint32_t Order(uint64_t v);

    uint32_t Polynomial() const { return m_poly; }
    uint32_t GeneratorElement() const { return m_generator; }
    uint32_t Size() const { return m_size; }
    uint16_t Element(uint32_t i) const { return m_elements[i % kTableSize]; }
    uint16_t Antilog(uint32_t i) const { return m_antilog[i % kTableSize]; }
    uint16_t Log(uint32_t v) const { return m_log[v % kTableSize]; }

private:
    uint32_t m_poly;
    uint32_t m_generator = 2;
    uint32_t m_size;
    std::array<uint16_t, kTableSize> m_elements{};
    std::array<uint16_t, kTableSize> m_antilog{};
    std::array<uint16_t, kTableSize> m_log{};
};

// The scheme's generator construction (n = 520, k = 512, t = 4): g[0..8], g[8] = 1.
void GeneratorPolynomial(const BinaryGaloisField& field, uint32_t g[9]);

// The 10 parity bytes of a 512-byte table sector.
void SectorParity(const uint8_t* sector, uint8_t* out10);

}  // namespace mixed_mpf

namespace rba_lge14 {

// Generator coefficients, constant term first.
inline constexpr uint32_t gx[9] = {836, 587, 58, 928, 663, 323, 51, 510, 1};

// Reads the 512 data bytes and spare bytes 0-5 of one 528-byte sector and writes spare bytes 6-15.
void Calculate_ECC(const uint8_t* data, uint8_t* spare);

}  // namespace rba_lge14

namespace pantech {

// Generator g(x) = x^6 + g5 x^5 + ... + g0 in log form: g_k = alpha^kGeneratorLog[k].
inline constexpr uint32_t kGeneratorLog[6] = {15, 976, 308, 603, 303, 966};

// Builds the field tables and the generator (once; later calls do nothing).
void init_gf_table();
// One 528-byte sector into 528 coded bytes: bytes 0-519 with each 4-byte group reversed, then the 8
// parity bytes. sector and out may be the same buffer.
void ecc_gen_ecc(const uint8_t* sector, uint8_t* out);
// init_gf_table, then ecc_gen_ecc.
void shm_gen_ecc520(const uint8_t* sector, uint8_t* out);

}  // namespace pantech
