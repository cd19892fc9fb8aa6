// Whole jobs of the bad-block schemes through nandhost's runner on the four model sockets: a job
// per scheme, the image blocks each socket's device holds afterwards, the bad blocks nobody
// touched, the pages programmed, verified and read back, and the sockets a scheme failed.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/board/Board.h"
#include "tools/nandhost/Job.h"
#include "tools/nandhost/Runner.h"
#include "tests/tools/OptionsListed.h"

namespace e2e {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMain = 2048;
constexpr uint32_t kPage = 2112;
constexpr uint32_t kPages = 64;
constexpr uint32_t kBlock = kPage * kPages;
constexpr uint32_t kMainBlock = kMain * kPages;  // main-area bytes of a block
constexpr uint32_t kDevBlocks = 2048;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// ---- what a job is made of ----

// A bad-block mark written into a preloaded device: byte `column` of `pages` of `block` set to 00.
// Marks outside spare byte 0 leave the model's block good (it programs and erases), so only the
// scheme's way of finding marks makes it bad.
struct Mark {
    Mark(uint32_t b, uint32_t c, std::vector<uint32_t> p = {0, 1}) : block(b), column(c), pages(std::move(p))
    {
    }
    uint32_t block;
    uint32_t column;
    std::vector<uint32_t> pages;
};

struct Socket {
    Socket(int s, std::vector<uint32_t> b = {}, std::vector<Mark> m = {})
        : socket(s), bad(std::move(b)), marks(std::move(m))
    {
    }
    int socket;                 // host number 1-4
    std::vector<uint32_t> bad;  // the model's factory bad blocks (mark at spare byte 0)
    std::vector<Mark> marks;    // blocks marked elsewhere, in a preloaded device
    std::vector<uint32_t> Bad() const
    {
        std::vector<uint32_t> all = bad;
        for (const Mark& m : marks) all.push_back(m.block);
        return all;
    }
};

// Image block `image` is expected in device block `device`; the job addresses it as `logical`.
struct Put {
    uint32_t logical;
    uint32_t device;
    uint32_t image;
};

using Options = std::map<std::string, uint32_t>;
using TextOptions = std::map<std::string, std::string>;

// ---- the Parts' placement rules, written out for the tests ----

inline bool Listed(const std::vector<uint32_t>& list, uint32_t b)
{
    return std::find(list.begin(), list.end(), b) != list.end();
}

// The first n blocks at or after `from` that are not on the list.
inline std::vector<uint32_t> Good(uint32_t from, uint32_t n, const std::vector<uint32_t>& bad)
{
    std::vector<uint32_t> v;
    for (uint32_t b = from; v.size() < n; ++b)
        if (!Listed(bad, b)) v.push_back(b);
    return v;
}

inline std::vector<uint32_t> Seq(uint32_t first, uint32_t n)
{
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

// Image blocks first, first + 1, ... (addressed by the same logical numbers) on these devices.
inline std::vector<Put> Puts(uint32_t first, const std::vector<uint32_t>& devices)
{
    std::vector<Put> v;
    for (uint32_t i = 0; i < devices.size(); ++i) v.push_back({first + i, devices[i], first + i});
    return v;
}

// Image block b at device block b + shift, except for the replaced ones (image block -> device).
inline std::vector<Put> InPlace(const std::vector<uint32_t>& blocks,
                                const std::map<uint32_t, uint32_t>& replaced, uint32_t shift = 0)
{
    std::vector<Put> v;
    for (uint32_t b : blocks) {
        auto it = replaced.find(b);
        v.push_back({b, it == replaced.end() ? b + shift : it->second, b});
    }
    return v;
}

inline std::vector<Put> operator+(std::vector<Put> a, const std::vector<Put>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// All 48 keys "<prefix> Partition <n> Start/End/Length" of a 16-partition family (or `count`),
// the given partitions first and the others unused (-1).
struct Part {
    uint32_t start, end, len;
};
inline void PartitionKeys(Options& o, const std::string& prefix, uint32_t firstNumber, uint32_t count,
                          const std::vector<Part>& parts)
{
    for (uint32_t i = 0; i < count; ++i) {
        const Part p = i < parts.size() ? parts[i] : Part{kNone, kNone, kNone};
        const std::string k = prefix + " Partition " + std::to_string(firstNumber + i);
        o[k + " Start"] = p.start;
        o[k + " End"] = p.end;
        o[k + " Length"] = p.len;
    }
}

// ---- the image ----

inline uint32_t Lcg(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 24;
}

// Pseudo-random main areas, erased spare areas (no bad-block marks).
inline Bytes ImageMake(uint32_t blocks, uint32_t seed)
{
    Bytes img(size_t(blocks) * kBlock, 0xFF);
    for (size_t i = 0; i < img.size(); ++i)
        if (i % kPage < kMain) img[i] = uint8_t(Lcg(seed));
    return img;
}

inline uint8_t* PageOf(Bytes& b, uint32_t block, uint32_t page)
{
    return &b[(size_t(block) * kPages + page) * kPage];
}
inline const uint8_t* PageOf(const Bytes& b, uint32_t block, uint32_t page)
{
    return &b[(size_t(block) * kPages + page) * kPage];
}

// The same with every block outside `data` erased (jobs with "Skip Free Pages" leave them out).
inline Bytes ImageWithData(uint32_t blocks, uint32_t seed, const std::vector<uint32_t>& data)
{
    Bytes img = ImageMake(blocks, seed);
    for (uint32_t b = 0; b < blocks; ++b)
        if (std::find(data.begin(), data.end(), b) == data.end()) std::memset(PageOf(img, b, 0), 0xFF, kBlock);
    return img;
}

// Device blocks 0 to keep - 1 and the extra ones: the blocks a job's inspection keeps.
inline std::vector<uint32_t> KeptBlocks(uint32_t keep, const std::vector<uint32_t>& extra)
{
    std::vector<uint32_t> v = Seq(0, keep);
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
}

// ---- running a job ----

struct PageKey {
    uint32_t block, page;
    bool operator<(const PageKey& o) const { return block != o.block ? block < o.block : page < o.page; }
};

class SchemeJob : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    // Every device of the next jobs refuses a second program of a page between erases; a job that
    // programs a page twice fails the test. Schemes that generate pages (tables, headers, ECC)
    // switch it on in their tests.
    void StrictPages(uint32_t limit = 1) { m_partial_limit = limit; }
    // Called with the board of the next jobs before the module starts, e.g. to put on the devices
    // what an earlier job left there (a dump of the pages that matter).
    void Prepare(std::function<void(sim::board::Board&)> f) { m_prepare = std::move(f); }
    // Writes `bytes` over page `page` of `block` on the socket's device before the module starts.
    void Preload(int socket, uint32_t block, uint32_t page, Bytes bytes)
    {
        m_preload.push_back({socket, block * kPages + page, std::move(bytes)});
        Prepare([this](sim::board::Board& board) {
            for (const auto& p : m_preload) board.Device(4 - p.socket).PageWrite(p.row, p.bytes.data());
        });
    }
    // The next jobs start from what the last job left on the devices (the blocks Run kept), without
    // the sockets' factory bad blocks: their marks are gone, only the scheme's own records know them.
    // Returns the same sockets without bad blocks, for the next jobs.
    std::vector<Socket> PrepareFromLastJob(const std::vector<Socket>& sockets)
    {
        m_left = dev;
        m_left_sockets = sockets;
        Prepare([this](sim::board::Board& board) {
            for (const Socket& s : m_left_sockets)
                for (const auto& [block, bytes] : m_left[s.socket]) {
                    if (Listed(s.bad, block)) continue;
                    for (uint32_t p = 0; p < kPages; ++p)
                        if (!Erased(&bytes[size_t(p) * kPage], kPage))
                            board.Device(4 - s.socket).PageWrite(block * kPages + p, &bytes[size_t(p) * kPage]);
                }
        });
        std::vector<Socket> unmarked;
        for (const Socket& s : sockets) unmarked.push_back({s.socket});
        return unmarked;
    }
    // The factory bad blocks of the next jobs read 00h throughout (for schemes whose mark descriptor
    // looks beyond spare byte 0).
    void BadBlocksAsZeros(bool on = true) { m_bad_zeros = on; }
    // Job strings (by index: 18 user data size, ...) of the next jobs.
    void JobStringsSet(std::map<int, std::string> strings) { m_job_strings = std::move(strings); }
    // Text options (besides the numeric ones Run takes) of the next jobs.
    void TextOptionsSet(TextOptions options) { m_text_options = std::move(options); }
    // The host's work space of the next jobs, in bytes (nandhost's default otherwise).
    void WorkSpaceSet(uint32_t bytes) { m_work_space = bytes; }
    // The OTP image (its own file) of the next jobs, and each socket's OTP area before them.
    void OtpImageSet(Bytes otp, std::map<int, Bytes> preload = {})
    {
        m_otp_image = std::move(otp);
        m_otp_preload = std::move(preload);
    }
    // The next jobs write their output folder (the device dumps up to the last touched block, the
    // records and result.json) into Dir() / "out".
    void OutputFiles() { m_out_files = true; }

    fs::path Dir()
    {
        if (m_dir.empty()) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '-');
            m_dir = fs::temp_directory_path() / ("schemes-e2e-" + std::to_string(::getpid()) + "-" + name);
            fs::create_directories(m_dir);
        }
        return m_dir;
    }

    fs::path Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path file = Dir() / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }

    // A device dump that carries the socket's marks (erased elsewhere), or one given.
    fs::path MarkedDevice(const Socket& s)
    {
        uint32_t last = 0;
        for (const Mark& m : s.marks) last = std::max(last, m.block);
        Bytes d(size_t(last + 1) * kBlock, 0xFF);
        for (const Mark& m : s.marks)
            for (uint32_t p : m.pages) PageOf(d, m.block, p)[m.column] = 0x00;
        return Write("socket-" + std::to_string(s.socket) + ".bin", d);
    }

    // Runs the operations on the four sockets; afterwards dev/flags hold the pages of device
    // blocks 0 to keep - 1 (and of `extra`) per socket, touched every device block with a program
    // or erase attempt.
    nandhost::JobOutcome Run(uint32_t scheme, const Bytes& image, const Options& options,
                             const std::vector<Socket>& sockets, std::vector<std::string> ops, uint32_t keep,
                             const std::vector<uint32_t>& extra = {},
                             const std::map<int, fs::path>& preload = {})
    {
        nandhost::Job job;
        job.path = Dir() / "job.json";
        job.image = Write("image.bin", image);
        job.scheme = scheme;
        for (const auto& [k, v] : options) job.options[k] = v;
        for (const auto& [k, v] : m_text_options) job.options[k] = v;
        job.operations = std::move(ops);
        job.job_strings = m_job_strings;
        if (m_work_space) job.work_space = *m_work_space;
        if (m_otp_image) job.otp_image = Write("otp.bin", *m_otp_image);
        for (const auto& [socket, bytes] : m_otp_preload)
            job.otp_preload[socket] = Write("socket-" + std::to_string(socket) + ".preload.otp.bin", bytes);
        for (const Socket& s : sockets) {
            nandhost::SocketSpec spec;
            spec.socket = s.socket;
            spec.bad_blocks = s.bad;
            spec.bad_block_zeros = m_bad_zeros;
            if (!s.marks.empty()) spec.device = MarkedDevice(s);
            if (auto it = preload.find(s.socket); it != preload.end()) spec.device = it->second;
            job.sockets.push_back(spec);
        }
        std::vector<uint32_t> blocks = Seq(0, keep);
        blocks.insert(blocks.end(), extra.begin(), extra.end());
        nandhost::RunOptions o;
        o.keep_reads = true;
        o.partial_program_limit = m_partial_limit;
        o.prepare = m_prepare;
        dev.clear();
        flags.clear();
        touched.clear();
        o.inspect = [&](sim::board::Board& board) {
            for (const Socket& s : sockets) {
                const auto& d = board.Device(4 - s.socket);
                for (uint32_t b = 0; b < kDevBlocks; ++b)
                    if (d.BlockTouched(b)) touched[s.socket].insert(b);
                for (uint32_t b : blocks) {
                    Bytes bytes(kBlock);
                    std::vector<uint8_t> f(kPages);
                    for (uint32_t p = 0; p < kPages; ++p) {
                        d.PageRead(b * kPages + p, &bytes[size_t(p) * kPage]);
                        f[p] = d.PageFlags(b * kPages + p);
                    }
                    dev[s.socket][b] = std::move(bytes);
                    flags[s.socket][b] = std::move(f);
                }
            }
        };
        if (m_out_files) {
            o.out_dir = Dir() / "out";
            o.dump_touched = true;
            fs::create_directories(*o.out_dir);
        }
        nandhost_test::ExpectOptionsListed(job);
        nandhost::JobOutcome out = nandhost::JobRun(job, o);
        if (m_out_files) nandhost::OutcomeWrite(job, out, o, *o.out_dir);
        if (m_partial_limit != 0)
            for (const auto& e : out.protocol_errors)
                if (e.find("programmed more than") != std::string::npos) ADD_FAILURE() << e;
        return out;
    }

    // ---- what the devices hold ----

    // Device block `device` of the socket holds image block `img`, apart from the pages listed,
    // which were left out: never programmed, still erased. A job with a verify (`verified`) has
    // verified every page it programmed.
    void ExpectHolds(int socket, uint32_t device, const Bytes& image, uint32_t img,
                     const std::set<uint32_t>& leftOut = {}, bool verified = true)
    {
        ASSERT_TRUE(dev[socket].count(device)) << "device block " << device << " was not kept";
        const Bytes& d = dev[socket][device];
        for (uint32_t p = 0; p < kPages; ++p) {
            const uint8_t* got = &d[size_t(p) * kPage];
            const uint8_t* want = &image[(size_t(img) * kPages + p) * kPage];
            const uint8_t f = flags[socket][device][p];
            if (leftOut.count(p)) {
                EXPECT_FALSE(f & sim::board::kPageProgrammed)
                    << "Skt" << socket << " block " << device << " page " << p
                    << " should have been left out";
                EXPECT_TRUE(std::all_of(got, got + kPage, [](uint8_t v) { return v == 0xFF; }))
                    << "Skt" << socket << " block " << device << " page " << p << " is not erased";
                continue;
            }
            const auto diff = std::mismatch(want, want + kPage, got);
            EXPECT_EQ(diff.first, want + kPage)
                << "Skt" << socket << " device block " << device << " page " << p << " byte "
                << (diff.first - want) << ": image block " << img << " has 0x" << std::hex << int(*diff.first)
                << ", the device 0x" << int(*diff.second);
            if (diff.first != want + kPage) return;  // one report per block
            if (verified && (f & sim::board::kPageProgrammed)) {
                EXPECT_TRUE(f & sim::board::kPageVerified) << "Skt" << socket << " block " << device
                                                           << " page " << p << " programmed but not verified";
            }
        }
    }

    // The device's page differs from `want` nowhere, and it was verified.
    void ExpectPage(int socket, uint32_t block, uint32_t page, const Bytes& want)
    {
        ASSERT_TRUE(dev[socket].count(block)) << "device block " << block << " was not kept";
        const uint8_t* got = &dev[socket][block][size_t(page) * kPage];
        const auto diff = std::mismatch(want.begin(), want.end(), got);
        EXPECT_EQ(diff.first, want.end()) << "Skt" << socket << " block " << block << " page " << page << " byte "
                                          << (diff.first - want.begin());
        EXPECT_TRUE(flags[socket][block][page] & sim::board::kPageVerified)
            << "Skt" << socket << " block " << block << " page " << page << " not verified";
    }

    // No page of the device block was programmed in this job.
    void ExpectUnprogrammed(int socket, uint32_t device)
    {
        for (uint32_t p = 0; p < kPages; ++p)
            if (flags[socket][device][p] & sim::board::kPageProgrammed) {
                ADD_FAILURE() << "Skt" << socket << " device block " << device << " page " << p
                              << " was programmed; no image block belongs there";
                return;
            }
    }

    static bool Erased(const uint8_t* p, size_t n)
    {
        return std::all_of(p, p + n, [](uint8_t v) { return v == 0xFF; });
    }

    // The job ran through: no raised error and no protocol error of the devices. False when it
    // raised.
    static bool RanThrough(const nandhost::JobOutcome& out)
    {
        if (out.raised)
            ADD_FAILURE() << "raised during " << out.raised_during << ": error " << out.raised->code << " at "
                          << out.raised->file << " line " << out.raised->line << ": " << out.raised->text;
        for (const auto& e : out.protocol_errors) ADD_FAILURE() << "protocol error: " << e;
        return !out.raised;
    }

    // The socket passed each operation of the job (erase, program, verify and read).
    static void ExpectPassed(const nandhost::JobOutcome& out, int socket, const std::vector<std::string>& ops)
    {
        const auto* verdict = Verdict(out, socket);
        ASSERT_NE(verdict, nullptr) << "no verdict for Skt" << socket;
        for (const auto& op : ops) EXPECT_EQ(verdict->results.at(op), 0) << "Skt" << socket << " " << op;
        EXPECT_FALSE(verdict->failed) << "Skt" << socket;
    }

    // The socket's bad blocks were never touched. True when it is the socket the scheme failed at
    // power-up: then it took no part in the job and the scheme's event-log line is there.
    bool UntouchedBadOrFailed(const nandhost::JobOutcome& out, const Socket& s, int failing,
                              const std::string& failLine)
    {
        for (uint32_t b : s.bad)
            EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " was touched";
        if (s.socket != failing) return false;
        EXPECT_TRUE(touched[s.socket].empty()) << "a socket failed at power-up took part in the job";
        EXPECT_TRUE(LogHas(out, failLine)) << failLine;
        return true;
    }

    // Page `page` of the socket's device block holds `want`; false (and a failure naming the first
    // differing byte) when not.
    bool PageHolds(int socket, uint32_t device, uint32_t page, const uint8_t* want)
    {
        if (!dev[socket].count(device)) {
            ADD_FAILURE() << "Skt" << socket << " device block " << device << " was not kept";
            return false;
        }
        const uint8_t* got = &dev[socket][device][size_t(page) * kPage];
        const auto diff = std::mismatch(want, want + kPage, got);
        if (diff.first == want + kPage) return true;
        ADD_FAILURE() << "Skt" << socket << " device block " << device << " page " << page << " byte "
                      << (diff.first - want) << ": want 0x" << std::hex << int(*diff.first) << ", the device 0x"
                      << int(*diff.second);
        return false;
    }

    // A socket that stayed in a job with generated pages: every page of the puts' device blocks holds
    // its generated page (`generated`, by device block and page) or else the image's, the generated
    // pages on blocks without an image block of their own hold theirs, and the other kept blocks that
    // are not bad were never programmed. `more` is called for every matching page of a put.
    void ExpectPlaced(const Socket& s, const std::vector<Put>& puts, const std::map<PageKey, Bytes>& generated,
                      const Bytes& image, const std::vector<uint32_t>& kept,
                      const std::function<void(const Put&, uint32_t page, bool isGenerated)>& more = {})
    {
        std::set<uint32_t> targets;
        for (const Put& p : puts) {
            targets.insert(p.device);
            for (uint32_t pg = 0; pg < kPages; ++pg) {
                const auto g = generated.find({p.device, pg});
                const bool gen = g != generated.end();
                const uint8_t* want = gen ? g->second.data() : &image[(size_t(p.image) * kPages + pg) * kPage];
                if (!PageHolds(s.socket, p.device, pg, want)) break;  // one report per block
                if (more) more(p, pg, gen);
            }
        }
        for (const auto& [key, bytes] : generated)
            if (!targets.count(key.block)) PageHolds(s.socket, key.block, key.page, bytes.data());
        for (const auto& [key, bytes] : generated) targets.insert(key.block);
        for (uint32_t b : kept)
            if (!targets.count(b) && !Listed(s.bad, b)) ExpectUnprogrammed(s.socket, b);
    }

    static bool LogHas(const nandhost::JobOutcome& out, const std::string& text)
    {
        return std::any_of(out.event_log.begin(), out.event_log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    static const nandhost::SocketOutcome* Verdict(const nandhost::JobOutcome& out, int socket)
    {
        for (const auto& s : out.sockets)
            if (s.socket == socket) return &s;
        return nullptr;
    }

    struct PreloadedPage {
        int socket;
        uint32_t row;
        Bytes bytes;
    };
    std::vector<PreloadedPage> m_preload;
    fs::path m_dir;
    std::map<int, std::map<uint32_t, Bytes>> m_left;  // PrepareFromLastJob's pages
    std::vector<Socket> m_left_sockets;
    uint32_t m_partial_limit = 0;
    bool m_bad_zeros = false;
    std::function<void(sim::board::Board&)> m_prepare;
    std::map<int, std::string> m_job_strings;
    TextOptions m_text_options;
    std::optional<uint32_t> m_work_space;
    std::optional<Bytes> m_otp_image;
    std::map<int, Bytes> m_otp_preload;
    bool m_out_files = false;
    std::map<int, std::map<uint32_t, Bytes>> dev;
    std::map<int, std::map<uint32_t, std::vector<uint8_t>>> flags;
    std::map<int, std::set<uint32_t>> touched;
};

}  // namespace e2e
