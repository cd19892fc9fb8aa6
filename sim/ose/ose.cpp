// Operating-system stand-in: processes as threads, signal queues with selection, simulated time.
#include "ose.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "OseSim.h"
#include "SimClock.h"

namespace {

constexpr uint32_t kSigMagic = 0x5167A11C;
constexpr size_t kHdrSize = 32;  // keeps the user area aligned for any scalar or pointer

struct SigHdr {
    uint32_t magic;
    PROCESS sender;
    PROCESS owner;
    OSBUFSIZE size;
};
static_assert(sizeof(SigHdr) <= kHdrSize);

struct ProcessKilled {};

struct Process {
    sim::ose::ProcessInfo info;
    std::deque<SIGNAL*> queue;
    std::condition_variable cv;
    bool kill = false;
    std::thread thread;
};

std::mutex g_mutex;  // guards the process table and all queues
std::map<PROCESS, std::unique_ptr<Process>> g_procs;
PROCESS g_next_pid = 0x10001;
std::atomic<long> g_live_signals{0};
thread_local PROCESS t_pid = 0;

std::mutex g_dbg_mutex;
std::string g_dbg;
bool g_dbg_echo = false;

SigHdr* Hdr(SIGNAL* s) { return reinterpret_cast<SigHdr*>(reinterpret_cast<uint8_t*>(s) - kHdrSize); }

[[noreturn]] void Fatal(const char* what)
{
    std::fprintf(stderr, "ose stand-in: %s\n", what);
    std::abort();
}

void CheckSignal(SIGNAL* s, const char* op)
{
    if (s == nullptr || Hdr(s)->magic != kSigMagic) Fatal(op);
}

bool Matches(const SIGSELECT* sel, SIGSELECT no)
{
    if (sel == nullptr || sel[0] == 0) return true;
    for (uint32_t i = 1; i <= sel[0]; ++i)
        if (sel[i] == no) return true;
    return false;
}

Process& Self(std::unique_lock<std::mutex>&)
{
    auto it = g_procs.find(t_pid);
    if (it == g_procs.end()) Fatal("receive outside a process");
    return *it->second;
}

SIGNAL* ReceiveImpl(const SIGSELECT* sel, bool timed, OSTIME timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    Process& p = Self(lock);
    auto ready = [&]() -> std::deque<SIGNAL*>::iterator {
        for (auto it = p.queue.begin(); it != p.queue.end(); ++it)
            if (Matches(sel, SigNoGet(*it))) return it;
        return p.queue.end();
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (p.kill) throw ProcessKilled{};
        auto it = ready();
        if (it != p.queue.end()) {
            SIGNAL* s = *it;
            p.queue.erase(it);
            Hdr(s)->owner = t_pid;
            return s;
        }
        if (timed) {
            if (p.cv.wait_until(lock, deadline) == std::cv_status::timeout) {
                it = ready();
                if (it == p.queue.end()) return nullptr;
            }
        } else {
            p.cv.wait(lock);
        }
    }
}

}  // namespace

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo)
{
    if (size < sizeof(SIGSELECT)) size = sizeof(SIGSELECT);
    auto* raw = static_cast<uint8_t*>(std::calloc(1, kHdrSize + size));
    if (raw == nullptr) Fatal("out of signal memory");
    auto* h = reinterpret_cast<SigHdr*>(raw);
    h->magic = kSigMagic;
    h->sender = t_pid;
    h->owner = t_pid;
    h->size = size;
    auto* s = reinterpret_cast<SIGNAL*>(raw + kHdrSize);
    SigWordSet(s, 0, signo);
    ++g_live_signals;
    return s;
}

void send(SIGNAL** sig, PROCESS to)
{
    CheckSignal(*sig, "send of an invalid signal");
    SIGNAL* s = *sig;
    *sig = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    Hdr(s)->sender = t_pid;
    auto it = g_procs.find(to);
    if (it == g_procs.end()) {
        // A signal to a process that does not exist is lost, as on the target.
        Hdr(s)->magic = 0;
        std::free(reinterpret_cast<uint8_t*>(s) - kHdrSize);
        --g_live_signals;
        return;
    }
    Hdr(s)->owner = to;
    it->second->queue.push_back(s);
    it->second->cv.notify_all();
}

SIGNAL* receive(const SIGSELECT* sigsel) { return ReceiveImpl(sigsel, false, 0); }
SIGNAL* receive_w_tmo(OSTIME timeout, const SIGSELECT* sigsel) { return ReceiveImpl(sigsel, true, timeout); }

PROCESS sender(SIGNAL** sig)
{
    CheckSignal(*sig, "sender of an invalid signal");
    return Hdr(*sig)->sender;
}

OSBUFSIZE sigsize(SIGNAL** sig)
{
    CheckSignal(*sig, "sigsize of an invalid signal");
    return Hdr(*sig)->size;
}

void free_buf(SIGNAL** sig)
{
    CheckSignal(*sig, "free_buf of an invalid signal");
    Hdr(*sig)->magic = 0;
    std::free(reinterpret_cast<uint8_t*>(*sig) - kHdrSize);
    *sig = nullptr;
    --g_live_signals;
}

PROCESS current_process() { return t_pid; }

void stop(PROCESS pid)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_procs.find(pid);
        if (it != g_procs.end()) it->second->info.stopped = true;
    }
    if (pid == t_pid) throw ProcessKilled{};
}

void delay(OSTIME ms) { sim::SimClock::Advance(uint64_t(ms) * 1000000u); }

void rtc_get_time(TIME* t)
{
    const uint64_t us = sim::SimClock::NowNs() / 1000u;
    t->tv_sec = uint32_t(us / 1000000u);
    t->tv_usec = uint32_t(us % 1000000u);
}

uint32_t ose_clock() { return uint32_t(sim::SimClock::NowNs() / (1000000000u / kOseClocksPerSec)); }

void dbgprintf(const char* format, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    std::lock_guard<std::mutex> lock(g_dbg_mutex);
    g_dbg.append(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
    if (g_dbg_echo) std::fputs(buf, stderr);
}

uint32_t SigWordGet(const SIGNAL* sig, size_t off)
{
    const auto* p = reinterpret_cast<const uint8_t*>(sig) + off;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void SigWordSet(SIGNAL* sig, size_t off, uint32_t v)
{
    auto* p = reinterpret_cast<uint8_t*>(sig) + off;
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

namespace sim::ose {

PROCESS AttachCurrentThread(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    PROCESS pid = g_next_pid++;
    auto p = std::make_unique<Process>();
    p->info = {pid, name, 0, 0, false};
    g_procs[pid] = std::move(p);
    t_pid = pid;
    return pid;
}

void DetachCurrentThread()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_procs.find(t_pid);
    if (it != g_procs.end()) {
        for (SIGNAL* s : it->second->queue) {
            Hdr(s)->magic = 0;
            std::free(reinterpret_cast<uint8_t*>(s) - kHdrSize);
            --g_live_signals;
        }
        g_procs.erase(it);
    }
    t_pid = 0;
}

PROCESS CreateProcess(const std::string& name, OSPRIORITY priority, uint32_t stackSize, std::function<void()> entry)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    PROCESS pid = g_next_pid++;
    auto p = std::make_unique<Process>();
    p->info = {pid, name, priority, stackSize, false};
    Process* raw = p.get();
    g_procs[pid] = std::move(p);
    raw->thread = std::thread([pid, entry = std::move(entry)]() {
        t_pid = pid;
        try {
            entry();
        } catch (const ProcessKilled&) {
        }
        std::lock_guard<std::mutex> l(g_mutex);
        auto it = g_procs.find(pid);
        if (it != g_procs.end()) it->second->info.stopped = true;
    });
    return pid;
}

PROCESS StartModule(void (*entry)()) { return CreateProcess("lm_alg_main", 13, 4000, entry); }

void KillProcess(PROCESS pid)
{
    std::thread th;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_procs.find(pid);
        if (it == g_procs.end()) return;
        it->second->kill = true;
        it->second->cv.notify_all();
        th = std::move(it->second->thread);
    }
    if (th.joinable()) th.join();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_procs.find(pid);
    if (it != g_procs.end()) {
        for (SIGNAL* s : it->second->queue) {
            Hdr(s)->magic = 0;
            std::free(reinterpret_cast<uint8_t*>(s) - kHdrSize);
            --g_live_signals;
        }
        g_procs.erase(it);
    }
}

bool ProcessInfoGet(PROCESS pid, ProcessInfo& out)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_procs.find(pid);
    if (it == g_procs.end()) return false;
    out = it->second->info;
    return true;
}

PROCESS ProcessByName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [pid, p] : g_procs)
        if (p->info.name == name) return pid;
    return 0;
}

long LiveSignalCount() { return g_live_signals.load(); }

size_t QueuedSignalCount(PROCESS pid)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_procs.find(pid);
    return it == g_procs.end() ? 0 : it->second->queue.size();
}

std::string DebugOutput()
{
    std::lock_guard<std::mutex> lock(g_dbg_mutex);
    return g_dbg;
}

std::vector<std::string> DebugLines()
{
    std::vector<std::string> out;
    std::string all = DebugOutput();
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) {
            out.push_back(all.substr(pos));
            break;
        }
        out.push_back(all.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return out;
}

void DebugClear()
{
    std::lock_guard<std::mutex> lock(g_dbg_mutex);
    g_dbg.clear();
}

void DebugEcho(bool on)
{
    std::lock_guard<std::mutex> lock(g_dbg_mutex);
    g_dbg_echo = on;
}

}  // namespace sim::ose
