// Hamming line/column parity encoders: pair structure of single-bit changes, linearity, fixed
// bits, and the generic fold against a direct per-bit computation.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "EccTestUtil.h"
#include "ecc/ECC_Monahans.h"
#include "ecc/EccHamming.h"
#include "ecc/EccMtk.h"
#include "ecc/HammingParity.h"

namespace {

using ecc_test::BitDistance;
using ecc_test::Random;

std::vector<uint8_t> Gen3(const std::vector<uint8_t>& d)
{
    EccGen3(d.data(), false);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
std::vector<uint8_t> Ecc512(const std::vector<uint8_t>& d)
{
    make_ecc_512(d.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

// For every data bit of a sector: a flip changes exactly one bit of each of the 12 parity pairs
// (bits 2k+1 and 2k of the 24-bit code).
TEST(Hamming512, EverySingleBitFlipChangesOneBitOfEachPair)
{
    const std::vector<uint8_t> base = Random(512, 7);
    for (auto* enc : {&Gen3, &Ecc512}) {
        const std::vector<uint8_t> c0 = enc(base);
        for (size_t bit = 0; bit < 512 * 8; ++bit) {
            std::vector<uint8_t> d = base;
            d[bit / 8] ^= uint8_t(1u << (bit % 8));
            const std::vector<uint8_t> c1 = enc(d);
            const uint32_t diff =
                uint32_t(c0[0] ^ c1[0]) | uint32_t(c0[1] ^ c1[1]) << 8 | uint32_t(c0[2] ^ c1[2]) << 16;
            for (unsigned pair = 0; pair < 12; ++pair) {
                const uint32_t two = (diff >> (2 * pair)) & 3u;
                ASSERT_TRUE(two == 1u || two == 2u) << "bit " << bit << " pair " << pair;
            }
        }
    }
}

TEST(Hamming512, InversionComplementsAndEccGenSIsTheInvertedCodeWithoutTouchingEccGen)
{
    const std::vector<uint8_t> d = Random(512, 11);
    EccGen3(d.data(), false);
    const std::vector<uint8_t> plain(ecc_gen, ecc_gen + 3);
    EccGen3(d.data(), true);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ecc_gen[k], uint8_t(~plain[k]));

    const uint8_t sentinel[3] = {0x12, 0x34, 0x56};
    std::memcpy(ecc_gen, sentinel, 3);
    uint8_t out[3];
    EccGen_S(d.data(), out);
    EXPECT_EQ(std::memcmp(ecc_gen, sentinel, 3), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], uint8_t(~plain[k]));

    uint8_t into[3];
    EccGen3Into(d.data(), false, into);
    EXPECT_EQ(std::memcmp(into, plain.data(), 3), 0);
    EXPECT_EQ(std::memcmp(ecc_gen, sentinel, 3), 0);
}

// The uninverted codes are linear: code(A ^ B) = code(A) ^ code(B).
TEST(HammingCodes, AreLinear)
{
    const std::vector<uint8_t> a = Random(512, 3), b = Random(512, 5);
    std::vector<uint8_t> x(512);
    for (size_t i = 0; i < 512; ++i) x[i] = uint8_t(a[i] ^ b[i]);
    auto check = [&](const char* name, auto enc, size_t n) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> ca(n), cb(n), cx(n);
        enc(a.data(), ca.data());
        enc(b.data(), cb.data());
        enc(x.data(), cx.data());
        for (size_t k = 0; k < n; ++k) EXPECT_EQ(cx[k], uint8_t(ca[k] ^ cb[k])) << k;
    };
    check(
        "EccGen3", [](const uint8_t* d, uint8_t* o) { EccGen3Into(d, false, o); }, 3);
    check(
        "make_ecc_512", [](const uint8_t* d, uint8_t* o) { make_ecc_512_Into(d, o); }, 3);
    check(
        "Monahans1", [](const uint8_t* d, uint8_t* o) { ECC_Monahans_6BYTE(d, o, 1); }, 6);
    check(
        "Monahans2", [](const uint8_t* d, uint8_t* o) { ECC_Monahans_6BYTE(d, o, 2); }, 6);
    check(
        "GetECCVal", [](const uint8_t* d, uint8_t* o) { GetECCVal(d, o); }, 4);
}

TEST(Monahans, SingleBitFlipChangesElevenBitsAllInTheCodeOfItsPositionParity)
{
    const std::vector<uint8_t> base = Random(512, 9);
    for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
        uint8_t c0[6];
        ECC_Monahans_6BYTE(base.data(), c0, mode);
        for (size_t bit = 0; bit < 512 * 8; ++bit) {
            std::vector<uint8_t> d = base;
            d[bit / 8] ^= uint8_t(1u << (bit % 8));
            uint8_t c1[6];
            ECC_Monahans_6BYTE(d.data(), c1, mode);
            ASSERT_EQ(BitDistance(c0, c1, 6), 11) << "mode " << int(mode) << " bit " << bit;
            // Bit p of the bus word: byte 2w holds p 0-7 in mode 1 and p 8-15 in mode 2.
            const unsigned p = (bit % 8) + (((bit / 8) % 2 == 1) == (mode == 1) ? 8 : 0);
            // Code O sits in the odd bits of the 48-bit code, code E in the even ones.
            uint64_t diff = 0;
            for (int k = 0; k < 6; ++k) diff |= uint64_t(c0[k] ^ c1[k]) << (8 * k);
            const uint64_t other = (p & 1) ? 0x555555555555ull : 0xAAAAAAAAAAAAull;
            ASSERT_EQ(diff & other, 0u) << "mode " << int(mode) << " bit " << bit;
            ASSERT_EQ(c1[5] & 0xF0, 0);
        }
    }
}

TEST(Monahans, ModesAgreeWhenEveryWordHasTwoEqualBytes)
{
    std::vector<uint8_t> d = Random(512, 13);
    for (size_t i = 0; i < 512; i += 2) d[i + 1] = d[i];
    uint8_t c1[6], c2[6];
    ECC_Monahans_6BYTE(d.data(), c1, 1);
    ECC_Monahans_6BYTE(d.data(), c2, 2);
    EXPECT_EQ(ecc_test::Hex(c1, 6), ecc_test::Hex(c2, 6));
    // ... and differ on a block that is not symmetric.
    const std::vector<uint8_t> r = Random(512, 13);
    ECC_Monahans_6BYTE(r.data(), c1, 1);
    ECC_Monahans_6BYTE(r.data(), c2, 2);
    EXPECT_NE(ecc_test::Hex(c1, 6), ecc_test::Hex(c2, 6));
}

// One flipped data bit changes exactly one bit of every (i, j) pair of the MTK codes, and in the tag
// code also NOT ALL; the fixed bits never move.
TEST(Mtk, SingleBitFlipChangesOneBitPerPair)
{
    struct Case {
        const char* name;
        size_t size;
        size_t code_bytes;
        void (*enc)(const uint8_t*, uint8_t*);
        int changed;     // bits changed by one flip
        uint32_t fixed;  // code bits (little-endian over the bytes) that never change
    };
    const Case cases[] = {
        {"GetECCVal", 512, 4, [](const uint8_t* d, uint8_t* o) { GetECCVal(d, o); }, 12, 0xF000F000u},
        {"make_ecc_256_ECC2", 256, 3, [](const uint8_t* d, uint8_t* o) { make_ecc_256_ECC2(o, d); }, 11,
         0x000880u},
        {"make_ecc_8_ECC2", 8, 2, [](const uint8_t* d, uint8_t* o) { make_ecc_8_ECC2(o, d); }, 7, 0xC080u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> base = Random(c.size, 17);
        uint8_t c0[4] = {};
        c.enc(base.data(), c0);
        for (size_t bit = 0; bit < c.size * 8; ++bit) {
            std::vector<uint8_t> d = base;
            d[bit / 8] ^= uint8_t(1u << (bit % 8));
            uint8_t c1[4] = {};
            c.enc(d.data(), c1);
            uint32_t diff = 0;
            for (size_t k = 0; k < c.code_bytes; ++k) diff |= uint32_t(c0[k] ^ c1[k]) << (8 * k);
            ASSERT_EQ(std::popcount(diff), c.changed) << "bit " << bit;
            ASSERT_EQ(diff & c.fixed, 0u) << "bit " << bit;
        }
    }
    // The tag code's bit 6 of byte 1 is always 1, bit 7 of both bytes always 0.
    uint8_t t[2];
    const std::vector<uint8_t> tag = Random(8, 19);
    make_ecc_8_ECC2(t, tag.data());
    EXPECT_EQ(t[1] & 0xC0, 0x40);
    EXPECT_EQ(t[0] & 0x80, 0);
}

TEST(Yaffs, StreamSplitAndFixedBytes)
{
    std::vector<uint8_t> w(512, 0);
    w[1] = 0x80;  // word 0 = 0x8000: bit 15 -> odd stream bit 7
    w[2] = 0x01;  // word 1 = 0x0001: bit 0 -> even stream bit 0
    std::vector<uint8_t> odd(256), even(256);
    stream_split(w.data(), odd.data(), even.data());
    EXPECT_EQ(odd[0], 0x80);
    EXPECT_EQ(even[0], 0x00);
    EXPECT_EQ(odd[1], 0x00);
    EXPECT_EQ(even[1], 0x01);

    for (uint32_t seed = 1; seed < 40; ++seed) {
        const std::vector<uint8_t> d = Random(512, seed);
        uint8_t out[16];
        EccGen_IMI6B(d.data(), out);
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15}) ASSERT_EQ(out[k], 0xFF);
        ASSERT_EQ(out[12] & 0xF0, 0);
    }
}

// The fold with lanes and position predicates against a direct per-bit computation, on blocks of
// power-of-two and other word counts and both load orders.
TEST(ParityFold, PairsMatchDirectComputation)
{
    for (size_t words : {size_t(1), size_t(2), size_t(3), size_t(64), size_t(100), size_t(128)}) {
        for (ecc::WordLoad load : {ecc::WordLoad::BigEndian, ecc::WordLoad::LittleEndian}) {
            const std::vector<uint8_t> d = Random(words * 4, uint32_t(words) * 31 + 1);
            const ecc::ParityFold f = ecc::FoldWords(d.data(), words, load);
            auto word = [&](size_t w) {
                const uint8_t* p = &d[4 * w];
                return load == ecc::WordLoad::BigEndian
                           ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                           : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            };
            const uint32_t lane = 0x5A5AA5A5u;
            for (unsigned k = 0; k < 8; ++k) {
                uint8_t one = 0, zero = 0;
                for (size_t w = 0; w < words; ++w) {
                    const uint8_t p = ecc::Parity32(word(w) & lane);
                    if ((w >> k) & 1) {
                        one ^= p;
                    } else {
                        zero ^= p;
                    }
                }
                const ecc::PairParity pp = ecc::Pair(f, ecc::AddressBit::Index(k), lane);
                ASSERT_EQ(pp.one, one) << words << " words, index bit " << k;
                ASSERT_EQ(pp.zero, zero) << words << " words, index bit " << k;
            }
            for (unsigned k = 0; k < 5; ++k) {
                uint8_t one = 0, zero = 0;
                for (size_t w = 0; w < words; ++w) {
                    one ^= ecc::Parity32(word(w) & lane & ecc::PositionBitMask(k));
                    zero ^= ecc::Parity32(word(w) & lane & ~ecc::PositionBitMask(k));
                }
                const ecc::PairParity pp = ecc::Pair(f, ecc::PositionBit(k), lane);
                ASSERT_EQ(pp.one, one);
                ASSERT_EQ(pp.zero, zero);
            }
        }
    }
}

}  // namespace
