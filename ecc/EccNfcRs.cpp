// NFC Reed-Solomon spare code over GF(2^9).
#include "EccNfcRs.h"

#include "ReedSolomon.h"
#include "frame/LM_Phapi.h"

namespace {
constexpr const char* kFile = "EccNfcRs";

// Built once from the field; its generator must be the one the controller documents.
const ecc::ReedSolomon& NfcCode()
{
    static const ecc::ReedSolomon code = [] {
        ecc::ReedSolomon c(9, 0x211, 8, 1);
        for (unsigned j = 0; j < 8; ++j) {
            if (c.Generator()[j] != dec2gf[kNfcRsGeneratorLog[j]])
                ExcErrorMsg(553, __LINE__, kFile, "NFC Reed-Solomon generator differs from the controller's");
        }
        return c;
    }();
    return code;
}

// b[7], ..., b[0] as a 72-bit stream, 9 bits each, least significant bit first; 9 inverted bytes.
void Pack(const uint32_t* b, uint8_t* out)
{
    uint64_t acc = 0;
    unsigned bits = 0, k = 0;
    for (int j = 7; j >= 0; --j) {
        acc |= uint64_t(b[j] & 0x1FFu) << bits;
        bits += 9;
        while (bits >= 8) {
            out[k++] = uint8_t(~acc);
            acc >>= 8;
            bits -= 8;
        }
    }
}
}  // namespace

void NfcRsCode(const uint8_t* data, uint8_t* code9)
{
    const ecc::ReedSolomon& rs = NfcCode();
    ecc::ReedSolomon::State s;
    rs.Reset(s);
    uint32_t acc = 0;
    unsigned bits = 0;
    for (unsigned k = 0; k < 519; ++k) {
        acc |= uint32_t(uint8_t(~data[k])) << bits;
        bits += 8;
        while (bits >= 9) {
            rs.Update(s, acc & 0x1FFu);
            acc >>= 9;
            bits -= 9;
        }
    }
    rs.Update(s, acc & 0x1FFu);  // 4152 stream bits: the last symbol carries the remaining 3
    uint32_t b[8];
    for (unsigned j = 0; j < 8; ++j) b[j] = rs.ParitySymbol(s, j);
    Pack(b, code9);
}

int calc_ecc(const uint8_t* data, uint8_t* spare)
{
    uint8_t code[9];
    NfcRsCode(data, code);
    for (unsigned k = 0; k < 9; ++k) spare[7 + k] = code[k];
    return 0;
}

int calc_spare(int n, const uint32_t* parity, uint8_t* sector)
{
    if (n != 4) ExcErrorMsg(553, __LINE__, kFile, "NFC spare packing serves 8 parity symbols only");
    Pack(parity, sector + 519);
    return 0;
}

int calc_spare(char flag, int n, const uint32_t* parity, uint8_t* sector)
{
    return flag != 0 ? 0 : calc_spare(n, parity, sector);
}
