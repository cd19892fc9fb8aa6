// Hamming line/column parity encoders of 256- and 512-byte blocks, as NAND boot loaders and
// flash translation layers keep them in the spare area.
//
//   EccGen3         SmartMedia-style 3-byte code of 512 bytes (byte address i0-i8, bit j0-j2) into
//                   ecc_gen, optionally complemented; EccGen_S writes the complemented code to out.
//   make_ecc_512    3-byte code of 512 bytes read as 128 big-endian 32-bit words (word w0-w6, bit
//                   q0-q4) into ecc_gen.
//   EccGen_IMI6B    16-byte code of 512 bytes of a 16-bit bus: stream_split divides the words' bits
//                   into an odd and an even stream, yaffs_ECCCalculate codes both with the interleaved
//                   256-byte yaffs code.
//
// Inputs are byte arrays; words are formed from the bytes explicitly (big-endian in make_ecc_512,
// little-endian in stream_split), so the results do not depend on the host's byte order.
#pragma once
#include <cstdint>

// Result of EccGen3 and make_ecc_512, overwritten by every call: read it before the next one.
extern uint8_t ecc_gen[3];
// Kept beside ecc_gen; nothing writes it.
extern uint8_t imi_ecc_gen[16];

// 512 bytes at data -> ecc_gen[0..2] (LP07..LP00, LP15..LP08, CP5..CP0 LP17 LP16), complemented
// when inverted.
void EccGen3(const uint8_t* data, bool inverted);
// The same code into out[0..2] without touching ecc_gen (for callers that keep no shared result).
void EccGen3Into(const uint8_t* data, bool inverted, uint8_t* out);
// Complemented EccGen3 code of 512 bytes into out[0..2]; ecc_gen untouched.
void EccGen_S(const uint8_t* data, uint8_t* out);

// 512 bytes at data -> ecc_gen[0..2] (not complemented).
void make_ecc_512(const uint8_t* data);
// The same code into out[0..2] without touching ecc_gen.
void make_ecc_512_Into(const uint8_t* data, uint8_t* out);

// 256 16-bit words given as 512 bytes, each word read little-endian (v = byte 2k + 256 * byte 2k+1):
// odd[k] = bits 15, 13, ..., 1 of v (bit 15 in bit 7), even[k] = bits 14, 12, ..., 0.
void stream_split(const uint8_t* words, uint8_t* odd, uint8_t* even);
// Two 256-byte streams -> out[0..15] (bytes 0-7, 14, 15 = FF; 8-13 the interleaved codes).
void yaffs_ECCCalculate(const uint8_t* s1, const uint8_t* s2, uint8_t* out);
// 512 bytes (256 bus words) -> out[0..15]: stream_split, then yaffs_ECCCalculate(odd, even).
void EccGen_IMI6B(const uint8_t* data, uint8_t* out);

namespace zimg {
// The ZIMG spare code of a 512-byte sector: the uncomplemented EccGen3 code into out[0..2].
inline void stm_ecc_gen(const uint8_t* data, uint8_t* out)
{
    EccGen3Into(data, false, out);
}
}  // namespace zimg
