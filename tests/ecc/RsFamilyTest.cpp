// Reed-Solomon spare codes: reference table, worked examples, generators and field tables, and the
// defining property of every codeword (zero at the generator's roots).
#include <gtest/gtest.h>

#include "VectorTable.h"
#include "ecc/EccNfcRs.h"
#include "ecc/EccRsSpare.h"
#include "ecc/ReedSolomon.h"

using namespace ecc_test;

namespace {

const Vector kRs[] = {
#include "VectorsRs.inc"
};

const std::map<std::string, Encoder>& Encoders()
{
    static const std::map<std::string, Encoder> m = {
        {"calc_ecc",
         [](const Bytes& in) {
             Bytes sector = Cat(in, Fill(9, 0xEE));
             EXPECT_EQ(calc_ecc(sector.data(), sector.data() + 512), 0);
             EXPECT_TRUE(std::equal(in.begin(), in.end(), sector.begin())) << "covered bytes unchanged";
             return Bytes(sector.begin() + 519, sector.end());
         }},
        {"mixed_mpf::SectorParity",
         [](const Bytes& in) {
             Bytes out(10, 0xEE);
             mixed_mpf::SectorParity(in.data(), out.data());
             return out;
         }},
        {"rba_lge14::Calculate_ECC",
         [](const Bytes& in) {
             Bytes s = in;
             rba_lge14::Calculate_ECC(s.data(), s.data() + 512);
             EXPECT_TRUE(std::equal(s.begin(), s.begin() + 518, in.begin())) << "covered bytes unchanged";
             return Bytes(s.begin() + 518, s.end());
         }},
        {"pantech::shm_gen_ecc520",
         [](const Bytes& in) {
             Bytes out(528, 0xEE);
             pantech::shm_gen_ecc520(in.data(), out.data());
             return out;
         }},
    };
    return m;
}

Bytes Sector528(const Bytes& data512, const Bytes& spare16)
{
    return Cat(data512, spare16);
}

// c(x) = sum of symbols[i] x^(len - 1 - i), evaluated at alpha^e.
uint32_t Evaluate(const ecc::GaloisField& gf, const std::vector<uint32_t>& symbols, uint32_t e)
{
    const uint32_t a = gf.Exp(e % gf.N());
    uint32_t v = 0;
    for (uint32_t s : symbols) v = gf.Mul(v, a) ^ s;
    return v;
}

uint32_t Reverse(uint32_t v, unsigned width)
{
    uint32_t r = 0;
    for (unsigned k = 0; k < width; ++k) r |= ((v >> k) & 1u) << (width - 1 - k);
    return r;
}

}  // namespace

TEST(RsFamily, EveryCodeMatchesItsReferenceTable)
{
    CheckTable(kRs, std::size(kRs), Encoders(), kSpareCodeSeed);
}

TEST(RsFamily, WorkedExamplesOfTheFormats)
{
    const auto& e = Encoders();
    auto run = [&e](const char* code, Bytes in) { return [&e, code, in] { return e.at(code)(in); }; };
    const Bytes ff512 = Fill(512, 0xFF);
    Bytes bad5 = Cat(ff512, Cat(Text("Bbt0"), FromHex("01 FF FF")));
    bad5[1] = 0xF3;
    CheckExamples({
        {"NFC code of 519 x 0xFF", run("calc_ecc", Fill(519, 0xFF)), "FF FF FF FF FF FF FF FF FF"},
        {"NFC code of a Bbt0 sector", run("calc_ecc", Cat(ff512, Cat(Text("Bbt0"), FromHex("01 FF FF")))),
         "C8 7C A1 AC F5 D9 62 B7 EB"},
        {"NFC code of a 1tbB sector", run("calc_ecc", Cat(ff512, Cat(Text("1tbB"), FromHex("01 FF FF")))),
         "C8 2B 8B C6 30 9A EB 9B 35"},
        {"NFC code with block 5 bad", run("calc_ecc", bad5), "C3 E2 DF 9D 10 65 D1 FD FB"},
        {"NFC code of 519 zeros", run("calc_ecc", Fill(519, 0)), "0F BD B0 78 C0 40 41 B5 28"},
        {"mixed-style table sector without bad blocks", run("mixed_mpf::SectorParity", ff512),
         "3F 27 56 F5 29 D8 61 D9 9D 14"},
        {"RBA filler sector", run("rba_lge14::Calculate_ECC", Sector528(Fill(512, 0), Fill(16, 0xFF))),
         "83 5D 1B FB F9 E3 C5 0A D1 CA"},
        {"RBA sector of 0xFF", run("rba_lge14::Calculate_ECC", Sector528(ff512, Fill(16, 0xFF))),
         "56 05 C9 71 3F 71 03 6B 1D 14"},
    });
    // System-block sectors: parity of 520 zeros and of 520 x 0xFF, and the reversed 4-byte groups.
    Bytes out(528);
    pantech::shm_gen_ecc520(Fill(528, 0).data(), out.data());
    EXPECT_EQ(Hex(out.data() + 520, 8), "00 00 00 00 00 00 00 00");
    pantech::shm_gen_ecc520(Fill(528, 0xFF).data(), out.data());
    EXPECT_EQ(Hex(out.data() + 520, 8), "0A DD C5 F4 61 41 F2 CB");
    Bytes oknf = Cat(Text("OKNFS_SYS_FAT_100S"), Fill(510, 0xFF));
    pantech::shm_gen_ecc520(oknf.data(), out.data());
    EXPECT_EQ(Hex(out.data(), 4), "46 4E 4B 4F");
}

TEST(RsFamily, NfcCodeIgnoresTheByteAfterTheCoveredOnes)
{
    Bytes a = Cat(SparePattern("random", 519), Fill(9, 0x00)), b = a;
    b[519] = 0xFF;
    calc_ecc(a.data(), a.data() + 512);
    calc_ecc(b.data(), b.data() + 512);
    EXPECT_EQ(Hex(a), Hex(b));
}

TEST(RsFamily, NfcTablesAndPacking)
{
    const uint32_t antilog[16] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 17, 34, 68, 136, 272, 49, 98};
    const uint32_t log[16] = {0, 511, 1, 130, 2, 260, 131, 290, 3, 420, 261, 235, 132, 213, 291, 390};
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(dec2gf[i], antilog[i]) << i;
        EXPECT_EQ(gf2dec[i], log[i]) << i;
    }
    EXPECT_EQ(dec2gf[511], 1u);
    for (unsigned x = 1; x < 512; ++x) EXPECT_EQ(dec2gf[gf2dec[x] % 511], x) << x;
    // Generator g0 .. g7 as field elements.
    const uint32_t g[8] = {197, 162, 381, 3, 158, 314, 429, 510};
    for (unsigned j = 0; j < 8; ++j) EXPECT_EQ(dec2gf[kNfcRsGeneratorLog[j]], g[j]) << j;

    // calc_spare packs b[7] .. b[0] exactly as calc_ecc does; with a non-zero flag it writes nothing.
    const uint32_t parity[8] = {0x1FF, 0x000, 0x155, 0x0AA, 0x123, 0x0F0, 0x00F, 0x100};
    Bytes sector = Fill(528, 0x5A);
    ASSERT_EQ(calc_spare(4, parity, sector.data()), 0);
    // Stream of b7 = 0x100, b6 = 0x00F, ... least significant bit first, inverted.
    uint64_t lo = 0;
    unsigned bits = 0;
    Bytes expect;
    for (int j = 7; j >= 0; --j) {
        lo |= uint64_t(parity[j]) << bits;
        bits += 9;
        while (bits >= 8) {
            expect.push_back(uint8_t(~lo));
            lo >>= 8;
            bits -= 8;
        }
    }
    EXPECT_EQ(Hex(sector.data() + 519, 9), Hex(expect));
    EXPECT_EQ(sector[518], 0x5A);
    Bytes untouched = Fill(528, 0x5A);
    EXPECT_EQ(calc_spare(char(1), 4, parity, untouched.data()), 0);
    EXPECT_EQ(Hex(untouched), Hex(Fill(528, 0x5A)));
    EXPECT_EQ(calc_spare(char(0), 4, parity, untouched.data()), 0);
    EXPECT_EQ(Hex(untouched.data() + 519, 9), Hex(expect));
}

TEST(RsFamily, Gf10GeneratorsAndField)
{
    const mixed_mpf::BinaryGaloisField field(10);
    EXPECT_EQ(field.Polynomial(), 0x409u);
    EXPECT_EQ(field.Size(), 1024u);
    EXPECT_EQ(field.Log(1), 1023) << "log entry 1 ends as size - 1";
    EXPECT_EQ(field.Log(0), 1) << "log entry 0 holds 1";
    EXPECT_EQ(field.Antilog(10), 0x009u) << "x^10 = x^3 + 1";
    EXPECT_EQ(field.Element(1000), 1000);
    EXPECT_EQ(field.AlphaFromIndex(1023), 1u);
    EXPECT_EQ(mixed_mpf::BinaryGaloisField::Order(0), 0u);
    EXPECT_EQ(mixed_mpf::BinaryGaloisField::Order(1), 0u);
    EXPECT_EQ(mixed_mpf::BinaryGaloisField::Order(0x409), 10u);
    const ecc::GaloisField gf(10, 0x409);
    for (uint32_t a : {0u, 1u, 2u, 0x3FFu, 0x155u})
        for (uint32_t b : {0u, 1u, 0x200u, 0x2AAu})
            EXPECT_EQ(field.Multiply(a, b), gf.Mul(a, b)) << a << "*" << b;

    uint32_t g[9];
    mixed_mpf::GeneratorPolynomial(field, g);
    for (unsigned k = 0; k < 9; ++k) EXPECT_EQ(g[k], rba_lge14::gx[k]) << k;
    const uint32_t mixed[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    for (unsigned k = 0; k < 9; ++k) EXPECT_EQ(g[k], mixed[k]) << k;

    const ecc::ReedSolomon rs6(10, 0x409, 6, 0);
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(rs6.Generator()[k], gf.Exp(pantech::kGeneratorLog[k])) << k;
}

// Every codeword is zero at the roots of its generator: a check that does not use the encoders'
// own division.
TEST(RsFamily, CodewordsVanishAtTheRoots)
{
    const ecc::GaloisField gf10(10, 0x409), gf9(9, 0x211);
    for (const char* p : {"random", "count", "first01", "last80"}) {
        // Mixed-style sector: 512 byte symbols, then P7 .. P0 from the little-endian 80-bit number.
        const Bytes s = SparePattern(p, 512);
        uint8_t par[10];
        mixed_mpf::SectorParity(s.data(), par);
        std::vector<uint32_t> c(s.begin(), s.end());
        for (int k = 7; k >= 0; --k) {
            uint32_t v = 0;
            for (unsigned b = 0; b < 10; ++b) {
                const unsigned bit = 10 * unsigned(k) + b;
                v |= uint32_t((par[bit / 8] >> (bit % 8)) & 1u) << b;
            }
            c.push_back(v);
        }
        for (uint32_t e = 1; e <= 8; ++e) EXPECT_EQ(Evaluate(gf10, c, e), 0u) << p << " alpha^" << e;

        // System-block sector: bit-reversed byte symbols times 4, then the bit-reversed parity symbols.
        const Bytes w = SparePattern(p, 528);
        Bytes coded(528);
        pantech::ecc_gen_ecc(w.data(), coded.data());
        std::vector<uint32_t> d;
        for (unsigned i = 0; i < 520; ++i) d.push_back(Reverse(coded[i], 8) << 2);
        uint64_t v = 0;
        for (unsigned i = 0; i < 8; ++i) v = v << 8 | coded[520 + i];
        for (int k = 5; k >= 0; --k) d.push_back(Reverse(uint32_t(v >> (10 * k)) & 0x3FF, 10));
        for (uint32_t e = 0; e <= 5; ++e) EXPECT_EQ(Evaluate(gf10, d, e), 0u) << p << " alpha^" << e;

        // NFC sector: the inverted bit stream of the data and of the code bytes, 9-bit symbols.
        Bytes sec = Cat(SparePattern(p, 519), Fill(9, 0));
        calc_ecc(sec.data(), sec.data() + 512);
        std::vector<uint32_t> n;
        auto bit = [&sec](unsigned k) { return unsigned(~sec[k / 8] >> (k % 8)) & 1u; };
        for (unsigned m = 0; m < 462; ++m) {
            uint32_t sym = 0;
            for (unsigned b = 0; b < 9 && 9 * m + b < 4152; ++b) sym |= bit(9 * m + b) << b;
            n.push_back(sym);
        }
        for (int j = 7; j >= 0; --j) {
            uint32_t sym = 0;
            for (unsigned t = 0; t < 9; ++t) sym |= bit(4152 + 9 * unsigned(7 - j) + t) << t;
            n.push_back(sym);
        }
        for (uint32_t e = 1; e <= 8; ++e) EXPECT_EQ(Evaluate(gf9, n, e), 0u) << p << " alpha^" << e;
    }
}

TEST(RsFamily, SystemBlockCodingWorksInPlace)
{
    const Bytes w = SparePattern("random", 528);
    Bytes a(528), b = w;
    pantech::ecc_gen_ecc(w.data(), a.data());
    pantech::ecc_gen_ecc(b.data(), b.data());
    EXPECT_EQ(Hex(a), Hex(b));
}
