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

JobOutcome JobRun(const Job& job, const RunOptions& opts)
{
    JobOutcome out;
    std::vector<uint8_t> image = ReadFile(job.image, "image");
    const uint64_t maxBytes = uint64_t(dt::kOtpImageBase) + uint64_t(dt::kOtpPages) * kPageBytes;
    if (image.empty()) throw JobError(job.image.string() + ": the image is empty");
    if (image.size() > maxBytes) throw JobError(job.image.string() + ": the image is larger than the device");
    const uint32_t imgBlocks = uint32_t(std::min<uint64_t>((image.size() + kBlockBytes - 1) / kBlockBytes, dt::kBlocks));
    const bool hasOtp = image.size() > dt::kOtpImageBase;
    // The host works on whole blocks: a short last block is padded with erased bytes.
    image.resize(hasOtp ? maxBytes : uint64_t(imgBlocks) * kBlockBytes, 0xFF);
    // The OTP pages: the image's tail after block 2047, or the job's own OTP file.
    const size_t otpBytes = size_t(dt::kOtpPages) * kPageBytes;
    std::vector<uint8_t> otpPart;
    if (hasOtp) otpPart.assign(image.begin() + long(dt::kOtpImageBase), image.end());
    if (job.otp_image) {
        if (hasOtp) throw JobError(job.otp_image->string() + ": the image already carries the OTP pages");
        otpPart = ReadFile(*job.otp_image, "OTP image");
        if (otpPart.empty() || otpPart.size() > otpBytes)
            throw JobError(job.otp_image->string() + ": an OTP image holds 1 to " + std::to_string(otpBytes) + " bytes");
        otpPart.resize(otpBytes, 0xFF);
    }
    const bool withOtp = !otpPart.empty();

    sim::HostRig rig;
    sim::ose::DebugClear();
    auto& board = rig.board;
    auto& host = rig.host;
    if (job.fpga == "accelerated") board.FpgaVersionSet(0xF116, 4);
    if (job.fpga == "streaming") board.FpgaVersionSet(0xF117, 4);
    // A streaming build takes the image from the host's mass storage: program and verify get
    // kind-4 windows over it, and the FPGA streams the pages from there.
    std::optional<sim::host::MassStorage> massStorage;
    if (job.fpga == "streaming") massStorage.emplace(host, board);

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
        const bool inImage = s < imgBlocks || (s >= dt::kBlocks && withOtp);
        host.SectorEnableSet(1, s, inImage);
        host.SectorEnableSet(2, s, s >= dt::kBlocks && withOtp);
    }
    host.SectorEnableApply();
    host.ImageSet(image);

    Module module(host);
    PLAlgorithm* alg = module.Handshake();
    out.handshake = alg != nullptr;
    auto* fa = dynamic_cast<FlashAlg64*>(alg);
    if (fa == nullptr) {
        out.handshake = false;
        out.debug = sim::ose::DebugOutput();
        return out;
    }

    auto call = [&](const char* what, auto&& f) -> bool {
        const uint64_t t0 = sim::SimClock::NowNs();
        auto e = host.Call(f);
        out.op_time_ns[what] += sim::SimClock::NowNs() - t0;
        if (e) {
            out.raised = *e;
            out.raised_during = what;
            return false;
        }
        return true;
    };

    bool ok = call("initialize", [&] { fa->Initialize(); });
    if (ok) {
        host.CurrentDevOpSet(AlgorithmTypes::POWERUP);
        ok = call("powerup", [&] { fa->PowerUp(); });
    }
    if (ok) {
        host.CurrentDevOpSet(AlgorithmTypes::IDCHECK);
        ok = call("idcheck", [&] { out.id_check = fa->IDCheck(); });
    }
    // Sockets failed while the module powered up and identified the devices (scheme checks after
    // the factory scan, wrong IDs, empty sockets) are part of the verdict too.
    if (!host.FailReports().empty()) {
        OpOutcome pu;
        pu.op = "powerup";
        pu.reports = host.FailReports();
        out.ops.push_back(std::move(pu));
    }
    for (size_t i = 0; ok && i < job.operations.size(); ++i) {
        const OpInfo& info = Op(job.operations[i]);
        OpOutcome oo;
        oo.op = info.name;
        host.CurrentDevOpSet(info.op);
        const size_t reportsBefore = host.FailReports().size();
        if (info.op == AlgorithmTypes::ERASE) {
            ok = call(info.name, [&] { oo.result = fa->Erase(); });
        } else if (info.op == AlgorithmTypes::BLANKCHECK) {
            ok = call(info.name, [&] { oo.result = fa->BlankCheck(); });
        } else if (info.op == AlgorithmTypes::PROTECT) {
            ok = call(info.name, [&] { oo.result = fa->Protect(); });
        } else if (info.op == AlgorithmTypes::READ) {
            for (const auto& spec : job.sockets) {
                if (!ok || host.SocketStatusGet(spec.socket) != SKT_ENABLE) continue;
                // One socket at a time: the others stand aside for the read.
                SKT_STATUS_E saved[4];
                for (int n = 1; n <= 4; ++n) {
                    saved[n - 1] = host.SocketStatusGet(n);
                    if (n != spec.socket && saved[n - 1] == SKT_ENABLE) host.SocketStatusSet(SKT_DISABLE, n);
                }
                std::vector<uint8_t> buf(image.size(), 0xFF);
                for (uint32_t first = 0; ok && first < imgBlocks; first += opts.window_blocks) {
                    const uint32_t n = std::min(opts.window_blocks, imgBlocks - first);
                    ImagePageInfo w = Window(buf.data(), first, n);
                    int r = 0;
                    ok = call(info.name, [&] { r = fa->Read(w); });
                    if (r != 0 && oo.result == 0) oo.result = r;
                    Progress(opts, info.name, first + n, imgBlocks);
                }
                std::vector<uint8_t> otpBuf(withOtp ? otpBytes : 0, 0xFF);
                for (uint32_t s = dt::kBlocks; ok && withOtp && s < dt::kNumSectors; ++s) {
                    ImagePageInfo w = OtpWindow(otpBuf.data(), s);
                    int r = 0;
                    ok = call(info.name, [&] { r = fa->Read(w); });
                    if (r != 0 && oo.result == 0) oo.result = r;
                }
                // Read back in the image's layout; an OTP part of its own goes into its own file.
                if (hasOtp) std::copy(otpBuf.begin(), otpBuf.end(), buf.begin() + long(dt::kOtpImageBase));
                if (withOtp && !hasOtp && opts.out_dir)
                    WriteBytes(*opts.out_dir / ("read-" + std::to_string(spec.socket) + ".otp.bin"), otpBuf);
                if (withOtp && opts.keep_reads) out.otp_reads[spec.socket] = otpBuf;
                for (int n = 1; n <= 4; ++n)
                    if (n != spec.socket && saved[n - 1] == SKT_ENABLE) host.SocketStatusSet(SKT_ENABLE, n);
                if (opts.out_dir) WriteBytes(*opts.out_dir / ("read-" + std::to_string(spec.socket) + ".bin"), buf);
                if (opts.keep_reads) out.reads[spec.socket] = std::move(buf);
            }
        } else {
            for (uint32_t first = 0; ok && first < imgBlocks; first += opts.window_blocks) {
                const uint32_t n = std::min(opts.window_blocks, imgBlocks - first);
                ImagePageInfo w = massStorage ? massStorage->Window(first, n, kBlockBytes) : Window(image.data(), first, n);
                int r = 0;
                ok = call(info.name, [&] { r = info.op == AlgorithmTypes::PROGRAM ? fa->Program(w) : fa->Verify(w); });
                if (r != 0 && oo.result == 0) oo.result = r;
                Progress(opts, info.name, first + n, imgBlocks);
                if (r == 1) break;  // aborted
            }
            for (uint32_t s = dt::kBlocks; ok && withOtp && oo.result != 1 && s < dt::kNumSectors; ++s) {
                ImagePageInfo w = OtpWindow(otpPart.data(), s);
                int r = 0;
                ok = call(info.name, [&] { r = info.op == AlgorithmTypes::PROGRAM ? fa->Program(w) : fa->Verify(w); });
                if (r != 0 && oo.result == 0) oo.result = r;
                if (r == 1) break;  // aborted
            }
        }
        oo.reports.assign(host.FailReports().begin() + long(reportsBefore), host.FailReports().end());
        out.ops.push_back(std::move(oo));
    }
    if (out.handshake && !out.raised) {
        host.CurrentDevOpSet(AlgorithmTypes::POWERDOWN);
        call("powerdown", [&] { fa->PowerDown(); });
    }

    // Per-socket verdicts.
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

    if (opts.inspect) opts.inspect(board);
    if (opts.out_dir) {
        for (const auto& spec : job.sockets) {
            const auto& dev = board.Device(DutOf(spec.socket));
            const std::string n = std::to_string(spec.socket);
            WriteDump(dev, *opts.out_dir / ("socket-" + n + ".bin"), opts.dump_first, opts.dump_last);
            if (!dev.SaveOtpFile((*opts.out_dir / ("socket-" + n + ".otp.bin")).string()))
                throw JobError("cannot write the OTP dump of socket " + n);
        }
    }
    module.Destroy();
    out.protocol_errors = board.ProtocolErrors();
    for (int dut = 0; dut < 4; ++dut)
        for (const auto& w : board.Device(dut).TimingWarnings()) out.timing_warnings.push_back(w.text);
    // The host keeps each event-log line as posted; a trailing line break is not part of it.
    for (std::string l : host.EventLog()) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        out.event_log.push_back(l);
    }
    out.dev_records = host.DevRecords();
    out.sim_time_ns = sim::SimClock::NowNs();
    out.debug = sim::ose::DebugOutput();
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
