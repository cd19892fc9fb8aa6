// "Generic MPF NFC IMX28 BBT" (ID 281): the i.MX28 boot pages byte for byte (DBBT header and list
// pages, ChipID page, FCB check), the boot area's placement per socket, the DBBT read-back over its
// 25 pages, and the scheme's errors and texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TableSchemeSupport.h"
#include "ecc/EccImx28Boot.h"
#include "sim/ose/OseSim.h"

namespace {

using partition_scheme::Cat;
using partition_scheme::Seq;
using tables::At;
using tables::Bytes;
using tables::Lists;
using tables::Part;

constexpr uint32_t kId = 281;
constexpr uint32_t kP = partition_scheme::kPageBytes;  // 2112
constexpr uint32_t kBlock = partition_scheme::kPages * kP;
constexpr uint32_t kImageBlocks = 24;
constexpr uint32_t kChipBlock = 2050;   // the ChipID's OTP sector (OTP page 2)
constexpr uint32_t kChipSrcBlock = 20;  // its window's bytes: those of an image block
// FCB copies in 0-3, DBBT copies in 4-7, firmware from 8 (the defaults).
const std::vector<Part> kBoot = {{0, 3, 4}, {4, 7, 4}, {8, 99, 80}};
const Bytes kZero13(13, 0x00);

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
Bytes Le(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes v;
    for (const Bytes& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}
// The BCH parity of data block j of a page (block 0 with the 10 metadata bytes).
Bytes Parity(const uint8_t* page, uint32_t j)
{
    Bytes e(13);
    imx28_bbt::BCH_8bits_m13(page + 10 + 525 * j, e.data(), int(512 * j));
    return e;
}
// The page's four parity fields hold the parity of their blocks.
void ExpectCoded(const uint8_t* page)
{
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(At(page, 522 + 525 * j, 13), Parity(page, j)) << "block " << j;
}

enum class Fcb { Good, WrongSum, WrongParity };

// An FCB page: the checksum of bytes 16-523 at 12 (wrong on request) and the parity bytes at 524.
Bytes FcbPage(Fcb kind)
{
    Bytes p(kP);
    for (uint32_t i = 0; i < kP; ++i) p[i] = uint8_t(i * 13 + 7);
    uint32_t sum = 0;
    for (uint32_t i = 16; i < 524; ++i) sum += p[i];
    const Bytes c = Le(~sum + (kind == Fcb::WrongSum ? 1 : 0));
    std::copy(c.begin(), c.end(), &p[12]);
    imx28_bbt::FcbParity(&p[12], &p[524], 512);
    if (kind == Fcb::WrongParity) p[524 + 300] ^= 0x01;
    return p;
}

class Imx28 : public partition_scheme::Part2Test {
protected:
    // The image: blocks of a pattern, the FCB in block 0, page 0, the DBBT page in block 4, page 0.
    void ImageSet(Fcb fcb = Fcb::Good, bool dbbtSig = true)
    {
        image.assign(size_t(kImageBlocks) * kBlock, 0);
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / 3000);
        const Bytes f = FcbPage(fcb);
        std::copy(f.begin(), f.end(), Page(0, 0));
        if (dbbtSig) std::copy(kSig, kSig + 4, Page(4, 0) + 14);
        rig.host.ImageView(image);
    }
    uint8_t* Page(uint32_t block, uint32_t page)
    {
        return &image[(size_t(block) * partition_scheme::kPages + page) * kP];
    }

    BadBlockMgr* Init(const std::map<std::string, uint32_t>& options, const std::vector<Part>& parts = kBoot)
    {
        if (image.empty()) ImageSet();
        Qmp(parts);
        for (const auto& [k, v] : options) rig.host.OptionSet(k, v);
        return MakeInit(kId);
    }
    struct Out {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        uint8_t* data[4] = {};
        // The socket's page, or empty when it gets none.
        Bytes Of(int dut) const { return data[dut] ? Bytes(data[dut], data[dut] + kP) : Bytes(); }
    };
    Out Get(uint32_t block, uint32_t page)
    {
        ImagePageInfo w = Window(kImageBlocks);
        Out o;
        NoRaise([&] { mgr->PageDataGet(block, page, o.mode, o.data, w); });
        return o;
    }
    // The ChipID block's page, handed as a window of one page.
    Out GetChip(uint32_t page = 0)
    {
        chipWindow = Bytes(Page(kChipSrcBlock, page), Page(kChipSrcBlock, page) + kP);
        ImagePageInfo w;
        w.beg_data_p = chipWindow.data();
        w.end_data_p = chipWindow.data() + kP - 1;
        w.sector_num = kChipBlock;
        w.num_sectors = 1;
        Out o;
        NoRaise([&] { mgr->PageDataGet(kChipBlock, page, o.mode, o.data, w); });
        return o;
    }
    bool Logged(const std::string& line) const { return std::count(Log().begin(), Log().end(), line) != 0; }
    size_t Count(const std::string& prefix) const { return Lines(prefix).size(); }

    // The read-back over the 25 search pages from what the devices hold: dev[{block, page}][dut].
    using Devices = std::map<std::pair<uint32_t, uint32_t>, std::map<int, Bytes>>;
    bool ReadBack(const Devices& dev, Bytes& info)
    {
        EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
        EXPECT_EQ(mgr->BB_TableGetNumPages(), 25);
        int i = 0;
        for (;; ++i) {
            int block = -1, page = -1;
            if (mgr->BB_TableQueryPage(i, block, page) == 0) break;
            std::vector<uint16_t> w[4];
            uint16_t* data[4];
            for (int d = 0; d < 4; ++d) {
                w[d].assign(kP, 0xFF);
                const auto it = dev.find({uint32_t(block), uint32_t(page)});
                if (it != dev.end() && it->second.count(d))
                    for (uint32_t k = 0; k < kP; ++k) w[d][k] = it->second.at(d)[k];
                data[d] = w[d].data();
            }
            EXPECT_EQ(mgr->BB_TableAnalyzeResult(i, data), 1) << "index " << i;
        }
        EXPECT_EQ(i, 25) << "pages 0 to 4 of blocks 4 to 8";
        info.assign(2048, 0);
        bool got = false;
        NoRaise([&] { got = mgr->BB_GetBadBlockInfo(info.data()); });
        return got;
    }
    // The DBBT pages the sockets get for the four DBBT blocks.
    Devices DbbtPagesTake(uint16_t duts)
    {
        Devices dev;
        for (uint32_t b = 4; b < 8; ++b)
            for (uint32_t p : {0u, 4u}) {
                const Out o = Get(b, p);
                for (int d = 0; d < 4; ++d)
                    if ((duts & (1u << d)) != 0 && o.data[d] != nullptr) dev[{b, p}][d] = o.Of(d);
            }
        return dev;
    }

    static constexpr uint8_t kSig[4] = {'D', 'B', 'B', 'T'};
    Bytes image;
    Bytes chipWindow;
};

// ---- the pages ----

TEST_F(Imx28, DbbtListAndHeaderPagesByteForByte)
{
    Init({{"iMX DBBT Create?", 1}});
    NoRaise([&] { EXPECT_FALSE(partition_scheme::Scan(*mgr, Lists({{}, {5, 300}, {}, {}}))); });
    EXPECT_EQ(Count("DBBT Page:0 Added CRC: "), 1u) << "the first header page only";
    EXPECT_NE(sim::ose::DebugOutput().find("BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took "),
              std::string::npos);

    const Out list = Get(4, 4);
    ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const Bytes l = list.Of(1);
    ASSERT_EQ(l.size(), kP);
    EXPECT_EQ(At(l.data(), 0, 26),
              Bytes({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0, 0,
                     0,    2,    0,    0,    0,    5,    0,    0,    0,    0x2C, 0x01, 0, 0}));
    EXPECT_EQ(l[2048], 0xFF) << "the first spare byte";
    for (uint32_t j : {1u, 2u}) EXPECT_EQ(At(l.data(), 522 + 525 * j, 13), kZero13) << "blocks of zeros";
    ExpectCoded(l.data());
    std::map<uint32_t, uint8_t> other;
    for (uint32_t i = 26; i < kP; ++i) {
        const bool parity = i >= 522 && (i - 522) % 525 < 13 && i < 522 + 525 * 3 + 13;
        if (!parity && i != 2048 && l[i] != 0) other[i] = l[i];
    }
    EXPECT_TRUE(other.empty()) << "every other byte 0x00";
    EXPECT_EQ(At(list.Of(0).data(), 14, 4), Le(0)) << "a socket without bad blocks lists none";

    const Out header = Get(5, 0);
    const Bytes h = header.Of(2);
    ASSERT_EQ(h.size(), kP);
    EXPECT_EQ(header.data[1], nullptr) << "block 5 is bad on DUT 1: left out";
    EXPECT_TRUE(Logged("PageDataGet-Device bad block igored DUT 3 block: 5"));
    const Bytes h1 = Get(4, 0).Of(1);
    EXPECT_EQ(At(h1.data(), 22, 8), Join({Le(2), Le(1)})) << "N and N / 512 + 1";
    EXPECT_EQ(At(h.data(), 22, 8), Join({Le(0), Le(1)}));
    const uint32_t sum = std::accumulate(h1.begin() + 14, h1.begin() + 522, 0u);
    EXPECT_EQ(Le32(&h1[10]), ~sum) << "Checksum32 of bytes 14 to 521";
    EXPECT_EQ(At(h1.data(), 14, 4), Bytes(kSig, kSig + 4));
    ExpectCoded(h1.data());
    for (uint32_t i = 0; i < kP; ++i) {
        const bool generated =
            (i >= 10 && i < 14) || (i >= 22 && i < 30) || (i >= 522 && (i - 522) % 525 < 13);
        if (!generated && h1[i] != Page(4, 0)[i]) ADD_FAILURE() << "header byte " << i << " not the image's";
    }
    EXPECT_EQ(Get(4, 1).mode, BadBlockMgr::DATA_MODE_ALL_DUTS) << "other pages are image pages";
    EXPECT_EQ(Get(4, 1).data[0], Page(4, 1));
}

TEST_F(Imx28, FcbCheckArmsTheChipIdPage)
{
    struct Case {
        const char* name;
        Fcb fcb;
        std::optional<std::string> sig;
        bool blankChipId;   // the image page's first 32 bytes 0xFF
        std::string error;  // 552 text
        int relocated;      // -1: page unchanged, 0: the image's ChipID bytes, 1: the signature's
    };
    const std::string text = "CHIPID-0123456789-ABCDEFGHIJKLMN";  // 32 bytes
    const std::vector<Case> cases = {
        {"FCB verified", Fcb::Good, std::nullopt, false, "", 0},
        {"with SIGNATURE", Fcb::Good, text, false, "", 1},
        {"SIGNATURE starting FF FF", Fcb::Good, std::string(2, '\xFF') + text.substr(2), false, "", 0},
        {"blank ChipID bytes", Fcb::Good, std::nullopt, true, "", -1},
        {"wrong checksum passes silently", Fcb::WrongSum, text, false, "", -1},
        {"one wrong parity byte", Fcb::WrongParity, std::nullopt, false, "FCB ECC error in Image!", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.EventLogClear();
        ImageSet(c.fcb);
        if (c.blankChipId) std::fill_n(Page(kChipSrcBlock, 0), 32, 0xFF);
        if (c.sig) rig.host.OptionStringSet("SIGNATURE", *c.sig);
        Init({{"ChipID-Programming", 1}, {"ChipID-Sector", kChipBlock}});
        ActiveSet(0x5);
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {}, {}})); });
        ImagePageInfo w = Window(kImageBlocks);
        Out fcb;
        if (!c.error.empty()) {
            const auto e = Raised([&] { mgr->PageDataGet(0, 0, fcb.mode, fcb.data, w); });
            EXPECT_EQ(e.code, 552u);
            EXPECT_EQ(e.text, c.error);
            const Bytes f = FcbPage(Fcb::WrongParity);
            char line[96];
            std::snprintf(line, sizeof line, "FCB  Blk:0 P:0 S:840 ECC: %X <-> %X does not match image!",
                          f[524 + 300], imx28_bbt::FcbParityByte(f[12 + 300]));
            EXPECT_TRUE(Logged(line));
        } else {
            NoRaise([&] { mgr->PageDataGet(0, 0, fcb.mode, fcb.data, w); });
            EXPECT_EQ(fcb.data[0], Page(0, 0)) << "the FCB page is the image's";
            EXPECT_EQ(Count("FCB  Blk:0 P:0 S:840 ChkSum32: "), c.fcb == Fcb::Good ? 1u : 0u);
            EXPECT_EQ(Count("FCB  Blk:0 P:0 S:840 ECC-SED: recalculated & Verified with image."),
                      c.fcb == Fcb::Good ? 1u : 0u);
        }
        const Bytes src(Page(kChipSrcBlock, 0), Page(kChipSrcBlock, 0) + kP);
        const Out chip = GetChip();
        if (c.relocated < 0) {
            EXPECT_EQ(chip.Of(0), src);
            EXPECT_EQ(Count("CHIP-ID"), 0u);
        } else {
            ASSERT_EQ(chip.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            const Bytes p = chip.Of(2);
            Bytes want = c.relocated == 1 ? Bytes(text.begin(), text.end()) : At(src.data(), 0, 32);
            EXPECT_EQ(At(p.data(), 0, 10), Bytes(10, 0xFF));
            EXPECT_EQ(At(p.data(), 10, 32), want);
            EXPECT_EQ(At(p.data(), 42, 480), At(src.data(), 42, 480)) << "the image's bytes up to the parity";
            ExpectCoded(p.data());
            EXPECT_EQ(chip.Of(1), src) << "a socket out of the operation keeps the image page";
            EXPECT_EQ(Count("CHIP-ID - Blk:2050 P:0 - Relocated to offset 10  "), 2u) << "DUTs 0 and 2";
            EXPECT_EQ(Count("CID B:2050 P:0 d: "), 2u);
        }
        EXPECT_EQ(GetChip(1).Of(0), Bytes(Page(kChipSrcBlock, 1), Page(kChipSrcBlock, 1) + kP))
            << "page 1 unchanged";
        rig.host.OptionErase("SIGNATURE");
    }
}

TEST_F(Imx28, ChipIdPageNeedsThePassesFcb)
{
    Init({{"ChipID-Programming", 1}, {"ChipID-Sector", kChipBlock}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {}, {}})); });
    EXPECT_EQ(GetChip().mode, BadBlockMgr::DATA_MODE_ALL_DUTS) << "block 0, page 0 not asked yet";
    Get(0, 0);
    EXPECT_EQ(GetChip().mode, BadBlockMgr::DATA_MODE_PER_DUT);
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {}, {}})); });
    EXPECT_EQ(GetChip().mode, BadBlockMgr::DATA_MODE_ALL_DUTS) << "a new device set disarms it";
}

TEST_F(Imx28, SixteenBitBusGetsThePagesPairSwapped)
{
    std::map<uint32_t, Bytes> eight;
    for (uint32_t width : {8u, 16u}) {
        params.width_bits = width;
        params.main_words = width == 8 ? 2048 : 1024;
        params.spare_words = width == 8 ? 64 : 32;
        Init({{"iMX DBBT Create?", 1}});
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{5, 300}, {}, {}, {}})); });
        for (uint32_t page : {0u, 4u}) {
            Bytes p = Get(4, page).Of(0);
            if (width == 8) {
                eight[page] = p;
                continue;
            }
            for (uint32_t i = 0; i + 1 < kP; i += 2) std::swap(p[i], p[i + 1]);
            EXPECT_EQ(p, eight[page]) << "page " << page;
        }
    }
}

// ---- placement ----

TEST_F(Imx28, BootAreaKeepsBadBlocksAndLeavesThemOut)
{
    struct Case {
        const char* name;
        uint32_t dbbt;
        std::vector<Part> parts;
        std::vector<uint32_t> bad;  // on DUT 2 (socket 2)
        // Device blocks of logical 0 to 19 on DUT 2; one past its partition's End has none (the
        // engine is handed the logical block, the data left out).
        std::vector<uint32_t> map;
        std::vector<uint32_t> out;  // logical blocks DUT 2 takes no data for
        std::string fail;           // line of a failed socket
    };
    const std::vector<Part> small = {{0, 3, 4}, {4, 7, 3}, {8, 19, 10}};
    const std::vector<Case> cases = {
        {"partition 1 holds the DBBT copies",
         1,
         small,
         {2, 6, 9},
         Cat({Seq(0, 9), Seq(10, 10), {19}}),
         {2, 6, 19},
         ""},
        {"partition 1 skip-mapped", 0, small, {2, 6}, Cat({Seq(0, 6), {7, 7}, Seq(8, 12)}), {2, 7}, ""},
        {"skip-mapped partition 1 without reserve",
         0,
         kBoot,
         {6},
         Cat({Seq(0, 6), {7, 7}, Seq(8, 12)}),
         {7},
         "Not enough blocks in partition 1 on DUT2 \n"},
        {"kept partition 1 without reserve", 1, kBoot, {6}, Seq(0, 20), {6}, ""},
        {"kept bad block past the boot area", 1, {{0, 3, 4}, {4, 15, 12}}, {10}, Seq(0, 20), {10}, ""},
        {"partition 0 all bad",
         0,
         {{1, 2, 2}, {4, 7, 4}},
         {1, 2},
         Seq(0, 20),
         {1, 2},
         "Not enough good blocks in partition 0 on DUT2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
        Init({{"iMX DBBT Create?", c.dbbt}, {"Debug Messages in Eventlog", 2}}, c.parts);
        NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, c.bad, {}})); });
        EXPECT_EQ(Map(2, 0, 19), c.map);
        EXPECT_EQ(Map(1, 0, 19), Seq(0, 20)) << "other sockets in place";
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < 20; ++b)
            if (Get(b, 1).data[2] == nullptr) out.push_back(b);
        EXPECT_EQ(out, c.out);
        if (c.fail.empty()) {
            EXPECT_TRUE(rig.host.FailReports().empty());
        } else {
            EXPECT_TRUE(Logged(c.fail));
            EXPECT_EQ(Failed(), 0x4);
        }
    }
    // The lines of a kept and of a skipped bad block.
    EXPECT_TRUE(Logged("BB found & ignored for Skt: 2 P: 0 i:1 LogB:    1 Map2:    1 EndP:    2"));
    Init({{"iMX DBBT Create?", 1}, {"Debug Messages in Eventlog", 2}}, small);
    rig.host.EventLogClear();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {2, 9}, {}})); });
    EXPECT_TRUE(Logged("SKT:2, Blocks mapped 2 --> Not used"));
    EXPECT_TRUE(Logged("SKT:2, Blocks mapped 9 --> 10"));
    EXPECT_TRUE(Logged("Skt P StartB EndB Size BB"));
    EXPECT_TRUE(Logged("  2 0    0    3    4    1"));
    rig.host.OptionSet("Debug Messages in Eventlog", 1);
    Init({{"iMX DBBT Create?", 1}}, small);
    rig.host.EventLogClear();
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {2, 9}, {}})); });
    EXPECT_FALSE(Logged("SKT:2, Blocks mapped 2 --> Not used")) << "only from debug level 2";
}

TEST_F(Imx28, LastPartitionInTheDbbt)
{
    Init({{"iMX DBBT Create?", 1}, {"iMX DBBT last partition included in DBBT", 2}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{5, 50, 300}, {}, {}, {}})); });
    const Bytes l = Get(4, 4).Of(0);
    EXPECT_EQ(At(l.data(), 14, 12), Join({Le(1), Le(5), Le(0)}))
        << "the bad blocks up to the End of partition 2";
    EXPECT_EQ(At(Get(4, 0).Of(0).data(), 22, 4), Le(1));
}

// ---- read-back ----

TEST_F(Imx28, DbbtReadBackReplacesTheFactoryScan)
{
    Init({{"iMX DBBT Create?", 1}, {"Debug Messages in Eventlog", 2}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{9, 5000 % 2048, 2047}, {}, {12}, {}})); });
    EXPECT_EQ(Count("CheckSum32 : "), 4u) << "each socket's header page, from debug level 2";
    const Devices dev = DbbtPagesTake(0x5);  // DUTs 0 and 2 programmed before, DUT 1 fresh
    ActiveSet(0x7);
    rig.host.EventLogClear();
    rig.host.FailReportsClear();
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    Bytes info;
    ASSERT_TRUE(ReadBack(dev, info));
    std::map<uint32_t, uint8_t> bad;
    for (uint32_t b = 0; b < info.size(); ++b)
        if (info[b] != 0) bad[b] = info[b];
    EXPECT_EQ(bad, (std::map<uint32_t, uint8_t>{{9, 1}, {12, 4}, {904, 1}, {2047, 1}}));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x2);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0x4242u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 1);
    EXPECT_TRUE(Logged("Fresh and Reprogram devices are mixed  skt:3 badDUT:2 1"));
    EXPECT_TRUE(Logged("DBBT-Signature found-      Dut:4  indx:0  Adr: 16 BB Countt: 3"));
    EXPECT_EQ(Count("DBBT-Table found in Dut: 4  indx: "), 4u) << "the list page of every copy";
    EXPECT_TRUE(Logged("  Tables here: DUT:  4 1 BB-cnt 3   BB-Blk#: 904 136"));
    EXPECT_TRUE(Logged("Searching DBBT pageindex:#0 MaxBlk#:25 Psize:800"));
    EXPECT_TRUE(Logged("Dut:4 Indx:0, p_size:800 Active_dut:7 dut:0, Adr:e data: 44 42 42 54"));
    EXPECT_TRUE(Logged("Searching DBBT table-      Dut 4  indx: 1  count: 3 adr:0x0 BB Count: ff ff ff ff "));

    // Devices without bad blocks carry N = 0: reprogrammed, they are no fresh devices.
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {}, {}})); });
    const Devices none = DbbtPagesTake(0xF);
    ActiveSet(0xF);
    rig.host.FailReportsClear();
    ASSERT_TRUE(ReadBack(none, info));
    EXPECT_TRUE(rig.host.FailReports().empty());
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), 2048);

    // No DBBT anywhere: the factory scan decides.
    EXPECT_FALSE(ReadBack({}, info));
    int block = 0, page = 0;
    EXPECT_EQ(mgr->BB_TableQueryPage(24, block, page), 1);
    EXPECT_EQ(std::make_pair(block, page), std::make_pair(8, 4));
    EXPECT_EQ(mgr->BB_TableQueryPage(25, block, page), 0);
}

// ---- errors and texts ----

TEST_F(Imx28, ConfigurationErrors)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::map<std::string, uint32_t> options;
        std::string text;  // 553
        std::string line;  // posted before, when not empty
    };
    const std::vector<Case> cases = {
        {"End at the device size",
         {{0, 2048, 4}},
         {},
         "Partition End Address exceeds device size.",
         "Partition Table Error: Partition End Address exceeds device size 0  2048 2048 "},
        {"End before Start",
         {{0, 7, 8}, {10, 9, 1}},
         {},
         "Partition Start address exceeds end address.",
         "Partition Table Error: Partition Start address exceeds end address 1  2048 10 9"},
        {"Length above the size",
         {{0, 3, 5}},
         {},
         "Partition length exceeds partition size.",
         "Partition Table Error: Partition length exceeds partition size 0  2048 0 3"},
        {"overlap", {{0, 7, 8}, {7, 9, 1}}, {}, "Partition overlap.", ""},
        {"DBBT partition above 16",
         kBoot,
         {{"iMX DBBT last partition included in DBBT", 17}},
         "Invalid setting for \"iMX DBBT last partition included in DBBT\"",
         ""},
        {"DBBT partition unused",
         kBoot,
         {{"iMX DBBT last partition included in DBBT", 4}},
         "Invalid setting for \"iMX DBBT last partition included in DBBT\"",
         ""},
        {"ChipID sector by default",
         kBoot,
         {{"ChipID-Programming", 1}},
         "Invalid setting for \"ChipID-Sector\"",
         ""},
        {"ChipID sector a main-array block",
         kBoot,
         {{"ChipID-Programming", 1}, {"ChipID-Sector", 2047}},
         "Invalid setting for \"ChipID-Sector\"",
         ""},
        {"ChipID sector past the OTP sectors",
         kBoot,
         {{"ChipID-Programming", 1}, {"ChipID-Sector", 2078}},
         "Invalid setting for \"ChipID-Sector\"",
         ""},
        {"marker offset past the spare area",
         kBoot,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 64}},
         "Invalid setting for \"Bad Block Marker Offset\"",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.host.EventLogClear();
        if (image.empty()) ImageSet();
        Qmp(c.parts);
        for (const auto& [k, v] : c.options) rig.host.OptionSet(k, v);
        auto* s = Make(kId);
        const int applies = rig.host.SectorEnableApplyCount();
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "BBMgr_GMPF_NFC_IMX28_BBT");
        if (!c.line.empty()) {
            EXPECT_EQ(Log().back(), c.line);
        } else {
            EXPECT_EQ(Count("Partition Table Error"), 0u);
        }
        EXPECT_EQ(rig.host.SectorEnableApplyCount(), applies) << "nothing switched";
        for (const auto& kv : c.options) rig.host.OptionErase(kv.first);
    }
    rig.host.OptionErase("QMP Partition 3 End");
    EXPECT_EQ(Raised([&] { Make(kId)->Initialize(); }).text, "Missing parameter: QMP Partition 3 End");
}

TEST_F(Imx28, ImageDbbtPageErrors)
{
    rig.host.OptionSet("iMX DBBT Create?", 1);
    Qmp(kBoot);
    ImageSet(Fcb::Good, false);
    EXPECT_EQ(Raised([&] { Make(kId)->Initialize(); }).text, "Image: DBBT signature incorrect");
    image.resize(size_t(4) * kBlock + 100);  // block 4 short of a page
    rig.host.ImageView(image);
    const auto e = Raised([&] { Make(kId)->Initialize(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "ImageBufGet failed");
    EXPECT_NE(sim::ose::DebugOutput().find(
                  "BBMgr_GMPF_NFC_IMX28_BBT::Initialize: loading 2112 bytes from offset 00084000\n"),
              std::string::npos);
}

TEST_F(Imx28, SocketWithTooManyBadBlocksForTheDbbtFails)
{
    params.blk_bad_max = 200;  // more than this device allows
    Init({{"iMX DBBT Create?", 1}});
    rig.host.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({Seq(100, 127), Seq(100, 126), {}, {}})); });
    EXPECT_TRUE(Logged("Too many bad blocks for the DBBT on DUT4"));
    ASSERT_EQ(rig.host.FailReports().size(), 1u);
    EXPECT_EQ(rig.host.FailReports()[0].mask, 0x1);
    EXPECT_EQ(rig.host.FailReports()[0].address, 0u);
    EXPECT_EQ(rig.host.FailReports()[0].data, 1);
    const Out list = Get(5, 4);
    EXPECT_EQ(list.data[0], nullptr) << "no DBBT for the failed socket";
    const Bytes full = list.Of(1);
    EXPECT_EQ(Le32(&full[14]), 126u);
    EXPECT_EQ(Le32(&full[18 + 4 * 125]), 225u) << "the last entry ends before the parity";
}

TEST_F(Imx28, HostWindowAndBlockErrors)
{
    Init({{"ChipID-Programming", 1}, {"ChipID-Sector", kChipBlock}});
    NoRaise([&] { partition_scheme::Scan(*mgr, Lists({{}, {}, {}, {}})); });
    uint32_t phys[4];
    const auto wrong = Raised([&] { mgr->BlockNumTranslate(2048, phys); });
    EXPECT_EQ(wrong.code, 552u);
    EXPECT_EQ(wrong.text, "Wrong Block # Passed In");
    Out o;
    ImagePageInfo w = Window(kImageBlocks);
    w.sector_num = kChipBlock;
    auto e = Raised([&] { mgr->PageDataGet(kChipBlock, 0, o.mode, o.data, w); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: img_page_sz <= m_page_sz_bytes");
    w.end_data_p = w.beg_data_p + kP - 1;
    w.num_sectors = 2;
    e = Raised([&] { mgr->PageDataGet(kChipBlock, 0, o.mode, o.data, w); });
    EXPECT_EQ(e.text, "assert failed: img_page_info.num_sectors == 1");
    // A window shorter than a page: the rest of the page reads erased.
    w.end_data_p = w.beg_data_p + 99;
    w.num_sectors = 1;
    NoRaise([&] { mgr->PageDataGet(kChipBlock, 3, o.mode, o.data, w); });
    ASSERT_NE(o.data[0], nullptr);
    EXPECT_EQ(At(o.data[0], 0, 100), At(w.beg_data_p, 0, 100));
    EXPECT_EQ(At(o.data[0], 100, kP - 100), Bytes(kP - 100, 0xFF));
}

TEST_F(Imx28, StartupAndDestructorLines)
{
    ImageSet();
    rig.host.OptionStringSet("SIGNATURE", "SN-1");
    Init({{"iMX FW Starting Block #", 0xFFFFFFFF},
          {"iMX FCB Copies", 0xFFFFFFFF},
          {"iMX DBBT Copies (if enabled)", 0xFFFFFFFF},
          {"ChipID-Programming", 1},
          {"ChipID-Sector", 2077},
          {"Debug Messages in Eventlog", 0x80000000}});
    const std::string tail = " - FW Blk:-1 FCB:ffffffff DBBT:ffffffff 0 2 2077 dbg:-2147483648";
    const auto stamp = Lines("BBMgr_IMX28_BBT built on ");
    ASSERT_EQ(stamp.size(), 1u);
    EXPECT_EQ(stamp[0].substr(stamp[0].size() - tail.size()), tail) << "posted whole";
    EXPECT_TRUE(Logged("BBMgr_CHIP_ID Signature found blk#: 2077  53 4e 2d...0"));
    EXPECT_TRUE(Logged("iMX28 - Enabled CHIP_ID Block: 2077"));
    Destroy();
    EXPECT_EQ(Log().back(), "IMX28 dtor 40");
}

}  // namespace
