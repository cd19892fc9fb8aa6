// nandhost: a command-line programmer host over the stand-in board. It loads the module, runs
// the handshake and drives the algorithm object the module hands over.
//
//   nandhost run JOB.json [--out DIR] [--dump-range FIRST-LAST|all] [--allow-unwritten] [--pad] [--quiet]
//   nandhost schemes
//   nandhost options ID
//   nandhost gen-image FILE BLOCKS [SEED]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Job.h"
#include "Runner.h"
#include "bbm/BadBlockMgr.h"

namespace {

constexpr const char* kVersion = "nandhost 1.1";

constexpr const char* kUsage =
    "usage: nandhost run JOB.json [--out DIR] [--dump-range FIRST-LAST|all] [--allow-unwritten] [--pad] [--quiet]\n"
    "       nandhost schemes\n"
    "       nandhost options ID\n"
    "       nandhost gen-image FILE BLOCKS [SEED]\n"
    "       nandhost --help | --version\n"
    "Each command takes --help.\n";

constexpr const char* kRunHelp =
    "usage: nandhost run JOB.json [options]\n"
    "Runs the job on four simulated sockets and writes its outputs into the output folder.\n"
    "  --out DIR              output folder (default: out/<job file name without .json> under the\n"
    "                         current folder; one run at a time); nandhost's files from an earlier\n"
    "                         run are replaced (a job stopped before its first operation replaces\n"
    "                         result.json only)\n"
    "  --dump-range F-L|all   device blocks in socket-N.bin (default: block 0 to the last block the\n"
    "                         image went to or that holds data; all: the whole device)\n"
    "  --allow-unwritten      run even when the scheme will not write some of the image's data\n"
    "                         (a warning instead of exit 2)\n"
    "  --pad                  accept an image that is not a whole number of 2112-byte pages (its\n"
    "                         last page is filled with 0xFF)\n"
    "  --quiet                no progress lines and no event log on the terminal\n"
    "SIGINT or SIGTERM (Ctrl-C) stops the run within a block and writes its outputs; a second one\n"
    "ends it at once, leaving result.json and the files written so far.\n"
    "Exit status: 0 every socket passed, 1 a socket failed, 2 the job could not run, 130 the run\n"
    "was interrupted.\n";

constexpr const char* kSchemesHelp =
    "usage: nandhost schemes\n"
    "Lists the registered bad-block schemes by ID: ID, name (a name other IDs share is marked with\n"
    "their IDs), family folder, source file.\n";

constexpr const char* kOptionsHelp =
    "usage: nandhost options ID\n"
    "Lists every option the engine and scheme ID can read on this device: its type, what absence gives\n"
    "or \"required\" (the job stops without it), the values taken where they are checked, and the\n"
    "values a job must give for this scheme. A scheme that cannot run on this device says why.\n";

constexpr const char* kGenHelp =
    "usage: nandhost gen-image FILE BLOCKS [SEED]\n"
    "Writes a test image of BLOCKS (1-2048) blocks: pseudo-random main areas, erased spare areas,\n"
    "the last page of every block erased.\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

bool IsHelp(const char* a) { return std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0; }

int Help(const char* text)
{
    std::fputs(text, stdout);
    return 0;
}

// A command line that cannot be run: the problem, then the command's usage line.
int Refuse(const std::string& text, const char* help)
{
    const char* eol = std::strchr(help, '\n');
    std::fprintf(stderr, "nandhost: %s\n%.*s (--help says more)\n", text.c_str(), int(eol - help), help);
    return 2;
}

bool Number(const char* s, unsigned long max, unsigned long& v)
{
    if (*s == '\0' || *s == '-' || *s == '+') return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoul(s, &end, 10);
    return errno == 0 && *end == '\0' && v <= max;
}

// Scheme source files (without .cpp) and the folder that holds each.
struct SchemeFolder {
    const char* file;
    const char* folder;
};
const SchemeFolder kSchemeFolders[] = {
#include "SchemeFolders.inc"
};

std::string FolderOf(const std::string& file)
{
    for (const auto& f : kSchemeFolders)
        if (file == f.file) return f.folder;
    return "-";
}

int Schemes(int argc, char** argv)
{
    if (argc > 2) return IsHelp(argv[2]) ? Help(kSchemesHelp) : Refuse(std::string("unknown argument ") + argv[2], kSchemesHelp);
    struct Row {
        int id;
        std::string name, file;
    };
    std::vector<Row> rows;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::QueryFn q = BadBlockMgr::BBQ_Ptrs[i];
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        if (q == nullptr || !q(BadBlockMgr::BB_SCHEME_NAME, &name) || !q(BadBlockMgr::BB_UNIQUE_ID, &id) ||
            !q(BadBlockMgr::BB_FILE_NAME, &file))
            continue;
        rows.push_back({BadBlockMgr::SlotToId(id), static_cast<const char*>(name), static_cast<const char*>(file)});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    std::printf("%4s  %-56s %-26s %s\n", "ID", "name", "family folder", "source file");
    size_t shared = 0;
    for (const Row& r : rows) {
        // A display name that other IDs carry too is marked with those IDs.
        std::string also;
        for (const Row& o : rows)
            if (o.id != r.id && o.name == r.name) also += (also.empty() ? " [also " : ", ") + std::to_string(o.id);
        if (!also.empty()) ++shared;
        const std::string name = r.name + (also.empty() ? "" : also + "]");
        std::printf("%4d  %-56s %-26s %s\n", r.id, name.c_str(), FolderOf(r.file).c_str(), r.file.c_str());
    }
    std::printf("%zu schemes (%zu with a name another ID shares, marked [also ...]); `nandhost options ID` lists "
                "the options of one\n",
                rows.size(), shared);
    return 0;
}

int Options(int argc, char** argv)
{
    if (argc > 2 && IsHelp(argv[2])) return Help(kOptionsHelp);
    unsigned long id = 0;
    if (argc != 3 || !Number(argv[2], 0xFFFFFFFFul, id)) return Refuse("options takes one scheme ID", kOptionsHelp);
    const nandhost::OptionsFound found = nandhost::OptionsProbe(uint32_t(id), {}, {});
    if (!found.registered) {
        std::fprintf(stderr, "nandhost: scheme %lu is not a registered scheme (nandhost schemes lists them)\n", id);
        return 2;
    }
    std::fputs(nandhost::OptionsText(uint32_t(id), found).c_str(), stdout);
    return 0;
}

// A test image: pseudo-random main areas, erased spare areas (no bad-block marks), and the last
// page of every block left erased. Every write is checked.
int GenImage(int argc, char** argv)
{
    if (argc > 2 && IsHelp(argv[2])) return Help(kGenHelp);
    if (argc < 4 || argc > 5) return Refuse("gen-image takes FILE BLOCKS [SEED]", kGenHelp);
    unsigned long blocks = 0, seedArg = 1;
    if (!Number(argv[3], 2048, blocks) || blocks == 0) return Refuse("BLOCKS must be 1 to 2048", kGenHelp);
    if (argc > 4 && !Number(argv[4], 0xFFFFFFFFul, seedArg)) return Refuse("SEED must be 0 to 4294967295", kGenHelp);
    uint32_t seed = uint32_t(seedArg);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "nandhost: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 2;
    }
    std::vector<uint8_t> page(nandhost::kPageBytes);
    bool ok = true;
    for (unsigned long b = 0; ok && b < blocks; ++b)
        for (int p = 0; ok && p < 64; ++p) {
            for (size_t i = 0; i < page.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                page[i] = i < 2048 && p != 63 ? uint8_t(seed >> 24) : 0xFF;
            }
            ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
        }
    const int err = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "nandhost: writing %s failed: %s\n", argv[2], std::strerror(errno ? errno : err));
        return 2;
    }
    return 0;
}

bool ParseRange(const char* s, nandhost::RunOptions& o)
{
    if (std::strcmp(s, "all") == 0) {
        o.dump_first = 0;
        o.dump_last = 2047;
        o.dump_touched = false;
        return true;
    }
    const char* dash = std::strchr(s, '-');
    if (dash == nullptr) return false;
    const std::string a(s, dash);
    unsigned long first = 0, last = 0;
    if (!Number(a.c_str(), 2047, first) || !Number(dash + 1, 2047, last) || first > last) return false;
    o.dump_first = uint32_t(first);
    o.dump_last = uint32_t(last);
    o.dump_touched = false;
    return true;
}

// The folder's list as the run leaves it; a list that cannot be written keeps the one on disk,
// which names every file this run may have written.
void FolderListFinal(nandhost::OutputFolder& folder)
{
    try {
        folder.Final();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nandhost: %s\n", e.what());
    }
}

// SIGINT and SIGTERM: the first is the host's abort request (the engine stops within a block and
// the run writes its outputs), the second ends the run at once. The handler only stores atomics
// and writes with write(2); the second signal's work (result.json, the exit) is done by a thread
// of its own that waits on a pipe.
std::atomic<bool> g_abort{false};
std::atomic<int> g_signals{0};
int g_wake[2] = {-1, -1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr char kFirstAck[] =
    "\nnandhost: interrupted: stopping within the current block, then writing the outputs "
    "(a second signal ends the run at once)\n";
constexpr char kSecondAck[] = "\nnandhost: ending the run at once\n";

void OnSignal(int)
{
    const int saved = errno;
    const int n = g_signals.fetch_add(1) + 1;
    if (n == 1) {
        g_abort.store(true);
        (void)!write(2, kFirstAck, sizeof kFirstAck - 1);
    } else if (n == 2) {
        (void)!write(2, kSecondAck, sizeof kSecondAck - 1);
        const char c = 1;
        (void)!write(g_wake[1], &c, 1);
    }
    errno = saved;
}

// result.json for a run ended at once, as the run last described it, and whether the run's own
// result.json is already being written (then that one stands).
std::mutex g_resultMutex;
std::string g_atOnceResult;
std::filesystem::path g_resultDir;
bool g_resultWritten = false;

void EndAtOnce()
{
    char c = 0;
    while (read(g_wake[0], &c, 1) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(g_resultMutex);
    if (!g_resultWritten && !g_atOnceResult.empty()) {
        try {
            nandhost::ResultFileWrite(g_resultDir, g_atOnceResult);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nandhost: %s\n", e.what());
        }
    }
    std::fflush(stdout);
    _exit(130);
}

bool SignalsCatch(const std::filesystem::path& dir)
{
    if (pipe(g_wake) != 0) return false;
    g_resultDir = dir;
    std::thread(EndAtOnce).detach();
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    return true;
}

int Run(int argc, char** argv)
{
    nandhost::RunOptions opts;
    opts.refuse_unwritten = true;
    opts.pad = false;
    opts.dump_touched = true;
    bool quiet = false;
    std::filesystem::path outDir;
    std::string jobFile;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (IsHelp(argv[i])) return Help(kRunHelp);
        if (a == "--out" || a == "--dump-range") {
            if (i + 1 >= argc) return Refuse(a + " needs a value", kRunHelp);
            if (a == "--out") {
                outDir = argv[++i];
                if (outDir.empty()) return Refuse("--out needs a folder", kRunHelp);
            } else if (!ParseRange(argv[++i], opts)) {
                return Refuse("--dump-range takes FIRST-LAST (blocks 0 to 2047) or all", kRunHelp);
            }
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--allow-unwritten") {
            opts.refuse_unwritten = false;
        } else if (a == "--pad") {
            opts.pad = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Refuse("unknown option " + nandhost::Prefix(a), kRunHelp);
        } else if (jobFile.empty()) {
            jobFile = a;
        } else {
            return Refuse("one job file only (also given: " + nandhost::Prefix(a) + ")", kRunHelp);
        }
    }
    if (jobFile.empty()) return Refuse("run needs a job file", kRunHelp);
    opts.progress = !quiet;
    if (outDir.empty()) outDir = std::filesystem::path("out") / std::filesystem::path(jobFile).stem();

    // The folder is locked before anything in it is read or written: one run at a time.
    std::optional<nandhost::OutputFolder> folder;
    try {
        folder.emplace(outDir);
    } catch (const nandhost::JobError& e) {
        std::fprintf(stderr, "nandhost: %s\n", e.what());
        return 2;
    }
    std::optional<nandhost::Job> job;
    try {
        // The whole job is checked before anything in the folder changes: the earlier run's files
        // go only when this run writes its first (a job stopped before its first operation
        // replaces result.json alone).
        job = nandhost::JobLoad(jobFile);
        folder->Expect(nandhost::RunFileNames(*job));
        opts.out_dir = outDir;
        if (SignalsCatch(outDir)) {
            opts.abort = &g_abort;
            opts.checkpoint = [](const std::string& result) {
                std::lock_guard<std::mutex> lock(g_resultMutex);
                g_atOnceResult = result;
            };
        }
        const nandhost::JobOutcome out = nandhost::JobRun(*job, opts);
        {
            // A second signal from here on leaves this run's own result.json.
            std::lock_guard<std::mutex> lock(g_resultMutex);
            if (out.OperationsRan()) {
                nandhost::OutcomeWrite(*job, out, opts, outDir);
            } else {
                if (!folder->Cleaned()) folder->KeepEarlier();
                nandhost::ResultFileWrite(outDir,
                                          nandhost::WithEarlierFiles(nandhost::ResultJson(*job, out), folder->EarlierKept()));
            }
            g_resultWritten = true;
        }
        FolderListFinal(*folder);
        std::fputs(nandhost::OutcomeTable(*job, out).c_str(), stdout);
        if (!quiet) {
            std::printf("event log:\n");
            for (const auto& l : out.event_log) std::printf("  %s\n", l.c_str());
        }
        std::printf("outputs in %s\n", outDir.c_str());
        if (out.ExitCode() == 2) {
            if (out.raised)
                std::fprintf(stderr, "nandhost: the job raised error %u (%s line %u)%s%s\n", out.raised->code,
                             out.raised->file.c_str(), out.raised->line, out.raised->has_text ? ": " : "",
                             out.raised->text.c_str());
            for (const auto& e : out.option_errors) std::fprintf(stderr, "nandhost: %s\n", e.c_str());
            if (!out.missing_options.empty()) {
                std::string names;
                for (const auto& m : out.missing_options) names += (names.empty() ? "\"" : ", \"") + m + "\"";
                std::fprintf(stderr, "nandhost: the job lacks %zu required option%s: %s\n", out.missing_options.size(),
                             out.missing_options.size() == 1 ? "" : "s", names.c_str());
            }
            if (out.refused) std::fprintf(stderr, "nandhost: %s\n", out.refused->c_str());
            if (!out.handshake) std::fprintf(stderr, "nandhost: the module did not answer the handshake\n");
        }
        if (out.interrupted)
            std::fprintf(stderr, "nandhost: interrupted%s%s; result.json says what ran\n",
                         out.interrupted_during.empty() ? "" : " during ", out.interrupted_during.c_str());
        else if (g_signals.load() != 0)
            std::fprintf(stderr, "nandhost: the signal came after the last operation: the run completed\n");
        return out.ExitCode();
    } catch (const std::exception& e) {
        const bool ours = dynamic_cast<const nandhost::JobError*>(&e) != nullptr;
        const std::string text = ours ? e.what() : std::string("cannot run the job: ") + e.what();
        std::fprintf(stderr, "nandhost: %s\n", text.c_str());
        // The folder says the job could not run, not what an earlier run did. Refused before this
        // run wrote anything, the earlier run's other files stay; after a failed write, the files
        // written in full stay and the partial one is gone. A small result.json says why.
        try {
            if (!folder->Cleaned()) folder->KeepEarlier();
            nandhost::ErrorResultWrite(outDir, text, folder->Cleaned() ? std::vector<std::string>{} : folder->EarlierKept());
        } catch (const std::exception& w) {
            std::fprintf(stderr, "nandhost: no result.json: %s\n", w.what());
        }
        FolderListFinal(*folder);
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string cmd = argv[1];
    if (IsHelp(argv[1]) || cmd == "help") {
        if (argc > 2) {
            const std::string sub = argv[2];
            if (sub == "run") return Help(kRunHelp);
            if (sub == "schemes") return Help(kSchemesHelp);
            if (sub == "options") return Help(kOptionsHelp);
            if (sub == "gen-image") return Help(kGenHelp);
        }
        return Help(kUsage);
    }
    if (cmd == "--version") {
        std::printf("%s\n", kVersion);
        return 0;
    }
    if (cmd == "run") return Run(argc, argv);
    if (cmd == "schemes") return Schemes(argc, argv);
    if (cmd == "options") return Options(argc, argv);
    if (cmd == "gen-image") return GenImage(argc, argv);
    std::fprintf(stderr, "nandhost: unknown command %s\n", nandhost::Prefix(cmd).c_str());
    return Usage();
}
