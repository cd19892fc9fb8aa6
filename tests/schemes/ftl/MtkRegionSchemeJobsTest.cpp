// Whole jobs of the MTK region schemes through nandhost's runner on four model sockets with
// different bad blocks: each socket's device holds the image blocks where its own layout puts them
// and its own generated pages (boot block table, parameter or FOTA pages, mapping and pattern
// pages with their spare layouts), the blocks switched out of the job stay unprogrammed, and the
// socket whose code area runs into what follows it is failed at power-up. The WCT schemes (IDs 178
// and 185) in their three feature modes: FMD4 file system, FOTA pages with spans, FMD5 region
// records with a replaced data block and ex-header pages.
#include <cstring>

#include "ecc/EccMtk.h"
#include "tests/schemes/SchemeJobsSupport.h"

namespace e2e {
namespace {

struct MtkPart {
    uint32_t start, size, code, flag, max;
};

Options MtkOptions(uint32_t id, const std::vector<MtkPart>& parts)
{
    Options o;
    for (uint32_t i = 0; i < 16; ++i) {
        const MtkPart p = i < parts.size() ? parts[i] : MtkPart{kNone, 0, 1, 0, 0};
        const std::string k = "MTK Partition " + std::to_string(i + 1) + " ";
        o[k + "Start"] = p.start;
        o[k + "Size"] = p.size;
        o[k + "CodeFlag"] = p.code;
        if (id == 99) {
            o[k + "MFlag"] = p.flag;
        } else {
            o[k + "MRFlag"] = p.flag;
            o[k + "Max blocks"] = p.max;
        }
    }
    return o;
}

uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Per surviving socket: device block of each logical block the job programs.
using Placement = std::map<uint32_t, uint32_t>;

class MtkJobs : public SchemeJob {
protected:
    const uint8_t* Dev(int socket, uint32_t device, uint32_t page)
    {
        return &dev[socket][device][size_t(page) * kPage];
    }

    // Every placed block holds its image block, apart from the generated pages (checked apart),
    // and reads back as the device holds it; every other kept block is unprogrammed.
    void ExpectPlacement(int socket, const Placement& place, const Bytes& image,
                         const std::set<PageKey>& generated, const nandhost::JobOutcome& out, uint32_t keep)
    {
        std::set<uint32_t> used;
        for (const auto& [logical, device] : place) {
            SCOPED_TRACE("logical block " + std::to_string(logical) + " in device block " +
                         std::to_string(device));
            used.insert(device);
            ASSERT_TRUE(dev[socket].count(device));
            for (uint32_t p = 0; p < kPages; ++p) {
                const uint8_t* got = Dev(socket, device, p);
                if (!(flags[socket][device][p] & sim::board::kPageVerified))
                    ADD_FAILURE() << "page " << p << " not verified";
                const uint8_t* read = &out.reads.at(socket)[(size_t(logical) * kPages + p) * kPage];
                EXPECT_TRUE(std::equal(got, got + kPage, read)) << "read-back of page " << p;
                if (generated.count({logical, p})) continue;
                const uint8_t* want = &image[(size_t(logical) * kPages + p) * kPage];
                EXPECT_TRUE(std::equal(want, want + kPage, got)) << "page " << p << " is not the image's";
            }
        }
        for (uint32_t b = 0; b < keep; ++b)
            if (!used.count(b)) ExpectUnprogrammed(socket, b);
    }

    // Logical block 0's boot page with the two code blocks in its entries, and the parameter page
    // (page 63 of logical block 3) naming its own block and the mapping block under "ENFB"; both
    // with the normal spare. Returns the parameter page for the job's own fields.
    const uint8_t* ExpectBootAndParameterPages(int socket, const Placement& place)
    {
        const uint8_t* boot = Dev(socket, place.at(0), 0);
        ExpectBootEntries(boot, {place.at(1), place.at(2)});
        ExpectNormalSpare(boot);
        const uint8_t* param = Dev(socket, place.at(3), 63);
        EXPECT_EQ(LE32(param + 8), place.at(3));
        EXPECT_EQ(LE32(param + 24), place.at(5));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(param + 28), 4), "ENFB");
        ExpectNormalSpare(param);
        return param;
    }
    // The six u16 entries of each of the eight boot-table groups: the given blocks, then zeros.
    static void ExpectBootEntries(const uint8_t* boot, const std::vector<uint32_t>& blocks)
    {
        for (int g = 0; g < 8; ++g)
            for (size_t k = 0; k < 6; ++k)
                EXPECT_EQ(boot[64 * g + 50 + 2 * k] | boot[64 * g + 51 + 2 * k] << 8,
                          int(k < blocks.size() ? blocks[k] : 0))
                    << "group " << g << " entry " << k + 1;
    }
    static void ExpectNormalSpare(const uint8_t* page)
    {
        for (int i = 0; i < 4; ++i) {
            uint8_t e[4];
            GetECCVal(page + 512 * i, e);
            EXPECT_TRUE(std::equal(e, e + 4, page + kMain + 44 + 4 * i)) << "ECC of sector " << i;
        }
        uint32_t sum = 0;
        for (int i = 0; i < 62; i += 2) sum += uint32_t(page[kMain + i]) | uint32_t(page[kMain + i + 1]) << 8;
        EXPECT_EQ(uint32_t(page[kMain + 62]) | uint32_t(page[kMain + 63]) << 8, sum & 0xFFFF)
            << "spare checksum";
    }
    static void ExpectEcc2Spare(const uint8_t* page, uint32_t sectors)
    {
        for (uint32_t i = 0; i < sectors; ++i)
            for (int h = 0; h < 2; ++h) {
                uint8_t e[3];
                make_ecc_256_ECC2(e, page + 512 * i + 256 * h);
                EXPECT_TRUE(std::equal(e, e + 3, page + kMain + 16 * i + 8 + 3 * h))
                    << "ECC2 " << i << "/" << h;
            }
    }

    void ExpectFailedAtPowerUp(int socket, const nandhost::JobOutcome& out, const std::string& line)
    {
        EXPECT_TRUE(touched[socket].empty()) << "a socket failed at power-up took part in the job";
        EXPECT_TRUE(LogHas(out, line)) << line;
    }
    void ExpectPassed(int socket, const nandhost::JobOutcome& out)
    {
        const auto* v = Verdict(out, socket);
        ASSERT_NE(v, nullptr);
        for (const char* op : {"erase", "program", "verify", "read"}) EXPECT_EQ(v->results.at(op), 0) << op;
    }
};

// ID 99: code partitions 1-3 (3 is a mapping partition), the file system at 10 with four logical
// blocks in one region; the list in image block 15 numbers them 0, 3, 200 and 241.
TEST_F(MtkJobs, FileTransFormatWithTheListInTheImage)
{
    StrictPages();
    Bytes image = ImageMake(16, 99);
    const uint32_t numbers[4] = {0, 3, 200, 241};
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 4; ++k) PageOf(image, 15, 0)[4 * l + k] = uint8_t(numbers[l] >> (8 * k));
    const Options o = MtkOptions(99, {{0, 3, 1, 0, 0}, {3, 2, 1, 0, 0}, {5, 3, 1, 1, 0}, {10, 256, 0, 4, 0}});
    const std::vector<Socket> sockets = {{1, {1, 2, 3}}, {2, {2}}, {3, {11, 13}}, {4, {7, 10}}};
    const auto out = Run(99, image, o, sockets, {"erase", "program", "verify", "read"}, 24);
    ASSERT_FALSE(out.raised) << out.raised->text;
    for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
    ExpectFailedAtPowerUp(1, out, "Not enough blocks in partition 3 on DUT1 ");

    const std::set<PageKey> generated = {{0, 0}, {3, 63}, {5, 0}, {14, 0}};
    for (const Socket& s : sockets) {
        if (s.socket == 1) continue;
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(s.socket, out);
        Placement place;
        for (uint32_t l = 0; l < 8; ++l) place[l] = Good(0, 8, s.bad)[l];
        const auto fs = Good(10, 5, s.bad);  // pattern block, then slots 1-4
        for (uint32_t l = 0; l < 4; ++l) place[10 + l] = fs[1 + l];
        place[14] = fs[0];
        ExpectPlacement(s.socket, place, image, generated, out, 24);

        const uint8_t* param = ExpectBootAndParameterPages(s.socket, place);
        EXPECT_EQ(param[160] | param[161] << 8, 2);
        const uint8_t* map = Dev(s.socket, place[5], 0);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(LE32(map + 4 * k), Good(0, 9, s.bad)[6 + k]);
        ExpectNormalSpare(map);
        const uint8_t* pattern = Dev(s.socket, place[14], 0);
        const uint32_t value = uint32_t(s.bad.size()) - (s.socket == 2 || s.socket == 4 ? 1 : 0) + 12;
        EXPECT_EQ(LE32(pattern + 64), value);
        EXPECT_EQ(LE32(pattern + 320), value);
        EXPECT_EQ(LE32(pattern + kMain + 4), value);
    }
}

// ID 157 in the reserved-span layout with "Version" 2: partition 3 (a mapping partition) keeps
// six device blocks after partition 2, partition 4 follows that span; FOTA pages in partition 2's
// first block; every generated page but the FOTA header with the ECC2 layout.
TEST_F(MtkJobs, Fdm45ReservedSpansWithEcc2)
{
    StrictPages();
    Bytes image = ImageMake(21, 157);
    for (int l = 0; l < 3; ++l) PageOf(image, 20, 0)[4 * l] = uint8_t(l);
    for (int l = 0; l < 3; ++l) std::fill_n(PageOf(image, 20, 0) + 4 * l + 1, 3, 0);
    Options o = MtkOptions(
        157, {{0, 3, 1, 0, 0}, {3, 2, 1, 0, 0}, {5, 3, 1, 1, 6}, {8, 2, 1, 2, 0}, {16, 256, 0, 0, 3}});
    o["Version"] = 2;
    o["Feature set"] = 0;
    const std::vector<Socket> sockets = {{1, {6, 7, 8, 9}}, {2, {1}}, {3, {6, 17}}, {4, {}}};
    const auto out = Run(157, image, o, sockets, {"erase", "program", "verify", "read"}, 24);
    ASSERT_FALSE(out.raised) << out.raised->text;
    for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
    ExpectFailedAtPowerUp(1, out, "Not enough blocks in partition 3 on DUT1 ");

    const std::set<PageKey> generated = {{0, 0}, {3, 0}, {3, 1}, {3, 2}, {5, 0}, {19, 0}};
    for (const Socket& s : sockets) {
        if (s.socket == 1) continue;
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(s.socket, out);
        Placement place;
        const auto linear = Good(0, 6, s.bad);
        for (uint32_t l = 0; l < 5; ++l) place[l] = linear[l];
        const auto p3 = Good(linear[4] + 1, 3, s.bad);
        for (uint32_t l = 0; l < 3; ++l) place[5 + l] = p3[l];
        const auto p4 = Good(p3[0] + 6, 2, s.bad);
        place[8] = p4[0];
        place[9] = p4[1];
        const auto fs = Good(16, 4, s.bad);
        for (uint32_t l = 0; l < 3; ++l) place[16 + l] = fs[1 + l];
        place[19] = fs[0];
        ExpectPlacement(s.socket, place, image, generated, out, 24);

        const uint8_t* header = Dev(s.socket, place[3], 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
        EXPECT_TRUE(Erased(header + kMain, 64)) << "the header page keeps the image's spare bytes";
        const uint8_t* table = Dev(s.socket, place[3], 1);
        EXPECT_EQ(LE32(table + 4), 2u);
        EXPECT_EQ(LE32(table + 8), place[5]);
        EXPECT_EQ(LE32(table + 12), place[7]);
        EXPECT_EQ(LE32(table + 16), place[5] + 5);
        EXPECT_EQ(LE32(table + 20), place[8]);
        EXPECT_EQ(LE32(table + 24), place[9]);
        EXPECT_EQ(LE32(table + 28), place[9]);
        uint32_t sum = 0;
        for (int i = 0; i < 67; ++i) sum += LE32(table + 4 * i);
        EXPECT_EQ(LE32(table + 268), sum);
        ExpectEcc2Spare(table, 4);
        const uint8_t* list = Dev(s.socket, place[3], 2);
        EXPECT_EQ(LE32(list + 8), place[5]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 12), 4), "ENFB");
        EXPECT_EQ(LE32(list + 24), place[8]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 28), 4), "RESB");
        EXPECT_EQ(LE32(list + 160), 2u);
        ExpectEcc2Spare(list, 4);
        const uint8_t* map = Dev(s.socket, place[5], 0);
        EXPECT_EQ(LE32(map + 0), place[6]);
        EXPECT_EQ(LE32(map + 4), place[7]);
        EXPECT_EQ(LE32(map + 8), place[8]);
        ExpectEcc2Spare(map, 4);
        const uint8_t* pattern = Dev(s.socket, place[19], 0);
        EXPECT_EQ(LE32(pattern + 64), s.socket == 3 ? 13u : 12u);
        ExpectEcc2Spare(pattern, 2);
        EXPECT_TRUE(Erased(pattern + kMain + 32, 32)) << "sectors 2 and 3 of a pattern page are not coded";
    }
}

// ---- MTK WCT/SE2/CS5 Style (178) and V306 (185) ----

struct WctPart {
    uint32_t start, size, attr, max;
};

Options WctOptions(uint32_t mode, uint32_t fmd, uint32_t ecc, const std::vector<WctPart>& parts)
{
    Options o;
    o["Feature set"] = mode;
    o["FMD Version"] = fmd;
    o["ECC Version"] = ecc;
    o["Max Partitions"] = uint32_t(parts.size());
    for (uint32_t i = 0; i < parts.size(); ++i) {
        const std::string k = "MTK Partition " + std::to_string(i) + " ";
        o[k + "Start"] = parts[i].start;
        o[k + "Size"] = parts[i].size;
        o[k + "Attribute"] = parts[i].attr;
        o[k + "Max Blks"] = parts[i].max;
    }
    return o;
}

void PutLE32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

class WctJobs : public MtkJobs {
protected:
    static void ExpectRegionSpare(const uint8_t* page)
    {
        for (int i = 0; i < 4; ++i) {
            uint8_t e[4];
            GetECCVal(page + 512 * i, e);
            EXPECT_TRUE(std::equal(e, e + 4, page + kMain + 16 * i + 8)) << "ECC of sector " << i;
        }
    }
};

// ID 178, feature mode 3: code partitions 0-2 linear (2 a mapping partition), an FMD4 file
// system from logical block 10 with one region at device block 16; the map table (count and
// logical numbers) in image block 14 page 1, the pattern pages built on page 0 of that block.
TEST_F(WctJobs, WctMode3WithAnFmd4FileSystem)
{
    StrictPages();
    Bytes image = ImageMake(15, 178);
    const uint32_t T0 = 14 * kBlock + kPage;
    const uint32_t table[4] = {3, 0, 5, 100};
    for (int i = 0; i < 4; ++i) PutLE32(&image[T0 + 4 * i], table[i]);
    Options o = WctOptions(3, 0x400, 0, {{0, 3, 0, 0}, {3, 2, 0, 0}, {5, 3, 1, 0}});
    o["Map Table Offset"] = T0;
    o["FielSystem Start Block"] = 10;
    o["FielSystem Start Physical Block"] = 16;
    o["FileSystem Physical number of Blocks"] = 256;
    const std::vector<Socket> sockets = {{1, {1}}, {2, {16}}, {3, {6, 18}}, {4, {}}};
    const auto out = Run(178, image, o, sockets, {"erase", "program", "verify", "read"}, 24);
    ASSERT_TRUE(RanThrough(out));

    const std::set<PageKey> generated = {{0, 0}, {3, 63}, {5, 0}, {13, 0}};
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(s.socket, out);
        const auto code = Good(0, 10, s.bad);
        const auto fs = Good(16, 4, s.bad);  // pattern block, then slots 1-3
        Placement place;
        for (uint32_t l = 0; l < 8; ++l) place[l] = code[l];  // 8 and 9 are out of the job
        for (uint32_t l = 0; l < 3; ++l) place[10 + l] = fs[1 + l];
        place[13] = fs[0];
        ExpectPlacement(s.socket, place, image, generated, out, 24);

        const uint8_t* param = ExpectBootAndParameterPages(s.socket, place);
        EXPECT_EQ(LE32(param + 40), 0u);
        EXPECT_EQ(LE32(param + 160), 2u);
        const uint8_t* map = Dev(s.socket, place[5], 0);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(LE32(map + 4 * k), code[6 + k]);
        ExpectNormalSpare(map);
        const uint8_t* pattern = Dev(s.socket, place[13], 0);
        const uint8_t* templ = PageOf(image, 14, 0);
        const uint32_t value = (s.socket == 2 || s.socket == 3 ? 1u : 0u) + 12;
        EXPECT_EQ(LE32(pattern + 64), value);
        EXPECT_EQ(LE32(pattern + 320), value);
        EXPECT_TRUE(std::equal(templ + 68, templ + 320, pattern + 68))
            << "built on the page before the table";
        EXPECT_EQ(LE32(pattern + kMain + 4), value);
        ExpectRegionSpare(pattern);
    }
}

// ID 178, feature mode 2 with "ECC Version" 2: FOTA pages in partition 1's first block, partition 3
// (a mapping partition) keeps five device blocks after the linear part, partition 4 follows that
// span; one socket's bad blocks push partition 3 into partition 4's span.
TEST_F(WctJobs, WctMode2FotaPagesAndSpans)
{
    StrictPages();
    const Bytes image = ImageMake(9, 1782);
    Options o = WctOptions(2, 0, 2, {{0, 2, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {5, 2, 1, 5}, {7, 2, 2, 0}});
    o["Map Table Offset"] = 0;
    o["FielSystem Start Block"] = kNone;
    const std::vector<Socket> sockets = {{1, {3}}, {2, {6}}, {3, {6, 7, 8, 9}}, {4, {}}};
    const auto out = Run(178, image, o, sockets, {"erase", "program", "verify", "read"}, 16);
    ASSERT_TRUE(RanThrough(out));
    ExpectFailedAtPowerUp(3, out, "Not enough blocks in partition 3 on DUT3 ");

    const std::set<PageKey> generated = {{0, 0}, {2, 0}, {2, 1}, {2, 2}, {5, 0}};
    for (const Socket& s : sockets) {
        if (s.socket == 3) continue;
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(s.socket, out);
        Placement place;
        const auto linear = Good(0, 5, s.bad);
        for (uint32_t l = 0; l < 5; ++l) place[l] = linear[l];
        const auto p3 = Good(linear[4] + 1, 2, s.bad);
        place[5] = p3[0];
        place[6] = p3[1];
        const auto p4 = Good(p3[0] + 5, 2, s.bad);
        place[7] = p4[0];
        place[8] = p4[1];
        ExpectPlacement(s.socket, place, image, generated, out, 16);

        const uint8_t* header = Dev(s.socket, place[2], 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
        EXPECT_TRUE(Erased(header + kMain, 64)) << "the header page keeps the image's spare bytes";
        const uint8_t* table = Dev(s.socket, place[2], 1);
        EXPECT_EQ(LE32(table + 4), 3u);
        const uint32_t entries[9] = {place[3],     place[4], place[4], place[5], place[6],
                                     place[5] + 4, place[7], place[8], place[8]};
        for (int k = 0; k < 9; ++k) EXPECT_EQ(LE32(table + 8 + 4 * k), entries[k]) << "entry word " << k;
        EXPECT_TRUE(Erased(table + 128, 16)) << "no U-Image";
        uint32_t sum = 0;
        for (int i = 0; i < 67; ++i) sum += LE32(table + 4 * i);
        EXPECT_EQ(LE32(table + 268), sum);
        ExpectEcc2Spare(table, 4);
        const uint8_t* list = Dev(s.socket, place[2], 2);
        EXPECT_EQ(LE32(list + 8), place[3]);
        EXPECT_TRUE(std::equal(list + 12, list + 16, PageOf(const_cast<Bytes&>(image), 2, 2) + 12));
        EXPECT_EQ(LE32(list + 24), place[5]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 28), 4), "ENFB");
        EXPECT_EQ(LE32(list + 40), place[7]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(list + 44), 4), "RESB");
        EXPECT_EQ(LE32(list + 160), 3u);
        ExpectEcc2Spare(list, 4);
        const uint8_t* map = Dev(s.socket, place[5], 0);
        EXPECT_EQ(LE32(map + 0), place[6]);
        EXPECT_EQ(LE32(map + 4), place[7]);
        ExpectEcc2Spare(map, 4);
        ExpectEcc2Spare(Dev(s.socket, place[0], 0), 4);
    }
}

// ID 185, feature mode 1 with FMD5: partition 0 skipped linearly, partitions 1 and 2 from the map
// table (main-area address in image block 6, which stays out of the job), one region record in the
// file-system partition at 8 (header block 8, remap block 9, data blocks 10 and 11), and the
// ex-header at main byte 2000 of blocks 2 and 3. A bad data block on one socket takes a reserve
// entry, and only that socket's mapping-table page carries the remap fields.
TEST_F(WctJobs, WctV306Mode1Fmd5RecordsAndExHeaders)
{
    StrictPages();
    Bytes image = ImageMake(12, 185);
    const uint32_t T0 = 6 * kMainBlock;  // main-area address: block 6, page 0, byte 0
    uint8_t* t = PageOf(image, 6, 0);
    PutLE32(t, 8);
    for (uint32_t i = 0; i < 8; ++i) PutLE32(t + 4 + 4 * i, i);
    uint8_t* h = PageOf(image, 8, 0);
    const uint32_t header[8] = {1, 1, 5, 2, 0, 2, 0, 64};
    for (int w = 0; w < 8; ++w) PutLE32(h + 4 * w, header[w]);
    for (uint32_t e = 0; e < 5; ++e) PutLE32(h + 48 + 4 * e, (20 + e) << 8);
    Options o = WctOptions(1, 0x500, 0, {{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 1, 0, 0}, {8, 4, 4, 0}});
    o["Map Table Offset"] = T0;
    o["Ex-Header Block"] = 2 | 3u << 16;
    o["Ex-Header Addr"] = 2000;
    const std::vector<Socket> sockets = {{1, {20}}, {2, {2}}, {3, {}}, {4, {1}}};
    const auto out = Run(185, image, o, sockets, {"erase", "program", "verify", "read"}, 26);
    ASSERT_TRUE(RanThrough(out));

    const std::set<PageKey> generated = {{0, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1},
                                         {4, 0}, {4, 1}, {4, 2}, {9, 0}};
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(s.socket, out);
        // Partition 0 skipped; the table (entry i = device block i) continues after its last block.
        const auto p0 = Good(0, 2, s.bad);
        const auto rest = Good(p0[1] + 1, 3, s.bad);
        Placement place = {{0, p0[0]},
                           {1, p0[1]},
                           {2, rest[0]},
                           {3, rest[1]},
                           {4, rest[2]},
                           {9, 24},
                           {10, s.socket == 1 ? 22u : 20u},
                           {11, 21}};
        ExpectPlacement(s.socket, place, image, generated, out, 26);

        // Ex-header fields: V(2) and V(3) (map-table indices, here the device blocks) at ex-header
        // bytes 32 and 36 (page 0, main bytes 2032 and 2036), V(3) at 72 (page 1, main byte 24).
        uint32_t x = 0;
        for (uint32_t block : {2u, 3u}) {
            const uint8_t* e0 = Dev(s.socket, place[block], 0);
            const uint8_t* e1 = Dev(s.socket, place[block], 1);
            Bytes ex(PageOf(image, block, 0) + 2000, PageOf(image, block, 0) + 2048);
            ex.insert(ex.end(), PageOf(image, block, 1), PageOf(image, block, 1) + 80);
            PutLE32(&ex[32], rest[0]);
            PutLE32(&ex[36], rest[1]);
            PutLE32(&ex[72], rest[1]);
            EXPECT_TRUE(std::equal(ex.begin(), ex.begin() + 48, e0 + 2000)) << "block " << block;
            EXPECT_TRUE(std::equal(ex.begin() + 48, ex.end(), e1)) << "block " << block;
            EXPECT_TRUE(std::equal(e0, e0 + 2000, PageOf(image, block, 0)));
            ExpectNormalSpare(e0);
            ExpectNormalSpare(e1);
            if (block == 2)
                for (int k = 0; k < 32; ++k) x ^= LE32(&ex[size_t(4 * k)]);
        }
        const uint8_t* boot = Dev(s.socket, place[0], 0);
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(LE32(boot + 64 * g + 24), LE32(PageOf(image, 0, 0) + 64 * g + 24) ^ x);
        ExpectBootEntries(boot, {place[1]});
        const uint8_t* fotaTable = Dev(s.socket, place[4], 1);
        EXPECT_EQ(LE32(fotaTable + 4), 0u);
        EXPECT_TRUE(Erased(fotaTable + 128, 16));
        const uint8_t* list = Dev(s.socket, place[4], 2);
        EXPECT_EQ(LE32(list + 8), 0u);
        EXPECT_EQ(LE32(list + 160), 1u);

        // Mapping table of the record (64 bytes in page 0 of the remap block).
        const uint8_t* mt = Dev(s.socket, 24, 0);
        Bytes want(PageOf(image, 9, 0), PageOf(image, 9, 0) + kMain);
        if (s.socket == 1) {
            want[0] = 2, want[1] = 0;    // data block 0 took region-table index 2: k = 2
            want[48] = 3, want[49] = 0;  // group 0: k + 1
        }
        EXPECT_TRUE(std::equal(want.begin(), want.end(), mt)) << "mapping-table page";
        ExpectRegionSpare(mt);
    }
}

}  // namespace
}  // namespace e2e
