/*
 * Answers the algorithm's calls into the host from plain in-memory state and keeps a record of
 * many of them for tests to inspect. Set-up calls fill the option, string, sector and image
 * stores, which the getters then read. Supply, socket and DUT interface state is stored first and
 * then forwarded to the attached board, so it can be set before a board exists and is replayed
 * when one is attached. Socket changes all go through one mirroring step that also picks the DUT
 * for single-socket reads. Observer callbacks for supplies, pins and sockets run last, after state
 * and board are updated.
 */
#include "SimHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "sim/board/Board.h"
#include "sim/ose/SimClock.h"

namespace sim::host {

namespace baddr = sim::board::addr;

SimHost::SimHost()
{
    // Sizing every list to kNumSectors here is what lets the sector getters and setters index
    // after a range check alone.
    for (auto& e : m_enable) e.assign(kNumSectors, true);
    m_applied.assign(kNumSectors, true);
}

// Frees whatever the algorithm never gave back, so pointers from HostBufAlloc end with the host.
SimHost::~SimHost()
{
    for (auto& [p, size] : m_bufs) std::free(p);
}

void SimHost::Supply1LevelSet(uint16_t level, bool)
{
    m_supply[0] = level;
    if (m_board != nullptr) m_board->SupplySet(1, level);
    if (on_supply) on_supply(1, level);
}
void SimHost::Supply2LevelSet(uint16_t level, bool)
{
    m_supply[1] = level;
    if (m_board != nullptr) m_board->SupplySet(2, level);
    if (on_supply) on_supply(2, level);
}
void SimHost::Supply3LevelSet(uint16_t level, bool)
{
    m_supply[2] = level;
    if (m_board != nullptr) m_board->SupplySet(3, level);
    if (on_supply) on_supply(3, level);
}

uint32_t SimHost::AltBaseAddrGet() { return baddr::kAltBase; }
uint32_t SimHost::GangSktBaseAddrGet() { return baddr::kGangPort; }
uint32_t SimHost::CompareRegAddrGet() { return baddr::kCompareReg; }
uint32_t SimHost::CompareMaskRegAddrGet() { return baddr::kCompareMaskReg; }
uint32_t SimHost::SingleSktBaseAddrGet() { return baddr::kSinglePort; }
uint32_t SimHost::RegisterAddrGet(int id)
{
    if (id < 0 || id > baddr::kMaxRegId) return 0;
    return baddr::RegAddr(id);
}

void SimHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int, int)
{
    m_pins.push_back({pin, level});
    // The chip enable of every socket at once; the other pins have nothing on the model.
    if (m_board != nullptr && pin == PIN_CE) m_board->ChipEnablePinSet(level != PIN_LOW);
    if (on_pin) on_pin(pin, level);
}

// The call is counted before the test, so AbortAfter(1) already stops the first call. abort_when
// is asked only when no other abort is pending.
int SimHost::SysEvtChk()
{
    ++m_evt_calls;
    if (AbortRequested()) return 1;
    return (abort_when && abort_when()) ? 1 : 0;
}

void SimHost::PinModeSet(PIN_NAME_E, int, int) {}
// Host delays count microseconds.
void SimHost::TimeDelay(uint32_t count) { SimClock::Advance(uint64_t(count) * 1000u); }
void SimHost::SettleDelay(uint32_t count) { SimClock::Advance(uint64_t(count) * 1000u); }

// The pointer refers to the stored string itself, so setting or erasing the same id can leave it
// dangling.
const char* SimHost::JobStringGet(int id)
{
    auto it = m_job_strings.find(id);
    return it == m_job_strings.end() ? nullptr : it->second.c_str();
}

bool SimHost::HostFlagGet(int flag)
{
    auto it = m_host_flags.find(flag);
    return it != m_host_flags.end() && it->second;
}

void SimHost::BusPinsSet(int, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) {}

// The report is stored before the policy runs, so a policy that looks at FailReports already finds
// it there.
bool SimHost::SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data)
{
    FailReport r{op, mask, address, data};
    m_fail_reports.push_back(r);
    if (m_fail_policy) return m_fail_policy(*this, r);
    return PolicyDisableReported(*this, r);
}

// A mask of 0x05 names DUTs 0 and 2 and so disables sockets 4 and 2. The answer is worked out
// afterwards from all four sockets, not just the reported ones.
bool SimHost::PolicyDisableReported(SimHost& h, const FailReport& r)
{
    // Mask bit i is DUT i, socket number 4 - i.
    for (int i = 0; i < 4; ++i)
        if (r.mask & (1u << i)) h.SocketStatusSet(SKT_DISABLE, 4 - i);
    for (auto s : h.m_status)
        if (s == SKT_ENABLE || s == SKT_IN_FREEZE_MODE) return true;
    return false;
}

SimHost::FailPolicy SimHost::PolicyAnswer(bool answer)
{
    return [answer](SimHost&, const FailReport&) { return answer; };
}

bool SimHost::SectorEnableGet(int kind, uint32_t sector)
{
    if (kind < 0 || kind > 2 || sector >= kNumSectors) return false;
    return m_enable[kind][sector];
}

void SimHost::SectorEnableSet(int kind, uint32_t sector, bool on)
{
    if (kind < 0 || kind > 2 || sector >= kNumSectors) return;
    m_enable[kind][sector] = on;
}

// Takes a copy, so later SectorEnableSet calls stay out of the published selection until the next
// apply.
void SimHost::SectorEnableApply()
{
    m_applied = m_enable[1];
    ++m_apply_count;
}

void SimHost::HWDefaultSet(int) {}

void* SimHost::HostBufAlloc(uint32_t size)
{
    if (m_fail_alloc_always) return nullptr;
    // With a countdown of 3, two allocations succeed and the third fails; the counter then rests
    // at 0, which switches the injection off.
    if (m_fail_alloc_after > 0 && --m_fail_alloc_after == 0) return nullptr;
    // A request for 0 bytes still gets a one-byte block, so null always means failure; the size is
    // recorded as 0.
    void* p = std::calloc(1, size ? size : 1);
    if (p != nullptr && m_new_buffer_fill) std::memset(p, *m_new_buffer_fill, size);
    if (p != nullptr) m_bufs[p] = size;
    return p;
}

// The pointer is looked up before it is freed, so an unknown one ends up in the error list instead
// of corrupting the heap.
void SimHost::HostBufFree(void* p)
{
    if (p == nullptr) return;
    auto it = m_bufs.find(p);
    if (it == m_bufs.end()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "HostBufFree of a pointer not allocated (or freed twice): %p", p);
        m_buf_errors.emplace_back(buf);
        return;
    }
    std::free(p);
    m_bufs.erase(it);
}

bool SimHost::SFValueGet(const char* name, uint32_t* value)
{
    if (name == nullptr) return false;
    auto it = m_options.find(name);
    // Runs before the early return so that misses are observed too. A null value pointer still
    // gets true for an option that exists.
    if (on_option_read) on_option_read(name, true, it != m_options.end());
    if (it == m_options.end()) return false;
    if (value != nullptr) *value = it->second;
    return true;
}

// The caller receives its own terminated copy and must release it with HostBufFree. Injected
// allocation failures apply here as well, and then the answer is false with *value untouched.
bool SimHost::SFStringGet(const char* name, char** value)
{
    if (name == nullptr || value == nullptr) return false;
    auto it = m_string_options.find(name);
    if (on_option_read) on_option_read(name, false, it != m_string_options.end());
    if (it == m_string_options.end()) return false;
    auto* p = static_cast<char*>(HostBufAlloc(uint32_t(it->second.size() + 1)));
    if (p == nullptr) return false;
    std::memcpy(p, it->second.c_str(), it->second.size() + 1);
    *value = p;
    return true;
}

void SimHost::OptionErase(const std::string& name)
{
    m_options.erase(name);
    m_string_options.erase(name);
}

void SimHost::Post2EvtLog(const char* text) { m_evtlog.emplace_back(text ? text : ""); }

bool SimHost::PinAvailChk(PIN_NAME_E) { return true; }

void SimHost::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text)
{
    HostError e;
    e.code = code;
    e.line = line;
    e.file = file ? file : "";
    // Keeps a null text apart from an empty one, since both are stored as an empty string.
    e.has_text = text != nullptr;
    e.text = text ? text : "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "error %u at line %u of ", code, line);
    e.what_text = buf + e.file + (e.has_text ? ": " + e.text : std::string());
    throw e;
}

void SimHost::SocketStatusSet(SKT_STATUS_E status, int socket)
{
    if (socket < 1 || socket > 4) return;
    m_status[socket - 1] = status;
    MirrorSockets();
    if (on_socket_status) on_socket_status(socket, status);
}

SKT_STATUS_E SimHost::SocketStatusGet(int socket)
{
    if (socket < 1 || socket > 4) return SKT_DISABLE;
    return m_status[socket - 1];
}

void SimHost::SocketStatusInit(SKT_STATUS_E s)
{
    for (int n = 1; n <= 4; ++n) SocketStatusSet(s, n);
}

AlgorithmTypes::DEV_OP_E* SimHost::CurrentDevOpGet() { return &m_current_op; }

// Frees the current block, so pointers from an earlier WorkSpaceGet are invalid afterwards.
void SimHost::WorkSpaceSizeSet(uint32_t size)
{
    m_workspace.reset();
    m_workspace_size = size;
}

uint32_t SimHost::WorkSpaceGet(void** p)
{
    if (m_workspace == nullptr && m_workspace_size != 0)
        m_workspace.reset(static_cast<uint8_t*>(std::calloc(m_workspace_size, 1)));
    if (p != nullptr) *p = m_workspace.get();
    return m_workspace == nullptr ? 0 : m_workspace_size;
}

uint32_t SimHost::ImageBufGet(uint32_t offset, uint8_t** dest, uint32_t length)
{
    if (dest == nullptr || *dest == nullptr) return 0;
    // With 100 image bytes, an erased tail to 300, offset 50 and length 200, end is 300 and n is
    // 200: 50 bytes are copied and 150 filled with 0xFF. Near the end the answer is shorter than
    // length.
    const uint64_t end = m_image_erased_to > m_image->size() ? m_image_erased_to : m_image->size();
    if (offset >= end) return 0;
    const uint32_t n = uint32_t(end - offset < length ? end - offset : length);
    const uint64_t held = offset < m_image->size() ? std::min<uint64_t>(m_image->size() - offset, n) : 0;
    if (held != 0) std::memcpy(*dest, m_image->data() + offset, held);
    if (held < n) std::memset(*dest + held, 0xFF, n - held);
    return n;
}

void SimHost::AccessModeSet(int mode) { m_access_mode = mode; }

void SimHost::BBScanDoneSet(int done)
{
    m_bbscan_done = done;
    m_bbscan_history.push_back(done);
    if (on_bbscan_done) on_bbscan_done(done);
}

void SimHost::DUTInterfaceEnable(int on)
{
    m_dut_interface = on;
    if (m_board != nullptr) m_board->DutInterfaceEnable(on != 0);
    if (on_dut_interface) on_dut_interface(on);
}

// ---- board wiring ----

void SimHost::BoardAttach(board::Board* b)
{
    m_board = b;
    if (m_board == nullptr) return;
    for (int n = 1; n <= 3; ++n) m_board->SupplySet(n, m_supply[n - 1]);
    m_board->DutInterfaceEnable(m_dut_interface != 0);
    MirrorSockets();
}

void SimHost::ReadSocketSet(int socket)
{
    m_read_socket = (socket >= 1 && socket <= 4) ? socket : 0;
    MirrorSockets();
}

// DUTs are scanned upwards from 0, so the first enabled one found is the default reader. A socket
// chosen with ReadSocketSet overrides it even when that socket is not enabled.
void SimHost::MirrorSockets()
{
    if (m_board == nullptr) return;
    int readDut = -1;
    for (int dut = 0; dut < 4; ++dut) {
        const bool on = m_status[3 - dut] == SKT_ENABLE;  // socket number 4 - dut
        m_board->SocketActiveSet(dut, on);
        if (on && readDut < 0) readDut = dut;
    }
    if (m_read_socket != 0) readDut = 4 - m_read_socket;
    // With no reader to choose, the select bits keep their last value.
    if (readDut < 0) return;
    const uint32_t a = m_board->Reg(board::fpga::kIdCtrlA);
    // Only bits 8-9 are replaced: socket 2 is DUT 2 and gives 0x0200.
    m_board->RegSet(board::fpga::kIdCtrlA, (a & ~0x0300u) | (uint32_t(readDut) << 8));
}

// The window points into the image without a copy, so replacing the image with ImageSet can
// invalidate it. For block 2, count 3 and 0x20000 bytes per block, it runs from offset 0x40000 to
// 0x9FFFF inclusive. A count of 0 is refused because an inclusive end cannot express an empty
// range.
ImagePageInfo SimHost::ImageWindow(uint32_t firstBlock, uint32_t count, uint32_t blockBytes)
{
    const uint64_t first = uint64_t(firstBlock) * blockBytes;
    const uint64_t bytes = uint64_t(count) * blockBytes;
    if (count == 0 || blockBytes == 0 || first + bytes > m_image->size())
        throw std::out_of_range("image window past the end of the image");
    ImagePageInfo w;
    w.beg_data_p = m_image->data() + first;
    w.end_data_p = w.beg_data_p + (bytes - 1);
    w.OffsetSet(first);
    w.sector_num = firstBlock;
    w.num_sectors = count;
    return w;
}

int SimHost::JobTypeGet() { return m_job_type; }

void SimHost::DevRecordPost(DevFactorySN* rec)
{
    if (rec == nullptr || rec->text_p == nullptr || rec->len_p == nullptr) return;
    // The length bounds the search for a terminator, so text that fills its buffer without one is
    // still read within limits.
    m_dev_records.emplace_back(rec->text_p, strnlen(rec->text_p, *rec->len_p));
}

// Without a hook the answer is false and the three references stay as the caller set them.
bool SimHost::MassStorageControl(int op, uint64_t& state, uint64_t& position, uint64_t& extra)
{
    if (on_mass_storage) return on_mass_storage(op, state, position, extra);
    return false;
}

}  // namespace sim::host
