// The files a run writes: device dumps, read-back images, text files and result.json, and the list
// of every file written.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "RunnerInternal.h"

namespace nandhost {

namespace {
std::vector<std::filesystem::path> g_written;
}  // namespace

void FileWritten(const std::filesystem::path& file)
{
    if (std::find(g_written.begin(), g_written.end(), file) == g_written.end()) g_written.push_back(file);
}

const std::vector<std::filesystem::path>& FilesWritten() { return g_written; }

void WriteDump(const sim::board::NandDevice& dev, const std::filesystem::path& file, uint32_t first, uint32_t last)
{
    FileWritten(file);
    std::ofstream out(file, std::ios::binary);
    if (!out) throw JobError(file.string() + ": cannot write");
    // Whole blocks per write: one system call per 16 blocks, not one per page.
    constexpr uint32_t kChunkBlocks = 16;
    std::vector<uint8_t> chunk(size_t(kChunkBlocks) * dt::kPagesPerBlock * kPageBytes);
    for (uint32_t b = first; b <= last;) {
        const uint32_t n = std::min(kChunkBlocks, last - b + 1);
        uint8_t* at = chunk.data();
        for (uint32_t r = b * dt::kPagesPerBlock; r < (b + n) * dt::kPagesPerBlock; ++r, at += kPageBytes)
            dev.PageRead(r, at);
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(at - chunk.data()));
        b += n;
    }
    out.close();
    if (!out) throw JobError(file.string() + ": write failed");
}

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes)
{
    FileWritten(file);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw JobError(file.string() + ": write failed");
}

void ErrorResultWrite(const std::filesystem::path& dir, const std::string& text)
{
    const nlohmann::json j{{"state", "error"}, {"exit_code", 2}, {"error", text}};
    ResultFileWrite(dir, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void TextFileWrite(const std::filesystem::path& file, const std::string& body)
{
    FileWritten(file);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << body;
    f.close();
    if (!f) throw JobError(file.string() + ": write failed");
}

void ResultFileWrite(const std::filesystem::path& dir, const std::string& body)
{
    // Through a temporary file renamed into place: a reader never sees a half-written result.
    const auto tmp = dir / "result.json.tmp";
    TextFileWrite(tmp, body);
    std::error_code ec;
    FileWritten(dir / "result.json");
    std::filesystem::rename(tmp, dir / "result.json", ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw JobError((dir / "result.json").string() + ": cannot write: " + ec.message());
    }
}

void OutcomeWrite(const Job& job, const JobOutcome& out, const RunOptions&, const std::filesystem::path& dir)
{
    std::string log;
    for (const auto& l : out.event_log) log += l + "\n";
    TextFileWrite(dir / "eventlog.txt", log);
    TextFileWrite(dir / "debug.txt", out.debug);
    // Each socket's device record as the algorithm posted it (its first line names the socket).
    for (size_t k = 0; k < out.dev_records.size(); ++k) {
        const std::string& r = out.dev_records[k];
        int socket = 0;
        if (std::sscanf(r.c_str(), "Socket=%d", &socket) != 1 || socket < 1 || socket > 4) socket = int(k) + 1;
        TextFileWrite(dir / ("record-" + std::to_string(socket) + ".txt"), r);
    }
    ResultFileWrite(dir, ResultJson(job, out));
}

}  // namespace nandhost
