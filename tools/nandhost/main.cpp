// nandhost: a command-line programmer host over the stand-in board. It loads the module, runs
// the handshake and drives the algorithm object the module hands over.
//
//   nandhost run JOB.json [--out DIR] [--dump-range FIRST-LAST] [--quiet]
//   nandhost schemes
//   nandhost gen-image FILE BLOCKS [SEED]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Job.h"
#include "Runner.h"
#include "bbm/BadBlockMgr.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: nandhost run JOB.json [--out DIR] [--dump-range FIRST-LAST] [--quiet]\n"
                 "       nandhost schemes\n"
                 "       nandhost gen-image FILE BLOCKS [SEED]\n");
    return 2;
}

int Schemes()
{
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::QueryFn q = BadBlockMgr::BBQ_Ptrs[i];
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        if (q == nullptr || !q(BadBlockMgr::BB_SCHEME_NAME, &name) || !q(BadBlockMgr::BB_UNIQUE_ID, &id) ||
            !q(BadBlockMgr::BB_FILE_NAME, &file))
            continue;
        std::printf("%4d  %-45s %s\n", BadBlockMgr::SlotToId(id), static_cast<const char*>(name),
                    static_cast<const char*>(file));
    }
    return 0;
}

// A test image: pseudo-random main areas, erased spare areas (no bad-block marks), and the last
// page of every block left erased.
int GenImage(int argc, char** argv)
{
    if (argc < 4) return Usage();
    char* end = nullptr;
    const unsigned long blocks = std::strtoul(argv[3], &end, 10);
    if (*end != '\0' || blocks == 0 || blocks > 2048) {
        std::fprintf(stderr, "nandhost: BLOCKS must be 1 to 2048\n");
        return 2;
    }
    uint32_t seed = argc > 4 ? uint32_t(std::strtoul(argv[4], nullptr, 10)) : 1u;
    std::FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "nandhost: cannot write %s\n", argv[2]);
        return 2;
    }
    std::vector<uint8_t> page(2112);
    for (unsigned long b = 0; b < blocks; ++b)
        for (int p = 0; p < 64; ++p) {
            for (size_t i = 0; i < page.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                page[i] = i < 2048 && p != 63 ? uint8_t(seed >> 24) : 0xFF;
            }
            std::fwrite(page.data(), 1, page.size(), f);
        }
    const bool ok = std::fclose(f) == 0;
    return ok ? 0 : 2;
}

bool ParseRange(const char* s, uint32_t& first, uint32_t& last)
{
    char* end = nullptr;
    const unsigned long a = std::strtoul(s, &end, 10);
    if (end == s || *end != '-') return false;
    const char* t = end + 1;
    const unsigned long b = std::strtoul(t, &end, 10);
    if (end == t || *end != '\0' || a > b || b > 2047) return false;
    first = uint32_t(a);
    last = uint32_t(b);
    return true;
}

int Run(int argc, char** argv)
{
    if (argc < 3) return Usage();
    nandhost::RunOptions opts;
    opts.refuse_unwritten = true;
    opts.pad = false;
    bool quiet = false;
    std::filesystem::path outDir;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outDir = argv[++i];
        } else if (std::strcmp(argv[i], "--dump-range") == 0 && i + 1 < argc) {
            if (!ParseRange(argv[++i], opts.dump_first, opts.dump_last)) {
                std::fprintf(stderr, "nandhost: --dump-range takes FIRST-LAST, blocks 0 to 2047\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argv[i], "--allow-unwritten") == 0) {
            opts.refuse_unwritten = false;
        } else if (std::strcmp(argv[i], "--pad") == 0) {
            opts.pad = true;
        } else {
            return Usage();
        }
    }
    opts.progress = !quiet && isatty(2);
    try {
        const nandhost::Job job = nandhost::JobLoad(argv[2]);
        if (outDir.empty()) outDir = std::filesystem::path("out") / job.path.stem();
        std::error_code ec;
        std::filesystem::create_directories(outDir, ec);
        if (ec) {
            std::fprintf(stderr, "nandhost: cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
            return 2;
        }
        opts.out_dir = outDir;
        const nandhost::JobOutcome out = nandhost::JobRun(job, opts);
        nandhost::OutcomeWrite(job, out, opts, outDir);
        std::fputs(nandhost::OutcomeTable(job, out).c_str(), stdout);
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
            else
                std::fprintf(stderr, "nandhost: the module did not answer the handshake\n");
        }
        return out.ExitCode();
    } catch (const nandhost::JobError& e) {
        std::fprintf(stderr, "nandhost: %s\n", e.what());
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "run") == 0) return Run(argc, argv);
    if (std::strcmp(argv[1], "schemes") == 0) return Schemes();
    if (std::strcmp(argv[1], "gen-image") == 0) return GenImage(argc, argv);
    return Usage();
}
