// Boot-ROM BCH code over GF(2^15): the generator, the coefficient-array helpers and the encoder.
#include <gtest/gtest.h>

#include <vector>

#include "EccTestUtil.h"
#include "ecc/BootRomBch.h"

namespace {

using ecc_test::Random;

// Checks a strength-16 BCH code over GF(2^15) from the bottom up: generator and roots, exponent
// arithmetic, polynomial helpers on cases small enough to do by hand, then the coefficient-array
// encoder against the byte encoder. The tests share one const BCH object, built on first use.
// Field elements travel as exponents of alpha, with BCH::kZero for the zero element, while binary
// polynomials are arrays of 0 and 1, lowest degree first.
const BCH& Bch()
{
    static const BCH b;
    return b;
}

TEST(BootRomBch, GeneratorAndRoots)
{
    const int* g = Bch().generator();
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[240], 1);
    const auto& roots = BCH::root();
    EXPECT_EQ(roots.front(), 1);
    for (size_t k = 1; k < roots.size(); ++k) ASSERT_LT(roots[k - 1], roots[k]);
    // The cosets of 1 to 32 are the same set.
    std::vector<bool> in(32767, false);
    for (int r : roots) in[size_t(r)] = true;
    // 32 consecutive powers of alpha as roots give a minimum distance of at least 33, hence 16
    // correctable errors and degree 15 * 16 = 240.
    for (int i = 1; i <= 32; ++i) EXPECT_TRUE(in[size_t(i)]) << i;
}

TEST(BootRomBch, ExponentHelpers)
{
    const BCH& b = Bch();
    EXPECT_EQ(b.exp2Int(15), 3);  // alpha^15 = alpha + 1
    EXPECT_EQ(b.exp2Int(BCH::kZero), 0);
    EXPECT_EQ(b.int2Exp(0), BCH::kZero);
    // Multiplying adds exponents modulo 32767: 32766 + 2 = 32768 wraps to 1.
    EXPECT_EQ(b.multiply(32766, 2), 1);
    EXPECT_EQ(b.multiply(BCH::kZero, 5), BCH::kZero);
    EXPECT_EQ(b.add(0, 1), b.int2Exp(1 ^ 2));
    EXPECT_EQ(b.add(7, 7), BCH::kZero);
    // (x + alpha^0)(x + alpha^0) = x^2 + 1 over GF(2^15).
    const int a[2] = {0, 0};
    int out[3];
    b.polyMult(a, 1, a, 1, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], BCH::kZero);
    EXPECT_EQ(out[2], 0);
}

TEST(BootRomBch, RemainderHelperAndCoefficientEncoderAgreeWithTheByteEncoder)
{
    // x^5 + x + 1 mod x^3 + x + 1 = x^2 (x^5 = x^2 + x + 1), and x^4 + 1 mod it = x^2 + x + 1.
    const int src[6] = {1, 1, 0, 0, 0, 1};
    const int div[4] = {1, 1, 0, 1};
    int rem[3];
    // The sizes passed are degrees, one less than the array lengths; the remainder has as many
    // entries as the divisor's degree.
    BCH::findRemainderGF2(src, 5, div, 3, rem);
    EXPECT_EQ(rem[0], 0);
    EXPECT_EQ(rem[1], 0);
    EXPECT_EQ(rem[2], 1);
    const int src4[5] = {1, 0, 0, 0, 1};
    BCH::findRemainderGF2(src4, 4, div, 3, rem);
    EXPECT_EQ(rem[0], 1);
    EXPECT_EQ(rem[1], 1);
    EXPECT_EQ(rem[2], 1);
    // A source of lower degree comes back padded.
    const int low[2] = {1, 1};
    BCH::findRemainderGF2(low, 1, div, 3, rem);
    EXPECT_EQ(rem[0], 1);
    EXPECT_EQ(rem[1], 1);
    EXPECT_EQ(rem[2], 0);

    const std::vector<uint8_t> d = Random(2080, 99);
    std::vector<int> msg(BCH::kMessageDegree + 1, 1);  // coefficients 0-239 must be cleared
    for (int i = 0; i < 2080; ++i) {
        // Bit 0 of byte 0 takes the highest degree, and later bits go down from there.
        for (int j = 0; j < 8; ++j) msg[size_t(BCH::kMessageDegree - 8 * i - j)] = (d[size_t(i)] >> j) & 1;
    }
    std::vector<int> parity(240);
    // The encoder clears the low 240 coefficients in the caller's own array, so msg is changed by
    // the call.
    Bch().encode(msg.data(), parity.data());
    for (int k = 0; k < 240; ++k) ASSERT_EQ(msg[size_t(k)], 0);
    uint8_t ecc[30];
    CalBootRomEcc(d.data(), ecc);
    for (int i = 0; i < 30; ++i) {
        // Coefficient 0 sits in bit 7 of byte 0, the reverse of the message's bit order within a
        // byte.
        for (int j = 0; j < 8; ++j)
            ASSERT_EQ((ecc[i] >> j) & 1, parity[size_t(8 * i + 7 - j)]) << i << "." << j;
    }
}

// An inverted or offset parity would fail here, since the constant cancels on one side only.
TEST(BootRomBch, ParityIsLinear)
{
    const std::vector<uint8_t> a = Random(2080, 1), b = Random(2080, 2);
    std::vector<uint8_t> x(2080);
    for (size_t i = 0; i < x.size(); ++i) x[i] = uint8_t(a[i] ^ b[i]);
    uint8_t pa[30], pb[30], px[30];
    CalBootRomEcc(a.data(), pa);
    CalBootRomEcc(b.data(), pb);
    CalBootRomEcc(x.data(), px);
    for (int k = 0; k < 30; ++k) EXPECT_EQ(px[k], uint8_t(pa[k] ^ pb[k]));
}

}  // namespace
