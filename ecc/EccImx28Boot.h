// Codes of the i.MX28 boot structures: the BCH parity of the controller's page layout (10 metadata
// bytes, then 512-byte data blocks each followed by 13 parity bytes), the per-byte Hamming parity that
// protects the firmware configuration block, and the inverted byte-sum checksum of the FCB and DBBT.
//
// The BCH code is the GF(2^13) (x^13 + x^4 + x^3 + x + 1), t = 8 code of the 512-byte sector encoder
// with the bit order of every byte reversed on input and output: bit 0 of the first message byte is
// the highest coefficient, and bit 0 of parity byte 0 holds x^103 down to bit 7 of byte 12 for x^0.
#pragma once
#include <array>
#include <cstdint>

namespace imx28_bbt {

// Parity of one data block into parity13[0..12]. first 0: block 0, the message being the 10 metadata
// bytes before data followed by the 512 bytes at data (522 bytes); any other value: the 512 bytes at
// data.
void BCH_8bits_m13(const uint8_t* data, uint8_t* parity13, int first);
// The same code over any `length` bytes (at most 1010).
void BchParity(const uint8_t* message, uint32_t length, uint8_t* parity13);

// Checksum32: the unsigned sum of `count` bytes from page[first] on, inverted; written low byte first
// into out4 and returned. A negative first or count raises 553.
uint32_t ComputeCheckSum_IMX28(const uint8_t* page, uint8_t* out4, int first, int count);

// FCB parity byte of d: bit 0 = d6^d5^d3^d2, bit 1 = d7^d5^d4^d2^d1, bit 2 = d7^d6^d5^d1^d0,
// bit 3 = d7^d4^d3^d0, bit 4 = d6^d4^d3^d2^d1^d0, bits 5-7 = 0.
extern const std::array<uint8_t, 256> kFcbParity;
inline uint8_t FcbParityByte(uint8_t d)
{
    return kFcbParity[d];
}
// parity[i] = FcbParityByte(data[i]) for i < n.
void FcbParity(const uint8_t* data, uint8_t* parity, uint32_t n);

}  // namespace imx28_bbt
