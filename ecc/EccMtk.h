// Hamming pair-parity encoders of the spare areas written for MTK targets: the 4-byte code of a
// 512-byte sector, and the "ECC Version" 2 pair (3 bytes per 256-byte half sector, 2 bytes per
// 8-byte spare tag). The MTK schemes' member functions of these names compute exactly these.
#pragma once
#include <cstdint>

// 512 bytes at data -> ecc[0..3]: the "address bit 0" parities as a little-endian 12-bit word in
// bytes 0-1, the "address bit 1" parities likewise in bytes 2-3; not complemented.
void GetECCVal(const uint8_t* data, uint8_t* ecc);
// 256 bytes at data -> ecc[0..2], every parity complemented, two fixed 0 bits.
void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data);
// 8 bytes at data (a spare tag, indexed as 16 bytes of which 8-15 are 0) -> ecc[0..1], complemented.
void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data);
