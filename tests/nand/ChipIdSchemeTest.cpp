// The ChipID page through the job's scheme: a whole job on the four model sockets (main array
// programmed and verified on all of them, then the ChipID's OTP sector one socket after another,
// then power-down with its second check and the device records). The i.MX28 boot scheme (281)
// builds its ChipID page there once the pass's FCB matched; every other scheme programs the
// window's page as it is.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "ChipIdText.h"
#include "OtpRig.h"
#include "bbm/ByteOrder.h"
#include "ecc/EccImx28Boot.h"

namespace otptest {
namespace {

constexpr uint32_t kChipIDSector = kFirstOtpSector + 2;  // OTP page 2
constexpr uint32_t kBlockBytes = dt::kPagesPerBlock * kPageBytes;
constexpr uint32_t kImageBlocks = 12;
constexpr const char* kPart = "MT29F2G08";
const std::string kWindowId = "MT29F2G08ABADAH4SN00000000000042";  // 32 bytes, the window's own
const std::string kSignature = "MT29F2G08ABADAH4-SIGNATURE-00017";  // 32 bytes

using chipid_text::Hex;

// The image: a pattern in the main areas, with a valid FCB (checksum of bytes 16-523 at 12, a parity byte per FCB
// byte at 524) in block 0, page 0 unless asked otherwise.
std::vector<uint8_t> Image(bool fcbMatches)
{
    std::vector<uint8_t> img(size_t(kImageBlocks) * kBlockBytes);
    // Erased spare areas: no bad-block marks in the data.
    for (size_t i = 0; i < img.size(); ++i) img[i] = i % kPageBytes < 2048 ? uint8_t(i * 7 + i / 5000) : 0xFF;
    uint8_t* fcb = img.data();
    uint32_t sum = 0;
    for (uint32_t i = 16; i < 524; ++i) sum += fcb[i];
    bbm::PutLE32(&fcb[12], ~sum + (fcbMatches ? 0 : 1));
    imx28_bbt::FcbParity(&fcb[12], &fcb[524], 512);
    return img;
}

// The ChipID's OTP page as the host hands it over: the ChipID text, then a pattern.
std::vector<uint8_t> ChipWindowPage()
{
    std::vector<uint8_t> p = OtpPattern(2, 9);
    std::memcpy(p.data(), kWindowId.data(), 32);
    return p;
}

// The i.MX28 ChipID page: 0xFF in bytes 0-9, the 32 ChipID bytes at 10, the window's bytes up to
// the first parity field, and the BCH parity of the four data blocks.
std::vector<uint8_t> Imx28ChipIdPage(const std::vector<uint8_t>& window, const std::string& id)
{
    std::vector<uint8_t> p = window;
    std::memset(p.data(), 0xFF, 10);
    std::memcpy(p.data() + 10, id.data(), 32);
    for (uint32_t j = 0; j < 4; ++j) imx28_bbt::BCH_8bits_m13(&p[10 + 525 * j], &p[522 + 525 * j], int(512 * j));
    return p;
}

ImagePageInfo MainWindow(std::vector<uint8_t>& img)
{
    ImagePageInfo w;
    w.beg_data_p = img.data();
    w.end_data_p = img.data() + img.size() - 1;
    w.OffsetSet(0);
    w.sector_num = 0;
    w.num_sectors = kImageBlocks;
    return w;
}

// One job on its own rig.
class ChipIdJob {
public:
    // The job: the scheme, three QMP partitions (FCB copies, DBBT copies, firmware) over the
    // image's blocks, ChipID programming in OTP page 2.
    void Job(uint32_t scheme, const std::optional<std::string>& signature)
    {
        r.host().OptionSet("Bad block handling type", scheme);
        const uint32_t parts[3][3] = {{0, 3, 4}, {4, 7, 4}, {8, 11, 3}};
        for (uint32_t n = 1; n <= 16; ++n) {
            const std::string k = "QMP Partition " + std::to_string(n) + " ";
            r.host().OptionSet(k + "Start", n <= 3 ? parts[n - 1][0] : 0xFFFFFFFFu);
            r.host().OptionSet(k + "End", n <= 3 ? parts[n - 1][1] : 0xFFFFFFFFu);
            r.host().OptionSet(k + "Length", n <= 3 ? parts[n - 1][2] : 0xFFFFFFFFu);
        }
        r.host().OptionSet("ChipID-Programming", 1);
        r.host().OptionSet("ChipID-Sector", kChipIDSector);
        if (signature) r.host().OptionStringSet("SIGNATURE", *signature);
        r.host().JobStringSet(2, kPart);
        r.host().JobStringSet(17, "NANDALG-4471902B");
        std::vector<uint32_t> selected;
        for (uint32_t b = 0; b < kImageBlocks; ++b) selected.push_back(b);
        r.SelectOnly({});
        for (uint32_t b : selected) r.host().SectorEnableSet(1, b, true);
        r.host().SectorEnableSet(1, kChipIDSector, true);
        alg = r.Create<LoggerNand>();
    }

    // Main array on all four sockets, then the ChipID sector of each socket alone.
    void Run(std::vector<uint8_t>& img, std::vector<uint8_t>& chipPage)
    {
        r.Start();
        ImagePageInfo w = MainWindow(img);
        EXPECT_EQ(r.Op([&] { return alg->Program(w); }), 0);
        EXPECT_EQ(r.Op([&] { return alg->Verify(w); }), 0);
        for (int socket = 4; socket >= 1; --socket) {
            SCOPED_TRACE("Skt" + std::to_string(socket));
            for (int n = 1; n <= 4; ++n) r.host().SocketStatusSet(n == socket ? SKT_ENABLE : SKT_DISABLE, n);
            ImagePageInfo c = OtpWindow(chipPage, kChipIDSector, 1);
            EXPECT_EQ(r.Op([&] { return alg->Program(c); }), 0);
            EXPECT_EQ(r.Op([&] { return alg->Verify(c); }), 0);
        }
        for (int n = 1; n <= 4; ++n) r.host().SocketStatusSet(SKT_ENABLE, n);
        const auto e = r.PowerDown();
        EXPECT_FALSE(e) << e->what();
    }

    OtpRig r;
    LoggerNand* alg = nullptr;
};

TEST(ChipIdScheme, OtpPageOfEverySocketThroughTheScheme)
{
    struct Case {
        const char* name;
        uint32_t scheme;
        std::optional<std::string> signature;
        bool fcbMatches;
        const std::string* chipId;  // the ChipID of the i.MX28 page; null: the window's page as it is
    };
    const std::vector<Case> cases = {
        {"i.MX28 with SIGNATURE", 281, kSignature, true, &kSignature},
        {"i.MX28, the window's ChipID", 281, std::nullopt, true, &kWindowId},
        {"i.MX28, FCB checksum wrong", 281, kSignature, false, nullptr},
        {"i.MX28, no FCB and no SIGNATURE", 281, std::nullopt, false, nullptr},
        {"skip scheme", 1, kSignature, true, nullptr},
        {"a partition scheme with pages of its own", 160, kSignature, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChipIdJob job;
        OtpRig& r = job.r;
        job.Job(c.scheme, c.signature);
        std::vector<uint8_t> img = Image(c.fcbMatches);
        std::vector<uint8_t> chip = ChipWindowPage();
        job.Run(img, chip);

        const std::vector<uint8_t> want = c.chipId != nullptr ? Imx28ChipIdPage(chip, *c.chipId) : chip;
        const std::string id = c.chipId != nullptr ? *c.chipId : kWindowId;
        EXPECT_EQ(r.EventLogHas("iMX28 - Enabled CHIP_ID Block: 2050"), c.scheme == 281);
        const auto& recs = r.host().DevRecords();
        ASSERT_EQ(recs.size(), 4u);
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d));
            EXPECT_EQ(r.DevOtp(d, 2), want);
            EXPECT_EQ(r.DevPage(d, 0, 0), std::vector<uint8_t>(img.begin(), img.begin() + kPageBytes));
            const std::string& rec = recs[size_t(3 - d)];
            EXPECT_NE(rec.find("\nChipID-Raw=" + Hex(reinterpret_cast<const uint8_t*>(id.data()), 32) + "\n"),
                      std::string::npos)
                << rec;
            EXPECT_NE(rec.find("\nChipID-Raw_Dump=" + Hex(want.data(), 100) + "\n"), std::string::npos) << rec;
        }
        EXPECT_FALSE(r.EventLogHas("Secondary Verification"));
        EXPECT_TRUE(r.host().FailReports().empty());
        EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    }
}

}  // namespace
}  // namespace otptest
