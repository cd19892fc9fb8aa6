// BCH encoder for 512-byte sectors (GF(2^13), t = 8).
#include "BchSector512.h"

#include "Bch13.h"
#include "BchCode.h"
#include "GaloisField.h"
#include "frame/LM_Phapi.h"

namespace bch512 {
namespace {
constexpr const char* kFile = "BchSector512";
constexpr uint32_t kPoly = 0x201B;
constexpr uint32_t kFieldSize = 8191;

void CheckGenerator()
{
    static const bool ok = [] {
        const std::vector<uint8_t> g = ecc::BchCode::GeneratorPolynomial(ecc::GaloisField(13, kPoly), 8);
        // g[k] = coefficient of x^k; the documented bytes hold x^103 .. x^0, most significant first.
        bool same = g.size() == 105 && g[104] == 1;
        for (unsigned k = 0; same && k < 104; ++k) {
            const unsigned bit = (kGenerator[(103 - k) / 8] >> (7 - (103 - k) % 8)) & 1u;
            same = g[k] == bit;
        }
        return same;
    }();
    if (!ok) ExcErrorMsg(553, __LINE__, kFile, "BCH generator differs from the documented one");
}

void Bits(int bits)
{
    if (bits < 0) ExcErrorMsg(553, __LINE__, kFile, "Bit count out of range");
}
}  // namespace

int initialize_BCH(codeparams* cp, decparams* dp)
{
    (void)dp;
    if (cp == nullptr) ExcErrorMsg(553, __LINE__, kFile, "BCH code parameters missing");
    cp->m = 13;
    cp->syndromes = 16;
    cp->parity_bits = 104;
    cp->locator_terms = 17;
    cp->t = 8;
    cp->data_bits = 4096;
    cp->code_bits = 4200;
    cp->chunks = 1;
    cp->code_bytes = 525;
    cp->data_bytes = 512;
    cp->parity_bytes = 13;
    cp->chunk_code_bytes = 525;
    cp->chunk_data_bytes = 512;
    cp->field_size = int32_t(kFieldSize);
    return build_bch_encoder(cp);
}

int build_bch_encoder(codeparams* cp)
{
    if (cp == nullptr) ExcErrorMsg(553, __LINE__, kFile, "BCH code parameters missing");
    CheckGenerator();
    for (unsigned w = 0; w < 3; ++w) {
        cp->generator_words[w] = uint32_t(kGenerator[4 * w]) << 24 | uint32_t(kGenerator[4 * w + 1]) << 16 |
                                 uint32_t(kGenerator[4 * w + 2]) << 8 | kGenerator[4 * w + 3];
    }
    cp->generator_last = kGenerator[12];
    cp->data_bits = 4096;
    cp->parity_bits = 104;
    cp->parity_bytes = 13;
    cp->table_rows = 256;
    cp->table_row_bytes = 13;
    cp->table_index_bits = 8;
    cp->encode_lut = &_encode_LUT_data;
    return 0;
}

void free_bch_encoder(codeparams* cp)
{
    (void)cp;
}

void bch_compute_checks(const codeparams* cp, const uint8_t* data, uint8_t* out)
{
    if (cp == nullptr || cp->encode_lut == nullptr || cp->parity_bits != 104 || cp->parity_bytes != 13 ||
        cp->data_bits < 0 || cp->data_bits % 8 != 0 || cp->data_bits > int32_t(kFieldSize) - 104)
        ExcErrorMsg(553, __LINE__, kFile, "BCH code parameters not initialised");
    // The byte-wise division over _encode_LUT_data gives the parity of the shared word-wise encoder of
    // this code (the same generator, the same bit order), which runs four bytes per step.
    Bch13Code().Encode(data, size_t(cp->data_bits / 8), out);
}

int make_gf_tables(int m)
{
    return m == 13 ? 0 : -1;
}

int make_gf_explicit(int m)
{
    return m == 13 ? 0 : -1;
}

int build_gf(int m)
{
    return m == 13 ? 0 : -1;
}

void free_gf_tables() {}

uint32_t gfmul_explicit(uint32_t a, uint32_t b)
{
    a &= kFieldSize;
    b &= kFieldSize;
    uint32_t r = 0;
    while (b != 0) {
        if (b & 1u) r ^= a;
        b >>= 1;
        a <<= 1;
        if (a & 0x2000u) a ^= kPoly;
    }
    return r;
}

uint32_t gfpow_explicit(uint32_t a, int e)
{
    uint32_t k = uint32_t(((int64_t(e) % kFieldSize) + kFieldSize) % kFieldSize);
    uint32_t result = 1, base = a & kFieldSize;
    while (k != 0) {
        if (k & 1u) result = gfmul_explicit(result, base);
        base = gfmul_explicit(base, base);
        k >>= 1;
    }
    return result;
}

uint32_t alphapower_explicit(int i)
{
    return gfpow_explicit(2, i);
}

void xor_chunks_n(const uint8_t* a, const uint8_t* b, uint8_t* out, int bits)
{
    Bits(bits);
    for (int k = 0; k < (bits + 7) / 8; ++k) out[k] = uint8_t(a[k] ^ b[k]);
}

void shift_chunkarray_left(const uint8_t* src, int shift, uint8_t* dst, int bits)
{
    Bits(bits);
    if (shift < 0) ExcErrorMsg(553, __LINE__, kFile, "Shift out of range");
    const int bytes = (bits + 7) / 8;
    // Bit i of dst (bit 7 - i % 8 of byte i / 8) takes bit i + shift of src while that lies below bits.
    auto src_bit = [&](int i) -> unsigned { return i < bits ? (src[i / 8] >> (7 - i % 8)) & 1u : 0u; };
    for (int k = 0; k < bytes; ++k) {
        unsigned v = 0;
        for (int j = 0; j < 8; ++j) {
            const int i = 8 * k + j;
            const int64_t from = int64_t(i) + shift;
            v = v << 1 | (i < bits && from < bits ? src_bit(int(from)) : 0u);
        }
        dst[k] = uint8_t(v);
    }
}

void shift_chunkarray_left_limited(const uint8_t* src, int shift, uint8_t* dst, int bits)
{
    if (shift < 0 || shift > 7) ExcErrorMsg(553, __LINE__, kFile, "Shift out of range");
    if (shift == 0) return;
    shift_chunkarray_left(src, shift, dst, bits);
}

}  // namespace bch512
