// Hamming line/column parity codes that the scheme families write into spare areas and tables.
//
// All of them are one computation (PairParity.h: the parities P1(n), P0(n) of every address bit n
// of a block, A = 8 x byte index + bit number) followed by a layout table of the format; only the
// layouts, the complement and the byte order in which a format reads the block differ. Names are the
// formats' own; where two formats use the same name for different codes, the namespace of the target
// family tells them apart. All inputs are byte arrays; words are never loaded in host order.
#pragma once
#include <array>
#include <cstdint>

// ------------------------------------------------------------------ XSR family (free functions)

// The width value that selects the 8-bit layout of ECC_GenM and ECC_GenS.
inline constexpr uint8_t BW_X08 = 8;

// 3-byte code of 512 bytes, every bit the complement of a parity. width BW_X08: the SmartMedia code
// with LP00/LP01 and LP02/LP03 exchanged; any other width: line parities of the 16-bit word address
// and column parities of the bit number inside a word whose first byte holds bits 0-7.
void ECC_GenM(uint8_t* code, const uint8_t* data, uint8_t width);
// 2-byte code of the 3 bytes at data (code bits 10-15 are 1).
void ECC_GenS(uint8_t* code, const uint8_t* data, uint8_t width);

namespace gbbm2_xsr {
// Sector code step of the 1024-word page plan: ECC_GenM in the 16-bit layout over the 512-byte sector
// with the bytes of every pair exchanged and every 4-byte group reversed (input byte i = sector byte
// i ^ 2), stored into the sector's 16-byte spare piece: piece[8] = code byte 1, piece[9] = code byte 0,
// piece[10] = the piece's former byte 11, piece[11] = code byte 2; the other piece bytes stay.
void StoreSectorCode(const uint8_t* sector, uint8_t* piece16);
}  // namespace gbbm2_xsr

// ------------------------------------------------------------------ Monahans AtmelECC (free functions)

// 3-byte code of 256 bytes: complemented line parities LP/LPN of the byte index in bytes 0-1, column
// parities CP/CPN in bits 7-2 of byte 2 (bits 1-0 are 1).
void Compute256(const uint8_t* data, uint8_t* code);
// 6-byte code of a 512-byte sector: Compute256 of each 256-byte half with the bytes of every pair
// exchanged, half 0 into code[0..2], half 1 into code[3..5].
void ECC_Monahans_2_3BByte(const uint8_t* sector, uint8_t* code);

// ------------------------------------------------------------------ dBBM / FlashFX (free function)

// 24-bit line/column code of n bytes, not complemented: bits 0-2 and 12-14 the column parities of
// bit-number bits 0-2 (1 and 0), bits 3-11 and 15-23 the line parities of index bits 0-8 (1 and 0).
uint32_t NANDCalcSwEcc(const uint8_t* data, uint32_t n);

// ------------------------------------------------------------------ RBA sector spare (free function)

// Over the 512 bytes of T (a sector with its 4-byte groups reversed): *ecc = the line/column word
// (bits 0-11 the parities of address bits 0-11 being 1, bits 16-27 being 0), *crc = the low byte of the
// CRC-16 (0x8408, initial 0xFFFF, no final XOR) of T.
void GenerateECCandCRC_512(const uint8_t* T, uint32_t* ecc, uint8_t* crc);

namespace lexmark_rba {
// The 16 spare bytes of a 512-byte sector S: 0x00, the CRC byte three times, then the ECC word
// little-endian three times, both computed over T[i] = S[i ^ 3].
void SectorSpare(const uint8_t* sector, uint8_t* spare16);
}  // namespace lexmark_rba

// ------------------------------------------------------------------ scheme members

namespace mpf_mecc {
// 4-byte table-sector code of 512 bytes: NOT (O >> 8), NOT O, NOT (E >> 8), NOT E, where E and O
// hold the column parities of bit-number bits 0-2 and the line parities of index bits 0-8 for the
// address bit being 0 (E) and 1 (O).
void ComputeECC_V1(const uint8_t* data, uint8_t* code);
}  // namespace mpf_mecc

namespace icera {
// 16-bit fragment code of n bytes: 16 x (XOR of the indices of the bytes with odd parity) + C, C from
// the XOR X of all bytes: bit 0 = x0^x1^x5^x6^x7, bit 1 = x1^x3^x4^x7, bit 2 = x0^x1^x2^x4^x6,
// bit 3 = x0^x2^x3^x5 (cut to 16 bits).
uint16_t mphalnand_ECCCalculate(const uint8_t* bytes, uint32_t n);
}  // namespace icera

namespace gbbm_pia {
// 4-byte SmartMedia-style code of 512 bytes: bytes 0-2 the complemented pairs E(k), O(k) of index bits
// 0-8 and the column parities CP0-CP5, byte 3 = 0xF0 (even number of set bits) or 0xA0 (odd).
void GetECC(const uint8_t* data, uint8_t* code);
}  // namespace gbbm_pia

namespace adi_xsr {
// 3-byte code of 512 bytes for a device of dev_word_size bytes per bus word (1: byte address line
// parities and CP0-CP5; 2: 16-bit word address line parities and the bit-number parities of the word),
// every bit complemented, the 24 bits stored rotated right by 4 bits, little-endian. A word size
// other than 1 or 2 raises 553 and writes nothing.
void GetECC(const uint8_t* data, uint8_t* code, uint8_t dev_word_size);
}  // namespace adi_xsr

namespace datalight {
// Column-parity table of the SmartMedia code: bits 0-5 the parities of v & 0x55, 0xAA, 0x33, 0xCC,
// 0x0F, 0xF0, bit 6 the parity of v, bit 7 zero.
extern const std::array<uint8_t, 256> ECC_CP_TABLE;
// 32-bit code of count bytes: bits 0-5 the complemented column parities (in ECC_CP_TABLE order), bit
// 6 + 2k the complemented line parity of index bit k being 0, bit 7 + 2k that of it being 1 (k 0-12).
uint32_t DclEccGenerate(const uint8_t* data, uint32_t count);
// The three code bytes of a 512-byte sector as the FlashFX Pro 4.1 map page stores them, from
// r = DclEccGenerate(sector, 512): r bits 14-21, r bits 6-13, (r bits 0-5) << 2 | 3.
void SectorEccBytes(const uint8_t* sector, uint8_t* out3);
}  // namespace datalight

namespace wsp {
// Over the 2048 bits n of a 256-byte chunk (bit n = bit n % 8 of byte n / 8): the XOR of the bits whose
// n & s is non-zero (calculate_ecc1), or zero (calculate_ecc2); the codes use s = 1 << p.
uint8_t calculate_ecc1(const uint8_t* chunk, uint32_t s);
uint8_t calculate_ecc2(const uint8_t* chunk, uint32_t s);
// E1 (bit p = calculate_ecc1(chunk, 1 << p), p 0-10) and E0 likewise, as E1 low, E1 high, E0 low,
// E0 high.
void ChunkParity(const uint8_t* chunk, uint8_t* out4);
// The eight chunks of main bytes 0-2047 into spare bytes 8 + 16 (c / 2) + 4 (c % 2) onward; the other
// spare bytes stay. spare must hold 64 bytes.
void UpdateECCLargeBlk(const uint8_t* main, uint8_t* spare);
}  // namespace wsp

namespace motorola {
// 3-byte code of 512 bytes, not complemented: code[0] bit n = P0(n), code[1] bit n = P1(n) (n 0-7),
// code[2] = P0(8..11) in bits 0-3 and P1(8..11) in bits 4-7. mode 1: A = 8i + k; mode 2: the sector
// as big-endian 16-bit words, A = 8 (i ^ 1) + k. Any other mode raises 553 and writes nothing.
void ECC_Hamming_3BYTE(const uint8_t* data, uint8_t* code, uint8_t mode);
}  // namespace motorola

namespace voicemate2 {
// ECC word of n bytes (n is 4 or 128) as the 32-bit value 0x00 C H L, stored big-endian. With LP(k, v)
// the parity of the bytes whose index bit k is v (index bits 0-1 always, 2-6 only when n is above
// 4): L bits 2k, 2k + 1 = LP(k, 0), LP(k, 1) for k 0-3, H the same for k 4-6 (bits 6-7 zero), C the
// six column parities of the XOR x of all bytes (x0^x2^x4^x6, x1^x3^x5^x7, x0^x1^x4^x5,
// x2^x3^x6^x7, x0..x3, x4..x7). Nothing is complemented.
uint32_t tools_calculate_ecc(const uint8_t* bytes, uint32_t n);
}  // namespace voicemate2

namespace hyundai {
// The SmartMedia 3-byte code of 512 bytes (EccGen3), stored complemented.
void Calculate_ECC(const uint8_t* data, uint8_t* out);
}  // namespace hyundai

namespace sg_bbt {
// The 16-bit code of each 256-byte chunk of `length` bytes (a multiple of 256) into out, one per
// chunk; returns the position after the last code. Over the positions p = 8 x byte + bit of the
// chunk's 1-bits: bits 0-10 the XOR of the positions, bit 12 / 13 the parity of the 1-bits whose p
// has bit 0 / bit 1 clear, bit 15 the parity of those whose p holds an even number of ones in bits
// 2-10; bits 11 and 14 are 0. Nothing is inverted.
uint16_t* NAND_m_Ecc1Calculate(const uint8_t* data, uint16_t* out, uint32_t length);
}  // namespace sg_bbt

namespace imx_nfc {
// Hamming code of the i.MX NAND flash controller's table pages: line parities R(2k) / R(2k + 1) over
// the bytes whose index bit k is 0 / 1, column parities C0-C5 over the bit numbers (masks 0x55,
// 0xAA, 0x33, 0xCC, 0x0F, 0xF0), every accumulator starting at 1 (the complement of plain parity).
// out[k] = bit k of c (k 0-7), out[8] = the parity of c.
void parity_code(uint8_t c, int out[9]);
// 24-bit code of 512 bytes: bits 0-15 R2 to R17 (R2 in bit 0), bits 16-21 C0 to C5, bit 22 R0, bit 23 R1.
uint32_t make_ecc_512byte(const uint8_t* data);
// 10-bit code of 3 bytes: bit 0 R2, bit 1 R3, bits 2-7 C0 to C5, bit 8 R0, bit 9 R1.
uint32_t make_ecc_3byte(const uint8_t* data);
}  // namespace imx_nfc
