// Device tables and the load-module records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/DeviceTables.h"
#include "frame/LmConfig.h"
#include "include/FlashAlg64.h"

using namespace devtables;

namespace {

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

TEST(DeviceTables, ParameterRecord)
{
    EXPECT_EQ(_parms.adapter, 718u);
    EXPECT_EQ(_parms.man_id, 0x2C);
    EXPECT_EQ(_parms.dev_id, 0xDA);
    EXPECT_EQ(_parms.bus_width, 8);
    EXPECT_EQ(_parms.image_size, 0x1080F780u);
    EXPECT_EQ(_parms.image_size, kBlocks * 0x21000u + kOtpPages * 0x840u);
    EXPECT_EQ(_parms.num_sectors, 2078u);
    EXPECT_EQ(_parms.supply1, 330);
    EXPECT_EQ(_parms.supply2, 800);
    EXPECT_EQ(_parms.supply3, 320);
    EXPECT_EQ(_parms.erase_timeout, 30000u);
    EXPECT_EQ(_parms.prog_timeout, 750u);
    EXPECT_EQ(_parms.bb_mark, 0x8000u);
    EXPECT_EQ(_parms.flags1, 1u);
    EXPECT_EQ(_parms.flags2, 0u);
    EXPECT_EQ(_parms.flags3, 0u);
    EXPECT_EQ(offsetof(DEVPARMS, bb_mark), 48u);
    EXPECT_EQ(offsetof(DEVPARMS, flags3), 60u);
}

TEST(DeviceTables, SectorTableCoversBlocksThenOtpPages)
{
    for (uint32_t i = 0; i < kBlocks; ++i) {
        ASSERT_EQ(_sects[i].first, i * 0x21000u);
        ASSERT_EQ(_sects[i].last, i * 0x21000u + 0x20FFFu);
        if (i > 0) {
            ASSERT_EQ(_sects[i].first, _sects[i - 1].last + 1);
        }
    }
    EXPECT_EQ(_sects[2048].first, 0x10800000u);
    EXPECT_EQ(_sects[2048].first, _sects[2047].last + 1);
    EXPECT_EQ(_sects[2077].last, 0x1080F77Fu);
    EXPECT_EQ(_sects[2077].last + 1, _parms.image_size);
    for (uint32_t j = 0; j < kOtpPages; ++j) EXPECT_EQ(_sects[2048 + j].last - _sects[2048 + j].first, 0x83Fu);
}

TEST(DeviceTables, OtpListAndSectorCountAgree)
{
    uint32_t n = 0;
    for (const NAND_OTP_Sector* e = nandotp_info.sectors; e->sector != 0 || e->block != 0 || e->page != 0; ++e, ++n) {
        EXPECT_EQ(e->sector, 2048 + n);
        EXPECT_EQ(e->block, 0u);
        EXPECT_EQ(e->page, n);
        EXPECT_EQ(e->column, 0u);
    }
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(nandotp_info.num_pages, 30u);
    EXPECT_EQ(kBlocks + n, _parms.num_sectors);
    FlashAlg64 alg(&_parms, _pins.data(), _sects.data());
    EXPECT_EQ(alg.GetNumSectors(), 2078u);
    EXPECT_EQ(alg.GetDevSectors(), _sects.data());
}

TEST(DeviceTables, EngineRecordAndPins)
{
    EXPECT_EQ(alg_params.dev_blocks, 2048u);
    EXPECT_EQ(alg_params.pages_per_block, 64u);
    EXPECT_EQ(alg_params.max_bad_blocks, 80u);
    EXPECT_EQ(alg_params.main_bytes + alg_params.spare_bytes, 2112u);
    EXPECT_EQ(alg_params.ale_style, 3u);
    EXPECT_EQ(alg_params.read_timeout, 300u);
    EXPECT_EQ(alg_params.reset_timeout, 500u);
    EXPECT_EQ(alg_params.bbm_option_name, nullptr);
    EXPECT_EQ(alg_params.pin_ce, 8u);
    EXPECT_EQ(alg_params.pin_se, 0xA9u);
    int listed = 0;
    for (const auto& p : _pins)
        if (p.pin != 31 || p.function != 0) ++listed;
    EXPECT_EQ(listed, 19);
    EXPECT_EQ(_pins[1].pin, 0xA5u);  // entry 2: ALE
    EXPECT_EQ(_pins[3].pin, 0x100A0u);
    EXPECT_EQ(_pins[47].function, 11u);
}

TEST(LoadModule, ConfigurationBlock)
{
    const uint8_t* b = lm_configuration.data();
    EXPECT_EQ(BE32(b), 0x2BAD4ADAu);
    EXPECT_EQ(BE32(b + 4), 0x1000u);
    EXPECT_EQ(BE32(b + 8), 270u);
    EXPECT_EQ(BE32(b + 20), uint32_t(reinterpret_cast<uintptr_t>(b)));
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 36), "OSE load module");
    const std::string keys(reinterpret_cast<const char*>(b + 68));
    EXPECT_EQ(keys.size(), 270u);
    EXPECT_EQ(keys.rfind("OSE_LM_IDENTITY=4471902B\nOSE_LM_STACK_SIZES=", 0), 0u);
    EXPECT_NE(keys.find("OSE_LM_MAIN_PRIORITY=20\n"), std::string::npos);
}

TEST(LoadModule, BuildRecord)
{
    const char* p = reinterpret_cast<const char*>(algo_signature.data());
    std::string body(p + 40);
    EXPECT_EQ(body.rfind("OS=", 0), 0u);
    for (const char* key : {"\nCompiler=", "\nBuilddate=", "\nEncryption=", "\nSignature="})
        EXPECT_NE(body.find(key), std::string::npos) << key;
    const std::string sig = body.substr(body.find("Signature=") + 10);
    EXPECT_EQ(sig.size(), 58u);  // no newline after it
    for (char c : sig) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << c;
    for (size_t i = 40 + body.size(); i < kAlgoSignatureSize; ++i) ASSERT_EQ(algo_signature[i], 0);
}

}  // namespace
