// Whole jobs of the RBA map-page schemes and HYUNDAI on the four model sockets, every page programmed
// at most once: image blocks at their own numbers (RBALGE14: one block up) or on their socket's
// replacement from the RBA's top, each socket's map page with its spare code on its table blocks,
// the reserve untouched but for the replacements, and one socket per job failed at the scan. The
// table blocks lie near the device's top, so the image reaches them: it holds data in a few blocks
// only and "Skip Free Pages" leaves its erased pages out.
#include <cstring>

#include "tests/schemes/SchemeJobsSupport.h"
#include "ecc/EccBch4.h"
#include "ecc/EccHammingSpare.h"
#include "ecc/EccRsSpare.h"
#include "tests/FullDeviceJobs.h"

namespace e2e {
namespace {

using Pages = std::map<PageKey, Bytes>;  // device block and page -> expected bytes
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

struct Case {
    Case(const char* n, uint32_t id, uint32_t b) : name(n), scheme(id), blocks(b) {}
    const char* name;
    uint32_t scheme;
    uint32_t blocks;             // image blocks (up to the table blocks)
    std::vector<uint32_t> data;  // image blocks that hold data; the others are erased
    Options options = {{"Skip Free Pages", 1}};
    std::vector<Socket> sockets;
    std::map<int, std::vector<Put>> puts;  // per socket that stays in the job
    int failing = 0;
    std::string fail_line;
    std::function<Pages(int socket, const Bytes& image)> generated;
    std::vector<uint32_t> extra;  // device blocks kept besides the low ones
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name << " (ID " << c.scheme << ")";
}

void Be32(Bytes& p, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void Le(Bytes& p, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) p[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The big-endian map page: magic, count, next, the pairs and `zeros` zero pairs, main area 0x00; per
// 512-byte step nine 0xFF bytes and the parity of the step's bytes and those nine.
Bytes BigEndianPage(uint32_t magic, uint32_t count, uint32_t next, const Pairs& pairs,
                    void (*code)(const uint8_t*, uint8_t*))
{
    Bytes p(kPage, 0xFF);
    std::memset(p.data(), 0x00, kMain);
    Be32(p, 0, magic);
    Be32(p, 4, count);
    Be32(p, 8, next);
    for (size_t k = 0; k < pairs.size(); ++k) {
        Be32(p, 12 + 8 * k, pairs[k].first);
        Be32(p, 16 + 8 * k, pairs[k].second);
    }
    for (uint32_t s = 0; s < 4; ++s) {
        uint8_t msg[521];
        std::memcpy(msg, &p[512 * s], 512);
        std::memset(msg + 512, 0xFF, 9);
        code(msg, &p[kMain + 16 * s + 9]);
    }
    return p;
}
void Bch14(const uint8_t* m, uint8_t* parity) { rba_lge25::nand_calculate_ecc_BRCM_bch(m, parity, 14, 4224, 4168, 4, 521, 7); }
void Bch13(const uint8_t* m, uint8_t* parity) { bcm_rsv::CalculateECC(m, parity, 4224, 4172, 4, 521, 7); }

// The little-endian stream over four 528-byte sectors with their Reed-Solomon parity.
Bytes SectorPage(const Bytes& stream)
{
    Bytes p(kPage, 0xFF);
    for (uint32_t s = 0; s < 4; ++s) std::memset(&p[528 * s], 0x00, 512);
    for (size_t i = 0; i < stream.size(); ++i) p[528 * (i / 512) + i % 512] = stream[i];
    for (uint32_t s = 0; s < 4; ++s) rba_lge14::Calculate_ECC(&p[528 * s], &p[528 * s + 512]);
    return p;
}
Bytes LeStream(std::initializer_list<uint32_t> words)
{
    Bytes b(4 * words.size());
    size_t at = 0;
    for (uint32_t w : words) Le(b, (at++) * 4, w, 4);
    return b;
}

std::vector<Case> Cases()
{
    std::vector<Case> v;
    // ---- RBALGE25: copies on 1976 and 1983 (1977 when 1976 is bad), filler pages after page 0 ----
    {
        Case c{"Lge25MapPages", 275, 1978};
        c.data = Seq(0, 6);
        c.sockets = {{1, {}}, {2, {3, 2047}}, {3, {1976}}, {4, {0}}};
        c.puts[1] = InPlace(c.data, {});
        c.puts[2] = InPlace(c.data, {{3, 2046}});
        c.puts[3] = InPlace(c.data, {});
        c.failing = 4;
        c.fail_line = "0 block is bad block on DUT4 ";
        c.generated = [](int socket, const Bytes&) {
            Bytes page;
            uint32_t first = 1976;
            if (socket == 1) page = BigEndianPage(0x8192A5A7u, 0, 2047, {}, Bch14);
            if (socket == 2) page = BigEndianPage(0x8192A5A7u, 2, 2045, {{3, 2046}, {0, 0}}, Bch14);
            if (socket == 3) {
                page = BigEndianPage(0x8192A5A7u, 0, 2046, {{1976, 2047}}, Bch14);
                first = 1977;
            }
            const Bytes filler = BigEndianPage(0, 0, 0, {}, Bch14);
            Pages g;
            for (uint32_t b : {first, 1983u})
                for (uint32_t pg = 0; pg < kPages; ++pg) g[{b, pg}] = pg == 0 ? page : filler;
            return g;
        };
        c.extra = Seq(1976, 8);
        for (uint32_t b = 2040; b < 2048; ++b) c.extra.push_back(b);
        v.push_back(c);
    }
    // ---- RBALGE14: the map on device block 0, the user area one block up ----
    {
        Case c{"Lge14MapOnBlockZero", 277, 960};
        c.data = Seq(0, 6);
        // Sector 3's data run over the spare area's mark byte: the job does not check marks in the image.
        c.options["Check BB Marker In DataFile"] = 0;
        c.sockets = {{1, {}}, {2, {1}}, {3, {4, 2047}}, {4, {0}}};
        c.puts[1] = InPlace(c.data, {}, 1);
        c.puts[2] = InPlace(c.data, {{0, 2047}}, 1);
        c.puts[3] = InPlace(c.data, {{3, 2046}}, 1);
        c.failing = 4;
        c.fail_line = "0 block is bad block on DUT4 ";
        c.generated = [](int socket, const Bytes&) {
            Bytes stream;
            if (socket == 1) stream = LeStream({0x8192A5A6u, 0, 2047});
            if (socket == 2) stream = LeStream({0x8192A5A6u, 1, 2046, 1, 2047});
            if (socket == 3) stream = LeStream({0x8192A5A6u, 2, 2045, 4, 2046, 0, 0});
            const Bytes page = SectorPage(stream), filler = SectorPage({});
            Pages g;
            for (uint32_t pg = 0; pg < kPages; ++pg) g[{0, pg}] = pg == 0 ? page : filler;
            return g;
        };
        c.extra = Seq(2040, 8);
        v.push_back(c);
    }
    // ---- BCM reserved style: copies in page 0 of 1952 and 1983, the table area part of the image ----
    {
        Case c{"BcmReservedTableArea", 193, 1984};
        c.data = Seq(0, 6);
        for (uint32_t b : {1952u, 1953u, 1982u, 1983u}) c.data.push_back(b);
        c.sockets = {{1, {}}, {2, {3, 2047}}, {3, {1983}}, {4, {1960}}};
        c.puts[1] = InPlace(c.data, {});
        c.puts[2] = InPlace(c.data, {{3, 2046}});
        // Copy 2 moves down onto 1982, whose own image block is left out on that socket.
        std::vector<uint32_t> three = c.data;
        three.erase(std::find(three.begin(), three.end(), 1982u));
        c.puts[3] = InPlace(three, {{1983, 1982}});
        c.failing = 4;
        c.fail_line = "No replacement for bad block 1960 on DUT4 ";
        c.generated = [](int socket, const Bytes&) {
            Bytes page;
            uint32_t second = 1983;
            if (socket == 1) page = BigEndianPage(0x8192A5A7u, 0, 2047, {}, Bch13);
            if (socket == 2) page = BigEndianPage(0x8192A5A7u, 2, 2045, {{3, 2046}, {0, 0}}, Bch13);
            if (socket == 3) {
                page = BigEndianPage(0x8192A5A7u, 0, 2047, {{0, 0}}, Bch13);
                second = 1982;
            }
            return Pages{{{1952, 0}, page}, {{second, 0}, page}};
        };
        c.extra = Seq(1950, 36);
        for (uint32_t b = 2040; b < 2048; ++b) c.extra.push_back(b);
        v.push_back(c);
    }
    // ---- HYUNDAI: map pages on the last two blocks, 16-bit pairs, the Hamming code of bytes 0-511 ----
    {
        Case c{"HyundaiMapBlocks", 218, 2048};
        c.data = Seq(0, 6);
        c.data.push_back(2046);
        c.data.push_back(2047);
        c.sockets = {{1, {}}, {2, {5, 100, 2045}}, {3, {3}}, {4, {2046}}};
        c.puts[1] = InPlace(c.data, {});
        c.puts[2] = InPlace(c.data, {{5, 2044}});
        c.puts[3] = InPlace(c.data, {{3, 2045}});
        c.failing = 4;
        c.fail_line = "Not enough blocks for bad block table area 2046 on DUT4 ";
        c.generated = [](int socket, const Bytes&) {
            Bytes p(kPage, 0xFF);
            p[0] = 0x81, p[1] = 0x7E;
            const Pairs pairs = socket == 2 ? Pairs{{5, 2044}, {100, 2043}, {2045, 0}}
                                : socket == 3 ? Pairs{{3, 2045}}
                                              : Pairs{};
            Le(p, 2, socket == 2 ? 3 : uint32_t(pairs.size()), 2);
            for (size_t k = 0; k < pairs.size(); ++k) {
                Le(p, 4 + 4 * k, pairs[k].first, 2);
                Le(p, 6 + 4 * k, pairs[k].second, 2);
            }
            hyundai::Calculate_ECC(p.data(), &p[kMain + 6]);
            return Pages{{{2046, 0}, p}, {{2047, 0}, p}};
        };
        c.extra = Seq(2000, 48);
        v.push_back(c);
    }
    return v;
}

class RbaMapJobs : public SchemeJob, public ::testing::WithParamInterface<Case> {};

TEST_P(RbaMapJobs, PlacesTheImageAndWritesTheMapPages)
{
    FULL_DEVICE_JOB_ONLY();
    const Case& c = GetParam();
    StrictPages(1);
    Bytes image = ImageWithData(c.blocks, c.scheme * 7919u + 3, c.data);
    const std::vector<std::string> ops = {"program"};
    const uint32_t keep = 8;
    const auto out = Run(c.scheme, image, c.options, c.sockets, ops, keep, c.extra);
    if (!RanThrough(out)) return;

    const std::vector<uint32_t> kept = KeptBlocks(keep, c.extra);
    for (const Socket& s : c.sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        if (UntouchedBadOrFailed(out, s, c.failing, c.fail_line)) continue;
        ExpectPassed(out, s.socket, ops);
        ExpectPlaced(s, c.puts.at(s.socket), c.generated(s.socket, image), image, kept);
    }
}

INSTANTIATE_TEST_SUITE_P(RbaMap, RbaMapJobs, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e
