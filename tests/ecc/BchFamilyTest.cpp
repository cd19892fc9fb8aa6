// Binary BCH spare codes: reference table, worked examples, documented generators, and the
// 512-byte sector encoder's record, table and helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "VectorTable.h"
#include "ecc/Bch13.h"
#include "ecc/BchSector512.h"
#include "ecc/EccBch4.h"
#include "ecc/EccImx28Boot.h"

using namespace ecc_test;

namespace {

// Pins a group of BCH encoders to reference vectors, worked byte strings and the algebra of their
// codes. Small adapters give the encoders one shape, message bytes in and code bytes out, and a
// map files them under string names; the reference table and the worked examples both run through
// that map, while the later tests call encoders directly. The adapters with a separate output
// buffer prefill it with 0xEE, so a byte an encoder leaves unwritten shows up as a mismatch. For
// the sector encoder the parameter record has to be filled by initialize_BCH before it can encode.
const Vector kBch[] = {
#include "VectorsBch.inc"
};

// The encoder yields two 32-bit words, which are laid out low byte first to form the 8-byte field.
// The length comes from the message, so the same adapter serves both the 528 and the 520 entry.
Bytes IceraField(const Bytes& in)
{
    uint32_t s[2];
    icera::CalculateParity(in.data(), uint32_t(in.size()), s);
    return Cat(LE32(s[0]), LE32(s[1]));
}

// The encode call takes no length, so the message must hold the 512 bytes that the parameter
// record describes. The result is 13 bytes, the 104 parity bits of a strength-8 code over a 13-bit
// field.
Bytes Bch512(const Bytes& in)
{
    bch512::codeparams cp;
    bch512::decparams dp;
    bch512::initialize_BCH(&cp, &dp);
    Bytes out(13, 0xEE);
    bch512::bch_compute_checks(&cp, in.data(), out.data());
    return out;
}

// The difference n - k is the parity length in bits, 13 per corrected error, and parity_bytes is
// that rounded up. For example 4224 - 4172 = 52 bits need 7 bytes, 4200 - 4096 = 104 need 13, and
// 4256 - 4100 = 156 need 20.
Bytes Bcm(const Bytes& in, int n, int k, int t, int parity_bytes)
{
    Bytes out(size_t(parity_bytes), 0xEE);
    bcm_rsv::CalculateECC(in.data(), out.data(), n, k, t, int(in.size()), parity_bytes);
    return out;
}

const std::map<std::string, Encoder>& Encoders()
{
    // Built once on the first call and then shared by reference. A suffix such as /t8 or /29
    // separates entries that use the same function with other parameters or message lengths.
    static const std::map<std::string, Encoder> m = {
        {"mbbs_bch4::BCH_4bits_m13",
         [](const Bytes& in) {
             // The 52 parity bits fill six and a half of the 8 bytes. The expected codes end in a
             // zero nibble and a zero byte, so the encoder has to write that padding over the 0xEE
             // as well.
             Bytes out(8, 0xEE);
             mbbs_bch4::BCH_4bits_m13(in.data(), out.data(), uint32_t(in.size()), 8);
             return out;
         }},
        {"imx51_2k::ECC_Skip_iMX51_8BYTE",
         [](const Bytes& in) {
             // No length is passed to this encoder; the examples give it 520 bytes, 512 of data
             // and 8 more that the code also covers.
             Bytes out(8, 0xEE);
             imx51_2k::ECC_Skip_iMX51_8BYTE(in.data(), out.data());
             return out;
         }},
        {"icera::CalculateParity/528", IceraField},
        {"icera::CalculateParity/520", IceraField},
        {"icera::Calculate4bitECC",
         [](const Bytes& in) {
             // The encoder writes its fields into the page itself, so it works on a copy and the
             // 64 bytes from offset 2048 are returned.
             Bytes page = in;
             // EXPECT is needed here: a fatal ASSERT returns without a value, which does not
             // compile in a lambda that returns Bytes.
             EXPECT_EQ(icera::Calculate4bitECC(page.data(), 2112, 2048), 0);
             return Bytes(page.begin() + 2048, page.end());
         }},
        {"l5000::CalculateECC",
         [](const Bytes& in) {
             Bytes out(7, 0xEE);
             l5000::CalculateECC(out.data(), in.data(), uint32_t(in.size()));
             return out;
         }},
        {"l5000::CalculateECC/29",
         [](const Bytes& in) {
             Bytes out(7, 0xEE);
             l5000::CalculateECC(out.data(), in.data(), uint32_t(in.size()));
             return out;
         }},
        {"bcm_rsv::CalculateECC", [](const Bytes& in) { return Bcm(in, 4224, 4172, 4, 7); }},
        {"bcm_rsv::CalculateECC/t8", [](const Bytes& in) { return Bcm(in, 4200, 4096, 8, 13); }},
        {"bcm_rsv::CalculateECC/t12", [](const Bytes& in) { return Bcm(in, 4256, 4100, 12, 20); }},
        {"rba_lge25::nand_calculate_ecc_BRCM_bch",
         [](const Bytes& in) {
             Bytes out(7, 0xEE);
             // Here n - k is 4224 - 4168 = 56 = 14 * 4 bits, exactly 7 bytes, and k is exactly the
             // 521 message bytes of the examples (521 * 8 = 4168), so no pad bits are involved.
             rba_lge25::nand_calculate_ecc_BRCM_bch(in.data(), out.data(), 14, 4224, 4168, 4, int(in.size()),
                                                    7);
             return out;
         }},
        {"mtk_v310::make_ecc_512_4bit_v31",
         [](const Bytes& in) {
             // The sector is encoded in place. The untouched input is kept for the comparison
             // below, and the returned tail holds the 8 protected bytes 512-519 followed by the 8
             // bytes that carry the code.
             Bytes s = in;
             mtk_v310::make_ecc_512_4bit_v31(s.data());
             EXPECT_TRUE(std::equal(s.begin(), s.begin() + 520, in.begin())) << "protected bytes unchanged";
             return Bytes(s.begin() + 512, s.end());
         }},
        {"pocketmory::enc_reg",
         [](const Bytes& in) {
             Bytes out(7, 0xEE);
             pocketmory::enc_reg(int(in.size()), in.data(), out.data());
             return out;
         }},
        {"bch_compute_checks", Bch512},
        {"imx28_bbt::BCH_8bits_m13/0",
         [](const Bytes& in) {
             Bytes out(13, 0xEE);
             // With a third argument of 0 the encoder also reads the 10 bytes in front of its data
             // pointer. The message is therefore 522 bytes long and the pointer starts 10 bytes
             // in; a pointer to the start of a buffer would read before it.
             imx28_bbt::BCH_8bits_m13(in.data() + 10, out.data(), 0);
             return out;
         }},
        {"imx28_bbt::BCH_8bits_m13/1",
         [](const Bytes& in) {
             Bytes out(13, 0xEE);
             // A nonzero third argument leaves the preceding bytes out, so the pointer may be the
             // very start of the buffer.
             imx28_bbt::BCH_8bits_m13(in.data(), out.data(), 512);
             return out;
         }},
    };
    return m;
}

// Takes its bytes by value, so shared constants such as z512 stay unchanged when an example alters
// one byte. The index must lie inside the block.
Bytes With(Bytes d, size_t i, uint8_t v)
{
    d[i] = v;
    return d;
}

}  // namespace

TEST(BchFamily, EveryCodeMatchesItsReferenceTable)
{
    CheckTable(kBch, std::size(kBch), Encoders(), kSpareCodeSeed);
}

TEST(BchFamily, WorkedExamplesOfTheFormats)
{
    const auto& e = Encoders();
    // The returned closure holds its own copy of the message, so it can run after the temporary
    // passed in is gone. The map is captured by reference, which stays valid because the map is a
    // function-local static. A misspelt name makes at() throw instead of skipping the example.
    auto run = [&e](const char* code, Bytes in) { return [&e, code, in] { return e.at(code)(in); }; };
    const Bytes ff512 = Fill(512, 0xFF), z512 = Fill(512, 0);
    // Builds a 520-byte message: 512 bytes of 0xFF, a four-character signature, then 01 FF FF FF.
    // The two table pages differ in the signature alone, so their different codes show that bytes
    // 512-515 are covered.
    auto table_page = [](const char* sig) {
        return Cat(Cat(Fill(512, 0xFF), Text(sig)), FromHex("01 FF FF FF"));
    };
    // Zero messages tell bare linear parities, which give zero, from codes that do not: the i.MX51
    // form turns zeros into a nonzero code and all 0xFF into all 0xFF. The L5000 and PocketMory
    // encoders must give the same seven bytes for 512 x 0xFF. Single-bit messages expose a wrong
    // bit order, which uniform fills could hide.
    CheckExamples({
        {"BCH-4 table code of 0xFF", run("mbbs_bch4::BCH_4bits_m13", ff512), "E6 AB A8 AE 6F 98 90 00"},
        {"BCH-4 table code of zeros", run("mbbs_bch4::BCH_4bits_m13", z512), "00 00 00 00 00 00 00 00"},
        {"BCH-4 table code, last byte 0x01", run("mbbs_bch4::BCH_4bits_m13", With(z512, 511, 1)),
         "38 1A 10 BD A2 D8 F0 00"},
        {"i.MX51 code of 0xFF", run("imx51_2k::ECC_Skip_iMX51_8BYTE", Fill(520, 0xFF)),
         "FF FF FF FF FF FF FF FF"},
        {"i.MX51 code of zeros", run("imx51_2k::ECC_Skip_iMX51_8BYTE", Fill(520, 0)),
         "FB 9B 27 E6 89 1E FF CF"},
        {"i.MX51 code, byte 0 = 0x01", run("imx51_2k::ECC_Skip_iMX51_8BYTE", With(Fill(520, 0), 0, 1)),
         "33 3D 5F 81 16 95 FF 7F"},
        {"i.MX51 mirror table page", run("imx51_2k::ECC_Skip_iMX51_8BYTE", table_page("1tbB")),
         "25 50 13 AD 3D 2D FF 4F"},
        {"i.MX51 main table page", run("imx51_2k::ECC_Skip_iMX51_8BYTE", table_page("Bbt0")),
         "53 63 F5 8A C1 18 FF 8F"},
        {"ICERA fragment of 0xFF", run("icera::CalculateParity/528", Fill(528, 0xFF)),
         "F8 1F 48 9E F8 77 0C 00"},
        {"ICERA fragment, byte 0 = 0x01", run("icera::CalculateParity/528", With(Fill(528, 0), 0, 1)),
         "08 20 D4 B9 FA 70 06 00"},
        {"ICERA fragment of zeros", run("icera::CalculateParity/528", Fill(528, 0)),
         "00 00 00 00 00 00 00 00"},
        {"L5000 code of 512 x 0xFF", run("l5000::CalculateECC", ff512), "D7 EC 33 C6 69 53 80"},
        {"L5000 code of 29 x 0xFF", run("l5000::CalculateECC/29", Fill(29, 0xFF)), "13 42 A4 88 A1 01 D0"},
        {"BCM step of zeros", run("bcm_rsv::CalculateECC", Cat(z512, Fill(9, 0xFF))), "09 2F 23 D9 17 CE F6"},
        {"BCM step of 0xFF", run("bcm_rsv::CalculateECC", Fill(521, 0xFF)), "0E AB B0 22 D0 28 3A"},
        {"RBA step of 0xFF", run("rba_lge25::nand_calculate_ecc_BRCM_bch", Fill(521, 0xFF)),
         "5A 5C A9 0D 3F 49 C0"},
        {"RBA step of zeros + 9 x 0xFF",
         run("rba_lge25::nand_calculate_ecc_BRCM_bch", Cat(z512, Fill(9, 0xFF))), "EE 94 23 4B A3 78 19"},
        {"RBA step of zeros", run("rba_lge25::nand_calculate_ecc_BRCM_bch", Fill(521, 0)),
         "00 00 00 00 00 00 00"},
        {"V310 sector of 0xFF", run("mtk_v310::make_ecc_512_4bit_v31", Fill(528, 0xFF)),
         "FF FF FF FF FF FF FF FF 26 20 98 1B 87 6E FC FF"},
        {"V310 sector of zeros + 16 x 0xFF",
         run("mtk_v310::make_ecc_512_4bit_v31", Cat(z512, Fill(16, 0xFF))),
         "FF FF FF FF FF FF FF FF 95 EF 01 AA F6 D3 F8 FF"},
        {"PocketMory parity of 0xFF", run("pocketmory::enc_reg", ff512), "D7 EC 33 C6 69 53 80"},
        {"PocketMory parity of zeros", run("pocketmory::enc_reg", z512), "00 00 00 00 00 00 00"},
        {"sector encoder, zeros", run("bch_compute_checks", z512), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"sector encoder, 0xFF", run("bch_compute_checks", ff512), "10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A"},
        {"sector encoder, bit 0 of byte 511", run("bch_compute_checks", With(z512, 511, 1)),
         "15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"},
        {"i.MX28 block of zeros", run("imx28_bbt::BCH_8bits_m13/1", z512),
         "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"i.MX28 block, 0x01 first", run("imx28_bbt::BCH_8bits_m13/1", With(z512, 0, 0x01)),
         "19 9F 9D B0 D8 5A EA C5 3B A3 E8 6D F7"},
        {"i.MX28 block, 0x80 first", run("imx28_bbt::BCH_8bits_m13/1", With(z512, 0, 0x80)),
         "81 92 C2 31 27 79 A3 EB CB 6B B3 3F CB"},
        {"i.MX28 block 0 of zeros", run("imx28_bbt::BCH_8bits_m13/0", Fill(522, 0)),
         "00 00 00 00 00 00 00 00 00 00 00 00 00"},
    });
}

TEST(BchFamily, GeneratorsAreTheDocumentedOnes)
{
    // The highest set bit of the mask is bit 52, the degree 13 * 4 of a strength-4 code over a
    // 13-bit field. The 14-bit mask below reaches bit 56 in the same way.
    EXPECT_EQ(ecc::Bch13T4().Generator(), ecc::GeneratorFromMask(0x14523043AB86ABull));
    EXPECT_EQ(ecc::Bch13T4().Generator(), ecc::BchCode::GeneratorFromText(imx51_2k::kGeneratorText));
    EXPECT_EQ(ecc::Bch14T4().Generator(), ecc::GeneratorFromMask(0x1B98B3A06375B75ull));
    // Same field size and strength as Bch13T4 but built from another field polynomial, 0x25AF,
    // which gives a different generator of the same degree 52.
    EXPECT_EQ(ecc::BchCode(13, 4, 0x25AF).Generator(), ecc::GeneratorFromMask(0x1000061B19E2E9ull));
    // The strength-8 code of the sector encoder, built from the field, is the one behind the documented
    // bytes.
    const std::vector<uint8_t> g8 = ecc::BchCode(13, 8, 0x201B).Generator();
    // Degree 104 means 105 coefficients. The check is fatal because the loop below indexes the
    // vector.
    ASSERT_EQ(g8.size(), 105u);
    EXPECT_EQ(g8, Bch13Code().Generator());
    // kGenerator stores 104 coefficients, highest first, and leaves out the leading x^104. So
    // x^103 is bit 7 of byte 0, and x^0 is bit 0 of byte 12: (103 - 0) / 8 = 12 with remainder 7,
    // a shift of 0.
    for (unsigned k = 0; k < 104; ++k)
        EXPECT_EQ(g8[k], (bch512::kGenerator[(103 - k) / 8] >> (7 - (103 - k) % 8)) & 1) << "x^" << k;
    // The PocketMory step table is (x + 1) g4 shifted by three: feedback 1 gives g without x^53.
    uint8_t p[7];
    // Worked through: 0x14523043AB86AB times (x + 1) is 0x3CF650C4FC8BFD. Without bit 53 that is
    // 0x1CF650C4FC8BFD, and shifted left by three it becomes E7 B2 86 27 E4 5F E8, whose last
    // three bits are the empty ones.
    pocketmory::enc_mult(1, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]);
    EXPECT_EQ(Hex(p, 7), "E7 B2 86 27 E4 5F E8");
}

TEST(BchFamily, PocketMorySpareBlockParities)
{
    // The 7-byte parity of spare bytes 4-47 of an all-0xFF page's spare area followed by 468 x 0xFF.
    for (const auto& [type, expected] :
         {std::pair{0, "D7 F4 F8 80 B7 66 68"}, std::pair{1, "86 61 21 33 EA E8 70"}}) {
        Bytes spare = Fill(64, 0xFF);
        // Byte 1 lies before the range that is encoded, which starts at byte 4, so this value does
        // not reach the parity.
        spare[1] = 0x00;
        // The single byte in which the two cases differ; it lies inside bytes 4-47, so the
        // expected parities differ too.
        spare[8] = type == 0 ? 0xFF : 0x00;
        uint8_t sector[7];
        const Bytes page = Fill(512, 0xFF);
        pocketmory::enc_reg(512, page.data(), sector);
        // Fills four 8-byte slots from 16 to 47 with a 7-byte parity and a zero byte. One sector
        // parity serves all four because the sectors of an all-0xFF page are equal.
        for (unsigned i = 0; i < 4; ++i) {
            std::memcpy(&spare[16 + 8 * i], sector, 7);
            spare[23 + 8 * i] = 0x00;
        }
        // 44 spare bytes and 468 fill bytes make up the 512 that the encoder is told to read. The
        // block can be built only after the slots are filled, since they are part of the message.
        const Bytes block = Cat(Bytes(spare.begin() + 4, spare.begin() + 48), Fill(468, 0xFF));
        uint8_t par[7];
        pocketmory::enc_reg(512, block.data(), par);
        EXPECT_EQ(Hex(par, 7), expected) << "type " << type;
    }
}

TEST(BchFamily, EncodersThatShareACodeAgree)
{
    // 521 bytes are 4168 bits, the full message length k passed to both encoders.
    const Bytes msg = SparePattern("random", 521);
    uint8_t a[7], b[7];
    rba_lge25::nand_calculate_ecc_BRCM_bch(msg.data(), a, 14, 4224, 4168, 4, 521, 7);
    humax_ubi::CalculateECC(msg.data(), b, 14, 4224, 4168, 4, 521, 7);
    EXPECT_EQ(Hex(a, 7), Hex(b, 7));

    // Strength 8 without pad bits is the plain 512-byte sector code.
    const Bytes sector = SparePattern("random", 512);
    uint8_t c[13], d[13];
    bcm_rsv::CalculateECC(sector.data(), c, 4200, 4096, 8, 512, 13);
    ASSERT_EQ(bch_ecc(sector.data(), 512, d, 13, 8), 0);
    EXPECT_EQ(Hex(c, 13), Hex(d, 13));

    // The i.MX28 block code is the same code with every byte's bit order reversed.
    auto reverse = [](uint8_t v) {
        // Bit k moves to bit 7 - k, so 0x13 (0001 0011) becomes 0xC8 (1100 1000).
        uint8_t r = 0;
        for (int k = 0; k < 8; ++k) r = uint8_t(r | ((v >> k) & 1) << (7 - k));
        return r;
    };
    Bytes reversed(512);
    for (unsigned i = 0; i < 512; ++i) reversed[i] = reverse(sector[i]);
    uint8_t e[13], f[13];
    // The third argument must not be 0 here: sector has no bytes in front of it, and block 0 would
    // read ten of them.
    imx28_bbt::BCH_8bits_m13(sector.data(), e, 1);
    ASSERT_EQ(bch_ecc(reversed.data(), 512, f, 13, 8), 0);
    // The reversal applies within bytes on the input and the output alike; the order of the bytes
    // is the same in both codes.
    for (unsigned i = 0; i < 13; ++i) EXPECT_EQ(e[i], reverse(f[i])) << i;
}

TEST(BchFamily, SectorCodewordsAreMultiplesOfTheGenerator)
{
    // C(x) = M(x) x^104 + R(x) is divisible by g(x) exactly when C(x) x^104 mod g(x) is zero (g(0) = 1).
    for (const char* p : {"random", "count", "ones", "last01"}) {
        const Bytes data = SparePattern(p, 512);
        // The parity follows the data directly, which makes a codeword of 525 bytes. That whole
        // word is then encoded again as a message, and a wrong bit in either part would leave a
        // nonzero remainder.
        const Bytes word = Cat(data, Bch512(data));
        uint8_t rem[13];
        Bch13Code().Encode(word.data(), word.size(), rem);
        EXPECT_EQ(Hex(rem, 13), Hex(Fill(13, 0))) << p;
    }
}

TEST(BchFamily, BlockZeroOfTheImx28LayoutCoversTheMetadata)
{
    Bytes page = Fill(522, 0);
    uint8_t zero[13], meta[13];
    imx28_bbt::BCH_8bits_m13(page.data() + 10, zero, 0);
    // Changes only the 10 bytes before the data pointer, so a difference between the two parities
    // can come from nowhere else.
    std::memset(page.data(), 0xFF, 10);
    imx28_bbt::BCH_8bits_m13(page.data() + 10, meta, 0);
    EXPECT_EQ(Hex(zero, 13), Hex(Fill(13, 0)));
    EXPECT_NE(Hex(meta, 13), Hex(Fill(13, 0))) << "metadata bytes of 0xFF change the parity";
    uint8_t plain[13];
    // The 0xFF metadata is still in place at this point. Zero parity therefore shows that block
    // 1024 does not read it; clearing it first would make the check empty.
    imx28_bbt::BCH_8bits_m13(page.data() + 10, plain, 1024);
    EXPECT_EQ(Hex(plain, 13), Hex(Fill(13, 0))) << "other blocks ignore the bytes before them";
}

TEST(BchFamily, MtkSectorCodeKeepsTheUnprotectedBits)
{
    Bytes s = SparePattern("random", 528);
    // The code takes 52 bits: bytes 520-525 and the low nibble of 526. The high nibble of 526 and
    // byte 527 must survive, and values other than 0xFF reveal an encoder that simply overwrites
    // them with ones.
    s[526] = 0xA5;
    s[527] = 0x3C;
    mtk_v310::make_ecc_512_4bit_v31(s.data());
    EXPECT_EQ(s[526] & 0xF0, 0xA0);
    EXPECT_EQ(s[527], 0x3C);
}

TEST(BchFamily, IceraPageFieldsFollowEachOther)
{
    // The last fragment covers the fields of the earlier ones, so changing a data byte of fragment 0
    // changes the fields of fragments 0 and 3 but not those of 1 and 2.
    Bytes a = SparePattern("random", 2112), b = a;
    // Flips one bit after b was copied from a, so it is the only difference between the two pages
    // before encoding.
    b[100] ^= 0x10;
    icera::Calculate4bitECC(a.data(), 2112, 2048);
    icera::Calculate4bitECC(b.data(), 2112, 2048);
    // The fields sit in the second half of four 16-byte slots after the data: field 0 starts at
    // 2056, and field 3 at 2104 ends with the page at 2112.
    auto field = [](const Bytes& p, unsigned f) { return Hex(p.data() + 2048 + 8 + 16 * f, 8); };
    EXPECT_NE(field(a, 0), field(b, 0));
    EXPECT_EQ(field(a, 1), field(b, 1));
    EXPECT_EQ(field(a, 2), field(b, 2));
    EXPECT_NE(field(a, 3), field(b, 3));
    EXPECT_EQ(Hex(a.data() + 2048, 8), Hex(b.data() + 2048, 8)) << "bytes outside the fields stay";
}

TEST(BchSector512, RecordTableAndFieldHelpers)
{
    bch512::codeparams cp;
    // Clearing the record first makes a field that the set-up does not fill read as 0 instead of
    // leftover stack data.
    std::memset(&cp, 0, sizeof cp);
    // The second record is optional: a null pointer is accepted and the call still returns 0.
    ASSERT_EQ(bch512::initialize_BCH(&cp, nullptr), 0);
    // Must stay in the same order as got below. The sizes follow from one another: 13 * 8 = 104
    // parity bits, 4096 + 104 = 4200 code bits, 4200 / 8 = 525 code bytes, and 2 * 8 = 16
    // syndromes with 17 locator terms.
    const int32_t expect[] = {13, 16, 104, 17, 8, 4096, 4200, 1, 525, 512, 13, 525, 512};
    const int32_t got[] = {cp.m,
                           cp.syndromes,
                           cp.parity_bits,
                           cp.locator_terms,
                           cp.t,
                           cp.data_bits,
                           cp.code_bits,
                           cp.chunks,
                           cp.code_bytes,
                           cp.data_bytes,
                           cp.parity_bytes,
                           cp.chunk_code_bytes,
                           cp.chunk_data_bytes};
    for (size_t i = 0; i < std::size(expect); ++i) EXPECT_EQ(got[i], expect[i]) << "field " << i;
    // The 13 generator bytes are held as three words with the first byte on top, 15 F9 14 E0
    // giving 0x15F914E0, and the thirteenth byte separately.
    EXPECT_EQ(cp.generator_words[0], 0x15F914E0u);
    EXPECT_EQ(cp.generator_words[1], 0x7B0C1387u);
    EXPECT_EQ(cp.generator_words[2], 0x41C5C4FBu);
    EXPECT_EQ(cp.generator_last, 0x23);
    EXPECT_EQ(cp.table_rows, 256);
    EXPECT_EQ(cp.table_row_bytes, 13);
    EXPECT_EQ(cp.table_index_bits, 8);
    // 2^13 - 1, the number of nonzero field elements, which is also the period of the exponents
    // tested below.
    EXPECT_EQ(cp.field_size, 8191);
    // The record points at the shared table and does not own a copy.
    ASSERT_EQ(cp.encode_lut, &bch512::_encode_LUT_data);

    // Row v is v(x) x^104 mod g(x): row 0 zero, row 1 the generator bytes, every row the parity of the
    // single byte v by the word-wise encoder.
    EXPECT_EQ(Hex(bch512::_encode_LUT_data[0].data(), 13), Hex(Fill(13, 0)));
    EXPECT_EQ(Hex(bch512::_encode_LUT_data[1].data(), 13), Hex(bch512::kGenerator, 13));
    for (unsigned v = 0; v < 256; ++v) {
        const uint8_t b = uint8_t(v);
        uint8_t p[13];
        Bch13Code().Encode(&b, 1, p);
        EXPECT_EQ(Hex(bch512::_encode_LUT_data[v].data(), 13), Hex(p, 13)) << "row " << v;
    }

    // Only the 13-bit field is supported; the neighbouring sizes have to be refused with -1.
    for (int m : {12, 13, 14}) {
        const int want = m == 13 ? 0 : -1;
        EXPECT_EQ(bch512::make_gf_tables(m), want);
        EXPECT_EQ(bch512::make_gf_explicit(m), want);
        EXPECT_EQ(bch512::build_gf(m), want);
    }
    EXPECT_EQ(bch512::alphapower_explicit(13), 0x1Bu) << "x^13 = x^4 + x^3 + x + 1";
    EXPECT_EQ(bch512::alphapower_explicit(8191), 1u);
    // Exponents wrap modulo 8191, negative ones included, so -1 means 8190.
    EXPECT_EQ(bch512::alphapower_explicit(-1), bch512::alphapower_explicit(8190));
    // The exponents add up to 8500, past the period, so the product is alpha^309.
    EXPECT_EQ(bch512::gfmul_explicit(bch512::alphapower_explicit(1000), bch512::alphapower_explicit(7500)),
              bch512::alphapower_explicit(8500));
    EXPECT_EQ(bch512::gfpow_explicit(0x1234, 8191), 1u);
    // Zero to the power 0 is defined as 1, while zero to a positive power stays 0.
    EXPECT_EQ(bch512::gfpow_explicit(0, 0), 1u);
    EXPECT_EQ(bch512::gfpow_explicit(0, 5), 0u);
    EXPECT_EQ(bch512::gfpow_explicit(bch512::alphapower_explicit(3), 5), bch512::alphapower_explicit(15));
}

TEST(BchSector512, BitArrayHelpers)
{
    const Bytes a = FromHex("AB CD E0"), b = FromHex("0F F0 FF");
    Bytes out(3, 0x00);
    // The length of 20 bits ends in the middle of byte 2, yet the XOR covers whole bytes: E0 ^ FF
    // gives 1F, pad bits included. The shifts below clear the pad bits instead.
    bch512::xor_chunks_n(a.data(), b.data(), out.data(), 20);
    EXPECT_EQ(Hex(out), "A4 3D 1F");

    // 1010 1011 1100 1101 1110 moved by 4: 1011 1100 1101 1110 0000; pad bits 0.
    bch512::shift_chunkarray_left(a.data(), 4, out.data(), 20);
    EXPECT_EQ(Hex(out), "BC DE 00");
    bch512::shift_chunkarray_left(a.data(), 3, out.data(), 20);
    EXPECT_EQ(Hex(out), "5E 6F 00");
    // A shift beyond the 20-bit length clears the array.
    bch512::shift_chunkarray_left(a.data(), 25, out.data(), 20);
    EXPECT_EQ(Hex(out), "00 00 00");
    Bytes in_place = a;
    // Source and destination may be the same array. A shift of 9 moves by a whole byte and one
    // bit, so it exercises both parts of the move.
    bch512::shift_chunkarray_left(in_place.data(), 9, in_place.data(), 20);
    EXPECT_EQ(Hex(in_place), "9B C0 00");

    out = FromHex("11 22 33");
    // The limited form does not copy on a shift of 0, so a caller that needs the source in the
    // destination has to copy it separately.
    bch512::shift_chunkarray_left_limited(a.data(), 0, out.data(), 20);
    EXPECT_EQ(Hex(out), "11 22 33") << "a shift of 0 leaves the destination alone";
    bch512::shift_chunkarray_left_limited(a.data(), 4, out.data(), 20);
    EXPECT_EQ(Hex(out), "BC DE 00");
}
