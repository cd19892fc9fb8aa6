// QMP clones with their own descriptor rules: "Qualcomm Multiple Partition style" under ID 217,
// "Humax Multiple Partition style" (154) and "Marvell Multiple Partition style" (283).
#include "QmpSchemeSupport.h"

namespace qmp_scheme {
namespace {

class Clones : public Part1Test {
protected:
    void PartKeys(int id, const std::vector<Part>& parts)
    {
        if (id == 283)
            Keys("MMP", 1, 16, parts);
        else
            QmpKeys(parts);
    }
};

TEST_F(Clones, TablesAndTextOfTheReferenceScheme)
{
    const std::vector<Part> parts = {{0, 99, 90}, {100, 199, 90}};
    const BadLists bad = Bad({3, 4}, Range(10, 20), {100, 101});
    params.spare_words = 224;  // room for ID 283's descriptor
    params.main_words = 4096;
    QmpKeys(parts);
    Init(26);
    Scan(*mgr, bad);
    std::vector<std::vector<uint32_t>> reference;
    for (uint32_t d = 0; d < 4; ++d) reference.push_back(Map(d, 0, 2048));
    const auto referenceOff = OffBlocks();
    for (int id : {217, 154, 283}) {
        PartKeys(id, parts);
        Init(id);
        EXPECT_EQ(OffBlocks(), referenceOff) << id;
        ReportsClear();
        Scan(*mgr, bad);
        for (uint32_t d = 0; d < 4; ++d) EXPECT_EQ(Map(d, 0, 2048), reference[d]) << id;
        EXPECT_EQ(Lines(), std::vector<std::string>{"Not enough blocks in partition 0 on SKT 3 \n"}) << id;
        EXPECT_EQ(FailMasks(), std::vector<int>{0x2}) << id;
    }
}

TEST_F(Clones, DescriptorsOnThisDevice)
{
    // 217 and 154 build the reference scheme's descriptor, also with a marker from the job.
    for (uint32_t offset : {0u, 7u}) {
        rig.host.OptionSet("Special BB Mark Valid", offset != 0);
        rig.host.OptionSet("Bad Block Marker Offset", offset);
        QmpKeys({{0, 99, 90}});
        Init(26);
        const std::vector<uint16_t> reference(mgr->GetSpecialBBmark(), mgr->GetSpecialBBmark() + 64);
        for (int id : {217, 154}) {
            Init(id);
            ASSERT_TRUE(mgr->HasSpecialBBmark());
            EXPECT_EQ(std::vector<uint16_t>(mgr->GetSpecialBBmark(), mgr->GetSpecialBBmark() + 64), reference)
                << id;
        }
    }
    // 283 does not fit this device's 64-byte spare area.
    Keys("MMP", 1, 16, {{0, 99, 90}});
    const auto e = InitRaised(283);
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Page Size is not supported");
    EXPECT_EQ(e.file, "BBMgr_MarvellMPF");
    EXPECT_FALSE(mgr->HasSpecialBBmark());
}

TEST_F(Clones, DescriptorSizes)
{
    struct Case {
        int id;
        uint32_t main, spare, width;
        uint32_t entries;
        std::vector<std::pair<uint32_t, uint16_t>> codes;
    };
    const std::vector<Case> cases = {
        {217, 512, 16, 8, 16, {{0, 3}, {5, 3}, {15, 15}}},
        {217, 2048, 64, 8, 64, {{0, 3}, {63, 15}}},
        {217, 4096, 224, 8, 224, {{0, 3}, {223, 15}}},
        {217, 1024, 64, 16, 64, {{0, 1}, {63, 15}}},  // 2048 main bytes on a 16-bit bus
        {154, 4096, 128, 8, 128, {{0, 3}, {127, 15}}},
        {154, 256, 8, 16, 16, {{0, 1}, {5, 1}, {15, 15}}},
        {283, 4096, 224, 8, 225, {{0, 3}, {90, 3}, {224, 15}}},
        {283, 2048, 112, 16, 113, {{0, 1}, {45, 1}, {112, 15}}},
    };
    for (const auto& c : cases) {
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        // 283 never reads the mark options.
        rig.host.OptionSet("Special BB Mark Valid", c.id == 283 ? 1 : 0);
        rig.host.OptionSet("Bad Block Marker Offset", 7);
        PartKeys(c.id, {{0, 99, 90}});
        Init(c.id);
        ASSERT_NE(mgr, nullptr);
        ASSERT_TRUE(mgr->HasSpecialBBmark()) << c.id;
        std::vector<uint16_t> want(c.entries, 0);
        for (auto [at, code] : c.codes) want[at] = code;
        const uint16_t* d = mgr->GetSpecialBBmark();
        EXPECT_EQ(std::vector<uint16_t>(d, d + c.entries), want) << c.id << "/" << c.main;
    }
}

TEST_F(Clones, UnsupportedGeometries)
{
    struct Case {
        int id;
        uint32_t main, spare, width;
        const char* text;
    };
    const std::vector<Case> cases = {
        {217, 1024, 32, 8, "Page Size is not supported"},
        {217, 8192, 448, 8, "Page Size is not supported"},
        {154, 8192, 448, 8, "Page Size is not supported"},
        {283, 4096, 128, 8, "Page Size is not supported"},
        {283, 2048, 64, 16, "Page Size is not supported"},
        {217, 512, 64, 32, "device data width specified niether 16 nor 8!?"},
        {283, 512, 64, 32, "device data width specified niether 16 nor 8!?"},
    };
    for (const auto& c : cases) {
        params.main_words = c.main;
        params.spare_words = c.spare;
        params.width_bits = c.width;
        PartKeys(c.id, {{0, 99, 90}});
        const auto e = InitRaised(c.id);
        EXPECT_EQ(e.code, 553u) << c.id << "/" << c.main;
        EXPECT_EQ(e.text, c.text) << c.id << "/" << c.main;
    }
}

TEST_F(Clones, MarvellReadsOnlyItsOwnKeys)
{
    params.main_words = 4096;
    params.spare_words = 224;
    QmpKeys({{0, 99, 90}});
    Keys("MMP", 1, 16, {{0, 199, 150}});
    Init(283);
    EXPECT_EQ(OffBlocks(), Range(150, 2047));
    rig.host.OptionErase("MMP Partition 1 Start");
    const auto e = InitRaised(283);
    EXPECT_EQ(e.text, "Missing parameter: MMP Partition 1 Start");
}

TEST_F(Clones, DestructorLines)
{
    params.main_words = 4096;
    params.spare_words = 224;
    const std::vector<std::pair<int, std::string>> cases = {{217, "BBMgr_Skip_MPF_OMAP: dtor\n"},
                                                            {154, "BBMgr_HumaxHDRMPF: dtor\n"},
                                                            {283, "MarvellMPF: dtor\n"}};
    for (const auto& [id, head] : cases) {
        PartKeys(id, {{0, 99, 90}});
        Init(id);
        EXPECT_EQ(DtorLines(), head + kQualcommTail) << id;
    }
}

}  // namespace
}  // namespace qmp_scheme
