// Platform layer: board, registers, socket modes, buffer pool, failure records, error wrappers.
#include "LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BusAccess.h"
#include "ose.h"

namespace {
// Connects the algorithm to its host and board. Once a host interface is registered, Initialize
// fetches the register addresses from it, finds the chip select that serves the FPGA and runs the
// queued callbacks. The register methods use the addresses cached in theLM_Phapi, so they need
// that step first; wrappers built on EnsureInit trigger it themselves. The buffer pool, callback
// list and allocation log are file-level state beside that object, and ResetForStart empties them
// along with it. Errors go to the host first and to the debug log afterwards.
constexpr const char* kFile = "LM_Phapi";

// Offsets in the processor's internal register block.
constexpr uint32_t kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;
constexpr uint32_t kFpgaBankBase = 0xFA400000;

void (*InitializeCallBacks[10])() = {};
int nNumInitCB = 0;

alignas(LM_Phapi::kPoolAlign) unsigned char PsHeapBuff[LM_Phapi::kPoolBytes];
// Entry n is the start of block n and entry n + 1 its end, which is also where the next block
// starts. That is why there is one entry more than there are blocks.
size_t pPsElements[LM_Phapi::kPoolBlocks + 1];  // offsets into PsHeapBuff
int pPSCurPtrNum = 0;

struct MallocInfo {
    void* p;
    int line;
    char file[101];
};
std::vector<MallocInfo> g_malloc_info;

// The upper half of the register is the base of the internal register block; the k... offsets
// above are added to it.
uint32_t McBlock() { return bus::ImmrGet() & 0xFFFF0000u; }
}  // namespace

bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
PLAlgorithm* LM_Phapi::m_PLAlg_p = nullptr;

LM_Phapi theLM_Phapi;

void LM_Phapi::ResetForStart()
{
    m_initialized = false;
    m_flashapi_p = nullptr;
    m_BBMgr_p = nullptr;
    m_PLAlg_p = nullptr;
    // Assigning a fresh object also clears the cached addresses, board type, failure records and
    // clock wrap count.
    theLM_Phapi = LM_Phapi();
    nNumInitCB = 0;
    for (auto& cb : InitializeCallBacks) cb = nullptr;
    pPSCurPtrNum = 0;
    g_malloc_info.clear();
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (api == nullptr) return;
    m_flashapi_p = api;
    // A later registration only swaps the host pointer; the cached addresses stay as the first
    // successful Initialize left them.
    if (!m_initialized) Initialize();
}

void LM_Phapi::Initialize()
{
    // Without a host there are no register addresses to fetch: stay uninitialised.
    if (m_flashapi_p == nullptr) return;
    FlashProgAPI* h = m_flashapi_p;
    LM_Phapi& me = theLM_Phapi;
    me.m_ctrl_a = h->RegisterAddrGet(6);
    me.m_ctrl_b = h->RegisterAddrGet(5);
    me.m_mode_reg = h->RegisterAddrGet(26);
    me.m_version_reg = h->RegisterAddrGet(12);
    me.m_scope_reg = (me.m_ctrl_a & 0xFFFF0000u) | 0x000Cu;
    me.m_single_port = h->SingleSktBaseAddrGet();
    me.m_gang_port = h->GangSktBaseAddrGet();
    me.m_compare_reg = h->CompareRegAddrGet();
    me.m_compare_mask_reg = h->CompareMaskRegAddrGet();
    me.m_osc_ctrl = h->RegisterAddrGet(8);
    me.m_osc_freq = h->RegisterAddrGet(21);

    const uint32_t mc = McBlock();
    // The bank whose base register matches 0xFA4 in its top 12 bits serves the FPGA: bank 3 means
    // board type 1, bank 0 type 2. The default wait states come from bits 4 to 7 of the matching
    // option register, so a low byte of 0x80 gives 8.
    if ((bus::Read32(mc + kBR3) & 0xFFF00000u) == kFpgaBankBase) {
        me.m_board_type = 1;
        me.m_default_ws = int((bus::Read32(mc + kOR3) >> 4) & 0xF);
    } else if ((bus::Read32(mc + kBR0) & 0xFFF00000u) == kFpgaBankBase) {
        me.m_board_type = 2;
        me.m_default_ws = int((bus::Read32(mc + kOR0) >> 4) & 0xF);
    } else {
        me.m_board_type = 0;
        // If the host call returns, m_initialized is still false: no callback runs, and the next
        // EnsureInit tries again.
        ExceptionThrow(37, __LINE__, kFile, "unable to determine Controller Board type");
        return;
    }

    uint32_t v = 0;
    if (h->SFValueGet("Debug Messages in Eventlog", &v)) me.m_debug_evtlog = v != 0;
    me.SocketFailStatusClear();
    // Set before the callbacks run, because a callback that uses one of the free wrappers would
    // otherwise enter Initialize again.
    m_initialized = true;
    for (int i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        if (InitializeCallBacks[i] != nullptr) InitializeCallBacks[i]();
    }
}

// Callbacks run in the order they were added, and only from within Initialize, so they must be
// registered before it succeeds.
void LM_Phapi::InitCallbackSet(void (*cb)())
{
    if (nNumInitCB >= 10) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = cb;
}

uint16_t LM_Phapi::ActiveDUTMaskGet() { return uint16_t((bus::Read16(m_ctrl_a) >> 12) & 0xF); }

void LM_Phapi::SetFPGAAccessWS(int ws)
{
    if (m_board_type == 0) {
        ExceptionThrow(37, __LINE__, kFile, "unknown Controller Board type");
        return;
    }
    // -1 restores the wait states that Initialize read from the board.
    if (ws == -1) ws = m_default_ws;
    if (ws < 0 || ws > 15) {
        ExceptionThrow(39, __LINE__, kFile, nullptr);
        return;
    }
    const uint32_t mc = McBlock();
    const uint32_t orAddr = mc + (m_board_type == 1 ? kOR3 : kOR0);
    // Replaces only the four wait-state bits: ws = 5 writes 0x50 into the low byte's upper half
    // and leaves the other bits alone.
    bus::Write32(orAddr, (bus::Read32(orAddr) & ~0xF0u) | (uint32_t(ws) << 4));
    if (m_board_type == 1 && (bus::Read32(mc + kOR3) & 0x8000u)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        bus::Write32(mc + kOR3, bus::Read32(mc + kOR3) & ~0x8000u);
    }
}

void LM_Phapi::SetNandLegacyMode(bool on)
{
    if (on)
        bus::Set16(m_mode_reg, 0x0010);
    else
        bus::Clear16(m_mode_reg, 0x0010);
}

void LM_Phapi::SetGangSktMode(uint16_t mask)
{
    if (mask >= 16) {
        ExceptionThrow(39, __LINE__, kFile, nullptr);
        return;
    }
    // Bit 0x0200 of control register B separates the modes: clear for gang, set for single socket.
    // The DUT mask then goes into bits 12 to 15 of register A, so mask 0x5 becomes 0x5000.
    bus::Clear16(m_ctrl_b, 0x0200);
    bus::Write16(m_ctrl_a, uint16_t((bus::Read16(m_ctrl_a) & 0x0FFF) | (mask << 12)));
}

void LM_Phapi::SetSingleSktMode(uint16_t n)
{
    if (n > 4) {
        ExceptionThrow(39, __LINE__, kFile, nullptr);
        return;
    }
    bus::Set16(m_ctrl_b, 0x0200);
    // 0x0CFF drops the old DUT mask (bits 12 to 15) and read selection (bits 8 and 9). For n = 3
    // the new bits are 0x0200 for the read selection and 0x4000 for the mask. n = 0 leaves no DUT
    // active.
    uint16_t a = uint16_t(bus::Read16(m_ctrl_a) & 0x0CFF);
    if (n >= 1) a = uint16_t(a | ((n - 1) << 8) | (1u << (12 + (n - 1))));
    bus::Write16(m_ctrl_a, a);
}

uint16_t LM_Phapi::FPGAVerGet() { return uint16_t(bus::Read32(m_version_reg) & 0xFFFF); }

void LM_Phapi::EnableHWByteSwap(bool on)
{
    if (on)
        bus::Set16(m_ctrl_a, 0x0800);
    else
        bus::Clear16(m_ctrl_a, 0x0800);
}

void LM_Phapi::EnableAddressShift(bool on)
{
    // The meaning of mode bit 0x0002 depends on the byte-swap bit, so set the swap first: a later
    // EnableHWByteSwap does not adjust this bit.
    const bool swap = (bus::Read16(m_ctrl_a) & 0x0800) != 0;
    if (on == swap)
        bus::Set16(m_mode_reg, 0x0002);
    else
        bus::Clear16(m_mode_reg, 0x0002);
}

void LM_Phapi::Set32BitAddressShift(int mode)
{
    // Both shift bits are cleared first, so modes 0 and 1 exclude each other and any other value
    // leaves both off.
    bus::Clear16(m_mode_reg, 0x0402);
    if (mode == 1) bus::Set16(m_mode_reg, 0x0400);
    if (mode == 0) bus::Set16(m_mode_reg, 0x0002);
}

bool LM_Phapi::ActiveReadDUTGet(uint16_t* dut)
{
    if (dut != nullptr) *dut = uint16_t(((bus::Read16(m_ctrl_a) >> 8) & 0x3) + 1);
    return (bus::Read16(m_ctrl_b) & 0x0200) != 0;
}

uint16_t LM_Phapi::ActiveSocketMaskGet()
{
    const uint16_t m = ActiveDUTMaskGet();
    uint16_t r = 0;
    // Sockets count in the opposite direction to DUTs: DUT bit 0 becomes socket bit 3, so mask 0x1
    // gives 0x8 and 0x3 gives 0xC.
    for (int i = 0; i < 4; ++i)
        if (m & (1u << i)) r = uint16_t(r | (1u << (3 - i)));
    return r;
}

bool LM_Phapi::ActiveReadSocketGet(uint16_t* socket)
{
    // Mirrored like the mask: selection 0 is socket 4 and selection 3 is socket 1. The number is
    // filled in even in gang mode; the return value tells whether single-socket mode is on.
    if (socket != nullptr) *socket = uint16_t(4 - ((bus::Read16(m_ctrl_a) >> 8) & 0x3));
    return (bus::Read16(m_ctrl_b) & 0x0200) != 0;
}

void LM_Phapi::SetGNGWSBit(bool on)
{
    if (on)
        bus::Set16(m_ctrl_b, 0x0080);
    else
        bus::Clear16(m_ctrl_b, 0x0080);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f)
{
    if (on) {
        // The frequency is written before bit 0x1000 is set in register B; switching off runs in
        // the reverse order, clearing that bit first.
        bus::Clear32(m_osc_ctrl, 0x80000000u);
        bus::Write32(m_osc_freq, (bus::Read32(m_osc_freq) & ~0x00FF0000u) | ((uint32_t(f) & 0xFF) << 16));
        bus::Set16(m_ctrl_b, 0x1000);
    } else {
        bus::Clear16(m_ctrl_b, 0x1000);
        bus::Set32(m_osc_ctrl, 0x80000000u);
    }
}

void LM_Phapi::ScopePinSet(bool on)
{
    if (on)
        bus::Set16(m_scope_reg, 0x0080);
    else
        bus::Clear16(m_scope_reg, 0x0080);
}

uint32_t LM_Phapi::ClockMS()
{
    const uint32_t c = ose_clock();
    // A reading below the previous one counts as one wrap, so this must be called at least once
    // per wrap period or time is lost. Each wrap adds 4294967 ms, which is 2^32 / 1000 rounded
    // down.
    if (c < m_last_clock) ++m_clock_wraps;
    m_last_clock = c;
    return m_clock_wraps * 4294967u + c / (kOseClocksPerSec / 1000u);
}

// ---- buffer pool ----

void* LM_Phapi::AlignedBufGet(uint32_t size)
{
    if (pPSCurPtrNum == 0) pPsElements[0] = 0;
    if (pPSCurPtrNum >= kPoolBlocks) {
        ExceptionThrow(31, __LINE__, kFile, "too many elements allocated");
        return nullptr;
    }
    // An empty request still takes one aligned unit, so each live block has its own address.
    if (size == 0) size = 1;
    const size_t start = pPsElements[pPSCurPtrNum];
    // Rounds up to whole alignment units, which keeps the next start aligned: with an alignment of
    // 16, a request of 20 bytes takes 32.
    const size_t end = start + (size_t(size) + kPoolAlign - 1) / kPoolAlign * kPoolAlign;
    if (end > sizeof PsHeapBuff) {
        char text[64];
        std::snprintf(text, sizeof text, "unable to alloc %d bytes", int(size));
        ExceptionThrow(31, __LINE__, kFile, text);
        return nullptr;
    }
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = end;
    return PsHeapBuff + start;
}

// The pointer is ignored and the newest block is released, so blocks must be freed in exactly the
// reverse order of allocation.
void LM_Phapi::AlignedBufFree(void*)
{
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

int LM_Phapi::PoolLiveBlocks() { return pPSCurPtrNum; }
size_t LM_Phapi::PoolUsedBytes() { return pPSCurPtrNum == 0 ? 0 : pPsElements[pPSCurPtrNum]; }

void* operator new(size_t size, PoolTag)
{
    void* p = LM_Phapi::AlignedBufGet(uint32_t(size));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void operator delete(void* p, PoolTag) noexcept { LM_Phapi::AlignedBufFree(p); }

// ---- failure records ----

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint64_t address)
{
    // Bit i selects record i, so mask 0x5 writes DUTs 0 and 2. An earlier record for the same DUT
    // is overwritten.
    for (int i = 0; i < 4; ++i)
        if (dutMask & (1u << i)) m_fail[i] = {op, address};
}

void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, uint64_t& address)
{
    if (dut < 0) ExcErrorMsg(32, __LINE__, kFile, "assert failed: nDUT>=0");
    if (dut > 3) ExcErrorMsg(32, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
    op = m_fail[dut].op;
    address = m_fail[dut].address;
}

void LM_Phapi::SocketFailStatusClear()
{
    for (auto& f : m_fail) f = {AlgorithmTypes::DEV_OP_NONE, 0};
}

// ---- errors and logging ----

void LM_Phapi::ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text)
{
    // The log lines below are reached only when no host is registered or its call returns.
    if (m_flashapi_p != nullptr) m_flashapi_p->ExceptionThrow(code, line, file, text);
    if (text != nullptr)
        dbgprintf("Error at %s line %d: %s\n", file, int(line), text);
    else
        dbgprintf("Error at %s line %d\n", file, int(line));
}

void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* text)
{
    if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
    if (LM_Phapi::m_flashapi_p != nullptr) LM_Phapi::m_flashapi_p->ExceptionThrow(code, line, file, text);
    // No host to unwind to: there is no caller left that could handle the fault.
    dbgprintf("Error at %s line %d: %s\n", file, int(line), text ? text : "");
    // Keeps the noreturn promise even when the host call comes back.
    std::abort();
}

namespace {
// While initialisation has not succeeded, each call tries again; on failure the value wrappers
// return 0 without touching a register.
bool EnsureInit()
{
    if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
    return LM_Phapi::m_initialized;
}
}  // namespace

uint16_t ActiveDUTMaskGet() { return EnsureInit() ? theLM_Phapi.ActiveDUTMaskGet() : 0; }
uint16_t ActiveSocketMaskGet() { return EnsureInit() ? theLM_Phapi.ActiveSocketMaskGet() : 0; }
uint32_t SingleSktBaseAddrGet() { return EnsureInit() ? theLM_Phapi.SingleSktBaseAddrGet() : 0; }
uint32_t GangSktBaseAddrGet() { return EnsureInit() ? theLM_Phapi.GangSktBaseAddrGet() : 0; }
void ScopePinSet(bool on)
{
    if (EnsureInit()) theLM_Phapi.ScopePinSet(on);
}
int SysEvtChk() { return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0; }

void Post2EvtLog(const char* text)
{
    if (text == nullptr || LM_Phapi::m_flashapi_p == nullptr) return;
    // Works on a copy, so the pieces do not depend on the caller's buffer once host calls begin.
    const std::string copy(text);
    size_t pos = 0;
    while (pos < copy.size()) {
        // A piece ends at the next line break; a run of CR and LF counts as one break.
        size_t brk = copy.find_first_of("\r\n", pos);
        const size_t end = brk == std::string::npos ? copy.size() : brk;
        for (size_t p = pos; p < end;) {
            // Long lines are posted in pieces of at most 85 characters: 200 characters become 85,
            // 85 and 30. Line breaks themselves are never posted, nor are empty lines.
            const size_t n = std::min<size_t>(85, end - p);
            LM_Phapi::m_flashapi_p->Post2EvtLog(copy.substr(p, n).c_str());
            p += n;
        }
        if (brk == std::string::npos) break;
        pos = copy.find_first_not_of("\r\n", brk);
        if (pos == std::string::npos) break;
    }
}

void fc_printf(const char* format, ...)
{
    static char buf[1000];
    va_list ap;
    va_start(ap, format);
    // Text beyond 999 characters is cut off; the last byte holds the terminator.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (LM_Phapi::m_initialized && theLM_Phapi.DebugToEventLog())
        Post2EvtLog(buf);
    else
        dbgprintf("%s", buf);
}

void LM_Phapi::AddMallocInfo(void* p, int line, const char* file)
{
    MallocInfo mi{p, line, {}};
    // File names are cut to 100 characters. A null name leaves the zeroed, empty string.
    if (file != nullptr) std::snprintf(mi.file, sizeof mi.file, "%s", file);
    g_malloc_info.push_back(mi);
}

void LM_Phapi::RemoveMallocInfo(void* p)
{
    for (auto it = g_malloc_info.begin(); it != g_malloc_info.end(); ++it) {
        // Removes only the first match, so a pointer recorded twice needs two calls.
        if (it->p == p) {
            g_malloc_info.erase(it);
            return;
        }
    }
    dbgprintf("DynPtrArray::Remove: element not in list\n");
}

void LM_Phapi::DumpMallocInfo()
{
    dbgprintf("DumpMallocInfo:\n");
    for (const auto& mi : g_malloc_info)
        dbgprintf("MALLOC: p=0x%X, %s line %d\n", unsigned(reinterpret_cast<uintptr_t>(mi.p)), mi.file, mi.line);
}
