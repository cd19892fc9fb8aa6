// Binary BCH codes of the spare areas that correct 4 bits per sector, over GF(2^13) and GF(2^14),
// and the strengths of the same families that some encoders also select (8 and 12 bits).
//
// Every code here is the table-driven encoder of BchCode.h with the format's field, generator, bit
// order and packing. Generators are built from the field polynomial and the strength when first used
// and compared with the generator the format documents (a mismatch raises 553):
//   GF(2^13) x^13 + x^4 + x^3 + x + 1, t = 4: 0x14523043AB86AB (bit k = coefficient of x^k);
//   GF(2^13) x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1, t = 4: 0x1000061B19E2E9;
//   GF(2^13) x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1, t = 4 (no documented generator);
//   GF(2^14) x^14 + x^12 + x^11 + x + 1, t = 4: 0x1B98B3A06375B75;
//   the 53-bit code (x + 1) x 0x14523043AB86AB = 0x3CF650C4FC8BFD.
// Names are the formats' own, in the namespace of the target family.
#pragma once
#include <cstdint>
#include <vector>

#include "BchCode.h"

namespace ecc {
// Generator coefficients from a mask, bit k = coefficient of x^k.
std::vector<uint8_t> GeneratorFromMask(uint64_t mask);
// The parity R as a number, bit k = R_k (codes of at most 64 parity bits).
uint64_t ParityValue(const BchCode& code, const BchCode::State& s);
// GF(2^13), x^13 + x^4 + x^3 + x + 1, t = 4 (52 parity bits).
const BchCode& Bch13T4();
// GF(2^14), x^14 + x^12 + x^11 + x + 1, t = 4 (56 parity bits).
const BchCode& Bch14T4();
}  // namespace ecc

namespace mbbs_bch4 {
// Code over x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1, t = 4: data_length bytes (even), each from bit 7
// down; out is zeroed over out_length bytes and the 52 parity bits written from bit 7 of out[0] on.
// An odd data length, one longer than the code allows or an out_length below 7 raises 553 and writes
// nothing.
void BCH_4bits_m13(const uint8_t* data, uint8_t* out, uint32_t data_length, uint32_t out_length);
}  // namespace mbbs_bch4

namespace imx51_2k {
// Generator of the 8-byte table-page code, character k = coefficient of x^k.
inline constexpr const char kGeneratorText[] = "11010101011000011101010111000010000011000100101000101";
// 8-byte code of 520 bytes: the bytes in pairs exchanged, each from bit 7, every bit inverted; the
// field O0-O11 = 1, O(12 + i) = NOT R_i, stored as the 16-bit little-endian words O48-O63, O32-O47,
// O16-O31, O0-O15.
void ECC_Skip_iMX51_8BYTE(const uint8_t* data520, uint8_t* out8);
}  // namespace imx51_2k

namespace icera {
// Parity register S of one fragment, fed byte 0 first and each byte from bit 0 (at most 8139 bits):
// S bit 51 - k is the coefficient of x^k of the remainder. out[0] = S bits 0-31, out[1] = bits 32-51.
void CalculateParity(const uint8_t* bytes, uint32_t length, uint32_t out[2]);
// Fills the 8-byte fields of a page in logical byte order (main bytes, then spare bytes): fragment f
// (f < F = page_bytes / 528) covers bytes 528 f to 528 f + 527, the last one only 520 bytes; its field
// at main_bytes + 8 + 16 f holds S bits 0-31 and 32-51, little-endian; fields are filled in order, so
// the last fragment covers the earlier fields. A page too small for its fields raises 553. Returns 0.
int Calculate4bitECC(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes);
}  // namespace icera

namespace l5000 {
// 7 parity bytes of n bytes (each from bit 7), the 52 bits from bit 7 of out[0] on, the low 4 bits of
// out[6] 0. An n longer than the code allows (1017 bytes) raises 553.
void CalculateECC(uint8_t* out, const uint8_t* data, uint32_t n);
}  // namespace l5000

namespace bcm_rsv {
// message_bytes bytes (each from bit 7) followed by k - 8 x message_bytes zero bits form the message;
// the parity bytes are those zero bits followed by the n - k remainder bits, most significant first
// (t = 4: 4 zero bits and 52 bits in 7 bytes). t selects the generator (4, 8 or 12 over
// x^13 + x^4 + x^3 + x + 1; n - k must be 13 t). Parameters that do not fit together raise 553.
void CalculateECC(const uint8_t* message, uint8_t* parity, int n, int k, int t, int message_bytes,
                  int parity_bytes);
}  // namespace bcm_rsv

namespace rba_lge25 {
// 7 parity bytes of message_bytes bytes (each from bit 7) with the fixed GF(2^14) generator, most
// significant first. Only n - k (56), message_bytes and parity_bytes (7) enter; others raise 553.
void nand_calculate_ecc_BRCM_bch(const uint8_t* message, uint8_t* parity, int m, int n, int k, int t,
                                 int message_bytes, int parity_bytes);
}  // namespace rba_lge25

namespace humax_ubi {
// The same code as rba_lge25::nand_calculate_ecc_BRCM_bch.
void CalculateECC(const uint8_t* message, uint8_t* parity, int m, int n, int k, int t, int message_bytes,
                  int parity_bytes);
}  // namespace humax_ubi

namespace mtk_v310 {
// In place over one 528-byte sector: bytes 0-519 read from bit 0 of each byte give the message from
// the highest coefficient down; the 52 parity bits continue that stream from bit 0 of byte 520 to bit 3
// of byte 526. Bits 4-7 of byte 526 and byte 527 stay.
void make_ecc_512_4bit_v31(uint8_t* sector);
}  // namespace mtk_v310

namespace pocketmory {
// 7 parity bytes of `length` bytes (each from bit 7) for the 53-bit generator, left-aligned (x^52 in
// bit 7 of parity[0], x^0 in bit 3 of parity[6]). A negative length counts as 0.
void enc_reg(int length, const uint8_t* data, uint8_t* parity);
// The seven bytes of (feedback(x) x^53 mod g(x)) shifted left by 3.
void enc_mult(uint8_t feedback, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3, uint8_t* p4, uint8_t* p5,
              uint8_t* p6);
}  // namespace pocketmory
