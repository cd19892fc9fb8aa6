// Hamming line/column spare codes: reference table, the formats' worked examples, and the
// single-bit property that every such code has.
#include <gtest/gtest.h>

#include <bit>

#include "VectorTable.h"
#include "ecc/EccAdiHiffs.h"
#include "ecc/EccHamming.h"
#include "ecc/EccHammingSpare.h"
#include "ecc/EccImx28Boot.h"

using namespace ecc_test;

namespace {

const Vector kHamming[] = {
#include "VectorsHamming.inc"
};

template <size_t N, class F>
Encoder Out(F f)
{
    return [f](const Bytes& in) {
        Bytes out(N, 0xEE);
        f(in.data(), out.data());
        return out;
    };
}

// The ECC word as stored: big-endian.
Bytes VoicemateWord(const Bytes& in)
{
    const uint32_t w = voicemate2::tools_calculate_ecc(in.data(), uint32_t(in.size()));
    return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
}

const std::map<std::string, Encoder>& Encoders()
{
    static const std::map<std::string, Encoder> m = {
        {"mpf_mecc::ComputeECC_V1", Out<4>(mpf_mecc::ComputeECC_V1)},
        {"imx_nfc::make_ecc_512byte",
         [](const Bytes& in) {
             const Bytes b = LE32(imx_nfc::make_ecc_512byte(in.data()));
             return Bytes(b.begin(), b.begin() + 3);
         }},
        {"imx_nfc::make_ecc_3byte",
         [](const Bytes& in) {
             const Bytes b = LE32(imx_nfc::make_ecc_3byte(in.data()));
             return Bytes(b.begin(), b.begin() + 2);
         }},
        {"icera::mphalnand_ECCCalculate",
         [](const Bytes& in) { return LE16(icera::mphalnand_ECCCalculate(in.data(), uint32_t(in.size()))); }},
        {"gbbm_pia::GetECC", Out<4>(gbbm_pia::GetECC)},
        {"adi_xsr::GetECC/1", Out<3>([](const uint8_t* d, uint8_t* o) { adi_xsr::GetECC(d, o, 1); })},
        {"adi_xsr::GetECC/2", Out<3>([](const uint8_t* d, uint8_t* o) { adi_xsr::GetECC(d, o, 2); })},
        {"ECC_GenM/8", Out<3>([](const uint8_t* d, uint8_t* o) { ECC_GenM(o, d, BW_X08); })},
        {"ECC_GenM/16", Out<3>([](const uint8_t* d, uint8_t* o) { ECC_GenM(o, d, 16); })},
        {"gbbm2_xsr::SectorCode",
         [](const Bytes& in) {
             Bytes piece = Fill(16, 0x5A);
             gbbm2_xsr::StoreSectorCode(in.data(), piece.data());
             return Bytes{piece[9], piece[8], piece[11]};
         }},
        {"ECC_GenS/8", Out<2>([](const uint8_t* d, uint8_t* o) { ECC_GenS(o, d, BW_X08); })},
        {"ECC_GenS/16", Out<2>([](const uint8_t* d, uint8_t* o) { ECC_GenS(o, d, 16); })},
        {"Compute256", Out<3>(Compute256)},
        {"ECC_Monahans_2_3BByte", Out<6>(ECC_Monahans_2_3BByte)},
        {"datalight::DclEccGenerate",
         [](const Bytes& in) { return LE32(datalight::DclEccGenerate(in.data(), uint32_t(in.size()))); }},
        {"datalight::DclEccGenerate/100",
         [](const Bytes& in) { return LE32(datalight::DclEccGenerate(in.data(), uint32_t(in.size()))); }},
        {"datalight::SectorEccBytes", Out<3>(datalight::SectorEccBytes)},
        {"NANDCalcSwEcc",
         [](const Bytes& in) { return LE32(NANDCalcSwEcc(in.data(), uint32_t(in.size()))); }},
        {"wsp::ChunkParity", Out<4>(wsp::ChunkParity)},
        {"motorola::ECC_Hamming_3BYTE/1",
         Out<3>([](const uint8_t* d, uint8_t* o) { motorola::ECC_Hamming_3BYTE(d, o, 1); })},
        {"motorola::ECC_Hamming_3BYTE/2",
         Out<3>([](const uint8_t* d, uint8_t* o) { motorola::ECC_Hamming_3BYTE(d, o, 2); })},
        {"lexmark_rba::SectorSpare", Out<16>(lexmark_rba::SectorSpare)},
        {"hyundai::Calculate_ECC", Out<3>(hyundai::Calculate_ECC)},
        {"adi_hiffs::MakeECC/1", Out<3>([](const uint8_t* d, uint8_t* o) { adi_hiffs::MakeECC(d, o, 1); })},
        {"adi_hiffs::MakeECC/2", Out<3>([](const uint8_t* d, uint8_t* o) { adi_hiffs::MakeECC(d, o, 2); })},
        {"adi_hiffs::ECC_SpareGen", Out<3>(adi_hiffs::ECC_SpareGen)},
        {"voicemate2::tools_calculate_ecc/128", VoicemateWord},
        {"voicemate2::tools_calculate_ecc/4", VoicemateWord},
        {"imx28_bbt::FcbParity",
         [](const Bytes& in) {
             Bytes out(in.size(), 0xEE);
             imx28_bbt::FcbParity(in.data(), out.data(), uint32_t(in.size()));
             return out;
         }},
    };
    return m;
}

Bytes Bit(size_t n, size_t byte, unsigned bit)
{
    Bytes d(n, 0);
    d[byte] = uint8_t(1u << bit);
    return d;
}

Bytes With(Bytes d, size_t i, uint8_t v)
{
    d[i] = v;
    return d;
}

Bytes HiffsMapSector(uint32_t sequence)
{
    Bytes s(512, 0);
    const Bytes magic = FromHex("0E C7 B3 5D");
    std::copy(magic.begin(), magic.end(), s.begin());
    s[4] = uint8_t(sequence);
    for (unsigned j = 0; j < 120; ++j) {
        const uint32_t e = j < 2 ? 0x00FFFFFCu : j < 82 ? 0x00FFFFFFu : 0xFFFFFFFFu;
        const Bytes b = LE32(e);
        std::copy(b.begin(), b.end(), s.begin() + 12 + 4 * j);
    }
    uint32_t sum = 0;
    for (unsigned w = 0; w < 127; ++w)
        sum += uint32_t(s[4 * w]) | uint32_t(s[4 * w + 1]) << 8 | uint32_t(s[4 * w + 2]) << 16 |
               uint32_t(s[4 * w + 3]) << 24;
    const Bytes b = LE32(sum);
    std::copy(b.begin(), b.end(), s.begin() + 508);
    return s;
}

}  // namespace

TEST(HammingFamily, EveryCodeMatchesItsReferenceTable)
{
    CheckTable(kHamming, std::size(kHamming), Encoders(), kSpareCodeSeed);
}

TEST(HammingFamily, WorkedExamplesOfTheFormats)
{
    const auto& e = Encoders();
    auto run = [&e](const char* code, Bytes in) { return [&e, code, in] { return e.at(code)(in); }; };
    CheckExamples({
        {"MECC code of an all-0xFF sector", run("mpf_mecc::ComputeECC_V1", Fill(512, 0xFF)), "FF FF FF FF"},
        {"MECC code with byte 0 = 0xFE", run("mpf_mecc::ComputeECC_V1", With(Fill(512, 0xFF), 0, 0xFE)),
         "FF FF F0 00"},
        {"MECC code with block 2047 bad", run("mpf_mecc::ComputeECC_V1", With(Fill(512, 0xFF), 511, 0x3F)),
         "FF FE FF FE"},
        {"i.MX NFC code of zeros", run("imx_nfc::make_ecc_512byte", Fill(512, 0)), "FF FF FF"},
        {"i.MX NFC code of 0xFF", run("imx_nfc::make_ecc_512byte", Fill(512, 0xFF)), "FF FF FF"},
        {"i.MX NFC code, byte 0 = 0x01", run("imx_nfc::make_ecc_512byte", Bit(512, 0, 0)), "AA AA AA"},
        {"i.MX NFC code of \"Bbt\"", run("imx_nfc::make_ecc_3byte", FromHex("42 62 74")), "AA 01"},
        {"i.MX NFC code of \"1tb\"", run("imx_nfc::make_ecc_3byte", FromHex("31 74 62")), "0C 03"},
        {"fragment code, byte 0 = 0x01", run("icera::mphalnand_ECCCalculate", Bit(528, 0, 0)), "0D 00"},
        {"fragment code, byte 5 = 0x80", run("icera::mphalnand_ECCCalculate", Bit(528, 5, 7)), "53 00"},
        {"fragment code, all 0xFF", run("icera::mphalnand_ECCCalculate", Fill(528, 0xFF)), "00 00"},
        {"GBBM GetECC all 0xFF", run("gbbm_pia::GetECC", Fill(512, 0xFF)), "FF FF FF F0"},
        {"GBBM GetECC all zero", run("gbbm_pia::GetECC", Fill(512, 0)), "FF FF FF F0"},
        {"GBBM GetECC byte 0 = 0x01", run("gbbm_pia::GetECC", Bit(512, 0, 0)), "AA AA AA A0"},
        {"XSR GetECC zero, 1-byte words", run("adi_xsr::GetECC/1", Fill(512, 0)), "FF FF FF"},
        {"XSR GetECC 0xFF, 2-byte words", run("adi_xsr::GetECC/2", Fill(512, 0xFF)), "FF FF FF"},
        {"XSR GetECC byte 0 = 0x01, 1-byte words", run("adi_xsr::GetECC/1", Bit(512, 0, 0)), "AA AA AA"},
        {"XSR GetECC byte 0 = 0x01, 2-byte words", run("adi_xsr::GetECC/2", Bit(512, 0, 0)), "AA AA AA"},
        {"ECC_GenM zero, width 8", run("ECC_GenM/8", Fill(512, 0)), "FF FF FF"},
        {"ECC_GenM 0xFF, width 16", run("ECC_GenM/16", Fill(512, 0xFF)), "FF FF FF"},
        {"ECC_GenM byte 0 = 0x01, width 8", run("ECC_GenM/8", Bit(512, 0, 0)), "A5 AA AA"},
        {"ECC_GenM byte 0 = 0x01, width 16", run("ECC_GenM/16", Bit(512, 0, 0)), "A9 AA 6A"},
        {"AtmelECC zero sector", run("ECC_Monahans_2_3BByte", Fill(512, 0)), "FF FF FF FF FF FF"},
        {"AtmelECC byte 1 = 0x01", run("ECC_Monahans_2_3BByte", Bit(512, 1, 0)), "AA AA AB FF FF FF"},
        {"AtmelECC byte 256 = 0x80", run("ECC_Monahans_2_3BByte", Bit(512, 256, 7)), "FF FF FF AA A9 57"},
        {"NANDCalcSwEcc byte 0 = 0x01", run("NANDCalcSwEcc", Bit(512, 0, 0)), "00 F0 FF 00"},
        {"NANDCalcSwEcc byte 511 = 0x80", run("NANDCalcSwEcc", Bit(512, 511, 7)), "FF 0F 00 00"},
        {"NANDCalcSwEcc all 0xFF", run("NANDCalcSwEcc", Fill(512, 0xFF)), "00 00 00 00"},
        {"WSP chunk, bit 0 of byte 0", run("wsp::ChunkParity", Bit(256, 0, 0)), "00 00 FF 07"},
        {"WSP chunk, bit 7 of byte 255", run("wsp::ChunkParity", Bit(256, 255, 7)), "FF 07 00 00"},
        {"WSP chunk, all 0xFF", run("wsp::ChunkParity", Fill(256, 0xFF)), "00 00 00 00"},
        {"Motorola code, bit 0 of byte 0", run("motorola::ECC_Hamming_3BYTE/1", Bit(512, 0, 0)), "FF 00 0F"},
        {"Motorola code, bit 7 of byte 511", run("motorola::ECC_Hamming_3BYTE/1", Bit(512, 511, 7)),
         "00 FF F0"},
        {"Motorola BBM page with entry 100 = 1",
         run("motorola::ECC_Hamming_3BYTE/1", With(With(Fill(512, 0xFF), 200, 0x01), 201, 0x00)), "BF 40 69"},
        {"RBA sector spare of zeros", run("lexmark_rba::SectorSpare", Fill(512, 0)),
         "00 68 68 68 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"RBA sector spare of 0xFF", run("lexmark_rba::SectorSpare", Fill(512, 0xFF)),
         "00 96 96 96 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"HYUNDAI code of zeros", run("hyundai::Calculate_ECC", Fill(512, 0)), "FF FF FF"},
        {"HYUNDAI code, bit 0 of byte 0", run("hyundai::Calculate_ECC", Bit(512, 0, 0)), "AA AA AA"},
        {"HiFFS MakeECC zero, 8-bit", run("adi_hiffs::MakeECC/1", Fill(512, 0)), "FF FF FF"},
        {"HiFFS MakeECC 0xFF, 16-bit", run("adi_hiffs::MakeECC/2", Fill(512, 0xFF)), "FF FF FF"},
        {"HiFFS MakeECC bit 0 of byte 0, 8-bit", run("adi_hiffs::MakeECC/1", Bit(512, 0, 0)), "AA AA AA"},
        {"HiFFS MakeECC bit 0 of byte 0, 16-bit", run("adi_hiffs::MakeECC/2", Bit(512, 0, 0)), "AA AA AA"},
        {"HiFFS MakeECC bit 7 of byte 511, 8-bit", run("adi_hiffs::MakeECC/1", Bit(512, 511, 7)), "55 55 55"},
        {"HiFFS MakeECC bit 7 of byte 511, 16-bit", run("adi_hiffs::MakeECC/2", Bit(512, 511, 7)),
         "55 55 55"},
        {"HiFFS MakeECC of the sequence-0 map sector", run("adi_hiffs::MakeECC/1", HiffsMapSector(0)),
         "55 95 69"},
        {"ECC_SpareGen of six 0xFF", run("adi_hiffs::ECC_SpareGen", Fill(6, 0xFF)), "FF FF 00"},
        {"ECC_SpareGen of six zeros", run("adi_hiffs::ECC_SpareGen", Fill(6, 0)), "FF FF 30"},
        {"ECC_SpareGen of 01 00 00 00 00 00", run("adi_hiffs::ECC_SpareGen", Bit(6, 0, 0)), "F8 DC 2F"},
        {"FCB parity bytes", run("imx28_bbt::FcbParity", FromHex("00 01 80 FF")), "00 1C 0E 06"},
        {"Voicemate2 ECC word of the address of block 67",
         run("voicemate2::tools_calculate_ecc/4", FromHex("00 86 00 00")), "00 25 00 06"},
        {"Voicemate2 ECC word of \"abc\"", run("voicemate2::tools_calculate_ecc/4", Text("abc")),
         "00 0F 00 03"},
    });
}

// A single flipped data bit changes exactly one parity of each address pair: 12 bits of a 512-byte
// code (9 index bits and 3 bit-number bits), plus what a format adds (overall parity, fixed bits).
TEST(HammingFamily, OneFlippedBitChangesOneBitOfEveryPair)
{
    struct Case {
        const char* code;
        size_t bytes;
        int changed;
    };
    const Case cases[] = {
        {"mpf_mecc::ComputeECC_V1", 512, 12},
        {"imx_nfc::make_ecc_512byte", 512, 12},
        {"gbbm_pia::GetECC", 512, 14},
        {"adi_xsr::GetECC/1", 512, 12},
        {"adi_xsr::GetECC/2", 512, 12},
        {"ECC_GenM/8", 512, 12},
        {"ECC_GenM/16", 512, 12},
        {"gbbm2_xsr::SectorCode", 512, 12},
        {"Compute256", 256, 11},
        {"NANDCalcSwEcc", 512, 12},
        {"wsp::ChunkParity", 256, 11},
        {"motorola::ECC_Hamming_3BYTE/2", 512, 12},
        {"hyundai::Calculate_ECC", 512, 12},
        {"adi_hiffs::MakeECC/2", 512, 12},
        {"voicemate2::tools_calculate_ecc/128", 128, 10},
    };
    const auto& e = Encoders();
    for (const Case& c : cases) {
        const Bytes base = SparePattern("random", c.bytes);
        const Bytes code = e.at(c.code)(base);
        for (size_t bit : {size_t(0), size_t(13), 8 * c.bytes / 2 + 5, 8 * c.bytes - 1}) {
            Bytes flipped = base;
            flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
            const Bytes other = e.at(c.code)(flipped);
            int d = 0;
            for (size_t i = 0; i < code.size(); ++i) d += std::popcount(unsigned(code[i] ^ other[i]));
            EXPECT_EQ(d, c.changed) << c.code << " bit " << bit;
        }
    }
}

TEST(HammingFamily, XsrSectorCodeIsGenMOverTheExchangedSectorAndMovesPieceByte11)
{
    const Bytes sector = SparePattern("random", 512);
    Bytes t(512);
    for (unsigned i = 0; i < 512; ++i) t[i] = sector[i ^ 2u];
    uint8_t code[3];
    ECC_GenM(code, t.data(), 0);
    Bytes piece = SparePattern("count", 16);
    gbbm2_xsr::StoreSectorCode(sector.data(), piece.data());
    EXPECT_EQ(Hex(piece), Hex(Cat(Cat(SparePattern("count", 8), Bytes{code[1], code[0], 11, code[2]}),
                                  Bytes{12, 13, 14, 15})));
    // An all-0xFF sector keeps an all-0xFF piece.
    Bytes ff = Fill(16, 0xFF);
    gbbm2_xsr::StoreSectorCode(Fill(512, 0xFF).data(), ff.data());
    EXPECT_EQ(Hex(ff), Hex(Fill(16, 0xFF)));
}

TEST(HammingFamily, DatalightCodeBytesAndColumnTable)
{
    // Entries 0-7 follow the column-parity rule; bit 7 is never set.
    const uint8_t first[8] = {0x00, 0x55, 0x56, 0x03, 0x59, 0x0C, 0x0F, 0x5A};
    for (unsigned v = 0; v < 8; ++v) EXPECT_EQ(datalight::ECC_CP_TABLE[v], first[v]) << v;
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(datalight::ECC_CP_TABLE[v] & 0x80, 0) << v;
    // The stored bytes are bits 14-21, 6-13 and (0-5) << 2 | 3 of the 32-bit code.
    const Bytes s = SparePattern("random", 512);
    const uint32_t r = datalight::DclEccGenerate(s.data(), 512);
    uint8_t b[3];
    datalight::SectorEccBytes(s.data(), b);
    EXPECT_EQ(b[0], uint8_t(r >> 14));
    EXPECT_EQ(b[1], uint8_t(r >> 6));
    EXPECT_EQ(b[2], uint8_t((r & 0x3F) << 2 | 3));
}

TEST(HammingFamily, WspParityPerSelectorAndPageLayout)
{
    const Bytes chunk = SparePattern("random", 256);
    uint8_t code[4];
    wsp::ChunkParity(chunk.data(), code);
    const unsigned e1 = code[0] | code[1] << 8, e0 = code[2] | code[3] << 8;
    for (unsigned p = 0; p < 11; ++p) {
        EXPECT_EQ(wsp::calculate_ecc1(chunk.data(), 1u << p), (e1 >> p) & 1) << p;
        EXPECT_EQ(wsp::calculate_ecc2(chunk.data(), 1u << p), (e0 >> p) & 1) << p;
    }
    // A selector of several bits: the bits n with n & s non-zero (1) and zero (2) together are all bits.
    const uint8_t a = wsp::calculate_ecc1(chunk.data(), 0x30), z = wsp::calculate_ecc2(chunk.data(), 0x30);
    unsigned all = 0;
    for (uint8_t v : chunk) all ^= unsigned(std::popcount(unsigned(v)) & 1);
    EXPECT_EQ(a ^ z, all);

    // Eight chunk codes into spare bytes 8-11, 12-15, 24-27, ...; the others keep their values.
    const Bytes main = SparePattern("count", 2048);
    Bytes spare = Fill(64, 0x5A);
    wsp::UpdateECCLargeBlk(main.data(), spare.data());
    for (unsigned c = 0; c < 8; ++c) {
        wsp::ChunkParity(main.data() + 256 * c, code);
        const unsigned at = 8 + 16 * (c / 2) + 4 * (c % 2);
        EXPECT_EQ(Hex(spare.data() + at, 4), Hex(code, 4)) << c;
    }
    for (unsigned i : {0u, 7u, 16u, 23u, 32u, 39u, 48u, 55u}) EXPECT_EQ(spare[i], 0x5A) << i;
}

TEST(HammingFamily, HiffsSpareLayoutAndByteOrder)
{
    const Bytes page = SparePattern("random", 2112);
    Bytes spare = Fill(64, 0x11);
    adi_hiffs::SetSpareAreaValues(page.data(), spare.data(), 1);
    uint8_t code[3];
    adi_hiffs::MakeECC(page.data(), code, 1);
    EXPECT_EQ(Hex(spare.data(), 8), "FF FF FF FF FF FF FF FF");
    EXPECT_EQ(Hex(spare.data() + 8, 3), Hex(code, 3));
    // The tag bytes are 0xFF, so bytes 11, 12 and 14 always read FF FF 00.
    EXPECT_EQ(Hex(spare.data() + 11, 5), "FF FF FF 00 FF");
    EXPECT_EQ(spare[16], 0x11) << "bytes past the first 16 are left alone";

    Bytes b = FromHex("01 02 03 04 05 06 07");
    adi_hiffs::SwapEndianBuff(b.data(), 7, 2);
    EXPECT_EQ(Hex(b), "02 01 04 03 06 05 07");
    adi_hiffs::SwapEndianBuff(b.data(), 7, 4);
    EXPECT_EQ(Hex(b), "03 04 01 02 06 05 07");
    adi_hiffs::SwapEndianBuff(b.data(), 7, 3);
    EXPECT_EQ(Hex(b), "03 04 01 02 06 05 07");
}

TEST(HammingFamily, RbaSectorCodeIsTakenOverTheReversedGroups)
{
    const Bytes s = SparePattern("random", 512);
    Bytes t(512);
    for (unsigned i = 0; i < 512; ++i) t[i] = s[i ^ 3u];
    uint32_t ecc = 0;
    uint8_t crc = 0;
    GenerateECCandCRC_512(t.data(), &ecc, &crc);
    EXPECT_EQ(ecc & 0xF000F000u, 0u) << "bits 12-15 and 28-31 are 0";
    uint8_t spare[16];
    lexmark_rba::SectorSpare(s.data(), spare);
    EXPECT_EQ(Hex(spare, 16),
              Hex(Cat(Cat(Bytes{0x00, crc, crc, crc}, LE32(ecc)), Cat(LE32(ecc), LE32(ecc)))));
}

TEST(HammingFamily, HyundaiCodeIsTheComplementedSmartMediaCode)
{
    const Bytes s = SparePattern("random", 512);
    uint8_t a[3], b[3];
    hyundai::Calculate_ECC(s.data(), a);
    EccGen3Into(s.data(), false, b);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(a[i], uint8_t(~b[i])) << i;
}

TEST(HammingFamily, ImxNfcParityCodeGivesTheBitsAndTheirParity)
{
    int out[9];
    imx_nfc::parity_code(0x62, out);  // 'b': bits 1, 5 and 6
    EXPECT_EQ(std::vector<int>(out, out + 9), (std::vector<int>{0, 1, 0, 0, 0, 1, 1, 0, 1}));
    imx_nfc::parity_code(0x42, out);
    EXPECT_EQ(out[8], 0);
}
