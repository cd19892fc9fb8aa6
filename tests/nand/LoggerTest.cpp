// The logging variant: ChipID classification at power-up (blank, valid, foreign), the ChipID
// program and verify of one socket, the second check at power-down, the device records with
// their exact lines, the operation times against the simulated clock, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "ChipIdText.h"
#include "OtpRig.h"
#include "sim/ose/SimClock.h"

namespace otptest {
namespace {

constexpr uint32_t kChipIDSector = kFirstOtpSector + 2;  // OTP page 2
constexpr const char* kPart = "MT29F2G08";
constexpr const char* kChipID = "MT29F2G08ABADAH4SN00000000000042";  // 32 characters
constexpr const char* kAlgId = "NANDALG-4471902B";

using chipid_text::Hex;

std::vector<uint8_t> ChipIDPage(const std::string& id, size_t leadingFF = 0)
{
    std::vector<uint8_t> p(kPageBytes, 0xFF);
    std::memcpy(p.data() + leadingFF, id.data(), id.size());
    return p;
}

// The job of these tests: ChipID programming on, ChipID in OTP page 2, socket 4 (DUT 0) alone.
void ChipIDJob(OtpRig& r)
{
    r.host().OptionSet("ChipID-Programming", 1);
    r.host().OptionSet("ChipID-Sector", kChipIDSector);
    r.host().JobStringSet(2, kPart);
    r.host().JobStringSet(17, kAlgId);
    r.OnlySocket(4);
    r.SelectOnly({});
}

class Logger : public ::testing::Test {
protected:
    void SetUp() override
    {
        static_assert(sizeof("MT29F2G08ABADAH4SN00000000000042") == 33);
        ChipIDJob(r);
        alg = r.Create<LoggerNand>();
    }
    void Start() { r.Start(); }

    // The ChipID window the host hands over: the 32 ChipID bytes, the rest of the page erased.
    ImagePageInfo ChipWindow(std::vector<uint8_t>& buf) { return OtpWindow(buf, kChipIDSector, 1); }

    // The record of socket number n (the host receives them in socket order 1 to 4).
    std::string Record(int socket)
    {
        const auto& recs = r.host().DevRecords();
        EXPECT_EQ(recs.size(), 4u);
        return recs.size() == 4 ? recs[size_t(socket - 1)] : std::string();
    }

    std::string ExpectedRecord(int socket, const char* status, const std::string& raw, const char* chipId,
                               const char* error, const std::string& dump, const char* times = nullptr)
    {
        std::string s = "Socket=" + std::to_string(socket) + "\nSktStatus=" + status + "\nAlgorithmID=" + kAlgId +
                        "\nChipID-Raw=" + raw + "\nChipID=" + chipId + "\n";
        s += times != nullptr ? times : "EraseTime=0.00\nBlankcheckTime=0.00\nProgramTime=0.00\nVerifyTime=0.00\n";
        s += std::string("DeviceError=") + error + "\nBadBlockCount=  0\nBadBlockList=\nChipID-Raw_Dump=" + dump + "\n";
        return s;
    }

    OtpRig r;
    LoggerNand* alg = nullptr;
};

TEST_F(Logger, BlankChipIDIsProgrammedVerifiedAndRecorded)
{
    Start();
    EXPECT_TRUE(OtpRig::DebugHas("Found blank ChipID on Skt4 \n\n"));
    EXPECT_EQ(StdNand_Logger::ChipIDStateGet(0).blank, 1);
    EXPECT_EQ(alg->OtpPageSizeGet(), kPageBytes);

    auto buf = ChipIDPage(kChipID);
    ImagePageInfo w = ChipWindow(buf);
    EXPECT_EQ(r.Op([&] { return alg->Program(w); }), 0);
    EXPECT_EQ(r.DevOtp(0, 2), buf);
    EXPECT_TRUE(OtpRig::DebugHas("Programming SecSi sector Skt4 (Sector# 2050)\n"));
    const std::string hex = Hex(reinterpret_cast<const uint8_t*>(kChipID), 32);
    EXPECT_TRUE(r.EventLogHas("Skt4: ChipID programmed: " + hex.substr(0, 40)));
    EXPECT_EQ(r.Op([&] { return alg->Verify(w); }), 0);
    EXPECT_TRUE(r.host().FailReports().empty());

    ASSERT_FALSE(r.PowerDown());
    EXPECT_FALSE(r.EventLogHas("Secondary Verification"));
    EXPECT_EQ(Record(4), ExpectedRecord(4, "SKT_ENABLE", hex, kChipID, "None", Hex(buf.data(), 100)));
    // A socket that took no part: nothing read, nothing programmed.
    const std::string zeros = Hex(std::vector<uint8_t>(32, 0).data(), 32);
    EXPECT_EQ(Record(1), ExpectedRecord(1, "SKT_DISABLE", zeros, "Invalid ChipID", "None",
                                        Hex(std::vector<uint8_t>(100, 0).data(), 100)));
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST_F(Logger, BlankSocketNeverProgrammedFailsThePowerDownCheck)
{
    Start();
    ASSERT_FALSE(r.PowerDown());
    EXPECT_TRUE(r.EventLogHas("Secondary Verification of ChipID failed on Skt4 (no data)"));
    const auto reps = r.Reports(AlgorithmTypes::VERIFY_OTP);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u);
    EXPECT_EQ(reps[0].address, 0u);
    const std::string zeros = Hex(std::vector<uint8_t>(32, 0).data(), 32);
    const std::string ff = Hex(std::vector<uint8_t>(100, 0xFF).data(), 100);
    EXPECT_EQ(Record(4), ExpectedRecord(4, "SKT_DISABLE", zeros, "Invalid ChipID", "VERIFY_OTP 0x0000000000000000", ff));
}

TEST_F(Logger, ValidChipIDIsKeptAndItsSectorLeftOutOfTheBlankCheck)
{
    // Leading erased bytes are skipped; the part text may sit anywhere in the 32 bytes.
    const std::string id = "SN42" + std::string(kPart) + "X1";
    const auto page = ChipIDPage(id, 40);
    r.dev(0).OtpPageWrite(2, page.data());
    Start();
    EXPECT_TRUE(r.EventLogHas("Found valid ChipID on Skt4 "));
    EXPECT_EQ(StdNand_Logger::ChipIDStateGet(0).valid, 1);

    auto buf = ChipIDPage(kChipID);
    ImagePageInfo w = ChipWindow(buf);
    const uint64_t programsBefore = r.Commands(0, 0xA0) + r.Commands(0, 0x80);
    EXPECT_EQ(r.Op([&] { return alg->Program(w); }), 0);
    EXPECT_EQ(r.Commands(0, 0xA0) + r.Commands(0, 0x80), programsBefore);
    EXPECT_TRUE(r.EventLogHas("Skt4: Skipping Program of SecSi Sector due to pre-programmed ChipID"));
    EXPECT_EQ(r.Op([&] { return alg->Verify(w); }), 0);
    EXPECT_TRUE(OtpRig::DebugHas("Skipping Verify of SecSi Sector due to pre-programmed ChipID\n"));
    EXPECT_EQ(r.DevOtp(0, 2), page);

    r.SelectOnly({kChipIDSector});
    EXPECT_EQ(r.Op([&] { return alg->BlankCheck(); }), 0);
    EXPECT_TRUE(r.Reports(AlgorithmTypes::BLANKCHECK).empty());
    EXPECT_TRUE(OtpRig::DebugHas("Disable Blankcheck on sector 2050\n"));
    EXPECT_TRUE(r.host().SectorEnableGet(1, kChipIDSector));

    ASSERT_FALSE(r.PowerDown());
    EXPECT_TRUE(r.Reports(AlgorithmTypes::VERIFY_OTP).empty());
    std::vector<uint8_t> raw(page.begin() + 40, page.begin() + 72);
    const std::string rec = Record(4);
    EXPECT_NE(rec.find("ChipID-Raw=" + Hex(raw.data(), 32) + "\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("\nChipID=" + id + "\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("\nDeviceError=None\n"), std::string::npos) << rec;
}

TEST_F(Logger, ForeignChipIDRejectsTheSocketAtPowerUp)
{
    const auto page = ChipIDPage("SN42-OTHERPART-0001");
    r.dev(0).OtpPageWrite(2, page.data());
    Start();
    EXPECT_TRUE(r.EventLogHas("Found invalid ChipID on Skt4 "));
    const auto reps = r.Reports(AlgorithmTypes::READ_OTP);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_EQ(reps[0].mask, 1u);
    EXPECT_EQ(reps[0].address, 0u);
    EXPECT_EQ(ActiveDUTMaskGet() & 1u, 0u);

    // Should the host bring the socket back, the ChipID program still refuses it.
    r.host().SocketStatusSet(SKT_ENABLE, 4);
    auto buf = ChipIDPage(kChipID);
    ImagePageInfo w = ChipWindow(buf);
    EXPECT_EQ(r.Op([&] { return alg->Program(w); }), 6);
    EXPECT_TRUE(r.EventLogHas("Skt4 has invalid pre-programmed ChipID and will be rejected"));
    EXPECT_EQ(r.Reports(AlgorithmTypes::PROGRAM).size(), 1u);
    EXPECT_EQ(r.DevOtp(0, 2), page);
}

TEST_F(Logger, ChipIDWindowsOfTheWrongSizeAreRefused)
{
    Start();
    struct Case {
        size_t bytes;
        uint32_t sectors;
        const char* text;
    };
    const Case cases[] = {
        {16, 1, "ChipID window of 16 bytes is shorter than the 32 ChipID bytes"},
        {kPageBytes + 1, 1, "assert failed: img_page_sz <= m_otp_pagesize"},
        {kPageBytes, 2, "assert failed: img_page_info.num_sectors == 1"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(c.bytes, 0x41);
        ImagePageInfo w = ChipWindow(buf);
        w.end_data_p = buf.data() + buf.size() - 1;
        w.num_sectors = c.sectors;
        auto e = r.host().Call([&] { alg->Program(w); });
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->text, c.text);
        EXPECT_EQ(e->file, "StdNand_Logger_MT29FOTP");
    }
    // Verify before any ChipID program: the window is not the one programmed.
    auto buf = ChipIDPage(kChipID);
    ImagePageInfo w = ChipWindow(buf);
    auto e = r.host().Call([&] { alg->Verify(w); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "assert failed: m_SerNum_img_page_info.sector_num == img_page_info.sector_num");
    EXPECT_EQ(r.DevOtp(0, 2), std::vector<uint8_t>(kPageBytes, 0xFF));
}

TEST(LoggerSetUp, InitializeRefusesABadSetUp)
{
    struct Case {
        const char* what;
        std::function<void(sim::host::SimHost&)> set;
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"no sector", [](auto& h) { h.OptionErase("ChipID-Sector"); }, 552, "Missing SF: ChipID-Sector"},
        {"main block", [](auto& h) { h.OptionSet("ChipID-Sector", 7); }, 552, "ChipID-Sector 7 is not an OTP sector"},
        {"past the OTP area", [](auto& h) { h.OptionSet("ChipID-Sector", 2078); }, 552,
         "ChipID-Sector 2078 is not an OTP sector"},
        {"part text of 80", [](auto& h) { h.JobStringSet(2, std::string(80, 'P')); }, 552, "Invalid JOB_DESCRIPTION"},
        {"no part text", [](auto& h) { h.JobStringErase(2); }, 552, "Invalid JOB_DESCRIPTION"},
    };
    for (const Case& c : cases) {
        OtpRig rr;
        ChipIDJob(rr);
        c.set(rr.host());
        rr.Create<LoggerNand>();
        auto e = rr.Init();
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->code, c.code) << c.what;
        EXPECT_EQ(e->text, c.text) << c.what;
    }
}

TEST_F(Logger, InitializeLogsTheBuildAndThePartText)
{
    r.host().JobStringSet(2, "AB");
    ASSERT_FALSE(r.Init());
    EXPECT_TRUE(r.EventLogHas("Alg Build "));
    EXPECT_TRUE(r.EventLogHas("ChipID sector: #2050"));
    EXPECT_TRUE(r.EventLogHas("Using RawChipPartNumber 41 42  \"AB\""));
    EXPECT_STREQ(StdNand_Logger::RawChipPartNumberGet(), "AB");

    r.host().JobStringSet(2, std::string(79, 'Q'));
    ASSERT_FALSE(r.Init());
    EXPECT_EQ(std::strlen(StdNand_Logger::RawChipPartNumberGet()), 79u);
}

TEST_F(Logger, MissingAlgorithmIdentityStopsThePowerDownRecords)
{
    Start();
    r.host().JobStringSet(17, "");
    auto e = r.PowerDown();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "JobStringGet failed");
    EXPECT_TRUE(r.host().DevRecords().empty());
}

TEST_F(Logger, RecordNeverGrowsPastItsCapacity)
{
    // 80 factory bad blocks and a long algorithm identity: far more than 1200 characters.
    for (uint32_t b = 0; b < 80; ++b) r.dev(0).FactoryBadBlockSet(100 + b);
    r.host().JobStringSet(17, std::string(5000, 'A'));
    Start();
    ASSERT_FALSE(r.PowerDown());
    const std::string rec = Record(4);
    EXPECT_LE(rec.size(), StdNand_Logger::kRecordCapacity - 1);
    // (never programmed: the power-down check failed the socket)
    EXPECT_EQ(rec.rfind("Socket=4\nSktStatus=SKT_DISABLE\nAlgorithmID=AAAA", 0), 0u);
    const DevFactorySN* d = alg->DevRecordGet(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(*d->len_p, StdNand_Logger::kRecordCapacity);
    EXPECT_EQ(d->socket_num, 4);
    EXPECT_EQ(d->rec_type, 1);
    EXPECT_EQ(d->text_p[StdNand_Logger::kRecordCapacity - 1], '\0');
}

TEST(LoggerRecord, BadBlockListStopsShortOfTheCapacity)
{
    OtpRig rr;
    ChipIDJob(rr);
    rr.host().JobStringSet(17, std::string(600, 'B'));
    for (uint32_t b = 0; b < 80; ++b) rr.dev(0).FactoryBadBlockSet(200 + b);
    rr.Create<LoggerNand>();
    rr.Start();
    ASSERT_FALSE(rr.PowerDown());
    const std::string rec2 = rr.host().DevRecords().at(3);
    EXPECT_NE(rec2.find("BadBlockCount= 80\nBadBlockList=  200,  201,"), std::string::npos) << rec2;
    const size_t list = rec2.find("BadBlockList=");
    const size_t listEnd = rec2.find('\n', list);
    ASSERT_NE(listEnd, std::string::npos);
    EXPECT_GE(listEnd, StdNand_Logger::kRecordCapacity - 10 - 6);
    EXPECT_LT(listEnd, StdNand_Logger::kRecordCapacity);
    EXPECT_EQ(rec2.find("  279,"), std::string::npos) << "the whole list does not fit";
}

// "%d.%02d" of seconds, the hundredths cut: the value a record line must show for t.
std::string Seconds(uint64_t ns)
{
    const uint64_t hundredths = ns / 10'000'000;
    char b[32];
    std::snprintf(b, sizeof b, "%llu.%02llu", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return b;
}

TEST_F(Logger, RecordTimesFollowTheSimulatedClock)
{
    Start();
    auto timed = [&](auto&& f) {
        const uint64_t t0 = sim::SimClock::NowNs();
        EXPECT_EQ(r.Op(f), 0);
        return sim::SimClock::NowNs() - t0;
    };
    r.SelectOnly({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0);
    const uint64_t erase = timed([&] { return alg->Erase(); });
    r.SelectOnly({0, 1, 2});
    const uint64_t blank = timed([&] { return alg->BlankCheck(); });
    r.host().ImageSet(std::vector<uint8_t>(size_t(dt::kBlockBytes) * 2, 0xFF));
    uint64_t program = 0, verify = 0;
    for (uint32_t b : {0u, 1u}) {
        ImagePageInfo w = r.host().ImageWindow(b, 1, dt::kBlockBytes);
        r.SelectOnly({b});
        program += timed([&] { return alg->Program(w); });
        verify += timed([&] { return alg->Verify(w); });
    }
    EXPECT_GT(erase, 10'000'000u) << "erase long enough to show in hundredths";
    auto buf = ChipIDPage(kChipID);
    ImagePageInfo w = ChipWindow(buf);
    r.SelectOnly({kChipIDSector});
    EXPECT_EQ(r.Op([&] { return alg->Program(w); }), 0);  // the ChipID path is not timed
    ASSERT_FALSE(r.PowerDown());
    const std::string rec = Record(4);
    // The engine's own time lies a few bus cycles inside the host's bracket.
    auto line = [&](const char* name, uint64_t ns) {
        const std::string want = std::string(name) + "=" + Seconds(ns) + "\n";
        const std::string alt = std::string(name) + "=" + Seconds(ns > 10'000'000 ? ns - 10'000'000 : 0) + "\n";
        EXPECT_TRUE(rec.find(want) != std::string::npos || rec.find(alt) != std::string::npos)
            << name << ": want " << want << rec;
    };
    line("EraseTime", erase);
    line("BlankcheckTime", blank);
    line("ProgramTime", program);
    line("VerifyTime", verify);
}

TEST(LoggerOff, NoChipIDWorkAndNoRecordsWithoutTheOption)
{
    OtpRig r;
    r.host().JobStringSet(17, kAlgId);
    auto* alg = r.Create<LoggerNand>();
    r.SelectOnly({});
    r.Start();
    EXPECT_FALSE(alg->ChipIDProgrammingOn());
    std::vector<uint8_t> buf(kPageBytes, 0x11);
    ImagePageInfo w = OtpWindow(buf, kChipIDSector, 1);
    r.SelectOnly({kChipIDSector});
    EXPECT_EQ(r.Op([&] { return alg->Program(w); }), 0);  // an ordinary OTP program, on every socket
    for (int d = 0; d < 4; ++d) EXPECT_EQ(r.DevOtp(d, 2), buf) << d;
    ASSERT_FALSE(r.PowerDown());
    EXPECT_TRUE(r.host().DevRecords().empty());
    EXPECT_FALSE(OtpRig::DebugHas("ChipID read from"));
}

}  // namespace
}  // namespace otptest
