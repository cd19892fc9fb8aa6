// Refused parameters of the encoders and of the generic code constructors.
#include <gtest/gtest.h>

#include <vector>

#include "ecc/BchCode.h"
#include "ecc/ECC_Monahans.h"
#include "ecc/GaloisField.h"
#include "sim/host/HostRig.h"

namespace {

class EccErrors : public ::testing::Test {
protected:
    void SetUp() override { rig.Register(); }

    template <class F>
    sim::host::HostError Raise(F&& f)
    {
        auto e = rig.host.Call(std::forward<F>(f));
        EXPECT_TRUE(e.has_value()) << "expected a raised error";
        return e.value_or(sim::host::HostError{});
    }

    sim::HostRig rig;
};

TEST_F(EccErrors, MonahansCodeRefusesBusWidthsOtherThanOneAndTwo)
{
    const std::vector<uint8_t> sector(512, 0x5A);
    for (uint8_t mode : {uint8_t(0), uint8_t(3), uint8_t(4), uint8_t(255)}) {
        std::vector<uint8_t> code(6, 0xEE);
        const sim::host::HostError e = Raise([&] { ECC_Monahans_6BYTE(sector.data(), code.data(), mode); });
        EXPECT_EQ(e.code, 553u) << int(mode);
        EXPECT_EQ(e.file, "ECC_Monahans");
        EXPECT_EQ(code, std::vector<uint8_t>(6, 0xEE)) << "nothing written for mode " << int(mode);
    }
}

TEST_F(EccErrors, CodeParametersOutOfRange)
{
    struct Case {
        const char* what;
        void (*build)();
    };
    const Case cases[] = {
        {"field degree 1", [] { ecc::GaloisField gf(1); }},
        {"field degree 17", [] { ecc::GaloisField gf(17); }},
        {"polynomial of another degree", [] { ecc::GaloisField gf(13, 0x8003); }},
        {"reducible polynomial", [] { ecc::GaloisField gf(13, 0x2001); }},
        {"t = 0", [] { ecc::BchCode c(13, 0); }},
        {"roots exhaust the field", [] { ecc::BchCode c(4, 8); }},
        {"parity beyond the register", [] { ecc::BchCode c(15, 200); }},
        {"generator text", [] { ecc::BchCode::GeneratorFromText("1021"); }},
        {"generator of degree 0", [] { ecc::BchCode c(std::vector<uint8_t>{1}); }},
        {"generator coefficient 2",
         [] {
             ecc::BchCode c(std::vector<uint8_t>{1, 2, 1});
         }},
        {"table storage too small",
         [] {
             std::vector<uint32_t> s(100);
             ecc::BchCode c(std::vector<uint8_t>{1, 1, 0, 1}, 0, std::span<uint32_t>(s));
         }},
    };
    for (const Case& c : cases) {
        const sim::host::HostError e = Raise(c.build);
        EXPECT_EQ(e.code, 553u) << c.what;
    }
}

}  // namespace
