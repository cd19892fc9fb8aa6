/*
 * Runs a NAND job against a simulated board and turns what the engine reports into verdicts, a
 * text table and result files. JobRun loads the image, sets up board and host, starts the
 * algorithm module and drives it through initialize, power-up, ID check, the job's operations and
 * power-down. JobRunner appends the outcome of these steps to one JobOutcome. VerdictsCollect must
 * run on that outcome before the table and JSON writers, which index the per-socket states and
 * report places it fills. Errors the engine raises are kept in the outcome, while file and job
 * errors leave as JobError.
 */
#include "Runner.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "bbm/BadBlockMgr.h"
#include "frame/DeviceTables.h"
#include "frame/LM_Phapi.h"
#include "frame/LmMain.h"
#include "include/FlashAlg64.h"
#include "sim/host/HostRig.h"
#include "sim/host/MassStorage.h"
#include "sim/ose/OseSim.h"

namespace nandhost {

namespace {
// One list for the whole process: it grows across jobs and nothing here empties it. There is no
// lock around it, so files must be noted from one thread at a time.
std::vector<std::filesystem::path> g_written;
}  // namespace

// Writers note a path before they open it, so a file that failed halfway is in the list as well. A
// path written twice keeps its first position and is listed once.
void FileWritten(const std::filesystem::path& file)
{
    if (std::find(g_written.begin(), g_written.end(), file) == g_written.end()) g_written.push_back(file);
}

// Hands out the live list, not a snapshot: a later FileWritten can move its elements, so iterators
// into it must not be held across a write.
const std::vector<std::filesystem::path>& FilesWritten() { return g_written; }

namespace {

using AlgorithmTypes::DEV_OP_E;
namespace dt = devtables;

constexpr uint32_t kBlockBytes = dt::kBlockBytes;
// Buffers here are sized with both names, so a difference between the two page sizes would shift
// every page after the first. The build stops instead.
static_assert(kPageBytes == dt::kPageBytes);

// Ties the name a job uses to the engine's operation and to the result code a socket gets when
// that operation reports it. The codes must stay in step with the cases of ResultName, which turns
// them back into text.
struct OpInfo {
    const char* name;
    DEV_OP_E op;
    int fail_code;
};
const OpInfo kOps[] = {
    {"erase", AlgorithmTypes::ERASE, 10},   {"blankcheck", AlgorithmTypes::BLANKCHECK, 3},
    {"program", AlgorithmTypes::PROGRAM, 6}, {"verify", AlgorithmTypes::VERIFY, 11},
    {"read", AlgorithmTypes::READ, 12},      {"protect", AlgorithmTypes::PROTECT, 7},
};
// A socket that failed before the job's first operation.
constexpr int kPowerUpFail = 2;

// The match is exact and case-sensitive. An unknown name throws, so callers can use the returned
// reference without a check.
const OpInfo& Op(const std::string& name)
{
    for (const auto& o : kOps)
        if (name == o.name) return o;
    throw JobError("unknown operation " + name);
}

// Text for an inclusive range: 4 and 4 give "4", 4 and 7 give "4-7".
std::string Runs(uint32_t first, uint32_t last)
{
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}


// Sockets count from 1 and DUTs from 0 in the opposite direction: socket 4 is DUT 0 and socket 1
// is DUT 3. Bit d of a report mask is DUT d, so mask 0x8 means socket 1. The same formula turns a
// DUT back into its socket.
int DutOf(int socket) { return 4 - socket; }

void ApplySocket(sim::board::Board& board, const SocketSpec& spec, const std::filesystem::path* otp)
{
    // The steps build on each other: first the stored contents, then the factory marks, then the
    // faults, and the reseed when all fault settings are in place.
    const int dut = DutOf(spec.socket);
    sim::board::NandDevice& dev = board.Device(dut);
    if (spec.device) {
        FileCheck(*spec.device, "device dump of socket " + std::to_string(spec.socket), uint64_t(kBlockBytes) * dt::kBlocks, true);
        std::string err;
        if (!dev.LoadFile(spec.device->string(), true, &err))
            throw JobError(spec.device->string() + ": cannot preload socket " + std::to_string(spec.socket) + ": " + err);
    }
    if (otp != nullptr) {
        FileCheck(*otp, "OTP dump of socket " + std::to_string(spec.socket), uint64_t(kPageBytes) * dt::kOtpPages, true);
        std::string err;
        if (!dev.LoadOtpFile(otp->string(), &err))
            throw JobError(otp->string() + ": cannot preload the OTP area of socket " + std::to_string(spec.socket) + ": " + err);
    }
    // The marks go in after the dump is loaded, so they are set on top of its contents instead of
    // being replaced by it.
    for (uint32_t b : spec.bad_blocks) dev.FactoryBadBlockSet(b, 0x00, spec.bad_block_zeros);
    auto& f = dev.Faults();
    for (const FaultSpec& fs : spec.faults) {
        if (fs.kind == "program_fail") {
            // This kind and erase_fail read the block without testing for it, so a fault of either
            // kind must name one. The page may be left out and is then passed as -1.
            f.programFail.push_back({*fs.block, fs.page ? int(*fs.page) : -1});
        } else if (fs.kind == "erase_fail") {
            f.eraseFail.push_back(*fs.block);
        } else if (fs.kind == "stuck_busy") {
            // The device has one stuck-busy setting, so a second fault of this kind on the same
            // socket replaces the first one's block.
            f.stuckBusy = sim::board::kBusyAll;
            f.stuckBusyBlock = fs.block ? int(*fs.block) : -1;
        } else if (fs.kind == "wrong_id") {
            dev.Config().id = fs.id_bytes.empty() ? std::vector<uint8_t>{0x2C, 0xAA} : fs.id_bytes;
        } else if (fs.kind == "bit_flips") {
            // The range is in device rows, 64 to a block and inclusive at both ends. Block 5 alone
            // gives rows 320 to 383, block 5 with page 3 gives 323 to 323, and no block gives 0 to
            // 131071. A page without a block is ignored.
            const uint32_t first = fs.block ? *fs.block * 64 + (fs.page ? *fs.page : 0) : 0;
            const uint32_t last = fs.block ? (fs.page ? first : *fs.block * 64 + 63) : 2048 * 64 - 1;
            f.randomFlips.push_back({first, last, fs.count ? *fs.count : 1});
        } else if (fs.kind == "empty") {
            board.SocketEmptySet(dut, true);
        } else if (fs.kind == "otp_filled") {
            std::vector<uint8_t> zeros(kPageBytes, 0x00);
            // A count above the number of OTP pages is cut to that number, since the loop writes
            // one page for each. No count fills all of them, always starting from page 0.
            const uint32_t n = fs.count ? std::min<uint32_t>(*fs.count, dt::kOtpPages) : dt::kOtpPages;
            for (uint32_t p = 0; p < n; ++p) dev.OtpPageWrite(p, zeros.data());
        } else if (fs.kind == "otp_protected") {
            dev.OtpProtectedSet(true);
        }
        // All faults of a device share one seed, so with several seeds in the list the last one
        // counts.
        if (fs.seed) f.seed = *fs.seed;
    }
    // Runs once after the loop, also for a socket without faults, so that the seed chosen above is
    // the one in force when the job starts.
    dev.ReseedFaults();
}

// The module as the host sees it: started, handshaken, destroyed.
class Module {
public:
    explicit Module(sim::host::SimHost& host) : m_host(host)
    {
        // The calling thread is attached first because the signals below are sent and received in
        // its name. The destructor undoes the two steps in reverse order.
        m_self = sim::ose::AttachCurrentThread("nandhost");
        m_pid = sim::ose::StartModule(lm_alg_main);
    }
    // Sends the destroy signal only while an algorithm object is still held. After an explicit
    // Destroy, or a handshake that got no answer, the process is just killed.
    ~Module()
    {
        if (m_alg != nullptr) Destroy();
        sim::ose::KillProcess(m_pid);
        sim::ose::DetachCurrentThread();
    }
    // Trades pointers with the module: the host's API goes out in a signal and the algorithm
    // object comes back in one. Returns null when no answer arrives before the time-out, and m_alg
    // then stays null. The object belongs to the module and must not be used after Destroy.
    PLAlgorithm* Handshake()
    {
        union SIGNAL* s = alloc(sizeof(LmPtrSignal), kSigAlgPtr);
        s->ptr_sig.ptr = static_cast<ProgAPI*>(&m_host);
        send(&s, m_pid);
        // In an OSE selection array the first element is the count of signal numbers that follow,
        // so this waits for kSigAlgPtr alone and leaves other signals queued.
        static const SIGSELECT sel[] = {1, kSigAlgPtr};
        union SIGNAL* r = receive_w_tmo(10000, sel);
        if (r == nullptr) return nullptr;
        m_alg = static_cast<PLAlgorithm*>(r->ptr_sig.ptr);
        free_buf(&r);
        return m_alg;
    }
    bool Destroy()
    {
        union SIGNAL* s = alloc(sizeof(LmPlainSignal), kSigAlgDestroy);
        send(&s, m_pid);
        static const SIGSELECT sel[] = {1, kSigAlgDestroy};
        union SIGNAL* r = receive_w_tmo(10000, sel);
        // Cleared whether or not the answer came, so the destructor does not ask a second time and
        // wait through another time-out.
        m_alg = nullptr;
        if (r == nullptr) return false;
        free_buf(&r);
        return true;
    }

private:
    sim::host::SimHost& m_host;
    PROCESS m_self = 0;
    PROCESS m_pid = 0;
    PLAlgorithm* m_alg = nullptr;
};

// Describes count whole blocks of an image buffer starting at block first. The end pointer is
// inclusive, so count must be at least 1. The products are widened to 64 bits before they are used
// as byte offsets.
ImagePageInfo Window(uint8_t* base, uint32_t first, uint32_t count)
{
    ImagePageInfo w;
    w.beg_data_p = base + uint64_t(first) * kBlockBytes;
    w.end_data_p = w.beg_data_p + uint64_t(count) * kBlockBytes - 1;
    w.OffsetSet(uint64_t(first) * kBlockBytes);
    w.sector_num = first;
    w.num_sectors = count;
    return w;
}

// One OTP page (host sector 2048 + j) as its own window over the OTP part (30 pages from image
// byte 0x10800000): the host hands the OTP area to the algorithm sector by sector after the blocks.
ImagePageInfo OtpWindow(uint8_t* otpPart, uint32_t sector)
{
    const DEVSECTOR& s = dt::_sects[sector];
    ImagePageInfo w;
    // The buffer holds the OTP pages alone, so the image base is taken off for the pointers, while
    // the offset set below stays the position in the full image. The sector's last byte is
    // inclusive, as is the window's end pointer.
    w.beg_data_p = otpPart + (s.first - dt::kOtpImageBase);
    w.end_data_p = otpPart + (s.last - dt::kOtpImageBase);
    w.OffsetSet(s.first);
    w.sector_num = sector;
    w.num_sectors = 1;
    return w;
}

// Progress lines on standard error while a long operation runs: one every two seconds, and one
// when it ends.
class ProgressMeter {
public:
    explicit ProgressMeter(bool on) : m_on(on) {}
    void Start(const std::string& op, uint32_t total)
    {
        m_op = op;
        m_total = total;
        m_done = 0;
        // Both times start equal, so the first progress line comes two seconds after the start at
        // the earliest, and a short operation prints just its closing line.
        m_t0 = m_last = std::chrono::steady_clock::now();
        m_running = true;
    }
    void Step(uint32_t done)
    {
        if (!m_on || !m_running) return;
        // The count cannot run backwards or past the total. The engine may tick more often than
        // there are blocks, and the line then stays at total / total.
        m_done = std::min(std::max(m_done, done), m_total);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < std::chrono::seconds(2)) return;
        m_last = now;
        std::fprintf(stderr, "nandhost: %-10s %5u / %u blocks, %.0f s\n", m_op.c_str(), m_done, m_total, Seconds(now));
    }
    void End()
    {
        // A second End prints nothing. ReadSocket closes its own meter and Operation calls End
        // again afterwards, which relies on this.
        if (!m_on || !m_running) return;
        m_running = false;
        std::fprintf(stderr, "nandhost: %-10s done in %.1f s\n", m_op.c_str(), Seconds(std::chrono::steady_clock::now()));
    }
    bool Running() const { return m_running; }

private:
    double Seconds(std::chrono::steady_clock::time_point now) const
    {
        return std::chrono::duration<double>(now - m_t0).count();
    }
    bool m_on;
    bool m_running = false;
    std::string m_op;
    uint32_t m_total = 0, m_done = 0;
    std::chrono::steady_clock::time_point m_t0, m_last;
};

// Writes device blocks first to last, both inclusive, as raw pages. If first is above last, the
// loop does not run and the file is left empty.
void WriteDump(const sim::board::NandDevice& dev, const std::filesystem::path& file, uint32_t first, uint32_t last)
{
    FileWritten(file);
    std::ofstream out(file, std::ios::binary);
    if (!out) throw JobError(file.string() + ": cannot write");
    // Whole blocks per write: one system call per 16 blocks, not one per page.
    constexpr uint32_t kChunkBlocks = 16;
    std::vector<uint8_t> chunk(size_t(kChunkBlocks) * dt::kPagesPerBlock * kPageBytes);
    for (uint32_t b = first; b <= last;) {
        // The last chunk may be short: blocks 0 to 20 go out as 16 and then 5.
        const uint32_t n = std::min(kChunkBlocks, last - b + 1);
        uint8_t* at = chunk.data();
        for (uint32_t r = b * dt::kPagesPerBlock; r < (b + n) * dt::kPagesPerBlock; ++r, at += kPageBytes)
            dev.PageRead(r, at);
        // The length comes from how far the fill pointer moved, so a short last chunk does not
        // also write the stale pages of the chunk before it.
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(at - chunk.data()));
        b += n;
    }
    out.close();
    if (!out) throw JobError(file.string() + ": write failed");
}

// A failed open is not tested at once: the stream keeps its failure state through write and close,
// so the one check at the end catches open, write and flush errors alike.
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    FileWritten(file);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw JobError(file.string() + ": write failed");
}

}  // namespace

// An unlisted code gives an empty string, not null, so the result can be added to text directly.
const char* ResultName(int code)
{
    switch (code) {
    case 0: return "pass";
    case 1: return "aborted";
    case 2: return "power-up failure";
    case 3: return "blank check failure";
    case 6: return "program failure";
    case 7: return "protect failure";
    case 10: return "erase failure";
    case 11: return "verify failure";
    case 12: return "read failure";
    default: return "";
    }
}

// An entry's position is its operation code, so the order of the table must not change. There are
// 22 names, and code 22 therefore becomes "operation 22".
std::string DevOpName(uint32_t op)
{
    static const char* const kNames[] = {"idcheck", "blankcheck", "erase", "program", "protect", "verify",
                                         "read", "powerup", "powerdown", "secure", "prog_verify_pre_sec",
                                         "prog_verify_post_sec", "stand_alone_verify", "read_verify",
                                         "verify_sec_prot", "alg_feature_query", "read_sec_prot", "verify_otp",
                                         "program_otp", "protect_otp", "blankcheck_otp", "read_otp"};
    if (op < sizeof kNames / sizeof kNames[0]) return kNames[op];
    return "operation " + std::to_string(op);
}

int JobOutcome::ExitCode() const
{
    // A run that could not be completed outranks a socket failure: 2 is returned even if some
    // sockets had already failed. 1 means the run is valid but at least one socket failed, and 0
    // means neither.
    if (!handshake || raised || interrupted || refused || !option_errors.empty()) return 2;
    for (const auto& s : sockets)
        if (s.failed) return 1;
    return 0;
}

namespace {

// The image as the host hands it over: whole blocks, and the OTP pages when the job has them.
struct JobImage {
    // The host and the page store keep references into this buffer after BoardSetUp, so it must
    // not be resized, moved or changed from then on.
    std::vector<uint8_t> bytes;    // whole blocks (and the OTP tail when the image carries it)
    std::vector<uint8_t> otpPart;  // the 30 OTP pages, empty when the job has none
    uint32_t blocks = 0;
    bool hasOtp = false;   // the OTP pages follow block 2047 in the image
    bool withOtp = false;  // the OTP pages take part (from the image or the job's OTP file)
};

constexpr size_t kOtpBytes = size_t(dt::kOtpPages) * kPageBytes;

// Loads the image and brings it to a size the later steps can rely on: whole blocks, or all blocks
// plus every OTP page. An incomplete last page is an error unless padding was asked for, and then
// it leaves a warning.
JobImage ImageLoad(const Job& job, const RunOptions& opts, std::vector<std::string>& warnings)
{
    JobImage img;
    const uint64_t maxBytes = uint64_t(dt::kOtpImageBase) + uint64_t(dt::kOtpPages) * kPageBytes;
    img.bytes = FileBytes(job.image, "image", maxBytes);
    if (const size_t part = img.bytes.size() % kPageBytes; part != 0) {
        const std::string what = job.image.string() + ": the image holds " + std::to_string(img.bytes.size()) +
                                 " bytes, not a whole number of " + std::to_string(kPageBytes) + "-byte pages";
        if (!opts.pad) throw JobError(what + " (--pad fills its last page with 0xFF)");
        warnings.push_back(what + "; its last page is filled with " + std::to_string(kPageBytes - part) + " bytes of 0xFF");
    }
    // Rounds up to whole blocks and stops at the device size: 2 blocks and 1 page count as 3
    // blocks. OTP bytes at the end of a full image would otherwise be counted as a further block.
    img.blocks = uint32_t(std::min<uint64_t>((img.bytes.size() + kBlockBytes - 1) / kBlockBytes, dt::kBlocks));
    // Must be decided from the file's own length, before the resize below changes it. One byte
    // past the last block is enough for the image to count as carrying OTP pages.
    img.hasOtp = img.bytes.size() > dt::kOtpImageBase;
    // The host works on whole blocks: a short last block is padded with erased bytes.
    img.bytes.resize(img.hasOtp ? maxBytes : uint64_t(img.blocks) * kBlockBytes, 0xFF);
    // The OTP pages: the image's tail after block 2047, or the job's own OTP file.
    if (img.hasOtp) img.otpPart.assign(img.bytes.begin() + long(dt::kOtpImageBase), img.bytes.end());
    if (job.otp_image) {
        // Two sources for the same OTP pages are refused instead of letting one silently win.
        if (img.hasOtp) throw JobError(job.otp_image->string() + ": the image already carries the OTP pages");
        img.otpPart = FileBytes(*job.otp_image, "OTP image", kOtpBytes);
        // OtpWindow points into this buffer for every OTP page, so a shorter file is filled up to
        // the full size with 0xFF, the erased value.
        img.otpPart.resize(kOtpBytes, 0xFF);
    }
    img.withOtp = !img.otpPart.empty();
    return img;
}

// The board's sockets as the job describes them, and the host's options, job strings, job type
// and address range.
void BoardSetUp(const Job& job, JobImage& img, sim::HostRig& rig)
{
    auto& board = rig.board;
    auto& host = rig.host;
    // Any other build name leaves the board's own FPGA version in place.
    if (job.fpga == "accelerated") board.FpgaVersionSet(0xF116, 4);
    if (job.fpga == "streaming") board.FpgaVersionSet(0xF117, 4);

    // Every socket is visited, not just those in the job. One the job does not name is emptied on
    // the board and disabled on the host, so both sides agree that nothing is there.
    for (int dut = 0; dut < 4; ++dut) {
        const int socket = 4 - dut;
        auto it = std::find_if(job.sockets.begin(), job.sockets.end(), [&](const SocketSpec& s) { return s.socket == socket; });
        if (it == job.sockets.end()) {
            board.SocketEmptySet(dut, true);
            host.SocketStatusSet(SKT_DISABLE, socket);
        } else {
            auto otp = job.otp_preload.find(socket);
            ApplySocket(board, *it, otp == job.otp_preload.end() ? nullptr : &otp->second);
        }
    }

    // Numbers and strings go to the host through separate calls, and the engine has to read an
    // option as the type it was given. RunOnce watches for the mismatch.
    host.WorkSpaceSizeSet(job.work_space);
    host.OptionSet("Bad block handling type", job.scheme);
    for (const auto& [index, text] : job.job_strings) host.JobStringSet(index, text);
    for (const auto& [name, value] : job.options) {
        if (const auto* v = std::get_if<uint32_t>(&value))
            host.OptionSet(name, *v);
        else
            host.OptionStringSet(name, std::get<std::string>(value));
    }
    const bool programJob = std::find(job.operations.begin(), job.operations.end(), "program") != job.operations.end();
    host.JobTypeSet(programJob ? 1 : 2);
    // The job's address range: the image's blocks (and its OTP pages when it has them).
    for (uint32_t s = 0; s < dt::kNumSectors; ++s) {
        // The first table enables the image's blocks and, when they take part, the OTP sectors.
        // The second holds OTP sectors alone. With a 100-block image and no OTP, sectors 0 to 99
        // are on in the first table and none in the second. The first table is also what
        // PlacementCollect asks for switched-off blocks.
        const bool inImage = s < img.blocks || (s >= dt::kBlocks && img.withOtp);
        host.SectorEnableSet(1, s, inImage);
        host.SectorEnableSet(2, s, s >= dt::kBlocks && img.withOtp);
    }
    host.SectorEnableApply();
    // Both calls take the buffer at its final size. The lend is counted in pages, and the division
    // leaves no remainder because ImageLoad padded the image.
    host.ImageView(img.bytes);  // the one copy of the image, outliving the rig
    // The devices' pages that hold image data reference the image instead of copies of it.
    board.Store()->Lend(img.bytes.data(), img.bytes.size() / kPageBytes);
}

// One job on a set-up board: the algorithm's calls, each timed and each raise kept in the outcome.
class JobRunner {
public:
    JobRunner(const Job& job, const RunOptions& opts, JobImage& img, sim::HostRig& rig, FlashAlg64& fa,
              sim::host::MassStorage* massStorage, JobOutcome& out)
        : m_job(job), m_opts(opts), m_img(img), m_host(rig.host), m_fa(fa), m_massStorage(massStorage), m_out(out),
          m_meter(opts.progress)
    {
        // A first estimate, replaced by the scheme's own block count once PlacementCollect has
        // read it after power-up.
        m_progBlocks = img.blocks;
        // Used as a tick and not to abort: it returns false on every call. It captures this
        // object, so RunOnce clears the hook when it is done with the module.
        m_host.abort_when = [this] {
            if (m_tickMeter) m_meter.Step(++m_ticks);
            return false;
        };
        // Collects the job's sockets as DUT bits: sockets 1 and 4 give 0x9.
        for (const auto& spec : job.sockets) m_jobMask = uint8_t(m_jobMask | (1u << DutOf(spec.socket)));
    }

    // Initialize, power-up and ID check; false when one of them raised.
    bool Start()
    {
        // Each step runs only if the one before it succeeded. Wrongly typed options are found by
        // the host's read hook during the call, which is why the list is looked at after
        // Initialize returns.
        bool ok = Call("initialize", [&] { m_fa.Initialize(); });
        // An option given as a string where a number is read (or the reverse) stops the job.
        if (!m_out.option_errors.empty()) ok = false;
        if (ok) {
            m_host.CurrentDevOpSet(AlgorithmTypes::POWERUP);
            ok = Call("powerup", [&] { m_fa.PowerUp(); });
        }
        if (ok) {
            m_host.CurrentDevOpSet(AlgorithmTypes::IDCHECK);
            ok = Call("idcheck", [&] { m_out.id_check = m_fa.IDCheck(); });
        }
        // Sockets failed while the module powered up and identified the devices (scheme checks after
        // the factory scan, wrong IDs, empty sockets) are part of the verdict too.
        if (!m_host.FailReports().empty() || !ok) {
            // The entry is added only when there is something to tell, so a clean start leaves no
            // power-up column in the table. It is charged to all sockets of the job, because a
            // socket that failed here may already be disabled.
            OpOutcome pu;
            pu.op = "powerup";
            pu.ran_on = m_jobMask;
            pu.raised = !ok;
            pu.reports = m_host.FailReports();
            m_out.ops.push_back(std::move(pu));
        }
        // Has to wait for power-up, when the scheme has built its block mapping, and must come
        // before the first operation so that RunOnce can still refuse the job.
        if (ok) PlacementCollect();
        return ok;
    }

    // One of the job's operations with the failure reports it produced; false when it raised.
    bool Operation(const OpInfo& info, int jobIndex)
    {
        OpOutcome oo;
        oo.op = info.name;
        oo.job_index = jobIndex;
        // Taken before the call, since a socket that fails during the operation may be disabled by
        // the end of it and still has run it.
        oo.ran_on = EnabledMask();
        m_host.CurrentDevOpSet(info.op);
        // The host keeps one growing list of reports for the run. Remembering its length here lets
        // the new ones be cut out afterwards.
        const size_t reportsBefore = m_host.FailReports().size();
        bool ok = true;
        // Erase and blank check are one call each: the engine's event check once per block counts them.
        const bool wholeDevice = info.op == AlgorithmTypes::ERASE || info.op == AlgorithmTypes::BLANKCHECK;
        m_ticks = 0;
        m_tickMeter = wholeDevice;
        // Read starts a meter of its own for each socket. The others count up to the scheme's
        // block number when the whole device is covered, and up to the image's blocks otherwise.
        if (info.op != AlgorithmTypes::READ && info.op != AlgorithmTypes::PROTECT)
            m_meter.Start(info.name, wholeDevice ? m_progBlocks : m_img.blocks);
        if (info.op == AlgorithmTypes::ERASE) {
            ok = Call(info.name, [&] { oo.result = m_fa.Erase(); });
        } else if (info.op == AlgorithmTypes::BLANKCHECK) {
            ok = Call(info.name, [&] { oo.result = m_fa.BlankCheck(); });
        } else if (info.op == AlgorithmTypes::PROTECT) {
            ok = Call(info.name, [&] { oo.result = m_fa.Protect(); });
        } else if (info.op == AlgorithmTypes::READ) {
            // Sockets are read one after the other, and one that has failed earlier is passed
            // over. A raised error ends the loop, so the sockets behind it are not read.
            for (const auto& spec : m_job.sockets)
                if (ok && m_host.SocketStatusGet(spec.socket) == SKT_ENABLE) ok = ReadSocket(info, spec.socket, oo);
        } else {
            ok = ProgramOrVerify(info, oo);
        }
        m_tickMeter = false;
        m_meter.End();
        oo.reports.assign(m_host.FailReports().begin() + long(reportsBefore), m_host.FailReports().end());
        // Marks which of the new reports came from the OTP part, because their addresses do not
        // name a block. With 3 reports before the operation, 5 after it and the OTP range [4, 5),
        // the flags are false, true.
        for (size_t k = reportsBefore; k < m_host.FailReports().size(); ++k)
            oo.on_otp.push_back(std::any_of(m_otpRanges.begin(), m_otpRanges.end(),
                                            [&](const auto& r) { return k >= r.first && k < r.second; }));
        m_otpRanges.clear();
        oo.raised = !ok;
        m_out.ops.push_back(std::move(oo));
        return ok;
    }

    // Power-down; sockets its re-scan reports are a warning (the verdicts cover power-up and the
    // job's operations).
    void Finish()
    {
        // After a raised error the engine is not called again. A refused or interrupted job is
        // still powered down.
        if (m_out.handshake && !m_out.raised) {
            const size_t reportsBefore = m_host.FailReports().size();
            m_host.CurrentDevOpSet(AlgorithmTypes::POWERDOWN);
            Call("powerdown", [&] { m_fa.PowerDown(); });
            m_out.powerdown_reports.assign(m_host.FailReports().begin() + long(reportsBefore), m_host.FailReports().end());
            for (const auto& r : m_out.powerdown_reports) {
                std::string sk;
                // DUT 3 is socket 1, so counting the bits down lists the sockets in rising order:
                // mask 0x9 gives "1, 4".
                for (int i = 3; i >= 0; --i)
                    if (r.mask & (1u << i)) sk += (sk.empty() ? "" : ", ") + std::to_string(4 - i);
                m_out.warnings.push_back("power-down: the bad-block re-scan reported socket " + sk + " (" +
                                         DevOpName(r.op) + ", address " + std::to_string(r.address) + ")");
            }
        }
    }

private:
    template <class F>
    bool Call(const char* what, F&& f)
    {
        // Runs one engine call and turns a raised error into a recorded one. The time is
        // simulated, not wall clock, and is added even when the call raised. It adds up under the
        // call's name, so all windows of an operation share one total.
        const uint64_t t0 = sim::SimClock::NowNs();
        auto e = m_host.Call(f);
        m_out.op_time_ns[what] += sim::SimClock::NowNs() - t0;
        if (e) {
            m_out.raised = *e;
            m_out.raised_during = what;
            return false;
        }
        return true;
    }

    // Keeps the first failing result of an operation's calls.
    static void Keep(OpOutcome& oo, int r)
    {
        // A later pass does not wipe out an earlier failure, and a later failure does not replace
        // the first.
        if (r != 0 && oo.result == 0) oo.result = r;
    }

    // Program or verify over the image in windows, then the OTP pages one sector at a time.
    bool ProgramOrVerify(const OpInfo& info, OpOutcome& oo)
    {
        const bool program = info.op == AlgorithmTypes::PROGRAM;
        bool ok = true;
        // The step must be above zero or the loop would not advance. With windows of 100 blocks, a
        // 250-block image goes out as 100, 100 and 50. A failing result does not end the loop, so
        // sockets that are still good get the rest of the image.
        for (uint32_t first = 0; ok && first < m_img.blocks; first += m_opts.window_blocks) {
            const uint32_t n = std::min(m_opts.window_blocks, m_img.blocks - first);
            ImagePageInfo w =
                m_massStorage ? m_massStorage->Window(first, n, kBlockBytes) : Window(m_img.bytes.data(), first, n);
            int r = 0;
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); });
            Keep(oo, r);
            m_meter.Step(first + n);
            if (r == 1) break;  // aborted
        }
        // Reports from here to the end of the OTP loop form a half-open index range, which
        // Operation uses to tell them from block reports. Without OTP pages the range is empty and
        // matches nothing.
        const size_t otpFrom = m_host.FailReports().size();
        for (uint32_t s = dt::kBlocks; ok && m_img.withOtp && oo.result != 1 && s < dt::kNumSectors; ++s) {
            ImagePageInfo w = OtpWindow(m_img.otpPart.data(), s);
            int r = 0;
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); });
            Keep(oo, r);
            if (r == 1) break;  // aborted
        }
        m_otpRanges.emplace_back(otpFrom, m_host.FailReports().size());
        return ok;
    }

    // Reads one socket back while the others stand aside; the read-back goes into the image's
    // layout, an OTP part of its own into its own file.
    bool ReadSocket(const OpInfo& info, int socket, OpOutcome& oo)
    {
        SKT_STATUS_E saved[4];
        // The others are switched off so that the data read can come from one device alone. Their
        // states are saved because some may already be disabled by a failure.
        for (int n = 1; n <= 4; ++n) {
            saved[n - 1] = m_host.SocketStatusGet(n);
            if (n != socket && saved[n - 1] == SKT_ENABLE) m_host.SocketStatusSet(SKT_DISABLE, n);
        }
        bool ok = true;
        m_meter.Start(std::string(info.name) + " " + std::to_string(socket), m_img.blocks);
        // Starts as 0xFF over the full image size, so windows that were not reached after a raised
        // error look erased in the read-back file.
        std::vector<uint8_t> buf(m_img.bytes.size(), 0xFF);
        for (uint32_t first = 0; ok && first < m_img.blocks; first += m_opts.window_blocks) {
            const uint32_t n = std::min(m_opts.window_blocks, m_img.blocks - first);
            // Read-back uses a window over plain memory for every FPGA build. The mass-storage
            // windows are for program and verify.
            ImagePageInfo w = Window(buf.data(), first, n);
            int r = 0;
            ok = Call(info.name, [&] { r = m_fa.Read(w); });
            Keep(oo, r);
            m_meter.Step(first + n);
        }
        std::vector<uint8_t> otpBuf(m_img.withOtp ? kOtpBytes : 0, 0xFF);
        const size_t otpFrom = m_host.FailReports().size();
        for (uint32_t s = dt::kBlocks; ok && m_img.withOtp && s < dt::kNumSectors; ++s) {
            ImagePageInfo w = OtpWindow(otpBuf.data(), s);
            int r = 0;
            ok = Call(info.name, [&] { r = m_fa.Read(w); });
            Keep(oo, r);
        }
        m_otpRanges.emplace_back(otpFrom, m_host.FailReports().size());
        // If the image carries its OTP pages, the read-back is given the same layout and can be
        // compared byte for byte. If they came from a separate file, they go to a separate file.
        if (m_img.hasOtp) std::copy(otpBuf.begin(), otpBuf.end(), buf.begin() + long(dt::kOtpImageBase));
        if (m_img.withOtp && !m_img.hasOtp && m_opts.out_dir)
            WriteBytes(*m_opts.out_dir / ("read-" + std::to_string(socket) + ".otp.bin"), otpBuf);
        if (m_img.withOtp && m_opts.keep_reads) m_out.otp_reads[socket] = otpBuf;
        // Puts back just the sockets this call switched off. The state of the socket that was read
        // is left alone, so a failure during the read keeps it disabled.
        for (int n = 1; n <= 4; ++n)
            if (n != socket && saved[n - 1] == SKT_ENABLE) m_host.SocketStatusSet(SKT_ENABLE, n);
        // The file must be written before the buffer is moved into the outcome, which leaves it
        // empty.
        if (m_opts.out_dir) WriteBytes(*m_opts.out_dir / ("read-" + std::to_string(socket) + ".bin"), buf);
        if (m_opts.keep_reads) m_out.reads[socket] = std::move(buf);
        m_meter.End();
        return ok;
    }

    // Sockets the host has enabled for the next operation (DUT mask).
    uint8_t EnabledMask()
    {
        uint8_t m = 0;
        for (int n = 1; n <= 4; ++n)
            if (m_host.SocketStatusGet(n) == SKT_ENABLE) m = uint8_t(m | (1u << DutOf(n)));
        return m;
    }


    // Each socket's placement of the image blocks as the scheme maps them after power-up: the
    // blocks it programs, the sectors it leaves on, its translation, and the pages it hands over.
    void PlacementCollect()
    {
        // Asks the scheme itself, page by page, where it would put the image, without programming
        // anything. The result feeds the placement text, the refusal of unwritten data and the
        // device blocks named in failure reports.
        BadBlockMgr* mgr = LM_Phapi::m_BBMgr_p;
        if (mgr == nullptr) return;
        std::map<int, Placement> all;
        // The scheme's code can raise, so it runs under the host's guard. This goes past the
        // runner's own Call: an error here is not recorded as a job error and simply leaves the
        // placement empty.
        const auto e = m_host.Call([&] {
            const uint32_t prog = mgr->NumBlocksProgGet();
            m_progBlocks = prog;
            ImagePageInfo w = Window(m_img.bytes.data(), 0, m_img.blocks);
            std::vector<std::array<uint32_t, 4>> dev(m_img.blocks);
            // Per image block and socket: 1 the block holds data, 2 the scheme writes a page of
            // it, 4 a page with data is not written.
            std::vector<std::array<uint8_t, 4>> seen(m_img.blocks);
            std::vector<bool> hasData(m_img.blocks), switchedOff(m_img.blocks);
            for (uint32_t l = 0; l < m_img.blocks; ++l) {
                // Until the scheme is seen to write at least one page, a block counts as not
                // placed on every DUT.
                dev[l].fill(Placement::kNotPlaced);
                seen[l].fill(0);
                // Page contents are scanned before the tests below can leave the loop, since
                // blocks beyond the scheme or switched off must also be known to hold data.
                std::array<bool, dt::kPagesPerBlock> data{};
                for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) {
                    const uint8_t* pg = m_img.bytes.data() + size_t(l) * kBlockBytes + size_t(p) * kPageBytes;
                    data[p] = std::any_of(pg, pg + kPageBytes, [](uint8_t b) { return b != 0xFF; });
                    hasData[l] = hasData[l] || data[p];
                }
                switchedOff[l] = l < prog && !m_host.SectorEnableGet(1, l);
                if (l >= prog || switchedOff[l]) continue;
                // The translation works in place: it starts from the logical number for each DUT
                // and is replaced by the device block.
                uint32_t phys[4] = {l, l, l, l};
                mgr->BlockNumTranslate(l, phys);
                for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) {
                    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                    uint8_t* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
                    mgr->PageDataGet(l, p, mode, bufs, w);
                    for (int d = 0; d < 4; ++d) {
                        // In all-DUTs mode the first pointer stands for every device; otherwise
                        // each DUT has its own. A null pointer means the scheme writes nothing
                        // there.
                        const bool written = (mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? bufs[0] : bufs[d]) != nullptr;
                        if (written) seen[l][d] |= 2;
                        if (data[p] && !written) seen[l][d] |= 4;
                    }
                }
                // Being translated is not enough: a block is placed when a page of it is handed
                // over and its device block lies inside the device. A block whose pages are all
                // withheld ends up as left out.
                for (int d = 0; d < 4; ++d)
                    if ((seen[l][d] & 2) && phys[d] < dt::kBlocks) dev[l][d] = phys[d];
            }
            for (const auto& spec : m_job.sockets) {
                const int d = DutOf(spec.socket);
                // A socket that failed in power-up is not enabled here and gets neither a
                // placement nor a bad-block list.
                if (m_host.SocketStatusGet(spec.socket) != SKT_ENABLE) continue;
                Placement pl;
                pl.device_of.resize(m_img.blocks);
                for (uint32_t l = 0; l < m_img.blocks; ++l) pl.device_of[l] = dev[l][d];
                std::set<uint32_t> bad;
                for (uint32_t k = 0; mgr->m_bb_list[d] != nullptr && k < mgr->m_bb_listed[d] && k <= mgr->m_blk_bad_max; ++k)
                    bad.insert(mgr->m_bb_list[d][k].block);
                std::set<uint32_t> used;
                for (uint32_t b : pl.device_of)
                    if (b != Placement::kNotPlaced) used.insert(b);
                // A bad block counts as skipped only between the first and last block used. With
                // device blocks 0, 1 and 3 in use and 2 and 9 bad, block 2 is skipped and 9 is
                // not, as the image did not reach it.
                if (!used.empty())
                    for (uint32_t b : bad)
                        if (b > *used.begin() && b < *used.rbegin() && !used.count(b)) pl.skipped.push_back(b);
                // What the scheme leaves out, and the image data it therefore never writes.
                std::vector<uint32_t> beyond, beyondData, leftOut, leftOutData, pagesData;
                // Each image block falls in at most one group: past the scheme's count, not
                // placed, or placed with some data pages not written. Blocks without data go into
                // left_out as information, while those with data go into unwritten and can stop
                // the job.
                for (uint32_t l = 0; l < m_img.blocks; ++l) {
                    if (l >= prog) {
                        beyond.push_back(l);
                        if (hasData[l]) beyondData.push_back(l);
                    } else if (pl.device_of[l] == Placement::kNotPlaced) {
                        leftOut.push_back(l);
                        if (hasData[l]) leftOutData.push_back(l);
                    } else if (seen[l][d] & 4) {
                        pagesData.push_back(l);
                    }
                }
                const std::string scheme = "scheme " + std::to_string(m_job.scheme);
                if (!beyond.empty())
                    pl.left_out.push_back(scheme + " programs " + std::to_string(prog) + " blocks; image blocks " +
                                          RunsText(beyond) + " are beyond them");
                if (!leftOut.empty()) pl.left_out.push_back("image blocks " + RunsText(leftOut) + " are left out by " + scheme);
                if (!beyondData.empty())
                    pl.unwritten.push_back(scheme + " programs " + std::to_string(prog) + " blocks; image blocks " +
                                           RunsText(beyondData) + " hold data");
                if (!leftOutData.empty())
                    pl.unwritten.push_back(scheme + " leaves out image blocks " + RunsText(leftOutData) +
                                           " (outside its partitions or switched off); they hold data");
                if (!pagesData.empty())
                    pl.unwritten.push_back(scheme + " does not write every page with data of image blocks " +
                                           RunsText(pagesData));
                // Filled in a local map that is handed over after the guarded call, so an error
                // halfway does not leave some sockets with a placement and others without.
                all[spec.socket] = std::move(pl);
                m_badLists[spec.socket].assign(bad.begin(), bad.end());
            }
        });
        if (e) return;
        m_out.placement = std::move(all);
        // The same findings on several sockets are one line naming them all.
        std::map<std::string, std::vector<uint32_t>> bySocket;
        // Grouping works on the exact text, so the findings must not contain the socket number.
        // The placement map is sorted by socket, which gives RunsText the rising order it needs:
        // four equal findings become "sockets 1-4".
        for (const auto& [socket, pl] : m_out.placement)
            for (const auto& u : pl.unwritten) bySocket[u].push_back(uint32_t(socket));
        for (const auto& [text, socks] : bySocket)
            m_out.unwritten.push_back((socks.size() == 1 ? "socket " : "sockets ") + RunsText(socks) + ": " + text);
    }

public:
    const std::map<int, std::vector<uint32_t>>& BadLists() const { return m_badLists; }

private:
    uint8_t m_jobMask = 0;
    uint32_t m_progBlocks = 0;  // blocks the scheme programs (erase and blank check cover them)
    uint32_t m_ticks = 0;
    bool m_tickMeter = false;
    // Half-open ranges for the current operation. A read adds one per socket, and Operation clears
    // them once the flags are set.
    std::vector<std::pair<size_t, size_t>> m_otpRanges;  // host report indices made on the OTP pages
    std::map<int, std::vector<uint32_t>> m_badLists;
    const Job& m_job;
    const RunOptions& m_opts;
    JobImage& m_img;
    sim::host::SimHost& m_host;
    FlashAlg64& m_fa;
    sim::host::MassStorage* m_massStorage;
    JobOutcome& m_out;
    ProgressMeter m_meter;
};

// Where a report's address points, as the engine forms it: (logical block << 12) | page for
// erase and program, plus the word offset for blank check and verify; OTP pages and power-up
// checks carry no block.
ReportPlace PlaceOf(const OpOutcome& oo, size_t k, const JobOutcome& out)
{
    // The block is the address above its low 12 bits and the rest is a page or an offset: a
    // program report at 0x5003 is logical block 5, page 3.
    const sim::host::FailReport& r = oo.reports[k];
    ReportPlace pl;
    const uint32_t a = r.address;
    // Power-up addresses are not block addresses, so this case returns before any block is worked
    // out. The tests go from specific to general: ID check at 0xED02 gives "extra ID byte 2",
    // while another ID-check address gives "device ID".
    if (oo.op == "powerup") {
        if (r.op == AlgorithmTypes::IDCHECK)
            pl.what = a >= 0xED00 && a < 0xED10 ? "extra ID byte " + std::to_string(a - 0xED00) : "device ID";
        else if (r.op == AlgorithmTypes::READ && r.data == 1 && a == 0)
            pl.what = "scheme check after the factory scan";
        else if (r.op == AlgorithmTypes::READ && r.data == 0)
            pl.what = "ready time-out (the device did not become ready)";
        else
            pl.what = "power-up";
        return pl;
    }
    if (k < oo.on_otp.size() && oo.on_otp[k]) {
        pl.what = "OTP pages";
        if (a != 0) pl.offset = a & 0xFFFu;
        return pl;
    }
    switch (r.op) {
    case AlgorithmTypes::ERASE: pl.what = "block"; break;
    case AlgorithmTypes::PROGRAM: pl.what = "block and page"; pl.page = a & 0xFFFu; break;
    case AlgorithmTypes::VERIFY:
    case AlgorithmTypes::BLANKCHECK:
    case AlgorithmTypes::READ: pl.what = "block, page plus word offset"; pl.offset = a & 0xFFFu; break;
    // An operation with no known address layout returns here, so no block number is made up for
    // it.
    default: pl.what = "address " + std::to_string(a); return pl;
    }
    pl.logical = a >> 12;
    // One report can cover several sockets, and each may have the logical block at a different
    // device block. Sockets without a placement, and blocks outside the image or not placed, are
    // left out of the map.
    for (int i = 0; i < 4; ++i) {
        if (!(r.mask & (1u << i))) continue;
        auto it = out.placement.find(4 - i);
        if (it != out.placement.end() && *pl.logical < it->second.device_of.size() &&
            it->second.device_of[*pl.logical] != Placement::kNotPlaced)
            pl.device[4 - i] = it->second.device_of[*pl.logical];
    }
    return pl;
}

std::string PlaceText(const ReportPlace& pl, int socket)
{
    // Without a logical block there is just the description to give. Otherwise the text grows with
    // what is known, as in "logical block 5 (device block 6), page 3".
    if (!pl.logical) return pl.what + (pl.offset ? " offset " + std::to_string(*pl.offset) : "");
    std::string t = "logical block " + std::to_string(*pl.logical);
    auto it = pl.device.find(socket);
    if (it != pl.device.end()) t += " (device block " + std::to_string(it->second) + ")";
    if (pl.page) t += ", page " + std::to_string(*pl.page);
    if (pl.offset) t += ", page + word offset " + std::to_string(*pl.offset);
    return t;
}

std::string RaisedText(const sim::host::HostError& e)
{
    return "error " + std::to_string(e.code) + (e.has_text ? ": " + e.text : "") + " (" + e.file + " line " +
           std::to_string(e.line) + ")";
}

// Each socket's verdict from the operations' results and failure reports: an operation that
// did not run on a socket is skipped (and says why), a raised error makes every socket's
// verdict an error.
void VerdictsCollect(const Job& job, JobOutcome& out, const std::map<int, std::vector<uint32_t>>& badLists)
{
    for (auto& oo : out.ops) {
        // One place per report, in the same order: later code uses one index for both lists. The
        // list is rebuilt from empty, so a second pass would not double it.
        oo.places.clear();
        for (size_t k = 0; k < oo.reports.size(); ++k) oo.places.push_back(PlaceOf(oo, k, out));
    }
    for (const auto& spec : job.sockets) {
        SocketOutcome so;
        so.socket = spec.socket;
        const uint32_t bit = 1u << DutOf(spec.socket);
        auto bl = badLists.find(spec.socket);
        if (bl != badLists.end()) so.bad_blocks = bl->second;
        // Holds the first operation this socket failed in, so that later operations it did not run
        // can name the cause.
        std::string stoppedBy;
        for (const auto& oo : out.ops) {
            int code = 0;
            std::string why;
            // A socket fails by the reports whose mask has its bit, not by the operation's result.
            // If program returns 6 with mask 0x8, socket 1 fails and the others pass. The reason
            // text is taken from the first such report.
            for (size_t k = 0; k < oo.reports.size(); ++k)
                if (oo.reports[k].mask & bit) {
                    code = oo.op == "powerup" ? kPowerUpFail : Op(oo.op).fail_code;
                    if (why.empty())
                        why = (oo.op == "powerup" ? std::string("reported at power-up: ")
                                                  : DevOpName(oo.reports[k].op) + " failure reported at ") +
                              PlaceText(oo.places[k], spec.socket);
                }
            // What the job itself did to the socket, beside the engine's report.
            if (!why.empty() && oo.op == "powerup")
                for (const FaultSpec& f : spec.faults) {
                    if (f.kind == "empty") why += "; the job's socket holds no device (fault \"empty\")";
                    if (f.kind == "stuck_busy") why += "; the job's device stays busy (fault \"stuck_busy\")";
                }
            const bool ran = (oo.ran_on & bit) != 0;
            // An abort names no socket, so it is charged to each one that took part and has no
            // report of its own.
            if (code == 0 && oo.result == 1 && ran) {
                code = 1;
                why = "the operation was aborted";
            }
            so.results[oo.op] = code;
            std::string state = "pass";
            // The order decides which state wins: a reported failure, then a raised error, then
            // not having run. A socket that failed before the error was raised therefore still
            // shows its failure code.
            if (code != 0) {
                state = "fail";
                so.failed = true;
                if (stoppedBy.empty()) stoppedBy = oo.op + " (" + std::to_string(code) + " " + ResultName(code) + ")";
            } else if (oo.raised && ran) {
                state = "error";
                why = out.raised ? RaisedText(*out.raised) : out.option_errors.empty() ? "" : out.option_errors.front();
            } else if (!ran) {
                state = "skipped";
                why = stoppedBy.empty() ? "the socket was not enabled" : "the socket failed in " + stoppedBy;
            }
            so.states.push_back(state);
            so.why.push_back(why);
        }
        // The run's state overrides what single operations showed, so after a refusal or a raised
        // error no socket is given a pass.
        if (out.raised || !out.handshake || out.refused || !out.option_errors.empty()) so.verdict = "error";
        else so.verdict = so.failed ? "fail" : "pass";
        out.sockets.push_back(so);
    }
}

// Each socket's device and OTP area into the output folder.
// Block 0 to the last block the image went to or that holds anything: the rest is erased.
uint32_t LastTouched(const sim::board::NandDevice& dev, const Placement* pl)
{
    // Rows are visited in rising order, so the last one that is not erased decides. An untouched
    // device gives 0, and block 0 is then still dumped.
    uint32_t last = 0;
    for (uint32_t row = 0; row < dt::kBlocks * dt::kPagesPerBlock; ++row)
        if (!dev.PageErased(row)) last = row / dt::kPagesPerBlock;
    // Image blocks full of 0xFF leave the device looking erased. Adding the placement keeps them
    // in the dump.
    if (pl != nullptr)
        for (uint32_t b : pl->device_of)
            if (b != Placement::kNotPlaced) last = std::max(last, b);
    return last;
}

void DumpsWrite(const Job& job, const RunOptions& opts, const sim::board::Board& board, const JobOutcome& out)
{
    for (const auto& spec : job.sockets) {
        const auto& dev = board.Device(DutOf(spec.socket));
        const std::string n = std::to_string(spec.socket);
        auto pl = out.placement.find(spec.socket);
        // With the touched option the range starts at block 0 and its end is found for each
        // socket, so the dump files can differ in length. Otherwise every socket gets the same
        // fixed range.
        const uint32_t last = opts.dump_touched ? LastTouched(dev, pl == out.placement.end() ? nullptr : &pl->second)
                                                : opts.dump_last;
        WriteDump(dev, *opts.out_dir / ("socket-" + n + ".bin"), opts.dump_touched ? 0 : opts.dump_first, last);
        // The device writes this file itself, so the path is noted here by hand, unlike the dump
        // above, where WriteDump does it.
        FileWritten(*opts.out_dir / ("socket-" + n + ".otp.bin"));
        if (!dev.SaveOtpFile((*opts.out_dir / ("socket-" + n + ".otp.bin")).string()))
            throw JobError("cannot write the OTP dump of socket " + n);
    }
}

// What the board and the host kept of the run once the module is gone.
void RecordsCollect(const sim::HostRig& rig, JobOutcome& out)
{
    // Runs after the module is destroyed, so messages and records made during its shutdown are
    // included.
    out.protocol_errors = rig.board.ProtocolErrors();
    for (int dut = 0; dut < 4; ++dut)
        for (const auto& w : rig.board.Device(dut).TimingWarnings()) out.timing_warnings.push_back(w.text);
    // The host keeps each event-log line as posted; a trailing line break is not part of it.
    for (std::string l : rig.host.EventLog()) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        out.event_log.push_back(l);
    }
    out.dev_records = rig.host.DevRecords();
    out.sim_time_ns = sim::SimClock::NowNs();
    out.debug = sim::ose::DebugOutput();
}

}  // namespace

namespace {

// Start of the engine's error text for an absent option. Both JobRun and OptionsProbe match it at
// the beginning, and the probe takes everything after it as the option's name, so the wording and
// the trailing space matter.
constexpr const char* kMissing = "Missing parameter: ";

JobOutcome RunOnce(const Job& job, const RunOptions& opts)
{
    JobOutcome out;
    // Declared ahead of the rig so that it is destroyed after it: the host and the page store
    // refer to its bytes until the end.
    JobImage img = ImageLoad(job, opts, out.warnings);
    BadBlockMgr::QueryFn q = nullptr;
    // An unknown scheme number is just a warning here, and the engine still gets to answer for it.
    if (!BadBlockMgr::GetBBSchemeCallBack(int(job.scheme), &q) || q == nullptr)
        out.warnings.push_back("scheme " + std::to_string(job.scheme) +
                               " is not a registered scheme (nandhost schemes lists them)");

    sim::HostRig rig;
    sim::ose::DebugClear();
    // A streaming build takes the image from the host's mass storage: program and verify get
    // kind-4 windows over it, and the FPGA streams the pages from there.
    std::optional<sim::host::MassStorage> massStorage;
    // Built on the rig and declared after it, so it is gone before the rig is.
    if (job.fpga == "streaming") massStorage.emplace(rig.host, rig.board);
    BoardSetUp(job, img, rig);
    rig.board.PartialProgramLimitSet(opts.partial_program_limit);
    if (opts.prepare) opts.prepare(rig.board);

    // Every option read: a job option nothing reads is a warning, one of the wrong type an error.
    std::map<std::string, int> reads;  // name -> 1 read as a number, 2 as a string
    rig.host.on_option_read = [&](const char* name, bool number, bool found) {
        // The value is a pair of flags, so an option read both ways ends up as 3. Every read is
        // noted, found or not, since the warning at the end is about names nothing asked for.
        reads[name] |= number ? 1 : 2;
        if (found) return;
        auto it = job.options.find(name);
        // A failed read is an error only if the job does hold the option in the other type. An
        // option given as the string "8" but read as a number lands here, while one the job lacks
        // is left to the engine.
        if (it == job.options.end() || std::holds_alternative<uint32_t>(it->second) == number) return;
        const std::string e = "option \"" + Prefix(name) + "\" is given as " + (number ? "a string" : "a number") +
                              ", but it is read as " + (number ? "a number" : "a string");
        if (std::find(out.option_errors.begin(), out.option_errors.end(), e) == out.option_errors.end())
            out.option_errors.push_back(e);
    };

    Module module(rig.host);
    PLAlgorithm* alg = module.Handshake();
    out.handshake = alg != nullptr;
    // The cast gives null both for no answer and for an object of another class, so one test
    // covers both. Verdicts are still collected, which gives every socket of the job an error
    // verdict.
    auto* fa = dynamic_cast<FlashAlg64*>(alg);
    if (fa == nullptr) {
        out.handshake = false;
        VerdictsCollect(job, out, {});
        out.debug = sim::ose::DebugOutput();
        return out;
    }

    JobRunner runner(job, opts, img, rig, *fa, massStorage ? &*massStorage : nullptr, out);
    bool ok = runner.Start();
    // Checked after power-up and before the first operation, so a refused job has not erased or
    // programmed anything through the job's operations.
    if (ok && !out.unwritten.empty()) {
        std::string text = "image data the scheme will not write: ";
        for (size_t k = 0; k < out.unwritten.size(); ++k) text += (k ? "; " : "") + out.unwritten[k];
        if (opts.refuse_unwritten) {
            out.refused = text + " (--allow-unwritten runs the job anyway)";
            ok = false;
        } else {
            out.warnings.push_back(text);
        }
    }
    for (size_t i = 0; ok && i < job.operations.size(); ++i) {
        // Asked between operations, so a stop request does not cut into one that is running.
        if (opts.stop && opts.stop()) {
            out.interrupted = true;
            break;
        }
        ok = runner.Operation(Op(job.operations[i]), int(i));
    }
    runner.Finish();

    VerdictsCollect(job, out, runner.BadLists());
    if (opts.inspect) opts.inspect(rig.board);
    // Device pages refer to the image instead of holding copies. If the scheme altered those
    // bytes, the devices would seem to hold the altered data, so the run is thrown out before any
    // dump is written.
    if (!rig.board.Store()->LentIntact())
        throw JobError("the scheme changed the image data it was handed: the devices' contents are not reliable");
    if (opts.out_dir) DumpsWrite(job, opts, rig.board, out);
    // Called by hand and not left to the destructor, because the hooks must still be in place
    // while the module shuts down and the records below must include its last output.
    module.Destroy();
    rig.host.on_option_read = nullptr;
    rig.host.abort_when = nullptr;
    // Only a job that ran to its end has asked for everything it would read.
    if (!out.raised && out.option_errors.empty() && !out.refused && !out.interrupted)
        for (const auto& [name, value] : job.options)
            if (!reads.count(name))
                out.warnings.push_back("option \"" + Prefix(name) + "\" was not read by scheme " + std::to_string(job.scheme) +
                                       " or the engine (misspelt? nandhost options " + std::to_string(job.scheme) +
                                       " lists what is read)");

    RecordsCollect(rig, out);
    return out;
}

}  // namespace

JobOutcome JobRun(const Job& job, const RunOptions& opts)
{
    // The outcome already holds its own copy of the debug text, so the probe below may clear the
    // shared one.
    JobOutcome out = RunOnce(job, opts);
    // A missing required option: name every one the job lacks, not only the first.
    if (out.raised && out.raised_during == "initialize" && out.raised->text.rfind(kMissing, 0) == 0) {
        // The engine stops at the first missing option, so the full list comes from the probe.
        // Only options it found to be required and the job does not give are named.
        const OptionsFound found = OptionsProbe(job.scheme, job.options, job.job_strings);
        for (const auto& r : found.reads)
            if (r.required && !job.options.count(r.name)) out.missing_options.push_back(r.name);
    }
    return out;
}

OptionsFound OptionsProbe(uint32_t scheme, const std::map<std::string, OptionValue>& given,
                          const std::map<int, std::string>& jobStrings)
{
    OptionsFound found;
    // Names in the order they were first read. The map beside it is sorted by name and could not
    // give that order.
    std::vector<std::string> order;
    std::map<std::string, bool> number;
    std::set<std::string> required;
    // Initialize again and again: each run that stops at a missing option learns it, and the
    // next one gives it a stand-in value, until Initialize passes or stops for another reason.
    for (int round = 0; round < 400; ++round) {
        sim::HostRig rig;
        sim::ose::DebugClear();
        auto& host = rig.host;
        host.OptionSet("Bad block handling type", scheme);
        for (const auto& [name, value] : given) {
            if (const auto* v = std::get_if<uint32_t>(&value))
                host.OptionSet(name, *v);
            else
                host.OptionStringSet(name, std::get<std::string>(value));
        }
        for (const auto& [index, text] : jobStrings) host.JobStringSet(index, text);
        // Options the caller gave keep their value, and only the names learned in earlier rounds
        // get the 0.
        for (const auto& name : required)
            if (!given.count(name)) host.OptionSet(name, 0);
        host.on_option_read = [&](const char* name, bool isNumber, bool) {
            if (number.emplace(name, isNumber).second) order.push_back(name);
        };
        // Lives outside the block below because it is examined after the module has been
        // destroyed.
        std::optional<sim::host::HostError> e;
        {
            Module module(host);
            auto* fa = dynamic_cast<FlashAlg64*>(module.Handshake());
            if (fa == nullptr) {
                found.raised = "the module did not answer the handshake";
                break;
            }
            e = host.Call([&] { fa->Initialize(); });
            module.Destroy();
        }
        host.on_option_read = nullptr;
        if (!e) break;
        const std::string text = e->has_text ? e->text : "";
        if (text.rfind(kMissing, 0) == 0) {
            const std::string name = text.substr(std::strlen(kMissing));
            // Goes round again only if this round taught something new. An option still reported
            // missing after it was set to 0 fails the insert, and the error is then returned
            // instead of being repeated up to the limit.
            if (number.count(name) && !given.count(name) && required.insert(name).second) continue;
        }
        found.raised = RaisedText(*e);
        break;
    }
    for (const auto& name : order) {
        // Set by this function from the scheme number, so the caller has no need to supply it.
        if (name == "Bad block handling type") continue;
        found.reads.push_back({name, number[name], required.count(name) != 0});
    }
    return found;
}

void ErrorResultWrite(const std::filesystem::path& dir, const std::string& text)
{
    // A minimal result for a job that ended without an outcome. The exit code is the one ExitCode
    // gives for a run that could not be completed.
    const nlohmann::json j{{"state", "error"}, {"exit_code", 2}, {"error", text}};
    ResultFileWrite(dir, j.dump(2) + "\n");
}

// Joins neighbouring numbers into ranges: 1, 2, 3, 7 becomes "1-3, 7". The input must be in rising
// order, since each number is compared with the next one alone. An empty list gives an empty
// string.
std::string RunsText(const std::vector<uint32_t>& sorted)
{
    std::string t;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        t += (t.empty() ? "" : ", ") + Runs(sorted[i], sorted[j]);
        i = j + 1;
    }
    return t;
}

namespace {

struct PlacedRun {
    uint32_t image_first, image_last, device_first;
};

// Packs the block map into stretches where image and device numbers rise together. Device blocks
// 0, 1, 3, 4 for image blocks 0 to 3 give two runs: 0-1 at device 0 and 2-3 at device 3.
std::vector<PlacedRun> PlacedRuns(const Placement& pl)
{
    std::vector<PlacedRun> runs;
    for (uint32_t l = 0; l < pl.device_of.size(); ++l) {
        const uint32_t d = pl.device_of[l];
        if (d == Placement::kNotPlaced) continue;
        // Both sides have to continue. An unplaced image block breaks the first test and a skipped
        // device block breaks the second.
        if (!runs.empty() && runs.back().image_last + 1 == l &&
            runs.back().device_first + (l - runs.back().image_first) == d)
            runs.back().image_last = l;
        else
            runs.push_back({l, l, d});
    }
    return runs;
}

// The state of each socket for one column of the table: pass, a failure code, "-" or "error".
std::string Cell(const SocketOutcome& so, size_t opIndex, const JobOutcome& out)
{
    // The states run parallel to the outcome's operations, so the index counts those, not the
    // job's own list.
    const std::string& st = so.states[opIndex];
    if (st == "pass") return "pass";
    if (st == "skipped") return "-";
    if (st == "error") return "error";
    return std::to_string(so.results.at(out.ops[opIndex].op));
}

}  // namespace

std::string PlacementText(const Placement& pl)
{
    std::string t;
    // The example with device blocks 0, 1, 3, 4 and block 2 bad reads "image blocks 0-1 -> device
    // 0-1, 2-3 -> device 3-4, skipped 2".
    for (const PlacedRun& r : PlacedRuns(pl)) {
        const uint32_t last = r.device_first + (r.image_last - r.image_first);
        t += (t.empty() ? "image blocks " : ", ") + Runs(r.image_first, r.image_last) + " -> device " +
             Runs(r.device_first, last);
    }
    if (t.empty()) t = "no image block placed";
    if (!pl.skipped.empty()) t += ", skipped " + RunsText(pl.skipped);
    for (const auto& l : pl.left_out) t += "; " + l;
    return t;
}

std::string OutcomeTable(const Job& job, const JobOutcome& out)
{
    std::ostringstream s;
    if (!out.handshake) {
        s << "the module did not hand over an algorithm object\n";
        return s.str();
    }
    // Columns: power-up (when it reported or raised), then the job's operations.
    struct Col {
        std::string name;
        int op = -1;  // index in out.ops, -1: never ran
    };
    std::vector<Col> cols;
    // Matches the name and the position in the job, because a job may list the same operation
    // twice. Power-up is not part of the job's list and is looked up with -1.
    auto find = [&](const std::string& name, int jobIndex) {
        for (size_t k = 0; k < out.ops.size(); ++k)
            if (out.ops[k].op == name && out.ops[k].job_index == jobIndex) return int(k);
        return -1;
    };
    if (find("powerup", -1) >= 0) cols.push_back({"powerup", find("powerup", -1)});
    for (size_t i = 0; i < job.operations.size(); ++i) cols.push_back({job.operations[i], find(job.operations[i], int(i))});
    s << "socket";
    for (const auto& c : cols) s << "  " << c.name;
    s << "  verdict\n";
    std::set<int> codes;
    for (const auto& so : out.sockets) {
        // Two spaces, one digit and three spaces match the six letters of the "socket" heading.
        s << "  " << so.socket << "   ";
        for (const auto& c : cols) {
            const std::string v = c.op < 0 ? "-" : Cell(so, size_t(c.op), out);
            // Gathers just the codes shown in the table, so the legend below explains those and is
            // left out when nothing failed.
            if (c.op >= 0 && so.states[size_t(c.op)] == "fail") codes.insert(so.results.at(out.ops[size_t(c.op)].op));
            // Fills up to the heading's width. The size test keeps the unsigned subtraction from
            // wrapping when the value is longer than the name.
            s << "  " << v << std::string(c.name.size() > v.size() ? c.name.size() - v.size() : 0, ' ');
        }
        std::string verdict = so.verdict;
        std::transform(verdict.begin(), verdict.end(), verdict.begin(), ::toupper);
        s << "  " << verdict << "\n";
    }
    if (!codes.empty()) {
        s << "codes:";
        for (int c : codes) s << "  " << c << " " << ResultName(c);
        s << "  (- not run on that socket)\n";
    }
    for (const auto& so : out.sockets) {
        std::vector<std::string> skipped;
        std::string skippedWhy;
        for (size_t k = 0; k < so.states.size(); ++k) {
            if (so.states[k] == "fail") s << "socket " << so.socket << ": " << out.ops[k].op << ": " << so.why[k] << "\n";
            if (so.states[k] == "skipped") {
                skipped.push_back(out.ops[k].op);
                // All skipped operations of a socket share one line, and the reason of the last
                // one is shown for them.
                skippedWhy = so.why[k];
            }
        }
        if (!skipped.empty()) {
            s << "socket " << so.socket << ": ";
            for (size_t k = 0; k < skipped.size(); ++k) s << (k ? ", " : "") << skipped[k];
            s << " skipped: " << skippedWhy << "\n";
        }
        auto pl = out.placement.find(so.socket);
        if (pl != out.placement.end()) s << "socket " << so.socket << ": " << PlacementText(pl->second) << "\n";
    }
    for (const auto& w : out.warnings) s << "warning: " << w << "\n";
    if (out.interrupted) s << "interrupted: the run stopped before the next operation\n";
    if (out.refused) s << "refused: " << *out.refused << "\n";
    for (const auto& e : out.option_errors) s << "error: " << e << "\n";
    if (!out.missing_options.empty()) {
        s << "missing options:";
        for (const auto& m : out.missing_options) s << " \"" << m << "\"";
        s << "\n";
    }
    if (out.raised)
        s << "job error during " << out.raised_during << ": " << RaisedText(*out.raised) << "\n";
    return s.str();
}

namespace {

nlohmann::json PlacementJson(const Placement& pl)
{
    nlohmann::json runs = nlohmann::json::array();
    for (const PlacedRun& r : PlacedRuns(pl))
        runs.push_back({{"image_first", r.image_first}, {"image_last", r.image_last}, {"device_first", r.device_first},
                        {"device_last", r.device_first + (r.image_last - r.image_first)}});
    // The numbers of all unplaced blocks, for programs to use. The reasons in words come from the
    // scheme's findings and are written beside them.
    std::vector<uint32_t> leftOut;
    for (uint32_t l = 0; l < pl.device_of.size(); ++l)
        if (pl.device_of[l] == Placement::kNotPlaced) leftOut.push_back(l);
    return {{"runs", runs}, {"skipped_bad", pl.skipped}, {"left_out", leftOut}, {"left_out_why", pl.left_out},
            {"summary", PlacementText(pl)}};
}

std::string Hex(uint32_t v, int digits)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", digits, v);
    return b;
}

}  // namespace

std::string ResultJson(const Job& job, const JobOutcome& out)
{
    nlohmann::json j;
    // An interrupted run is named as such even when an error is recorded too. The middle case uses
    // the same conditions as a socket's error verdict.
    j["state"] = out.interrupted ? "interrupted"
                 : (out.raised || !out.handshake || out.refused || !out.option_errors.empty()) ? "error"
                                                                                                : "completed";
    j["option_errors"] = out.option_errors;
    j["missing_options"] = out.missing_options;
    if (out.refused) j["refused"] = *out.refused;
    j["unwritten"] = out.unwritten;
    j["exit_code"] = out.ExitCode();
    j["scheme"] = job.scheme;
    j["handshake"] = out.handshake;
    j["id_check"] = out.id_check;
    j["simulated_time_us"] = out.sim_time_ns / 1000;
    nlohmann::json ops = nlohmann::json::array();
    for (const auto& oo : out.ops) {
        nlohmann::json o{{"operation", oo.op}, {"result", oo.result}, {"result_name", ResultName(oo.result)}};
        nlohmann::json reps = nlohmann::json::array();
        for (size_t k = 0; k < oo.reports.size(); ++k) {
            const auto& r = oo.reports[k];
            const ReportPlace& pl = oo.places[k];
            nlohmann::json sk = nlohmann::json::array();
            for (int i = 0; i < 4; ++i)
                if (r.mask & (1u << i)) sk.push_back(4 - i);
            nlohmann::json at{{"what", pl.what}};
            if (pl.logical) at["logical_block"] = *pl.logical;
            if (pl.page) at["page"] = *pl.page;
            if (pl.offset) at["page_plus_word_offset"] = *pl.offset;
            for (const auto& [socket, b] : pl.device) at["device_block"][std::to_string(socket)] = b;
            reps.push_back({{"op", DevOpName(r.op)}, {"op_code", uint32_t(r.op)}, {"mask", Hex(r.mask, 2)},
                            {"sockets", sk}, {"address", r.address}, {"address_hex", Hex(r.address, 8)},
                            {"at", at}, {"data", r.data}});
        }
        o["failure_reports"] = reps;
        // Times are kept by name, so an operation the job lists twice shows the same total in both
        // entries.
        auto t = out.op_time_ns.find(oo.op);
        if (t != out.op_time_ns.end()) o["simulated_time_us"] = t->second / 1000;
        ops.push_back(o);
    }
    j["operations"] = ops;
    nlohmann::json socks = nlohmann::json::array();
    for (const auto& so : out.sockets) {
        nlohmann::json s{{"socket", so.socket}, {"verdict", so.verdict}};
        for (const auto& [op, code] : so.results) s["results"][op] = code;
        nlohmann::json steps = nlohmann::json::array();
        for (size_t k = 0; k < so.states.size(); ++k) {
            // VerdictsCollect stored a code for every operation in the outcome, so this lookup
            // finds one whatever the state. The code is written out for failures alone.
            const int code = so.results.at(out.ops[k].op);
            nlohmann::json st{{"operation", out.ops[k].op}, {"state", so.states[k]}};
            if (so.states[k] == "fail") st["code"] = code, st["name"] = ResultName(code);
            if (!so.why[k].empty()) st["why"] = so.why[k];
            steps.push_back(st);
        }
        // The job's operations that never ran (the job stopped before them).
        for (size_t i = 0; i < job.operations.size(); ++i) {
            // Compared by job position, not name, so the second of two equal operations is listed
            // as skipped if only the first one ran.
            bool ran = false;
            for (const auto& oo : out.ops) ran = ran || oo.job_index == int(i);
            if (!ran)
                steps.push_back({{"operation", job.operations[i]}, {"state", "skipped"},
                                 {"why", out.interrupted ? "the run was interrupted before it" : "the job stopped before it"}});
        }
        s["operations"] = steps;
        s["bad_blocks"] = so.bad_blocks;
        auto pl = out.placement.find(so.socket);
        if (pl != out.placement.end()) s["placement"] = PlacementJson(pl->second);
        // The order follows how a run ends: a raised error first, then a refusal, then a wrongly
        // typed option. A failed handshake alone adds no error entry to the socket.
        if (so.verdict == "error" && out.raised)
            s["error"] = {{"code", out.raised->code}, {"text", out.raised->has_text ? out.raised->text : ""}};
        else if (so.verdict == "error" && out.refused)
            s["error"] = {{"text", *out.refused}};
        else if (so.verdict == "error" && !out.option_errors.empty())
            s["error"] = {{"text", out.option_errors.front()}};
        socks.push_back(s);
    }
    j["sockets"] = socks;
    j["result_codes"] = {{"0", "pass"}, {"1", ResultName(1)}, {"2", ResultName(2)}, {"3", ResultName(3)},
                         {"6", ResultName(6)}, {"7", ResultName(7)}, {"10", ResultName(10)}, {"11", ResultName(11)},
                         {"12", ResultName(12)}};
    j["warnings"] = out.warnings;
    nlohmann::json pdr = nlohmann::json::array();
    for (const auto& r : out.powerdown_reports)
        pdr.push_back({{"op", DevOpName(r.op)}, {"mask", Hex(r.mask, 2)}, {"address", r.address}, {"data", r.data}});
    j["powerdown_reports"] = pdr;
    j["device_records"] = out.dev_records;
    j["protocol_errors"] = out.protocol_errors;
    j["timing_warnings"] = out.timing_warnings;
    if (out.raised)
        j["raised"] = {{"code", out.raised->code}, {"line", out.raised->line}, {"file", out.raised->file},
                       {"text", out.raised->has_text ? nlohmann::json(out.raised->text) : nlohmann::json()},
                       {"during", out.raised_during}};
    return j.dump(2) + "\n";
}

void TextFileWrite(const std::filesystem::path& file, const std::string& body)
{
    FileWritten(file);
    // Binary mode keeps the text's line breaks as they are. Open, write and close errors all show
    // up in the check at the end.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << body;
    f.close();
    if (!f) throw JobError(file.string() + ": write failed");
}

void ResultFileWrite(const std::filesystem::path& dir, const std::string& body)
{
    // Through a temporary file renamed into place: a reader never sees a half-written result.
    const auto tmp = dir / "result.json.tmp";
    TextFileWrite(tmp, body);
    std::error_code ec;
    // The temporary name was noted by TextFileWrite, and the final name is added here because the
    // rename does not pass through it. Both names are in one folder, so the rename stays within
    // one file system.
    FileWritten(dir / "result.json");
    std::filesystem::rename(tmp, dir / "result.json", ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw JobError((dir / "result.json").string() + ": cannot write: " + ec.message());
    }
}

void OutcomeWrite(const Job& job, const JobOutcome& out, const RunOptions&, const std::filesystem::path& dir)
{
    std::string log;
    for (const auto& l : out.event_log) log += l + "\n";
    TextFileWrite(dir / "eventlog.txt", log);
    TextFileWrite(dir / "debug.txt", out.debug);
    // Each socket's device record as the algorithm posted it (its first line names the socket).
    for (size_t k = 0; k < out.dev_records.size(); ++k) {
        // The number is read from the very start of the record. If it is absent or outside 1 to 4,
        // the record's position is used, so the first one becomes record-1.txt.
        const std::string& r = out.dev_records[k];
        int socket = 0;
        if (std::sscanf(r.c_str(), "Socket=%d", &socket) != 1 || socket < 1 || socket > 4) socket = int(k) + 1;
        TextFileWrite(dir / ("record-" + std::to_string(socket) + ".txt"), r);
    }
    // Written last, so a reader that waits for result.json finds the logs and records already in
    // place.
    ResultFileWrite(dir, ResultJson(job, out));
}

}  // namespace nandhost
