// nandhost job files: what a job asks for, read from JSON and checked strictly.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace nandhost {

// A job file that cannot be run as written.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FaultSpec {
    std::string kind;  // program_fail, erase_fail, stuck_busy, wrong_id, bit_flips, empty, otp_filled, otp_protected
    std::optional<uint32_t> block;
    std::optional<uint32_t> page;
    std::optional<uint32_t> count;
    std::optional<uint32_t> seed;
    std::vector<uint8_t> id_bytes;
};

struct SocketSpec {
    int socket = 0;  // host numbering 1-4
    std::vector<uint32_t> bad_blocks;
    std::optional<std::filesystem::path> device;  // dump to preload
    std::vector<FaultSpec> faults;
    // How the bad blocks read: 00h in spare byte 0 of the mark pages, or 00h throughout the block.
    bool bad_block_zeros = false;
};

using OptionValue = std::variant<uint32_t, std::string>;

// The host's work space when the job does not give one: room for the largest need of any scheme on
// this device (Voicemate2 with four languages: 140 blocks of 135,168 bytes).
constexpr uint32_t kDefaultWorkSpace = 20u << 20;
// The most a job may give, so that a mistyped size does not take the machine's memory.
constexpr uint32_t kMaxWorkSpace = 256u << 20;

struct Job {
    std::filesystem::path path;
    std::filesystem::path image;
    // The 30 OTP pages (up to 30 x 2112 bytes) when the image does not carry them after its blocks.
    std::optional<std::filesystem::path> otp_image;
    uint32_t scheme = 1;
    std::map<std::string, OptionValue> options;
    std::map<int, std::string> job_strings;  // by index: 2 chip part, 17 algorithm identity, ...
    std::string fpga = "standard";
    uint32_t work_space = kDefaultWorkSpace;  // bytes of the host's work space
    std::vector<std::string> operations;
    std::vector<SocketSpec> sockets;
    // Per socket number: an OTP-area dump (30 pages of 2112 bytes) to preload ("otp" of a socket).
    std::map<int, std::filesystem::path> otp_preload;
};

constexpr uint32_t kPageBytes = 2112;  // main then spare bytes of one device page

// At most a short prefix of an outside text, for messages: whole UTF-8 characters, control
// characters and bytes that are not UTF-8 shown as '?'.
std::string Prefix(const std::string& text, size_t shown = 40);
// The offset of the first byte of text that is not well-formed UTF-8.
std::optional<size_t> Utf8Invalid(const std::string& text);
// Checks that file is a regular, non-empty file of at most maxBytes (and, when asked, a whole
// number of pages) before anything is read; returns its size. JobError names the problem.
uint64_t FileCheck(const std::filesystem::path& file, const std::string& what, uint64_t maxBytes, bool wholePages);
// FileCheck, then the whole file.
std::string FileRead(const std::filesystem::path& file, const std::string& what, uint64_t maxBytes);
std::vector<uint8_t> FileBytes(const std::filesystem::path& file, const std::string& what, uint64_t maxBytes);

// Reads and checks a job file; unknown keys, wrong types and bad values are JobError. name is the
// job file's name in messages that concern the file as a whole (text that is not UTF-8).
Job JobLoad(const std::filesystem::path& file);
Job JobParse(const std::string& text, const std::filesystem::path& baseDir, const std::string& name = "job");

}  // namespace nandhost
