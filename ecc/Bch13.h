// BCH code over GF(2^13) with x^13 + x^4 + x^3 + x + 1, 8 correctable bits (generator of degree 104,
// 13 parity bytes), in the two layouts the i.MX51-style boot area and the Avaya partition header use.
#pragma once
#include <cstdint>

#include "BchCode.h"

// The generator polynomial as the boot-area format documents it: character k = coefficient of x^k.
extern const char kBch13Generator[];

// The shared encoder of this code (built on first use, kept for the life of the module).
const ecc::BchCode& Bch13Code();

// 14-byte field of a 524-byte block (i.MX51-style boot area and BADT page). Message: each group of four
// bytes b0 b1 b2 b3 as b1, b0, b3, b2, each from bit 7 down, every bit inverted (4192 bits). Output:
// with B_k the byte whose bit j is NOT R(8k + j), out = B11 B12 B9 B10 B7 B8 B5 B6 B3 B4 B1 B2 FF B0.
// Writes out[0..13] only.
void ECC_Skip_MX51_14BYTE(const uint8_t* in524, uint8_t* out);

// 13 parity bytes of a 512-byte sector, message bits from bit 7 of byte 0 on, R103 in bit 7 of ecc[0]
// down to R0 in bit 0 of ecc[12]. Only length 512, eccBytes 13 and t 8 are served: returns 0; any
// other combination returns -1 and writes nothing.
int bch_ecc(const uint8_t* data, int length, uint8_t* ecc, int eccBytes, int t);

// 13 parity bytes of a 515-byte message (a 512-byte sector and three spare bytes): each pair of the
// first 512 bytes exchanged and the first and last of the final three exchanged, each byte fed from
// bit 0; out byte k holds R(8k) in bit 0 to R(8k + 7) in bit 7. Only length 515 is served: returns 0;
// another length returns -1 and writes nothing.
int Ecc_13B_BCH(const uint8_t* message, uint8_t* code, int length);
