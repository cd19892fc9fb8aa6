// NAND hardware layer: registers, pins and data ports over the FPGA.
#include "NANDAPI.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "ose.h"
#include "stdnand.h"  // NAND_API_PARMS

namespace {
// Drives NAND devices in up to four sockets through FPGA registers, either cycle by cycle over the
// gang port or by starting the FPGA's state machine on a page buffer. Initialize looks up the
// register addresses, identifies the build and tests it; InitPins and SM_InitNandParameters then
// set the pin bits, widths and buffer offsets that later calls rely on. State-machine calls
// prepare registers, set a start bit and return, and a GetResult call collects the outcome as a
// socket mask. The streaming calls also use a separate mass-storage control register. The
// destructor restores the defaults.
constexpr const char* kFile = "NANDAPI";

// Register ids of FlashProgAPI::RegisterAddrGet.
constexpr int kIdPinCtrl = 4, kIdDutMask = 7, kIdMode = 26, kIdReg21 = 21, kIdReg8 = 8, kIdReg9 = 9,
              kIdReg5 = 5, kIdVersion = 12;
// The array index is the socket number 0 to 3, here and in kIdDutRead, and matches the bit number
// in the socket masks.
constexpr int kIdDutAddr[4] = {0, 1, 2, 3};
constexpr int kIdDutRead[4] = {13, 14, 15, 16};

// Fixed board addresses of the streaming path and the tick counter.
constexpr HwReg kMsCtrl = 0xFA800218;
// QV_StartOp and QV_CopyBRAMBuffer write the same byte count to both registers.
constexpr HwReg kMsByteCount[2] = {0xFA800228, 0xFA800240};
constexpr HwReg kMsSpare[6] = {0xFA800224, 0xFA800230, 0xFA800234, 0xFA80023C, 0xFA800248, 0xFA80024C};
constexpr HwReg kQvPageRamWindow = 0xFA824000;
constexpr HwReg kTickCounter = 0xFA20099C;

// A level, not a self-clearing pulse: the code that sets it also takes it away again.
constexpr uint32_t kSmCtrlClear = 0x10000;
// Belongs to the state machine's control register. kMsLoad has the same value but belongs to the
// mass-storage register, so the two are not interchangeable.
constexpr uint32_t kSmCtrlDataInputSel = 0x20000;
constexpr uint32_t kSmCtrlProgram = 0x100;
constexpr uint32_t kSmCtrlCompareInterleaved = 0x200;
constexpr uint32_t kSmCtrlCompare = 0x400;
constexpr uint32_t kSmCtrlBusy = 0x1;
constexpr uint32_t kSmStartSecond = 0x20000000;
// Bit 4 of the count register, whose bits 0 to 2 hold the number of address cycles;
// kSmCountInterleaved is bit 5 of the same register.
constexpr uint32_t kSmCountTwoCmdRead = 0x10;
constexpr uint32_t kSmCountInterleaved = 0x20;
// Byte distance between the two address sets. One set takes five words, 0x14 bytes, so the sets do
// not overlap.
constexpr HwReg kSmAddrSet2 = 0x20;

// Mass-storage control bits.
constexpr uint32_t kMsBusy = 0x400;
constexpr uint32_t kMsErrors[3] = {0x800, 0x1000, 0x2000};
constexpr uint32_t kMsBuffer = 0x4000;
constexpr uint32_t kMsLoad = 0x20000;
constexpr uint32_t kMsWrap = 0x800000;
// Six bits from bit 24 up, holding the page count minus one; 64 pages fill the field with 63.
constexpr uint32_t kMsPagesMask = 0x3F000000;

// Poll limits of the state machine and the mass-storage interface.
constexpr uint32_t kProgResultPolls = 1'000'000;
constexpr uint32_t kVerResultPolls = 100'000;
constexpr uint32_t kMsIdlePolls = 750'000;
// Reads of the tick counter before the clear gives up waiting for it to move: a tick is one
// microsecond, a read at least 60 ns, so the counter has moved long before.
constexpr uint32_t kTickWaitPolls = 10'000;
constexpr uint32_t kReg8DataPins = 0x40;
constexpr uint32_t kPinCtrlDataPins = 0x40;

// Pattern table of the register test; it keeps its values from one call to the next.
uint16_t s_RegTestPattern[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                 0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// Bytes of a buffer taken four at a time as a big-endian word: the first byte is the most
// significant, as a 32-bit load gives it on the target.
inline uint32_t FetchBE32(const uint8_t* p)
{
    // The bytes 12 34 56 78 give 0x12345678 on a host of either byte order.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline bool Aligned4(const void* p, uint32_t n)
{
    // Address and length both have to be multiples of four, so that fetching by whole words
    // neither starts off a boundary nor reads past the end.
    return (reinterpret_cast<uintptr_t>(p) % 4) == 0 && n % 4 == 0;
}

inline int BitsDiffering(uint32_t a, uint32_t b)
{
    return __builtin_popcount(a ^ b);
}

const char* Fmt(char (&buf)[160], const char* fmt, unsigned v)
{
    // The text is cut at 159 characters plus the terminator. The result points into the caller's
    // buffer, which lets the call stand directly as an argument of ExcErrorMsg.
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
}  // namespace

uint32_t GetAdxRegValue(PIN_NAME_E pin)
{
    const uint32_t p = uint32_t(pin);
    // Pin 0xA5 is 165, so the result is 1 << 5 = 0x20. A pin outside 160 to 191 gives 0, which
    // InitPins treats as unsupported.
    return (p >= 160 && p <= 191) ? (1u << (p - 160)) : 0u;
}

// ---------------------------------------------------------------------------------------------
// Life

NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    // The object is built inside a pool block, so it has to be ended with DeleteObj and not with
    // delete. Null means that the pool gave no block.
    void* block = LM_Phapi::AlignedBufGet(uint32_t(sizeof(NANDHardwareAPI)));
    if (block == nullptr) return nullptr;
    return ::new (block) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj()
{
    // The pool block goes back even when restoring the defaults raises.
    try {
        this->~NANDHardwareAPI();
    } catch (...) {
        LM_Phapi::AlignedBufFree(this);
        throw;
    }
    LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::~NANDHardwareAPI() noexcept(false)
{
    // This writes to hardware and may raise, which is why the destructor is declared
    // noexcept(false).
    RestoreHWDefaults();
}

void NANDHardwareAPI::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text)
{
    // The host's raise does not return. ExcErrorMsg serves an object that has no host interface
    // yet.
    if (m_api_p != nullptr) m_api_p->ExceptionThrow(code, line, file, text);
    ExcErrorMsg(code, line, file, text);
}

// ---------------------------------------------------------------------------------------------
// Initialisation

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy)
{
    // Runs in a fixed order: addresses first, then the version, which may move the buffer
    // addresses, then the self-tests that use them, and the job options last. It returns 1 without
    // a host and 0 at the end; refusals are raised instead of returned.
    m_bLegacy = legacy;
    // Stored before the null test, so after a failed call the destructor finds no host and leaves
    // the registers alone.
    m_api_p = api;
    if (api == nullptr) return 1;

    m_SingleSktPort_p = api->SingleSktBaseAddrGet();
    m_GangSktPort_p = api->GangSktBaseAddrGet();
    m_CompareReg_p = api->CompareRegAddrGet();
    m_PinCtrlReg_p = api->RegisterAddrGet(kIdPinCtrl);
    for (int i = 0; i < 4; ++i) m_DutAddrReg_p[i] = api->RegisterAddrGet(kIdDutAddr[i]);
    for (int i = 0; i < 4; ++i) m_DutReadReg_p[i] = api->RegisterAddrGet(kIdDutRead[i]);
    m_DutMaskReg_p = api->RegisterAddrGet(kIdDutMask);
    m_ModeReg_p = api->RegisterAddrGet(kIdMode);
    m_Reg21_p = api->RegisterAddrGet(kIdReg21);
    m_Reg8_p = api->RegisterAddrGet(kIdReg8);
    m_Reg9_p = api->RegisterAddrGet(kIdReg9);
    m_Reg5_p = api->RegisterAddrGet(kIdReg5);

    // State-machine block and the fixed board addresses.
    const HwReg b = m_PinCtrlReg_p & 0xFFFF0000u;
    m_SM_BLOCK = b;
    m_SM_CTRL_REG = b + 0x80;
    SM_COUNT_REG = b + 0x84;
    m_SM_START_ADDR_REG = b + 0x88;
    SM_COMP_Q_REG = b + 0x8C;
    m_SM_SWITCH_MASK_REG[0] = b + 0x90;
    m_SM_SWITCH_MASK_REG[1] = b + 0x94;
    m_SM_SWITCH_MASK_REG[2] = b + 0x98;
    m_PinRoutingReg_p = b + 0xA0;
    m_BitErrResultReg_p = b + 0xA4;
    m_ExtPinReg_p = b + 0xA8;
    m_SM_BUSYWAIT_REG = b + 0xAC;
    m_QvPageOffsetReg_p = b + 0xB0;
    m_MsPageAddrReg_p = b + 0x250;
    m_FPGA_BRAM_p = b + 0x10000;
    m_NandAddrArea_p = b + 0x12000;
    m_FPGA_BRAM3_p = b + 0x14000;
    // Stays 0 unless the build turns out to be F116 or F117 below.
    m_BitErrRecords_p = 0;
    m_MsCtrlReg_p = kMsCtrl;
    m_MsByteCountReg_p[0] = kMsByteCount[0];
    m_MsByteCountReg_p[1] = kMsByteCount[1];
    m_QvPageRam_p = kQvPageRamWindow;
    m_TickCounter_p = kTickCounter;
    for (int i = 0; i < 6; ++i) m_MsSpareReg_p[i] = kMsSpare[i];

    // Build and revision.
    const uint32_t ver = bus::Read32(api->RegisterAddrGet(kIdVersion));
    // The low half is the build and the top byte the revision: 0x0600F116 is build F116, revision
    // 6.
    m_FPGAVersion = uint16_t(ver & 0xFFFF);
    const uint8_t revision = uint8_t(ver >> 24);
    char line[160];
    std::snprintf(line, sizeof line, "FPGA version (0x%X; revision %d)\n", unsigned(m_FPGAVersion),
                  int(revision));
    dbgprintf("%s", line);
    api->Post2EvtLog(line);

    const uint16_t v = m_FPGAVersion;
    // The branches run from plain numbered builds to the special F-numbers. Only the F11x branches
    // set m_bSpeedUp, which turns on the self-tests and the state-machine part of
    // RestoreHWDefaults.
    if (v <= 7) {
        std::snprintf(line, sizeof line,
                      "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n",
                      unsigned(v));
        api->Post2EvtLog(line);
        api->ExceptionThrow(553, __LINE__, kFile, "wrong FPGA version");
    } else if (v <= 0x0FFF) {
        std::snprintf(line, sizeof line, "Using standard FPGA (0x%X)\n", unsigned(v));
        api->Post2EvtLog(line);
    } else if (v == 0xF019) {
        std::snprintf(line, sizeof line, "Using Nandx16 TSOP FPGA (0x%X)\n", unsigned(v));
        api->Post2EvtLog(line);
    } else if (v == 0xF110 || v == 0xF111 || v == 0xF116) {
        std::snprintf(line, sizeof line, "Using Nand accelerated FPGA (0x%X; revision %d)\n", unsigned(v),
                      int(revision));
        api->Post2EvtLog(line);
        m_bSpeedUp = true;
        m_FPGARevision = revision;
        if (v == 0xF116) m_BitErrRecords_p = b + 0x16000;
        // Early revisions have the second page buffer 0x1000 above the first instead of 0x4000.
        // SM_InitNandParameters repeats this choice in m_SmBufOffset for 8-bit devices, so the two
        // must change together.
        if (revision < 4) m_FPGA_BRAM3_p = m_FPGA_BRAM_p + 0x1000;
        if (revision < 3 && v != 0xF116) {
            char text[64];
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", unsigned(revision));
            dbgprintf("%s\n", text);
            // Cleared before the raise, so that a later RestoreHWDefaults does not touch the state
            // machine of a refused build.
            m_bSpeedUp = false;
            ExcErrorMsg(32, __LINE__, kFile, text);
        }
    } else if (v == 0xF112 || v == 0xF117) {
        std::snprintf(line, sizeof line, "Using Nand-QV FPGA (0x%X; revision %d)\n", unsigned(v),
                      int(revision));
        api->Post2EvtLog(line);
        m_bSpeedUp = true;
        // The revision goes into m_QVRevision and m_FPGARevision becomes 0. Tests such as
        // m_FPGARevision >= 4 therefore fail on these builds, and m_QVRevision > 0 selects the
        // streaming behaviour.
        m_QVRevision = revision;
        m_FPGARevision = 0;
        m_FPGA_BRAM_p = b + 0x18000;
        m_FPGA_BRAM3_p = b + 0x1A400;
        if (v == 0xF117) m_BitErrRecords_p = b + 0x16000;
        if (revision < 2 && v != 0xF117) {
            char text[64];
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", unsigned(revision));
            dbgprintf("%s\n", text);
            ExcErrorMsg(32, __LINE__, kFile, text);
        }
        // The second buffer must start at the middle of the page RAM: 0x1A400 - 0x18000 = 0x2400 =
        // 9216 bytes, half of 18432. SM_InitNandParameters uses the same distance as
        // m_QvBufOffset.
        if (m_FPGA_BRAM3_p - m_FPGA_BRAM_p != QV_PAGE_RAM_SIZE / 2)
            ExcErrorMsg(32, __LINE__, kFile,
                        "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == QV_PAGE_RAM_SIZE/2");
    }
    // Any other version from 0x1000 up is treated as a standard build, without a line.

    if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
    theLM_Phapi.SetFPGAAccessWS(-1);

    // Needs the addresses chosen above, so it can't move ahead of the version branches.
    if (m_bSpeedUp) FPGARegisterTest();

    // SFValueGet leaves the variable alone when the option is absent, so the 0 set here is the
    // default. The same holds for the second option below.
    uint32_t opt = 0;
    api->SFValueGet("Error bits allowed per sector", &opt);
    // Only the low byte counts: 0x105 allows 5 bits, and 256 becomes 0, which turns the check off.
    m_ErrBitsPerSector = uint8_t(opt & 0xFF);
    if (m_ErrBitsPerSector != 0 && !BitErrRecordAreaInstalled()) {
        // Reset before the raise, so the object does not keep a limit that the board can't check.
        m_ErrBitsPerSector = 0;
        api->ExceptionThrow(
            553, __LINE__, kFile,
            "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    }
    if (m_ErrBitsPerSector != 0)
        dbgprintf("ErrBitsAllowedPerSector = #%d \n", int(m_ErrBitsPerSector));
    else
        dbgprintf("Error Bits Checking for Sector Disabled\n");

    opt = 0;
    api->SFValueGet("sector structure for error bits", &opt);
    // With 0 or 1 GetBitErrStatus can assign an error to a sector; for another value it leaves the
    // table unchanged.
    m_ErrBitsSectorStructure = uint8_t(opt & 0xFF);
    if (m_ErrBitsPerSector != 0) {
        if (m_ErrBitsSectorStructure == 0)
            dbgprintf("Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n");
        else if (m_ErrBitsSectorStructure == 1)
            dbgprintf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n");
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Self-tests

void NANDHardwareAPI::FPGARegisterTest()
{
    dbgprintf("FPGARegisterTest\n");
    const HwReg regs[7] = {m_CompareReg_p,    m_DutAddrReg_p[0], m_DutAddrReg_p[1], m_DutAddrReg_p[2],
                           m_DutAddrReg_p[3], m_DutMaskReg_p,    m_Reg9_p};
    uint16_t saved[7];
    // The registers are live settings, so their contents are kept here and put back before a
    // failure is reported.
    for (int j = 0; j < 7; ++j) saved[j] = bus::Read16(regs[j]);

    int code = 0;
    for (int round = 0; round < 1000; ++round) {
        for (int k = 0; k < 4; ++k) {
            // The seven registers are written before the first is read back, so two addresses that
            // reach the same register show up as a mismatch. The highest table index used is 3 + 6
            // = 9.
            for (int j = 0; j < 7; ++j) bus::Write16(regs[j], s_RegTestPattern[k + j]);
            for (int j = 0; j < 7; ++j) {
                const uint16_t got = bus::Read16(regs[j]);
                const uint16_t want = s_RegTestPattern[k + j];
                // Register 9, the last in the list, is compared in its low byte only.
                const bool same = j == 6 ? (got & 0xFF) == (want & 0xFF) : got == want;
                // The code is the list position plus one, so 1 is the compare register. A later
                // mismatch overwrites an earlier one, and the last one seen is reported.
                if (!same) code = j + 1;
            }
        }
        // Shifts the table by one after a round, so the 1000 rounds use changing values; 0xFFFF
        // wraps to 0.
        for (auto& p : s_RegTestPattern) p = uint16_t(p + 1);
    }

    for (int j = 0; j < 7; ++j) bus::Write16(regs[j], saved[j]);
    if (code != 0) {
        char text[160];
        ExcErrorMsg(32, __LINE__, kFile, Fmt(text, "FPGARegisterTest failed - code %d\n", unsigned(code)));
    }
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM()
{
    dbgprintf("FPGATest_BRAM\n");
    static const uint32_t kFill[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                      0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    constexpr uint32_t kWords = QV_PAGE_RAM_SIZE / 4;  // 4608
    constexpr uint32_t kBufWords = 2048;               // one page buffer of the accelerated builds
    constexpr uint32_t kAddrWords = 16;

    // Holds the patterns of both page buffers: the second buffer's data starts at word 2048, and
    // 4096 words fit in the 4608 available.
    auto* buf = static_cast<uint32_t*>(m_api_p->HostBufAlloc(QV_PAGE_RAM_SIZE));
    if (buf == nullptr) ExcErrorMsg(553, __LINE__, kFile, "FPGATest_BRAM: no host buffer");
    for (uint32_t i = 0; i < kWords; ++i) buf[i] = kFill[i % 8];

    const bool qv = m_QVRevision > 0;
    // On streaming builds the two halves are tested as one RAM. Older accelerated revisions get
    // the first buffer tested alone.
    const bool second = !qv && m_FPGARevision >= 4;
    // Reads count words from base and stops at the first that differs from want(i), the expected
    // value for word i.
    auto differs = [](HwReg base, uint32_t count, auto want) {
        for (uint32_t i = 0; i < count; ++i)
            if (bus::Read32(base + 4 * i) != want(i)) return true;
        return false;
    };
    int code = 0;

    // Address test: every word a value of its own.
    for (uint32_t k = 0; k < 1000 && code == 0; ++k) {
        // Word i holds i * k, so a stuck or crossed address line makes two words share a value and
        // one of them reads back wrong. With k = 0 the RAM is all zeros, and larger k spread the
        // values over more data bits.
        if (qv) {
            for (uint32_t i = 0; i < kWords; ++i) bus::Write32(m_FPGA_BRAM_p + 4 * i, i * k);
            if (differs(m_FPGA_BRAM_p, kWords, [k](uint32_t i) { return i * k; })) code = 2;
            continue;
        }
        for (uint32_t i = 0; i < kBufWords; ++i) bus::Write32(m_FPGA_BRAM_p + 4 * i, i * k);
        // Filled with i * (k + 1) and before the first buffer is read back: if both addresses
        // reached the same memory, the first buffer would show the second one's values.
        if (second)
            for (uint32_t i = 0; i < kBufWords; ++i) bus::Write32(m_FPGA_BRAM3_p + 4 * i, i * (k + 1));
        if (differs(m_FPGA_BRAM_p, kBufWords, [k](uint32_t i) { return i * k; })) code = 1;
        if (second && differs(m_FPGA_BRAM3_p, kBufWords, [k](uint32_t i) { return i * (k + 1); })) code = 2;
    }

    // Data test: the fill patterns, changed by rand() after every round.
    for (int round = 0; round < 100 && code == 0; ++round) {
        // Returns a function that reads the pattern from word first on, so one comparison routine
        // serves both buffers.
        auto from = [buf](uint32_t first) { return [buf, first](uint32_t i) { return buf[first + i]; }; };
        if (qv) {
            for (uint32_t i = 0; i < kWords; ++i) bus::Write32(m_FPGA_BRAM_p + 4 * i, buf[i]);
            if (differs(m_FPGA_BRAM_p, kWords, from(0))) code = 3;
        } else {
            for (uint32_t i = 0; i < kBufWords; ++i) bus::Write32(m_FPGA_BRAM_p + 4 * i, buf[i]);
            // The 16 words cover both address sets, of which the second begins at byte 0x20.
            for (uint32_t i = 0; i < kAddrWords; ++i) bus::Write32(m_NandAddrArea_p + 4 * i, buf[i]);
            if (second)
                for (uint32_t i = 0; i < kBufWords; ++i)
                    bus::Write32(m_FPGA_BRAM3_p + 4 * i, buf[kBufWords + i]);
            if (differs(m_FPGA_BRAM_p, kBufWords, from(0))) code = 50;
            if (differs(m_NandAddrArea_p, kAddrWords, from(0))) code = 51;
            if (second && differs(m_FPGA_BRAM3_p, kBufWords, from(kBufWords))) code = 52;
        }
        // Changes the expected data between rounds. The buffer is both the source of the writes
        // and the reference for the reads, so the two stay in step.
        for (uint32_t i = 0; i < 2 * kBufWords; ++i) buf[i] += uint32_t(std::rand());
    }

    // Leave what was tested cleared.
    for (uint32_t i = 0; i < (qv ? kWords : kBufWords); ++i) bus::Write32(m_FPGA_BRAM_p + 4 * i, 0);
    for (uint32_t i = 0; i < kAddrWords; ++i) bus::Write32(m_NandAddrArea_p + 4 * i, 0);
    // True for the same builds as second above, because streaming builds keep m_FPGARevision at 0.
    if (m_FPGARevision >= 4)
        for (uint32_t i = 0; i < kBufWords; ++i) bus::Write32(m_FPGA_BRAM3_p + 4 * i, 0);

    // Given back before the failure is raised, so the error path does not keep host memory.
    m_api_p->HostBufFree(buf);
    if (code != 0) {
        char text[160];
        ExcErrorMsg(32, __LINE__, kFile, Fmt(text, "Reset to solve: BRAM failed - code %d", unsigned(code)));
    }
}

// ---------------------------------------------------------------------------------------------
// Pins

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    // In legacy mode chip enable is written straight to bits 0 to 3 of the pin control register,
    // one per socket. Other pins, and other modes, go through the host.
    if (m_bLegacy && pin == PIN_CE) {
        if (level == PIN_LOW) {
            // Low selects only the active sockets: a mask of 0x5 clears bits 0 and 2 and leaves
            // the others as they are. High, below, deselects the four together.
            const uint32_t active = ActiveDUTMaskGet() & 0xFu;
            bus::Write32(m_PinCtrlReg_p, bus::Read32(m_PinCtrlReg_p) & ~active);
        } else if (level == PIN_HIGH) {
            bus::Set32(m_PinCtrlReg_p, 0xFu);
        } else {
            m_api_p->ExceptionThrow(553, __LINE__, kFile, nullptr);
        }
        return;
    }
    m_api_p->PinLevelSet(pin, level, 0, 0);
}

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E oe, PIN_NAME_E we, PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_pinCE = ce;
    m_pinOE = oe;
    m_pinWE = we;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The branches below add bits with OR, so leftovers of an earlier call have to go first. The
    // routing register is cleared for the same reason.
    m_PinBits = 0;
    m_StrobeFlags = 0;
    bus::Write32(m_PinRoutingReg_p, 0);
    m_api_p->BusPinsSet(16, oe, we, ale, cle);

    if (m_bLegacy) {
        theLM_Phapi.SetNandLegacyMode(true);
        bus::Set32(m_Reg8_p, 0x0F);
        bus::Set32(m_Reg8_p, 0x30);
        bus::Clear32(m_Reg8_p, 0xC0);
        bus::Clear16(m_Reg9_p, 0x0003);
        m_CleBit = 0x10;
        m_AleBit = 0x20;
        bus::Set16(m_ModeReg_p, 0x0100);
        m_PinBits = 0xF0;
        m_StrobeFlags = 0;
        if (oe != PIN_OE || we != PIN_WE || ale != PIN_ALE || cle != PIN_CLE)
            ExcErrorMsg(32, __LINE__, kFile, nullptr);
    } else {
        // Two families are accepted per strobe: low pin numbers, which set a flag in
        // m_StrobeFlags, and 186 or 187, which set a bit in m_PinBits and a field in register 21.
        // SM_SetSwitchMask later hands both words to the state machine.
        const uint32_t w = uint32_t(we), o = uint32_t(oe), a = uint32_t(ale), c = uint32_t(cle);
        // The refusal texts name the strobes the other way round from the arguments.
        if (w == 5 || w == 9) {
            m_StrobeFlags |= 0x1;
        } else if (w == 187) {
            // Keeps bits 12 to 15 and sets bit 11: 0xA123 becomes 0xA800.
            bus::Write16(m_Reg21_p, uint16_t((bus::Read16(m_Reg21_p) & 0xF000) | 0x0800));
            m_PinBits |= 0x08000000;
            bus::Set32(m_PinRoutingReg_p, 0x00400000);
        } else {
            ExceptionThrow(33, __LINE__, kFile, "unsupported setting for OE pin");
        }
        if (o == 6 || o == 10) {
            m_StrobeFlags |= 0x2;
        } else if (o == 186) {
            // Has to follow the write-strobe step. That step clears bits 0 to 11 and would remove
            // the 0x0100 set here, while this one keeps bits 10 to 15 and so preserves the 0x0800.
            bus::Write16(m_Reg21_p, uint16_t((bus::Read16(m_Reg21_p) & 0xFC00) | 0x0100));
            m_PinBits |= 0x04000000;
        } else {
            ExceptionThrow(33, __LINE__, kFile, "unsupported setting for WE pin");
        }
        if (m_bSpeedUp) {
            // Accelerated builds take only the listed pins, because some also need a routing bit.
            // The latch bits still follow the line number: 178 - 160 = 18 gives 0x40000.
            if (a == 178) {
                m_AleBit = 0x40000;
            } else if (a == 188) {
                m_AleBit = 0x10000000;
                bus::Set32(m_PinRoutingReg_p, 0x02000000);
            } else if (a == 190) {
                m_AleBit = 0x40000000;
                bus::Set32(m_PinRoutingReg_p, 0x20000000);
            } else {
                ExceptionThrow(33, __LINE__, kFile, "unsupported setting for ALE pin");
            }
            if (c == 177) {
                m_CleBit = 0x20000;
            } else if (c == 189) {
                m_CleBit = 0x20000000;
                bus::Set32(m_PinRoutingReg_p, 0x0C000000);
            } else {
                ExceptionThrow(33, __LINE__, kFile, "unsupported setting for CLE pin");
            }
            // The state machine works the latches itself, so their bits join the mask that
            // SM_SetSwitchMask writes.
            m_PinBits |= m_AleBit | m_CleBit;
        } else {
            // Without the state machine any line ADX0 to ADX31 will do, and a result of 0 marks a
            // pin outside that range.
            m_AleBit = GetAdxRegValue(ale);
            if (m_AleBit == 0) ExceptionThrow(33, __LINE__, kFile, "unsupported setting for ALE pin");
            m_CleBit = GetAdxRegValue(cle);
            if (m_CleBit == 0) ExceptionThrow(33, __LINE__, kFile, "unsupported setting for CLE pin");
        }
        m_api_p->PinModeSet(ale, 1, 0);
        m_api_p->PinModeSet(cle, 1, 0);
        m_api_p->PinModeSet(ce, 1, 1);
        m_api_p->PinModeSet(oe, 4, 1);
        m_api_p->PinModeSet(we, 4, 1);
    }
    // Both latches start low, so the first gang-port access is not taken as a command or address
    // cycle.
    bus::Clear32(m_PinCtrlReg_p, m_CleBit);
    bus::Clear32(m_PinCtrlReg_p, m_AleBit);
}

void NANDHardwareAPI::SetCLE(bool on)
{
    // Uses the bit found by InitPins, which must have run. While CLE is high, a gang-port write is
    // a command cycle to the NAND.
    if (on)
        bus::Set32(m_PinCtrlReg_p, m_CleBit);
    else
        bus::Clear32(m_PinCtrlReg_p, m_CleBit);
}

void NANDHardwareAPI::SetALE(bool on)
{
    if (on)
        bus::Set32(m_PinCtrlReg_p, m_AleBit);
    else
        bus::Clear32(m_PinCtrlReg_p, m_AleBit);
}

void NANDHardwareAPI::SetDataPins(uint16_t value, bool drive)
{
    // Other modes ignore the call. Register 8 is switched just around one gang-port access, either
    // a store of the value or a read whose data is dropped.
    if (!m_bLegacy) return;
    bus::Set32(m_PinCtrlReg_p, kPinCtrlDataPins);
    bus::Set32(m_Reg8_p, kReg8DataPins);
    if (drive)
        bus::Write16(m_GangSktPort_p, value);
    else
        (void)bus::Read16(m_GangSktPort_p);
    bus::Clear32(m_Reg8_p, kReg8DataPins);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dutMask)
{
    if (!IsDUTSpecificCESupported())
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    int shift;
    // Each supported pin owns a four-bit field with one bit per socket. Pins 8 and 4 share the
    // field at bit 16.
    switch (uint32_t(pin)) {
        case 225:
            shift = 0;
            break;
        case 226:
            shift = 4;
            break;
        case 227:
            shift = 8;
            break;
        case 228:
            shift = 12;
            break;
        case 8:
        case 4:
            shift = 16;
            break;
        case 26:
            shift = 20;
            break;
        default:
            ExceptionThrow(39, __LINE__, kFile, nullptr);
    }
    // Mask 0x3 on pin 26 gives 0x00300000. The mask has to stay within four bits, or it reaches
    // into the next pin's field.
    const uint32_t bits = uint32_t(dutMask) << shift;
    if (level == PIN_HIGH)
        bus::Set32(m_ExtPinReg_p, bits);
    else if (level == PIN_LOW)
        bus::Clear32(m_ExtPinReg_p, bits);
    else
        ExceptionThrow(39, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on)
{
    if (!IsDUTSpecificCESupported())
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    if (!on) {
        // Switching off drops the enable bit alone; the levels in the pin register keep their last
        // values.
        bus::Clear16(m_Reg5_p, 0x4000);
        return;
    }
    const uint16_t groups = bus::Read16(m_Reg5_p);
    // A group enabled in register 5 gets its four bits high: 0x000C there gives 0x000F000F.
    uint32_t word = 0;
    if (groups & 0x0004) word |= 0x000F0000;
    if (groups & 0x0008) word |= 0x0000000F;
    if (groups & 0x0010) word |= 0x000000F0;
    if (groups & 0x0020) word |= 0x00000F00;
    if (groups & 0x0040) word |= 0x0000F000;
    if (groups & 0x8000) word |= 0x00F00000;
    // Levels go in before the enable bit, so the outputs start high when they are switched on and
    // do not show an old value.
    bus::Write32(m_ExtPinReg_p, word);
    bus::Set16(m_Reg5_p, 0x4000);
}

// ---------------------------------------------------------------------------------------------
// Bus cycles

void NANDHardwareAPI::AddrWriteSet(const uint16_t addr[4])
{
    // Lets the four sockets take different addresses in one cycle: the values wait in the
    // per-socket registers, and one gang-port store with ALE high sends them out.
    for (int i = 0; i < 4; ++i) bus::Write16(m_DutAddrReg_p[i], addr[i]);
    const uint16_t savedMask = bus::Read16(m_DutMaskReg_p);
    // The socket mask is opened for the address cycle and put back afterwards, so the caller's
    // selection survives.
    bus::Write16(m_DutMaskReg_p, 0xFFFF);
    SetALE(true);
    bus::Write16(m_GangSktPort_p, 0);
    SetALE(false);
    bus::Write16(m_DutMaskReg_p, savedMask);
    // Zeroed so that no socket's address is left for a later cycle.
    for (int i = 0; i < 4; ++i) bus::Write16(m_DutAddrReg_p[i], 0);
}

void NANDHardwareAPI::DataWriteBuff8(const uint8_t* buf, uint32_t n)
{
    // One gang-port store per byte, in buffer order.
    bus::WriteBytes16(m_GangSktPort_p, buf, n);
}

void NANDHardwareAPI::DataWriteBuff16(const uint16_t* buf, uint32_t n)
{
    // One store is one bus cycle; n counts 16-bit words, not bytes.
    for (uint32_t k = 0; k < n; ++k) bus::Write16(m_GangSktPort_p, buf[k]);
}

// ---------------------------------------------------------------------------------------------
// Compare

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t n)
{
    // Per byte in buffer order: the compare value, then the gang port's mismatch mask.
    uint16_t result = 0;
    // CompareBytes16 returns how many bytes it handled and may stop early at a difference, so the
    // loop goes on from there until n bytes have been clocked. Differences are gathered with OR:
    // bit i is set if socket i differed at least once.
    for (uint32_t k = 0; k < n;) {
        uint16_t m = 0;
        k += uint32_t(bus::CompareBytes16(m_CompareReg_p, m_GangSktPort_p, buf + k, n - k, &m));
        result = uint16_t(result | m);
    }
    return result;
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t n)
{
    uint16_t result = 0;
    for (uint32_t k = 0; k < n; ++k) {
        // The expected value must be in place before the gang port is read, since that read
        // returns the mismatch mask and moves the devices on to the next word.
        bus::Write16(m_CompareReg_p, buf[k]);
        result = uint16_t(result | bus::Read16(m_GangSktPort_p));
    }
    return result;
}

template <class T, class Fetch>
uint16_t NANDHardwareAPI::CompareCounting(const T* buf, uint32_t n, int budget, uint32_t* out, Fetch fetch)
{
    // A negative budget allows no bit error, like a budget of 0: only sockets that differ fail.
    const int64_t limit = budget < 0 ? 0 : budget;
    const uint32_t bitsMask = sizeof(T) == 1 ? 0xFFu : 0xFFFFu;
    // Counts differing bits per socket. The limit is the highest count that still passes, so a
    // budget of 3 fails a socket at its fourth bit.
    int64_t count[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < n; ++k) {
        uint16_t m = 0;
        if constexpr (sizeof(T) == 1) {
            // The bytes up to the next differing one as one run of compare pairs.
            k += uint32_t(bus::CompareBytes16(m_CompareReg_p, m_GangSktPort_p, buf + k, n - k, &m)) - 1;
        } else {
            bus::Write16(m_CompareReg_p, uint16_t(fetch(buf, k)));
            m = bus::Read16(m_GangSktPort_p);
        }
        // The low four bits are the sockets. A match costs no further register reads.
        if ((m & 0xF) == 0) continue;
        const uint32_t expected = fetch(buf, k);
        for (int i = 0; i < 4; ++i) {
            // A socket over its limit is no longer counted, which keeps the position noted in out
            // at the point where it crossed.
            if (!(m & (1u << i)) || count[i] > limit) continue;
            // The mismatch mask tells only which sockets differ, so the number of bits comes from
            // the data that the socket's own register holds.
            count[i] += BitsDiffering(expected & bitsMask, bus::Read16(m_DutReadReg_p[i]) & bitsMask);
            // Position in the low 24 bits, count in the top byte: word 0x123 with 5 bits gives
            // 0x05000123. Entries of sockets within the budget are left as the caller set them.
            if (count[i] > limit && out != nullptr) out[i] = k | (uint32_t(count[i]) << 24);
        }
    }
    uint16_t over = 0;
    for (int i = 0; i < 4; ++i)
        if (count[i] > limit) over = uint16_t(over | (1u << i));
    return over;
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* buf, uint32_t n, int budget, uint32_t* out)
{
    // Byte k of the buffer in buffer order; aligned buffers are fetched a big-endian word at a time.
    if (Aligned4(buf, n))
        return CompareCounting(buf, n, budget, out, [](const uint8_t* b, uint32_t k) {
            // For k = 5 the word at byte 4 is fetched and shifted right by 24 - 8 = 16, which
            // yields its second byte.
            return (FetchBE32(b + (k & ~3u)) >> (24 - 8 * (k & 3))) & 0xFFu;
        });
    return CompareCounting(buf, n, budget, out, [](const uint8_t* b, uint32_t k) { return uint32_t(b[k]); });
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* buf, uint32_t n, int budget, uint32_t* out)
{
    return CompareCounting(buf, n, budget, out, [](const uint16_t* b, uint32_t k) { return uint32_t(b[k]); });
}

// ---------------------------------------------------------------------------------------------
// Defaults and the state-machine clear

void NANDHardwareAPI::RestoreHWDefaults()
{
    // Never initialised: no register is known, so there is nothing to restore.
    if (m_api_p == nullptr) return;
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_api_p->HWDefaultSet(0);
    // Takes back the mode bit that InitPins sets for legacy mode.
    bus::Clear16(m_ModeReg_p, 0x0100);
    // The state-machine registers are touched only on builds that Initialize accepted as
    // accelerated.
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

void NANDHardwareAPI::SM_Clear()
{
    // The clear bit is held until the tick counter moves, and then the whole control register is
    // zeroed. That also drops start bits and the data input selection, so a caller has to set them
    // again.
    bus::Set32(m_SM_CTRL_REG, kSmCtrlClear);
    // Wait for the next tick of the 16-bit counter; a counter that does not move is a board fault.
    const uint16_t t = bus::Read16(m_TickCounter_p);
    for (uint32_t polls = 0;; ++polls) {
        if (polls == kTickWaitPolls) ExcErrorMsg(32, __LINE__, kFile, "Clear: tick counter stopped");
        const uint16_t now = bus::Read16(m_TickCounter_p);
        // From 100 the wait ends at 101 or above, or below 100 after a wrap. From 0xFFFF nothing
        // is larger, so any other value ends it.
        if (t == 0xFFFF ? now != 0xFFFF : (now >= t + 1 || now < t)) break;
    }
    bus::Write32(m_SM_CTRL_REG, 0);
    bus::Write32(m_SM_START_ADDR_REG, 0);
    // The read-backs confirm the clear in order: control register, compare result, bit-error
    // result. Bit 0 is tested first to give a busy state machine its own message.
    const uint32_t ctrl = bus::Read32(m_SM_CTRL_REG);
    if (ctrl & 0x1) ExcErrorMsg(32, __LINE__, kFile, "Clear: SM busy fail");
    if (ctrl != 0) ExcErrorMsg(32, __LINE__, kFile, "Clear: SM reset failed");
    if (bus::Read32(SM_COMP_Q_REG) != 0)
        ExcErrorMsg(32, __LINE__, kFile, "Clear: Compare result reset failed");
    if (bus::Read32(m_BitErrResultReg_p) != 0)
        ExcErrorMsg(32, __LINE__, kFile, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_ResetSwitchMask()
{
    // The counterpart of SM_SetSwitchMask: with the masks, the input selection and the buffer mux
    // at 0, it undoes what that call sets.
    for (HwReg r : m_SM_SWITCH_MASK_REG) bus::Write32(r, 0);
    QV_DataInputSel(0);
    QV_SetBRAM_Mux(0);
}

void NANDHardwareAPI::QV_DataInputSel(int s)
{
    if (s == 0)
        bus::Clear32(m_SM_CTRL_REG, kSmCtrlDataInputSel);
    else if (s == 1)
        bus::Set32(m_SM_CTRL_REG, kSmCtrlDataInputSel);
    else
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::QV_SetBRAM_Mux(int m)
{
    // Both mux bits are cleared first, so switching from 2 to 0 leaves nothing behind. Only 0 and
    // 2 are accepted.
    bus::Clear32(m_MsCtrlReg_p, 0xC0000000u);
    if (m == 2)
        bus::Set32(m_MsCtrlReg_p, 0x80000000u);
    else if (m != 0)
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: false");
}

// ---------------------------------------------------------------------------------------------
// State machine

void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* p)
{
    m_DataMask = 0;
    // Packs the cycle settings into one word: 5 address cycles, a two-cycle read, 8-bit data and 3
    // wait states give 0x5 | 0x10 | 0x300 | 0x3000 = 0x3315.
    uint32_t count = (p->addr_cycles & 7u) | (p->two_cycle_read ? kSmCountTwoCmdRead : 0u);
    if (p->data_width == 8) {
        count |= 0x300;
        m_DataMask = 0xFF;
        // Distance from the first to the second page buffer, which SM_StartSetup puts into the
        // start register. It has to fit the address that Initialize chose for m_FPGA_BRAM3_p.
        m_SmBufOffset = m_FPGARevision >= 4 ? 0x4000 : 0x1000;
        // Half the page RAM in bytes; the 16-bit case below has 0x1200, the same distance in
        // words.
        m_QvBufOffset = 0x2400;
    } else if (p->data_width == 16) {
        count |= 0x400;
        m_DataMask = 0xFFFF;
        m_SmBufOffset = m_FPGARevision >= 4 ? 0x1000 : 0x800;
        m_QvBufOffset = 0x1200;
    } else {
        ExcErrorMsg(32, __LINE__, kFile, "unsupported data width");
    }
    m_DataWidth = uint8_t(p->data_width);
    count |= (p->wait_states & 7u) << 12;

    // A store to the page buffer between the write and the read-back drives other data onto the
    // bus, so that the read-back shows what the register holds.
    bus::Write32(SM_COUNT_REG, count);
    bus::Write32(m_FPGA_BRAM_p, 0);
    const uint32_t countBack = bus::Read32(SM_COUNT_REG);
    if (countBack != count) ExcErrorMsg(32, __LINE__, kFile, "SM_COUNT_REG verify fail");
    // The register takes 16 bits of length, so higher bits of page_words are dropped before the
    // read-back is compared.
    const uint32_t len = p->page_words & 0xFFFFu;
    bus::Write32(m_SM_START_ADDR_REG, len);
    bus::Write32(m_FPGA_BRAM_p, 0);
    const uint32_t lenBack = bus::Read32(m_SM_START_ADDR_REG);
    if (lenBack != len) ExcErrorMsg(32, __LINE__, kFile, "m_SM_START_ADDR_REG verify fail");
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              int(lenBack & 0xFFFF), int(countBack & 7), int((countBack >> 4) & 1),
              int((countBack >> 12) & 7));

    const uint16_t v = m_FPGAVersion;
    // Only F116, and F110 or F111 from revision 6 on, have the delay register. On other builds a
    // requested delay is logged and otherwise ignored.
    const bool busyWait =
        m_bSpeedUp && (v == 0xF116 || ((v == 0xF110 || v == 0xF111) && m_FPGARevision >= 6));
    if (busyWait) {
        // At 48 clocks per microsecond a delay of 10 is stored as 480.
        bus::Write32(m_SM_BUSYWAIT_REG, p->busy_poll_delay_us * 48u);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", int(bus::Read32(m_SM_BUSYWAIT_REG)));
    } else if (p->busy_poll_delay_us != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  int(p->busy_poll_delay_us));
    }
}

void NANDHardwareAPI::SetFPGADefaults()
{
    // Clears the cycle settings too, so SM_InitNandParameters has to run again before the state
    // machine is next started.
    bus::Write32(SM_COUNT_REG, 0);
    bus::Write32(m_SM_START_ADDR_REG, 0);
    for (HwReg r : m_SM_SWITCH_MASK_REG) bus::Write32(r, 0);
    bus::Write32(m_SM_START_ADDR_REG, 0);
    bus::Write32(m_PinRoutingReg_p, 0);
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    const HwReg regs[6] = {SM_COUNT_REG,
                           m_SM_START_ADDR_REG,
                           m_SM_SWITCH_MASK_REG[0],
                           m_SM_SWITCH_MASK_REG[1],
                           m_SM_SWITCH_MASK_REG[2],
                           m_PinRoutingReg_p};
    // Joining the registers with OR lets one test find a bit left in any of the six; the message
    // does not say which.
    uint32_t any = 0;
    for (HwReg r : regs) any |= bus::Read32(r);
    if (any != 0) ExcErrorMsg(32, __LINE__, kFile, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::SM_SetNandAddr(const uint32_t* addr, bool second)
{
    const HwReg set = m_NandAddrArea_p + (second ? kSmAddrSet2 : 0);
    // Five words are copied whatever the device's number of address cycles, so addr must have five
    // entries.
    for (uint32_t j = 0; j < 5; ++j) bus::Write32(set + 4 * j, addr[j]);
}

void NANDHardwareAPI::CopyData2BRAM(const uint8_t* src, bool second, uint32_t nBytes)
{
    bus::CopyToRam(second ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p, src, nBytes);
}

void NANDHardwareAPI::SM_StartSetup(uint32_t words, bool second)
{
    // 2112 words in the second buffer with an offset of 0x4000 give 0x20000000 | 0x40000000 |
    // 0x840 = 0x60000840.
    uint32_t start = words & 0xFFFFu;
    if (second) start |= kSmStartSecond | (m_SmBufOffset << 16);
    bus::Write32(m_SM_START_ADDR_REG, start);
    // Streaming builds take the buffer's place from this register as well, so it is written for
    // the first buffer too; otherwise an offset from an earlier call would stay.
    if (m_QVRevision > 0) bus::Write32(m_QvPageOffsetReg_p, second ? m_QvBufOffset : 0);
}

void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t words, bool second)
{
    // The start bit comes last, once length and buffer are set. The call does not wait:
    // SM_ProgData_GetResult picks up the outcome.
    SM_StartSetup(words, second);
    bus::Set32(m_SM_CTRL_REG, kSmCtrlProgram);
}

int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t words, bool second, bool interleaved)
{
    SM_StartSetup(words, second);
    bus::Set32(m_SM_CTRL_REG, interleaved ? kSmCtrlCompareInterleaved : kSmCtrlCompare);
    // Says nothing about the data, since the compare has just been started; SM_VerData_GetResult
    // gives the verdict.
    return 0;
}

uint8_t NANDHardwareAPI::SM_GetResult(uint32_t polls, const char* who, bool compare)
{
    // The low byte reaches 0 when the operation has ended well. Bit 0 still set means the polls
    // ran out, and bits 4 to 7 name sockets that timed out.
    const uint32_t status = bus::Poll32(m_SM_CTRL_REG, 0xFFu, polls) & 0xFFu;
    uint32_t result = 0;
    uint32_t compQ = 0;
    auto addCompare = [&] {
        if (!compare) return;
        compQ = bus::Read32(SM_COMP_Q_REG);
        result |= compQ;
    };
    if (status == 0) {
        addCompare();
    } else {
        if (status & kSmCtrlBusy) {
            result = 0xFF;
            dbgprintf("%s: SM timeout\n", who);
        } else if (status & 0xF0) {
            // Status 0x20 becomes 0x22: the low four bits mark the failing socket, and the high
            // four tell a timeout from a compare failure.
            result = (status >> 4) | (status & 0xF0);
            dbgprintf("%s: DUT timeout, mask 0x%X\n", who, unsigned(status >> 4));
        } else {
            result = 0xFF;
            dbgprintf("%s: unexpected failure \n", who);
        }
        // The compare result is read before the clear, which resets it, and once more afterwards;
        // both readings join the result.
        addCompare();
        // Clears the machine by hand, so a failed operation does not block the next start.
        bus::Set32(m_SM_CTRL_REG, kSmCtrlClear);
        bus::Clear32(m_SM_CTRL_REG, kSmCtrlClear);
        addCompare();
    }
    // The status part fits in eight bits, so a larger value can only come from the compare
    // register.
    if (result > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", unsigned(compQ));
        ExcErrorMsg(32, __LINE__, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return uint8_t(result);
}

uint8_t NANDHardwareAPI::SM_ProgData_GetResult()
{
    // Leaves the compare register out, because programming compares nothing; the result holds
    // timeouts and machine failures.
    return SM_GetResult(kProgResultPolls, "ProgData_GetResult", false);
}

uint8_t NANDHardwareAPI::SM_VerData_GetResult()
{
    return SM_GetResult(kVerResultPolls, "VerData_GetResult", true);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    // Changes one bit of the count register. SM_InitNandParameters rewrites that register without
    // this bit, so this call has to come after it.
    if (on)
        bus::Set32(SM_COUNT_REG, kSmCountInterleaved);
    else
        bus::Clear32(SM_COUNT_REG, kSmCountInterleaved);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input)
{
    // Hands over the data lines, the pin bits and the strobe flags. They come from
    // SM_InitNandParameters and InitPins, which both have to run first.
    bus::Write32(m_SM_SWITCH_MASK_REG[0], m_DataMask);
    bus::Write32(m_SM_SWITCH_MASK_REG[1], m_PinBits);
    bus::Write32(m_SM_SWITCH_MASK_REG[2], m_StrobeFlags);
    QV_DataInputSel(input);
    QV_SetBRAM_Mux(mux);
}

uint32_t NANDHardwareAPI::GetBitErrStatus(uint8_t (*table)[4], uint16_t mainBytes)
{
    // One byte of error count per socket: 0x00000201 means one bit in socket 0 and two in socket
    // 1. This word is returned in any case; the table is extra.
    const uint32_t r = bus::Read32(m_BitErrResultReg_p);
    if (!BitErrRecordAreaInstalled() || r == 0 || m_ErrBitsPerSector == 0 || table == nullptr) return r;
    const uint32_t active = ActiveDUTMaskGet() & 0xFu;
    uint32_t sum = 0;
    // Adds the counts of the active sockets, which is the number of bit errors that the records
    // below have to account for.
    for (uint32_t i = 0; i < 4; ++i)
        if (active & (1u << i)) sum += (r >> (8 * i)) & 0xFFu;
    if (sum == 0) return r;
    dbgprintf("dwErrBRegValue = 0x%X\n", unsigned(r));

    const uint32_t busBytes = m_DataWidth == 16 ? 2 : 1;
    uint32_t taken = 0;
    // Stops as soon as the records explain the sum, so stale records behind them are not read; 255
    // records is the upper bound.
    for (uint32_t k = 0; taken < sum && k < 255; ++k) {
        const uint32_t rec = bus::Read32(m_BitErrRecords_p + 4 * k);
        dbgprintf("ErrBRecord = 0x%X\n", unsigned(rec));
        // A record holds the position in its upper half and a four-bit count per socket below:
        // 0x02100012 is position 528 with two errors in socket 0 and one in socket 1. On a 16-bit
        // bus the position counts words and is doubled.
        const uint32_t offset = (rec >> 16) * busBytes;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t c = (rec >> (4 * i)) & 0xFu;
            if (!(active & (1u << i)) || c == 0) continue;
            // Counted before the sector is worked out, so records that are left out of the table
            // still bring the loop to its end.
            taken += c;
            uint32_t sector;
            if (m_ErrBitsSectorStructure == 0)
                sector = offset / 528;
            else if (m_ErrBitsSectorStructure == 1)
                sector = offset < mainBytes ? offset / 512 : (offset - mainBytes) / 16;
            else
                continue;
            // A record beyond the table (a position past any page of this geometry) is left out.
            if (sector >= kBitErrTableSectors) continue;
            const uint32_t sumNow = table[sector][i] + c;
            // Adds to what the table already holds and stops at 255 instead of wrapping to a small
            // count. The caller clears the table when it wants a single page.
            table[sector][i] = uint8_t(sumNow > 255 ? 255 : sumNow);
        }
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Streaming

void NANDHardwareAPI::QV_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t words, uint32_t byteAddr,
                                 bool interleaved, bool setCount, bool second)
{
    // A start on a running machine would change its registers under it, so this is refused before
    // anything is written.
    if (bus::Read32(m_SM_CTRL_REG) & kSmCtrlBusy) ExcErrorMsg(32, __LINE__, kFile, "QV_StartOp: SM is busy!");
    if (setCount) {
        // The count registers work in bytes: 1056 words on a 16-bit bus are 2112.
        const uint32_t n = m_DataWidth == 16 ? 2 * words : words;
        bus::Write32(m_MsByteCountReg_p[0], n);
        bus::Write32(m_MsByteCountReg_p[1], n);
    }
    bus::Write32(m_SM_START_ADDR_REG, (words & 0xFFFFu) | (second ? kSmStartSecond : 0u));
    // The page RAM is used as a ring of 18432 bytes: byte address 20480 becomes 2048, or 1024 as a
    // 16-bit word offset.
    uint32_t offset = byteAddr % QV_PAGE_RAM_SIZE;
    if (m_DataWidth == 16) offset /= 2;
    bus::Write32(m_QvPageOffsetReg_p, offset);
    switch (op) {
        case AlgorithmTypes::PROGRAM:
            bus::Set32(m_SM_CTRL_REG, kSmCtrlProgram);
            break;
        case AlgorithmTypes::VERIFY:
        // A blank check runs as a compare, so the expected data has to be in the page RAM as for a
        // verify.
        case AlgorithmTypes::BLANKCHECK:
            bus::Set32(m_SM_CTRL_REG, interleaved ? kSmCtrlCompareInterleaved : kSmCtrlCompare);
            break;
        // Another operation leaves the registers prepared but starts nothing.
        default:
            break;
    }
}

void NANDHardwareAPI::QV_CopyBRAMBuffer(uint8_t* dest, uint32_t nBytes, uint32_t byteAddr, bool setCount)
{
    // The RAM is read by whole words, so the length and the address both have to be multiples of
    // four.
    if (nBytes % 4 != 0) ExcErrorMsg(32, __LINE__, kFile, "assert failed: (nBytes%4)==0");
    if (byteAddr % 4 != 0) ExcErrorMsg(32, __LINE__, kFile, "assert failed: (byte_addr%4)==0");
    if (setCount) {
        bus::Write32(m_MsByteCountReg_p[0], nBytes);
        bus::Write32(m_MsByteCountReg_p[1], nBytes);
    }
    // Word by word in address order, wrapping at the end of the page RAM.
    uint32_t at = byteAddr % QV_PAGE_RAM_SIZE;
    for (uint32_t k = 0; k < nBytes;) {
        // Takes the smaller of what is left to copy and what is left of the ring. From 18000 a
        // copy of 2112 bytes takes 432 bytes to the end and then 1680 from offset 0.
        const uint32_t n = nBytes - k < QV_PAGE_RAM_SIZE - at ? nBytes - k : QV_PAGE_RAM_SIZE - at;
        bus::CopyFromRam(m_QvPageRam_p + at, dest + k, n);
        k += n;
        at = 0;
    }
}

void NANDHardwareAPI::QV_MassStorageSetBRAMAddr(uint32_t addr)
{
    char text[160];
    if (bus::Read32(m_MsCtrlReg_p) & kMsBusy) ExcErrorMsg(553, __LINE__, kFile, "SM_BUSY\n");
    // The register holds twice the address. The check below ignores bits 0 to 2 of the read-back,
    // so addr has to be a multiple of four: 2 would store 4 and raise.
    bus::Write32(m_MsPageAddrReg_p, 2 * addr);
    for (unsigned i = 0; i < 10; ++i)
        if (bus::Read32(m_MsCtrlReg_p) & kMsBusy)
            ExcErrorMsg(553, __LINE__, kFile, Fmt(text, "SM_BUSY: i=%03d\n", i));
    // Bits 0-2 of the read-back are undefined.
    for (unsigned i = 0; i < 10000; ++i)
        if ((bus::Read32(m_MsPageAddrReg_p) & ~7u) != 2 * addr)
            ExcErrorMsg(553, __LINE__, kFile, Fmt(text, "i=%03d\n", i));
}

void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    // Error bits are tested in the value that ended the poll, after the busy bit, so a timeout is
    // reported first.
    const uint32_t v = bus::Poll32(m_MsCtrlReg_p, kMsBusy, kMsIdlePolls);
    if (v & kMsBusy) ExcErrorMsg(553, __LINE__, kFile, nullptr);
    for (uint32_t e : kMsErrors)
        if (v & e) ExcErrorMsg(553, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::SD_MassStorageLoad(bool select)
{
    const uint32_t v = bus::Read32(m_MsCtrlReg_p);
    // Chooses the target buffer and starts the load in one write. An int argument picks the other
    // overload, where 1 means one page, so pass a real bool here.
    bus::Write32(m_MsCtrlReg_p, (select ? (v | kMsBuffer) : (v & ~kMsBuffer)) | kMsLoad);
}

uint32_t NANDHardwareAPI::MassStoragePagesField(int pages)
{
    // The field holds 1 to 64 pages; anything else would load a different count than asked.
    if (pages < 1 || pages > 64) ExcErrorMsg(32, __LINE__, kFile, "assert failed: pages>=1 && pages<=64");
    // 16 pages are stored as 15, which gives 0x0F000000.
    return uint32_t(pages - 1) << 24;
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages)
{
    const uint32_t v = bus::Read32(m_MsCtrlReg_p);
    // Refused while a transfer runs, because the write changes the page count and sets the load
    // bit together.
    if (v & kMsBusy) ExcErrorMsg(553, __LINE__, kFile, nullptr);
    bus::Write32(m_MsCtrlReg_p, (v & ~kMsPagesMask) | MassStoragePagesField(pages) | kMsLoad);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages)
{
    const uint32_t field = MassStoragePagesField(pages);
    // Sets the count for later loads without starting one; the other control bits are kept.
    bus::Write32(m_MsCtrlReg_p, (bus::Read32(m_MsCtrlReg_p) & ~kMsPagesMask) | field);
}

void NANDHardwareAPI::QV_MassStorageSetAddrWrapMode(int m)
{
    if (m == 0)
        bus::Clear32(m_MsCtrlReg_p, kMsWrap);
    else
        bus::Set32(m_MsCtrlReg_p, kMsWrap);
}

uint8_t NANDHardwareAPI::QV_MassStorageGetCurrentBRAMBuffer()
{
    // Reads the bit that SD_MassStorageLoad(bool) sets: 1 for the second buffer, 0 for the first.
    return (bus::Read32(m_MsCtrlReg_p) & kMsBuffer) ? 1 : 0;
}

void NANDHardwareAPI::QV_Reset()
{
    // Leaves streaming in a known state: no address wrap, switch masks and mux at 0, and 16 pages
    // per load. It does not stop a running transfer or clear the state machine.
    QV_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}
