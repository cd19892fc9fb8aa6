// BCH code of the Monahans-family boot ROM: GF(2^15) with x^15 + x + 1, 16 correctable bits,
// 30 parity bytes over a 2080-byte block (2048 main bytes and the first 32 spare bytes).
//
// BCH keeps the field, the generator polynomial (degree 240) and the encoder built from it;
// CalBootRomEcc builds one BCH object on its first call and keeps it for the life of the module.
// The exponent-form helpers (multiply, add, polyMult) and the coefficient-array encoder (encode,
// findRemainderGF2) work on int arrays as the boot ROM's reference formulation does; CalBootRomEcc
// itself runs the table-driven encoder over the bytes.
#pragma once
#include <array>
#include <cstdint>

#include "BchCode.h"
#include "GaloisField.h"

class BCH {
public:
    static constexpr int kM = 15;
    static constexpr int kZero = 32767;  // exponent that stands for the zero element (also n)
    static constexpr int kParityBits = 240;
    static constexpr int kDataBytes = 2080;
    static constexpr int kMessageDegree = 8 * kDataBytes + kParityBits - 1;  // 16879
    static constexpr int kParityBytes = kParityBits / 8;

    BCH();

    // Exponent form: kZero if either is kZero, else (a + b) mod 32767.
    int multiply(int a, int b) const;
    // Exponent of alpha^a + alpha^b.
    int add(int a, int b) const;
    // Product of a (degA + 1 coefficients) and b (degB + 1), exponent form, into out (degA + degB + 1
    // entries, cleared to kZero first).
    void polyMult(const int* a, int degA, const int* b, int degB, int* out) const;
    // Remainder over GF(2) (coefficients 0/1, index = power) of src (degree degSrc) divided by divisor
    // (degree degDiv, divisor[degDiv] = 1), degDiv coefficients into rem; a src of lower degree comes
    // back padded with zeros.
    static void findRemainderGF2(const int* src, int degSrc, const int* divisor, int degDiv, int* rem);
    // msg: kMessageDegree + 1 coefficients (0/1, index = power); clears msg[0..239] and writes the
    // remainder of msg by g to parity[0..239].
    void encode(int* msg, int* parity) const;

    // Integer form of alpha^e (kZero -> 0) and exponent of x (0 -> kZero).
    int exp2Int(int e) const { return int(m_field.Exp(uint32_t(e))); }
    int int2Exp(int x) const { return int(m_field.Log(uint32_t(x))); }
    // g(x): 241 coefficients, entry k = coefficient of x^k.
    const int* generator() const { return m_g.data(); }
    // Exponents of the roots of g in ascending order: the cyclotomic cosets of the odd i from 1 to 31.
    static const std::array<int, kParityBits>& root();
    const ecc::BchCode& code() const { return m_code; }

private:
    ecc::GaloisField m_field;
    std::array<int, kParityBits + 1> m_g{};
    ecc::BchCode m_code;
};

// Boot-ROM parity of data[0..2079] into ecc[0..29]. Message: bit j of byte i is the coefficient of
// x^(16879 - 8i - j) (bit 0 of byte 0 highest), above 240 zero coefficients; bit j of ecc byte i is
// remainder coefficient r(8i + 7 - j).
void CalBootRomEcc(const uint8_t* data, uint8_t* ecc);
