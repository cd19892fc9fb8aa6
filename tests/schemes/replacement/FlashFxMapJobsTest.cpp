// Whole jobs of the FlashFX block-map schemes and the two composites on the four model sockets,
// every page programmed at most once: image blocks at their own numbers or on their socket's
// replacement, the map pages (header, entries, each scheme's spare area) on each socket's map
// blocks, bad blocks untouched, and one socket per job failed at power-up by the scheme's check.
// The map blocks follow the user area near the device's top, so these jobs reach it: the image
// holds data in its first blocks only and "Skip Free Pages" leaves its erased pages out.
#include <cstring>

#include "tests/schemes/SchemeJobsSupport.h"
#include "ecc/ECC_Monahans.h"
#include "ecc/EccHammingSpare.h"
#include "tests/FullDeviceJobs.h"

namespace e2e {
namespace {

using Pages = std::map<PageKey, Bytes>;  // device block and page -> expected bytes
using Entries = std::map<uint32_t, uint32_t>;

constexpr uint32_t kMap = 0x7FFFFFFFu, kBad = 0x7FFFFFFEu;

struct Case {
    Case(const char* n, uint32_t id, uint32_t b) : name(n), scheme(id), blocks(b) {}
    const char* name;
    uint32_t scheme;
    uint32_t blocks;             // image blocks (up to the map blocks)
    std::vector<uint32_t> data;  // image blocks that hold data; the others are erased
    Options options;
    std::vector<Socket> sockets;
    std::map<int, std::vector<Put>> puts;  // per socket that stays in the job
    int failing = 0;
    std::string fail_line;
    std::function<Pages(int socket, const Bytes& image)> generated;
    std::vector<uint32_t> extra;  // device blocks kept besides the low ones
    bool full = true;             // the image reaches the device's top: program only (a verify would read
                                  // every erased page up there), and in the optimised build only
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name << " (ID " << c.scheme << ")";
}

// `v` with bit `bit` made an odd-parity bit over its `width` bits.
uint32_t OddParity(uint32_t v, int bit, int width)
{
    uint32_t ones = 0;
    for (int i = 0; i < width; ++i)
        if (i != bit) ones += (v >> i) & 1u;
    v &= ~(1u << bit);
    return ones % 2 == 0 ? v | 1u << bit : v;
}

void Le(Bytes& p, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A FlashFX map page as the target reads it: A and E of its area, the given entries (others
// free), spare area erased.
Bytes MapPage(uint32_t a, uint32_t e, uint32_t copy, const Entries& entries)
{
    Bytes p(kPage, 0xFF);
    const uint8_t sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::memcpy(p.data(), sig, 8);
    for (size_t at : {8u, 16u}) {
        Le(p, at, OddParity(a, 31, 32), 4);
        Le(p, at + 4, OddParity(17, 15, 32), 2);  // 2^17 main-area bytes a block
    }
    Le(p, 14, copy == 0 ? 0 : 0xFFFF, 2);
    Le(p, 22, 2048, 2);
    Le(p, 26, OddParity(e, 15, 16), 2);
    Le(p, 28, OddParity(e, 15, 16), 2);
    for (const auto& [k, v] : entries) Le(p, 32 + 4 * k, v, 4);
    return p;
}

// Both copies of the map page on the socket's map blocks (copy 0 at `first`).
Pages MapCopies(uint32_t first, uint32_t a, uint32_t e, const Entries& entries, void (*spare)(Bytes&))
{
    Pages out;
    for (uint32_t copy = 0; copy < 2; ++copy) {
        Bytes p = MapPage(a, e, copy, entries);
        if (spare != nullptr) spare(p);
        out[{first + copy, 0}] = p;
    }
    return out;
}

// Spare areas: 4.1 with both copies of the codes from 40 and 16, status byte at 15.
void Spare41(Bytes& p)
{
    p[kMain + 15] = 0x0F;
    for (uint32_t s = 0; s < 4; ++s) {
        datalight::SectorEccBytes(&p[512 * s], &p[kMain + 40 + 3 * s]);
        datalight::SectorEccBytes(&p[512 * s], &p[kMain + 16 + 3 * s]);
    }
}
void SpareMarvel(Bytes& p)
{
    for (uint32_t s = 0; s < 4; ++s) ECC_Monahans_6BYTE(&p[512 * s], &p[kMain + 40 + 6 * s], 1);
}
// 4.1 with its defaults under a composite's signature.
void SpareComposite(Bytes& p)
{
    datalight::SectorEccBytes(&p[0], &p[kMain + 8]);
    datalight::SectorEccBytes(&p[0], &p[kMain + 12]);
    const uint8_t sig[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::memcpy(&p[kMain], sig, 8);
}

const std::vector<uint32_t> kData = Seq(0, 6);

// A Pro 3.0-style job (76, 210): reserve 48 at the top, maps after 2000 user blocks.
Case ProJob(const char* name, uint32_t id, Options o, void (*spare)(Bytes&))
{
    Case c{name, id, 2002};
    c.data = kData;
    c.options = std::move(o);
    c.sockets = {{1, {}}, {2, {3, 2047}}, {3, {4, 2046}}, {4, Seq(100, 47)}};
    c.puts[1] = InPlace(kData, {});
    c.puts[2] = InPlace(kData, {{3, 2044}});
    c.puts[3] = InPlace(kData, {{4, 2047}});  // the good top block above the map blocks
    c.failing = 4;
    c.fail_line = "Reserved block array too small, need:47 blocks on DUT1 ";
    c.generated = [spare](int socket, const Bytes&) {
        if (socket == 1) return MapCopies(2046, 2000, 48, {{0, kMap}, {1, kMap}}, spare);
        if (socket == 2)
            return MapCopies(2045, 2000, 48, {{0, kBad}, {1, kMap}, {2, kMap}, {3, 0x80000003}}, spare);
        return MapCopies(2044, 2000, 48, {{0, 0x80000004}, {1, kBad}, {2, kMap}, {3, kMap}}, spare);
    };
    c.extra = Seq(2040, 8);
    return c;
}

std::vector<Case> Cases()
{
    std::vector<Case> v;
    const Options skipFree = {{"Skip Free Pages", 1}};
    // ---- Pro 3.0: the block-map walk ----
    v.push_back(ProJob("Pro30BlockMapWalk", 76, skipFree, nullptr));
    // ---- Pro 4.1: status byte and both copies of the sector codes ----
    {
        Options o = skipFree;
        o["ECC1 store from"] = 40;
        o["ECC2 store from"] = 16;
        v.push_back(ProJob("Pro41SectorCodes", 210, o, Spare41));
    }
    // ---- MarvelECC: the top walk, its exhausted form failing a socket ----
    {
        Case c{"MarvelEccTopWalk", 142, 2002};
        c.data = kData;
        c.options = skipFree;
        std::vector<uint32_t> alternate;
        for (uint32_t b = 2046; b >= 2000; b -= 2) alternate.push_back(b);
        c.sockets = {{1, {}}, {2, {5, 2046}}, {3, {3}}, {4, alternate}};
        c.puts[1] = InPlace(kData, {});
        c.puts[2] = InPlace(kData, {{5, 2043}});
        c.puts[3] = InPlace(kData, {{3, 2045}});
        c.failing = 4;
        c.fail_line = "Reserved block array too small, need:24 blocks on DUT1 ";
        c.generated = [](int socket, const Bytes&) {
            if (socket == 2)
                return MapCopies(2044, 2000, 48,
                                 {{0, kBad}, {1, kBad}, {2, kMap}, {3, kMap}, {4, 0x80000005}}, SpareMarvel);
            Entries e = {{0, kMap}, {1, kMap}};
            if (socket == 3) e[2] = 0x80000003;
            return MapCopies(2046, 2000, 48, e, SpareMarvel);
        };
        c.extra = Seq(2040, 8);
        v.push_back(c);
    }
    // ---- TI X-Loader: two boot areas with padding, a small file-system area under a large reserve ----
    {
        Case c{"TiXLoaderBootAreas", 141, 14};
        c.full = false;
        c.data = {0, 1, 3, 4, 6, 7, 8, 9, 10, 11};  // padding 2 and 5, map blocks 12 and 13
        c.options = {{"BB: max allowed", 2036},
                     {"TI Parition: 1st Image Start Block", 0},
                     {"TI Partition: 1st Image Code Size (blocks)", 2},
                     {"TI Partition: 2nd Image Start Block", 3},
                     {"TI Partition: 2nd Image Code Size (blocks)", 2},
                     {"TI Partition: FS Image Start Block", 6}};
        c.sockets = {{1, {}}, {2, {1, 8}}, {3, {4, 2047}}, {4, {1, 2}}};
        c.puts[1] = InPlace(c.data, {});
        c.puts[2] = InPlace(c.data, {{1, 2}, {8, 2045}});
        c.puts[3] = InPlace(c.data, {{4, 5}});
        c.failing = 4;
        c.fail_line =
            "There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT4 ";
        // F = 2042: A 1995, E 47; entries relative to the area's start.
        c.generated = [](int socket, const Bytes&) {
            if (socket == 2) return MapCopies(2046, 1995, 47, {{0, kMap}, {1, kMap}, {2, 2}}, nullptr);
            if (socket == 3) return MapCopies(2045, 1995, 47, {{0, kBad}, {1, kMap}, {2, kMap}}, nullptr);
            return MapCopies(2046, 1995, 47, {{0, kMap}, {1, kMap}}, nullptr);
        };
        c.extra = Seq(2040, 8);
        v.push_back(c);
    }
    // ---- Monahans_FX41_MIX: relocation table in block 0, FlashFX area from block 6 ----
    {
        Case c{"MonahansWithFlashFxArea", 236, 1987};
        c.data = Seq(0, 10);
        c.options = {{"Skip Free Pages", 1}, {"MON: Number of Reserved blocks", 16}};
        c.sockets = {{1, {}}, {2, {3}}, {3, {7}}, {4, {6}}};
        c.puts[1] = InPlace(c.data, {});
        c.puts[2] = InPlace(c.data, {{3, 2047}});
        c.puts[3] = InPlace(c.data, {{7, 2029}});  // the FlashFX map's replacement
        c.failing = 4;
        c.fail_line = "Block 0 is bad on Skt4";  // the FlashFX scheme's block 0
        c.generated = [](int socket, const Bytes& image) {
            Entries e = {{0, kMap}, {1, kMap}};
            if (socket == 3) e[2] = 0x80000001;
            Pages g = MapCopies(2030, 1979, 47, e, SpareComposite);
            Bytes t(PageOf(const_cast<Bytes&>(image), 0, kPages - 1),
                    PageOf(const_cast<Bytes&>(image), 0, kPages - 1) + kPage);
            std::memset(t.data(), 0xFF, 68);
            const uint8_t head[4] = {'N', 'R', uint8_t(socket == 1 ? 0 : 1), 0};
            std::memcpy(t.data(), head, 4);
            if (socket != 1) {
                const uint32_t bad = socket == 2 ? 3 : 7;  // listed in the relocation table too
                Le(t, 4, bad, 2);
                Le(t, 6, 2047, 2);
            }
            g[{0, kPages - 1}] = t;
            return g;
        };
        c.extra = Seq(2024, 24);
        v.push_back(c);
    }
    // ---- Qualcomm V2.1 FlashFXPro 4: partitions below block 1000, FlashFX area above ----
    {
        Case c{"QualcommWithFlashFxArea", 279, 2026};
        c.data = Seq(0, 4);
        for (uint32_t b = 1000; b < 1004; ++b) c.data.push_back(b);
        c.options = {{"Skip Free Pages", 1}, {"QMP Max Partitions", 4}, {"QMP Data Offset", 0}};
        PartitionKeys(c.options, "QMP", 0, 4,
                      {{0, 99, 90}, {100, 499, 399}, {500, 999, 499}, {1000, 2047, 1047}});
        c.sockets = {{1, {}}, {2, {2}}, {3, {1001}}, {4, Seq(1100, 23)}};
        c.puts[1] = InPlace(c.data, {});
        c.puts[2] = InPlace(c.data, {{2, 3}, {3, 4}});
        c.puts[3] = InPlace(c.data, {{1001, 2045}});
        c.failing = 4;
        c.fail_line = "Reserved block array too small, need:23 blocks on DUT1 ";
        c.generated = [](int socket, const Bytes&) {
            Entries e = {{0, kMap}, {1, kMap}};
            if (socket == 3) e[2] = 0x80000001;
            return MapCopies(2046, 1024, 24, e, SpareComposite);
        };
        c.extra = Seq(998, 8);
        for (uint32_t b = 2040; b < 2048; ++b) c.extra.push_back(b);
        v.push_back(c);
    }
    return v;
}

class FlashFxJobs : public SchemeJob, public ::testing::WithParamInterface<Case> {};

TEST_P(FlashFxJobs, PlacesTheImageAndWritesTheMapPages)
{
    const Case& c = GetParam();
    if (c.full) {
        FULL_DEVICE_JOB_ONLY();
    }
    StrictPages(1);
    Bytes image = ImageWithData(c.blocks, c.scheme * 7919u + 3, c.data);
    const std::vector<std::string> ops =
        c.full ? std::vector<std::string>{"program"} : std::vector<std::string>{"program", "verify", "read"};
    const uint32_t keep = c.data.back() + 1;
    const auto out = Run(c.scheme, image, c.options, c.sockets, ops, keep, c.extra);
    if (!RanThrough(out)) return;

    const std::vector<uint32_t> kept = KeptBlocks(keep, c.extra);
    for (const Socket& s : c.sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        if (UntouchedBadOrFailed(out, s, c.failing, c.fail_line)) continue;
        ExpectPassed(out, s.socket, ops);
        // The map pages lie on the map blocks (their later pages stay erased or hold erased image pages).
        ExpectPlaced(s, c.puts.at(s.socket), c.generated(s.socket, image), image, kept,
                     [&](const Put& p, uint32_t pg, bool generated) {
                         if (c.full) return;
                         EXPECT_TRUE(flags[s.socket][p.device][pg] &
                                     (sim::board::kPageVerified | sim::board::kPageCompared))
                             << "block " << p.device << " page " << pg << " not verified";
                         if (generated) return;
                         ASSERT_TRUE(out.reads.count(s.socket));
                         const uint8_t* back = &out.reads.at(s.socket)[(size_t(p.logical) * kPages + pg) * kPage];
                         EXPECT_TRUE(std::equal(back, back + kPage, PageOf(image, p.image, pg)))
                             << "read-back of logical block " << p.logical << " page " << pg;
                     });
    }
}

INSTANTIATE_TEST_SUITE_P(FlashFx, FlashFxJobs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e
