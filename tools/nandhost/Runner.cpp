#include "Runner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "include/FlashAlg64.h"
#include "sim/host/HostRig.h"
#include "sim/host/MassStorage.h"
#include "sim/ose/OseSim.h"

namespace nandhost {

namespace {

using AlgorithmTypes::DEV_OP_E;
namespace dt = devtables;

constexpr uint32_t kBlockBytes = dt::kBlockBytes;
constexpr uint32_t kPageBytes = dt::kPageBytes;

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

const OpInfo& Op(const std::string& name)
{
    for (const auto& o : kOps)
        if (name == o.name) return o;
    throw JobError("unknown operation " + name);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& p, const char* what)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) throw JobError(p.string() + ": cannot open the " + what);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int DutOf(int socket) { return 4 - socket; }

void ApplySocket(sim::board::Board& board, const SocketSpec& spec, const std::filesystem::path* otp)
{
    const int dut = DutOf(spec.socket);
    sim::board::NandDevice& dev = board.Device(dut);
    if (spec.device) {
        std::string err;
        if (!dev.LoadFile(spec.device->string(), true, &err))
            throw JobError(spec.device->string() + ": cannot preload socket " + std::to_string(spec.socket) + ": " + err);
    }
    if (otp != nullptr) {
        std::string err;
        if (!dev.LoadOtpFile(otp->string(), &err))
            throw JobError(otp->string() + ": cannot preload the OTP area of socket " + std::to_string(spec.socket) + ": " + err);
    }
    for (uint32_t b : spec.bad_blocks) dev.FactoryBadBlockSet(b);
    auto& f = dev.Faults();
    for (const FaultSpec& fs : spec.faults) {
        if (fs.kind == "program_fail") {
            if (!fs.block) throw JobError("socket " + std::to_string(spec.socket) + ": program_fail needs a block");
            f.programFail.push_back({*fs.block, fs.page ? int(*fs.page) : -1});
        } else if (fs.kind == "erase_fail") {
            if (!fs.block) throw JobError("socket " + std::to_string(spec.socket) + ": erase_fail needs a block");
            f.eraseFail.push_back(*fs.block);
        } else if (fs.kind == "stuck_busy") {
            f.stuckBusy = sim::board::kBusyAll;
            f.stuckBusyBlock = fs.block ? int(*fs.block) : -1;
        } else if (fs.kind == "wrong_id") {
            dev.Config().id = fs.id_bytes.empty() ? std::vector<uint8_t>{0x2C, 0xAA} : fs.id_bytes;
        } else if (fs.kind == "bit_flips") {
            const uint32_t first = fs.block ? *fs.block * 64 + (fs.page ? *fs.page : 0) : 0;
            const uint32_t last = fs.block ? (fs.page ? first : *fs.block * 64 + 63) : 2048 * 64 - 1;
            f.randomFlips.push_back({first, last, fs.count ? *fs.count : 1});
        } else if (fs.kind == "empty") {
            board.SocketEmptySet(dut, true);
        } else if (fs.kind == "otp_filled") {
            std::vector<uint8_t> zeros(kPageBytes, 0x00);
            const uint32_t n = fs.count ? std::min<uint32_t>(*fs.count, dt::kOtpPages) : dt::kOtpPages;
            for (uint32_t p = 0; p < n; ++p) dev.OtpPageWrite(p, zeros.data());
        } else if (fs.kind == "otp_protected") {
            dev.OtpProtectedSet(true);
        }
        if (fs.seed) f.seed = *fs.seed;
    }
    dev.ReseedFaults();
}

// The module as the host sees it: started, handshaken, destroyed.
class Module {
public:
    explicit Module(sim::host::SimHost& host) : m_host(host)
    {
        m_self = sim::ose::AttachCurrentThread("nandhost");
        m_pid = sim::ose::StartModule(lm_alg_main);
    }
    ~Module()
    {
        if (m_alg != nullptr) Destroy();
        sim::ose::KillProcess(m_pid);
        sim::ose::DetachCurrentThread();
    }
    PLAlgorithm* Handshake()
    {
        union SIGNAL* s = alloc(sizeof(LmPtrSignal), kSigAlgPtr);
        s->ptr_sig.ptr = static_cast<ProgAPI*>(&m_host);
        send(&s, m_pid);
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
    w.beg_data_p = otpPart + (s.first - dt::kOtpImageBase);
    w.end_data_p = otpPart + (s.last - dt::kOtpImageBase);
    w.OffsetSet(s.first);
    w.sector_num = sector;
    w.num_sectors = 1;
    return w;
}

void Progress(const RunOptions& o, const char* op, uint32_t done, uint32_t total)
{
    if (!o.progress) return;
    std::fprintf(stderr, "\r%-10s %4u / %u blocks", op, done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void WriteDump(const sim::board::NandDevice& dev, const std::filesystem::path& file, uint32_t first, uint32_t last)
{
    std::ofstream out(file, std::ios::binary);
    if (!out) throw JobError(file.string() + ": cannot write");
    std::vector<uint8_t> page(kPageBytes);
    for (uint32_t b = first; b <= last; ++b)
        for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) {
            dev.PageRead(b * dt::kPagesPerBlock + p, page.data());
            out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
        }
    if (!out) throw JobError(file.string() + ": write failed");
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw JobError(file.string() + ": write failed");
}

}  // namespace

int JobOutcome::ExitCode() const
{
    if (!handshake || raised) return 2;
    for (const auto& s : sockets)
        if (s.failed) return 1;
    return 0;
}

namespace {

// The image as the host hands it over: whole blocks, and the OTP pages when the job has them.
struct JobImage {
    std::vector<uint8_t> bytes;    // whole blocks (and the OTP tail when the image carries it)
    std::vector<uint8_t> otpPart;  // the 30 OTP pages, empty when the job has none
    uint32_t blocks = 0;
    bool hasOtp = false;   // the OTP pages follow block 2047 in the image
    bool withOtp = false;  // the OTP pages take part (from the image or the job's OTP file)
};

constexpr size_t kOtpBytes = size_t(dt::kOtpPages) * kPageBytes;

JobImage ImageLoad(const Job& job)
{
    JobImage img;
    img.bytes = ReadFile(job.image, "image");
    const uint64_t maxBytes = uint64_t(dt::kOtpImageBase) + uint64_t(dt::kOtpPages) * kPageBytes;
    if (img.bytes.empty()) throw JobError(job.image.string() + ": the image is empty");
    if (img.bytes.size() > maxBytes) throw JobError(job.image.string() + ": the image is larger than the device");
    img.blocks = uint32_t(std::min<uint64_t>((img.bytes.size() + kBlockBytes - 1) / kBlockBytes, dt::kBlocks));
    img.hasOtp = img.bytes.size() > dt::kOtpImageBase;
    // The host works on whole blocks: a short last block is padded with erased bytes.
    img.bytes.resize(img.hasOtp ? maxBytes : uint64_t(img.blocks) * kBlockBytes, 0xFF);
    // The OTP pages: the image's tail after block 2047, or the job's own OTP file.
    if (img.hasOtp) img.otpPart.assign(img.bytes.begin() + long(dt::kOtpImageBase), img.bytes.end());
    if (job.otp_image) {
        if (img.hasOtp) throw JobError(job.otp_image->string() + ": the image already carries the OTP pages");
        img.otpPart = ReadFile(*job.otp_image, "OTP image");
        if (img.otpPart.empty() || img.otpPart.size() > kOtpBytes)
            throw JobError(job.otp_image->string() + ": an OTP image holds 1 to " + std::to_string(kOtpBytes) + " bytes");
        img.otpPart.resize(kOtpBytes, 0xFF);
    }
    img.withOtp = !img.otpPart.empty();
    return img;
}

// The board's sockets as the job describes them, and the host's options, job strings, job type
// and address range.
void BoardSetUp(const Job& job, const JobImage& img, sim::HostRig& rig)
{
    auto& board = rig.board;
    auto& host = rig.host;
    if (job.fpga == "accelerated") board.FpgaVersionSet(0xF116, 4);
    if (job.fpga == "streaming") board.FpgaVersionSet(0xF117, 4);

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
        const bool inImage = s < img.blocks || (s >= dt::kBlocks && img.withOtp);
        host.SectorEnableSet(1, s, inImage);
        host.SectorEnableSet(2, s, s >= dt::kBlocks && img.withOtp);
    }
    host.SectorEnableApply();
    host.ImageSet(img.bytes);
}

// One job on a set-up board: the algorithm's calls, each timed and each raise kept in the outcome.
class JobRunner {
public:
    JobRunner(const Job& job, const RunOptions& opts, JobImage& img, sim::HostRig& rig, FlashAlg64& fa,
              sim::host::MassStorage* massStorage, JobOutcome& out)
        : m_job(job), m_opts(opts), m_img(img), m_host(rig.host), m_fa(fa), m_massStorage(massStorage), m_out(out)
    {
    }

    // Initialize, power-up and ID check; false when one of them raised.
    bool Start()
    {
        bool ok = Call("initialize", [&] { m_fa.Initialize(); });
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
        if (!m_host.FailReports().empty()) {
            OpOutcome pu;
            pu.op = "powerup";
            pu.reports = m_host.FailReports();
            m_out.ops.push_back(std::move(pu));
        }
        return ok;
    }

    // One of the job's operations with the failure reports it produced; false when it raised.
    bool Operation(const OpInfo& info)
    {
        OpOutcome oo;
        oo.op = info.name;
        m_host.CurrentDevOpSet(info.op);
        const size_t reportsBefore = m_host.FailReports().size();
        bool ok = true;
        if (info.op == AlgorithmTypes::ERASE) {
            ok = Call(info.name, [&] { oo.result = m_fa.Erase(); });
        } else if (info.op == AlgorithmTypes::BLANKCHECK) {
            ok = Call(info.name, [&] { oo.result = m_fa.BlankCheck(); });
        } else if (info.op == AlgorithmTypes::PROTECT) {
            ok = Call(info.name, [&] { oo.result = m_fa.Protect(); });
        } else if (info.op == AlgorithmTypes::READ) {
            for (const auto& spec : m_job.sockets)
                if (ok && m_host.SocketStatusGet(spec.socket) == SKT_ENABLE) ok = ReadSocket(info, spec.socket, oo);
        } else {
            ok = ProgramOrVerify(info, oo);
        }
        oo.reports.assign(m_host.FailReports().begin() + long(reportsBefore), m_host.FailReports().end());
        m_out.ops.push_back(std::move(oo));
        return ok;
    }

    void Finish()
    {
        if (m_out.handshake && !m_out.raised) {
            m_host.CurrentDevOpSet(AlgorithmTypes::POWERDOWN);
            Call("powerdown", [&] { m_fa.PowerDown(); });
        }
    }

private:
    template <class F>
    bool Call(const char* what, F&& f)
    {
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
        if (r != 0 && oo.result == 0) oo.result = r;
    }

    // Program or verify over the image in windows, then the OTP pages one sector at a time.
    bool ProgramOrVerify(const OpInfo& info, OpOutcome& oo)
    {
        const bool program = info.op == AlgorithmTypes::PROGRAM;
        bool ok = true;
        for (uint32_t first = 0; ok && first < m_img.blocks; first += m_opts.window_blocks) {
            const uint32_t n = std::min(m_opts.window_blocks, m_img.blocks - first);
            ImagePageInfo w =
                m_massStorage ? m_massStorage->Window(first, n, kBlockBytes) : Window(m_img.bytes.data(), first, n);
            int r = 0;
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); });
            Keep(oo, r);
            Progress(m_opts, info.name, first + n, m_img.blocks);
            if (r == 1) break;  // aborted
        }
        for (uint32_t s = dt::kBlocks; ok && m_img.withOtp && oo.result != 1 && s < dt::kNumSectors; ++s) {
            ImagePageInfo w = OtpWindow(m_img.otpPart.data(), s);
            int r = 0;
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); });
            Keep(oo, r);
            if (r == 1) break;  // aborted
        }
        return ok;
    }

    // Reads one socket back while the others stand aside; the read-back goes into the image's
    // layout, an OTP part of its own into its own file.
    bool ReadSocket(const OpInfo& info, int socket, OpOutcome& oo)
    {
        SKT_STATUS_E saved[4];
        for (int n = 1; n <= 4; ++n) {
            saved[n - 1] = m_host.SocketStatusGet(n);
            if (n != socket && saved[n - 1] == SKT_ENABLE) m_host.SocketStatusSet(SKT_DISABLE, n);
        }
        bool ok = true;
        std::vector<uint8_t> buf(m_img.bytes.size(), 0xFF);
        for (uint32_t first = 0; ok && first < m_img.blocks; first += m_opts.window_blocks) {
            const uint32_t n = std::min(m_opts.window_blocks, m_img.blocks - first);
            ImagePageInfo w = Window(buf.data(), first, n);
            int r = 0;
            ok = Call(info.name, [&] { r = m_fa.Read(w); });
            Keep(oo, r);
            Progress(m_opts, info.name, first + n, m_img.blocks);
        }
        std::vector<uint8_t> otpBuf(m_img.withOtp ? kOtpBytes : 0, 0xFF);
        for (uint32_t s = dt::kBlocks; ok && m_img.withOtp && s < dt::kNumSectors; ++s) {
            ImagePageInfo w = OtpWindow(otpBuf.data(), s);
            int r = 0;
            ok = Call(info.name, [&] { r = m_fa.Read(w); });
            Keep(oo, r);
        }
        if (m_img.hasOtp) std::copy(otpBuf.begin(), otpBuf.end(), buf.begin() + long(dt::kOtpImageBase));
        if (m_img.withOtp && !m_img.hasOtp && m_opts.out_dir)
            WriteBytes(*m_opts.out_dir / ("read-" + std::to_string(socket) + ".otp.bin"), otpBuf);
        if (m_img.withOtp && m_opts.keep_reads) m_out.otp_reads[socket] = otpBuf;
        for (int n = 1; n <= 4; ++n)
            if (n != socket && saved[n - 1] == SKT_ENABLE) m_host.SocketStatusSet(SKT_ENABLE, n);
        if (m_opts.out_dir) WriteBytes(*m_opts.out_dir / ("read-" + std::to_string(socket) + ".bin"), buf);
        if (m_opts.keep_reads) m_out.reads[socket] = std::move(buf);
        return ok;
    }

    const Job& m_job;
    const RunOptions& m_opts;
    JobImage& m_img;
    sim::host::SimHost& m_host;
    FlashAlg64& m_fa;
    sim::host::MassStorage* m_massStorage;
    JobOutcome& m_out;
};

// Each socket's verdict from the operations' results and failure reports.
void VerdictsCollect(const Job& job, JobOutcome& out)
{
    for (const auto& spec : job.sockets) {
        SocketOutcome so;
        so.socket = spec.socket;
        for (const auto& oo : out.ops) {
            int code = 0;
            for (const auto& r : oo.reports)
                if (r.mask & (1u << DutOf(spec.socket))) code = oo.op == "powerup" ? kPowerUpFail : Op(oo.op).fail_code;
            if (code == 0 && oo.result == 1) code = 1;
            so.results[oo.op] = code;
            if (code != 0) so.failed = true;
        }
        out.sockets.push_back(so);
    }
}

// Each socket's device and OTP area into the output folder.
void DumpsWrite(const Job& job, const RunOptions& opts, const sim::board::Board& board)
{
    for (const auto& spec : job.sockets) {
        const auto& dev = board.Device(DutOf(spec.socket));
        const std::string n = std::to_string(spec.socket);
        WriteDump(dev, *opts.out_dir / ("socket-" + n + ".bin"), opts.dump_first, opts.dump_last);
        if (!dev.SaveOtpFile((*opts.out_dir / ("socket-" + n + ".otp.bin")).string()))
            throw JobError("cannot write the OTP dump of socket " + n);
    }
}

// What the board and the host kept of the run once the module is gone.
void RecordsCollect(const sim::HostRig& rig, JobOutcome& out)
{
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

JobOutcome JobRun(const Job& job, const RunOptions& opts)
{
    JobOutcome out;
    JobImage img = ImageLoad(job);

    sim::HostRig rig;
    sim::ose::DebugClear();
    // A streaming build takes the image from the host's mass storage: program and verify get
    // kind-4 windows over it, and the FPGA streams the pages from there.
    std::optional<sim::host::MassStorage> massStorage;
    if (job.fpga == "streaming") massStorage.emplace(rig.host, rig.board);
    BoardSetUp(job, img, rig);
    rig.board.PartialProgramLimitSet(opts.partial_program_limit);

    Module module(rig.host);
    PLAlgorithm* alg = module.Handshake();
    out.handshake = alg != nullptr;
    auto* fa = dynamic_cast<FlashAlg64*>(alg);
    if (fa == nullptr) {
        out.handshake = false;
        out.debug = sim::ose::DebugOutput();
        return out;
    }

    JobRunner runner(job, opts, img, rig, *fa, massStorage ? &*massStorage : nullptr, out);
    bool ok = runner.Start();
    for (size_t i = 0; ok && i < job.operations.size(); ++i) ok = runner.Operation(Op(job.operations[i]));
    runner.Finish();

    VerdictsCollect(job, out);
    if (opts.inspect) opts.inspect(rig.board);
    if (opts.out_dir) DumpsWrite(job, opts, rig.board);
    module.Destroy();
    RecordsCollect(rig, out);
    return out;
}

std::string OutcomeTable(const Job& job, const JobOutcome& out)
{
    std::ostringstream s;
    if (!out.handshake) {
        s << "the module did not hand over an algorithm object\n";
        return s.str();
    }
    std::vector<std::string> cols;
    if (!out.ops.empty() && out.ops.front().op == "powerup") cols.push_back("powerup");
    cols.insert(cols.end(), job.operations.begin(), job.operations.end());
    s << "socket";
    for (const auto& op : cols) s << "  " << op;
    s << "  verdict\n";
    for (const auto& so : out.sockets) {
        s << "  " << so.socket << "   ";
        for (const auto& op : cols) {
            auto it = so.results.find(op);
            const std::string v = it == so.results.end() ? "-" : it->second == 0 ? "pass" : std::to_string(it->second);
            s << "  " << v << std::string(op.size() > v.size() ? op.size() - v.size() : 0, ' ');
        }
        s << "  " << (so.failed ? "FAIL" : "PASS") << "\n";
    }
    if (out.raised)
        s << "raised during " << out.raised_during << ": error " << out.raised->code << " at " << out.raised->file
          << " line " << out.raised->line << (out.raised->has_text ? ": " + out.raised->text : "") << "\n";
    return s.str();
}

void OutcomeWrite(const Job& job, const JobOutcome& out, const RunOptions&, const std::filesystem::path& dir)
{
    auto text = [&](const char* name, const std::string& body) {
        std::ofstream f(dir / name, std::ios::binary);
        f << body;
        if (!f) throw JobError((dir / name).string() + ": write failed");
    };
    std::string log;
    for (const auto& l : out.event_log) log += l + "\n";
    text("eventlog.txt", log);
    text("debug.txt", out.debug);
    // Each socket's device record as the algorithm posted it (its first line names the socket).
    for (size_t k = 0; k < out.dev_records.size(); ++k) {
        const std::string& r = out.dev_records[k];
        int socket = 0;
        if (std::sscanf(r.c_str(), "Socket=%d", &socket) != 1 || socket < 1 || socket > 4) socket = int(k) + 1;
        const std::string name = "record-" + std::to_string(socket) + ".txt";
        text(name.c_str(), r);
    }

    nlohmann::json j;
    j["handshake"] = out.handshake;
    j["id_check"] = out.id_check;
    j["simulated_time_us"] = out.sim_time_ns / 1000;
    nlohmann::json ops = nlohmann::json::array();
    for (const auto& oo : out.ops) {
        nlohmann::json o{{"operation", oo.op}, {"result", oo.result}};
        nlohmann::json reps = nlohmann::json::array();
        for (const auto& r : oo.reports) {
            nlohmann::json sk = nlohmann::json::array();
            for (int i = 0; i < 4; ++i)
                if (r.mask & (1u << i)) sk.push_back(4 - i);
            reps.push_back({{"op", uint32_t(r.op)}, {"mask", r.mask}, {"sockets", sk}, {"address", r.address}, {"data", r.data}});
        }
        o["failure_reports"] = reps;
        auto t = out.op_time_ns.find(oo.op);
        if (t != out.op_time_ns.end()) o["simulated_time_us"] = t->second / 1000;
        ops.push_back(o);
    }
    j["operations"] = ops;
    nlohmann::json socks = nlohmann::json::array();
    for (const auto& so : out.sockets) {
        nlohmann::json s{{"socket", so.socket}, {"verdict", so.failed ? "fail" : "pass"}};
        for (const auto& [op, code] : so.results) s["results"][op] = code;
        socks.push_back(s);
    }
    j["sockets"] = socks;
    j["device_records"] = out.dev_records;
    j["protocol_errors"] = out.protocol_errors;
    j["timing_warnings"] = out.timing_warnings;
    if (out.raised)
        j["raised"] = {{"code", out.raised->code}, {"line", out.raised->line}, {"file", out.raised->file},
                       {"text", out.raised->has_text ? nlohmann::json(out.raised->text) : nlohmann::json()},
                       {"during", out.raised_during}};
    j["scheme"] = job.scheme;
    text("result.json", j.dump(2) + "\n");
}

}  // namespace nandhost
