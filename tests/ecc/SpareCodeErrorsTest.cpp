// Refused parameters of the spare-code encoders: every one raises 553 through the host and writes
// nothing, so a bad length, mode or record never reads or writes past its buffers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "ecc/BchSector512.h"
#include "ecc/Checksums.h"
#include "ecc/EccBch4.h"
#include "ecc/EccHammingSpare.h"
#include "ecc/EccImx28Boot.h"
#include "ecc/EccNfcRs.h"
#include "ecc/EccRsSpare.h"
#include "ecc/ReedSolomon.h"
#include "sim/host/HostRig.h"

namespace {

class SpareCodeErrors : public ::testing::Test {
protected:
    void SetUp() override { rig.Register(); }
    sim::HostRig rig;
};

std::vector<uint8_t> in(4096, 0x5A);
std::vector<uint8_t> out(64, 0xEE);

}  // namespace

TEST_F(SpareCodeErrors, RefusedParametersRaise553AndWriteNothing)
{
    struct Case {
        const char* what;
        const char* file;
        std::function<void()> call;
    };
    const uint32_t parity[8] = {};
    bch512::codeparams blank{};
    const std::vector<Case> cases = {
        {"NFC packing of other than 8 symbols", "EccNfcRs", [&] { calc_spare(3, parity, out.data()); }},
        {"NFC packing with flag 0 and 5 pairs", "EccNfcRs",
         [&] { calc_spare(char(0), 5, parity, out.data()); }},
        {"BCH-4 table code of an odd length", "EccBch4",
         [] { mbbs_bch4::BCH_4bits_m13(in.data(), out.data(), 511, 8); }},
        {"BCH-4 table code into 6 bytes", "EccBch4",
         [] { mbbs_bch4::BCH_4bits_m13(in.data(), out.data(), 512, 6); }},
        {"BCH-4 table code longer than the code", "EccBch4",
         [] { mbbs_bch4::BCH_4bits_m13(in.data(), out.data(), 1018, 8); }},
        {"L5000 code longer than the code", "EccBch4",
         [] { l5000::CalculateECC(out.data(), in.data(), 1018); }},
        {"ICERA fields of a page without room", "EccBch4",
         [] { icera::Calculate4bitECC(in.data(), 527, 0); }},
        {"ICERA fields past the page end", "EccBch4", [] { icera::Calculate4bitECC(in.data(), 2112, 2060); }},
        {"BCM code with another strength", "EccBch4",
         [] { bcm_rsv::CalculateECC(in.data(), out.data(), 4224, 4172, 5, 521, 7); }},
        {"BCM code with n - k not 13 t", "EccBch4",
         [] { bcm_rsv::CalculateECC(in.data(), out.data(), 4224, 4168, 4, 521, 7); }},
        {"BCM code with too few parity bytes", "EccBch4",
         [] { bcm_rsv::CalculateECC(in.data(), out.data(), 4224, 4172, 4, 521, 6); }},
        {"BCM code with a negative message", "EccBch4",
         [] { bcm_rsv::CalculateECC(in.data(), out.data(), 4224, 4172, 4, -1, 7); }},
        {"BCM code with a message beyond int range in bits", "EccBch4",
         [] { bcm_rsv::CalculateECC(in.data(), out.data(), 4224, 4172, 4, 0x40000000, 7); }},
        {"GF(2^14) code with n - k beyond int range", "EccBch4",
         [] {
             rba_lge25::nand_calculate_ecc_BRCM_bch(in.data(), out.data(), 14, INT32_MIN, INT32_MAX, 4, 521,
                                                    7);
         }},
        {"GF(2^14) code with another register", "EccBch4",
         [] { rba_lge25::nand_calculate_ecc_BRCM_bch(in.data(), out.data(), 14, 4224, 4172, 4, 521, 7); }},
        {"GF(2^14) code with 8 parity bytes", "EccBch4",
         [] { humax_ubi::CalculateECC(in.data(), out.data(), 14, 4224, 4168, 4, 521, 8); }},
        {"GF(2^14) code longer than the code", "EccBch4",
         [] { humax_ubi::CalculateECC(in.data(), out.data(), 14, 4224, 4168, 4, 2041, 7); }},
        {"XSR code of a 4-byte bus word", "EccHammingSpare",
         [] { adi_xsr::GetECC(in.data(), out.data(), 4); }},
        {"Motorola code in mode 0", "EccHammingSpare",
         [] { motorola::ECC_Hamming_3BYTE(in.data(), out.data(), 0); }},
        {"i.MX28 checksum with a negative count", "EccImx28Boot",
         [] { imx28_bbt::ComputeCheckSum_IMX28(in.data(), out.data(), 0, -1); }},
        {"i.MX28 BCH longer than the code", "EccImx28Boot",
         [] { imx28_bbt::BchParity(in.data(), 1011, out.data()); }},
        {"MTK spare checksum of an odd spare", "Checksums", [] { mtk::SetSpareChecksum(out.data(), 63); }},
        {"sector encoder with an empty record", "BchSector512",
         [&] { bch512::bch_compute_checks(&blank, in.data(), out.data()); }},
        {"sector encoder without a record", "BchSector512",
         [] { bch512::bch_compute_checks(nullptr, in.data(), out.data()); }},
        {"sector code set-up without a record", "BchSector512",
         [] { bch512::initialize_BCH(nullptr, nullptr); }},
        {"negative shift", "BchSector512",
         [] { bch512::shift_chunkarray_left(in.data(), -1, out.data(), 16); }},
        {"limited shift of 8", "BchSector512",
         [] { bch512::shift_chunkarray_left_limited(in.data(), 8, out.data(), 16); }},
        {"negative bit count", "BchSector512",
         [] { bch512::xor_chunks_n(in.data(), in.data(), out.data(), -8); }},
        {"GF(2^11) with 1024-entry tables", "EccRsSpare", [] { mixed_mpf::BinaryGaloisField f(11); }},
        {"Reed-Solomon without parity", "ReedSolomon", [] { ecc::ReedSolomon rs(10, 0x409, 0, 1); }},
        {"Reed-Solomon with more parity than supported", "ReedSolomon",
         [] { ecc::ReedSolomon rs(10, 0x409, 33, 1); }},
    };
    for (const Case& c : cases) {
        out.assign(64, 0xEE);
        const auto e = rig.host.Call(c.call);
        ASSERT_TRUE(e.has_value()) << c.what;
        EXPECT_EQ(e->code, 553u) << c.what;
        EXPECT_EQ(e->file, c.file) << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << c.what << ": nothing written";
    }
}
