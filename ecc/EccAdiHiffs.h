// Spare-area codes of the ADI HiFFS map pages: the 3-byte line/column code of the 512-byte map
// sector, the 3-byte code of the six tag bytes, the spare layout that holds them, and the in-place
// byte-order routine of the format.
//
// Spare area of a map page (offsets from the first spare byte): 0-1 FF FF; 2-7 the tag bytes (all
// 0xFF); 8-10 MakeECC of page bytes 0-511; 11-12 ECC_SpareGen bytes 0-1; 13 0xFF; 14 ECC_SpareGen
// byte 2; 15 0xFF; the rest is left as it is.
#pragma once
#include <cstdint>

namespace adi_hiffs {

// 3-byte code of data[0..511]: the pairs (P1, P0) of the byte-offset bits b0-b8 and bit-number bits
// c0-c2, every bit complemented, in the packing of the bus width: dev_word_size 1 gives b5 b4 b3 b2 |
// c0 b8 b7 b6 | b1 b0 c2 c1 (bits 7-6 of out[0] first), any other size b6 b5 b4 b3 | c1 c0 b8 b7 |
// b2 b1 b0 c2.
void MakeECC(const uint8_t* data, uint8_t* out, uint8_t dev_word_size);

// 3-byte code of the six tag bytes: byte 0 from the six parity masks of the folded 16-bit tag word,
// byte 1 from the parities of its two halves, byte 2 the number of zero bits in all six bytes.
void ECC_SpareGen(const uint8_t* tag, uint8_t* out);

// Writes spare bytes 0-15 of a map page from its first 512 bytes (layout above).
void SetSpareAreaValues(const uint8_t* page, uint8_t* spare, uint8_t dev_word_size);

// In place: type 2 exchanges the bytes of every 16-bit word, type 4 reverses every group of four
// bytes, any other type does nothing; a trailing partial word or group stays as it is.
void SwapEndianBuff(uint8_t* buffer, uint32_t bytes, int type);

}  // namespace adi_hiffs
