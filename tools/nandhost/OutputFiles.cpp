// The files a run writes: device dumps, read-back images, text files and result.json, and the list
// of every file written.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "RunnerInternal.h"

namespace nandhost {

namespace {

std::vector<std::filesystem::path> g_written;
OutputFolder* g_folder = nullptr;  // the folder of this process's run, while it is locked
// Files may be begun from more than one thread (a run ended at once by a signal writes its
// result.json from its own): the list of files and the folder's list change under this lock.
std::mutex g_filesMutex;

constexpr const char* kList = ".nandhost-files";
constexpr const char* kLock = ".nandhost-lock";

[[noreturn]] void SystemFail(const std::filesystem::path& file, const char* what, int err)
{
    throw JobError(file.string() + ": " + what + ": " + std::strerror(err));
}

// One output file, every write and the close checked. A file not closed in full (a write that
// failed, a run stopped by an exception) is removed: no file of a run is ever left cut short.
class OutFile {
public:
    // listed: the file is one of the run's outputs (FileWritten), not the folder's own list.
    explicit OutFile(std::filesystem::path file, bool listed = true) : m_file(std::move(file))
    {
        if (listed) FileWritten(m_file);
        m_fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0) SystemFail(m_file, "cannot write", errno);
    }
    ~OutFile()
    {
        if (m_fd < 0) return;
        ::close(m_fd);
        ::unlink(m_file.c_str());
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void Write(const void* data, size_t n)
    {
        const char* at = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t w = ::write(m_fd, at, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) Fail(w < 0 ? errno : ENOSPC);
            at += w;
            n -= size_t(w);
        }
    }
    // The pieces in order, in as many system calls as the system's limit on pieces asks for.
    void Write(std::vector<iovec>& pieces)
    {
        for (size_t k = 0; k < pieces.size();) {
            const int count = int(std::min<size_t>(pieces.size() - k, IOV_MAX));
            const ssize_t w = ::writev(m_fd, &pieces[k], count);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) Fail(w < 0 ? errno : ENOSPC);
            // Past the pieces written whole; a piece written in part goes on from where it stopped.
            for (size_t done = size_t(w); done > 0;) {
                iovec& p = pieces[k];
                const size_t d = std::min(done, p.iov_len);
                p.iov_base = static_cast<char*>(p.iov_base) + d;
                p.iov_len -= d;
                done -= d;
                if (p.iov_len == 0) ++k;
            }
            while (k < pieces.size() && pieces[k].iov_len == 0) ++k;
        }
    }
    void Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(m_file.c_str());
            SystemFail(m_file, "write failed", err);
        }
    }

private:
    [[noreturn]] void Fail(int err)
    {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_file.c_str());
        SystemFail(m_file, "write failed", err);
    }
    std::filesystem::path m_file;
    int m_fd = -1;
};

void FileOut(const std::filesystem::path& file, const void* data, size_t n, bool listed = true)
{
    OutFile f(file, listed);
    f.Write(data, n);
    f.Close();
}

// The names of the files a run of nandhost may write: only these are ever removed as an
// earlier run's, so a list edited by hand cannot reach other files.
bool OursName(const std::string& name)
{
    if (name == "eventlog.txt" || name == "debug.txt" || name == "result.json" || name == "result.json.tmp") return true;
    for (int n = 1; n <= 4; ++n)
        for (const char* f : {"socket-%d.bin", "socket-%d.otp.bin", "read-%d.bin", "read-%d.otp.bin", "record-%d.txt"}) {
            char b[32];
            std::snprintf(b, sizeof b, f, n);
            if (name == b) return true;
        }
    return false;
}

bool IsTemporary(const std::string& name) { return name == "result.json.tmp"; }

}  // namespace

void FileWritten(const std::filesystem::path& file)
{
    std::lock_guard<std::mutex> lock(g_filesMutex);
    if (g_folder != nullptr) g_folder->Before(file);
    if (std::find(g_written.begin(), g_written.end(), file) == g_written.end()) g_written.push_back(file);
}

const std::vector<std::filesystem::path>& FilesWritten() { return g_written; }

OutputFolder::OutputFolder(std::filesystem::path dir) : m_dir(std::move(dir))
{
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    if (ec) throw JobError("cannot create " + m_dir.string() + ": " + ec.message());
    const std::filesystem::path lock = m_dir / kLock;
    m_lockFd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFd < 0) SystemFail(lock, "cannot lock the output folder", errno);
    // Held for the whole run; the kernel lets it go when the process ends, however it ends, so a
    // run that died never blocks a later one.
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        char text[32] = {};
        const ssize_t n = ::pread(m_lockFd, text, sizeof text - 1, 0);
        ::close(m_lockFd);
        m_lockFd = -1;
        if (err != EWOULDBLOCK) SystemFail(lock, "cannot lock the output folder", err);
        const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        throw JobError(m_dir.string() + ": the output folder is in use by another nandhost run" +
                       (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                       "; wait for it to end or give another --out");
    }
    // The holder's process number, for the run that is refused: only a help, the lock is the flock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_lockFd, 0) == 0) {
        const ssize_t written = ::pwrite(m_lockFd, pid.data(), pid.size(), 0);
        static_cast<void>(written);  // a full disk leaves the text out, not the lock
    }
    // The earlier run's list: the files of nandhost's in the folder now.
    std::string listed;
    try {
        if (std::filesystem::is_regular_file(m_dir / kList, ec)) listed = FileRead(m_dir / kList, "list of nandhost's files", 1u << 16);
    } catch (const JobError&) {
    }
    for (size_t at = 0; at < listed.size();) {
        size_t eol = listed.find('\n', at);
        if (eol == std::string::npos) eol = listed.size();
        const std::string name = listed.substr(at, eol - at);
        at = eol + 1;
        if (OursName(name) && std::find(m_earlier.begin(), m_earlier.end(), name) == m_earlier.end())
            m_earlier.push_back(name);
    }
    m_listed = m_earlier;
    g_folder = this;
}

OutputFolder::~OutputFolder()
{
    if (g_folder == this) g_folder = nullptr;
    if (m_lockFd >= 0) ::close(m_lockFd);
}

void OutputFolder::Expect(const std::vector<std::string>& names)
{
    for (const auto& n : names)
        if (std::find(m_expected.begin(), m_expected.end(), n) == m_expected.end()) m_expected.push_back(n);
}

std::vector<std::string> OutputFolder::EarlierKept() const
{
    std::vector<std::string> kept;
    std::error_code ec;
    for (const auto& n : m_earlier)
        if (n != "result.json" && !IsTemporary(n) && std::filesystem::is_regular_file(m_dir / n, ec)) kept.push_back(n);
    return kept;
}

void OutputFolder::ListWrite(const std::vector<std::string>& names)
{
    std::string body;
    for (const auto& n : names) body += n + "\n";
    // Through a temporary file renamed into place: the list on disk is always a whole one.
    const std::filesystem::path tmp = m_dir / ".nandhost-files.tmp";
    try {
        FileOut(tmp, body.data(), body.size(), false);
    } catch (const JobError& e) {
        // Named as the list the user knows, not its temporary file.
        std::string text = e.what();
        throw JobError((m_dir / kList).string() + text.substr(std::min(text.size(), tmp.string().size())));
    }
    if (::rename(tmp.c_str(), (m_dir / kList).c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        SystemFail(m_dir / kList, "write failed", err);
    }
    m_listed = names;
}

void OutputFolder::Before(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::equivalent(file.parent_path(), m_dir, ec)) return;
    const std::string name = file.filename().string();
    std::vector<std::string> names = m_listed;
    if (!m_keep && !m_cleaned) {
        // The earlier run's files go just before this run's first: none of them can be taken for
        // this run's outcome. One that is already gone is no error.
        m_cleaned = true;
        for (const auto& n : m_earlier) {
            std::error_code fe;
            const auto st = std::filesystem::symlink_status(m_dir / n, fe);
            if (std::filesystem::is_regular_file(st) || std::filesystem::is_symlink(st)) std::filesystem::remove(m_dir / n, fe);
            if (fe && fe != std::errc::no_such_file_or_directory) {
                m_keep = true;  // the list keeps naming what is left
                throw JobError((m_dir / n).string() + ": cannot remove the earlier run's file: " + fe.message());
            }
        }
        names.clear();
        for (const auto& n : m_expected) names.push_back(n);
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    if (name == "result.json" && std::find(names.begin(), names.end(), "result.json.tmp") == names.end())
        names.push_back("result.json.tmp");
    // The list names every file before it is written: a run that dies leaves nothing unlisted.
    if (names != m_listed) ListWrite(names);
}

void OutputFolder::Final()
{
    std::lock_guard<std::mutex> lock(g_filesMutex);
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::remove(m_dir / ".nandhost-files.tmp", ec);  // of a run that died writing it
    auto add = [&](const std::string& n) {
        if (IsTemporary(n)) {
            std::filesystem::remove(m_dir / n, ec);
            return;
        }
        if (std::find(names.begin(), names.end(), n) == names.end() && std::filesystem::is_regular_file(m_dir / n, ec))
            names.push_back(n);
    };
    if (m_keep || !m_cleaned)
        for (const auto& n : m_earlier) add(n);
    for (const auto& f : g_written)
        if (std::filesystem::equivalent(f.parent_path(), m_dir, ec)) add(f.filename().string());
    if (names != m_listed) ListWrite(names);
}

std::vector<std::string> RunFileNames(const Job& job)
{
    std::vector<std::string> names;
    for (const auto& spec : job.sockets) {
        const std::string n = std::to_string(spec.socket);
        for (const char* f : {"socket-", "read-"}) {
            names.push_back(f + n + ".bin");
            names.push_back(f + n + ".otp.bin");
        }
        names.push_back("record-" + n + ".txt");
    }
    for (const char* f : {"eventlog.txt", "debug.txt", "result.json", "result.json.tmp"}) names.push_back(f);
    return names;
}

void WriteDump(const sim::board::NandDevice& dev, const std::filesystem::path& file, uint32_t first, uint32_t last)
{
    OutFile out(file);
    // The pages straight from the device's store, without a copy: pages that lie one after
    // another in memory (an image's own, lent to the store) are one piece. One write per 16
    // blocks: the system's page cache takes such writes faster than a whole dump at once.
    constexpr uint32_t kWriteRows = 16 * dt::kPagesPerBlock;
    std::vector<iovec> pieces;
    for (uint32_t r = first * dt::kPagesPerBlock; r < (last + 1) * dt::kPagesPerBlock; ++r) {
        if (r != first * dt::kPagesPerBlock && (r - first * dt::kPagesPerBlock) % kWriteRows == 0) {
            out.Write(pieces);
            pieces.clear();
        }
        const uint8_t* p = dev.PageBytes(r);
        if (!pieces.empty() &&
            static_cast<const uint8_t*>(pieces.back().iov_base) + pieces.back().iov_len == p) {
            pieces.back().iov_len += kPageBytes;
            continue;
        }
        if (pieces.size() == size_t(IOV_MAX)) {
            out.Write(pieces);
            pieces.clear();
        }
        pieces.push_back({const_cast<uint8_t*>(p), kPageBytes});
    }
    out.Write(pieces);
    out.Close();
}

void WriteOtpDump(const sim::board::NandDevice& dev, const std::filesystem::path& file)
{
    std::vector<uint8_t> pages(kOtpBytes);
    for (uint32_t p = 0; p < dt::kOtpPages; ++p) dev.OtpPageRead(p, pages.data() + size_t(p) * kPageBytes);
    WriteBytes(file, pages);
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    FileOut(file, bytes.data(), bytes.size());
}

void ErrorResultWrite(const std::filesystem::path& dir, const std::string& text, const std::vector<std::string>& earlierKept)
{
    nlohmann::json j{{"state", "error"}, {"exit_code", 2}, {"error", text}};
    if (!earlierKept.empty()) j["earlier_run_files"] = earlierKept;
    ResultFileWrite(dir, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

std::string WithEarlierFiles(const std::string& resultJson, const std::vector<std::string>& kept)
{
    if (kept.empty()) return resultJson;
    nlohmann::json j = nlohmann::json::parse(resultJson);
    j["earlier_run_files"] = kept;
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void TextFileWrite(const std::filesystem::path& file, const std::string& body) { FileOut(file, body.data(), body.size()); }

void ResultFileWrite(const std::filesystem::path& dir, const std::string& body)
{
    // Through a temporary file renamed into place: a reader never sees a half-written result.
    const auto tmp = dir / "result.json.tmp";
    FileWritten(dir / "result.json");
    TextFileWrite(tmp, body);
    if (::rename(tmp.c_str(), (dir / "result.json").c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        SystemFail(dir / "result.json", "cannot write", err);
    }
}

void OutcomeWrite(const Job& job, const JobOutcome& out, const RunOptions&, const std::filesystem::path& dir)
{
    std::string log;
    for (const auto& l : out.event_log) log += l + "\n";
    TextFileWrite(dir / "eventlog.txt", log);
    TextFileWrite(dir / "debug.txt", out.debug);
    // Each socket's device record as the algorithm posted it (its first line names the socket);
    // the engine posts one for every socket, in the job or not: only the job's sockets get a file.
    for (size_t k = 0; k < out.dev_records.size(); ++k) {
        const std::string& r = out.dev_records[k];
        int socket = 0;
        if (std::sscanf(r.c_str(), "Socket=%d", &socket) != 1 || socket < 1 || socket > 4) socket = int(k) + 1;
        if (std::none_of(job.sockets.begin(), job.sockets.end(), [&](const SocketSpec& s) { return s.socket == socket; }))
            continue;
        TextFileWrite(dir / ("record-" + std::to_string(socket) + ".txt"), r);
    }
    ResultFileWrite(dir, ResultJson(job, out));
}

}  // namespace nandhost
