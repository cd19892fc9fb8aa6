// The device model's SET FEATURES timing: a command that comes within tFEAT is noted as a timing
// warning (the feature takes effect and the command is taken), never as a protocol error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/board/NandDevice.h"
#include "sim/ose/SimClock.h"

namespace {

using sim::SimClock;
using sim::board::NandDevice;

class ModelTiming : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimClock::Reset();
        dev.ErrorHandlerSet([this](const NandDevice&, const sim::board::NandProtocolError& e) { errors.push_back(e.text); });
        dev.PowerSet(true);
        SimClock::Advance(1'000'000);
        Cmd(0xFF);
        SimClock::Advance(100'000);
    }
    void Cmd(uint8_t c) { dev.WriteCycle(true, true, false, c); }
    void Addr(uint8_t a) { dev.WriteCycle(true, false, true, a); }
    void Data(uint8_t v) { dev.WriteCycle(true, false, false, v); }
    void SetArrayMode(uint8_t mode)
    {
        Cmd(0xEF);
        Addr(0x90);
        for (uint8_t v : {mode, uint8_t(0), uint8_t(0), uint8_t(0)}) Data(v);
    }

    NandDevice dev;
    std::vector<std::string> errors;
};

TEST_F(ModelTiming, CommandWithinTFeatIsAWarningAndTheModeApplies)
{
    std::vector<uint8_t> page(2112, 0xFF);
    page[0] = 0x42;
    dev.OtpPageWrite(3, page.data());
    SetArrayMode(0x01);
    Cmd(0x00);  // at once
    ASSERT_EQ(dev.TimingWarnings().size(), 1u);
    EXPECT_NE(dev.TimingWarnings()[0].text.find("command 00h"), std::string::npos) << dev.TimingWarnings()[0].text;
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(dev.OtpMode());
    for (uint8_t a : {0, 0, 3, 0, 0}) Addr(a);
    Cmd(0x30);
    SimClock::Advance(100'000);
    EXPECT_EQ(dev.ReadCycle(true, false, false, false), 0x42);  // the OTP page, reached in OTP mode
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ModelTiming, WaitingOutTFeatOrResettingGivesNoWarning)
{
    SetArrayMode(0x01);
    SimClock::Advance(dev.Config().timing.featureNs);
    Cmd(0x00);
    EXPECT_TRUE(dev.TimingWarnings().empty());
    SetArrayMode(0x00);
    Cmd(0xFF);  // a reset may always come
    Cmd(0x70);  // and so may a status read
    EXPECT_TRUE(dev.TimingWarnings().empty());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
