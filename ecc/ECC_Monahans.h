// 6-byte spare-area code of the Monahans NAND controller for one 512-byte sector: the sector as
// 256 16-bit bus words, with two Hamming pair-parity codes side by side, one over the even and one
// over the odd bit positions of the words.
#pragma once
#include <cstdint>

// mode = bus width in bytes: 1 (8-bit bus, word w = byte 2w+1 * 256 + byte 2w) or 2 (16-bit bus,
// word w = byte 2w * 256 + byte 2w+1). Writes code[0..5]. Any other mode raises error 553 and writes
// nothing.
void ECC_Monahans_6BYTE(const uint8_t* sector, uint8_t* code, uint8_t mode);
