// The engine object: construction through the pool, the job's options read by Initialize with
// their defaults, limits and errors, and the scheme built for the job.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineRig.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"

namespace nandtest {
namespace {

TEST(EngineObject, DefaultsOfAJobWithoutOptions)
{
    EngineRig r;
    auto e = r.Init();
    ASSERT_FALSE(e) << e->what();
    ProbeNand& a = *r.alg;
    EXPECT_EQ(a.AlgoTypeGet(), uint32_t(AlgorithmTypes::ALGO_NAND));
    EXPECT_NE(a.TypeWord() & PLAlgorithm::kPoolFlag, 0u);
    EXPECT_EQ(a.m_BlkBadMax, 80u);
    EXPECT_EQ(a.m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(a.m_BBMarkCompMask, 0xFF00);
    EXPECT_EQ(a.m_DataCompMask, 0xFF00);
    EXPECT_TRUE(a.m_bCheckBBMarkInDataFile);
    EXPECT_EQ(a.m_ErrBitsPageOption, 0u);
    EXPECT_FALSE(a.m_bForceOTPBlankCheck);
    EXPECT_EQ(a.m_SchemeId, 1u);
    EXPECT_FALSE(a.m_bFill00InitialBB);
    EXPECT_FALSE(a.m_bVerifyAfterProg);
    EXPECT_EQ(a.m_VerifyLevel, 1);
    EXPECT_FALSE(a.m_bSkipFreePages);
    EXPECT_FALSE(a.m_bSkipLastFreeSpace);
    EXPECT_EQ(a.m_BBDetection, 0u);
    EXPECT_FALSE(a.m_bSafetyIDCheckClosed);
    EXPECT_FALSE(a.m_bHardwareECC);
    EXPECT_EQ(a.m_ExtraIdCount, 0u);
    EXPECT_EQ(a.m_ReadyBit, 0x40);
    EXPECT_EQ(a.m_uSdelayBusyPoll, 0u);
    EXPECT_FALSE(a.IsSupported(AlgorithmTypes::ALG_SUPPORT_QV_STREAMING, nullptr));
    ASSERT_NE(a.SchemeGet(), nullptr);
    EXPECT_TRUE(r.EventLogHas("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_TRUE(r.EventLogHas("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block"));
    EXPECT_TRUE(
        EngineRig::DebugHas("m_BlkBadMax = #80, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0xFF00\n"));
}

// Accepted values of the options and what the engine makes of them.
TEST(EngineObject, OptionValuesAndTheirLimits)
{
    struct Case {
        const char* name;
        uint32_t value;
        std::function<void(ProbeNand&)> check;
    };
    const Case cases[] = {
        {"BB: max allowed", 100, [](ProbeNand& a) { EXPECT_EQ(a.m_BlkBadMax, 100u); }},
        {"BB: max allowed", 2047, [](ProbeNand& a) { EXPECT_EQ(a.m_BlkBadMax, 2047u); }},
        {"BB: max allowed", 2048, [](ProbeNand& a) { EXPECT_EQ(a.m_BlkBadMax, 80u); }},
        {"BB: mark position", 63, [](ProbeNand& a) { EXPECT_EQ(a.m_BadBlkmarkOffset, 63u); }},
        {"BB: mark position", 64, [](ProbeNand& a) { EXPECT_EQ(a.m_BadBlkmarkOffset, 0u); }},
        {"BB: mark mask", 0x00FF, [](ProbeNand& a) { EXPECT_EQ(a.m_BBMarkCompMask, 0xFF00); }},  // 8-bit bus
        {"Check BB Marker In DataFile", 0, [](ProbeNand& a) { EXPECT_FALSE(a.m_bCheckBBMarkInDataFile); }},
        {"Check BB Marker In DataFile", 7, [](ProbeNand& a) { EXPECT_TRUE(a.m_bCheckBBMarkInDataFile); }},
        {"Error bits allowed in one page", 14,
         [](ProbeNand& a) {
             EXPECT_EQ(a.m_ErrBitsPageOption, 14u);
             EXPECT_EQ(a.m_ErrBitsPageLimit, 14u);
         }},
        {"Force OTP Blank Check", 2, [](ProbeNand& a) { EXPECT_TRUE(a.m_bForceOTPBlankCheck); }},
        {"Bad block handling type", 0, [](ProbeNand& a) { EXPECT_EQ(a.m_SchemeId, 0u); }},
        {"Verify After Programming", 1, [](ProbeNand& a) { EXPECT_TRUE(a.m_bVerifyAfterProg); }},
        {"Verify After Programming", 0, [](ProbeNand& a) { EXPECT_FALSE(a.m_bVerifyAfterProg); }},
        {"Verify Level", 10, [](ProbeNand& a) { EXPECT_EQ(a.m_VerifyLevel, 10); }},
        {"Verify Level", 25, [](ProbeNand& a) { EXPECT_EQ(a.m_VerifyLevel, 4); }},
        {"Verify Level", 50, [](ProbeNand& a) { EXPECT_EQ(a.m_VerifyLevel, 2); }},
        {"Verify Level", 100, [](ProbeNand& a) { EXPECT_EQ(a.m_VerifyLevel, 1); }},
        {"Skip Free Pages", 1,
         [](ProbeNand& a) {
             EXPECT_TRUE(a.m_bSkipFreePages);
             EXPECT_NE(a.m_pPageFreeStatus, nullptr);
             EXPECT_NE(a.m_pBlockLastFreeSpaceBgnPage, nullptr);
         }},
        {"Skip Last Free Space", 1, [](ProbeNand& a) { EXPECT_TRUE(a.m_bSkipLastFreeSpace); }},
        {"forcely close safety ID check", 1, [](ProbeNand& a) { EXPECT_TRUE(a.m_bSafetyIDCheckClosed); }},
        {"Hardware ECC", 1, [](ProbeNand& a) { EXPECT_TRUE(a.m_bHardwareECC); }},
        {"Hardware ECC", 2, [](ProbeNand& a) { EXPECT_FALSE(a.m_bHardwareECC); }},
        {"extra ID: check extra IDs", 11, [](ProbeNand& a) { EXPECT_EQ(a.m_ExtraIdCount, 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        EngineRig r;
        r.host().OptionSet(c.name, c.value);
        auto e = r.Init();
        ASSERT_FALSE(e) << e->what();
        c.check(*r.alg);
    }
}

TEST(EngineObject, RefusedOptionValuesRaise553)
{
    struct Case {
        const char* name;
        uint32_t value;
        int jobType;
        const char* text;
    };
    const Case cases[] = {
        {"Verify Level", 30, 1, "Unexpected setting for Verify Level"},
        {"Verify Level", 0, 1, "Unexpected setting for Verify Level"},
        {"Verify After Programming", 2, 1, "Unexpected setting for Verify After Programming"},
        {"Error bits allowed in one page", 15, 1, "Error bits allowed per page exceeds maximum of 14"},
        {"Fill00 to Initial BB", 1, 2, "\"Fill00 to Initial BB\" can only be used in Program Job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        EngineRig r;
        r.host().OptionSet(c.name, c.value);
        r.host().JobTypeSet(c.jobType);
        auto e = r.Init();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "stdnand");
        EXPECT_EQ(e->text, c.text);
    }
    EngineRig ok;
    ok.host().OptionSet("Fill00 to Initial BB", 1);
    ok.host().JobTypeSet(1);
    ASSERT_FALSE(ok.Init());
    EXPECT_TRUE(ok.alg->m_bFill00InitialBB);
}

// The page bit-error budget depends on the FPGA: 14 at most, 254 on builds with bit-error records.
TEST(EngineObject, PageBitErrorLimitFollowsTheFpgaBuild)
{
    struct Case {
        uint16_t version;
        uint32_t value;
        const char* error;
    };
    const Case cases[] = {{0x0031, 14, nullptr},
                          {0x0031, 15, "Error bits allowed per page exceeds maximum of 14"},
                          {0xF116, 15, nullptr},
                          {0xF116, 254, nullptr},
                          {0xF116, 255, "Error bits allowed per page exceeds maximum of 254"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.value));
        EngineRig r;
        r.board().FpgaVersionSet(c.version, 4);
        r.host().OptionSet("Error bits allowed in one page", c.value);
        auto e = r.Init();
        if (c.error == nullptr) {
            ASSERT_FALSE(e) << e->what();
            EXPECT_EQ(r.alg->m_ErrBitsPageOption, c.value);
            EXPECT_TRUE(r.EventLogHas("Error bits allowed in one page=" + std::to_string(c.value)));
        } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->text, c.error);
        }
    }
}

TEST(EngineObject, ExtraIdsDefaultToFFFFAndAreLogged)
{
    EngineRig r;
    r.host().OptionSet("extra ID: check extra IDs", 10);
    r.host().OptionSet("extra ID: 3th ID value", 0x12395);
    ASSERT_FALSE(r.Init());
    ASSERT_EQ(r.alg->m_ExtraIdCount, 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.alg->m_ExtraId[i], i == 2 ? 0x2395 : 0xFFFF) << i;
    EXPECT_TRUE(r.EventLogHas("check #10 extra IDs: _0xFFFF_0xFFFF_0x2395_0xFFFF"));
}

TEST(EngineObject, SchemeMarkOffsetAndDescriptorMustFitTheSpareArea)
{
    {
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.markOffset = 0x105;  // low byte: spare byte 5
        ASSERT_FALSE(r.Init());
        EXPECT_EQ(r.alg->m_BadBlkmarkOffset, 5u);
    }
    {
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.markOffset = 0x40;  // spare byte 64: past the 64-byte spare area
        auto e = r.Init();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_NE(e->text.find("outside the spare area"), std::string::npos) << e->text;
    }
    {
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.descriptor.assign(65, 0);  // 65 positions and no end code
        TestScheme::cfg.descriptor.push_back(15);
        auto e = r.Init();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_NE(e->text.find("descriptor"), std::string::npos) << e->text;
    }
    {
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.descriptor.assign(64, 0);  // one entry per spare byte, the last one the end
        TestScheme::cfg.descriptor[0] = 1;
        TestScheme::cfg.descriptor[63] = 15;
        EXPECT_FALSE(r.Init());
    }
}

TEST(EngineObject, BadBlockDetectionStyles)
{
    struct Case {
        int style;
        const char* line;
    };
    for (Case c :
         {Case{0, "BBM Use BBMARK_DEFAULT BB mark style"}, Case{1, "BBM Use BBMARK_PAGECHECK BB mark style"},
          Case{2, "BBM Use BBMARK_TABLE BB mark style"}, Case{3, nullptr}}) {
        SCOPED_TRACE(c.style);
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.style = c.style;
        r.host().OptionSet("bad block detection", 1);
        auto e = r.Init();
        EXPECT_TRUE(r.EventLogHas("WARNNING! Use BBM specified BB mark style"));
        if (c.line == nullptr) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->text, "Error: Unknown BB MARK STYLE");
        } else {
            ASSERT_FALSE(e) << e->what();
            EXPECT_TRUE(r.EventLogHas(c.line));
            EXPECT_EQ(r.alg->m_BBMarkStyle, uint32_t(c.style));
        }
    }
}

TEST(EngineObject, StreamingDecisionLinesAndSecondInitialize)
{
    EngineRig r;
    r.host().OptionSet("Skip Free Pages", 1);
    r.host().OptionSet("Disable Quorvex", 1);
    ASSERT_FALSE(r.Init());
    EXPECT_TRUE(StdNand::bDisable_QV);
    EXPECT_TRUE(r.EventLogHas("Disable QV as Skip Free Pages enabled."));
    EXPECT_TRUE(r.EventLogHas("Disable QV as special feature disabled it"));

    // A second Initialize keeps the scheme, the hardware layer and the arrays.
    BadBlockMgr* scheme = r.alg->SchemeGet();
    const int blocks = LM_Phapi::PoolLiveBlocks();
    const size_t bufs = r.host().LiveHostBuffers();
    ASSERT_FALSE(r.Init());
    EXPECT_EQ(r.alg->SchemeGet(), scheme);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), blocks);
    EXPECT_EQ(r.host().LiveHostBuffers(), bufs);
}

TEST(EngineObject, UnknownSchemeAndDestruction)
{
    {
        EngineRig r(777);
        auto e = r.Init();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
    }
    EngineRig r;
    ASSERT_FALSE(r.Init());
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 3);  // engine, hardware layer, scheme
    r.Destroy();
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    EXPECT_EQ(r.host().LiveHostBuffers(), 0u);
    EXPECT_TRUE(EngineRig::DebugHas("StdNand dtor\n"));
    EXPECT_TRUE(EngineRig::DebugHas("BBMgr_Skip: dtor\n"));
}

// Device tables refused before any host exists: no object, the reason on the debug output.
TEST(EngineObject, RefusedDeviceTablesGiveNoObject)
{
    sim::HostRig rig;  // host not registered: construction happens before the handshake
    sim::ose::DebugClear();
    DEVPARMS parms = dt::_parms;
    StdNandParamsPins params = dt::alg_params;
    parms.adapter = 54;
    params.pin_se = 0xA8;
    EXPECT_EQ(StdNand::CreateObj(&parms, dt::_pins.data(), dt::_sects.data(), &params, &dt::nandotp_info, 0,
                                 0, 0, 0, 0, false),
              nullptr);
    EXPECT_NE(sim::ose::DebugOutput().find("m_pinSE must be A9 on adapter Q771"), std::string::npos);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);

    parms = dt::_parms;
    parms.adapter = 700;  // not a legacy adapter
    StdNandParams geometry{2048, 2048, 64, 80, 2048, 64, 3, 300, 500, nullptr, 0};
    EXPECT_EQ(StdNand::CreateObj(&parms, dt::_pins.data(), dt::_sects.data(), &geometry, false), nullptr);
    EXPECT_NE(sim::ose::DebugOutput().find("Obsolete ctor used; please use Parameterset with Pins"),
              std::string::npos);

    // With a host registered the refusal is raised.
    rig.Register();
    auto e = rig.host.Call(
        [&] { StdNand::CreateObj(&parms, dt::_pins.data(), dt::_sects.data(), &geometry, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);

    parms = dt::_parms;
    StdNand* ok = StdNand::CreateObj(&parms, dt::_pins.data(), dt::_sects.data(), &geometry, false);
    ASSERT_NE(ok, nullptr);
    PLAlgorithm::AlgorithmDestruct(ok);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
}

}  // namespace
}  // namespace nandtest
