// Whole jobs of the replacement-area schemes whose tables lie in each socket's highest good blocks,
// on the four model sockets, every page programmed at most once: the dBBM5.00 header page of
// FlashFX Pro 3.3 (plain and with the BCM5892 spare area) and FlashFX Tera, the Windows CE style
// BBFI table with the image moved by one page, and the WSP bad-block, bit-mask and next-block
// tables. Image blocks at their own numbers or on their socket's replacement, the generated pages
// byte for byte, bad blocks untouched, and one socket per job failed at the scan where the scheme
// has a check that a few bad blocks reach. The header and WSP table blocks are the device's last
// logical blocks, so those jobs take a device-sized image with data in a few blocks ("Skip Free
// Pages" leaves the erased pages out); the Windows CE table block follows "BB: max allowed".
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/Crc.h"
#include "ecc/EccHamming.h"
#include "ecc/EccHammingSpare.h"
#include "tests/FullDeviceJobs.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

const std::vector<std::string> kOps = {"erase", "program", "verify", "read"};
using Pages = std::map<PageKey, Bytes>;  // device block and page -> expected bytes

struct Case {
    Case(const char* n, uint32_t id, uint32_t b) : name(n), scheme(id), blocks(b) {}
    const char* name;
    uint32_t scheme;
    uint32_t blocks;               // image blocks
    std::vector<uint32_t> data;    // image blocks that hold data (all when empty)
    std::vector<uint32_t> marked;  // image blocks whose page 0 carries a pattern in spare bytes 8-63
    Options options;
    std::vector<Socket> sockets;
    std::map<int, std::vector<Put>> puts;  // per socket that stays in the job
    int failing = 0;
    std::string fail_line;
    std::vector<std::string> lines;  // event-log lines of the job
    std::function<Pages(int socket, const Bytes& image)> generated;
    uint32_t keep = 0;            // low device blocks kept
    std::vector<uint32_t> extra;  // device blocks kept besides the low ones
    bool full = false;            // the image reaches the device's top: program only, optimised build only
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name << " (ID " << c.scheme << ")";
}

Bytes PageCopy(const Bytes& image, uint32_t block, uint32_t page)
{
    return Bytes(PageOf(image, block, page), PageOf(image, block, page) + kPage);
}

// ---- dBBM5.00 header pages (206, 208, 263) ----

constexpr uint32_t kHeaderBlock = 0x10000000u;  // the entry flag of the two header blocks
using Entries = std::map<uint32_t, uint32_t>;   // device block -> its entry

// A socket's header over R entries: `named` at offset 36, the given entries (the others
// 0xFFFFFFFF), the CRC-32 over the whole header with its own field zero.
Bytes DbbmHeader(uint32_t reserved, uint32_t serial, uint32_t named, const Entries& entries)
{
    Bytes h(48 + 4 * reserved, 0xFF);
    std::memcpy(h.data(), "dBBM5.00", 8);
    bbm::PutLE32(&h[8], serial);
    bbm::PutLE32(&h[12], 12);
    bbm::PutLE16(&h[16], kPages);
    h[18] = 11;  // 2^11 main-area bytes a page
    h[19] = 0;
    bbm::PutLE16(&h[20], reserved);
    bbm::PutLE16(&h[22], 0);
    bbm::PutLE32(&h[24], kDevBlocks - reserved);
    bbm::PutLE32(&h[28], reserved);
    bbm::PutLE32(&h[32], 1);
    bbm::PutLE32(&h[36], named);
    bbm::PutLE32(&h[40], 0);
    bbm::PutLE32(&h[44], 0);
    for (const auto& [block, v] : entries) bbm::PutLE32(&h[48 + 4 * (kDevBlocks - 1 - block)], v);
    bbm::PutLE32(&h[44], ecc::Crc32(h.data(), h.size()));
    return h;
}

// The complemented NANDCalcSwEcc of each 512-byte sector at spare bytes from + 3k.
void SectorCodes(Bytes& p, uint32_t from)
{
    for (uint32_t k = 0; k < kMain / 512; ++k) {
        const uint32_t c = ~NANDCalcSwEcc(&p[512 * k], 512);
        p[kMain + from + 3 * k] = uint8_t(c);
        p[kMain + from + 3 * k + 1] = uint8_t(c >> 8);
        p[kMain + from + 3 * k + 2] = uint8_t(c >> 16);
    }
}

void Signature(Bytes& p)
{
    const uint8_t sig[5] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::memcpy(&p[kMain + 1], sig, 5);
}

// BCM5892 with "ECC store from" 40: the signature, the sector codes at 40-51 and the code of the
// spare prefix behind them; over the signature and erased bytes that code is C2 C2.
void Bcm5892Spare(Bytes& p)
{
    Signature(p);
    SectorCodes(p, 40);
    p[kMain + 52] = p[kMain + 53] = 0xC2;
}

// Tera with "ECC store from" 32: byte 0 erased, the signature, the sector codes at 32-43, C2 C2.
void TeraSpare(Bytes& p)
{
    p[kMain] = 0xFF;
    Signature(p);
    SectorCodes(p, 32);
    p[kMain + 44] = p[kMain + 45] = 0xC2;
}

struct DbbmSocket {
    Socket socket;
    uint32_t header;                        // the device block that receives the header
    uint32_t named;                         // offset 36
    std::map<uint32_t, uint32_t> replaced;  // image block -> device block
    Entries entries;
};

// A job whose header goes on logical block `headerLogical` of the device-sized image (the header
// logical block follows the device's block count), program only: the image holds data in blocks 0
// to 7, in reserved-area block 2040 (switched off: written nowhere) and in the header logical
// block. The header page is page 0 of the header block (the header is shorter than a main area),
// its spare area the image's unless `spare` says otherwise. Socket 4 fails at the scan.
Case DbbmJob(const char* name, uint32_t id, uint32_t headerLogical, uint32_t reserved, uint32_t serial,
             const std::vector<DbbmSocket>& sockets, Socket failing, const char* failLine,
             void (*spare)(Bytes&))
{
    Case c{name, id, kDevBlocks};
    c.full = true;
    c.data = Seq(0, 8);
    c.data.push_back(2040);
    c.data.push_back(headerLogical);
    c.marked = {headerLogical};
    c.options = {{"Skip Free Pages", 1}};
    std::map<int, DbbmSocket> served;
    for (const DbbmSocket& d : sockets) {
        c.sockets.push_back(d.socket);
        c.puts[d.socket.socket] =
            InPlace(Seq(0, 8), d.replaced) + InPlace({headerLogical}, {{headerLogical, d.header}});
        served.emplace(d.socket.socket, d);
    }
    c.sockets.push_back(failing);
    c.failing = failing.socket;
    c.fail_line = failLine;
    c.lines = {"Please NOTE that LOAD FROM MASTER with this BBM might cannot work!"};
    c.generated = [served, headerLogical, reserved, serial, spare](int socket, const Bytes& image) {
        const DbbmSocket& d = served.at(socket);
        const Bytes h = DbbmHeader(reserved, serial, d.named, d.entries);
        Bytes p = PageCopy(image, headerLogical, 0);
        std::memset(p.data(), 0xFF, kMain);
        std::copy(h.begin(), h.end(), p.begin());
        if (spare != nullptr) spare(p);
        return Pages{{{d.header, 0}, p}};
    };
    c.keep = 8;
    c.extra = Seq(2036, 12);
    return c;
}

// ---- Windows CE style BBFI table (16) ----

// The table block of a socket: page 0 the image's first page, pages 1 on the BBFI slots (slot 0
// the count, slot b + 1 block b's replacement or FFFF, low byte first, 1024 to a main area); the
// two full pages carry the first page's spare area with their make_ecc_512 code at 8-10.
Pages BbfiPages(const Bytes& image, uint32_t table, uint32_t count, const std::map<uint32_t, uint32_t>& slots)
{
    Bytes t(size_t(kPages - 1) * kPage, 0xFF);
    auto slot = [&](uint32_t s, uint32_t v) {
        bbm::PutLE16(&t[size_t(s / 1024) * kPage + 2 * (s % 1024)], v);
    };
    slot(0, count);
    for (const auto& [b, v] : slots) slot(b + 1, v);
    for (uint32_t q = 0; q < 2; ++q) {
        uint8_t* page = &t[size_t(q) * kPage];
        std::memcpy(page + kMain, PageOf(image, 0, 0) + kMain, kPage - kMain);
        make_ecc_512_Into(page, page + kMain + 8);
    }
    Pages g;
    g[{table, 0}] = PageCopy(image, 0, 0);
    for (uint32_t q = 0; q + 1 < kPages; ++q)
        g[{table, q + 1}] = Bytes(&t[size_t(q) * kPage], &t[size_t(q + 1) * kPage]);
    return g;
}

// Every other put one page down: device page p holds the image's page p + 1, the last page the
// next image block's page 0.
void Shifted(Pages& g, const Bytes& image, const std::vector<Put>& puts, uint32_t tableLogical)
{
    for (const Put& p : puts) {
        if (p.logical == tableLogical) continue;
        for (uint32_t pg = 0; pg + 1 < kPages; ++pg) g[{p.device, pg}] = PageCopy(image, p.image, pg + 1);
        g[{p.device, kPages - 1}] = PageCopy(image, p.image + 1, 0);
    }
}

struct BbfiSocket {
    Socket socket;
    uint32_t table;
    uint32_t count;
    std::map<uint32_t, uint32_t> slots;  // bad block -> its replacement (image blocks among them move)
};

Case WindowsCeJob()
{
    // "BB: max allowed" 2008 makes logical block 39 the table block: a 40-block image in two
    // windows, so block 31's last page is fetched from the host's image behind the first window.
    constexpr uint32_t kTable = 39;
    Case c{"WindowsCeBbfiTable", 16, kTable + 1};
    c.marked = {0};
    c.options = {{"BB: max allowed", 2008}};
    const std::vector<BbfiSocket> sockets = {
        {{1}, 2047, 0, {}},
        {{2, {5, 9}}, 2047, 2, {{5, 2046}, {9, 2045}}},
        {{3, {3, 2047}}, 2046, 3, {{3, 2045}, {2047, 2044}}},
        {{4, {1, 2045, 2046}}, 2047, 5, {{1, 2044}, {2045, 2043}, {2046, 2042}}},
    };
    std::map<int, BbfiSocket> served;
    for (const BbfiSocket& s : sockets) {
        c.sockets.push_back(s.socket);
        std::map<uint32_t, uint32_t> to;
        for (const auto& [b, r] : s.slots)
            if (b < kTable) to[b] = r;
        to[kTable] = s.table;
        c.puts[s.socket.socket] = InPlace(Seq(0, kTable + 1), to);
        served.emplace(s.socket.socket, s);
    }
    const auto puts = c.puts;
    c.generated = [served, puts](int socket, const Bytes& image) {
        const BbfiSocket& s = served.at(socket);
        Pages g = BbfiPages(image, s.table, s.count, s.slots);
        if (socket == 2) {
            // Bad blocks 5 and 9: the code of the page with the count.
            const uint8_t code[3] = {0x5A, 0x55, 0x55};
            EXPECT_TRUE(std::equal(code, code + 3, &g[{s.table, 1}][kMain + 8]));
        }
        Shifted(g, image, puts.at(socket), kTable);
        return g;
    };
    c.keep = kTable + 2;
    c.extra = Seq(2040, 8);
    return c;
}

// ---- WSP tables (148) ----

// The table blocks' generated pages of a socket (T1 for logical 2047, T2 for 2046): page 0 with the
// next free RBA block at bytes 12-13, page 3 with the bit mask (256 bytes), page 4 with the 20-byte
// table of replaced blocks, each with its chunk parities in the spare area.
Pages WspPages(const Bytes& image, uint32_t t1, uint32_t t2, uint32_t next,
               const std::vector<uint32_t>& replaced)
{
    Bytes table(20, 0xFF), mask(256, 0xFF);
    for (size_t k = 0; k < replaced.size(); ++k) {
        bbm::PutLE16(&table[2 * k], replaced[k]);
        mask[replaced[k] / 8] = uint8_t(mask[replaced[k] / 8] & ~(1u << (replaced[k] % 8)));
    }
    Pages g;
    for (const auto& [logical, device] : {std::pair{2047u, t1}, std::pair{2046u, t2}}) {
        for (uint32_t pg : {0u, 3u, 4u}) {
            Bytes p = PageCopy(image, logical, pg);
            if (pg == 0) bbm::PutLE16(&p[12], next);
            if (pg == 3) std::copy(mask.begin(), mask.end(), p.begin());
            if (pg == 4) std::copy(table.begin(), table.end(), p.begin());
            for (uint32_t ch = 0; ch < 8; ++ch)
                wsp::ChunkParity(&p[256 * ch], &p[kMain + 8 + 16 * (ch / 2) + 4 * (ch % 2)]);
            g[{device, pg}] = p;
        }
    }
    return g;
}

Case WspJob()
{
    Case c{"WspTables", 148, kDevBlocks};
    c.full = true;
    c.data = {0, 1, 2, 3, 4, 5, 6, 7, 2030, 2046, 2047};  // 2030: in the RBA, switched off
    c.options = {{"Skip Free Pages", 1}, {"Bad Block Table Size", 20}, {"Bit Mask Table Size", 256}};
    // RBA 2026 to 2047, replacements from its bottom up; eleven replaced blocks overflow B = 20.
    c.sockets = {{1}, {2, {5, 2047}}, {3, {3, 2026, 2046}}, {4, Seq(1, 11)}};
    const std::vector<uint32_t> kData = Seq(0, 8);
    c.puts[1] = InPlace(kData, {}) + std::vector<Put>{{2046, 2046, 2046}, {2047, 2047, 2047}};
    c.puts[2] = InPlace(kData, {{5, 2026}}) + std::vector<Put>{{2046, 2045, 2046}, {2047, 2046, 2047}};
    c.puts[3] = InPlace(kData, {{3, 2027}}) + std::vector<Put>{{2046, 2045, 2046}, {2047, 2047, 2047}};
    c.failing = 4;
    c.fail_line = "Bad block Table overflow : 11 bad blocks on DUT1 ";
    c.generated = [](int socket, const Bytes& image) {
        if (socket == 1) return WspPages(image, 2047, 2046, 2026, {});
        if (socket == 2) return WspPages(image, 2046, 2045, 2027, {5});
        return WspPages(image, 2047, 2045, 2028, {3});
    };
    c.keep = 9;
    c.extra = Seq(2024, 24);
    return c;
}

std::vector<Case> Cases()
{
    std::vector<Case> v;
    // ---- FlashFX Pro 3.3: header on the second highest good block, naming the highest ----
    {
        const Entries none = {{2047, 2047 | kHeaderBlock}, {2046, 2046 | kHeaderBlock}};
        v.push_back(
            DbbmJob("Pro33HeaderPage", 206, 2046, 50, 0,
                    {{{1}, 2046, 2047, {}, none},
                     {{2, {3, 2047}},
                      2045,
                      2046,
                      {{3, 2044}},
                      {{2047, 2047}, {2046, 2046 | kHeaderBlock}, {2045, 2045 | kHeaderBlock}, {2044, 3}}},
                     {{3, {5, 100, 2046}},
                      2045,
                      2047,
                      {{5, 2044}},
                      {{2047, 2047 | kHeaderBlock},
                       {2046, 2046},
                       {2045, 2045 | kHeaderBlock},
                       {2044, 5},
                       {2043, 100}}}},
                    // 48 reserved blocks hold the header blocks and 46 replacements: the 47th user-area bad
                    // block fails its socket.
                    {4, Seq(1, 47)}, "FAILED to found replacement block for block #47 at dut0", nullptr));
        const auto generated = v.back().generated;
        v.back().generated = [generated](int socket, const Bytes& image) {
            Pages g = generated(socket, image);
            if (socket == 1) {
                // The header of a device without bad blocks.
                const uint8_t head[56] = {
                    0x64, 0x42, 0x42, 0x4D, 0x35, 0x2E, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00,
                    0x00, 0x00, 0x40, 0x00, 0x0B, 0x00, 0x32, 0x00, 0x00, 0x00, 0xCE, 0x07, 0x00, 0x00,
                    0x32, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x07, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x95, 0x4D, 0xAC, 0x20, 0xFF, 0x07, 0x00, 0x10, 0xFE, 0x07, 0x00, 0x10};
                EXPECT_TRUE(std::equal(head, head + 56, g[{2046, 0}].begin()));
            }
            return g;
        };
    }
    // ---- BCM5892: the same header, the controller's spare area on the header page ----
    {
        v.push_back(DbbmJob(
            "Bcm5892HeaderPage", 208, 2046, 50, 0,
            {{{1, {100}},
              2046,
              2047,
              {},
              {{2047, 2047 | kHeaderBlock}, {2046, 2046 | kHeaderBlock}, {2045, 100}}},
             {{2, {2, 2046}},
              2045,
              2047,
              {{2, 2044}},
              {{2047, 2047 | kHeaderBlock}, {2046, 2046}, {2045, 2045 | kHeaderBlock}, {2044, 2}}},
             {{3, {4, 2045, 2047}},
              2044,
              2046,
              {{4, 2043}},
              {{2047, 2047},
               {2046, 2046 | kHeaderBlock},
               {2045, 2045},
               {2044, 2044 | kHeaderBlock},
               {2043, 4}}}},
            // The highest good block 2001 lies in the reserved area, the next good one (1999) below it.
            {4,
             [] {
                 std::vector<uint32_t> b = Seq(2002, 46);
                 b.push_back(2000);
                 return b;
             }()},
            "FAILED to found m_HeaderPhyBlock at dut0", Bcm5892Spare));
        v.back().options["ECC store from"] = 40;
        v.back().marked.clear();  // an erased spare prefix: its code is C2 C2
        v.back().lines.push_back("ECC result store from #40 byte of spare area, 0 based.");
        const auto generated = v.back().generated;
        v.back().generated = [generated](int socket, const Bytes& image) {
            Pages g = generated(socket, image);
            if (socket == 1) {
                // Block 100 bad: its entry and the header's CRC.
                const uint8_t entry[4] = {0x64, 0x00, 0x00, 0x00}, crc[4] = {0xAD, 0x3E, 0xCD, 0x2B};
                EXPECT_TRUE(std::equal(entry, entry + 4, &g[{2046, 0}][48 + 4 * 2]));
                EXPECT_TRUE(std::equal(crc, crc + 4, &g[{2046, 0}][44]));
            }
            return g;
        };
    }
    // ---- FlashFX Tera: header on the highest good block, naming the second ----
    {
        v.push_back(
            DbbmJob("TeraHeaderPage", 263, 2047, 42, 0x12345678u,
                    {{{1}, 2047, 2046, {}, {{2047, 2047 | kHeaderBlock}, {2046, 2046 | kHeaderBlock}}},
                     {{2, {4, 2046}},
                      2047,
                      2045,
                      {{4, 2044}},
                      {{2047, 2047 | kHeaderBlock}, {2046, 2046}, {2045, 2045 | kHeaderBlock}, {2044, 4}}},
                     {{3, {2, 2047}},
                      2046,
                      2045,
                      {{2, 2044}},
                      {{2047, 2047}, {2046, 2046 | kHeaderBlock}, {2045, 2045 | kHeaderBlock}, {2044, 2}}}},
                    // 40 reserved blocks: with the top 39 bad the highest good block is the area's first.
                    {4, Seq(2009, 39)}, "FAILED to found m_HeaderPhyBlockNext at dut0", TeraSpare));
        v.back().options["ECC store from"] = 32;
        v.back().options["Serial Number"] = 0x12345678u;
    }
    v.push_back(WindowsCeJob());
    v.push_back(WspJob());
    return v;
}

class DbbmJobs : public SchemeJob, public ::testing::WithParamInterface<Case> {};

TEST_P(DbbmJobs, PlacesTheImageAndWritesTheTables)
{
    const Case& c = GetParam();
    if (c.full) {
        FULL_DEVICE_JOB_ONLY();
    }
    StrictPages(1);
    const uint32_t seed = c.scheme * 7919u + 3;
    Bytes image = c.data.empty() ? ImageMake(c.blocks, seed) : ImageWithData(c.blocks, seed, c.data);
    for (uint32_t b : c.marked)
        for (uint32_t k = 8; k < kPage - kMain; ++k) PageOf(image, b, 0)[kMain + k] = uint8_t(k * 37 + b);
    const std::vector<std::string> ops = c.full ? std::vector<std::string>{"program"} : kOps;
    const auto out = Run(c.scheme, image, c.options, c.sockets, ops, c.keep, c.extra);
    if (!RanThrough(out)) return;
    for (const std::string& line : c.lines) EXPECT_TRUE(LogHas(out, line)) << line;

    const std::vector<uint32_t> kept = KeptBlocks(c.keep, c.extra);
    for (const Socket& s : c.sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        if (UntouchedBadOrFailed(out, s, c.failing, c.fail_line)) continue;
        ExpectPassed(out, s.socket, ops);
        ExpectPlaced(s, c.puts.at(s.socket), c.generated(s.socket, image), image, kept,
                     [&](const Put& p, uint32_t pg, bool) {
                         if (c.full) return;
                         EXPECT_TRUE(flags[s.socket][p.device][pg] &
                                     (sim::board::kPageVerified | sim::board::kPageCompared))
                             << "block " << p.device << " page " << pg << " not verified";
                         // The read-back holds the device's pages at their logical places.
                         ASSERT_TRUE(out.reads.count(s.socket));
                         const uint8_t* back =
                             &out.reads.at(s.socket)[(size_t(p.logical) * kPages + pg) * kPage];
                         const uint8_t* got = &dev[s.socket][p.device][size_t(pg) * kPage];
                         EXPECT_TRUE(std::equal(got, got + kPage, back))
                             << "read-back of logical block " << p.logical << " page " << pg;
                     });
    }
}

INSTANTIATE_TEST_SUITE_P(Dbbm, DbbmJobs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e
