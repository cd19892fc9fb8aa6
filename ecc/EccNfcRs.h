// Reed-Solomon spare code of the NAND flash controllers (NFC) that read every 512-byte sector with a
// 16-byte spare tail: a shortened RS code over GF(2^9) (x^9 + x^4 + 1, alpha = 2) with 8 parity
// symbols, g(x) = (x - alpha)(x - alpha^2) ... (x - alpha^8), over sector bytes 0-518.
//
// Symbols: the 519 bytes inverted, read as one bit stream least significant bit first, cut into
// 9-bit symbols (462; the last holds only 3 stream bits). Code bytes: the parity registers b[7] down
// to b[0] as a 72-bit stream, 9 bits each, least significant bit first, cut into 9 bytes and
// inverted. Both inversions make an erased sector (all 0xFF) carry the code FF .. FF.
#pragma once
#include <array>
#include <cstdint>

namespace nfc_rs_detail {
constexpr std::array<uint32_t, 512> AntilogTable()
{
    std::array<uint32_t, 512> t{};
    uint32_t x = 1;
    for (unsigned i = 0; i < 511; ++i) {
        t[i] = x;
        x <<= 1;
        if (x & 0x200u) x ^= 0x211u;
    }
    t[511] = 1;
    return t;
}
constexpr std::array<uint32_t, 512> LogTable()
{
    std::array<uint32_t, 512> t{};
    const std::array<uint32_t, 512> a = AntilogTable();
    for (unsigned i = 1; i <= 511; ++i) t[a[i % 511]] = i;  // exponent 0 is stored as 511
    t[0] = 0;                                               // the zero element
    return t;
}
}  // namespace nfc_rs_detail

// Antilog table: entry i = alpha^i (i 0-510), entry 511 = 1.
inline constexpr std::array<uint32_t, 512> dec2gf = nfc_rs_detail::AntilogTable();
// Log table: entry 0 = 0 (the zero element), entry x = the exponent 1-511 of x, 511 standing for 0.
inline constexpr std::array<uint32_t, 512> gf2dec = nfc_rs_detail::LogTable();
// Generator coefficients g0-g7 in log form (g_j = alpha^G_j); g8 = 1.
inline constexpr uint32_t kNfcRsGeneratorLog[8] = {36, 427, 227, 130, 112, 121, 209, 400};

// The 9 code bytes of the 519 bytes at data into code9[0..8].
void NfcRsCode(const uint8_t* data, uint8_t* code9);

// Encodes the 519 bytes at data and writes the 9 code bytes into spare[7..15] (spare normally being
// data + 512); spare[0..6] stay. Returns 0.
int calc_ecc(const uint8_t* data, uint8_t* spare);

// Packing step for 2n parity symbols, parity[j] the coefficient of x^j: writes the 9n / 4 inverted
// code bytes to sector[519] onward. Only n = 4 (nine bytes, the whole code field) is served; any
// other n raises 553 and writes nothing. Returns 0.
int calc_spare(int n, const uint32_t* parity, uint8_t* sector);
// The same with a leading flag: a non-zero flag writes nothing.
int calc_spare(char flag, int n, const uint32_t* parity, uint8_t* sector);
