// Table-driven BCH encoder for 512-byte sectors: the narrow-sense binary BCH code of length 8191 over
// GF(2^13) (x^13 + x^4 + x^3 + x + 1, 0x201B) correcting 8 bits, shortened to 4096 data bits and 104
// parity bits (13 bytes). The data bits form M(x) with bit 7 of byte 0 as the highest coefficient; the
// parity is M(x) x^104 mod g(x), written with x^103 in bit 7 of byte 0. Nothing is inverted.
//
// The format describes the encoder as a byte-wise division over the 256-row table _encode_LUT_data
// (row v = v(x) x^104 mod g(x), most significant coefficient first); the table is kept as constant
// data, and bch_compute_checks runs the shared word-wise encoder of the same code, which gives the
// same bytes. Users fill a fresh codeparams record per sector with initialize_BCH and then call
// bch_compute_checks.
#pragma once
#include <array>
#include <cstdint>

namespace bch512 {

// The generator's coefficients below x^104, most significant first.
inline constexpr uint8_t kGenerator[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                                           0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

namespace detail {
constexpr std::array<std::array<uint8_t, 13>, 256> EncodeTable()
{
    std::array<std::array<uint8_t, 13>, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        std::array<uint8_t, 13> r{};
        for (int bit = 7; bit >= 0; --bit) {
            const unsigned fb = ((r[0] >> 7) ^ (v >> bit)) & 1u;
            for (unsigned k = 0; k < 13; ++k) r[k] = uint8_t(r[k] << 1 | (k + 1 < 13 ? r[k + 1] >> 7 : 0));
            if (fb) {
                for (unsigned k = 0; k < 13; ++k) r[k] = uint8_t(r[k] ^ kGenerator[k]);
            }
        }
        t[v] = r;
    }
    return t;
}
}  // namespace detail

// Row v: the remainder of v(x) x^104 divided by g(x), 13 bytes, most significant first.
inline constexpr std::array<std::array<uint8_t, 13>, 256> _encode_LUT_data = detail::EncodeTable();

// Code parameters, 32-bit fields in this order with the values initialize_BCH gives them.
struct codeparams {
    int32_t m;                    // 13
    int32_t syndromes;            // 16 (2t)
    int32_t parity_bits;          // 104
    int32_t locator_terms;        // 17 (2t + 1)
    int32_t t;                    // 8
    int32_t data_bits;            // 4096
    int32_t code_bits;            // 4200
    int32_t chunks;               // 1
    int32_t code_bytes;           // 525
    int32_t data_bytes;           // 512
    int32_t parity_bytes;         // 13
    int32_t chunk_code_bytes;     // 525
    int32_t chunk_data_bytes;     // 512
    uint32_t generator_words[3];  // generator bytes 0-11, each word's first byte most significant
    uint8_t generator_last;       // generator byte 12
    int32_t table_rows;           // 256
    int32_t table_row_bytes;      // 13
    int32_t table_index_bits;     // 8
    const std::array<std::array<uint8_t, 13>, 256>* encode_lut;
    int32_t field_size;  // 8191
};

// The decoder's record; the encoder passes it along and never touches it.
struct decparams {
    int32_t reserved;
};

// Fills the code parameters (and the encoder part, as build_bch_encoder); returns 0. A null record
// raises 553; decparams may be null.
int initialize_BCH(codeparams* cp, decparams* dp);
// Fills the encoder part: generator bytes, table and sizes; returns 0. The first call checks that
// the generator built from the field is the documented one (a difference raises 553).
int build_bch_encoder(codeparams* cp);
// Nothing to free: the table is constant.
void free_bch_encoder(codeparams* cp);

// data_bits / 8 data bytes to parity_bytes (13) parity bytes at out. A record not filled by
// initialize_BCH (no table, other sizes than this code's) raises 553.
void bch_compute_checks(const codeparams* cp, const uint8_t* data, uint8_t* out);

// Field set-up: 0 for m = 13, -1 otherwise; no tables are built.
int make_gf_tables(int m);
int make_gf_explicit(int m);
int build_gf(int m);
void free_gf_tables();

// GF(2^13) arithmetic without tables (elements are taken modulo 2^13).
uint32_t gfmul_explicit(uint32_t a, uint32_t b);
// alpha^(i mod 8191).
uint32_t alphapower_explicit(int i);
// a^(e mod 8191); 1 when e is a multiple of 8191.
uint32_t gfpow_explicit(uint32_t a, int e);

// Bit arrays of `bits` bits, bit 0 being bit 7 of byte 0.
// out = a XOR b over (bits + 7) / 8 bytes.
void xor_chunks_n(const uint8_t* a, const uint8_t* b, uint8_t* out, int bits);
// dst = src moved towards the front by shift bits, zeros entering at the end (pad bits of the last
// byte 0). dst may be src. A negative shift or bit count raises 553.
void shift_chunkarray_left(const uint8_t* src, int shift, uint8_t* dst, int bits);
// The same for shifts of 1 to 7 bits; nothing for 0; other shifts raise 553.
void shift_chunkarray_left_limited(const uint8_t* src, int shift, uint8_t* dst, int bits);

}  // namespace bch512
