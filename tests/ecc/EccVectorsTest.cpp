// Every encoder against the reference vectors computed from the codes' bit-level definitions
// (make_vectors.py): all-zero, all-0xFF, single bits at the first and last positions, a counting
// pattern and a pseudo-random block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VectorTable.h"
#include "ecc/Bch13.h"
#include "ecc/BootRomBch.h"
#include "ecc/ECC_Monahans.h"
#include "ecc/ECC_iMX28.h"
#include "ecc/EccHamming.h"
#include "ecc/EccMtk.h"
#include "sim/host/SimHost.h"

namespace {

using ecc_test::Vector;

const Vector kVectors[] = {
#include "EccVectors.inc"
};

using Encoder = std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>;

std::vector<uint8_t> Imx28(const std::vector<uint8_t>& d)
{
    sim::host::SimHost host;
    ECC_iMX28 enc(&host);
    enc.Initialize();
    std::vector<uint8_t> out(13);
    enc.BCH(d.data(), out.data(), int(d.size()));
    return out;
}

const std::map<std::string, Encoder>& Encoders()
{
    static const std::map<std::string, Encoder> m = {
        {"EccGen3",
         [](const std::vector<uint8_t>& d) {
             EccGen3(d.data(), false);
             return std::vector<uint8_t>(ecc_gen, ecc_gen + 3);
         }},
        {"EccGen3Inverted",
         [](const std::vector<uint8_t>& d) {
             EccGen3(d.data(), true);
             return std::vector<uint8_t>(ecc_gen, ecc_gen + 3);
         }},
        {"make_ecc_512",
         [](const std::vector<uint8_t>& d) {
             make_ecc_512(d.data());
             return std::vector<uint8_t>(ecc_gen, ecc_gen + 3);
         }},
        {"EccGen_IMI6B",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(16);
             EccGen_IMI6B(d.data(), out.data());
             return out;
         }},
        {"Monahans1",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(6);
             ECC_Monahans_6BYTE(d.data(), out.data(), 1);
             return out;
         }},
        {"Monahans2",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(6);
             ECC_Monahans_6BYTE(d.data(), out.data(), 2);
             return out;
         }},
        {"GetECCVal",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(4);
             GetECCVal(d.data(), out.data());
             return out;
         }},
        {"make_ecc_256_ECC2",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(3);
             make_ecc_256_ECC2(out.data(), d.data());
             return out;
         }},
        {"make_ecc_8_ECC2",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(2);
             make_ecc_8_ECC2(out.data(), d.data());
             return out;
         }},
        {"CalBootRomEcc",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(30);
             CalBootRomEcc(d.data(), out.data());
             return out;
         }},
        {"iMX28_512", Imx28},
        {"iMX28_522", Imx28},
        {"iMX28_1010", Imx28},
        {"ECC_Skip_MX51_14BYTE",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(14);
             ECC_Skip_MX51_14BYTE(d.data(), out.data());
             return out;
         }},
        {"bch_ecc",
         [](const std::vector<uint8_t>& d) {
             std::vector<uint8_t> out(13);
             EXPECT_EQ(bch_ecc(d.data(), int(d.size()), out.data(), 13, 8), 0);
             return out;
         }},
    };
    return m;
}

TEST(EccVectors, EveryEncoderMatchesItsReferenceVectors)
{
    std::map<std::string, int> rows;
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(std::string(v.code) + " / " + v.pattern);
        auto it = Encoders().find(v.code);
        ASSERT_NE(it, Encoders().end()) << "no encoder for " << v.code;
        const std::vector<uint8_t> in = ecc_test::Pattern(v.pattern, v.bytes);
        EXPECT_EQ(ecc_test::Hex(it->second(in)), v.expected);
        ++rows[v.code];
    }
    // Every encoder is covered by the table.
    for (const auto& [name, fn] : Encoders()) EXPECT_GE(rows[name], 8) << name;
}

// The worked examples that come with the codes, as they stand.
TEST(EccVectors, WorkedExamples)
{
    auto one = [](size_t n, size_t byte, uint8_t v) {
        std::vector<uint8_t> d(n, 0);
        d[byte] = v;
        return d;
    };
    const auto& e = Encoders();
    EXPECT_EQ(ecc_test::Hex(e.at("EccGen3")(one(512, 0, 0x01))), "55 55 55");
    EXPECT_EQ(ecc_test::Hex(e.at("EccGen3Inverted")(one(512, 0, 0x01))), "AA AA AA");
    EXPECT_EQ(ecc_test::Hex(e.at("EccGen3Inverted")(std::vector<uint8_t>(512, 0xFF))), "FF FF FF");
    EXPECT_EQ(ecc_test::Hex(e.at("make_ecc_512")(one(512, 0, 0x80))), "5A 55 A9");
    EXPECT_EQ(ecc_test::Hex(e.at("make_ecc_512")(one(512, 511, 0x80))), "A5 AA AA");
    EXPECT_EQ(ecc_test::Hex(e.at("Monahans2")(one(512, 0, 0x01))), "45 55 15 04 00 00");
    EXPECT_EQ(ecc_test::Hex(e.at("Monahans1")(one(512, 0, 0x01))), "55 55 15 00 00 00");
    EXPECT_EQ(ecc_test::Hex(e.at("Monahans1")(one(512, 511, 0x80))), "00 00 80 AA AA 0A");
    EXPECT_EQ(ecc_test::Hex(e.at("Monahans2")(one(512, 511, 0x80))), "20 00 80 A2 AA 0A");
    EXPECT_EQ(ecc_test::Hex(e.at("GetECCVal")(one(512, 0, 0x01))), "FF 0F 00 00");
    EXPECT_EQ(ecc_test::Hex(e.at("make_ecc_256_ECC2")(std::vector<uint8_t>(256, 0))), "7F F7 FF");
    EXPECT_EQ(ecc_test::Hex(e.at("make_ecc_256_ECC2")(one(256, 0, 0x01))), "00 07 FF");
    EXPECT_EQ(ecc_test::Hex(e.at("make_ecc_256_ECC2")(one(256, 255, 0x80))), "7F F0 00");
    EXPECT_EQ(ecc_test::Hex(e.at("make_ecc_8_ECC2")(std::vector<uint8_t>(8, 0xFF))), "7F 7F");
    EXPECT_EQ(ecc_test::Hex(e.at("make_ecc_8_ECC2")(one(8, 0, 0x01))), "00 7F");
    EXPECT_EQ(ecc_test::Hex(e.at("EccGen_IMI6B")(std::vector<uint8_t>(512, 0xFF))),
              "FF FF FF FF FF FF FF FF 00 00 00 00 00 00 FF FF");
    EXPECT_EQ(ecc_test::Hex(e.at("ECC_Skip_MX51_14BYTE")(std::vector<uint8_t>(524, 0))),
              "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D");
    EXPECT_EQ(ecc_test::Hex(e.at("bch_ecc")(one(512, 0, 0x80))), "98 F9 B9 0D 1B 5A 57 A3 DC C5 17 B6 EF");
    EXPECT_EQ(ecc_test::Hex(e.at("CalBootRomEcc")(std::vector<uint8_t>(2080, 0))),
              ecc_test::Hex(std::vector<uint8_t>(30, 0)));
    EXPECT_EQ(ecc_test::Hex(e.at("iMX28_512")(std::vector<uint8_t>(512, 0))),
              ecc_test::Hex(std::vector<uint8_t>(13, 0)));
}

}  // namespace
