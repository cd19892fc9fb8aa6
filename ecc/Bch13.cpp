// BCH code over GF(2^13), t = 8, in its boot-area and partition-header layouts.
#include "Bch13.h"

#include <string_view>

const char kBch13Generator[] =
    "11000100110111110010001110100011100000101110000111001000001100001101111000000111001010001001111110101000"
    "1";

const ecc::BchCode& Bch13Code()
{
    static const ecc::BchCode code(ecc::BchCode::GeneratorFromText(kBch13Generator), 8191);
    return code;
}

void ECC_Skip_MX51_14BYTE(const uint8_t* in524, uint8_t* out)
{
    uint8_t s[13];  // NOT R, R103 in bit 7 of s[0] down to R0 in bit 0 of s[12]
    ecc::MessageForm mf;
    mf.invert = true;
    mf.swap16 = true;
    ecc::ParityForm pf;
    pf.invert = true;
    Bch13Code().Encode(in524, 524, s, mf, pf);
    // The controller stores the 128-bit field {NOT R, FF, 00 00} as 16-bit little-endian words from the
    // most significant one down; the two trailing zero bytes are not part of the field.
    for (unsigned k = 0; k < 12; ++k) out[k] = s[k ^ 1];
    out[12] = 0xFF;
    out[13] = s[12];
}

int bch_ecc(const uint8_t* data, int length, uint8_t* ecc, int eccBytes, int t)
{
    if (length != 512 || eccBytes != 13 || t != 8) return -1;
    Bch13Code().Encode(data, 512, ecc);
    return 0;
}

int Ecc_13B_BCH(const uint8_t* message, uint8_t* code, int length)
{
    if (length != 515) return -1;
    ecc::MessageForm mf;
    mf.bit_order = ecc::BitOrder::LsbFirst;
    mf.swap16 = true;
    const ecc::BchCode& bch = Bch13Code();
    ecc::BchCode::State st;
    bch.Reset(st);
    bch.Update(st, message, 512, mf);
    const uint8_t tail[3] = {message[514], message[513], message[512]};
    mf.swap16 = false;
    bch.Update(st, tail, 3, mf);
    ecc::ParityForm pf;
    pf.sequence = ecc::ParitySequence::LowFirst;
    pf.packing = ecc::BitOrder::LsbFirst;
    bch.Parity(st, code, pf);
    return 0;
}
