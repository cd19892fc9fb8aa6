// The engine's generic OTP pass: prefix commands, then ordinary page reads and programs of the
// pages the OTP record lists. With no prefix commands and the ordinary confirm commands, the
// record's pages are the model's main-array block 0 pages 0-29, which makes every access visible.
#include <gtest/gtest.h>

#include "OtpRig.h"

namespace otptest {
namespace {

class GenericOtp : public ::testing::Test {
protected:
    void SetUp() override
    {
        r.otp.otp_flags = 0x03;  // confirm commands after the address (read) and the data (program)
        r.otp.read_confirm_cmd = 0x30;
        r.otp.prog_confirm_cmd = 0x10;
        // The generic pass only settles for 5 us before reading; give the page that time.
        for (int d = 0; d < 4; ++d) r.dev(d).Config().timing.readNs = 3'000;
        Options();
        r.Create<GenericNand>();
        r.SelectOnly({});
        r.Start();
    }
    virtual void Options() {}
    OtpRig r;
};

class GenericOtpForced : public GenericOtp {
protected:
    void Options() override { r.host().OptionSet("Force OTP Blank Check", 1); }
};

TEST_F(GenericOtp, ProgramWaitsForEachPageSoNoneIsCutShort)
{
    auto img = OtpImage(3);
    r.SelectOnly({kFirstOtpSector + 0, kFirstOtpSector + 1, kFirstOtpSector + 5});
    ImagePageInfo w = OtpWindow(img, kFirstOtpSector, kOtpPages);
    EXPECT_EQ(r.Op([&] { return r.alg->ProgramOTP(w); }), 0);
    // The pass resets the die before every page and the engine resets the device after it.
    EXPECT_EQ(r.Op([&] { return r.alg->ResetDevice(); }), 0);
    for (int d = 0; d < 4; ++d) {
        for (uint32_t j : {0u, 1u, 5u}) {
            EXPECT_EQ(r.DevPage(d, 0, j), OtpPattern(j, 3)) << "DUT " << d << " page " << j;
            EXPECT_FALSE(r.dev(d).PageFlags(j) & sim::board::kPageAborted) << "DUT " << d << " page " << j;
        }
        EXPECT_TRUE(r.dev(d).PageErased(2));
        EXPECT_EQ(r.dev(d).Counters().aborted, 0u);
    }
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    EXPECT_TRUE(OtpRig::DebugHas("StdNand::ProgramOTP() sector #5\n"));
}

TEST_F(GenericOtp, FailedPageProgramIsReportedWithItsOtpAddress)
{
    r.dev(2).Faults().programFail.push_back({0, 4});
    auto img = OtpImage(1);
    r.SelectOnly({kFirstOtpSector + 4});
    ImagePageInfo w = OtpWindow(img, kFirstOtpSector, kOtpPages);
    EXPECT_EQ(r.Op([&] { return r.alg->ProgramOTP(w); }), 0);  // the other sockets go on
    const auto reps = r.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u << 2);
    EXPECT_EQ(reps[0].address, 4u);  // block 0 << 12 | page 4, column 0
}

TEST_F(GenericOtp, VerifyAndReadFollowTheListedPages)
{
    auto img = OtpImage(5);
    for (int d = 0; d < 4; ++d)
        for (uint32_t j = 0; j < 3; ++j) r.dev(d).PageWrite(j, OtpPattern(j, 5).data());
    auto bad = OtpPattern(1, 5);
    bad[7] ^= 0x40;
    r.dev(1).PageWrite(1, bad.data());
    r.SelectOnly({kFirstOtpSector + 0, kFirstOtpSector + 1, kFirstOtpSector + 2});

    ImagePageInfo w = OtpWindow(img, kFirstOtpSector, 3);
    EXPECT_EQ(r.Op([&] { return r.alg->VerifyOTP(w); }), 0);
    const auto reps = r.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u << 1);
    EXPECT_EQ(reps[0].address, 1u + 7u);  // (0 << 12 | 1) + column 0 + byte 7
    EXPECT_EQ(reps[0].data, img[kPageBytes + 7]);

    // Read: the single-socket port reads socket 2 (DUT 2); entries land at their window place.
    r.host().ReadSocketSet(2);
    std::vector<uint8_t> buf(3 * kPageBytes, 0);
    ImagePageInfo rw = OtpWindow(buf, kFirstOtpSector, 3);
    EXPECT_EQ(r.Op([&] { return r.alg->ReadOTP(rw); }), 0);
    EXPECT_EQ(buf, std::vector<uint8_t>(img.begin(), img.begin() + long(buf.size())));
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST_F(GenericOtp, BlankCheckTakesSelectedEntriesOrAllWhenForced)
{
    std::vector<uint8_t> dirty(kPageBytes, 0xFF);
    dirty[9] = 0x00;
    r.dev(3).PageWrite(6, dirty.data());

    r.SelectOnly({kFirstOtpSector + 2});
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheckOTP(); }), 0);
    EXPECT_TRUE(r.Reports(AlgorithmTypes::BLANKCHECK).empty());

    r.SelectOnly({kFirstOtpSector + 6});
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheckOTP(); }), 0);
    auto reps = r.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u << 3);
    EXPECT_EQ(reps[0].address, 6u + 9u);
    EXPECT_TRUE(OtpRig::DebugHas("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"));
}

TEST_F(GenericOtpForced, BlankCheckTakesEveryEntryWhenForced)
{
    std::vector<uint8_t> dirty(kPageBytes, 0xFF);
    dirty[0] = 0x7F;
    r.dev(0).PageWrite(29, dirty.data());
    r.SelectOnly({});
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheckOTP(); }), 0);
    const auto reps = r.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u << 0);
    EXPECT_EQ(reps[0].address, 29u);
}

TEST_F(GenericOtp, NoEntriesOrNoOtpSectorInTheWindowMeansNoBusCycle)
{
    auto img = OtpImage(1);
    std::vector<uint8_t> main(2 * kPageBytes, 0);
    ImagePageInfo mainWin;
    mainWin.beg_data_p = main.data();
    mainWin.end_data_p = main.data() + main.size() - 1;
    mainWin.sector_num = 0;
    mainWin.num_sectors = 1;
    r.SelectAllOtp();
    r.TraceAll(true);
    EXPECT_EQ(r.Op([&] { return r.alg->ReadOTP(mainWin); }), 0);
    EXPECT_EQ(r.Op([&] { return r.alg->VerifyOTP(mainWin); }), 0);
    EXPECT_EQ(r.Op([&] { return r.alg->ProgramOTP(mainWin); }), 0);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(r.dev(d).TraceText(), "") << d;

    r.otp.num_pages = 0;
    ImagePageInfo w = OtpWindow(img, kFirstOtpSector, kOtpPages);
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheckOTP(); }), 0);
    EXPECT_EQ(r.Op([&] { return r.alg->ProgramOTP(w); }), 0);
    EXPECT_EQ(r.Op([&] { return r.alg->ReadOTP(w); }), 0);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(r.dev(d).TraceText(), "") << d;
}

TEST_F(GenericOtp, PrefixCommandsComeBeforeEachPageAccess)
{
    r.otp.pre_cmd_len = 1;
    r.otp.pre_cmds[0] = 0x70;  // harmless on the model: a status read before the page read
    r.SelectOnly({kFirstOtpSector + 3});
    r.TraceAll(true);
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheckOTP(); }), 0);
    const std::string t = r.dev(0).TraceText();
    EXPECT_NE(t.find("C70 C00 A00 A00 A03 A00 A00 C30 R2112"), std::string::npos) << t;
}

TEST_F(GenericOtp, DieResetFailureEndsTheBlankCheckWith12)
{
    r.SelectOnly({kFirstOtpSector + 0});
    for (int d = 0; d < 4; ++d) r.dev(d).Faults().stuckBusy = sim::board::kBusyReset;
    EXPECT_EQ(r.Op([&] { return r.alg->BlankCheckOTP(); }), 12);
}

TEST_F(GenericOtp, WindowThatDoesNotHoldTheOtpPageIsRefused)
{
    std::vector<uint8_t> small(100, 0xFF);
    ImagePageInfo w = OtpWindow(small, kFirstOtpSector, 1);
    w.end_data_p = small.data() + small.size() - 1;  // claims sector 2048, holds 100 bytes
    r.SelectOnly({kFirstOtpSector});
    auto e = r.host().Call([&] { r.alg->ProgramOTP(w); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->file, "stdnand");
}

}  // namespace
}  // namespace otptest
