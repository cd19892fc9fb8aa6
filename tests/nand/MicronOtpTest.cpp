// The MT29F2G08 OTP variant against the device model: blank check, program, verify, read and
// protection of the OTP area in both access forms ("MT29FCMD" set: OTP operation mode; clear:
// the dedicated AFh/A0h/A5h commands), and the explicit status check after a program.
#include <gtest/gtest.h>

#include "OtpRig.h"

namespace otptest {
namespace {

// Runs the fixture's tests once per Form against the four simulated devices in OtpRig. SetUp
// stores the option, creates the algorithm and starts the rig; a test then selects sectors, runs
// an operation through r.Op and judges it by return code, failure reports, bus trace and device
// contents. A window spans a run of OTP pages, while the sector selection normally decides which
// of them are touched, so both have to be set up first. The last test builds its own rig and
// covers the main array.
struct Form {
    uint32_t mt29fcmd;
    const char* name;
};

class MicronOtp : public ::testing::TestWithParam<Form> {
protected:
    // Options are stored before Create and Start, so the algorithm finds them however early it
    // reads them. For the dedicated commands MT29FCMD is left unset, not set to 0, so that form
    // also covers the default.
    void SetUp() override
    {
        if (GetParam().mt29fcmd != 0) r.host().OptionSet("MT29FCMD", GetParam().mt29fcmd);
        Options();
        alg = r.Create<MicronNand>();
        r.SelectOnly({});
        r.Start();
    }
    virtual void Options() {}
    bool viaFeature() const { return GetParam().mt29fcmd != 0; }

    int Program(std::vector<uint8_t>& img) { return Window(img, [&](ImagePageInfo& w) { return alg->Program(w); }); }
    int Verify(std::vector<uint8_t>& img) { return Window(img, [&](ImagePageInfo& w) { return alg->Verify(w); }); }
    // The window covers the whole OTP area, so img must hold kOtpPages pages even when few sectors
    // are selected.
    template <class F>
    int Window(std::vector<uint8_t>& img, F&& f)
    {
        ImagePageInfo w = OtpWindow(img, kFirstOtpSector, kOtpPages);
        return r.Op([&] { return f(w); });
    }

    OtpRig r;
    MicronNand* alg = nullptr;
};

TEST_P(MicronOtp, BlankCheckPassesBlankPagesAndFailsAPreFilledOne)
{
    r.SelectAllOtp();
    EXPECT_EQ(r.Op([&] { return alg->BlankCheck(); }), 0);
    EXPECT_TRUE(r.host().FailReports().empty());

    std::vector<uint8_t> filled(kPageBytes, 0xFF);
    filled[100] = 0xA5;
    r.dev(1).OtpPageWrite(17, filled.data());
    EXPECT_EQ(r.Op([&] { return alg->BlankCheck(); }), 0);  // the other sockets go on
    const auto reps = r.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u << 1);
    EXPECT_EQ(reps[0].address, 17u + 100u);  // (block 0 << 12 | page 17) + column 0 + byte 100
    EXPECT_EQ(reps[0].data, 0xFFFF);
    EXPECT_TRUE(OtpRig::DebugHas("StdNand_MT29FOTP::BlankCheck()  BlankCheck OTP pages finished\n"));
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    // The failed socket left the bus at once; the others were taken out of the OTP mode again.
    for (int d : {0, 2, 3}) EXPECT_FALSE(r.dev(d).OtpMode()) << d;
}

TEST_P(MicronOtp, BlankCheckOfEveryPageFilledFailsWhenNoSocketIsLeft)
{
    std::vector<uint8_t> zeros(kPageBytes, 0x00);
    for (int d = 0; d < 4; ++d) r.dev(d).OtpPageWrite(0, zeros.data());
    // Sector kFirstOtpSector is OTP page 0, the page just filled on all four sockets. With every
    // socket failing the result is 3, while one failing socket in the test above still gives 0.
    r.SelectOnly({kFirstOtpSector});
    EXPECT_EQ(r.Op([&] { return alg->BlankCheckOTP(); }), 3);
}

TEST_P(MicronOtp, ProgramsAndVerifiesOnlyTheSelectedSectors)
{
    auto img = OtpImage(9);
    r.SelectOnly({kFirstOtpSector + 2, kFirstOtpSector + 29});
    EXPECT_EQ(Program(img), 0);
    for (int d = 0; d < 4; ++d) {
        for (uint32_t j = 0; j < kOtpPages; ++j) {
            // Sector kFirstOtpSector + 29 is OTP page 29. The unselected pages must still be 0xFF,
            // though the window covered them too.
            if (j == 2 || j == 29)
                EXPECT_EQ(r.DevOtp(d, j), OtpPattern(j, 9)) << "DUT " << d << " OTP page " << j;
            else
                EXPECT_EQ(r.DevOtp(d, j), std::vector<uint8_t>(kPageBytes, 0xFF)) << "DUT " << d << " page " << j;
        }
        EXPECT_FALSE(r.dev(d).OtpMode());
    }
    EXPECT_EQ(Verify(img), 0);
    EXPECT_TRUE(r.host().FailReports().empty());
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();

    // A page that differs on one socket is reported at its OTP address.
    auto other = OtpPattern(29, 9);
    other[2000] ^= 0x01;
    std::vector<uint8_t> cur = r.DevOtp(3, 29);
    // A program can only clear bits, so the AND stands for programming over the page. Byte 2000
    // then differs only if bit 0 is 1 in the pattern; another seed or offset has to keep that
    // true.
    for (size_t k = 0; k < cur.size(); ++k) cur[k] &= other[k];
    r.dev(3).OtpPageWrite(29, cur.data());
    EXPECT_EQ(Verify(img), 0);
    const auto reps = r.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u << 3);
    EXPECT_EQ(reps[0].address, 29u + 2000u);
    // The report carries the image byte that was expected, not the changed byte in the socket.
    EXPECT_EQ(reps[0].data, img[29 * kPageBytes + 2000]);
}

TEST_P(MicronOtp, ReadsEachSocketsPagesBackIntoTheWindow)
{
    // The seed 20 + d gives each device its own content, so a read from the wrong socket shows up
    // as a mismatch.
    for (int d = 0; d < 4; ++d)
        for (uint32_t j : {0u, 12u}) r.dev(d).OtpPageWrite(j, OtpPattern(j, 20 + d).data());
    r.SelectOnly({kFirstOtpSector + 0, kFirstOtpSector + 12});
    for (int socket = 1; socket <= 4; ++socket) {
        r.host().ReadSocketSet(socket);
        std::vector<uint8_t> buf(kOtpPages * kPageBytes, 0x5A);
        ImagePageInfo w = OtpWindow(buf, kFirstOtpSector, kOtpPages);
        EXPECT_EQ(r.Op([&] { return alg->Read(w); }), 0);
        // Host sockets count from 1 and run against the device index: socket 1 is device 3, socket
        // 4 is device 0.
        const int dut = 4 - socket;
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + kPageBytes), OtpPattern(0, 20 + dut)) << socket;
        EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 12 * kPageBytes, buf.begin() + 13 * kPageBytes),
                  OtpPattern(12, 20 + dut))
            << socket;
        EXPECT_EQ(buf[kPageBytes], 0x5A) << "an unselected sector is not read";
    }
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST_P(MicronOtp, ForcedReadTakesAnUnselectedSectorOfTheWindow)
{
    r.dev(0).OtpPageWrite(4, OtpPattern(4, 2).data());
    r.SelectOnly({});
    r.host().ReadSocketSet(4);
    std::vector<uint8_t> buf(kPageBytes, 0);
    ImagePageInfo w = OtpWindow(buf, kFirstOtpSector + 4, 1);
    // Without the flag an unselected sector is skipped without an error and buf keeps its zeros.
    EXPECT_EQ(r.Op([&] { return alg->ReadOTP(w, false); }), 0);
    EXPECT_EQ(buf, std::vector<uint8_t>(kPageBytes, 0));
    EXPECT_EQ(r.Op([&] { return alg->ReadOTP(w, true); }), 0);
    EXPECT_EQ(buf, OtpPattern(4, 2));
}

TEST_P(MicronOtp, CommandFormsOnTheBus)
{
    r.SelectOnly({kFirstOtpSector + 1});
    r.TraceAll(true);
    std::vector<uint8_t> buf(kPageBytes, 0);
    ImagePageInfo w = OtpWindow(buf, kFirstOtpSector + 1, 1);
    EXPECT_EQ(r.Op([&] { return alg->ReadOTP(w); }), 0);
    // In the trace C is a command, A an address cycle, W and R a count of bytes written or read.
    // The frame is SET FEATURES for address 90h with four data bytes, sent to enter the OTP mode
    // and again to leave it.
    const std::string frameIn = "CEF A90 W4 ", frameOut = " CEF A90 W4";
    const std::string read = viaFeature() ? "C00 A00 A00 A01 A00 A00 C30 R2112" : "CAF A00 A00 A01 A00 A00 C30 R2112";
    EXPECT_EQ(r.dev(0).TraceText(), viaFeature() ? frameIn + read + frameOut : read);

    r.TraceAll(true);
    auto img = OtpImage(1);
    ImagePageInfo pw = OtpWindow(img, kFirstOtpSector, kOtpPages);
    EXPECT_EQ(r.Op([&] { return alg->ProgramOTP(pw); }), 0);
    const std::string t = r.dev(2).TraceText();
    const std::string prog = viaFeature() ? "C80 A00 A00 A01 A00 A00 W2112 C10 C70" : "CA0 A00 A00 A01 A00 A00 W2112 C10 C70";
    // rfind with position 0 tests for a prefix; what follows the first 70h is left open. Only page
    // 1 is selected, so the third address cycle is 01 although the window starts at page 0.
    EXPECT_EQ(t.rfind(viaFeature() ? frameIn + prog : prog, 0), 0u) << t;
    if (viaFeature()) {
        EXPECT_EQ(t.substr(t.size() - frameOut.size()), frameOut) << t;
        // SET FEATURES is not waited out: the model notes the early command, not a protocol error.
        EXPECT_FALSE(r.dev(2).TimingWarnings().empty());
    } else {
        EXPECT_EQ(r.Commands(2, 0xEF), 0u);
        EXPECT_TRUE(r.dev(2).TimingWarnings().empty());
    }
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST_P(MicronOtp, ProtectLocksTheAreaOnceAndLaterProgramsFail)
{
    r.SelectOnly({kFirstOtpSector + 3, kFirstOtpSector + 8, kFirstOtpSector + 20}, 2);
    r.TraceAll(true);
    EXPECT_EQ(r.Op([&] { return alg->Protect(); }), 0);
    // The address is the same 01 for sectors 3, 8 and 20: protection covers the area, not a page.
    // The mode form programs a single byte, the other sends A5h without data.
    const std::string protect = viaFeature() ? "CEF A90 W4 C80 A00 A00 A01 A00 A00 W1 C10 C70" : "CA5 A00 A00 A01 A00 A00 C10 C70";
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(r.dev(d).OtpProtected()) << d;
        EXPECT_EQ(r.dev(d).TraceText().rfind(protect, 0), 0u) << r.dev(d).TraceText();
        EXPECT_EQ(r.Commands(d, 0x10), 1u) << "one protect sequence";
    }
    EXPECT_TRUE(OtpRig::DebugHas("StdNand_MT29FOTP::Protect() Done\n"));
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();

    // After protection an OTP program reports FAIL on every socket: no socket is left.
    auto img = OtpImage(4);
    r.SelectOnly({kFirstOtpSector + 5});
    EXPECT_EQ(Program(img), 6);
    const auto reps = r.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_FALSE(reps.empty());
    EXPECT_EQ(reps[0].mask, 0x0F);
    EXPECT_EQ(reps[0].address, 0u);
    EXPECT_EQ(reps[0].data, 0xE0);
    EXPECT_TRUE(r.EventLogHas("MT29OTP pages are protected."));
    for (int d = 0; d < 4; ++d) EXPECT_EQ(r.DevOtp(d, 5), std::vector<uint8_t>(kPageBytes, 0xFF));
}

TEST_P(MicronOtp, ProtectWithoutASelectedOtpSectorSendsNothing)
{
    r.SelectOnly({0, 1, 2}, 2);  // main blocks only
    r.TraceAll(true);
    EXPECT_EQ(r.Op([&] { return alg->Protect(); }), 0);
    // The mode is entered and left even with nothing to do; the dedicated form has no mode and
    // stays silent.
    EXPECT_EQ(r.dev(0).TraceText(), viaFeature() ? "CEF A90 W4 CEF A90 W4" : "");
    EXPECT_FALSE(r.dev(0).OtpProtected());
}

TEST_P(MicronOtp, ProtectStatusThatNeverMatchesFailsWithoutTheProgramNotice)
{
    for (int d = 0; d < 4; ++d) r.dev(d).Faults().stuckBusy = sim::board::kBusyProgram;
    r.SelectOnly({kFirstOtpSector}, 2);
    // The devices stay busy, so the wait for the status ends in 7, not in the 6 of a failed
    // program.
    EXPECT_EQ(r.Op([&] { return alg->Protect(); }), 7);
    const auto reps = r.Reports(AlgorithmTypes::PROTECT);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 0x0F);
    EXPECT_EQ(reps[0].data, 0x60);
    EXPECT_FALSE(r.EventLogHas("MT29OTP pages are protected."));
}

// Form::name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Forms, MicronOtp,
                         ::testing::Values(Form{0, "DedicatedCommands"}, Form{1, "OtpOperationMode"}),
                         [](const ::testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

// The main array's final program status is read by the variant's own status check.
TEST(MicronStatus, FailedLastPageIsReportedByTheExplicitStatusCheck)
{
    OtpRig r;
    MicronNand* alg = r.Create<MicronNand>();
    // Block 0, page 63 is set to fail on device 0 alone, so three sockets are left and Program
    // still returns 0.
    r.dev(0).Faults().programFail.push_back({0, 63});
    r.SelectOnly({0});
    r.Start();
    std::vector<uint8_t> block(size_t(dt::kBlockBytes), 0x3C);
    for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) block[p * kPageBytes + dt::kMainBytes] = 0xFF;
    r.host().ImageSet(block);
    ImagePageInfo w = r.host().ImageWindow(0, 1, dt::kBlockBytes);
    EXPECT_EQ(r.Op([&] { return alg->Program(w); }), 0);
    const auto reps = r.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u << 0);
    EXPECT_EQ(reps[0].address, 0u);
    EXPECT_EQ(reps[0].data, 0xE0);
    // The notice appears for a main-array failure too, so it does not prove that an OTP page was
    // involved.
    EXPECT_TRUE(r.EventLogHas("MT29OTP pages are protected."));
}

}  // namespace
}  // namespace otptest
