// nandhost's job runner: loads the module on the stand-in programmer, runs the job's operations
// through the real handshake and the algorithm's own operations, and collects the verdicts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Job.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace nandhost {

struct RunOptions {
    std::optional<std::filesystem::path> out_dir;
    uint32_t dump_first = 0;
    uint32_t dump_last = 2047;
    bool progress = false;  // progress lines on standard error
    uint32_t window_blocks = 32;
    // Called with the board after the last operation, before the module is unloaded.
    std::function<void(sim::board::Board&)> inspect;
    // Read-back images per socket number, kept in the outcome (tests).
    bool keep_reads = false;
    // Programs of one device page allowed between erases (0: the model's default, not enforced);
    // a page programmed more often is a protocol error of the job (tests use 1).
    uint32_t partial_program_limit = 0;
};

struct OpOutcome {
    std::string op;
    int result = 0;  // what the algorithm returned
    std::vector<sim::host::FailReport> reports;
};

struct SocketOutcome {
    int socket = 0;
    std::map<std::string, int> results;  // per operation: 0 pass, else that operation's failure code
    std::vector<uint32_t> bad_blocks;    // as the scheme listed them after power-up
    bool failed = false;
};

struct JobOutcome {
    bool handshake = false;
    std::optional<sim::host::HostError> raised;
    std::string raised_during;
    int id_check = -1;
    std::vector<OpOutcome> ops;
    std::vector<SocketOutcome> sockets;
    std::vector<std::string> event_log;
    std::vector<std::string> dev_records;
    std::string debug;
    uint64_t sim_time_ns = 0;
    std::map<std::string, uint64_t> op_time_ns;
    std::vector<std::string> protocol_errors;
    std::vector<std::string> timing_warnings;  // commands the devices took before a busy time ended
    std::map<int, std::vector<uint8_t>> reads;  // socket number -> image read back (keep_reads)
    std::map<int, std::vector<uint8_t>> otp_reads;  // socket number -> the 30 OTP pages read back (keep_reads)

    // 0 every operation passed on every socket, 1 a socket failed, 2 the job could not run.
    int ExitCode() const;
};

// Runs a job; raised errors of the algorithm end up in the outcome, not as exceptions. With an
// output directory, each socket's device (socket-N.bin, socket-N.otp.bin) and each read-back image
// (read-N.bin; read-N.otp.bin for an OTP part given as its own file) are written there before the
// module is unloaded. The OTP pages take part when the image carries them after block 2047 or the
// job names an OTP image. Throws JobError when the job's files cannot be read or written.
JobOutcome JobRun(const Job& job, const RunOptions& opts);

// Writes the event log, the debug output, each socket's device record (record-N.txt) and
// result.json into dir.
void OutcomeWrite(const Job& job, const JobOutcome& out, const RunOptions& opts, const std::filesystem::path& dir);
// The per-socket table printed at the end of a run.
std::string OutcomeTable(const Job& job, const JobOutcome& out);

}  // namespace nandhost
