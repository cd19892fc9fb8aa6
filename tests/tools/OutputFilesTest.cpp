// nandhost's output folder as a user meets it: the files of an earlier run, another run in the
// same folder, and a disk that fills up. After each, the folder holds what the README promises.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "CliSupport.h"

namespace {

using namespace clitest;
namespace fs = std::filesystem;
using nlohmann::json;

class OutputFiles : public Cli {};

// The folder after runs that meet what an earlier run, or a user, left there.
TEST_F(OutputFiles, AnEarlierRunsFilesThatAreGoneOrAFolderInUse)
{
    Image(dir / "image.bin", 2);
    Job("job.json", R"(["erase", "program", "read"])", R"([{"socket": 1}, {"socket": 2}])");
    const fs::path out = dir / "out" / "job";
    const std::set<std::string> files = {".nandhost-files", ".nandhost-lock", "debug.txt", "eventlog.txt", "read-1.bin",
                                         "read-2.bin", "result.json", "socket-1.bin", "socket-1.otp.bin", "socket-2.bin",
                                         "socket-2.otp.bin"};
    auto ran = [&](const Ran& r, int rc) {
        EXPECT_EQ(r.rc, rc) << r.err;
        EXPECT_EQ(Entries(out), files);
        std::set<std::string> listed = files;
        listed.erase(".nandhost-files");
        listed.erase(".nandhost-lock");
        EXPECT_EQ(Listed(out), listed);
        EXPECT_EQ(ResultOf("out/job")["state"], "completed");
    };
    ran(Run({"run", "job.json", "--quiet"}), 0);
    // A file of the earlier run the user removed is no error.
    fs::remove(out / "socket-1.bin");
    fs::remove(out / "debug.txt");
    ran(Run({"run", "job.json", "--quiet"}), 0);

    // A second run into the folder of a running one is refused at once, naming the folder and the
    // process that holds it, and changes nothing there; the first run ends as it would alone.
    std::string ops = "[";
    for (int i = 0; i < 12; ++i) ops += "\"erase\", ";
    Job("job.json", ops + "\"program\", \"read\"]", R"([{"socket": 1}, {"socket": 2}])");
    Ran second;
    bool tried = false;
    const auto first = Run({"run", "job.json"}, [&](const std::string& line, pid_t pid) {
        if (tried || line.find("nandhost: erase") == std::string::npos) return;
        tried = true;
        const auto before = Entries(out);
        second = Run({"run", "job.json", "--quiet"});
        EXPECT_EQ(second.rc, 2);
        EXPECT_NE(second.err.find(out.lexically_relative(dir).string() +
                                  ": the output folder is in use by another nandhost run (process " + std::to_string(pid) + ")"),
                  std::string::npos)
            << second.err;
        EXPECT_EQ(Entries(out), before);
        if (!kSanitized) {
            EXPECT_LT(second.seconds, 1.0);
        }
    });
    ASSERT_TRUE(tried) << first.err;
    ran(first, 0);

    // A run that died holds no lock: the next one runs.
    bool killed = false;
    const auto dead = Run({"run", "job.json"}, [&](const std::string& line, pid_t pid) {
        if (!killed && line.find("nandhost: erase") != std::string::npos) killed = kill(pid, SIGKILL) == 0;
    });
    ASSERT_TRUE(killed);
    EXPECT_EQ(dead.rc, 128 + SIGKILL);
    ran(Run({"run", "job.json", "--quiet"}), 0);
}

// A disk that fills up: a 6 MB file system of its own (a tmpfs, mounted when the test may).
TEST_F(OutputFiles, AFullDiskLeavesWholeFilesAndAResultThatSaysWhy)
{
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=6m") != 0)
        GTEST_SKIP() << "cannot mount a 6 MB tmpfs to fill (" << std::strerror(errno)
                     << "): the test needs root or a user namespace that may mount";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    Image(dir / "image.bin", 8);
    Job("job.json", R"(["program", "read"])", R"([{"socket": 1}, {"socket": 2}, {"socket": 3}, {"socket": 4}])");
    const uint64_t kImage = 8ull * 64 * 2112;
    // The size each of the run's data files has when written in full.
    auto whole = [&](const std::string& name) -> uint64_t {
        if (name.find(".otp.bin") != std::string::npos) return 30 * 2112;
        if (name.rfind("socket-", 0) == 0 || name.rfind("read-", 0) == 0) return kImage;
        return 0;
    };
    struct Case {
        std::string name;
        uint64_t taken;       // bytes a file of the user's takes on the disk before the run
        std::string message;  // on standard error
        bool result;          // a result.json fits after the failed write
    };
    const std::vector<Case> cases = {
        // The read-backs and the first dumps fit; a later dump does not.
        {"room for part of the outputs", 0, ": write failed: No space left on device", true},
        // Not even the folder's list fits.
        {"no room at all", 6u << 20, "disk/out/.nandhost-files: write failed: No space left on device", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(disk / "out");
        fs::remove(disk / "taken.bin");
        if (c.taken > 0) {
            std::ofstream taken(disk / "taken.bin", std::ios::binary);
            const std::string chunk(1u << 16, 'x');
            for (uint64_t n = 0; n < c.taken && taken.write(chunk.data(), chunk.size()); n += chunk.size()) {
            }
        }
        const fs::path out = disk / "out";
        const auto r = Run({"run", "job.json", "--quiet", "--out", "disk/out"});
        EXPECT_EQ(r.rc, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // No file cut short and no temporary file: every data file is whole, the list names them.
        std::set<std::string> ours;
        for (const auto& name : Entries(out)) {
            SCOPED_TRACE(name);
            EXPECT_EQ(name.find(".tmp"), std::string::npos);
            if (whole(name) != 0) {
                EXPECT_EQ(fs::file_size(out / name), whole(name));
            }
            if (name[0] != '.') ours.insert(name);
        }
        if (c.result) {
            EXPECT_EQ(Listed(out), ours);
            EXPECT_TRUE(ours.count("read-1.bin"));
            EXPECT_FALSE(ours.count("socket-4.bin"));
            const json j = json::parse(Slurp(out / "result.json"));
            EXPECT_EQ(j["state"], "error");
            EXPECT_EQ(j["exit_code"], 2);
            const std::string why = j["error"];
            EXPECT_NE(why.find(".bin: write failed: No space left on device"), std::string::npos) << why;
            EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(Entries(out), (std::set<std::string>{".nandhost-lock"}));
        }
    }
}

}  // namespace
