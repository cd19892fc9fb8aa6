// The GF(2^13) code in its boot-area (14-byte) and partition-header (13-byte) layouts.
#include <gtest/gtest.h>

#include <vector>

#include "EccTestUtil.h"
#include "ecc/Bch13.h"

namespace {

using ecc_test::Random;

TEST(Bch13, BootAreaFieldWritesFourteenBytesAndKeepsItsFixedByte)
{
    std::vector<uint8_t> out(16, 0xA5);
    for (uint32_t seed = 1; seed < 10; ++seed) {
        const std::vector<uint8_t> d = Random(524, seed);
        ECC_Skip_MX51_14BYTE(d.data(), out.data());
        EXPECT_EQ(out[12], 0xFF);
        EXPECT_EQ(out[14], 0xA5);  // nothing beyond the field
        EXPECT_EQ(out[15], 0xA5);
    }
}

// Both layouts are the same code: the boot-area field of a block is the partition-header parity of
// the inverted, pair-swapped block, complemented and reordered.
TEST(Bch13, LayoutsAreOneCode)
{
    const std::vector<uint8_t> d = Random(524, 3);
    std::vector<uint8_t> swapped(524);
    for (size_t i = 0; i < 524; ++i) swapped[i] = uint8_t(~d[i ^ 1]);
    uint8_t p[13];
    Bch13Code().Encode(swapped.data(), 524, p);  // R103 first, not complemented
    uint8_t field[14];
    ECC_Skip_MX51_14BYTE(d.data(), field);
    for (unsigned k = 0; k < 12; ++k) EXPECT_EQ(field[k], uint8_t(~p[k ^ 1])) << k;
    EXPECT_EQ(field[13], uint8_t(~p[12]));
}

TEST(Bch13, PartitionHeaderRoutineServesOnlyItsParameters)
{
    const std::vector<uint8_t> d = Random(1024, 5);
    struct Case {
        int length, ecc_bytes, t;
    };
    for (const Case c : {Case{511, 13, 8}, Case{1024, 13, 8}, Case{0, 13, 8}, Case{512, 7, 4},
                         Case{512, 13, 4}, Case{512, 14, 8}}) {
        std::vector<uint8_t> out(16, 0x5A);
        EXPECT_EQ(bch_ecc(d.data(), c.length, out.data(), c.ecc_bytes, c.t), -1);
        EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5A));
    }
    std::vector<uint8_t> out(16, 0x5A);
    EXPECT_EQ(bch_ecc(d.data(), 512, out.data(), 13, 8), 0);
    EXPECT_EQ(out[13], 0x5A);
}

}  // namespace
