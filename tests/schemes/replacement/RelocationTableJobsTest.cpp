// Whole jobs of the replacement-area schemes on the four model sockets, every page programmed at
// most once: image blocks at their own numbers or on their socket's replacement, the generated
// pages (relocation table, File System style list) as the target reads them, bad blocks
// untouched, and one socket per job failed at power-up by the scheme's own check.
#include <cstring>

#include "ecc/BootRomBch.h"
#include "ecc/ECC_Monahans.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};
using Pages = std::map<PageKey, Bytes>;  // device block and page -> expected bytes

struct Case {
    Case(const char* n, uint32_t id, uint32_t b) : name(n), scheme(id), blocks(b) {}
    const char* name;
    uint32_t scheme;
    uint32_t blocks;  // image blocks
    Options options;
    std::map<int, std::string> job_strings;
    std::vector<Socket> sockets;
    std::map<int, std::vector<Put>> puts;  // per socket that stays in the job
    int failing = 0;
    std::string fail_line;
    // The generated pages of a socket's device, from the image.
    std::function<Pages(int socket, const Bytes& image)> generated;
    std::vector<uint32_t> extra;  // device blocks kept besides the low ones
    // Logical blocks from this one on are written with on-chip ECC: their verify leaves the
    // spare area out.
    uint32_t on_chip_from = kNone;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name << " (ID " << c.scheme << ")";
}

// Block 0's last page with the relocation table of `entries` {bad, replacement or FFFF} over a
// 16-block reserve, the rest the image's.
Bytes TablePage(const Bytes& image, const std::vector<std::pair<uint32_t, uint32_t>>& entries)
{
    Bytes p(PageOf(const_cast<Bytes&>(image), 0, kPages - 1),
            PageOf(const_cast<Bytes&>(image), 0, kPages - 1) + kPage);
    std::memset(p.data(), 0xFF, 4 + 4 * 16);
    p[0] = 'N', p[1] = 'R', p[2] = uint8_t(entries.size()), p[3] = 0;
    for (size_t j = 0; j < entries.size(); ++j) {
        p[4 + 4 * j] = uint8_t(entries[j].first), p[5 + 4 * j] = uint8_t(entries[j].first >> 8);
        p[6 + 4 * j] = uint8_t(entries[j].second), p[7 + 4 * j] = uint8_t(entries[j].second >> 8);
    }
    return p;
}

void SectorCodes(Bytes& p)
{
    for (uint32_t s = 0; s < 4; ++s) ECC_Monahans_6BYTE(&p[512 * s], &p[kMain + 40 + 6 * s], 1);
}

void BootRomCode(Bytes& p)
{
    uint8_t c[30];
    CalBootRomEcc(p.data(), c);
    for (uint32_t t = 0; t < 30; ++t) p[kMain + 32 + t] = c[29 - t];
}

// "Found too many bad blocks" needs 17 listed blocks on a 16-block reserve; 1 to 17 make every
// image block but 0 bad too.
const std::vector<uint32_t> k17 = Seq(1, 17);

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;  // {bad, replacement or FFFF}

// A relocation-table job: sockets 1 to 3 with the table entries given, socket 4 with 17 bad blocks
// on a 16-block reserve; the table page carries `code` in its spare area.
Case RelocationJob(const char* name, uint32_t id, Options options, const std::map<int, Entries>& entries,
                   void (*code)(Bytes&))
{
    Case c{name, id, 6};
    c.options = std::move(options);
    for (int s = 1; s <= 3; ++s) {
        std::vector<uint32_t> bad;
        std::map<uint32_t, uint32_t> replaced;
        for (const auto& [b, r] : entries.at(s)) {
            bad.push_back(b);
            if (r != 0xFFFF) replaced[b] = r;
        }
        c.sockets.push_back({s, bad});
        c.puts[s] = InPlace(Seq(0, 6), replaced);
    }
    c.sockets.push_back({4, k17});
    c.failing = 4;
    c.fail_line = "Found too many bad blocks: 17, on DUT4, max allowed is 16 ";
    c.generated = [entries, code](int socket, const Bytes& image) {
        Bytes p = TablePage(image, entries.at(socket));
        code(p);
        return Pages{{{0, kPages - 1}, p}};
    };
    c.extra = Seq(2032, 16);
    return c;
}

std::vector<Case> Cases()
{
    std::vector<Case> v;
    // ---- Monahans BBM with the sector codes: replacements from the device's top ----
    v.push_back(RelocationJob("MonahansTableWithSectorCodes", 108,
                              {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}},
                              {{1, {}}, {2, {{3, 2047}}}, {3, {{2, 2046}, {2047, 0xFFFF}}}}, SectorCodes));
    // ---- InternalECC V2: block 0 without on-chip ECC and with the sector codes ----
    v.push_back(RelocationJob("MonahansInternalEccV2", 233,
                              {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}},
                              {{1, {{5, 2047}}}, {2, {}}, {3, {{1, 2047}}}}, SectorCodes));
    v.back().on_chip_from = 1;
    // ---- Boot Rom counting upward from the reserve's start, the BCH code always written ----
    v.push_back(RelocationJob("BootRomUpward", 225,
                              {{"RBA area: Number of blocks", 16}, {"Reserved block direction", 0}},
                              {{1, {}}, {2, {{4, 2032}}}, {3, {{1, 2032}, {2033, 0xFFFF}}}}, BootRomCode));
    // ---- File System style: the list behind byte 8 of block 0 page 0, reserve from 1968 up ----
    {
        Case c{"FileSystemStyleListInPageZero", 11, 6};
        c.job_strings = {{18, std::to_string(6 * kBlock)}};
        c.sockets = {{1, {}}, {2, {3}}, {3, {2, 1968}}, {4, {0}}};
        c.puts[1] = InPlace(Seq(0, 6), {});
        c.puts[2] = InPlace(Seq(0, 6), {{3, 1968}});
        c.puts[3] = InPlace(Seq(0, 6), {{2, 1969}});
        c.failing = 4;
        c.fail_line = "Block 0 is bad on Skt4";
        c.generated = [](int socket, const Bytes& image) {
            Bytes p(kPage, 0xFF);
            std::memcpy(p.data(), PageOf(const_cast<Bytes&>(image), 0, 0), 8);
            const Bytes list = socket == 2   ? Bytes{0x03, 0x00, 0xB0, 0x07}
                               : socket == 3 ? Bytes{0x02, 0x00, 0xB1, 0x07, 0xB0, 0x07, 0xB2, 0x07}
                                             : Bytes{};
            std::copy(list.begin(), list.end(), p.begin() + 8);
            return Pages{{{0, 0}, p}};
        };
        c.extra = Seq(1968, 8);
        v.push_back(c);
    }
    // ---- PAN No Map: boot-area replacements from block 511 down, no table ----
    {
        Case c{"PanNoMapBootArea", 127, 6};
        c.sockets = {{1, {}}, {2, {3}}, {3, {2, 511}}, {4, Seq(100, 33)}};
        c.puts[1] = InPlace(Seq(0, 6), {});
        c.puts[2] = InPlace(Seq(0, 6), {{3, 511}});
        c.puts[3] = InPlace(Seq(0, 6), {{2, 510}});
        c.failing = 4;
        c.fail_line = "Too many bad blocks in SKT4 (33 bad blks)";
        c.generated = [](int, const Bytes&) { return Pages{}; };
        c.extra = Seq(504, 8);
        v.push_back(c);
    }
    return v;
}

class ReplacementJobs : public SchemeJob, public ::testing::WithParamInterface<Case> {};

TEST_P(ReplacementJobs, PlacesTheImageAndWritesTheTables)
{
    const Case& c = GetParam();
    StrictPages(1);
    JobStringsSet(c.job_strings);
    const Bytes image = ImageMake(c.blocks, c.scheme * 7919u + 3);
    const uint32_t keep = c.blocks + 2;
    const auto out = Run(c.scheme, image, c.options, c.sockets, kOps, keep, c.extra);
    if (!RanThrough(out)) return;

    const std::vector<uint32_t> kept = KeptBlocks(keep, c.extra);
    for (const Socket& s : c.sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        if (UntouchedBadOrFailed(out, s, c.failing, c.fail_line)) continue;
        ExpectPassed(out, s.socket, kOps);
        ASSERT_TRUE(out.reads.count(s.socket));
        const Bytes& read = out.reads.at(s.socket);
        const Pages gen = c.generated(s.socket, image);
        std::set<uint32_t> targets;
        for (const Put& p : c.puts.at(s.socket)) {
            targets.insert(p.device);
            ASSERT_TRUE(dev[s.socket].count(p.device)) << "device block " << p.device << " was not kept";
            for (uint32_t pg = 0; pg < kPages; ++pg) {
                const auto g = gen.find({p.device, pg});
                const uint8_t* want =
                    g != gen.end() ? g->second.data() : &image[(size_t(p.image) * kPages + pg) * kPage];
                const uint8_t* got = &dev[s.socket][p.device][size_t(pg) * kPage];
                const auto diff = std::mismatch(want, want + kPage, got);
                ASSERT_EQ(diff.first, want + kPage)
                    << "device block " << p.device << " page " << pg << " byte " << (diff.first - want)
                    << ": want 0x" << std::hex << int(*diff.first) << ", the device 0x" << int(*diff.second);
                const uint8_t f = flags[s.socket][p.device][pg];
                EXPECT_TRUE(
                    f & (p.logical >= c.on_chip_from ? sim::board::kPageCompared : sim::board::kPageVerified))
                    << "block " << p.device << " page " << pg << " not verified";
                const uint8_t* back = &read[(size_t(p.logical) * kPages + pg) * kPage];
                EXPECT_TRUE(std::equal(got, got + kPage, back))
                    << "read-back of logical block " << p.logical << " page " << pg;
            }
        }
        for (uint32_t b : kept)
            if (!targets.count(b) && !Listed(s.bad, b)) ExpectUnprogrammed(s.socket, b);
    }
}

INSTANTIATE_TEST_SUITE_P(Replacement, ReplacementJobs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e
