// Model of one MT29F2G08ABADAH4 NAND flash device (2 Gbit, 8-bit bus, one die) as the board's
// socket sees it: a bus-cycle state machine with named states, array and OTP storage in a shared
// page store, datasheet busy times on the simulated clock, and loud refusal of protocol errors.
//
// Bus: the board delivers one call per bus cycle with the levels of chip enable, CLE and ALE:
//   write, CLE high      command cycle
//   write, ALE high      address cycle
//   write, both low      data input cycle
//   read,  both low      data output cycle (page data, ID bytes, status or feature bytes)
// Address cycles: read and program take 5 (column low, column high, row 0-7, 8-15, 16), erase 3
// (row only). Row = block * 64 + page. Columns 0-2047 are the main area, 2048-2111 the spare area.
//
// Commands: FFh reset; 90h read ID (address 00h: ID bytes, 20h: "ONFI"); 00h-addr-30h page read
// (00h alone after a status read returns to data output); 80h-addr-data-10h program;
// 60h-addr-D0h block erase; 70h status; EFh/EEh set/get features. OTP area (30 pages, addressed
// as block 0, pages 0-29): AFh-addr-30h read, A0h-addr-data-10h program, A5h-addr-10h protect,
// or, after SET FEATURES 90h = 01h (OTP operation mode), the ordinary 00h/80h sequences reach the
// OTP pages, and 80h to block 0 page 1 column 0 with the single data byte 00h then 10h protects
// the area; 90h = 03h (OTP protection mode) makes any 80h..10h a protect. RESET returns the
// device to normal array mode.
//
// Status byte: bit 7 not write-protected, bit 6 ready, bit 5 array ready, bit 0 FAIL of the last
// program or erase. Ready without failure reads 0xE0, busy 0x80, failed 0xE1.
//
// Protocol errors (recorded with time and context, reported through the error handler):
// any cycle while unpowered, while chip enable is high, before the first RESET after power-up,
// a command other than 70h/FFh while busy, CLE and ALE high together, address or data cycles
// without a pending command, wrong address-cycle counts, columns past 2111, rows past the device
// or the OTP area, reads or writes past the end of the page, unknown commands, an erase in OTP
// mode; optionally more partial programs of a page than allowed and pages programmed out of
// ascending order within a block.
//
// Timing warnings (a separate list, not protocol errors): a command other than 70h/FFh that
// arrives while SET/GET FEATURES is still within tFEAT. The device then completes the feature
// operation at once and takes the command, as the parts do in practice; the list shows where a
// driver skipped the wait.
//
// Not thread-safe: one bus master (the board) drives the device.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "PageStore.h"
#include "sim/ose/SimClock.h"

namespace sim::board {

namespace nand {
constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytes = 64;
constexpr uint32_t kPageBytes = kMainBytes + kSpareBytes;  // 2112
constexpr uint32_t kRows = kBlocks * kPagesPerBlock;       // 131072
constexpr uint32_t kLastColumn = kPageBytes - 1;           // 2111
constexpr uint32_t kOtpPages = 30;
constexpr int kRwAddrCycles = 5;
constexpr int kEraseAddrCycles = 3;
constexpr uint32_t kMarkColumn = kMainBytes;  // factory bad-block mark: first spare byte

constexpr uint8_t kCmdRead = 0x00;
constexpr uint8_t kCmdReadConfirm = 0x30;
constexpr uint8_t kCmdProgram = 0x80;
constexpr uint8_t kCmdProgramConfirm = 0x10;
constexpr uint8_t kCmdErase = 0x60;
constexpr uint8_t kCmdEraseConfirm = 0xD0;
constexpr uint8_t kCmdStatus = 0x70;
constexpr uint8_t kCmdReadId = 0x90;
constexpr uint8_t kCmdReset = 0xFF;
constexpr uint8_t kCmdSetFeatures = 0xEF;
constexpr uint8_t kCmdGetFeatures = 0xEE;
constexpr uint8_t kCmdOtpRead = 0xAF;
constexpr uint8_t kCmdOtpProgram = 0xA0;
constexpr uint8_t kCmdOtpProtect = 0xA5;

constexpr uint8_t kStatusFail = 0x01;
constexpr uint8_t kStatusArrayReady = 0x20;
constexpr uint8_t kStatusReady = 0x40;
constexpr uint8_t kStatusNotProtected = 0x80;

constexpr uint8_t kFeatureArrayMode = 0x90;  // parameter 1: 00h normal, 01h OTP, 03h OTP protect
constexpr uint8_t kModeNormal = 0x00;
constexpr uint8_t kModeOtp = 0x01;
constexpr uint8_t kModeOtpProtect = 0x03;

inline uint32_t Row(uint32_t block, uint32_t page)
{
    return block * kPagesPerBlock + page;
}
}  // namespace nand

// Busy times in nanoseconds of simulated time. Defaults are the datasheet's typical values
// (tR and the reset times are its maxima); tests set longer ones for slow devices and time-outs.
struct NandTiming {
    uint64_t readNs = 25'000;          // tR: array to data register
    uint64_t programNs = 200'000;      // tPROG typical (datasheet maximum 600 us)
    uint64_t eraseNs = 700'000;        // tBERS typical (datasheet maximum 3 ms)
    uint64_t resetIdleNs = 5'000;      // tRST when idle or reading
    uint64_t resetProgramNs = 10'000;  // tRST aborting a program
    uint64_t resetEraseNs = 500'000;   // tRST aborting an erase
    uint64_t powerOnNs = 100'000;      // busy after the supplies come up
    uint64_t featureNs = 1'000;        // tFEAT, the datasheet maximum; an early command is a timing warning
    uint64_t otpProtectNs = 200'000;   // OTP protect takes a program time
};

// Operations a "stays busy" fault can hang.
enum NandBusyOp : uint32_t {
    kBusyRead = 1,
    kBusyProgram = 2,
    kBusyErase = 4,
    kBusyReset = 8,
    kBusyAll = 0xF,
};

// Seeded, deterministic fault injection of one socket.
struct NandFaults {
    struct PageSel {
        uint32_t block;
        int page = -1;  // -1: every page of the block
    };
    struct BitFlip {
        uint32_t row;
        uint16_t column;
        uint8_t mask;  // bits inverted in every read of that byte
    };
    struct RandomFlips {
        uint32_t firstRow;
        uint32_t lastRow;
        uint32_t bitsPerRead;  // random bits inverted in each page read of a row in the range
    };
    uint64_t seed = 1;
    std::vector<PageSel> programFail;  // program status FAIL, page left unchanged
    std::vector<uint32_t> eraseFail;   // erase status FAIL, block left unchanged
    uint32_t stuckBusy = 0;            // NandBusyOp mask: these operations never finish
    int stuckBusyBlock = -1;           // ... only on this block (-1: any)
    std::vector<BitFlip> readFlips;
    std::vector<RandomFlips> randomFlips;
    bool writeProtected = false;  // status bit 7 low; program, erase and protect are ignored
};

struct NandConfig {
    std::vector<uint8_t> id = {0x2C, 0xDA, 0x90, 0x95, 0x06};  // maker, device, further ID bytes
    NandTiming timing;
    bool markOnPage1 = true;      // factory marks are written on pages 0 and 1 (else page 0 only)
    bool factoryBadFails = true;  // program and erase of a factory-bad block fail, mark kept
    bool strictPartialProgram = false;
    uint32_t partialProgramLimit = 4;  // NOP: programs of one page between erases
    bool strictPageOrder = false;      // pages of a block programmed in ascending order
};

enum class NandState : uint8_t {
    Off,             // no power
    PowerOnBusy,     // supplies up, internal initialisation
    NeedReset,       // powered; the first command must be RESET
    Idle,            // ready, no sequence pending
    ReadAddress,     // 00h/AFh latched, taking address cycles
    ReadConfirm,     // address complete, waiting for 30h
    ReadBusy,        // tR
    ReadOutput,      // data register output
    ProgramAddress,  // 80h/A0h latched, taking address cycles
    ProgramData,     // data input into the data register
    ProgramBusy,     // tPROG
    EraseAddress,    // 60h latched, taking row cycles
    EraseConfirm,    // waiting for D0h
    EraseBusy,       // tBERS
    IdAddress,       // 90h latched, waiting for its address
    IdOutput,        // ID bytes out
    FeatureAddress,  // EFh/EEh latched, waiting for the feature address
    FeatureData,     // SET FEATURES parameters in
    FeatureBusy,     // tFEAT
    FeatureOutput,   // GET FEATURES parameters out
    ProtectAddress,  // A5h latched, taking address cycles
    ProtectConfirm,  // waiting for 10h
    ProtectBusy,     // OTP protect in progress
    ResetBusy,       // tRST
};
const char* NandStateName(NandState s);

// Per-page flags, kept since the last erase of the block (kEverProgrammed: since creation).
enum NandPageFlag : uint8_t {
    kPageProgrammed = 0x01,  // programmed since the last erase
    kPageRead = 0x02,        // loaded into the data register and output at least once
    kPageCompared = 0x04,    // at least one output byte went through the FPGA compare
    kPageVerified = 0x08,    // all 2112 bytes compared in one pass since the last program
    kPageEverProgrammed = 0x10,
    kPageProgramFailed = 0x20,
    kPageAborted = 0x40,  // a program of the page was cut off by RESET
};

struct NandBlockInfo {
    uint32_t eraseAttempts = 0;
    uint32_t programAttempts = 0;
    uint32_t readSetups = 0;
    bool factoryBad = false;
};

struct NandCounters {
    uint64_t commands = 0;
    uint64_t addressCycles = 0;
    uint64_t dataIn = 0;
    uint64_t dataOut = 0;
    uint64_t statusReads = 0;
    uint64_t pageReads = 0;
    uint64_t programs = 0;
    uint64_t programFails = 0;
    uint64_t erases = 0;
    uint64_t eraseFails = 0;
    uint64_t resets = 0;
    uint64_t aborted = 0;
    uint64_t protocolErrors = 0;
    uint64_t byCommand[256] = {};
};

// One bus operation in the trace; runs of data or status cycles are one entry with a count.
struct NandTraceEntry {
    enum Kind : uint8_t { Command, Address, DataIn, DataOut, Status, PowerOn, PowerOff };
    Kind kind;
    uint8_t value;  // command or address byte; first byte of a data run
    uint32_t count;
    uint64_t timeNs;
};

struct NandProtocolError {
    uint64_t timeNs;
    std::string text;
};

class NandDevice {
public:
    explicit NandDevice(std::shared_ptr<PageStore> store = nullptr, NandConfig config = {},
                        std::string name = "NAND");
    NandDevice(const NandDevice&) = delete;
    NandDevice& operator=(const NandDevice&) = delete;
    ~NandDevice();

    const std::string& Name() const { return m_name; }
    NandConfig& Config() { return m_cfg; }
    NandFaults& Faults() { return m_faults; }
    // Restarts the random bit-flip sequence from the fault seed.
    void ReseedFaults();

    // ---- pins and bus cycles (the board calls these) ----
    void PowerSet(bool on);
    bool Powered() const { return m_state != NandState::Off; }
    void WriteCycle(bool ce, bool cle, bool ale, uint8_t value)
    {
        // Page data input is most of the traffic: store it without the general dispatch.
        if (ce && !cle && !ale && m_state == NandState::ProgramData && !m_traceOn &&
            m_col <= nand::kLastColumn) {
            m_reg[m_col++] = value;
            ++m_dataInCount;
            ++m_count.dataIn;
            return;
        }
        WriteCycleSlow(ce, cle, ale, value);
    }
    // compared: the FPGA compares this byte with its expected value (for the page flags).
    uint8_t ReadCycle(bool ce, bool cle, bool ale, bool compared)
    {
        if (ce && !cle && !ale && m_state == NandState::ReadOutput && !m_statusOut && !m_traceOn &&
            m_col <= nand::kLastColumn) {
            ++m_count.dataOut;
            return OutputByte(compared);
        }
        // Status polls are the rest of it: what OnDataOut does for them, where its checks all pass.
        if (ce && !cle && !ale && m_statusOut && !m_traceOn && m_state != NandState::Off &&
            m_state != NandState::PowerOnBusy && m_state != NandState::NeedReset) {
            ++m_count.dataOut;
            ++m_count.statusReads;
            if (IsBusyState(m_state) && SimClock::NowNs() >= m_busyUntil) Finish();
            uint8_t s = m_faults.writeProtected ? 0 : nand::kStatusNotProtected;
            if (!IsBusyState(m_state)) s |= nand::kStatusReady | nand::kStatusArrayReady | m_fail;
            return s;
        }
        return ReadCycleSlow(ce, cle, ale, compared);
    }

    // Runs of n data cycles with chip enable low, CLE and ALE low, which WriteCycle and ReadCycle
    // would each take by their data path; the board takes such a run at once.
    bool DataInRunFits(size_t n) const
    {
        return m_state == NandState::ProgramData && !m_traceOn && m_col + n <= nand::kPageBytes;
    }
    // The n data bytes, or n copies of fill when bytes is null.
    void DataInRun(const uint8_t* bytes, uint8_t fill, size_t n)
    {
        if (bytes != nullptr)
            std::memcpy(m_reg + m_col, bytes, n);
        else
            std::memset(m_reg + m_col, fill, n);
        m_col += uint32_t(n);
        m_dataInCount += uint32_t(n);
        m_count.dataIn += n;
    }
    // Status reads by the fast path of ReadCycle, n of them at once.
    bool StatusRunFits(bool ce, bool cle, bool ale) const
    {
        return ce && !cle && !ale && m_statusOut && !m_traceOn && m_state != NandState::Off &&
               m_state != NandState::PowerOnBusy && m_state != NandState::NeedReset;
    }
    void StatusRun(uint64_t n)
    {
        m_count.dataOut += n;
        m_count.statusReads += n;
    }
    bool DataOutRunFits(size_t n) const
    {
        return m_state == NandState::ReadOutput && !m_statusOut && !m_traceOn && m_col + n <= nand::kPageBytes;
    }
    // The k-th byte the run would output (k < n of a fitting run), and the run's bytes.
    uint8_t DataOutPeek(size_t k) const { return m_reg[m_col + k]; }
    const uint8_t* DataOutBytes() const { return m_reg + m_col; }
    void DataOutRun(size_t n, bool compared)
    {
        if (n == 0) return;
        m_count.dataOut += n;
        uint8_t& flags = m_regOtp ? m_otpFlags[m_regRow] : m_pageFlags[m_regRow];
        flags |= kPageRead;
        if (compared) {
            flags |= kPageCompared;
            // The pass counts on from the column where it stopped: the run's bytes from there on.
            const uint32_t next = m_passStart + m_passCompared;
            if (next >= m_col && next < m_col + n) {
                const uint32_t add = m_col + uint32_t(n) - next;
                if (m_passStart == 0 && m_passCompared < nand::kPageBytes &&
                    m_passCompared + add >= nand::kPageBytes)
                    flags |= kPageVerified;
                m_passCompared += add;
            }
        }
        m_col += uint32_t(n);
    }

    NandState State();
    bool Busy();
    // Busy reads true, with nothing changing, at every time before this one (0: not busy now).
    uint64_t BusyUntil() const { return IsBusyState(m_state) ? m_busyUntil : 0; }
    uint8_t StatusByte();
    bool OtpMode()
    {
        Settle();
        return m_mode != nand::kModeNormal;
    }

    // ---- storage back door (no timing, no protocol) ----
    void PageRead(uint32_t row, uint8_t* out) const;
    // The page's 2112 bytes where the store keeps them (valid until the page changes).
    const uint8_t* PageBytes(uint32_t row) const { return PageStore::Bytes(m_pages.at(row)); }
    void PageWrite(uint32_t row, const uint8_t* data);  // replaces the contents
    bool PageErased(uint32_t row) const { return m_pages[row] == nullptr; }
    void BlockErase(uint32_t block);
    void OtpPageRead(uint32_t page, uint8_t* out) const;
    void OtpPageWrite(uint32_t page, const uint8_t* data);
    bool OtpProtected() const { return m_otpProtected; }
    void OtpProtectedSet(bool on) { m_otpProtected = on; }
    // Writes the factory mark (mark byte at column 2048 of page 0, and page 1 when configured)
    // and makes the block behave as factory bad. wholeBlock: every byte of every page of the block
    // reads the mark instead, as many devices ship their bad blocks.
    void FactoryBadBlockSet(uint32_t block, uint8_t mark = 0x00, bool wholeBlock = false);
    bool FactoryBad(uint32_t block) const { return m_blocks[block].factoryBad; }
    // Block whose mark pages hold a non-0xFF mark byte.
    bool MarkedBad(uint32_t block) const;
    size_t ProgrammedPages() const;

    // ---- files: raw dump of 2112-byte pages in block and page order ----
    // Save writes the first `blocks` blocks (default all); Load takes a file of whole pages,
    // pages past its end are erased. Load marks blocks with a mark as factory bad when asked.
    bool Save(std::ostream& out, uint32_t blocks = nand::kBlocks) const;
    bool Load(std::istream& in, bool marksAreFactoryBad = true, std::string* error = nullptr);
    bool SaveFile(const std::string& path, uint32_t blocks = nand::kBlocks) const;
    bool LoadFile(const std::string& path, bool marksAreFactoryBad = true, std::string* error = nullptr);
    // The OTP area: 30 pages of 2112 bytes.
    bool SaveOtp(std::ostream& out) const;
    bool LoadOtp(std::istream& in, std::string* error = nullptr);
    bool SaveOtpFile(const std::string& path) const;
    bool LoadOtpFile(const std::string& path, std::string* error = nullptr);

    // ---- observation ----
    const NandCounters& Counters() const { return m_count; }
    uint8_t PageFlags(uint32_t row) const { return m_pageFlags[row]; }
    uint8_t OtpPageFlags(uint32_t page) const { return m_otpFlags[page]; }
    const NandBlockInfo& BlockInfo(uint32_t block) const { return m_blocks[block]; }
    // Blocks with a program or erase attempt.
    bool BlockTouched(uint32_t block) const;
    void CountersClear() { m_count = {}; }
    // Clears the page flags and the per-block attempt counts (factory-bad state is kept).
    void FlagsClear();
    // Completes a busy operation whose time has passed (the bus does this on every cycle).
    void Sync() { Settle(); }

    void TraceEnable(bool on) { m_traceOn = on; }
    const std::vector<NandTraceEntry>& Trace() const { return m_trace; }
    // Compact form: "C80 A00 A00 A40 A01 A00 W2112 C10 C70 S3" (commands, addresses, written and
    // read data runs, status reads, P1/P0 power).
    std::string TraceText() const;
    void TraceClear() { m_trace.clear(); }

    const std::vector<NandProtocolError>& ProtocolErrors() const { return m_errors; }
    void ProtocolErrorsClear() { m_errors.clear(); }
    using ErrorHandler = std::function<void(const NandDevice&, const NandProtocolError&)>;
    void ErrorHandlerSet(ErrorHandler h) { m_onError = std::move(h); }
    // Commands that came before a busy time the driver was expected to wait out (tFEAT).
    const std::vector<NandProtocolError>& TimingWarnings() const { return m_warnings; }
    void TimingWarningsClear() { m_warnings.clear(); }

private:
    enum class Seq : uint8_t { None, Read, Program, Erase, ReadId, SetFeatures, GetFeatures, Protect };

    void Settle();
    void Finish();
    void StartBusy(NandState s, uint64_t ns, uint32_t op, int block);
    static bool IsBusyState(NandState s)
    {
        switch (s) {
            case NandState::PowerOnBusy:
            case NandState::ReadBusy:
            case NandState::ProgramBusy:
            case NandState::EraseBusy:
            case NandState::FeatureBusy:
            case NandState::ProtectBusy:
            case NandState::ResetBusy:
                return true;
            default:
                return false;
        }
    }
    bool IsInputState(NandState s) const;
    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void TraceAdd(NandTraceEntry::Kind k, uint8_t v);

    void WriteCycleSlow(bool ce, bool cle, bool ale, uint8_t value);
    uint8_t ReadCycleSlow(bool ce, bool cle, bool ale, bool compared);
    uint8_t OutputByte(bool compared)
    {
        const uint8_t v = m_reg[m_col];
        uint8_t& flags = m_regOtp ? m_otpFlags[m_regRow] : m_pageFlags[m_regRow];
        flags |= kPageRead;
        if (compared) {
            flags |= kPageCompared;
            if (m_col == m_passStart + m_passCompared && ++m_passCompared == nand::kPageBytes &&
                m_passStart == 0)
                flags |= kPageVerified;
        }
        ++m_col;
        return v;
    }
    void OnCommand(uint8_t c);
    void OnAddress(uint8_t a);
    void OnDataIn(uint8_t v);
    uint8_t OnDataOut(bool compared);
    void BeginSequence(Seq s, NandState st);
    void Reset();
    bool AddressComplete();
    bool CheckRow(uint32_t row);
    uint32_t Column() const { return uint32_t(m_addr[0]) | (uint32_t(m_addr[1]) << 8); }
    uint32_t RwRow() const
    {
        return uint32_t(m_addr[2]) | (uint32_t(m_addr[3]) << 8) | (uint32_t(m_addr[4]) << 16);
    }
    uint32_t EraseRow() const
    {
        return uint32_t(m_addr[0]) | (uint32_t(m_addr[1]) << 8) | (uint32_t(m_addr[2]) << 16);
    }
    const char* SeqName() const;

    void LoadRegister();
    void ApplyProgram();
    void ApplyErase();
    void ApplyFlips();
    bool ProgramFailInjected(uint32_t block, uint32_t page) const;

    std::shared_ptr<PageStore> m_store;
    NandConfig m_cfg;
    NandFaults m_faults;
    std::string m_name;
    uint64_t m_rng = 0;

    std::vector<PageStore::Handle> m_pages;
    std::vector<uint8_t> m_pageFlags;
    std::vector<uint8_t> m_partialPrograms;
    std::vector<NandBlockInfo> m_blocks;
    std::vector<int8_t> m_highestPage;
    PageStore::Handle m_otp[nand::kOtpPages] = {};
    uint8_t m_otpFlags[nand::kOtpPages] = {};
    bool m_otpProtected = false;

    NandState m_state = NandState::Off;
    uint64_t m_busyUntil = 0;
    bool m_statusOut = false;
    uint8_t m_fail = 0;
    uint8_t m_mode = nand::kModeNormal;
    uint8_t m_features[256][4] = {};

    Seq m_seq = Seq::None;
    bool m_seqOtp = false;
    bool m_seqInvalid = false;
    uint8_t m_addr[8] = {};
    int m_addrCount = 0;
    uint32_t m_col = 0;
    uint32_t m_seqCol = 0;
    uint32_t m_seqRow = 0;
    uint32_t m_dataInCount = 0;
    bool m_dataInOverrun = false;
    uint8_t m_featAddr = 0;
    uint8_t m_featParams[4] = {};
    int m_featCount = 0;
    uint32_t m_idIndex = 0;
    bool m_idOnfi = false;

    // Data register and what it holds.
    uint8_t m_reg[nand::kPageBytes];
    bool m_regValid = false;  // holds a page read from the array (00h may resume its output)
    bool m_regOtp = false;
    uint32_t m_regRow = 0;
    uint32_t m_passStart = 0;
    uint32_t m_passCompared = 0;
    bool m_readOverrun = false;

    NandCounters m_count;
    bool m_traceOn = false;
    std::vector<NandTraceEntry> m_trace;
    std::vector<NandProtocolError> m_errors;
    std::vector<NandProtocolError> m_warnings;
    ErrorHandler m_onError;
};

}  // namespace sim::board
