// The whole-device job as a user runs it: `nandhost run` of a 2048-block image (scheme 1, program
// and verify, four sockets with a few bad blocks each, its dumps written), once per FPGA mode,
// each in a child process of its own. Beside it, in the same run, the copy floor: reading the
// image and writing four files of its size with plain reads and writes (what cat and cp do).
// Prints per mode the wall time, its ratio to the floor and the child's peak resident memory;
// with --reps N each is the median of N interleaved runs.
//
//   job_bench [--blocks N] [--reps N] [--dir DIR] [--keep]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kModes[] = {"standard", "accelerated", "streaming"};

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "job_bench: %s\n", what.c_str());
    std::exit(2);
}

struct ChildRun {
    double wall = 0;
    double peak_mib = 0;
    int status = 0;
};

// Runs argv as a child with its output discarded; wall time and peak resident memory of the child.
ChildRun Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid < 0) Die("fork failed");
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ChildRun r;
    struct rusage ru {};
    if (wait4(pid, &r.status, 0, &ru) != pid) Die("wait4 failed");
    r.wall = Now() - t0;
    r.peak_mib = double(ru.ru_maxrss) / 1024.0;  // KiB
    return r;
}

// Copies src to dst (dst null: reads only) through a 1 MiB buffer.
void Copy(const fs::path& src, const fs::path* dst)
{
    const int in = open(src.c_str(), O_RDONLY);
    if (in < 0) Die("cannot open " + src.string());
    int out = -1;
    if (dst != nullptr) {
        out = open(dst->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) Die("cannot create " + dst->string());
    }
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0) Die("read failed");
        if (n == 0) break;
        if (out >= 0) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = write(out, buf.data() + done, size_t(n - done));
                if (w <= 0) Die("write failed");
                done += w;
            }
        }
    }
    close(in);
    if (out >= 0) close(out);
}

// The floor: the image read once and written as four files.
double CopyFloor(const fs::path& image, const fs::path& dir)
{
    fs::create_directories(dir);
    const double t0 = Now();
    Copy(image, nullptr);
    for (int s = 1; s <= 4; ++s) {
        const fs::path dst = dir / ("socket-" + std::to_string(s) + ".bin");
        Copy(image, &dst);
    }
    const double t = Now() - t0;
    fs::remove_all(dir);
    return t;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned blocks = 2048, reps = 1;
    fs::path dir;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--blocks" && i + 1 < argc)
            blocks = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--reps" && i + 1 < argc)
            reps = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--keep")
            keep = true;
        else
            Die("usage: job_bench [--blocks N] [--reps N] [--dir DIR] [--keep]");
    }
    if (blocks == 0 || blocks > 2048 || reps == 0) Die("--blocks 1-2048, --reps at least 1");
    if (dir.empty()) dir = fs::temp_directory_path() / ("job-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string nandhost = NANDHOST_PATH;
    const fs::path image = dir / "image.bin";
    if (Spawn({nandhost, "gen-image", image.string(), std::to_string(blocks), "7"}).status != 0)
        Die("nandhost gen-image failed");
    for (const char* mode : kModes) {
        std::ofstream job(dir / (std::string(mode) + ".json"));
        job << "{\"image\": \"image.bin\", \"scheme\": 1, \"fpga\": \"" << mode
            << "\", \"operations\": [\"program\", \"verify\"], \"sockets\": ["
               "{\"socket\": 1, \"bad_blocks\": [2, 900]}, {\"socket\": 2, \"bad_blocks\": [5, 1500]}, "
               "{\"socket\": 3}, {\"socket\": 4, \"bad_blocks\": [1, 3, 4, 2047]}]}\n";
    }

    std::vector<double> floor;
    std::vector<std::vector<double>> wall(3), peak(3);
    bool failed = false;
    for (unsigned r = 0; r < reps; ++r) {
        floor.push_back(CopyFloor(image, dir / "floor"));
        for (int m = 0; m < 3; ++m) {
            const fs::path out = dir / ("out-" + std::string(kModes[m]));
            const ChildRun c = Spawn({nandhost, "run", (dir / (std::string(kModes[m]) + ".json")).string(),
                                      "--out", out.string(), "--quiet", "--allow-unwritten"});
            if (!WIFEXITED(c.status) || WEXITSTATUS(c.status) != 0) {
                std::fprintf(stderr, "job_bench: the %s job did not pass (status %d)\n", kModes[m], c.status);
                failed = true;
            }
            wall[m].push_back(c.wall);
            peak[m].push_back(c.peak_mib);
            if (!keep) fs::remove_all(out);
        }
    }
    const double f = Median(floor);
    std::printf("whole job: %u-block image, scheme 1, program + verify, four sockets, %u run(s)\n", blocks,
                reps);
    std::printf("copy floor (read the image, write four dumps): %.2f s\n\n", f);
    std::printf("%-12s %10s %10s %12s\n", "mode", "wall s", "x floor", "peak MiB");
    for (int m = 0; m < 3; ++m)
        std::printf("%-12s %10.2f %10.1f %12.1f\n", kModes[m], Median(wall[m]), Median(wall[m]) / f,
                    Median(peak[m]));
    if (!keep) fs::remove_all(dir);
    return failed ? 1 : 0;
}
