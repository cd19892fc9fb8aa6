// "MTK WCT/SE2/CS5 Style V310" (ID 232): the IM file checks, the boot and code placements on
// control-list positions, the control pages and the file-system records' mapping tables byte for
// byte, the sector layout with its BCH code, the re-mark page and the reading of the bad-block
// indicators, and every refused IM file with its text.
#include <cstring>

#include "MtkSupport.h"
#include "V310Reference.h"
#include "schemes/ftl/BBMgr_MTK_WCT_V310.h"

using namespace mtktest;

namespace {

constexpr uint32_t kMain = 2048;
constexpr uint32_t kPpb = 64;
using V310Scheme = BBMgr_MTK_WCT_V310;

struct Entry {
    uint32_t start, count, attr, area;
};

// An IM file: header fields, tables and control list; the builder writes them into the image.
struct Im {
    uint32_t pageSize = 2048, blockSize = 128, ioWidth = 8, feature = 0, fdm = 0x500, ecc = 3, imex = 1;
    std::vector<Entry> boot = {{1, 2, 0, 0}, {3, 1, 0, 2}};
    // CBR image: an area of 6 positions, 2 normal CBR blocks (4 image blocks); a code image with
    // mapping-table pages; one file-system image of one record.
    std::vector<Entry> images = {{4, 6, 0, 0}, {12, 3, 0x01, 5}, {20, 8, 0x04, 0}};
    std::vector<uint32_t> ctrl = Identity(40);
    uint32_t normalCbr = 2;
    uint32_t bootAt = 64, imageAt = 256, ctrlAt = 1024;  // main-area addresses
    static std::vector<uint32_t> Identity(uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(i);
        return v;
    }
};

// One FMD5 record at header block h: HeaderBlkNum 1, the entry of index e names device block
// 100 + e in group e % groups.
struct Rec {
    uint32_t h = 20, hbn = 1, groups = 2, phys = 24, data = 6, rvd = 20, T = 2048;
};

uint64_t Raw(uint64_t mainAddr)
{
    return mainAddr + (mainAddr / kMain) * 64;
}

class V310 : public MtkTest {
protected:
    void SetUp() override
    {
        MtkTest::SetUp();
        rig.host.SocketStatusInit(SKT_ENABLE);
    }
    void Blank(uint32_t blocks = 32)
    {
        img.assign(size_t(blocks) * kBlockBytes, 0);
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 13 + i / 2112);
    }
    void Main32(uint64_t a, uint32_t v)
    {
        for (int k = 0; k < 4; ++k) img[size_t(Raw(a + k))] = uint8_t(v >> (8 * k));
    }
    void Main16(uint64_t a, uint32_t v)
    {
        img[size_t(Raw(a))] = uint8_t(v);
        img[size_t(Raw(a + 1))] = uint8_t(v >> 8);
    }
    void Write(const Im& m)
    {
        for (uint32_t a = 0; a < 48; ++a) img[Raw(a)] = 0;
        Main16(0, m.pageSize);
        Main16(2, m.blockSize);
        Main32(8, m.ioWidth | m.feature << 8);
        Main16(12, m.fdm);
        Main16(14, m.ecc);
        Main32(16, m.imex);
        Main32(32, uint32_t(Raw(m.bootAt)));
        Main32(36, uint32_t(Raw(m.imageAt)));
        Main32(40, uint32_t(Raw(m.ctrlAt)));
        Main16(44, uint32_t(m.boot.size()));
        Main16(46, uint32_t(m.images.size()));
        auto table = [&](uint32_t at, const std::vector<Entry>& t) {
            for (size_t e = 0; e < t.size(); ++e) {
                Main32(at + 16 * e, t[e].start);
                Main32(at + 16 * e + 4, t[e].count);
                Main32(at + 16 * e + 8, t[e].attr);
                Main32(at + 16 * e + 12, t[e].area);
            }
        };
        table(m.bootAt, m.boot);
        table(m.imageAt, m.images);
        Main32(m.ctrlAt, uint32_t(m.ctrl.size()));
        for (size_t n = 0; n < m.ctrl.size(); ++n) Main32(m.ctrlAt + 4 + 4 * n, m.ctrl[n]);
        if (!m.images.empty() && m.images[0].start < img.size() / kBlockBytes)
            Main32(uint64_t(m.images[0].start) * kPpb * kMain + 20, m.normalCbr);
    }
    void Record(const Rec& r)
    {
        uint8_t* p = &img[size_t(r.h) * kBlockBytes];
        const uint32_t words[8] = {r.hbn, r.groups, r.phys, r.data, 0, r.rvd, 0, r.T};
        for (int w = 0; w < 8; ++w) SetLE32(p + 4 * w, words[w]);
        for (uint32_t e = 0; e < r.phys; ++e) SetLE32(p + 48 + 4 * e, (100 + e) << 8 | (e % r.groups));
    }
    // The default IM file with its record; `edit` changes it before it is written.
    void Image(const std::function<void(Im&, Rec&)>& edit = nullptr)
    {
        Im m;
        Rec r;
        if (edit) edit(m, r);
        Blank();
        Write(m);
        if (r.h != 0) Record(r);
        for (const Rec& x : extra) Record(x);
        rig.host.ImageSet(img);
    }
    V310Scheme* Start(const std::function<void(Im&, Rec&)>& edit = nullptr)
    {
        Image(edit);
        return Init<V310Scheme>(232);
    }
    std::string Refused(const std::function<void(Im&, Rec&)>& edit)
    {
        Image(edit);
        return Raise(232);
    }
    V310Scheme* S() { return dynamic_cast<V310Scheme*>(mgr); }
    Window Win(uint32_t first, uint32_t count)
    {
        Window w(first, count, kPageBytes, kPpb);
        std::memcpy(w.buf.data(), &img[size_t(first) * kBlockBytes], w.buf.size());
        return w;
    }
    Bytes Converted(const uint8_t* page) { return v310test::SectorLayout(page); }
    Bytes WithCode(Bytes b) { return v310test::WithCode(std::move(b)); }
    // Socket s's page (device layout) and the main-area fields it carries, as the image page with
    // the fields written (offsets into main bytes), then converted and coded.
    Bytes Patched(uint32_t block, uint32_t page, const std::vector<std::pair<uint32_t, uint32_t>>& fields)
    {
        Bytes p(&img[(size_t(block) * kPpb + page) * kPageBytes],
                &img[(size_t(block) * kPpb + page + 1) * kPageBytes]);
        for (auto [at, v] : fields) SetLE32(&p[at], v);
        return WithCode(Converted(p.data()));
    }
    Bytes Got(uint32_t block, uint32_t page, uint32_t socket)
    {
        Window w = Win(block, 1);
        const PageOut o = Page(block, page, w);
        const uint8_t* p = o.data[socket];
        return p != nullptr ? Bytes(p, p + kPageBytes) : Bytes();
    }
    std::vector<uint32_t> Devices(uint32_t socket, uint32_t first, uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t b = first; b < first + n; ++b) v.push_back(Translate(b)[socket]);
        return v;
    }
    Bytes img;
    std::vector<Rec> extra;  // records besides the default one
};

// ---- the IM file ----

TEST_F(V310, HeaderAcceptedAndEachChangeRefused)
{
    V310Scheme* s = Start();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_codeImageCnt, 2u);
    EXPECT_EQ(s->m_fsImageCnt, 1u);
    EXPECT_EQ(s->m_ctrlInfo.size, 40u);
    struct Case {
        const char* name;
        std::function<void(Im&, Rec&)> edit;
        const char* text;
    };
    const char* unsupported = "553 IM File is not supported @BBMgr_MTK_WCT_V310";
    const char* unmatch = "553 IM File is unmatch with device @BBMgr_MTK_WCT_V310";
    const Case cases[] = {
        {"pageSize", [](Im& m, Rec&) { m.pageSize = 4096; }, unmatch},
        {"blockSize", [](Im& m, Rec&) { m.blockSize = 256; }, unmatch},
        {"ioWidth", [](Im& m, Rec&) { m.ioWidth = 16; }, unmatch},
        {"FeatureSet", [](Im& m, Rec&) { m.feature = 1; }, unsupported},
        {"FDMVer", [](Im& m, Rec&) { m.fdm = 0x400; }, unsupported},
        {"ECCVer", [](Im& m, Rec&) { m.ecc = 2; }, unsupported},
        {"IMEXVer", [](Im& m, Rec&) { m.imex = 2; }, unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refused(c.edit), c.text);
    }
}

TEST_F(V310, CodeAndFileSystemImagesAndSelectedBlocks)
{
    // mImage[0]: 6 positions, 2 x 2 image blocks; only 4-7 are enabled. The record's header
    // block 20 stays out, its remap block and data blocks take part.
    V310Scheme* s = Start();
    EXPECT_EQ(s->mImage[0].blkCnt, 4u);
    EXPECT_EQ(s->mImage[0].areaBlks, 6u);
    std::vector<uint32_t> on;
    const auto& sel = rig.host.AppliedProgramSelection();
    for (uint32_t b = 0; b < 40; ++b)
        if (sel[b]) on.push_back(b);
    EXPECT_EQ(on, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 21, 22, 23, 24, 25, 26, 27}));
    EXPECT_FALSE(sel[1968 - 1]);

    // A file-system entry followed by one without the bit: both are file-system images.
    Rec first;
    first.h = 12;
    first.phys = 8;
    first.rvd = 6;
    extra = {first};
    Start([](Im& m, Rec&) { m.images = {{4, 6, 0, 0}, {12, 8, 0x04, 0}, {20, 8, 0, 0}}; });
    EXPECT_EQ(S()->m_codeImageCnt, 1u);
    EXPECT_EQ(S()->m_fsImageCnt, 2u);
}

TEST_F(V310, ImageOrderAndRangeRefusals)
{
    struct Case {
        const char* name;
        std::function<void(Im&, Rec&)> edit;
        std::string text;
    };
    const std::string im = "553 IM File Error.\n @BBMgr_MTK_WCT_V310";
    const std::string cbr = "553 Invalid mImage[0] blocks @BBMgr_MTK_WCT_V310";
    const Case cases[] = {
        {"B-Image not last",
         [](Im& m, Rec&) {
             m.images = {{4, 6, 0, 0}, {12, 3, 0x80, 0}, {15, 2, 0, 0}};
             m.images.push_back({20, 8, 4, 0});
         },
         "553 B-Image is not the last code image @BBMgr_MTK_WCT_V310"},
        {"U-Image without B-Image", [](Im& m, Rec&) { m.images[1].attr = 0x10; },
         "553 U-Image is not the last code image @BBMgr_MTK_WCT_V310"},
        {"DummyBlk in a boot entry", [](Im& m, Rec&) { m.boot[0].start = 0; },
         "553 DummyBlk shouldn't be programmed! @BBMgr_MTK_WCT_V310"},
        {"no image entry", [](Im& m, Rec&) { m.images.clear(); },
         "553 Invalid parameter for GetImageData.\n @BBMgr_MTK_WCT_V310"},
        {"control list longer than the device", [](Im& m, Rec&) { m.ctrl = Im::Identity(2049); }, im},
        {"control entry beyond the device", [](Im& m, Rec&) { m.ctrl[3] = 2048; }, im},
        {"boot entry past the programmed blocks",
         [](Im& m, Rec&) {
             m.boot[1] = {1960, 9, 0, 0};
         },
         im},
        {"image entry past the programmed blocks", [](Im& m, Rec&) { m.images[1].count = 0xFFFFFFF4u; }, im},
        {"no code image",
         [](Im& m, Rec&) {
             m.images = {{20, 8, 4, 0}};
         },
         cbr},
        {"no normal CBR block", [](Im& m, Rec&) { m.normalCbr = 0; }, cbr},
        {"CBR blocks beyond the area", [](Im& m, Rec&) { m.normalCbr = 4; }, cbr},
        {"CBR count doubled past 32 bits", [](Im& m, Rec&) { m.normalCbr = 0x80000002u; }, cbr},
        {"record that does not advance",
         [](Im&, Rec& r) {
             r.hbn = 0;
             r.data = 0;
             r.T = 0;
         },
         im},
        {"record past its image", [](Im&, Rec& r) { r.data = 7; }, im},
        {"nine groups", [](Im&, Rec& r) { r.groups = 9; }, im},
        {"mapping table under 16 bytes", [](Im&, Rec& r) { r.T = 15; }, im},
        {"reserve index past the table", [](Im&, Rec& r) { r.rvd = 25; }, im},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refused(c.edit), c.text);
    }
    // A region-table entry beyond the device.
    Image();
    SetLE32(&img[size_t(20) * kBlockBytes + 48 + 4 * 7], 2048u << 8);
    rig.host.ImageSet(img);
    EXPECT_EQ(Raise(232), im);
    // An all-zero record header is refused, not walked forever.
    Image();
    std::memset(&img[size_t(20) * kBlockBytes], 0, 48);
    rig.host.ImageSet(img);
    EXPECT_EQ(Raise(232), im);
}

TEST_F(V310, TablesReadFromMainAreasOnly)
{
    // The image table starts 40 bytes before the end of page 0's main area and goes on at page 1.
    V310Scheme* s = Start([](Im& m, Rec&) { m.imageAt = kMain - 40; });
    EXPECT_EQ(s->mImage[1].startBlk, 12u);
    EXPECT_EQ(s->mImage[2].attr, 4u);
    EXPECT_EQ(s->mImage[1].areaBlks, 5u);
}

// ---- placements ----

struct PlaceCase {
    const char* name;
    BadLists bad;
    uint32_t socket, first;
    std::vector<uint32_t> devices;  // of logical blocks first, first + 1, ...
    std::vector<uint32_t> positions;
};

TEST_F(V310, BootAndCodePlacements)
{
    Start([](Im& m, Rec&) { m.images[1].attr = 0x40; });
    const PlaceCase cases[] = {
        {"no bad blocks", {}, 0, 1, {0, 1, 2, 4, 5, 6, 7}, {0, 1, 2, 4, 5, 6, 7}},
        {"boot block 1 bad", {{{}, {1}, {}, {}}}, 1, 1, {0, 2, 3}, {0, 2, 3}},
        {"CBR position 5 bad: replaced from 8, position kept",
         {{{}, {}, {5}, {}}},
         2,
         4,
         {4, 8, 6, 7},
         {4, 5, 6, 7}},
        {"bit 0x40 on positions 10, 11, 12", {}, 3, 12, {12, 10, 11}, {12, 10, 11}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ScanFresh(c.bad));
        EXPECT_TRUE(rig.host.FailReports().empty());
        EXPECT_EQ(Devices(c.socket, c.first, uint32_t(c.devices.size())), c.devices);
        std::vector<uint32_t> pos;
        for (uint32_t b = c.first; b < c.first + c.positions.size(); ++b)
            pos.push_back(S()->m_blkPos[c.socket][b]);
        EXPECT_EQ(pos, c.positions);
    }
    // Records with boot block 1 bad on socket 1: entry 0 ends at device block 2 (position 2).
    EXPECT_FALSE(ScanFresh({{{}, {1}, {}, {}}}));
    const auto& b0 = S()->m_bootRec[1][0];
    EXPECT_EQ(b0.firstPage, 64u);
    EXPECT_EQ(b0.lastPage, 3 * kPpb - 1);
    EXPECT_EQ(b0.endPage, 3 * kPpb);
    // Entry 1 (3 positions' worth of area 2) always ends 2 blocks after its start.
    EXPECT_EQ(S()->m_bootRec[1][1].firstPage, 3 * kPpb);
    EXPECT_EQ(S()->m_bootRec[1][1].endPage, 5 * kPpb);
    // Without bad blocks: CBR area 4-9, image 1 at 10-14.
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_EQ(S()->m_bootAreaStart[0], 128u);
    EXPECT_EQ(S()->m_bootAreaEnd[0], 256u);
    EXPECT_EQ(S()->m_bootLastPos[0], 3u);
    EXPECT_EQ(S()->m_cbrFirstPos[0], 4u);
    EXPECT_EQ(S()->m_cbrLastPos[0], 9u);
    const auto& c0 = S()->m_codeRec[0][0];
    EXPECT_EQ((std::vector<uint32_t>{c0.firstPage, c0.lastAreaPage, c0.lastPage}),
              (std::vector<uint32_t>{256, 639, 511}));
    const auto& c1 = S()->m_codeRec[0][1];
    EXPECT_EQ((std::vector<uint32_t>{c1.firstPage, c1.lastAreaPage, c1.lastPage}),
              (std::vector<uint32_t>{640, 959, 831}));
    // The re-mark block on the last good block; unused blocks go to the last block.
    EXPECT_FALSE(ScanFresh({{{2047}, {}, {}, {2047, 2046}}}));
    EXPECT_EQ(Translate(0), (Phys{2046, 2047, 2047, 2045}));
    EXPECT_EQ(Translate(8), (Phys{2047, 2047, 2047, 2047}));
}

TEST_F(V310, SocketsWithoutRoomFail)
{
    struct Case {
        const char* name;
        std::function<void(Im&, Rec&)> edit;
        BadLists bad;
        uint8_t mask;
        bool line;
    };
    const Case cases[] = {
        // Entry 1 tolerates 0 bad blocks in its image range when its area is 2: one is too many
        // only past 2.
        {"boot range with more bad blocks than its area",
         [](Im& m, Rec&) {
             m.boot[1] = {3, 2, 0, 1};
         },
         {{{3, 4}, {}, {}, {}}},
         1,
         true},
        {"positions past the control list",
         [](Im& m, Rec&) { m.ctrl = Im::Identity(12); },
         {{{}, {}, {}, {}}},
         0xF,
         true},
        {"CBR replacements past its area", nullptr, {{{}, {5, 6, 7, 8, 9}, {}, {}}}, 2, true},
        {"no reserve entry of the group",
         [](Im&, Rec& r) {
             r.phys = 21;
             r.rvd = 20;
         },
         {{{}, {}, {101}, {}}},
         4,
         true},
        {"no remap block", nullptr, {{{}, {}, {}, {122, 120}}}, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.edit);
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        EXPECT_FALSE(ScanFresh(c.bad));
        rig.host.SetFailReportPolicy(nullptr);
        uint8_t mask = 0;
        for (const auto& f : rig.host.FailReports()) {
            EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_E(6));
            mask = uint8_t(mask | f.mask);
        }
        EXPECT_EQ(mask, c.mask);
        for (uint32_t i = 0; i < 4; ++i) {
            if (!c.line || !(c.mask & (1u << i))) continue;
            EXPECT_TRUE(Logged("Not enough blocks on SKT " + std::to_string(4 - i) + " \n")) << i;
        }
    }
}

TEST_F(V310, SocketFailedByTheFrameworkIsNotMappedAgain)
{
    // Block 0 bad on socket index 1: the framework's check fails it once; the others are mapped.
    Start();
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_FALSE(ScanFresh({{{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {}}}));
    rig.host.SetFailReportPolicy(nullptr);
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 2);
    EXPECT_TRUE(Logged("Block 0 is bad on Skt3"));
    EXPECT_FALSE(Logged("Not enough blocks on SKT 3 \n"));
    EXPECT_EQ(Devices(0, 4, 4), (std::vector<uint32_t>{4, 5, 6, 7}));
}

// ---- control pages ----

TEST_F(V310, BrlytCbrListAndSpacePages)
{
    // Three boot entries, a U-Image and a B-Image among four code images.
    Start([](Im& m, Rec& r) {
        m.boot = {{1, 2, 0, 0}, {3, 1, 0, 2}, {5, 1, 0, 0}};
        m.images = {{6, 6, 0, 0}, {14, 2, 0, 3}, {16, 1, 0x10, 0}, {17, 1, 0x80, 0}};
        r.h = 0;
    });
    EXPECT_FALSE(ScanFresh({{{}, {}, {}, {}}}));
    // Boot: entry 0 at 0-1 (pages 64..), entry 1 at position 2 (area 2 -> 4), entry 2 at 4.
    // CBR area from position 5: 6 positions (5-10), image blocks at 5-8; image 1 at 11-12
    // (area 3: 11-13), the U-Image at 14, the B-Image at 15.
    const uint32_t ppb = kPpb;
    EXPECT_EQ(
        Got(1, 1, 0),
        Patched(1, 1,
                {{12, 2 * ppb}, {16, 5 * ppb}, {28, 2 * ppb}, {32, 4 * ppb}, {48, 4 * ppb}, {52, 5 * ppb}}));
    EXPECT_EQ(Got(6, 0, 0), Patched(6, 0, {{64, 5}}));
    EXPECT_EQ(Got(6, 2, 0), Patched(6, 2, {{20, 4}, {24, 5}, {28, 10}, {52, 11 * ppb}, {56, 14 * ppb - 1}}));
    // Space page: W32-35 the U- and B-Image blocks, entry 0 image 1, others the image's; W67 the sum.
    Bytes space(&img[(size_t(6) * kPpb + 3) * kPageBytes], &img[(size_t(6) * kPpb + 4) * kPageBytes]);
    const std::vector<std::pair<uint32_t, uint32_t>> words = {{2, 11},  {3, 12},  {4, 13}, {32, 14},
                                                              {33, 14}, {34, 15}, {35, 15}};
    for (auto [m, v] : words) SetLE32(&space[4 * m], v);
    uint32_t sum = 0;
    for (int m = 0; m < 67; ++m) sum += LE32(&space[4 * m]);
    SetLE32(&space[4 * 67], sum);
    EXPECT_EQ(Got(6, 3, 0), WithCode(Converted(space.data())));
    // Page 1 of the CBR image is neither patched nor recoded.
    Window w = Win(6, 1);
    const PageOut o = Page(6, 1, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(Bytes(o.data[0], o.data[0] + kPageBytes), Converted(w.Page(6, 1)));
}

TEST_F(V310, BrlytOfOneBootEntryAndFreshSectorCode)
{
    // Page 1 of boot block 1 all 0xFF: sectors 1-3 keep 0xFF data with the erased-sector code.
    Image([](Im& m, Rec&) { m.boot = {{1, 2, 0, 0}}; });
    std::memset(&img[(size_t(1) * kPpb + 1) * kPageBytes], 0xFF, kPageBytes);
    rig.host.ImageSet(img);
    Init<V310Scheme>(232);
    EXPECT_FALSE(ScanFresh({}));
    const Bytes p = Got(1, 1, 2);
    EXPECT_EQ(LE32(&p[12]), 128u);  // a single boot entry: start = end
    EXPECT_EQ(LE32(&p[16]), 128u);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(Slice(p.data(), 528 * k + 512, 16), Hex("FF FF FF FF FF FF FF FF 26 20 98 1B 87 6E FC FF"))
            << k;
}

TEST_F(V310, MappingTablePages)
{
    // Bit 0x20 and 600 blocks: page 0 the image's, page 1 entries 1-512, page 2 513-600 in 88
    // words, page 3 the image's. The last entry names the block after the image.
    Image([](Im& m, Rec& r) {
        m.images = {{4, 6, 0, 0}, {12, 600, 0x21, 0}};
        m.ctrl = Im::Identity(700);
        r.h = 0;
    });
    Init<V310Scheme>(232);
    EXPECT_FALSE(ScanFresh({{{20}, {}, {}, {}}}));
    Window w = Win(12, 1);
    EXPECT_EQ(Page(12, 0, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_EQ(Page(12, 3, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    std::vector<std::pair<uint32_t, uint32_t>> f1, f2;
    // Socket 0: device block 20 (position 20) bad, so the image's blocks from there on sit one
    // position further: logical block 13 + e at position 11 + e, from position 20 on 12 + e.
    for (uint32_t e = 0; e < 512; ++e) f1.push_back({4 * e, e + 1 < 10 ? 11 + e : 12 + e});
    for (uint32_t e = 512; e < 600; ++e)
        f2.push_back({4 * (e - 512), e + 1 == 600 ? 0xFFFFFFFFu : 10 + 1 + e + 1});
    EXPECT_EQ(Got(12, 1, 0), Patched(12, 1, f1));
    EXPECT_EQ(Got(12, 2, 0), Patched(12, 2, f2));
}

// ---- file-system records ----

TEST_F(V310, RemapFieldsOfTwoGroups)
{
    Start();
    // Socket 2: data block 5 (entry 5, group 1) bad; entry 20 (group 0) is passed, 21 taken.
    EXPECT_FALSE(ScanFresh({{{}, {}, {105}, {}}}));
    EXPECT_TRUE(rig.host.FailReports().empty());
    EXPECT_EQ(Devices(2, 21, 7), (std::vector<uint32_t>{122, 100, 101, 102, 103, 104, 121}));
    EXPECT_EQ(Devices(0, 21, 7), (std::vector<uint32_t>{122, 100, 101, 102, 103, 104, 105}));
    Window w = Win(21, 1);
    const PageOut o = Page(21, 0, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    Bytes want(w.Page(21, 0), w.Page(21, 0) + kPageBytes);
    want[10] = 10;
    want[11] = 0;
    want[2048 - 14] = 11;
    want[2048 - 13] = 0;
    EXPECT_EQ(Bytes(o.data[2], o.data[2] + kPageBytes), WithCode(Converted(want.data())));
    for (int s : {0, 1, 3})
        EXPECT_EQ(Bytes(o.data[s], o.data[s] + kPageBytes), Converted(w.Page(21, 0))) << s;
    // Only page 0 holds the 2048-byte table.
    EXPECT_EQ(Page(21, 1, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    // A rescan without the bad block hands the image's page again.
    EXPECT_FALSE(ScanFresh({}));
    EXPECT_EQ(Page(21, 0, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
}

TEST_F(V310, RemapAreaOfTwoBlocks)
{
    // 200000 table bytes: two remap blocks (131072 main bytes each), data from h + 1 + 2.
    Start([](Im& m, Rec& r) {
        m.images[2].count = 9;
        r.T = 200000;
        r.data = 6;
    });
    EXPECT_FALSE(ScanFresh({{{101}, {}, {}, {}}}));
    EXPECT_EQ(Devices(0, 21, 2), (std::vector<uint32_t>{122, 120}));
    EXPECT_EQ(Devices(0, 23, 6), (std::vector<uint32_t>{100, 121, 102, 103, 104, 105}));
    EXPECT_EQ(S()->m_fsGenBytes[0][21], 131072u);
    EXPECT_EQ(S()->m_fsGenBytes[0][22], 200000u - 131072u);
    // Table byte 2 (data block 1) in page 0 of block 21: k = 21 / 2.
    Bytes p = Got(21, 0, 0);
    EXPECT_EQ(Slice(p.data(), 2, 2), Hex("0A 00"));
    // Table byte 199986 (group 1): area page 97 = block 22, page 33, main byte 1330 = sector 2,
    // byte 306 of the device page's sector.
    p = Got(22, 33, 0);
    EXPECT_EQ(Slice(p.data(), 2 * 528 + 306, 2), Hex("0B 00"));
    EXPECT_EQ(p, WithCode(p));
    // Page 34 of block 22 lies past the table: the image's.
    Window w = Win(22, 1);
    EXPECT_EQ(Page(22, 34, w).mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
}

// ---- the re-mark block and the indicators ----

TEST_F(V310, RemarkPage)
{
    Start();
    EXPECT_FALSE(ScanFresh({}));
    Window w = Win(0, 1);
    PageOut o = Page(0, 0, w);
    EXPECT_EQ(o.mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
    Bytes want(kPageBytes, 0xFF);
    std::memcpy(want.data(), "REMARKED BLOCK", 14);
    want[512] = 0x34;
    want[513] = 0x12;
    EXPECT_EQ(Bytes(o.data[0], o.data[0] + kPageBytes), want);
    o = Page(0, 5, w);
    EXPECT_TRUE(AllBytes(o.data[0], 0, kPageBytes, 0xFF));

    // Own text and indicator; the next job without the indicator option is back at 0x1234.
    rig.host.OptionStringSet("MTK: Rmark pattern", "V310 RE");
    rig.host.OptionSet("MTK: Rmark pattern BI", 0x5AA5);
    Start();
    EXPECT_FALSE(ScanFresh({}));
    o = Page(0, 0, w);
    EXPECT_EQ(Slice(o.data[0], 0, 8), Bytes({'V', '3', '1', '0', ' ', 'R', 'E', 0xFF}));
    EXPECT_EQ(Slice(o.data[0], 512, 2), Hex("A5 5A"));
    uint16_t expected[2112] = {}, mask[2112] = {};
    int page = -1;
    S()->BB_MarkQueryPage(1, 7, page, expected, mask);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(expected[512], 0xA5);
    EXPECT_EQ(expected[513], 0x5A);
    EXPECT_EQ(mask[512], 0xFF00);
    rig.host.OptionErase("MTK: Rmark pattern BI");
    Start();
    S()->BB_MarkQueryPage(1, 7, page, expected, mask);
    EXPECT_EQ(expected[512], 0x34);

    rig.host.OptionStringSet("MTK: Rmark pattern", std::string(513, 'R'));
    EXPECT_EQ(Refused(nullptr), "553 Invalid setting for \"MTK: Rmark pattern\" @BBMgr_MTK_WCT_V310");
    rig.host.OptionStringSet("MTK: Rmark pattern", std::string(512, 'R'));
    Start();
}

// Indicator reads of one block: per socket index, whether read 0 (0xFFFF) and read 1 (re-mark)
// differed.
struct BiCase {
    const char* name;
    std::vector<uint32_t> status;                      // per host socket number 1-4
    std::map<uint32_t, std::array<uint8_t, 2>> reads;  // block -> {read 0 mask, read 1 mask}
    bool result;
    std::vector<std::string> log;
    uint8_t failMask;  // operation 3
    std::map<uint32_t, uint8_t> info;
    std::array<uint8_t, 2> rest = {0x0, 0xF};  // the reads of blocks not listed
};

TEST_F(V310, IndicatorReading)
{
    const BiCase cases[] = {
        {"fresh devices", {1, 1, 1, 1}, {}, false, {}, 0, {}},
        {"all re-marked: top blocks bad, re-mark block good",
         {1, 1, 1, 1},
         {{2047, {0xF, 0xF}}, {2046, {0xF, 0x0}}, {5, {0x3, 0xF}}},
         true,
         {},
         0,
         {{2047, 0xF}, {2046, 0x0}, {5, 0x3}, {4, 0x0}}},
        {"mixed: sockets 0 and 1 re-marked",
         {1, 1, 1, 1},
         {{2047, {0x3, 0xF}}, {2046, {0x3, 0xC}}},
         false,
         {"BYTE 3 will to disable re-program ones\n"},
         3,
         {}},
        {"unmarked socket index 2",
         {1, 1, 1, 1},
         {},
         false,
         {"BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 2\n"},
         0,
         {},
         {0x4, 0x4}},
        {"fresh socket disabled", {1, 1, 1, 0}, {{2047, {0xE, 0x0}}}, true, {}, 0, {{2047, 0}}},
    };
    for (const BiCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        for (int s = 1; s <= 4; ++s) rig.host.SocketStatusSet(SKT_STATUS_E(c.status[size_t(s - 1)]), s);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        S()->BB_InitialHandleBBMark();
        uint16_t res[2112] = {};
        for (uint32_t b = 0; b < 2048; ++b) {
            const auto it = c.reads.find(b);
            const std::array<uint8_t, 2> m = it != c.reads.end() ? it->second : c.rest;
            for (int n = 0; n < 2; ++n) {
                res[512] = res[513] = m[size_t(n)];
                EXPECT_EQ(S()->BB_MarkAnalyzePageResult(n, int(b), res), m[size_t(n)]);
            }
        }
        std::vector<uint8_t> info(2048, 0xAA);
        bool result = false;
        NoRaise([&] { result = S()->BB_GetBadBlockInfo(info.data()); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Log(), c.log);
        uint8_t op3 = 0;
        for (const auto& f : rig.host.FailReports()) {
            EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_E(3));
            op3 = uint8_t(op3 | f.mask);
        }
        EXPECT_EQ(op3, c.failMask);
        if (!c.result) {
            EXPECT_EQ(info[2047], 0xAA) << "info written";
        }
        for (auto [b, v] : c.info) EXPECT_EQ(info[b], v) << b;
        rig.host.SetFailReportPolicy(nullptr);
        rig.host.SocketStatusInit(SKT_ENABLE);
    }
    EXPECT_EQ(Raised([&] {
                  uint16_t res[2112] = {};
                  S()->BB_MarkAnalyzePageResult(0, 2048, res);
              }).text,
              "Parament Error");
}

TEST_F(V310, HostMemoryRefusalUnwindsCleanly)
{
    Image();
    for (long n = 1; n < 40; n += 3) {
        SCOPED_TRACE(n);
        Build(232);
        rig.host.FailAllocAfter(n);
        const auto e = rig.host.Call([&] { mgr->Initialize(); });
        rig.host.FailAllocAfter(0);
        if (e) {
            EXPECT_EQ(e->text.rfind("Not enough host memory for ", 0), 0u) << e->text;
        }
        Destroy();
    }
}

}  // namespace
