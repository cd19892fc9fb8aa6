// Binary BCH encoder for any field GF(2^m), correction strength t and generator polynomial, with
// the message and parity bit orders that NAND controllers and boot ROMs use.
//
// The code
//   g(x): the generator polynomial, degree r (the number of parity bits). Built from the field and t
//   as the product of (x + alpha^z) over every z in the cyclotomic cosets of 1, 3, ..., 2t - 1 (the
//   narrow-sense code), or given explicitly (coefficient list or '0'/'1' text, entry k = x^k).
//   Message bits m_0, m_1, ..., m_{K-1} in the order they are fed: m_0 is the highest coefficient,
//   M(x) = m_0 x^{K-1} + ... + m_{K-1}. The parity is R(x) = M(x) * x^r mod g(x), coefficients
//   R_0 (of x^0) .. R_{r-1}; the systematic codeword is M(x) x^r + R(x). Leading zero message bits
//   do not change R, so a shortened code needs no padding.
//
// Feeding the message (MessageForm)
//   bit_order  MsbFirst: bit 7 of each byte comes first; LsbFirst: bit 0 first.
//   invert     every message bit is complemented before it is fed.
//   swap16     bytes are taken in pairs, second byte first (a 16-bit little-endian word read most
//              significant bit first); pairs are counted from the first byte of each call, and an odd
//              last byte stands alone.
//   Prefix bits or a message whose length is no multiple of 8 are fed with UpdateBits (up to 32 bits
//   at a time, most significant first) or UpdateBitStream (the first n bits of a byte stream).
//
// Writing the parity (ParityForm), ParityBytes() = ceil(r / 8) bytes
//   sequence   HighFirst: the bit stream R_{r-1}, R_{r-2}, ..., R_0; LowFirst: R_0, R_1, ..., R_{r-1}.
//   packing    MsbFirst: stream bits fill each byte from bit 7 down; LsbFirst: from bit 0 up.
//   invert     every parity bit is complemented; the pad bits of a last partial byte stay 0.
//   byte_order AsPacked; Reversed (last byte first); Swap16 (the bytes of each pair exchanged).
//   HighFirst + MsbFirst + AsPacked is the usual form: R_{r-1} in bit 7 of byte 0. Other layouts can
//   read single coefficients with ParityBit.
//
// Speed
//   The remainder register is kept left-aligned in 32-bit words (R_{r-1} in bit 31 of word 0). Four
//   remainder tables of 256 entries (one per byte lane, each entry a full register) are built once by
//   the constructor, so the message is consumed 32 bits per step: one table look-up per byte and a
//   register-wide XOR. A second set of four is built for reflected input: a message fed bit 0 first
//   runs with the register bit-reversed word by word, its bytes used as they are (no per-byte bit
//   reversal), at the speed of the most-significant-bit-first form. Encoding allocates nothing: the State is a fixed-size value on the caller's
//   stack, and the tables can live in caller-provided storage (e.g. a host buffer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "GaloisField.h"

namespace ecc {

enum class BitOrder : uint8_t { MsbFirst, LsbFirst };
enum class ParitySequence : uint8_t { HighFirst, LowFirst };
enum class ParityByteOrder : uint8_t { AsPacked, Reversed, Swap16 };

struct MessageForm {
    BitOrder bit_order = BitOrder::MsbFirst;
    bool invert = false;
    bool swap16 = false;
};

struct ParityForm {
    ParitySequence sequence = ParitySequence::HighFirst;
    BitOrder packing = BitOrder::MsbFirst;
    bool invert = false;
    ParityByteOrder byte_order = ParityByteOrder::AsPacked;
};

class BchCode {
public:
    static constexpr unsigned kMaxParityBits = 2048;
    static constexpr unsigned kMaxWords = kMaxParityBits / 32;

    // Running remainder; Reset before the first Update.
    struct State {
        uint32_t reg[kMaxWords];
    };

    // Generator coefficients (entry k = coefficient of x^k, 0 or 1) of the t-error-correcting
    // narrow-sense BCH code over gf. Raises 553 when t is 0, when the roots exhaust the field or when
    // the degree exceeds kMaxParityBits.
    static std::vector<uint8_t> GeneratorPolynomial(const GaloisField& gf, unsigned t);
    // Coefficients from text, character k ('0' or '1') = coefficient of x^k; other characters raise 553.
    static std::vector<uint8_t> GeneratorFromText(std::string_view text);
    // Words of table storage that a code with r parity bits needs.
    static size_t TableWords(unsigned parity_bits);

    // Narrow-sense code over GF(2^m) (prim_poly 0 = GaloisField::DefaultPolynomial(m)).
    BchCode(unsigned m, unsigned t, uint32_t prim_poly = 0);
    BchCode(const GaloisField& gf, unsigned t);
    // Explicit generator (highest coefficient 1, degree 1 .. kMaxParityBits, else 553). code_bits is the
    // code length n (0 = not known: message length unchecked). table_storage, when given, must hold
    // TableWords(degree) words and outlive the code; otherwise the tables come from the heap.
    explicit BchCode(std::vector<uint8_t> generator, uint32_t code_bits = 0,
                     std::span<uint32_t> table_storage = {});

    BchCode(BchCode&&) = default;
    BchCode& operator=(BchCode&&) = default;

    unsigned ParityBits() const { return m_r; }
    unsigned ParityBytes() const { return (m_r + 7) / 8; }
    // Code length n (2^m - 1), 0 when not known.
    uint32_t CodeBits() const { return m_n; }
    // Longest message in bits, n - r; 0xFFFFFFFF when the code length is not known.
    uint32_t MaxMessageBits() const { return m_n == 0 ? 0xFFFFFFFFu : m_n - m_r; }
    // Generator coefficients, entry k = coefficient of x^k (r + 1 entries).
    const std::vector<uint8_t>& Generator() const { return m_gen; }

    void Reset(State& s) const;
    void Update(State& s, const uint8_t* data, size_t bytes, const MessageForm& form = {}) const;
    // Feeds the low `count` bits of `bits` (count <= 32), the most significant of them first.
    void UpdateBits(State& s, uint32_t bits, unsigned count) const;
    // Feeds the first bit_count bits of the byte stream at data, in the order `form` gives.
    void UpdateBitStream(State& s, const uint8_t* data, size_t bit_count, const MessageForm& form = {}) const;

    // Coefficient R_k (k < r) of the parity.
    bool ParityBit(const State& s, unsigned k) const;
    // Writes ParityBytes() bytes.
    void Parity(const State& s, uint8_t* out, const ParityForm& form = {}) const;

    // Reset, Update and Parity in one call.
    void Encode(const uint8_t* data, size_t bytes, uint8_t* parity, const MessageForm& mform = {},
                const ParityForm& pform = {}) const;

private:
    void Build(std::span<uint32_t> table_storage);
    void Byte(uint32_t* reg, uint8_t b) const;
    void Bit(uint32_t* reg, unsigned bit) const;

    std::vector<uint8_t> m_gen;
    unsigned m_r = 0;
    unsigned m_nw = 0;  // register words
    uint32_t m_n = 0;
    std::unique_ptr<uint32_t[]> m_own;  // table storage when the caller gave none
    const uint32_t* m_tab = nullptr;    // 4 lanes x 256 entries x m_nw words
    const uint32_t* m_tab_reflected = nullptr;  // the same for reflected input, after m_tab
};

}  // namespace ecc
