// Host firmware stand-in: a FlashProgAPI with job options and strings, sector enables, socket
// status, failure reports, event log, host buffers, image access and raised errors.
//
// Raised errors: ExceptionThrow throws HostError, which unwinds through the algorithm to the
// host's call boundary (SimHost::Call), where it becomes the operation's outcome.
//
// Failure-report policy (default, PolicyDisableReported): every reported socket is set to
// SKT_DISABLE (it leaves the bus at once), and the answer is true while at least one socket is
// still SKT_ENABLE or SKT_IN_FREEZE_MODE, false when none is left. Tests script another one with
// SetFailReportPolicy (PolicyAnswer keeps every socket and gives a fixed answer).
//
// Board wiring (BoardAttach; HostRig attaches its board): the supplies, the chip-enable pin (8),
// the DUT interface and the socket states go to the board model. A socket takes part in bus
// cycles (its bit in control register A) exactly while its state is SKT_ENABLE; the DUT that
// the single-socket port reads (control A bits 8-9) is the socket chosen with ReadSocketSet, or
// by default the enabled socket with the lowest DUT index (socket 4 first).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "include/DevTypes.h"
#include "include/ProgAPI.h"

namespace sim::board {
class Board;
}

namespace sim::host {

// The error the algorithm raised through the host.
struct HostError : std::exception {
    uint32_t code = 0;
    uint16_t line = 0;
    std::string file;
    std::string text;
    bool has_text = false;
    std::string what_text;
    const char* what() const noexcept override { return what_text.c_str(); }
};

struct FailReport {
    AlgorithmTypes::DEV_OP_E op;
    uint8_t mask;
    uint32_t address;
    uint16_t data;
};

struct PinEvent {
    PIN_NAME_E pin;
    PIN_LEVEL_E level;
};

class SimHost : public FlashProgAPI {
public:
    static constexpr uint32_t kNumSectors = 2078;

    SimHost();
    ~SimHost() override;

    // ---- FlashProgAPI ----
    void Supply1LevelSet(uint16_t level, bool settle) override;
    void Supply2LevelSet(uint16_t level, bool settle) override;
    void Supply3LevelSet(uint16_t level, bool settle) override;
    uint32_t AltBaseAddrGet() override;
    uint32_t GangSktBaseAddrGet() override;
    uint32_t CompareRegAddrGet() override;
    uint32_t CompareMaskRegAddrGet() override;
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    int SysEvtChk() override;
    void PinModeSet(PIN_NAME_E pin, int mode, int flag) override;
    void TimeDelay(uint32_t count) override;
    void SettleDelay(uint32_t count) override;
    const char* JobStringGet(int id) override;
    bool HostFlagGet(int flag) override;
    uint32_t SingleSktBaseAddrGet() override;
    void BusPinsSet(int width, PIN_NAME_E p0, PIN_NAME_E p1, PIN_NAME_E p2, PIN_NAME_E p3) override;
    bool SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data) override;
    bool SectorEnableGet(int kind, uint32_t sector) override;
    void SectorEnableSet(int kind, uint32_t sector, bool on) override;
    void HWDefaultSet(int value) override;
    void* HostBufAlloc(uint32_t size) override;
    void HostBufFree(void* p) override;
    bool SFValueGet(const char* name, uint32_t* value) override;
    void Post2EvtLog(const char* text) override;
    bool PinAvailChk(PIN_NAME_E pin) override;
    [[noreturn]] void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text) override;
    void SocketStatusSet(SKT_STATUS_E status, int socket) override;
    AlgorithmTypes::DEV_OP_E* CurrentDevOpGet() override;
    SKT_STATUS_E SocketStatusGet(int socket) override;
    uint32_t WorkSpaceGet(void** p) override;
    uint32_t ImageBufGet(uint32_t offset, uint8_t** dest, uint32_t length) override;
    void AccessModeSet(int mode) override;
    uint32_t RegisterAddrGet(int id) override;
    void BBScanDoneSet(int done) override;
    void DUTInterfaceEnable(int on) override;
    void SectorEnableApply() override;
    int JobTypeGet() override;
    void DevRecordPost(DevFactorySN* rec) override;
    bool MassStorageControl(int op, uint64_t& state, uint64_t& position, uint64_t& extra) override;
    bool SFStringGet(const char* name, char** value) override;

    // ---- set-up ----
    void OptionSet(const std::string& name, uint32_t value) { m_options[name] = value; }
    void OptionStringSet(const std::string& name, const std::string& value) { m_string_options[name] = value; }
    void OptionErase(const std::string& name);
    void JobStringSet(int id, const std::string& s) { m_job_strings[id] = s; }
    void JobStringErase(int id) { m_job_strings.erase(id); }
    void HostFlagSet(int flag, bool v) { m_host_flags[flag] = v; }
    void JobTypeSet(int t) { m_job_type = t; }
    void CurrentDevOpSet(AlgorithmTypes::DEV_OP_E op) { m_current_op = op; }
    // Image bytes served by ImageBufGet, by absolute image offset.
    void ImageSet(std::vector<uint8_t> image) { m_image = std::make_shared<std::vector<uint8_t>>(std::move(image)); }
    // The same from the caller's buffer, without a copy: the caller keeps it alive (and may go on
    // using it) while the host serves it.
    void ImageView(std::vector<uint8_t>& image) { m_image = std::shared_ptr<std::vector<uint8_t>>(std::shared_ptr<void>(), &image); }
    const std::vector<uint8_t>& Image() const { return *m_image; }
    // ImageBufGet serves the bytes past the image up to size as erased (0xFF), as an image of
    // that size with an erased tail would (0: the image ends where its bytes end).
    void ImageErasedTailSet(uint64_t size) { m_image_erased_to = size; }
    // The work space's size (1 MiB at start); its zeroed bytes are taken at the first WorkSpaceGet
    // after a change, so a large work space costs nothing in jobs that never ask for it.
    void WorkSpaceSizeSet(uint32_t size);
    // Abort injection: SysEvtChk answers nonzero from its n-th call on (1 = the first call);
    // 0 switches it off. abort_when, when set, is asked at every SysEvtChk as well.
    void AbortAfter(long calls) { m_abort_after = calls; m_evt_calls = 0; }
    long SysEvtChkCalls() const { return m_evt_calls; }
    std::function<bool()> abort_when;
    // The host's abort request as the user gives it (nandhost: SIGINT, SIGTERM): SysEvtChk answers
    // nonzero while *flag is set. The flag is set from a signal handler, so it is only loaded here.
    void AbortRequestWatch(const std::atomic<bool>* flag) { m_abort_flag = flag; }
    // Whether the host asks the algorithm to stop now (the watched flag or the injected abort).
    bool AbortRequested() const
    {
        return (m_abort_flag != nullptr && m_abort_flag->load(std::memory_order_relaxed)) ||
               (m_abort_after > 0 && m_evt_calls >= m_abort_after);
    }
    // Host allocation failure injection: the n-th allocation from now fails (1 = the next).
    void FailAllocAfter(long n) { m_fail_alloc_after = n; }
    void FailAllocAlways(bool on) { m_fail_alloc_always = on; }
    // New host buffers are zeroed unless a fill byte is set here (scheme tests set a non-zero one,
    // so a page read from a buffer nobody filled shows); nullopt restores zeroing.
    void NewBufferFillSet(std::optional<uint8_t> fill) { m_new_buffer_fill = fill; }
    using FailPolicy = std::function<bool(SimHost&, const FailReport&)>;
    // An empty policy restores the default.
    void SetFailReportPolicy(FailPolicy p) { m_fail_policy = std::move(p); }
    // The default policy: reported sockets disabled, true while a socket is enabled or frozen.
    static bool PolicyDisableReported(SimHost& h, const FailReport& r);
    // Keeps every socket as it is and always gives `answer`.
    static FailPolicy PolicyAnswer(bool answer);

    // ---- board wiring ----
    void BoardAttach(board::Board* b);
    board::Board* BoardGet() const { return m_board; }
    // Socket (1-4) whose device the single-socket port reads; 0 = the first enabled one.
    void ReadSocketSet(int socket);
    // A window over the image (ImageSet) for count blocks from firstBlock, blockBytes each:
    // beg_data_p at the first byte, end_data_p at the last, both offsets set, kind 0. The image
    // must hold the blocks (std::out_of_range otherwise).
    ImagePageInfo ImageWindow(uint32_t firstBlock, uint32_t count, uint32_t blockBytes);
    // Observers for the board wiring (supplies, pins, DUT interface, socket status).
    std::function<void(int supply, uint16_t level)> on_supply;
    std::function<void(PIN_NAME_E, PIN_LEVEL_E)> on_pin;
    std::function<void(int on)> on_dut_interface;
    std::function<void(int socket, SKT_STATUS_E)> on_socket_status;
    std::function<bool(int op, uint64_t& state, uint64_t& position, uint64_t& extra)> on_mass_storage;
    // Every option the algorithm asks for: its name, whether a number (SFValueGet) or a string
    // (SFStringGet) was asked for, and whether the host had it.
    std::function<void(const char* name, bool number, bool found)> on_option_read;
    // Every BBScanDoneSet: 0 when the factory scan starts, 1 when it ends.
    std::function<void(int done)> on_bbscan_done;

    // Runs one host call into the algorithm; a raised error becomes the outcome.
    template <class F>
    std::optional<HostError> Call(F&& f)
    {
        try {
            f();
        } catch (const HostError& e) {
            m_raised.push_back(e);
            return e;
        }
        return std::nullopt;
    }

    // ---- inspection ----
    const std::vector<std::string>& EventLog() const { return m_evtlog; }
    void EventLogClear() { m_evtlog.clear(); }
    const std::vector<FailReport>& FailReports() const { return m_fail_reports; }
    void FailReportsClear() { m_fail_reports.clear(); }
    const std::vector<HostError>& RaisedErrors() const { return m_raised; }
    const std::vector<PinEvent>& PinEvents() const { return m_pins; }
    uint16_t SupplyLevel(int n) const { return m_supply[n - 1]; }
    // Host buffers still allocated, and misuse seen (double or unknown frees).
    size_t LiveHostBuffers() const { return m_bufs.size(); }
    const std::vector<std::string>& BufferErrors() const { return m_buf_errors; }
    // Sector selection as published by the last SectorEnableApply (kind 1).
    const std::vector<bool>& AppliedProgramSelection() const { return m_applied; }
    int SectorEnableApplyCount() const { return m_apply_count; }
    int BBScanDone() const { return m_bbscan_done; }
    // Every BBScanDoneSet value in call order.
    const std::vector<int>& BBScanDoneHistory() const { return m_bbscan_history; }
    void BBScanDoneHistoryClear() { m_bbscan_history.clear(); }
    int DutInterface() const { return m_dut_interface; }
    int AccessMode() const { return m_access_mode; }
    const std::vector<std::string>& DevRecords() const { return m_dev_records; }
    void SocketStatusInit(SKT_STATUS_E s);

private:
    void MirrorSockets();

    std::map<std::string, uint32_t> m_options;
    std::map<std::string, std::string> m_string_options;
    std::map<int, std::string> m_job_strings;
    std::map<int, bool> m_host_flags;
    std::vector<std::string> m_evtlog;
    std::vector<FailReport> m_fail_reports;
    std::vector<HostError> m_raised;
    std::vector<PinEvent> m_pins;
    std::vector<std::string> m_dev_records;
    std::map<void*, uint32_t> m_bufs;
    std::vector<std::string> m_buf_errors;
    std::vector<bool> m_enable[3];
    std::vector<bool> m_applied;
    int m_apply_count = 0;
    SKT_STATUS_E m_status[4] = {SKT_ENABLE, SKT_ENABLE, SKT_ENABLE, SKT_ENABLE};
    AlgorithmTypes::DEV_OP_E m_current_op = AlgorithmTypes::DEV_OP_NONE;
    uint16_t m_supply[3] = {0, 0, 0};
    std::shared_ptr<std::vector<uint8_t>> m_image = std::make_shared<std::vector<uint8_t>>();
    uint64_t m_image_erased_to = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> m_workspace{nullptr, &std::free};
    uint32_t m_workspace_size = 1u << 20;
    long m_abort_after = 0;
    const std::atomic<bool>* m_abort_flag = nullptr;
    long m_evt_calls = 0;
    long m_fail_alloc_after = 0;
    bool m_fail_alloc_always = false;
    std::optional<uint8_t> m_new_buffer_fill;
    int m_job_type = 1;
    int m_bbscan_done = 0;
    std::vector<int> m_bbscan_history;
    board::Board* m_board = nullptr;
    int m_read_socket = 0;
    int m_dut_interface = 0;
    int m_access_mode = 0;
    FailPolicy m_fail_policy;
};

}  // namespace sim::host
