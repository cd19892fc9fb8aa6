// Whole jobs of the Voicemate2 schemes (IDs 51 and 65) on two sockets, one of them with a bad
// block in a region and one in a group: the image in each socket's layout, the management block in
// page 0 of the devices' blocks of image blocks 0 and 65, and the address tables with the moved
// addresses and their ECC words. The schemes program the whole device, so these are full-device
// jobs. Every device page is programmed at most once between erases.
#include "bbm/ByteOrder.h"
#include "ecc/EccHammingSpare.h"
#include "tests/FullDeviceJobs.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

class VoicemateJobs : public SchemeJob {
protected:
    // Image block b with pseudo-random main areas.
    void Data(uint32_t b, uint32_t seed)
    {
        const Bytes d = ImageMake(1, seed);
        std::copy(d.begin(), d.end(), image.begin() + long(size_t(b) * kBlock));
    }
    // An address word at byte `at` of image block b, and its ECC word at the same byte of block ecc.
    void Address(uint32_t b, uint32_t ecc, uint32_t at, uint32_t v)
    {
        bbm::PutBE32(&image[size_t(b) * kBlock + at], v);
        uint8_t w[4];
        bbm::PutBE32(w, v);
        bbm::PutBE32(&image[size_t(ecc) * kBlock + at], voicemate2::tools_calculate_ecc(w, 4));
    }
    // The word at byte `at` of device block `device` on the socket.
    uint32_t DevWord(int socket, uint32_t device, uint32_t at)
    {
        EXPECT_TRUE(dev[socket].count(device)) << "device block " << device << " was not kept";
        return dev[socket].count(device) ? bbm::GetBE32(&dev[socket][device][at]) : 0;
    }
    // Device block `device` holds image block `img` with page 0 replaced by `page0` (when given)
    // and the words listed changed.
    void ExpectBlock(int socket, uint32_t device, uint32_t img, const std::map<uint32_t, uint32_t>& words,
                     const Bytes* page0 = nullptr)
    {
        ASSERT_TRUE(dev[socket].count(device)) << "device block " << device << " was not kept";
        Bytes want(image.begin() + long(size_t(img) * kBlock),
                   image.begin() + long(size_t(img + 1) * kBlock));
        if (page0 != nullptr) std::copy(page0->begin(), page0->end(), want.begin());
        for (auto [at, v] : words) bbm::PutBE32(&want[at], v);
        const Bytes& got = dev[socket][device];
        const auto d = std::mismatch(want.begin(), want.end(), got.begin());
        EXPECT_EQ(d.first, want.end()) << "Skt" << socket << " device block " << device << " (image block "
                                       << img << ") byte " << (d.first - want.begin());
    }
    static uint32_t Ecc(uint32_t v)
    {
        uint8_t w[4];
        bbm::PutBE32(w, v);
        return voicemate2::tools_calculate_ecc(w, 4);
    }

    Bytes image = Bytes(size_t(kDevBlocks) * kBlock, 0xFF);
};

const std::vector<std::string> kOps = {"erase", "program", "verify"};

TEST_F(VoicemateJobs, Id51RegionsGroupsManagementBlockAndTables)
{
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    // Groups at 524, 922 and 1320; image blocks 82-191 are left blank (they all go to 192).
    for (uint32_t b : {0u, 1u, 2u, 64u, 192u, 193u, 530u, 534u, 594u, 1718u, 2047u}) Data(b, b);
    for (uint32_t b = 65; b <= 78; ++b) Data(b, b);
    Data(81, 81);
    Address(79, 80, 0, 81 * kMainBlock + 0x40);  // T + 2 without bad blocks
    Address(79, 80, 4100, 5 * kMainBlock);
    Address(524, 526, 0, 65 * kMainBlock);  // 00 82 00 00
    Address(524, 526, 8, 534 * kMainBlock + 16);
    Address(524, 526, 2112 + 2060, 600 * kMainBlock);
    Address(525, 527, 12, 70 * kMainBlock);
    Address(592, 593, 0, 1718 * kMainBlock);
    const std::vector<Socket> sockets = {{1, {66, 534}}, {2, {}}};
    const std::vector<uint32_t> groups = {524, 525, 526, 527, 530, 534, 535, 592, 593, 594, 1718, 2047};
    const auto out = Run(51, image, {}, sockets, kOps, 200, groups);
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        ExpectPassed(out, s.socket, kOps);
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        for (uint32_t b : {100u, 191u}) ExpectUnprogrammed(s.socket, b);
    }

    // Socket 2 without bad blocks: the image in place, the tables as the image has them.
    for (uint32_t b :
         {1u, 2u, 64u, 66u, 78u, 81u, 192u, 193u, 524u, 525u, 526u, 527u, 592u, 593u, 594u, 1718u, 2047u})
        ExpectBlock(2, b, b, {});
    // Socket 1: the regions from 67 (R_0) to 83 (T + 2); image block 534 in 535.
    for (uint32_t b = 65; b <= 78; ++b)
        if (b != 65) ExpectBlock(1, b + 2, b, {});
    ExpectBlock(1, 535, 534, {});
    ExpectBlock(1, 530, 530, {});
    for (uint32_t b : {1u, 2u, 64u, 192u, 193u, 594u, 1718u, 2047u}) ExpectBlock(1, b, b, {});

    // Management blocks: page 0 of device blocks 0 and R_0.
    for (auto [socket, r0] : {std::pair{1, 67u}, std::pair{2, 65u}}) {
        SCOPED_TRACE("Skt" + std::to_string(socket));
        const Bytes& m = dev[socket][0];
        const Bytes page(m.begin(), m.begin() + kPage);
        EXPECT_EQ(std::string(page.begin(), page.begin() + 10), "Voicemate2");
        EXPECT_EQ(bbm::GetBE32(&page[18]), r0 * kMainBlock) << "entry 2: R_0";
        EXPECT_EQ(bbm::GetBE32(&page[74]), (r0 + 14) * kMainBlock) << "entry 16: T";
        EXPECT_EQ(bbm::GetBE32(&page[110]), 2048 * kMainBlock) << "entry 25: D";
        Bytes half(page.begin(), page.begin() + 128);
        std::fill(half.begin() + 124, half.end(), 0xFF);
        EXPECT_EQ(bbm::GetBE32(&page[124]), voicemate2::tools_calculate_ecc(half.data(), 128));
        EXPECT_EQ(bbm::GetBE32(&page[128]), 524 * kMainBlock) << "entry 100: X_0";
        const std::vector<uint32_t> list =
            socket == 1 ? std::vector<uint32_t>{66, 534} : std::vector<uint32_t>{};
        for (size_t k = 0; k < list.size(); ++k)
            EXPECT_EQ(bbm::GetBE32(&page[256 + 4 * k]), list[k] * kMainBlock);
        EXPECT_TRUE(Erased(&page[256 + 4 * list.size()], kPage - 256 - 4 * list.size()));
        ExpectBlock(socket, 0, 0, {}, &page);
        ExpectBlock(socket, r0, 65, {}, &page);
    }
    // The address of image block 65 moves to block 67 on socket 1: the Part's 00 86 00 00 with
    // 00 25 00 06.
    EXPECT_EQ(DevWord(1, 524, 0), 0x00860000u);
    EXPECT_EQ(DevWord(1, 526, 0), 0x00250006u);
    EXPECT_EQ(DevWord(2, 524, 0), 0x00820000u);
    ExpectBlock(1, 524, 524, {{0, 0x00860000u}, {8, 535 * kMainBlock + 16}});
    ExpectBlock(1, 526, 526, {{0, 0x00250006u}, {8, Ecc(535 * kMainBlock + 16)}});
    ExpectBlock(1, 525, 525, {{12, 72 * kMainBlock}});
    ExpectBlock(1, 527, 527, {{12, Ecc(72 * kMainBlock)}});
    ExpectBlock(1, 592, 592, {});
    ExpectBlock(1, 593, 593, {});
    // Image block 79's addresses all point at T + 2: 83 on socket 1 (T = 81), 81 on socket 2.
    ExpectBlock(1, 81, 79, {{0, 83 * kMainBlock + 0x40}, {4100, 83 * kMainBlock}});
    ExpectBlock(1, 82, 80, {{0, Ecc(83 * kMainBlock + 0x40)}, {4100, Ecc(83 * kMainBlock)}});
    ExpectBlock(2, 79, 79, {{4100, 81 * kMainBlock}});
    ExpectBlock(2, 80, 80, {{4100, Ecc(81 * kMainBlock)}});
    ExpectBlock(1, 83, 81, {});
}

TEST_F(VoicemateJobs, Id65FourLanguagesAndTheWorkSpaceItNeeds)
{
    FULL_DEVICE_JOB_ONLY();
    StrictPages();
    // Groups at 456, 854, 1252 and 1650; image blocks 88-127 blank.
    for (uint32_t b : {0u, 1u, 65u, 66u, 79u, 82u, 83u, 86u, 87u, 128u, 129u, 449u, 461u, 530u, 2047u})
        Data(b, b);
    Address(80, 81, 0, 82 * kMainBlock);  // U + 2
    Address(84, 85, 0, 86 * kMainBlock);  // V + 2
    Address(456, 458, 0, 460 * kMainBlock + 4);
    Address(1650 + 68, 1650 + 69, 40, 2047 * kMainBlock);
    const Options o = {{"Voicemate2 - language cnt", 4}};
    const std::vector<Socket> sockets = {{1, {81, 460}}, {2, {}}};
    const std::vector<uint32_t> extra = {449, 456, 458, 460, 461, 462, 530, 1718, 1719, 2047};
    const auto out = Run(65, image, o, sockets, kOps, 130, extra);
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        ExpectPassed(out, s.socket, kOps);
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        ExpectUnprogrammed(s.socket, 100);
    }
    // Socket 1: U = 82, V = 86; image block 460 in 461, 461 in 462.
    for (auto [d, i] : {std::pair{1u, 1u},
                        {66u, 66u},
                        {79u, 79u},
                        {84u, 82u},
                        {85u, 83u},
                        {88u, 86u},
                        {89u, 87u},
                        {128u, 128u},
                        {129u, 129u},
                        {449u, 449u},
                        {462u, 461u},
                        {530u, 530u},
                        {2047u, 2047u}})
        ExpectBlock(1, d, i, {});
    for (uint32_t b : {1u, 66u, 79u, 82u, 83u, 86u, 87u, 128u, 129u, 449u, 461u, 530u, 2047u})
        ExpectBlock(2, b, b, {});
    for (auto [socket, u] : {std::pair{1, 82u}, std::pair{2, 80u}}) {
        const Bytes& m = dev[socket][65];
        EXPECT_EQ(std::string(m.begin(), m.begin() + 10), "Voicemate2");
        EXPECT_EQ(bbm::GetBE32(&m[10 + 4 * 17]), u * kMainBlock) << "entry 17: U";
        EXPECT_EQ(bbm::GetBE32(&m[10 + 4 * 26]), 449 * kMainBlock) << "entry 26";
        EXPECT_TRUE(Erased(&m[118], 6));
        EXPECT_EQ(dev[socket][0].size(), kBlock);
        EXPECT_TRUE(std::equal(m.begin(), m.begin() + kPage, dev[socket][0].begin())) << "both copies alike";
    }
    // The tables: 80 -> U + 2, 84 -> V + 2, the group's address of block 460 -> 461 on socket 1.
    ExpectBlock(1, 82, 80, {{0, 84 * kMainBlock}});
    ExpectBlock(1, 83, 81, {{0, Ecc(84 * kMainBlock)}});
    ExpectBlock(1, 86, 84, {{0, 88 * kMainBlock}});
    ExpectBlock(1, 87, 85, {{0, Ecc(88 * kMainBlock)}});
    ExpectBlock(1, 456, 456, {{0, 461 * kMainBlock + 4}});
    ExpectBlock(1, 458, 458, {{0, Ecc(461 * kMainBlock + 4)}});
    ExpectBlock(1, 1718, 1718, {});
    for (uint32_t b : {80u, 81u, 84u, 85u, 456u, 458u, 1718u, 1719u}) ExpectBlock(2, b, b, {});

    // A work space one byte short of 140 blocks stops the job before it starts (before the scheme
    // reads the image, so a one-block image shows it).
    WorkSpaceSet(140 * kBlock - 1);
    const auto shortWs = Run(65, ImageMake(1, 1), o, sockets, kOps, 1);
    ASSERT_TRUE(shortWs.raised);
    EXPECT_EQ(shortWs.raised->code, 545u);
    EXPECT_EQ(shortWs.raised->text, "Work Space not large enough, check Database !!!");
}

}  // namespace
}  // namespace e2e
