// The run of a job: the module started on a set-up board, the job's operations through the
// algorithm, each socket's verdict, and the dumps and records the board and the host kept.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <variant>

#include "RunnerInternal.h"
#include "bbm/BadBlockMgr.h"
#include "sim/host/MassStorage.h"

namespace nandhost {

namespace {

using AlgorithmTypes::DEV_OP_E;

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
// A socket whose ChipID page failed the second check at power-down.
constexpr int kPowerDownFail = 11;

const OpInfo& Op(const std::string& name)
{
    for (const auto& o : kOps)
        if (name == o.name) return o;
    throw JobError("unknown operation " + name);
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
        m_t0 = m_last = std::chrono::steady_clock::now();
        m_running = true;
    }
    void Step(uint32_t done)
    {
        if (!m_on || !m_running) return;
        m_done = std::min(std::max(m_done, done), m_total);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last < std::chrono::seconds(2)) return;
        m_last = now;
        std::fprintf(stderr, "nandhost: %-10s %5u / %u blocks, %.0f s\n", m_op.c_str(), m_done, m_total, Seconds(now));
    }
    void End(bool stopped = false)
    {
        if (!m_on || !m_running) return;
        m_running = false;
        std::fprintf(stderr, "nandhost: %-10s %s %.1f s\n", m_op.c_str(), stopped ? "stopped after" : "done in",
                     Seconds(std::chrono::steady_clock::now()));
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

// One job on a set-up board: the algorithm's calls, each timed and each raise kept in the outcome.
class JobRunner {
public:
    JobRunner(const Job& job, const RunOptions& opts, JobImage& img, sim::HostRig& rig, FlashAlg64& fa,
              sim::host::MassStorage* massStorage, JobOutcome& out)
        : m_job(job), m_opts(opts), m_img(img), m_host(rig.host), m_fa(fa), m_massStorage(massStorage), m_out(out),
          m_meter(opts.progress)
    {
        m_progBlocks = img.blocks;
        m_host.abort_when = [this] {
            if (m_tickMeter) m_meter.Step(++m_ticks);
            return false;
        };
        // The user's stop request reaches the engine as the host's abort request, which it checks
        // once per block.
        m_host.AbortRequestWatch(opts.abort);
        if (opts.abort_at_check > 0) m_host.AbortAfter(opts.abort_at_check);
        // Power-up: where the factory scan ended, so that a report after it is known as a scheme's.
        m_host.on_bbscan_done = [this](int done) {
            if (done == 0) return;
            m_scanEndLog = m_host.EventLog().size();
            m_scanEndDebug = sim::ose::DebugLines().size();
            m_scanOver = true;
        };
        for (const auto& spec : job.sockets) m_jobMask = uint8_t(m_jobMask | (1u << DutOf(spec.socket)));
        // With ChipID programming the job's ChipID sector (an OTP sector) goes to one socket at a time.
        const auto number = [&](const char* name) -> std::optional<uint32_t> {
            auto it = job.options.find(name);
            if (it == job.options.end() || !std::holds_alternative<uint32_t>(it->second)) return std::nullopt;
            return std::get<uint32_t>(it->second);
        };
        const auto on = number("ChipID-Programming"), sector = number("ChipID-Sector");
        if (on && *on != 0 && sector && *sector >= dt::kBlocks && *sector < dt::kNumSectors) m_chipIdSector = sector;
        if (m_chipIdSector && !img.withOtp)
            out.warnings.push_back("\"ChipID-Programming\" is set, but the job has no OTP pages: no ChipID is programmed "
                                   "(the image's OTP tail or \"otp_image\" holds the ChipID sector's page)");
    }

    // Initialize, power-up and ID check; false when one of them raised.
    bool Start()
    {
        bool ok = Call("initialize", [&] { m_fa.Initialize(); });
        // An option given as a string where a number is read (or the reverse) stops the job.
        if (!m_out.option_errors.empty()) ok = false;
        // Each power-up report with what the host knew then: the scan over or not, and the line
        // posted just before it since the scan ended (the scheme's own words for its check).
        m_host.SetFailReportPolicy([this](sim::host::SimHost& h, const sim::host::FailReport& r) {
            ReportContext c;
            c.after_scan = m_scanOver;
            if (m_scanOver && h.EventLog().size() > m_scanEndLog) {
                c.line = h.EventLog().back();
                c.line_in_event_log = true;
            } else if (m_scanOver) {
                const std::vector<std::string> lines = sim::ose::DebugLines();
                if (lines.size() > m_scanEndDebug) c.line = lines.back();
            }
            while (!c.line.empty() && (c.line.back() == '\n' || c.line.back() == '\r')) c.line.pop_back();
            m_powerUpContext.push_back(c);
            return sim::host::SimHost::PolicyDisableReported(h, r);
        });
        if (ok && m_job.fpga == "streaming") ok = StreamingAnswered();
        if (ok) {
            m_host.CurrentDevOpSet(AlgorithmTypes::POWERUP);
            m_poweredUp = true;
            ok = Call("powerup", [&] { m_fa.PowerUp(); });
        }
        if (ok) {
            m_host.CurrentDevOpSet(AlgorithmTypes::IDCHECK);
            ok = Call("idcheck", [&] { m_out.id_check = m_fa.IDCheck(); });
        }
        // Sockets failed while the module powered up and identified the devices (scheme checks after
        // the factory scan, wrong IDs, empty sockets) are part of the verdict too.
        if (!m_host.FailReports().empty() || (!ok && !m_out.refused)) {
            OpOutcome pu;
            pu.op = "powerup";
            pu.ran_on = m_jobMask;
            pu.raised = !ok;
            pu.reports = m_host.FailReports();
            pu.context = m_powerUpContext;
            pu.context.resize(pu.reports.size());
            m_out.ops.push_back(std::move(pu));
        }
        m_host.on_bbscan_done = nullptr;
        m_host.SetFailReportPolicy({});
        if (ok) PlacementCollect(m_job, m_img, m_host, m_out, m_progBlocks, m_badLists);
        return ok;
    }

    // One of the job's operations with the failure reports it produced; false when it raised.
    bool Operation(const OpInfo& info, int jobIndex)
    {
        OpOutcome oo;
        oo.op = info.name;
        oo.job_index = jobIndex;
        oo.ran_on = EnabledMask();
        m_host.CurrentDevOpSet(info.op);
        const size_t reportsBefore = m_host.FailReports().size();
        bool ok = true;
        // Erase and blank check are one call each: the engine's event check once per block counts them.
        const bool wholeDevice = info.op == AlgorithmTypes::ERASE || info.op == AlgorithmTypes::BLANKCHECK;
        m_ticks = 0;
        m_cut = false;
        m_tickMeter = wholeDevice;
        if (info.op != AlgorithmTypes::READ && info.op != AlgorithmTypes::PROTECT)
            m_meter.Start(info.name, wholeDevice ? m_progBlocks : m_img.blocks);
        if (info.op == AlgorithmTypes::ERASE) {
            ok = Call(info.name, [&] { oo.result = m_fa.Erase(); });
        } else if (info.op == AlgorithmTypes::BLANKCHECK) {
            ok = Call(info.name, [&] { oo.result = m_fa.BlankCheck(); });
        } else if (info.op == AlgorithmTypes::PROTECT) {
            ok = Call(info.name, [&] { oo.result = m_fa.Protect(); });
        } else if (info.op == AlgorithmTypes::READ) {
            for (const auto& spec : m_job.sockets) {
                if (!ok || m_host.SocketStatusGet(spec.socket) != SKT_ENABLE) continue;
                if (m_host.AbortRequested()) {
                    m_cut = true;
                    break;
                }
                ok = ReadSocket(info, spec.socket, oo);
            }
        } else {
            ok = ProgramOrVerify(info, oo);
        }
        m_tickMeter = false;
        m_meter.End(m_cut || oo.result == 1);
        oo.reports.assign(m_host.FailReports().begin() + long(reportsBefore), m_host.FailReports().end());
        for (size_t k = reportsBefore; k < m_host.FailReports().size(); ++k)
            oo.on_otp.push_back(std::any_of(m_otpRanges.begin(), m_otpRanges.end(),
                                            [&](const auto& r) { return k >= r.first && k < r.second; }));
        m_otpRanges.clear();
        for (size_t k = reportsBefore; k < m_host.FailReports().size(); ++k) {
            ReportContext c;
            for (const auto& [from, to, ctx] : m_windows)
                if (k >= from && k < to) c = ctx;
            oo.context.push_back(c);
        }
        m_windows.clear();
        oo.raised = !ok;
        // Cut short by the abort request: the engine answered 1 (aborted), or another failure code
        // with the request up (the streaming program answers an abort with 6), or the host left
        // windows or sockets out.
        oo.interrupted = m_cut || oo.result == 1 || (oo.result != 0 && m_host.AbortRequested());
        m_out.ops.push_back(std::move(oo));
        return ok;
    }

    // Power-down; sockets its re-scan reports are a warning, sockets that fail the ChipID check
    // there fail (the verdicts cover power-up, the job's operations and that check).
    void Finish()
    {
        // Power-down follows a power-up: before it the devices are unpowered and the DUT interface
        // is off, and every bus cycle of the re-scan would be a protocol error.
        if (m_out.handshake && !m_out.raised && m_poweredUp) {
            const size_t reportsBefore = m_host.FailReports().size();
            const size_t logBefore = m_host.EventLog().size();
            OpOutcome pd;
            pd.op = "powerdown";
            pd.ran_on = EnabledMask();
            m_host.CurrentDevOpSet(AlgorithmTypes::POWERDOWN);
            pd.raised = !Call("powerdown", [&] { m_fa.PowerDown(); });
            m_out.powerdown_reports.assign(m_host.FailReports().begin() + long(reportsBefore), m_host.FailReports().end());
            // The algorithm's event-log line on a failed ChipID check of a socket at this power-down.
            const auto chipIdLine = [&](uint8_t mask) {
                for (size_t k = logBefore; k < m_host.EventLog().size(); ++k)
                    for (int i = 0; i < 4; ++i) {
                        const std::string& l = m_host.EventLog()[k];
                        const std::string head = "Secondary Verification of ChipID failed on Skt" + std::to_string(4 - i) + " ";
                        if ((mask & (1u << i)) && l.find(head) != std::string::npos)
                            return l.substr(0, l.find_last_not_of("\r\n") + 1);
                    }
                return std::string();
            };
            for (const auto& r : m_out.powerdown_reports) {
                if (r.op == AlgorithmTypes::VERIFY_OTP) {  // the second check of the ChipID pages
                    pd.reports.push_back(r);
                    pd.notes.push_back(chipIdLine(r.mask));
                    continue;
                }
                std::string sk;
                for (int i = 3; i >= 0; --i)
                    if (r.mask & (1u << i)) sk += (sk.empty() ? "" : ", ") + std::to_string(4 - i);
                m_out.warnings.push_back("power-down: the bad-block re-scan reported socket " + sk + " (" +
                                         DevOpName(r.op) + ", address " + std::to_string(r.address) + ")");
            }
            if (!pd.reports.empty()) m_out.ops.push_back(std::move(pd));
        }
    }

private:
    // The engine's own answer whether it can stream this job, asked before the first device
    // operation: a job it cannot stream is refused then, not after erase and blank check.
    bool StreamingAnswered()
    {
        bool streams = false;
        if (!Call("initialize", [&] { streams = m_fa.IsSupported(AlgorithmTypes::ALG_SUPPORT_QV_STREAMING, nullptr); }))
            return false;
        if (streams) return true;
        // The engine's event log says why it turned streaming off.
        std::string why = "this FPGA build does not stream";
        for (const auto& l : m_host.EventLog()) {
            if (l.rfind("Disable QV as Skip Free Pages", 0) == 0)
                why = "pages left out of programming (\"Skip Free Pages\", \"Skip Last Free Space\") cannot be streamed";
            else if (l.rfind("Disable QV as On-Chip ECC", 0) == 0)
                why = "scheme " + std::to_string(m_job.scheme) +
                      " programs pages with the devices' on-chip ECC, which the stream cannot switch on";
            else if (l.rfind("Disable QV as Multi-Dies", 0) == 0)
                why = "devices of several dies cannot be streamed";
            else if (l.rfind("Disable QV as special feature", 0) == 0)
                why = "the job sets \"Disable Quorvex\"";
        }
        m_out.refused = "streaming mode cannot run this job: the engine answers that it cannot stream it (" + why +
                        "); \"fpga\": \"standard\" or \"accelerated\" runs it";
        return false;
    }

    // A call of the algorithm. In a streaming build every call but a streamed program or verify
    // (a window from the mass storage) may use the page RAM for pages of its own, where the
    // stream's preload lies: the host preloads the stream again before the next streamed pass.
    template <class F>
    bool Call(const char* what, F&& f, bool streamed = false)
    {
        const uint64_t t0 = sim::SimClock::NowNs();
        auto e = m_host.Call(f);
        m_out.op_time_ns[what] += sim::SimClock::NowNs() - t0;
        if (m_massStorage && !streamed) m_massStorage->PreloadDiscard();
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
            if (m_host.AbortRequested()) {
                m_cut = true;
                break;
            }
            const uint32_t n = std::min(m_opts.window_blocks, m_img.blocks - first);
            ImagePageInfo w =
                m_massStorage ? m_massStorage->Window(first, n, kBlockBytes) : Window(m_img.bytes.data(), first, n);
            int r = 0;
            const size_t from = m_host.FailReports().size();
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); }, w.kind == 4);
            ReportContext c;
            c.window_first = first;
            c.window_blocks = n;
            m_windows.push_back({from, m_host.FailReports().size(), c});
            Keep(oo, r);
            m_meter.Step(first + n);
            if (r == 1) break;  // aborted
        }
        // The blocks past the file with the scheme's own pages, over the erased image (from the
        // host's memory in every build: the stream serves the file).
        for (size_t k = 0; ok && oo.result != 1 && k < m_img.tail.size(); ++k) {
            ImagePageInfo w = ErasedWindow(m_img, m_img.tail[k]);
            int r = 0;
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); });
            Keep(oo, r);
        }
        const size_t otpFrom = m_host.FailReports().size();
        for (uint32_t s = dt::kBlocks; ok && m_img.withOtp && oo.result != 1 && s < dt::kNumSectors; ++s) {
            if (m_host.AbortRequested()) {
                m_cut = true;
                break;
            }
            if (m_chipIdSector == s) continue;  // below, one socket at a time
            ImagePageInfo w = OtpWindow(m_img.otpPart.data(), s);
            int r = 0;
            const size_t from = m_host.FailReports().size();
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); });
            ReportContext c;
            c.otp_page = int(s - dt::kBlocks);
            m_windows.push_back({from, m_host.FailReports().size(), c});
            Keep(oo, r);
            if (r == 1) break;  // aborted
        }
        if (ok && m_img.withOtp && oo.result != 1 && m_chipIdSector && !m_cut) ok = ChipIdSector(info, oo);
        m_otpRanges.emplace_back(otpFrom, m_host.FailReports().size());
        return ok;
    }

    // The ChipID sector of each socket the operation runs on, in socket order: that socket alone
    // enabled and the window holding that one sector, so the algorithm takes its ChipID path (a
    // ChipID page per device). The other sockets stand aside meanwhile; a socket the algorithm
    // fails stays disabled.
    bool ChipIdSector(const OpInfo& info, OpOutcome& oo)
    {
        const bool program = info.op == AlgorithmTypes::PROGRAM;
        SKT_STATUS_E after[4];
        for (int n = 1; n <= 4; ++n) after[n - 1] = m_host.SocketStatusGet(n);
        bool ok = true;
        for (int socket = 1; ok && socket <= 4; ++socket) {
            if (after[socket - 1] != SKT_ENABLE) continue;
            if (m_host.AbortRequested()) {
                m_cut = true;
                break;
            }
            for (int n = 1; n <= 4; ++n) m_host.SocketStatusSet(n == socket ? SKT_ENABLE : SKT_DISABLE, n);
            ImagePageInfo w = OtpWindow(m_img.otpPart.data(), *m_chipIdSector);
            int r = 0;
            const size_t from = m_host.FailReports().size();
            ok = Call(info.name, [&] { r = program ? m_fa.Program(w) : m_fa.Verify(w); });
            ReportContext c;
            c.otp_page = int(*m_chipIdSector - dt::kBlocks);
            m_windows.push_back({from, m_host.FailReports().size(), c});
            Keep(oo, r);
            after[socket - 1] = m_host.SocketStatusGet(socket);
            if (r == 1) break;  // aborted
        }
        for (int n = 1; n <= 4; ++n) m_host.SocketStatusSet(after[n - 1], n);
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
        m_meter.Start(std::string(info.name) + " " + std::to_string(socket), m_img.blocks);
        std::vector<uint8_t> buf(m_img.bytes.size(), 0xFF);
        // The engine's read does not check the abort request: the host asks between its windows.
        bool whole = true;
        for (uint32_t first = 0; ok && first < m_img.blocks; first += m_opts.window_blocks) {
            if (m_host.AbortRequested()) {
                whole = false;
                break;
            }
            const uint32_t n = std::min(m_opts.window_blocks, m_img.blocks - first);
            ImagePageInfo w = Window(buf.data(), first, n);
            int r = 0;
            ok = Call(info.name, [&] { r = m_fa.Read(w); });
            Keep(oo, r);
            m_meter.Step(first + n);
        }
        std::vector<uint8_t> otpBuf(m_img.withOtp ? kOtpBytes : 0, 0xFF);
        const size_t otpFrom = m_host.FailReports().size();
        for (uint32_t s = dt::kBlocks; ok && m_img.withOtp && s < dt::kNumSectors; ++s) {
            if (m_host.AbortRequested()) {
                whole = false;
                break;
            }
            ImagePageInfo w = OtpWindow(otpBuf.data(), s);
            int r = 0;
            const size_t from = m_host.FailReports().size();
            ok = Call(info.name, [&] { r = m_fa.Read(w); });
            ReportContext c;
            c.otp_page = int(s - dt::kBlocks);
            m_windows.push_back({from, m_host.FailReports().size(), c});
            Keep(oo, r);
        }
        m_otpRanges.emplace_back(otpFrom, m_host.FailReports().size());
        for (int n = 1; n <= 4; ++n)
            if (n != socket && saved[n - 1] == SKT_ENABLE) m_host.SocketStatusSet(SKT_ENABLE, n);
        // A read-back cut short by the abort request is not written: it would pass for the device's contents.
        if (!whole) {
            m_cut = true;
            m_meter.End(true);
            return ok;
        }
        if (m_img.hasOtp) std::copy(otpBuf.begin(), otpBuf.end(), buf.begin() + long(dt::kOtpImageBase));
        if (m_img.withOtp && !m_img.hasOtp && m_opts.out_dir)
            WriteBytes(*m_opts.out_dir / ("read-" + std::to_string(socket) + ".otp.bin"), otpBuf);
        if (m_img.withOtp && m_opts.keep_reads) m_out.otp_reads[socket] = otpBuf;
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

public:
    const std::map<int, std::vector<uint32_t>>& BadLists() const { return m_badLists; }
    uint8_t EnabledSockets() { return EnabledMask(); }

private:
    struct WindowReports {
        size_t from, to;  // host report indices made during the window's call
        ReportContext context;
    };
    std::vector<WindowReports> m_windows;
    std::vector<ReportContext> m_powerUpContext;
    size_t m_scanEndLog = 0, m_scanEndDebug = 0;
    bool m_scanOver = false;
    bool m_poweredUp = false;
    bool m_cut = false;  // the operation under way left windows or sockets out on the abort request
    uint8_t m_jobMask = 0;
    std::optional<uint32_t> m_chipIdSector;  // the ChipID's OTP sector when the job programs ChipIDs
    uint32_t m_progBlocks = 0;  // blocks the scheme programs (erase and blank check cover them)
    uint32_t m_ticks = 0;
    bool m_tickMeter = false;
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

// Each socket's verdict from the operations' results and failure reports: an operation that
// did not run on a socket is skipped (and says why), a raised error makes every socket's
// verdict an error.
void VerdictsCollect(const Job& job, JobOutcome& out, const std::map<int, std::vector<uint32_t>>& badLists)
{
    for (auto& oo : out.ops) {
        oo.places.clear();
        for (size_t k = 0; k < oo.reports.size(); ++k) oo.places.push_back(PlaceOf(oo, k, out));
    }
    // Sockets in ascending order, however the job lists them.
    std::vector<const SocketSpec*> specs;
    for (const auto& spec : job.sockets) specs.push_back(&spec);
    std::sort(specs.begin(), specs.end(), [](const SocketSpec* a, const SocketSpec* b) { return a->socket < b->socket; });
    for (const SocketSpec* specp : specs) {
        const SocketSpec& spec = *specp;
        SocketOutcome so;
        so.socket = spec.socket;
        const uint32_t bit = 1u << DutOf(spec.socket);
        // The scheme's list after power-up; without one (power-up failed) the job's own.
        auto bl = badLists.find(spec.socket);
        so.bad_blocks = bl != badLists.end() ? bl->second : spec.bad_blocks;
        if (bl == badLists.end()) std::sort(so.bad_blocks.begin(), so.bad_blocks.end());
        std::string stoppedBy;
        for (const auto& oo : out.ops) {
            int code = 0;
            std::string why;
            for (size_t k = 0; k < oo.reports.size(); ++k)
                if (oo.reports[k].mask & bit) {
                    code = oo.op == "powerup"     ? kPowerUpFail
                           : oo.op == "powerdown" ? kPowerDownFail
                                                  : Op(oo.op).fail_code;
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
            // Stopped by the abort request (the engine's result 1, or any result while the request
            // was up): the operation did not run to its end on this socket.
            const bool cut = code == 0 && ran && (oo.result == 1 || oo.interrupted);
            if (cut) {
                code = 1;
                why = out.ended_at_once.empty() ? "the run was interrupted during it" : out.ended_at_once;
            }
            so.results[oo.op] = code;
            std::string state = "pass";
            if (cut) {
                state = "interrupted";
                so.unfinished = true;
            } else if (code != 0) {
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
        // Operations the job asked for that never ran (the run stopped before them).
        for (size_t i = 0; i < job.operations.size(); ++i)
            if (std::none_of(out.ops.begin(), out.ops.end(), [&](const OpOutcome& oo) { return oo.job_index == int(i); }))
                so.unfinished = true;
        if (out.raised || !out.handshake || out.refused || !out.option_errors.empty()) so.verdict = "error";
        else if (so.failed) so.verdict = "fail";
        else so.verdict = so.unfinished ? "interrupted" : "pass";
        out.sockets.push_back(so);
    }
}

// Each socket's device and OTP area into the output folder.
// Block 0 to the last block the image went to or that holds anything: the rest is erased.
uint32_t LastTouched(const sim::board::NandDevice& dev, const Placement* pl)
{
    uint32_t last = 0;
    for (uint32_t row = 0; row < dt::kBlocks * dt::kPagesPerBlock; ++row)
        if (!dev.PageErased(row)) last = row / dt::kPagesPerBlock;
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
        const uint32_t last = opts.dump_touched ? LastTouched(dev, pl == out.placement.end() ? nullptr : &pl->second)
                                                : opts.dump_last;
        WriteDump(dev, *opts.out_dir / ("socket-" + n + ".bin"), opts.dump_touched ? 0 : opts.dump_first, last);
        WriteOtpDump(dev, *opts.out_dir / ("socket-" + n + ".otp.bin"));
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

JobOutcome RunOnce(const Job& job, const RunOptions& opts, const std::optional<std::string>& refusal)
{
    std::vector<std::string> warnings;
    JobImage img = ImageLoad(job, opts, warnings);
    return RunOnce(job, opts, refusal, img, std::move(warnings));
}

JobOutcome RunOnce(const Job& job, const RunOptions& opts, const std::optional<std::string>& refusal, JobImage& img,
                   std::vector<std::string> imageWarnings)
{
    JobOutcome out;
    out.fpga = job.fpga;
    out.warnings = std::move(imageWarnings);
    sim::HostRig rig;
    sim::ose::DebugClear();
    // A streaming build takes the image from the host's mass storage: program and verify get
    // kind-4 windows over it, and the FPGA streams the pages from there.
    std::optional<sim::host::MassStorage> massStorage;
    if (job.fpga == "streaming") massStorage.emplace(rig.host, rig.board);
    BoardSetUp(job, img, rig);
    if (opts.erased_image_tail) rig.host.ImageErasedTailSet(uint64_t(dt::kBlocks) * kBlockBytes);
    rig.board.PartialProgramLimitSet(opts.partial_program_limit);
    if (opts.prepare) opts.prepare(rig.board);

    // Every option read: a job option nothing reads is a warning, one of the wrong type an error.
    std::map<std::string, int> reads;  // name -> 1 read as a number, 2 as a string
    rig.host.on_option_read = [&](const char* name, bool number, bool found) {
        if (!reads.count(name)) {
            const AlgorithmTypes::DEV_OP_E* op = rig.host.CurrentDevOpGet();
            const bool none = op == nullptr || *op == AlgorithmTypes::DEV_OP_NONE;
            out.options_asked.push_back({name, number, found, none ? "initialize" : DevOpName(uint32_t(*op))});
        }
        reads[name] |= number ? 1 : 2;
        if (found) return;
        auto it = job.options.find(name);
        if (it == job.options.end() || std::holds_alternative<uint32_t>(it->second) == number) return;
        const std::string e = "option \"" + Prefix(name) + "\" is given as " + (number ? "a string" : "a number") +
                              ", but it is read as " + (number ? "a number" : "a string");
        if (std::find(out.option_errors.begin(), out.option_errors.end(), e) == out.option_errors.end())
            out.option_errors.push_back(e);
    };

    Module module(rig.host);
    PLAlgorithm* alg = module.Handshake();
    out.handshake = alg != nullptr;
    auto* fa = dynamic_cast<FlashAlg64*>(alg);
    if (fa == nullptr) {
        out.handshake = false;
        VerdictsCollect(job, out, {});
        out.debug = sim::ose::DebugOutput();
        return out;
    }

    JobRunner runner(job, opts, img, rig, *fa, massStorage ? &*massStorage : nullptr, out);
    // result.json as it is to read if the run ends at once from here on (a second signal): the
    // operation under way and every later one did not run to their end.
    auto checkpoint = [&](int jobIndex, const std::string& during) {
        if (!opts.checkpoint) return;
        JobOutcome at = out;
        at.interrupted = true;
        at.interrupted_during = during;
        at.ended_at_once = "the run was ended at once by a second signal during " + during +
                           "; the device dumps and the event log were not written";
        if (jobIndex >= 0) {
            OpOutcome cut;
            cut.op = job.operations[size_t(jobIndex)];
            cut.job_index = jobIndex;
            cut.ran_on = runner.EnabledSockets();
            cut.interrupted = true;
            at.ops.push_back(std::move(cut));
        }
        at.sockets.clear();
        VerdictsCollect(job, at, runner.BadLists());
        opts.checkpoint(ResultJson(job, at));
    };
    checkpoint(-1, "power-up");
    // Refused before the first call into the algorithm: nothing has run.
    if (refusal) out.refused = *refusal;
    bool ok = !refusal && runner.Start();
    if (ok && out.stream_unserved) {
        out.refused = "streaming mode cannot serve scheme " + std::to_string(job.scheme) + " on this job: at " +
                      *out.stream_unserved + " (the stream takes every page from the image file); \"fpga\": "
                      "\"standard\" or \"accelerated\" runs it";
        ok = false;
    }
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
    // The abort request ends the run within a block of the operation under way; power-down follows.
    for (size_t i = 0; ok && !out.interrupted && i < job.operations.size(); ++i) {
        if (rig.host.AbortRequested()) {
            out.interrupted = true;
            break;
        }
        checkpoint(int(i), job.operations[i]);
        ok = runner.Operation(Op(job.operations[i]), int(i));
        checkpoint(-1, "the pause after " + job.operations[i]);
        if (out.ops.back().interrupted) {
            out.interrupted = true;
            out.interrupted_during = job.operations[i];
        }
    }
    if (ok && !out.interrupted && rig.host.AbortRequested()) out.interrupted = true;
    runner.Finish();

    VerdictsCollect(job, out, runner.BadLists());
    if (opts.checkpoint) {
        JobOutcome at = out;
        at.interrupted = true;
        at.ended_at_once = "the run was ended at once by a second signal once its operations had ended, while "
                           "its output files were written";
        opts.checkpoint(ResultJson(job, at));
    }
    if (opts.inspect) opts.inspect(rig.board);
    if (!rig.board.Store()->LentIntact() || !ErasedIntact(img))
        throw JobError("the scheme changed the image data it was handed: the devices' contents are not reliable");
    // A job stopped before its first operation did nothing to the devices: no dumps.
    if (opts.out_dir && out.OperationsRan()) DumpsWrite(job, opts, rig.board, out);
    module.Destroy();
    rig.host.on_option_read = nullptr;
    rig.host.abort_when = nullptr;
    rig.host.AbortRequestWatch(nullptr);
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

int JobOutcome::ExitCode() const
{
    if (interrupted) return 130;
    if (!handshake || raised || refused || !option_errors.empty()) return 2;
    for (const auto& s : sockets)
        if (s.failed) return 1;
    return 0;
}

bool JobOutcome::OperationsRan() const
{
    return std::any_of(ops.begin(), ops.end(), [](const OpOutcome& o) { return o.job_index >= 0; });
}

JobOutcome JobRun(const Job& job, const RunOptions& opts)
{
    // One copy of the image serves the check before the run and the run itself.
    std::vector<std::string> imageWarnings;
    JobImage img = ImageLoad(job, opts, imageWarnings);
    const std::optional<std::string> refusal = JobPreflight(job, opts, img);
    JobOutcome out = RunOnce(job, opts, refusal, img, std::move(imageWarnings));
    // The engine said it could stream the job, then met a page the stream cannot take.
    if (out.raised && out.raised->text.rfind("QV not compatible", 0) == 0)
        out.warnings.push_back("streaming mode cannot serve scheme " + std::to_string(job.scheme) +
                               ": the scheme hands the engine pages that the stream cannot take from the image; "
                               "\"fpga\": \"standard\" or \"accelerated\" runs it");
    // A missing required option: name every one the job lacks, not only the first.
    if (out.raised && out.raised_during == "initialize" && out.raised->text.rfind(kMissing, 0) == 0) {
        const OptionsFound found = OptionsProbe(job.scheme, job.options, job.job_strings);
        for (const auto& r : found.reads)
            if (r.required && r.when.empty() && !job.options.count(r.name)) out.missing_options.push_back(r.name);
    }
    return out;
}

}  // namespace nandhost
