// CRCs and word-sum checksums: reference tables, published check values, and the formats' worked
// examples (dBBM header, UBI header, HiFFS map sector, i.MX28 Checksum32, ICERA header checksum).
#include <gtest/gtest.h>

#include "VectorTable.h"
#include "ecc/Checksums.h"
#include "ecc/Crc.h"
#include "ecc/EccImx28Boot.h"

using namespace ecc_test;

namespace {

const Vector kCrc[] = {
#include "VectorsCrc.inc"
};
const Vector kChecksum[] = {
#include "VectorsChecksum.inc"
};

}  // namespace

TEST(CrcFamily, EveryCrcMatchesItsReferenceTable)
{
    CheckTable(
        kCrc, std::size(kCrc),
        {
            {"ecc::Crc32", [](const Bytes& in) { return LE32(ecc::Crc32(in.data(), in.size())); }},
            {"humax_ubi::crc32",
             [](const Bytes& in) { return LE32(humax_ubi::crc32(0xFFFFFFFFu, in.data(), int(in.size()))); }},
            {"ecc::Crc16Reflected8408",
             [](const Bytes& in) { return LE16(ecc::Crc16Reflected8408(in.data(), in.size())); }},
        },
        kSpareCodeSeed);
}

TEST(CrcFamily, PublishedCheckValuesAndTables)
{
    const Bytes check = Text("123456789");
    EXPECT_EQ(ecc::Crc32(check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(humax_ubi::crc32(0xFFFFFFFFu, check.data(), 9), ~0xCBF43926u) << "the UBI form is not inverted";
    EXPECT_EQ(ecc::Crc16Reflected8408(check.data(), check.size()), 0x6F91u);
    EXPECT_EQ(rgulCrc32Table[1], 0x77073096u);
    EXPECT_EQ(rgulCrc32Table[255], 0x2D02EF8Du);
    EXPECT_EQ(&humax_ubi::crc32_table, &rgulCrc32Table);
    EXPECT_EQ(crctbl[1], 0x1189u);
    EXPECT_EQ(crctbl[128], 0x8408u);
    // Updates chain: the CRC of a split block is the CRC of the whole.
    const Bytes d = SparePattern("random", 300);
    const uint32_t part = humax_ubi::crc32(0xFFFFFFFFu, d.data(), 123);
    EXPECT_EQ(humax_ubi::crc32(part, d.data() + 123, 177), humax_ubi::crc32(0xFFFFFFFFu, d.data(), 300));
    EXPECT_EQ(humax_ubi::crc32(0x1234u, d.data(), -5), 0x1234u) << "a negative length feeds nothing";
}

TEST(CrcFamily, DbbmHeaderCrcOfTheFormatsExample)
{
    // Defaults of this device (max 48, R 50, L 248), serial 0, no bad blocks; CRC field 0 while computing.
    Bytes h = Fill(248, 0xFF);
    const Bytes head = FromHex(
        "64 42 42 4D 35 2E 30 30 00 00 00 00 0C 00 00 00 40 00 0B 00 32 00 00 00 CE 07 00 00 32 00 00 00 "
        "01 00 00 00 FF 07 00 00 00 00 00 00 00 00 00 00 FF 07 00 10 FE 07 00 10");
    std::copy(head.begin(), head.end(), h.begin());
    EXPECT_EQ(Hex(LE32(ecc::Crc32(h.data(), h.size()))), "95 4D AC 20");
}

TEST(CrcFamily, UbiHeaderCrcRunsOverTheReversedGroups)
{
    // The CRC is taken over the header bytes in UBI order: "UBI#", version 1, ..., the sequence number.
    const Bytes page = Cat(FromHex("23 49 42 55 00 00 00 01 00 00 00 00 00 00 00 00 00 08 00 00 00 10 00 00 "
                                   "78 56 34 12"),
                           Fill(32, 0));
    Bytes ubi(60);
    for (unsigned i = 0; i < 60; ++i) ubi[i] = page[i ^ 3u];
    EXPECT_EQ(Hex(ubi.data(), 28),
              "55 42 49 23 01 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 10 00 "
              "12 34 56 78");
    // Against a bit-by-bit CRC with the same conventions.
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : ubi) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    EXPECT_EQ(humax_ubi::crc32(0xFFFFFFFFu, ubi.data(), 60), crc);
}

TEST(ChecksumFamily, EveryChecksumMatchesItsReferenceTable)
{
    CheckTable(kChecksum, std::size(kChecksum),
               {
                   {"icera::CalculateChecksumI4",
                    [](const Bytes& in) {
                        return LE32(icera::CalculateChecksumI4(in.data(), uint32_t(in.size())));
                    }},
                   {"imx28_bbt::ComputeCheckSum_IMX28",
                    [](const Bytes& in) {
                        Bytes page = Cat(Fill(16, 0xEE), in);
                        Bytes out(4, 0);
                        const uint32_t v =
                            imx28_bbt::ComputeCheckSum_IMX28(page.data(), out.data(), 16, int(in.size()));
                        EXPECT_EQ(Hex(out), Hex(LE32(v)));
                        return out;
                    }},
                   {"td_hiffs::MapSectorChecksum",
                    [](const Bytes& in) { return LE32(td_hiffs::MapSectorChecksum(in.data())); }},
                   {"mtk::FotaTableChecksum",
                    [](const Bytes& in) { return LE32(mtk::FotaTableChecksum(in.data())); }},
                   {"mtk::SpareChecksum",
                    [](const Bytes& in) { return LE16(mtk::SpareChecksum(in.data(), uint32_t(in.size()))); }},
               },
               kSpareCodeSeed);
}

TEST(ChecksumFamily, WorkedExamplesOfTheFormats)
{
    EXPECT_EQ(Hex(LE32(icera::CalculateChecksumI4(FromHex("01 02 03 04").data(), 4))), "FC FE FF FF");
    uint8_t out[4];
    imx28_bbt::ComputeCheckSum_IMX28(Fill(508, 0).data(), out, 0, 508);
    EXPECT_EQ(Hex(out, 4), "FF FF FF FF");
    imx28_bbt::ComputeCheckSum_IMX28(Fill(508, 0xFF).data(), out, 0, 508);
    EXPECT_EQ(Hex(out, 4), "FB 05 FE FF");

    // HiFFS map sector of a 2048-block device with 80 reserve blocks and no bad block.
    for (const auto& [sequence, sum] : {std::pair{0u, 0xAFB3C690u}, std::pair{1u, 0xAFB3C691u}}) {
        Bytes s = Fill(512, 0);
        const Bytes magic = FromHex("0E C7 B3 5D");
        std::copy(magic.begin(), magic.end(), s.begin());
        s[4] = uint8_t(sequence);
        for (unsigned j = 0; j < 120; ++j) {
            const Bytes e = LE32(j < 2 ? 0x00FFFFFCu : j < 82 ? 0x00FFFFFFu : 0xFFFFFFFFu);
            std::copy(e.begin(), e.end(), s.begin() + 12 + 4 * j);
        }
        EXPECT_EQ(td_hiffs::MapSectorChecksum(s.data()), sum) << sequence;
    }

    // The same device with block 5 bad on one socket: entry 81 names block 5.
    Bytes bad5 = Fill(512, 0);
    const Bytes magic = FromHex("0E C7 B3 5D");
    std::copy(magic.begin(), magic.end(), bad5.begin());
    bad5[4] = 1;
    for (unsigned j = 0; j < 120; ++j) {
        const Bytes e = LE32(j < 2 ? 0x00FFFFFCu : j == 81 ? 5u : j < 82 ? 0x00FFFFFFu : 0xFFFFFFFFu);
        std::copy(e.begin(), e.end(), bad5.begin() + 12 + 4 * j);
    }
    EXPECT_EQ(td_hiffs::MapSectorChecksum(bad5.data()), 0xAEB3C697u);

    // FOTA partition table of an all-0xFF image page with count 0: image bytes 0-3 and the U-Image
    // slot at 128-143 are 0xFF, everything else up to 267 is 0.
    Bytes fota = Fill(272, 0);
    std::fill(fota.begin(), fota.begin() + 4, uint8_t(0xFF));
    std::fill(fota.begin() + 128, fota.begin() + 144, uint8_t(0xFF));
    EXPECT_EQ(Hex(LE32(mtk::FotaTableChecksum(fota.data()))), "FB FF FF FF");

    // MTK spare checksum: 31 words of a 64-byte spare area into its last two bytes.
    Bytes spare = SparePattern("count", 64);
    mtk::SetSpareChecksum(spare.data(), 64);
    uint32_t s16 = 0;
    for (unsigned w = 0; w < 31; ++w) s16 += spare[2 * w] | spare[2 * w + 1] << 8;
    EXPECT_EQ(Hex(spare.data() + 62, 2), Hex(LE16(s16 & 0xFFFF)));
    EXPECT_EQ(spare[61], 61) << "the summed bytes stay";
}
