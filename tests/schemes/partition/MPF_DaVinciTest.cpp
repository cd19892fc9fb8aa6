// DaVinci partition scheme (ID 284): one-to-one boot partitions, skipped bad blocks after them,
// strict partition checks, boot-loader signature, partition table and mapping in the event log.
#include "PartitionSchemeSupport.h"
#include "schemes/partition/BBMgr_MPF_DaVinci.h"

using namespace partition_scheme;

namespace {

class DaVinci : public Part2Test {
protected:
    // The keys are written first, since Initialize, which MakeInit runs, reads the partitions from
    // them.
    BBMgr_MPF_DaVinci* Init(const std::vector<Part>& parts)
    {
        Qmp(parts);
        return MakeInit<BBMgr_MPF_DaVinci>(284);
    }
    // Page 0 of image block 1 begins with these bytes; the rest of it is `fill`.
    void BootPage(std::vector<uint8_t> head, uint8_t fill = 0x5A)
    {
        // The image covers blocks 0..3, and block 1 begins kPages pages into it. Only the 2048
        // main bytes of its first page get the fill, and the head is written over them afterwards,
        // so the page can be made uniform by passing an empty head.
        std::vector<uint8_t> img(size_t(4) * kPages * kPageBytes, 0x5A);
        uint8_t* p = &img[size_t(kPages) * kPageBytes];
        for (uint32_t i = 0; i < 2048; ++i) p[i] = fill;
        for (size_t i = 0; i < head.size(); ++i) p[i] = head[i];
        rig.host.ImageSet(std::move(img));
    }
    // The mode starts as PER_DUT, so an answer of ALL_DUTS has been written by the scheme. The
    // caller gets one pointer per DUT index, null for a socket that must not be programmed.
    BadBlockMgr::DATA_MODE_E Page(uint32_t blk, uint32_t page, uint8_t* data[4])
    {
        ImagePageInfo win = Window(4);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        mgr->PageDataGet(blk, page, mode, data, win);
        return mode;
    }
};

// Start, end and length: the first two partitions are filled to the last block, and the third has
// 90 data blocks in 100, a reserve of 10.
const std::vector<Part> kLayout = {{0, 3, 4}, {4, 9, 6}, {100, 199, 90}};

// In the first two partitions a bad block keeps its own number, because boot data is expected at
// fixed blocks, and only the third partition skips. One bad block there is tolerated without a
// reserve, but a partition with all its blocks bad fails the socket.
TEST_F(DaVinci, BootPartitionsMapOneToOneTheRestSkip)
{
    SelectAll();
    auto* s = Init(kLayout);
    // The data blocks 0..9 and 100..189 stay in the job. The third partition's reserve, 190..199,
    // is switched off with the rest.
    EXPECT_EQ(Off(), Cat({Range(10, 99), Range(190, 2047)}));
    BadLists bad;
    bad[0] = {2, 100};
    bad[1] = {4, 5, 6, 7, 8, 9};  // all of partition 2
    bad[2] = Range(150, 160);     // 11 bad blocks, reserve 10
    rig.host.EventLogClear();
    EXPECT_FALSE(Scan(*s, bad));
    EXPECT_EQ(Map(0, 0, 3), Seq(0, 4));  // the bad block keeps its number
    EXPECT_EQ(Map(0, 100, 101), (std::vector<uint32_t>{101, 102}));
    EXPECT_EQ(Map(1, 4, 9), Seq(4, 6));
    // Eleven bad blocks move logical 150 to 161. The last data block 189 would land on 200, behind
    // the partition end 199, and so the socket fails.
    EXPECT_EQ(Map(2, 149, 150), (std::vector<uint32_t>{149, 161}));
    EXPECT_EQ(Map(3, 10, 11), Seq(10, 2));  // outside the partitions: identity
    EXPECT_EQ(Lines("Not enough"),
              (std::vector<std::string>{"Not enough good blocks in partition 1 on DUT3 \n",
                                        "Not enough blocks in partition 2 on DUT2 \n"}));
    // Bits 1 and 2 are the sockets named DUT3 and DUT2 in the lines above: the printed number is 4
    // minus the index.
    EXPECT_EQ(Failed(), 0x6);
    // Partition table for the sockets still in the job (the two failed ones are not), then the
    // mapping of every socket.
    std::vector<std::string> want;
    // The table is printed from the highest index down, so index 3 (socket 1) comes before index 0
    // (socket 4).
    for (int d : {3, 0}) {
        const int skt = 4 - d;
        // Bad blocks by DUT index and partition. Index 0 has block 2 in partition 0 and block 100
        // in partition 2, hence {1, 0, 1}.
        const uint32_t bb[4][3] = {{1, 0, 1}, {0, 6, 0}, {0, 0, 11}, {0, 0, 0}};
        want.push_back("Skt P StartB EndB Size BB");
        char line[64];
        std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", skt, 0, 0, 3, 4, int(bb[d][0]));
        want.push_back(line);
        std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", skt, 1, 4, 9, 6, int(bb[d][1]));
        want.push_back(line);
        std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d", skt, 2, 100, 199, 90, int(bb[d][2]));
        want.push_back(line);
    }
    // There is one line for each bad block, from 150 --> 161 to 160 --> 171. Block 161 and those
    // after it are shifted too but get no line. The failed socket 2 is still listed here, although
    // it is missing from the table.
    for (int b = 150; b <= 160; ++b)
        want.push_back("SKT:2, Blocks mapped " + std::to_string(b) + " --> " +
                       std::to_string(b < 160 ? 161 + (b - 150) : 171));
    want.push_back("SKT:4, Blocks mapped 100 --> 101");
    std::vector<std::string> got;
    // The fail lines were compared above, and the lists of bad blocks are not the subject here, so
    // both are dropped before the exact comparison.
    for (const auto& l : Log())
        if (l.rfind("Not enough", 0) != 0 && l.find(" bad blocks= ") == std::string::npos) got.push_back(l);
    EXPECT_EQ(got, want);
}

// Level 2 adds a line for a bad block ignored in a one-to-one partition, and lists that block as
// "Not used" in the mapping. In the test before, at the default level, block 2 gave neither line.
TEST_F(DaVinci, PartitionTableOnlyForSocketsOfTheJobAndVerboseLines)
{
    rig.host.OptionSet("Debug Messages in Eventlog", 2);
    auto* s = Init(kLayout);
    // Only index 0 is active, so the table has rows for socket 4 alone.
    ActiveSet(0x1);
    BadLists bad;
    bad[0] = {2};
    rig.host.EventLogClear();
    Scan(*s, bad);
    std::vector<std::string> got;
    for (const auto& l : Log())
        if (l.find(" bad blocks= ") == std::string::npos) got.push_back(l);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "BB found & ignored for Skt: 4 P: 0 i:1 LogB:    2 Map2:    2 EndP:    3",
                       "Skt P StartB EndB Size BB", "  4 0    0    3    4    1", "  4 1    4    9    6    0",
                       "  4 2  100  199   90    0", "SKT:4, Blocks mapped 2 --> Not used"}));
}

// The kernel block number splits the one-to-one area: below it, a bad block is left out for its
// socket, and from it on the block is programmed even when it is bad.
TEST_F(DaVinci, BadBlocksBelowTheKernelBlockAreLeftUnprogrammed)
{
    BootPage({0x00, 0xED, 0xAC, 0xA1});
    rig.host.OptionSet("Kernel Block #", 3);
    auto* s = Init({{0, 3, 4}});
    BadLists bad;
    bad[0] = {2, 3};
    bad[2] = {2};
    Scan(*s, bad);
    // The log is cleared before both page calls, and exactly two lines are expected after them.
    // The message therefore comes once per socket and block, with page 0, and page 1 is left out
    // without a line.
    rig.host.EventLogClear();
    uint8_t* data[4] = {};
    EXPECT_EQ(Page(2, 0, data), BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[0], nullptr);
    EXPECT_EQ(data[2], nullptr);
    EXPECT_NE(data[1], nullptr);
    EXPECT_EQ(data[3], data[1]);
    EXPECT_EQ(Page(2, 1, data), BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Lines("Device"), (std::vector<std::string>{"Device bad block igored DUT 4 block#: 2",
                                                         "Device bad block igored DUT 2 block#: 2"}));
    // At the kernel block the bad block keeps its logical block and is programmed.
    EXPECT_EQ(Page(3, 0, data), BadBlockMgr::DATA_MODE_ALL_DUTS);
    EXPECT_NE(data[0], nullptr);
    // With no debug messages the pages are still left out, silently.
    rig.host.OptionSet("Debug Messages in Eventlog", 0);
    // Initialize and the scan are run again after the option is changed, so that the new level is
    // in force and the bad block tables are filled again.
    NoRaise([&] { s->Initialize(); });
    Scan(*s, bad);
    rig.host.EventLogClear();
    EXPECT_EQ(Page(2, 0, data), BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[0], nullptr);
    EXPECT_TRUE(Lines("Device").empty());
}

// The check looks at bytes 1 to 4 of page 0 in block 1 and is loose: byte 0 is free (0x77 passes),
// and one matching byte or one zero byte is enough. An image is refused only when nothing fits, as
// with 12 34 56 78.
TEST_F(DaVinci, BootLoaderSignatureKeepsTheTargetsRule)
{
    struct Case {
        std::vector<uint8_t> head;
        uint8_t fill;
        bool passes;
        bool blankWarning;
    };
    const std::vector<Case> cases = {
        {{0x00, 0xED, 0xAC, 0xA1}, 0x5A, true, false},
        {{0x77, 0xED, 0xAC, 0xA1}, 0x5A, true, false},
        {{0x00, 0x12, 0x34, 0x56, 0x78}, 0x5A, false, false},
        {{0x00, 0xED, 0x34, 0x56}, 0x5A, true, false},  // one byte right passes
        {{0x00, 0x12, 0x00, 0x56}, 0x5A, true, false},  // a zero byte passes
        {{}, 0x00, true, true},                         // blank (zeros): passes, with a warning
        {{}, 0xFF, false, true},                        // blank (erased): fails, with a warning
    };
    for (const auto& c : cases) {
        BootPage(c.head, c.fill);
        Init({{0, 3, 4}});
        Scan(*mgr, {});
        rig.host.EventLogClear();
        uint8_t* data[4] = {};
        // Call returns the error if there is one, since some cases must raise and others must not.
        auto e = rig.host.Call([&] { Page(1, 0, data); });
        EXPECT_EQ(!e.has_value(), c.passes) << int(c.head.size()) << "/" << int(c.fill);
        if (e) {
            EXPECT_EQ(e->code, 552u);
            EXPECT_EQ(e->text, "Signature missing in image.");
            char line[80];
            // The message prints bytes 1 to 4. A head shorter than that leaves the fill in the
            // page, so an empty head with fill 0xFF gives four times FF.
            const uint8_t b1 = c.head.size() > 1 ? c.head[1] : c.fill,
                          b2 = c.head.size() > 2 ? c.head[2] : c.fill,
                          b3 = c.head.size() > 3 ? c.head[3] : c.fill,
                          b4 = c.head.size() > 4 ? c.head[4] : c.fill;
            std::snprintf(line, sizeof line, "Image does not have proper Signature- %2X %2X %2X %2X!", b1, b2,
                          b3, b4);
            EXPECT_EQ(Lines("Image"), std::vector<std::string>{line});
        }
        EXPECT_EQ(Lines("Warning").size(), c.blankWarning ? 1u : 0u);
        // Other pages, and blocks from the kernel block on, are not checked.
        EXPECT_EQ(rig.host.Call([&] { Page(1, 1, data); }).has_value(), false);
    }
    // With the kernel at block 1, block 1 is no longer below it, so even an erased page passes
    // unchecked. Init has to follow the change of option and image.
    rig.host.OptionSet("Kernel Block #", 1);
    BootPage({}, 0xFF);
    Init({{0, 3, 4}});
    uint8_t* data[4] = {};
    NoRaise([&] { Page(1, 0, data); });
}

// Partitions must be in rising order without overlap, which the generic scheme does not ask for. A
// gap is fine, as the layout used above has one from 10 to 99.
TEST_F(DaVinci, PartitionsAreCheckedStrictly)
{
    struct Bad {
        std::vector<Part> parts;
        const char* text;
    };
    // End is the last block, so {0, 3} has 4 blocks and a length of 5 is too long, and a second
    // partition starting at 3 shares that block. A used partition after an unused slot is reported
    // as an overlap as well.
    const std::vector<Bad> cases = {
        {{{0, 2049, 4}}, "Partition End Address exceeds device size."},
        {{{10, 9, 0}}, "Partition Start address exceeds end address."},
        {{{0, 3, 5}}, "Partition length exceeds partition size."},
        {{{0, 3, 4}, {3, 9, 4}}, "Partition overlap."},
        {{{0, 3, 4}, {kNone, kNone, kNone}, {100, 199, 90}}, "Partition overlap."},  // used after unused
    };
    for (const auto& c : cases) {
        Qmp(c.parts);
        auto* s = Make(284);
        auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.file, "BBMgr_MPF_DaVinci");
    }
    // Length 0 switches nothing on.
    SelectAll();
    // Length 0 is valid, even though the partition spans blocks 0..3: it only means that no block
    // stays in the job.
    Init({{0, 3, 0}});
    EXPECT_EQ(Off(), Range(0, 2047));
}

TEST_F(DaVinci, InterfaceAnswersAndErrors)
{
    auto* s = Init(kLayout);
    EXPECT_EQ(Lines("BBMgr_MPF_DaVinci was built on").size(), 1u);
    EXPECT_NE(Lines("BBMgr_MPF_DaVinci").at(0).find("    Bbt-P?:50 dbg:1"), std::string::npos);
    EXPECT_EQ(s->BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(s->BBMDisturbBlankCheck(), 1);
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0u);
    EXPECT_EQ(s->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s->NumBlocksReadGet(), 2048u);
    // Only the partitions in use are counted, so index 2 is the last one used.
    EXPECT_EQ(s->m_part_count, 3u);
    EXPECT_TRUE(s->IsPartitionUsed(2));
    EXPECT_FALSE(s->IsPartitionUsed(3));
    uint32_t phys[4] = {};
    // Block numbers end at 2047. Unlike a block outside the partitions, which maps to itself, one
    // past the device raises.
    auto e = Raised([&] { s->BlockNumTranslate(2048, phys); });
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.text, "Wrong Block # Passed In");
    const uint16_t* d = s->GetSpecialBBmark();
    ASSERT_TRUE(s->HasSpecialBBmark());
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(d[63], 15);

    // 512-byte pages on an 8-bit bus: the mark is in spare byte 5 only.
    params.main_words = 512;
    params.spare_words = 16;
    // The descriptor depends on the page geometry, so a new manager is made after the parameters
    // change, and d is fetched again from it.
    s = Init(kLayout);
    d = s->GetSpecialBBmark();
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[5], 3);
    params.width_bits = 32;
    Qmp(kLayout);
    auto* t = Make(284);
    // An unsupported width is found in Initialize, not in the constructor: Make succeeds before
    // it.
    e = Raised([&] { t->Initialize(); });
    EXPECT_EQ(e.text, "device data width specified nither 16 nor 8!?");

    // Host memory: the scheme's own buffers name the failure its way.
    params = bbmtest::DeviceParams(&rig.host);
    for (long n : {6L, 10L, 11L}) {
        Qmp(kLayout);
        t = Make(284);
        // Set after Make, so that only the allocations of Initialize count. The three values make
        // different allocations fail, and each must end in the same text. The 0 at the end of the
        // round takes the limit away again.
        rig.host.FailAllocAfter(n);
        e = Raised([&] { t->Initialize(); });
        EXPECT_EQ(e.text, "Malloc is not successful.") << n;
        rig.host.FailAllocAfter(0);
    }
}

// With an odd length the last byte has no partner and stays where it is: 1 2 3 4 5 becomes 2 1 4 3
// 5.
TEST_F(DaVinci, ByteHelpers)
{
    auto* s = Init(kLayout);
    uint8_t buf[5] = {1, 2, 3, 4, 5};
    s->SwapEndianBuff(buf, 5);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
    uint8_t src[8] = {0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0xD0, 0xD1};
    uint8_t dst[8] = {};
    // The third argument counts words and the fourth is the bus width in bits. At 8 bits one byte
    // of each source pair is kept, the second one, so 4 words give 4 bytes. At 16 bits both are
    // copied, giving 8 bytes, and other widths such as 32 raise.
    s->Flexmemcpy(dst, src, 4, 8);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{0xA1, 0xB1, 0xC1, 0xD1}));
    s->Flexmemcpy(dst, src, 4, 16);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), std::vector<uint8_t>(src, src + 8));
    auto e = Raised([&] { s->Flexmemcpy(dst, src, 4, 32); });
    EXPECT_EQ(e.text, "Flexmemcpy Error\n");
}

}  // namespace
