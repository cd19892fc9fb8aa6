// nandhost's job runner: loads the module on the stand-in programmer, runs the job's operations
// through the real handshake and the algorithm's own operations, and collects the verdicts.
#pragma once
#include <atomic>
#include <cstddef>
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
    // Called with the board once the sockets are set up, before the module starts (tests: devices
    // that carry what an earlier job left on them).
    std::function<void(sim::board::Board&)> prepare;
    // Image data the scheme will not write: refused (the job stops before its first operation),
    // or a warning.
    bool refuse_unwritten = false;
    // An image that is not a whole number of pages: refused, or its last page filled with 0xFF.
    bool pad = true;
    // socket-N.bin holds block 0 to the last block the image went to or that holds anything
    // (dump_first and dump_last are not used then).
    bool dump_touched = false;
    // The host's abort request (nandhost sets it on SIGINT and SIGTERM): the engine's event check
    // answers it, so the run stops within a block; the outcome says interrupted.
    const std::atomic<bool>* abort = nullptr;
    // Tests: the abort request comes at the n-th event check of the run (1 = the first).
    long abort_at_check = 0;
    // Called before the run, before each of the job's operations and once they are over, with
    // result.json's text as it is to read if the run ends there at once (a second signal).
    std::function<void(const std::string&)> checkpoint;
    // The host serves the bytes past the image as erased, up to a whole device's image (the
    // options probe's trial job on a small image).
    bool erased_image_tail = false;
};

// What the host knew when a failure report came: the window it had handed over, the OTP page
// of an OTP window, and at power-up whether the factory scan was over and the line the scheme
// wrote just before (event log, else debug output).
struct ReportContext {
    uint32_t window_first = 0, window_blocks = 0;  // program and verify windows (0 blocks: none)
    int otp_page = -1;                             // OTP page 0-29 of the window, -1 main array
    bool after_scan = false;                       // power-up: made after the factory scan ended
    std::string line;                              // power-up: the line the report follows
    bool line_in_event_log = false;
};

// Where a failure report's address points, as the engine forms it for that operation.
struct ReportPlace {
    std::string what;                      // "block", "block+word", "otp", "id", "scheme check", ...
    std::optional<uint32_t> logical;       // logical block (image block)
    std::optional<uint32_t> page;          // page of that block
    std::optional<uint32_t> offset;        // page plus word offset (blank check, word compare)
    std::map<int, uint32_t> device;        // socket number -> device block of the logical block
    // The page that failed where the report names another one (program: the engine reports the
    // page it was about to write), or the page within "page plus word offset".
    std::optional<uint32_t> failed_logical;
    std::optional<uint32_t> failed_page;
    std::optional<uint32_t> word_offset;
    std::string failed_note;          // how the page that failed was found
    std::optional<uint32_t> otp_page;  // OTP page 0-29
    std::string quote;                 // power-up scheme checks: the scheme's own line
};

struct OpOutcome {
    std::string op;     // the job's operation, or "powerup" / "powerdown" for reports made there
    int job_index = -1;  // index in Job::operations (-1: power-up, power-down)
    int result = 0;  // what the algorithm returned
    std::vector<sim::host::FailReport> reports;
    std::vector<ReportPlace> places;  // one per report, filled with the verdicts
    uint8_t ran_on = 0;               // DUT mask of the sockets enabled when the operation started
    bool raised = false;              // the operation ended in a raised error
    std::vector<bool> on_otp;         // per report: made while on the OTP pages
    std::vector<std::string> notes;   // per report (power-down): the algorithm's event-log line on it
    std::vector<ReportContext> context;  // per report (when known)
    bool interrupted = false;            // the host's abort request was up when it ended
};

// How each image block was placed on one socket, from the scheme's own translation after power-up.
struct Placement {
    std::vector<uint32_t> device_of;  // image block -> device block; kNotPlaced when left out
    std::vector<uint32_t> skipped;    // device blocks inside the placed range passed over as bad
    std::vector<std::string> left_out;  // why image blocks are left out (one text per reason)
    std::vector<std::string> unwritten;  // image data the scheme will not write, and why
    std::vector<std::string> replaced;   // image pages with data the scheme writes its own pages over
    // Blocks past the image file (erased image) where the scheme writes pages of its own (tables,
    // headers, maps): logical block -> device block on this socket.
    std::map<uint32_t, uint32_t> scheme_pages;
    // Per image block: bit p set when the scheme hands page p to this socket, and when it hands
    // each socket its own data for it (the engine then compares word by word).
    std::vector<uint64_t> pages_written, pages_per_socket;
    static constexpr uint32_t kNotPlaced = 0xFFFFFFFFu;
};

struct SocketOutcome {
    int socket = 0;
    std::map<std::string, int> results;  // per operation: 0 pass (or not run), else that operation's failure code
    std::vector<std::string> states;     // per entry of JobOutcome::ops: "pass", "fail", "skipped", "error"
    std::vector<std::string> why;        // per entry of JobOutcome::ops: why it failed or was skipped
    std::vector<uint32_t> bad_blocks;    // as the scheme listed them after power-up, else as declared
    bool failed = false;
    bool unfinished = false;  // an operation the job asked for did not run to its end
    std::string verdict = "pass";  // "pass", "fail", "interrupted", "error" (the job could not run)
};

struct JobOutcome {
    bool handshake = false;
    std::optional<sim::host::HostError> raised;
    std::string raised_during;
    bool interrupted = false;      // stopped on the host's abort request (RunOptions::abort)
    std::string interrupted_during;  // the operation it stopped (empty: between operations)
    std::string ended_at_once;       // a run ended at once by a second signal: when and what is missing
    std::string fpga = "standard";   // the job's FPGA mode
    int id_check = -1;
    std::vector<OpOutcome> ops;
    std::vector<SocketOutcome> sockets;
    std::map<int, Placement> placement;  // socket number -> placement (when power-up passed)
    std::vector<std::string> warnings;   // things the user should know that did not stop the job
    // Image data (pages not all 0xFF) some socket's scheme will not write, one text per finding.
    std::vector<std::string> unwritten;
    // Why nandhost itself stopped the job before its first operation (the fit check).
    std::optional<std::string> refused;
    // A streaming job: the first page the stream cannot serve, as the scheme hands it out.
    std::optional<std::string> stream_unserved;
    // Options given as a string where a number is read, or the reverse (the job stops).
    std::vector<std::string> option_errors;
    // After a missing required option: every required option the job lacks.
    std::vector<std::string> missing_options;
    // Every option the algorithm asked for, in first-read order, with the step it was first read in.
    struct OptionAsked {
        std::string name;
        bool number = true;
        bool found = false;
        std::string step;
    };
    std::vector<OptionAsked> options_asked;
    std::vector<sim::host::FailReport> powerdown_reports;  // the re-scan and the ChipID check at power-down
    std::vector<std::string> event_log;
    std::vector<std::string> dev_records;
    std::string debug;
    uint64_t sim_time_ns = 0;
    std::map<std::string, uint64_t> op_time_ns;
    std::vector<std::string> protocol_errors;
    std::vector<std::string> timing_warnings;  // commands the devices took before a busy time ended
    std::map<int, std::vector<uint8_t>> reads;  // socket number -> image read back (keep_reads)
    std::map<int, std::vector<uint8_t>> otp_reads;  // socket number -> the 30 OTP pages read back (keep_reads)

    // 0 every operation passed on every socket, 1 a socket failed, 2 the job could not run,
    // 130 the run was interrupted.
    int ExitCode() const;
    // One of the job's operations began (else the job stopped before the first of them).
    bool OperationsRan() const;
};

// Image blocks as runs: "0-4, 7, 9-11".
std::string RunsText(const std::vector<uint32_t>& sorted);
// Placement as one line: "image blocks 0-1967 -> device 0-1970, skipped 3, 7, 31".
std::string PlacementText(const Placement& pl);

// Every option the engine and a scheme can read on this device, found by running the scheme against
// the host: Initialize with stand-in values for what the job must give, each option tried with a
// few values to find the options it brings in, then a trial job (power-up, erase, program,
// verify, read of a small image) for what later steps read.
struct OptionRead {
    std::string name;
    bool number = true;     // read as a number (else as a string)
    bool required = false;  // its absence stops the job
    std::string step;       // where it is first read: "initialize", "powerup", "program", ...
    std::string when;       // read (or required) only when this other option is given, else empty
    std::string absent;     // what absence gives, when known
    std::string accepted;   // the values taken, when known
    // Required because the scheme refuses what absence gives on this device: the scheme's error.
    std::string refused_default;
    std::string must;  // a value the job must give it for this scheme, and why
    // From the scheme's notes: the name with "%d" where a number goes, and the numbers read.
    std::string pattern, numbered;
    bool probed_required = false;  // the listing's rounds found the job stopping without it
    bool noted = false;
    bool noted_required = false;  // the scheme's notes say the job stops without it
    bool noted_text = false;      // the scheme's notes say it is read as a string    // the scheme's notes name it (absent, required and accepted come from them)
    bool unread = false;   // named by the notes only: the listing's stand-in values did not bring it in
    std::optional<uint32_t> default_value;  // absence reads as this value
};
struct OptionsFound {
    bool registered = true;
    std::vector<OptionRead> reads;      // in the order first read
    std::optional<std::string> raised;  // the scheme cannot run on this device with any option tried
    std::string not_on_device;          // why, as the scheme's notes say
    // A trial job with the stand-in values stopped after Initialize: the step and the error.
    std::optional<std::string> trial_stopped;
    // The values the listing gave the options a job must give (its stand-ins).
    std::map<std::string, OptionValue> stand_ins;
    // The listed option that name is, also where the listing shows it as a numbered pattern; or null.
    const OptionRead* Find(const std::string& name) const;
};
// name is pattern, "%d" in pattern matching any decimal number.
bool PatternMatches(const std::string& pattern, const std::string& name);
OptionsFound OptionsProbe(uint32_t scheme, const std::map<std::string, OptionValue>& given,
                          const std::map<int, std::string>& jobStrings);
// OptionsProbe with no options given, kept for the process's later calls.
const OptionsFound& Listing(uint32_t scheme);
// A trial job of the listing's (four sockets, a small image, erase, program, verify, read) with
// these options: what it left on the devices and how it ended, as text that two runs compare by.
std::string OptionsTrialPrint(uint32_t scheme, const std::map<std::string, OptionValue>& options);
// The listing nandhost options prints.
std::string OptionsText(uint32_t scheme, const OptionsFound& found);
// The closest of names to name (case and edit distance), empty when none is close.
std::string ClosestName(const std::string& name, const std::vector<std::string>& names);

// The job strings the host gives the module: the job's own, and where the job gives none, 2 the
// device's part text, 17 the module's identity (OSE_LM_IDENTITY of its configuration block) and
// 18 the user-data size (dataBytes, decimal).
constexpr int kJobStringPart = 2, kJobStringAlgorithm = 17, kJobStringUserData = 18;
constexpr const char* kDevicePart = "MT29F2G08ABADAH4";
std::map<int, std::string> HostJobStrings(const Job& job, uint64_t dataBytes);

// Every file this process's runs wrote (or began to write), in order. Called before a file is
// written: in the locked output folder, the earlier run's files go first and the folder's list
// names the file before it exists.
void FileWritten(const std::filesystem::path& file);
const std::vector<std::filesystem::path>& FilesWritten();

// The output folder of one run, locked against other runs of nandhost for as long as this object
// lives (a lock file held with flock, the holder's process number in it). Its list,
// .nandhost-files, names the files of nandhost's in it at every moment; the earlier run's files
// are removed just before this run writes its first, unless they are kept (KeepEarlier).
class OutputFolder {
public:
    // Creates the folder when missing and locks it; JobError naming the folder and the process
    // that holds it when another run has it.
    explicit OutputFolder(std::filesystem::path dir);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The names this run may write, listed together before the first of them is written.
    void Expect(const std::vector<std::string>& names);
    // The earlier run's files stay as they are (a job refused before its first operation writes
    // only result.json).
    void KeepEarlier() { m_keep = true; }
    // The earlier run's files have been removed (this run has begun writing its own).
    bool Cleaned() const { return m_cleaned && !m_keep; }
    // The earlier run's files still in the folder, result.json aside.
    std::vector<std::string> EarlierKept() const;
    // Before a file of the folder is written (FileWritten calls it).
    void Before(const std::filesystem::path& file);
    // The list as the run leaves the folder: the files of nandhost's in it now, no temporary one.
    void Final();

private:
    void ListWrite(const std::vector<std::string>& names);
    std::filesystem::path m_dir;
    int m_lockFd = -1;
    std::vector<std::string> m_earlier;   // as the earlier run's list named them
    std::vector<std::string> m_expected;  // what this run may write
    std::vector<std::string> m_listed;    // the list on disk
    bool m_keep = false;
    bool m_cleaned = false;
};

// The files a run of job may write into its output folder.
std::vector<std::string> RunFileNames(const Job& job);
// result.json's text with the names of the earlier run's files a refused job left in the folder.
std::string WithEarlierFiles(const std::string& resultJson, const std::vector<std::string>& kept);

// result.json of a job that could not start (earlierKept: the earlier run's files it left).
void ErrorResultWrite(const std::filesystem::path& dir, const std::string& text,
                      const std::vector<std::string>& earlierKept = {});

// The name of an operation's result code ("program failure"), empty for unknown codes.
const char* ResultName(int code);
// The name of an engine operation as reported with a failure ("program", "idcheck").
std::string DevOpName(uint32_t op);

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
// result.json's text.
std::string ResultJson(const Job& job, const JobOutcome& out);
// Writes a text file and checks every byte reached it (JobError naming the file and the system's
// reason otherwise; the partial file is removed).
void TextFileWrite(const std::filesystem::path& file, const std::string& body);
// Writes result.json into dir through a temporary file renamed into place.
void ResultFileWrite(const std::filesystem::path& dir, const std::string& body);

}  // namespace nandhost
