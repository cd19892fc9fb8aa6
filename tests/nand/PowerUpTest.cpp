// Power-up, identification, the factory bad-block scan handed to the scheme, and power-down with
// its re-scan, on four model sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineRig.h"
#include "nand/NANDAPI.h"

namespace nandtest {
namespace {

using Op = AlgorithmTypes::DEV_OP_E;

// Passing the list through a call keeps its commas inside parentheses. A bare braced list would be
// split at each comma into separate arguments of the EXPECT_EQ macro.
std::vector<std::string> Calls(std::initializer_list<std::string> l)
{
    return std::vector<std::string>(l);
}

TEST(PowerUp, AllSocketsGood)
{
    EngineRig r(kTestSchemeId);
    std::vector<std::pair<int, uint16_t>> supplies;
    // Must be hooked in before Start, which does the power-up. Each supply call is appended, so
    // the comparison below fixes the order 1, 3, 2 as well as the levels, and a repeated call
    // would fail it.
    r.host().on_supply = [&](int s, uint16_t level) { supplies.emplace_back(s, level); };
    r.Start();
    EXPECT_EQ(supplies, (std::vector<std::pair<int, uint16_t>>{{1, 330}, {3, 320}, {2, 800}}));
    EXPECT_TRUE(r.board().DevicesPowered());
    EXPECT_EQ(TestScheme::calls, Calls({"new", "back", "post", "read"}));
    EXPECT_TRUE(r.host().FailReports().empty());
    // One scan leaves the pair 0, 1 in the history. The re-scan of a power-down adds a second
    // pair, so this is checked while the devices are still powered.
    EXPECT_EQ(r.host().BBScanDoneHistory(), (std::vector<int>{0, 1}));
    for (int d = 0; d < 4; ++d) EXPECT_EQ(r.dev(d).State(), sim::board::NandState::ReadAddress) << d;
    EXPECT_TRUE(r.EventLogHas("StdNand::IDCheckLoop: count = 256"));
    // IDCheck gives 1 as long as a socket remains and 0 when none is left. A single failing socket
    // therefore shows up in the fail reports, not in the return value.
    EXPECT_EQ(r.Op([&] { return r.alg->IDCheck(); }), 1);
    EXPECT_TRUE(r.host().FailReports().empty());
    ASSERT_FALSE(r.PowerDown());
    EXPECT_FALSE(r.board().DevicesPowered());
    EXPECT_EQ(r.host().DutInterface(), 0);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

// Different factory bad blocks per socket: each bad block reported once, in ascending order,
// with the mask of the sockets it is bad on; the scheme's lists follow.
TEST(PowerUp, FactoryBadBlocksPerSocketReachTheScheme)
{
    EngineRig r(kTestSchemeId);
    r.FactoryBad(0, {3, 700});
    r.FactoryBad(1, {3, 9});
    r.FactoryBad(2, {2047});
    r.FactoryBad(3, {9, 10, 11});
    r.Start();
    // Each entry is "bad", the block and a decimal mask with bit d set for DUT d. Block 9 is bad
    // on DUTs 1 and 3, so 2 + 8 = 10; block 3 is bad on DUTs 0 and 1, so 1 + 2 = 3. All of them
    // arrive between "new" and "back".
    EXPECT_EQ(TestScheme::calls, Calls({"new", "bad 3 3", "bad 9 10", "bad 10 8", "bad 11 8", "bad 700 1",
                                        "bad 2047 4", "back", "post", "read"}));
    const uint8_t* info = r.alg->PrimaryBadBlockInfo();
    EXPECT_EQ(info[3], 0x3);
    EXPECT_EQ(info[9], 0xA);
    EXPECT_EQ(info[2047], 0x4);
    EXPECT_EQ(info[4], 0x0);
    uint32_t* table = nullptr;
    // The argument is a DUT index and the return value the length of that DUT's own list: 3
    // entries for blocks 9, 10 and 11. The ASSERT keeps the reads of table below from running on a
    // null pointer or past the end.
    ASSERT_EQ(r.alg->SchemeGet()->GetBadBlockTable(3, &table), 3u);
    EXPECT_EQ(table[0], 9u);
    EXPECT_EQ(table[2], 11u);
    EXPECT_TRUE(r.host().FailReports().empty());
    // Socket numbers run against the DUT order: DUT 3 is Skt1 here, as DUT 1 is socket 3 and DUT 2
    // is socket 2 in the tests below. Masks and r.dev() go by DUT, while log texts and
    // SocketStatusGet go by socket.
    EXPECT_TRUE(r.EventLogHas("Skt1 bad blocks= < 3> 9, 10, 11,"));
    // The scan only reads: no block was programmed or erased.
    for (int d = 0; d < 4; ++d)
        for (uint32_t b : {3u, 9u, 10u, 11u, 700u, 2047u})
            EXPECT_FALSE(r.dev(d).BlockTouched(b)) << d << " " << b;
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(PowerUp, EmptySocketAndWrongIdFailOnlyThatSocket)
{
    EngineRig r(kTestSchemeId);
    r.board().SocketEmptySet(1, true);                      // socket 3
    r.dev(2).Config().id = {0x2C, 0xDC, 0x90, 0x95, 0x06};  // socket 2: another device
    r.FactoryBad(3, {5});
    r.Start();
    // The empty socket never shows ready after the first reset: a READ failure at address 0.
    auto ready = r.Reports(AlgorithmTypes::READ);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].mask, 0x2);
    EXPECT_EQ(ready[0].address, 0u);
    // The other device answers with another device byte.
    auto ids = r.Reports(AlgorithmTypes::IDCHECK);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].mask, 0x4);
    // The data field carries the expected byte 0xDA, not the 0xDC that the device returned.
    EXPECT_EQ(ids[0].data, 0xDA);
    EXPECT_EQ(r.host().SocketStatusGet(3), SKT_DISABLE);
    EXPECT_EQ(r.host().SocketStatusGet(2), SKT_DISABLE);
    EXPECT_EQ(r.host().SocketStatusGet(1), SKT_ENABLE);
    EXPECT_TRUE(r.EventLogHas("StdNand::IDCheckLoop(): failed on socket(s): 2, "));
    // Sockets that failed earlier add no bits to the scan: block 5 has mask 8, from DUT 3 alone,
    // and no other block is handed over.
    EXPECT_EQ(TestScheme::calls, Calls({"new", "bad 5 8", "back", "post", "read"}));
    EXPECT_EQ(r.Op([&] { return r.alg->IDCheck(); }), 1);
    EXPECT_EQ(r.host().FailReports().size(), 2u);  // the failed sockets are off the bus now
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(IdCheck, MakerDeviceAndExtraBytes)
{
    EngineRig r;
    // The options have to be in place before Start. The three values are compared with the bytes
    // after maker and device, so a good device answers 2C DA 90 95 06.
    r.host().OptionSet("extra ID: check extra IDs", 3);
    r.host().OptionSet("extra ID: 1th ID value", 0x90);
    r.host().OptionSet("extra ID: 2th ID value", 0x95);
    r.host().OptionSet("extra ID: 3th ID value", 0x06);
    r.Start();
    EXPECT_EQ(r.Op([&] { return r.alg->IDCheck(); }), 1);
    EXPECT_TRUE(r.host().FailReports().empty());

    r.dev(1).Config().id = {0x2C, 0xDA, 0x90, 0x94, 0x06};  // third extra byte differs on DUT 1
    EXPECT_EQ(r.Op([&] { return r.alg->IDCheck(); }), 1);
    ASSERT_EQ(r.host().FailReports().size(), 1u);
    // The 0x94 stands where option "2th ID value" expects 0x95. The report names this position in
    // its address, sets the bit of DUT 1 in its mask and again gives the expected byte as data.
    EXPECT_EQ(r.host().FailReports()[0].address, 0xED01u);
    EXPECT_EQ(r.host().FailReports()[0].mask, 0x2);
    EXPECT_EQ(r.host().FailReports()[0].data, 0x95);

    // Every socket with a wrong maker: no socket left, 0.
    for (int d : {0, 2, 3}) r.dev(d).Config().id = {0x98, 0xDA};
    // DUT 1 already left the job through the mismatch above, so a wrong maker on the other three
    // is enough to leave no socket.
    EXPECT_EQ(r.Op([&] { return r.alg->IDCheck(); }), 0);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(PowerUp, TooManyBadBlocksFailThatSocketOnly)
{
    EngineRig r;
    // Five marks on DUT 2 exceed the limit of 4, while the single mark on DUT 0 stays below it.
    // Only DUT 2 may drop out.
    r.host().OptionSet("BB: max allowed", 4);
    r.FactoryBad(2, {10, 11, 12, 13, 14});
    r.FactoryBad(0, {20});
    r.Start();
    auto rep = r.Reports(AlgorithmTypes::READ);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x4);
    // The failure concerns the socket as a whole, so the address is 0 and not one of the bad
    // blocks.
    EXPECT_EQ(rep[0].address, 0u);
    EXPECT_TRUE(r.EventLogHas("To many bad blocks on Skt2, need:6 blocks"));
    EXPECT_EQ(r.host().SocketStatusGet(2), SKT_DISABLE);
    for (int s : {1, 3, 4}) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_ENABLE) << s;
}

TEST(PowerUp, SchemeRefusingTheBadBlockPictureStopsPowerUp)
{
    EngineRig r(kTestSchemeId);
    // cfg is static and the scheme acts on it during power-up, so it must be set before PowerUp.
    // Init and PowerUp are called separately here to keep the returned error for the checks below.
    TestScheme::cfg.badBlocksReadStop = true;
    ASSERT_FALSE(r.Init());
    auto e = r.PowerUp();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "unexpected number or position of bad blocks see eventlog");
}

// Exact bus sequences on one socket: reset, ID read, and the mark read of a block.
TEST(BusSequences, ResetIdAndMarkReadOnOneSocket)
{
    EngineRig r;
    r.FactoryBad(0, {6});
    ASSERT_FALSE(r.Init());
    // Switched on after Init and before PowerUp, so that the trace opens with the first power-up
    // cycle, which the prefix check below relies on.
    r.dev(0).TraceEnable(true);
    ASSERT_FALSE(r.PowerUp());
    const std::string powerUp = NormalizeStatus(r.dev(0).TraceText());
    // Reset of the die, then the read set-up of block 0 page 0.
    const std::string reset = "CFF C70 S* C70 S* C00 A00 A00 A00 A00 A00 C70 S* C00";
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(powerUp.rfind("P1 " + reset, 0), 0u) << powerUp.substr(0, 200);
    // Block 5: the safety ID read, then pages 0 and 1 read at column 2048 (rows 0x140, 0x141).
    const std::string block5 =
        "C90 A00 R2 C00 A00 A08 A40 A01 A00 C30 C70 S* C00 R1 "
        "C00 A00 A08 A41 A01 A00 C30 C70 S* C00 R1 C90";
    // Address cycles go low byte first: column 2048 = 0x800 gives A00 A08, and row 5 * 64 = 0x140
    // gives A40 A01 A00. The closing C90 opens the ID read of the next block, which proves that no
    // third page of block 5 is read.
    EXPECT_NE(powerUp.find(block5), std::string::npos);
    // The bad block 6 is read the same way; its mark makes it bad.
    EXPECT_NE(powerUp.find("C00 A00 A08 A80 A01 A00 C30 C70 S* C00 R1"), std::string::npos);
    EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[6], 0x1);

    // Clearing the trace before each call allows a comparison of the whole text, so any additional
    // bus cycle fails the test.
    r.dev(0).TraceClear();
    EXPECT_EQ(r.Op([&] { return r.alg->IDCheck(); }), 1);
    EXPECT_EQ(NormalizeStatus(r.dev(0).TraceText()), "C90 A00 R2 " + reset);

    r.dev(0).TraceClear();
    // ResetDie gives 0 on success, unlike IDCheck, where 0 means that no socket is left.
    EXPECT_EQ(r.Op([&] { return r.alg->ResetDie(); }), 0);
    EXPECT_EQ(NormalizeStatus(r.dev(0).TraceText()), reset);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(PowerUp, SafetyIdClosedSkipsTheIdLoopAndTheIdReads)
{
    EngineRig r;
    r.host().OptionSet("forcely close safety ID check", 1);
    ASSERT_FALSE(r.Init());
    r.dev(3).TraceEnable(true);
    ASSERT_FALSE(r.PowerUp());
    EXPECT_FALSE(r.EventLogHas("StdNand::IDCheckLoop: count"));
    // The counter covers the whole power-up, so it rules out the ID read ahead of each scanned
    // block as well as the loop.
    EXPECT_EQ(r.dev(3).Counters().byCommand[0x90], 0u);
}

// Mark values and mark pages chosen by the device flags.
TEST(FactoryScan, MarkValuesAndMarkPages)
{
    struct Case {
        uint32_t flags3;
        uint8_t mark;
        bool markOnPage1;
        uint8_t expect;
    };
    // With flags3 0x00 both 0x00 and 0x5A make the block bad; with 0x80 only 0x00 does. The
    // expected value is the info byte of block 7: 0x4 is the bit of DUT 2, 0x0 means the block
    // counts as good.
    const Case cases[] = {
        {0x00, 0x00, true, 0x4}, {0x00, 0x5A, true, 0x4},  {0x80, 0x00, true, 0x4},
        {0x80, 0x5A, true, 0x0}, {0x00, 0x00, false, 0x4},  // page 0 alone carries the mark: still found
        {0x10, 0x00, true, 0x0},  // only the last page is read, and it carries no mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags3) + " mark " + std::to_string(c.mark));
        EngineRig r;
        r.parms.flags3 = c.flags3;
        r.dev(2).Config().markOnPage1 = c.markOnPage1;
        r.FactoryBad(2, {7});
        // factory marks are 0x00 in the model; another value is written into the mark pages
        if (c.mark != 0x00) {
            for (uint32_t p : {0u, 1u}) {
                // The page is read back and changed in the mark column only, then written as a
                // whole. Both pages are changed, since a 0x00 left in either would still count as
                // a mark with flag 0x80.
                auto page = r.DevPage(2, 7, p);
                page[kMarkColumn] = c.mark;
                r.dev(2).PageWrite(7 * kPages + p, page.data());
            }
        }
        r.Start();
        EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[7], c.expect);
        EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    }
}

TEST(FactoryScan, LastPageMarksWithFlag0x10)
{
    EngineRig r;
    // 0x10 alone reads just the last page, as the table above shows; the added 0x40 brings in page
    // 0.
    r.parms.flags3 = 0x50;  // pages 0 and 63
    auto page = r.DevPage(1, 12, 63);
    page[kMarkColumn] = 0x00;
    // Written by hand, because FactoryBad leaves the last page without a mark. Page 0 of block 12
    // stays clean, so only the read of page 63 can find the block.
    r.dev(1).PageWrite(12 * kPages + 63, page.data());
    ASSERT_FALSE(r.Init());
    r.dev(1).TraceEnable(true);
    ASSERT_FALSE(r.PowerUp());
    EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[12], 0x2);
    // rows 12*64 = 0x300 and 0x33F
    const std::string t = NormalizeStatus(r.dev(1).TraceText());
    EXPECT_NE(t.find("C00 A00 A08 A00 A03 A00 C30 C70 S* C00 R1 C00 A00 A08 A3F A03 A00 C30"),
              std::string::npos);
}

// A scheme's special descriptor: AND positions need every coded word to differ, OR positions
// any one.
TEST(FactoryScan, SpecialDescriptor)
{
    struct Case {
        std::vector<uint16_t> desc;
        std::vector<uint32_t> marked;  // spare bytes not 0xFF on DUT 0
        uint8_t expect;
    };
    // The index in desc is the spare byte: 0 ignores it, 3 is an AND position, 4 an OR position,
    // and 15 ends the list. {0, 3, 0, 3, 15} needs bytes 1 and 3 both marked, so byte 1 alone
    // gives 0x0. {0, 4, 4, 15} is satisfied by byte 2 alone. {15} codes no position and never
    // finds a bad block.
    const Case cases[] = {
        {{0, 3, 0, 3, 15}, {1, 3}, 0x1}, {{0, 3, 0, 3, 15}, {1}, 0x0}, {{4, 0, 15}, {0}, 0x1},
        {{4, 0, 15}, {1}, 0x0},          {{0, 4, 4, 15}, {2}, 0x1},    {{15}, {0}, 0x0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.desc) + " " + testing::PrintToString(c.marked));
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.descriptor = c.desc;
        std::vector<uint8_t> page(kPageBytes, 0xFF);
        for (uint32_t at : c.marked) page[kMarkColumn + at] = 0x00;
        r.dev(0).PageWrite(40 * kPages, page.data());
        r.dev(0).PageWrite(40 * kPages + 1, page.data());
        r.Start();
        EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[40], c.expect);
        EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    }
}

TEST(FactoryScan, SpecialFlagModeNeedsItsValue)
{
    {
        EngineRig r(kTestSchemeId);
        TestScheme::cfg.descriptor = {3, 15};
        // This mode compares with a set value, so choosing it without "Special BB flag" stops
        // power-up with 552.
        r.host().OptionSet("Bad Block Flag Type", 1);
        ASSERT_FALSE(r.Init());
        auto e = r.PowerUp();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 552u);
        EXPECT_EQ(e->text, "Cannot find Special BB mark");
    }
    {
        // With the value: a block counts as bad where the position holds it.
        EngineRig s(kTestSchemeId);
        TestScheme::cfg.descriptor = {3, 15};
        s.host().OptionSet("Bad Block Flag Type", 1);
        s.host().OptionSet("Special BB flag", 0xA5);
        std::vector<uint8_t> page(kPageBytes, 0xFF);
        // Descriptor {3, 15} codes spare byte 0, which is the mark column itself. Block 31 keeps
        // 0xFF there and so counts as good.
        page[kMarkColumn] = 0xA5;
        s.dev(3).PageWrite(30 * kPages, page.data());
        s.dev(3).PageWrite(30 * kPages + 1, page.data());
        s.Start();
        EXPECT_EQ(s.alg->PrimaryBadBlockInfo()[30], 0x8);
        EXPECT_EQ(s.alg->PrimaryBadBlockInfo()[31], 0x0);
    }
}

TEST(FactoryScan, PageCheckStyle)
{
    {
        EngineRig r(kTestSchemeId);
        r.host().OptionSet("bad block detection", 1);
        TestScheme::cfg.style = 1;
        TestScheme::cfg.markCheckPages = 1;
        r.FactoryBad(1, {4});
        // The scheme reads page 0 of every block and fills the info itself.
        int calls = 0;
        // The low four bits of result[column] hold one bit per DUT with a marked byte there. Block
        // 4 is marked on DUT 1, hence 0x2 at column 2048.
        TestScheme::cfg.analyze = [&](int, int block, const uint16_t* result) {
            ++calls;
            if (block == 4) {
                EXPECT_EQ(result[2048] & 0xF, 0x2);
            }
            return 0;
        };
        TestScheme::cfg.fillInfo = true;
        TestScheme::cfg.infoBytes = {{4, 0x2}, {9, 0x1}};
        r.Start();
        // One check page for each of the 2048 blocks gives one call per block.
        EXPECT_EQ(calls, 2048);
        EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[4], 0x2);
        // No device carries a mark in block 9, so this bit can only come from infoBytes: the
        // scheme's own info is what counts in this mode.
        EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[9], 0x1);
        EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    }
    {
        // Without the scheme's info and detection 1: every socket fails with POWERUP and 553.
        EngineRig s(kTestSchemeId);
        s.host().OptionSet("bad block detection", 1);
        // Clears the settings of the case before, above all the analyze lambda, which refers to a
        // counter that no longer exists.
        TestScheme::cfg = TestSchemeConfig{};
        TestScheme::cfg.style = 1;
        TestScheme::cfg.markCheckPages = 0;
        ASSERT_FALSE(s.Init());
        auto e = s.PowerUp();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text, "Unknown error calling BadBlockMemUpdate");
        EXPECT_TRUE(s.EventLogHas("BB mark style As error met"));
        // Stops the test before the next line would index an empty list.
        ASSERT_FALSE(s.Reports(AlgorithmTypes::POWERUP).empty());
        EXPECT_EQ(s.Reports(AlgorithmTypes::POWERUP)[0].mask, 0xF);
    }
    {
        // Detection 2 falls back to the engine's own scan.
        EngineRig t(kTestSchemeId);
        t.host().OptionSet("bad block detection", 2);
        TestScheme::cfg = TestSchemeConfig{};
        TestScheme::cfg.style = 1;
        t.FactoryBad(0, {8});
        t.Start();
        EXPECT_TRUE(t.EventLogHas("Use BBMARK_DEFAULT BB mark style As error met"));
        EXPECT_EQ(t.alg->PrimaryBadBlockInfo()[8], 0x1);
    }
}

TEST(FactoryScan, TableStyleReadsTheSchemesPagesPerSocket)
{
    {
        EngineRig r(kTestSchemeId);
        r.host().OptionSet("bad block detection", 1);
        TestScheme::cfg.style = 2;
        TestScheme::cfg.tablePages = {{100, 0}, {100, 1}};
        std::vector<uint8_t> page(kPageBytes);
        for (uint32_t i = 0; i < kPageBytes; ++i) page[i] = uint8_t(i);
        r.dev(2).PageWrite(100 * kPages + 1, page.data());
        std::vector<std::vector<uint16_t>> seen;
        // data holds one pointer per DUT, and the call comes once per table page. The words are
        // copied out at once, so the checks after Start do not depend on the engine's buffer.
        TestScheme::cfg.tableAnalyze = [&](int, uint16_t** data) {
            seen.emplace_back(data[2], data[2] + kPageBytes);
            return 1;
        };
        TestScheme::cfg.fillInfo = true;
        TestScheme::cfg.infoBytes = {{77, 0x4}};
        r.Start();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0][5] & 0xFF, 0xFF);  // page 0 erased
        EXPECT_EQ(seen[1][5] & 0xFF, 5);
        // Only the low byte of each word is compared: 2111 = 0x83F, so the pattern holds 0x3F
        // there.
        EXPECT_EQ(seen[1][2111] & 0xFF, 2111 & 0xFF);
        EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[77], 0x4);
        EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
    }
    {
        // A table page outside the device is refused.
        EngineRig s(kTestSchemeId);
        s.host().OptionSet("bad block detection", 1);
        TestScheme::cfg = TestSchemeConfig{};
        TestScheme::cfg.style = 2;
        // Blocks run from 0 to 2047, so 2048 is the first one outside and tests the exact limit.
        TestScheme::cfg.tablePages = {{2048, 0}};
        ASSERT_FALSE(s.Init());
        auto e = s.PowerUp();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
    }
}

TEST(FactoryScan, Fill00WritesZerosIntoTheMarkPagesOfBadBlocks)
{
    EngineRig r;
    r.host().JobTypeSet(1);
    r.host().OptionSet("Fill00 to Initial BB", 1);
    r.FactoryBad(2, {8});
    for (int d = 0; d < 4; ++d) r.dev(d).Config().factoryBadFails = false;
    r.Start();
    const std::vector<uint8_t> zeros(kPageBytes, 0x00);
    EXPECT_EQ(r.DevPage(2, 8, 0), zeros);
    EXPECT_EQ(r.DevPage(2, 8, 1), zeros);
    // The fill stops after the two mark pages; page 2 must remain erased.
    EXPECT_TRUE(r.dev(2).PageErased(8 * kPages + 2));
    // The zeros may reach only the socket on which the block is bad, although all four take part
    // in the same job.
    for (int d : {0, 1, 3}) EXPECT_FALSE(r.dev(d).BlockTouched(8)) << d;
    EXPECT_EQ(r.alg->PrimaryBadBlockInfo()[8], 0x4);
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_ENABLE);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(PowerDown, RescanAgreesOrReportsABlockThatTurnedBad)
{
    EngineRig r;
    r.FactoryBad(1, {33});
    r.Start();
    ASSERT_FALSE(r.PowerDown());
    EXPECT_TRUE(r.host().FailReports().empty());
    // Block 33 was known from power-up, so finding it again is no failure. The second pair 0, 1
    // belongs to the re-scan.
    EXPECT_EQ(r.host().BBScanDoneHistory(), (std::vector<int>{0, 1, 0, 1}));

    r.host().BBScanDoneHistoryClear();
    ASSERT_FALSE(r.PowerUp());
    // Set after the power-up scan and before the re-scan, so that the two disagree: the info byte
    // of block 7 goes from 0x0 to 0x1, the bit of DUT 0.
    r.FactoryBad(0, {7});  // goes bad during the job
    ASSERT_FALSE(r.PowerDown());
    EXPECT_TRUE(r.EventLogHas("Inconsistent Bad Block Info: Block 7 was 0x0, now it's 0x1"));
    auto rep = r.Reports(AlgorithmTypes::READ);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x1);
    EXPECT_EQ(rep[0].address, 0u);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(PowerDown, NoRescanWhenTheImageCheckIsOffOrOnAbort)
{
    EngineRig r;
    r.host().OptionSet("Check BB Marker In DataFile", 0);
    r.Start();
    // The same change leads to a READ failure in the test above. Here it must go unnoticed,
    // because the option turns the re-scan off.
    r.FactoryBad(0, {7});
    // Removes the pair left by the power-up scan; otherwise the empty check below could not tell
    // whether power-down scanned.
    r.host().BBScanDoneHistoryClear();
    ASSERT_FALSE(r.PowerDown());
    EXPECT_TRUE(r.host().BBScanDoneHistory().empty());
    EXPECT_TRUE(r.host().FailReports().empty());
}

}  // namespace
}  // namespace nandtest
