// The one image read: the host copies into the caller's buffer, and the read tells a full read, a
// short one and one that starts past the image end apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bbm/ImageRead.h"
#include "sim/host/HostRig.h"

namespace {

using bbm::ImageRead_E;

struct ImageReadFixture : ::testing::Test {
    sim::HostRig rig;
    sim::host::SimHost& host = rig.host;
    void SetUp() override
    {
        rig.Register();  // raised errors reach the host
        std::vector<uint8_t> image(100);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i);
        host.ImageSet(image);
    }
};

TEST_F(ImageReadFixture, CopiesIntoTheCallersBufferAndClassifiesTheOutcome)
{
    struct Case {
        uint64_t offset;
        uint32_t length;
        ImageRead_E want;
        uint32_t got;
    };
    const Case cases[] = {
        {0, 100, ImageRead_E::IMAGE_READ_OK, 100},
        {90, 10, ImageRead_E::IMAGE_READ_OK, 10},
        {90, 20, ImageRead_E::IMAGE_READ_SHORT, 10},
        {100, 1, ImageRead_E::IMAGE_READ_PAST_END, 0},
        {0x100000000ull, 1, ImageRead_E::IMAGE_READ_PAST_END, 0},  // beyond the host's offsets
        {100, 0, ImageRead_E::IMAGE_READ_OK, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(c.length + 4, 0xEE);
        uint32_t got = 7;
        EXPECT_EQ(bbm::ImageReadTry(&host, c.offset, buf.data(), c.length, &got), c.want) << c.offset;
        EXPECT_EQ(got, c.got) << c.offset;
        for (uint32_t i = 0; i < c.got; ++i) ASSERT_EQ(buf[i], uint8_t(c.offset + i));
        for (size_t i = c.got; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "written past the delivered bytes";
    }
    // No destination, no read.
    EXPECT_EQ(bbm::ImageReadTry(&host, 0, nullptr, 4), ImageRead_E::IMAGE_READ_PAST_END);
}

TEST_F(ImageReadFixture, AnythingButAFullReadRaises552WithTheCallersText)
{
    std::vector<uint8_t> buf(32);
    EXPECT_FALSE(host.Call([&] { bbm::ImageRead(&host, 80, buf.data(), 20, 7, "F"); }).has_value());
    EXPECT_EQ(buf[0], 80);
    auto e = host.Call([&] { bbm::ImageRead(&host, 90, buf.data(), 20, 7, "F"); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->text, "ImageBufGet Failed");
    e = host.Call([&] { bbm::ImageRead(&host, 200, buf.data(), 1, 9, "G", "Image Error"); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->text, "Image Error");
    EXPECT_EQ(e->file, "G");
}

}  // namespace
