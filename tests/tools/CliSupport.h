// nandhost as a user runs it, for the command-line tests: the binary with its arguments, its exit
// status, its standard output and error, and the files it leaves in the output folder.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/JobFolder.h"

namespace clitest {

namespace fs = std::filesystem;
using nlohmann::json;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Ran {
    int rc = -1;
    std::string out, err;
    double seconds = 0;
};

inline std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A generated image of blocks blocks (the binary's own gen-image layout is not needed here).
inline void Image(const fs::path& p, uint32_t blocks, uint32_t seed = 5)
{
    std::string img(size_t(blocks) * 2112 * 64, '\xFF');
    for (size_t i = 0; i < img.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i % 2112 < 2048) img[i] = char(seed >> 24);
    }
    Put(p, img);
}

// Runs nandhost in dir with its standard output into the file out; when onErrLine is given, it is
// called with each line of standard error as it arrives, with the child's pid.
inline Ran RunNandhost(const fs::path& dir, const fs::path& out, std::vector<std::string> args,
                       const std::function<void(const std::string&, pid_t)>& onErrLine = {})
{
    int errPipe[2];
    if (pipe(errPipe) != 0) return {};
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(errPipe[1], 2);
        close(errPipe[0]);
        std::vector<char*> argv{const_cast<char*>(NANDHOST_BIN)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(NANDHOST_BIN, argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    Ran r;
    std::string line;
    char c;
    while (read(errPipe[0], &c, 1) == 1) {
        r.err += c;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (onErrLine) onErrLine(line, pid);
        line.clear();
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Slurp(out);
    return r;
}

class Cli : public tooltest::JobFolderTest {
protected:
    // Runs nandhost in dir; when onErrLine is given, it is called with each line of standard
    // error as it arrives, with the child's pid.
    Ran Run(std::vector<std::string> args, const std::function<void(const std::string&, pid_t)>& onErrLine = {})
    {
        return RunNandhost(dir, dir / ("stdout-" + std::to_string(++runs) + ".txt"), std::move(args), onErrLine);
    }

    json ResultOf(const std::string& folder) { return json::parse(Slurp(dir / folder / "result.json")); }

    // The names in a folder, and the names its .nandhost-files lists.
    static std::set<std::string> Entries(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }
    static std::set<std::string> Listed(const fs::path& folder)
    {
        std::set<std::string> names;
        std::istringstream in(Slurp(folder / ".nandhost-files"));
        for (std::string l; std::getline(in, l);) names.insert(l);
        return names;
    }

    // A job file over image.bin with scheme 1 on the given sockets.
    void Job(const std::string& name, const std::string& ops, const std::string& sockets = R"([{"socket": 1}])",
             const std::string& extra = "")
    {
        Put(dir / name, R"({"image": "image.bin", "scheme": 1, "operations": )" + ops + R"(, "sockets": )" + sockets +
                            extra + "}");
    }

    int runs = 0;
};

}  // namespace clitest
