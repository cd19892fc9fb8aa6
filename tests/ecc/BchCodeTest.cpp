// Generic BCH encoder and Galois field: tables against a bit-serial division, every message and
// parity form, prefix bits, generator roots, and the shared GF(2^13) generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EccTestUtil.h"
#include "ecc/Bch13.h"
#include "ecc/BchCode.h"
#include "ecc/BootRomBch.h"
#include "ecc/GaloisField.h"

namespace {

using ecc::BchCode;
using ecc::BitOrder;
using ecc::GaloisField;
using ecc::MessageForm;
using ecc::ParityByteOrder;
using ecc::ParityForm;
using ecc::ParitySequence;
using ecc_test::Random;

TEST(GaloisField, DefaultPolynomialsArePrimitiveAndArithmeticIsConsistent)
{
    for (unsigned m = GaloisField::kMinM; m <= GaloisField::kMaxM; ++m) {
        SCOPED_TRACE(m);
        const GaloisField gf(m);
        ASSERT_EQ(gf.N(), (1u << m) - 1);
        EXPECT_EQ(gf.Log(0), gf.N());
        EXPECT_EQ(gf.Exp(gf.N()), 0u);
        EXPECT_EQ(gf.Exp(0), 1u);
        EXPECT_EQ(gf.Exp(m), gf.Polynomial() ^ (1u << m));  // alpha^m = the polynomial's low terms
        for (uint32_t a = 1; a <= gf.N(); a += 1 + gf.N() / 97) {
            EXPECT_EQ(gf.Exp(gf.Log(a)), a);
            EXPECT_EQ(gf.Mul(a, gf.Inv(a)), 1u);
            for (uint32_t b = 1; b <= gf.N(); b += 1 + gf.N() / 13) {
                EXPECT_EQ(gf.Div(gf.Mul(a, b), b), a);
                EXPECT_EQ(gf.Exp(gf.ExpAdd(gf.Log(a), gf.Log(b))), a ^ b);
                EXPECT_EQ(gf.Exp(gf.ExpMul(gf.Log(a), gf.Log(b))), gf.Mul(a, b));
            }
        }
        EXPECT_EQ(gf.ExpMul(gf.N(), 5), gf.N());
    }
    EXPECT_EQ(GaloisField::DefaultPolynomial(13), 0x201Bu);
    EXPECT_EQ(GaloisField::DefaultPolynomial(15), 0x8003u);
    EXPECT_EQ(GaloisField(13).CyclotomicCoset(1).size(), 13u);
}

// Message bits in feeding order for a form, the way the form's documentation states it.
std::vector<uint8_t> FormBits(const std::vector<uint8_t>& d, const MessageForm& f)
{
    std::vector<uint8_t> bits;
    for (size_t k = 0; k < d.size(); ++k) {
        const size_t idx = (f.swap16 && (k ^ 1) < d.size()) ? (k ^ 1) : k;
        for (int t = 0; t < 8; ++t) {
            const int bit = f.bit_order == BitOrder::MsbFirst ? 7 - t : t;
            bits.push_back(uint8_t(((d[idx] >> bit) & 1) ^ (f.invert ? 1 : 0)));
        }
    }
    return bits;
}

// Parity bytes of remainder rem (rem[k] = R_k) in a parity form, the way the documentation states it.
std::vector<uint8_t> FormParity(const std::vector<uint8_t>& rem, const ParityForm& f)
{
    const size_t r = rem.size(), nb = (r + 7) / 8;
    std::vector<uint8_t> out(nb, 0);
    for (size_t s = 0; s < r; ++s) {
        const size_t k = f.sequence == ParitySequence::HighFirst ? r - 1 - s : s;
        const uint8_t v = uint8_t(rem[k] ^ (f.invert ? 1 : 0));
        const unsigned bit = f.packing == BitOrder::MsbFirst ? 7 - s % 8 : s % 8;
        out[s / 8] = uint8_t(out[s / 8] | v << bit);
    }
    std::vector<uint8_t> res(nb);
    for (size_t i = 0; i < nb; ++i) {
        switch (f.byte_order) {
            case ParityByteOrder::AsPacked:
                res[i] = out[i];
                break;
            case ParityByteOrder::Reversed:
                res[i] = out[nb - 1 - i];
                break;
            case ParityByteOrder::Swap16:
                res[i] = out[(i ^ 1) < nb ? (i ^ 1) : i];
                break;
        }
    }
    return res;
}

struct CodeCase {
    unsigned m, t;
};

TEST(BchCode, TableEncoderEqualsBitSerialDivisionInEveryForm)
{
    // Parity sizes with and without whole bytes and words: r = 14, 104, 15, 40, 240, 336 (beyond
    // the unrolled register widths) and 3.
    const CodeCase codes[] = {{4, 4}, {13, 8}, {5, 3}, {10, 4}, {15, 16}, {14, 24}, {3, 1}};
    for (const CodeCase& cc : codes) {
        const BchCode code(cc.m, cc.t);
        SCOPED_TRACE(::testing::Message() << "m=" << cc.m << " t=" << cc.t << " r=" << code.ParityBits());
        const size_t max_bytes = std::min<size_t>(code.MaxMessageBits() / 8, 530);
        for (size_t len : {size_t(0), size_t(1), size_t(3), size_t(5), size_t(8), size_t(31), max_bytes}) {
            if (len > max_bytes) continue;
            const std::vector<uint8_t> d = Random(len, uint32_t(len * 7 + cc.m));
            for (int fm = 0; fm < 8; ++fm) {
                MessageForm mf;
                mf.bit_order = (fm & 1) ? BitOrder::LsbFirst : BitOrder::MsbFirst;
                mf.invert = (fm & 2) != 0;
                mf.swap16 = (fm & 4) != 0;
                const std::vector<uint8_t> rem = ecc_test::SerialRemainder(code.Generator(), FormBits(d, mf));
                BchCode::State s;
                code.Reset(s);
                code.Update(s, d.data(), d.size(), mf);
                for (unsigned k = 0; k < code.ParityBits(); ++k) ASSERT_EQ(code.ParityBit(s, k), rem[k] != 0);
                for (int fp = 0; fp < 24; ++fp) {
                    ParityForm pf;
                    pf.sequence = (fp & 1) ? ParitySequence::LowFirst : ParitySequence::HighFirst;
                    pf.packing = (fp & 2) ? BitOrder::LsbFirst : BitOrder::MsbFirst;
                    pf.invert = (fp & 4) != 0;
                    pf.byte_order = ParityByteOrder(fp / 8);
                    std::vector<uint8_t> out(code.ParityBytes(), 0xA5);
                    code.Parity(s, out.data(), pf);
                    ASSERT_EQ(ecc_test::Hex(out), ecc_test::Hex(FormParity(rem, pf)))
                        << "len " << len << " message form " << fm << " parity form " << fp;
                    std::vector<uint8_t> once(code.ParityBytes(), 0x5A);
                    code.Encode(d.data(), d.size(), once.data(), mf, pf);
                    ASSERT_EQ(ecc_test::Hex(once), ecc_test::Hex(out)) << "Encode, len " << len;
                }
            }
        }
    }
}

TEST(BchCode, SplitUpdatesPrefixBitsAndBitStreams)
{
    const BchCode code(13, 8);
    const std::vector<uint8_t> d = Random(523, 77);
    // Any split of the message into calls gives the same parity.
    uint8_t whole[13], split[13];
    code.Encode(d.data(), d.size(), whole);
    for (size_t cut : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(255), size_t(522)}) {
        BchCode::State s;
        code.Reset(s);
        code.Update(s, d.data(), cut);
        code.Update(s, d.data() + cut, d.size() - cut);
        code.Parity(s, split);
        EXPECT_EQ(ecc_test::Hex(split, 13), ecc_test::Hex(whole, 13)) << cut;
    }
    // Prefix bits, then a stream of 8 * 20 + 5 bits.
    for (const MessageForm mf :
         {MessageForm{}, MessageForm{BitOrder::LsbFirst, true, false},
          MessageForm{BitOrder::MsbFirst, false, true}, MessageForm{BitOrder::LsbFirst, false, true}}) {
        for (size_t nbits : {size_t(165), size_t(173), size_t(160), size_t(7)}) {
            std::vector<uint8_t> bits = {1, 0, 1, 1, 0, 0, 1};  // prefix 0x59 in 7 bits
            const std::vector<uint8_t> all =
                FormBits(std::vector<uint8_t>(d.begin(), d.begin() + long((nbits + 7) / 8)), mf);
            bits.insert(bits.end(), all.begin(), all.begin() + long(nbits));
            BchCode::State s;
            code.Reset(s);
            code.UpdateBits(s, 0x59, 7);
            code.UpdateBitStream(s, d.data(), nbits, mf);
            const std::vector<uint8_t> rem = ecc_test::SerialRemainder(code.Generator(), bits);
            for (unsigned k = 0; k < code.ParityBits(); ++k)
                ASSERT_EQ(code.ParityBit(s, k), rem[k] != 0) << nbits << " bits, R" << k;
        }
    }
}

// Codewords M(x) x^r + R(x) vanish at alpha^1 .. alpha^2t: the generator has the roots of the code.
TEST(BchCode, CodewordsHaveTheDesignedRoots)
{
    for (const CodeCase cc : {CodeCase{13, 8}, CodeCase{15, 16}, CodeCase{6, 5}}) {
        const GaloisField gf(cc.m);
        const BchCode code(gf, cc.t);
        SCOPED_TRACE(::testing::Message() << "m=" << cc.m << " t=" << cc.t);
        const std::vector<uint8_t> d = Random(40, 5);
        const std::vector<uint8_t> msg = FormBits(d, {});
        BchCode::State s;
        code.Reset(s);
        code.Update(s, d.data(), d.size());
        // Coefficients of the codeword, index = power.
        const size_t r = code.ParityBits();
        std::vector<uint8_t> cw(r + msg.size(), 0);
        for (size_t k = 0; k < r; ++k) cw[k] = code.ParityBit(s, unsigned(k));
        for (size_t i = 0; i < msg.size(); ++i) cw[r + msg.size() - 1 - i] = msg[i];
        for (uint32_t z = 1; z <= 2 * cc.t; ++z) {
            uint32_t acc = 0;
            for (size_t k = 0; k < cw.size(); ++k) {
                if (cw[k]) acc ^= gf.Exp(uint32_t((uint64_t(k) * z) % gf.N()));
            }
            EXPECT_EQ(acc, 0u) << "alpha^" << z;
        }
    }
}

TEST(BchCode, GeneratorsOfTheLibraryCodesAgree)
{
    const BchCode c13(13, 8);
    EXPECT_EQ(c13.ParityBits(), 104u);
    EXPECT_EQ(c13.Generator(), BchCode::GeneratorFromText(kBch13Generator));
    EXPECT_EQ(Bch13Code().Generator(), c13.Generator());

    const BchCode c15(15, 16, 0x8003);
    EXPECT_EQ(c15.ParityBits(), 240u);
    const BCH bch;
    EXPECT_EQ(std::vector<uint8_t>(bch.generator(), bch.generator() + 241), c15.Generator());
}

TEST(BchCode, ExplicitGeneratorInCallerStorage)
{
    const std::vector<uint8_t> gen = BchCode::GeneratorFromText(kBch13Generator);
    std::vector<uint32_t> storage(BchCode::TableWords(104) + 3, 0xDEADBEEFu);
    const BchCode code(gen, 8191, std::span<uint32_t>(storage.data(), storage.size() - 3));
    EXPECT_EQ(code.MaxMessageBits(), 8191u - 104u);
    for (size_t k = storage.size() - 3; k < storage.size(); ++k) EXPECT_EQ(storage[k], 0xDEADBEEFu);
    const std::vector<uint8_t> d = Random(512, 1);
    uint8_t a[13], b[13];
    code.Encode(d.data(), d.size(), a);
    Bch13Code().Encode(d.data(), d.size(), b);
    EXPECT_EQ(ecc_test::Hex(a, 13), ecc_test::Hex(b, 13));
    EXPECT_EQ(BchCode(gen).MaxMessageBits(), 0xFFFFFFFFu);
}

}  // namespace
