// Platform layer: host interface registry, board detection, FPGA wait states, socket modes,
// the buffer pool, socket failure records and the error and log wrappers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../include/AlgorithmTypes.h"
#include "../include/ProgAPI.h"

class BadBlockMgr;
class PLAlgorithm;

class LM_Phapi {
public:
    // Pool geometry: 14 live blocks at most, each aligned for any object type. The size is that
    // of this build's largest set of live objects (engine, hardware layer, scheme and the inner
    // schemes of a composite scheme) with room to spare.
    static constexpr int kPoolBlocks = 14;
    static constexpr size_t kPoolAlign = alignof(std::max_align_t);
    static constexpr size_t kPoolBytes = 64 * 1024;

    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;
    static BadBlockMgr* m_BBMgr_p;
    static PLAlgorithm* m_PLAlg_p;

    static void LMRegisterAPI(FlashProgAPI* api);
    static void RegisterAPI(BadBlockMgr* mgr) { m_BBMgr_p = mgr; }
    static void Initialize();

    uint16_t ActiveDUTMaskGet();
    void SetFPGAAccessWS(int ws);
    void SetNandLegacyMode(bool on);
    void SetGangSktMode(uint16_t mask);
    void SetSingleSktMode(uint16_t n);
    uint32_t SingleSktBaseAddrGet() const { return m_single_port; }
    uint32_t GangSktBaseAddrGet() const { return m_gang_port; }

    uint16_t FPGAVerGet();
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    bool ActiveReadDUTGet(uint16_t* dut);
    uint16_t ActiveSocketMaskGet();
    bool ActiveReadSocketGet(uint16_t* socket);
    void SetGNGWSBit(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f);
    void ScopePinSet(bool on);
    uint32_t ClockMS();
    static void InitCallbackSet(void (*cb)());

    // Buffer pool (last in, first out).
    static void* AlignedBufGet(uint32_t size);
    static void AlignedBufFree(void* p);
    static int PoolLiveBlocks();
    static size_t PoolUsedBytes();

    // Socket failure records, one per DUT index 0-3.
    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t dutMask, uint64_t address);
    void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, uint64_t& address);
    void SocketFailStatusClear();

    // Raises through the host when one is registered; otherwise logs and returns.
    static void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text);

    // Debugging aids.
    static void AddMallocInfo(void* p, int line, const char* file);
    static void RemoveMallocInfo(void* p);
    static void DumpMallocInfo();

    int BoardTypeGet() const { return m_board_type; }
    int DefaultWaitStatesGet() const { return m_default_ws; }
    bool DebugToEventLog() const { return m_debug_evtlog; }

    // Register addresses as cached by Initialize.
    uint32_t CtrlRegAAddr() const { return m_ctrl_a; }
    uint32_t CtrlRegBAddr() const { return m_ctrl_b; }
    uint32_t ModeRegAddr() const { return m_mode_reg; }
    uint32_t VersionRegAddr() const { return m_version_reg; }
    uint32_t CompareRegAddr() const { return m_compare_reg; }
    uint32_t CompareMaskRegAddr() const { return m_compare_mask_reg; }

    // Back to the state of static initialisation (used when a module is started again).
    static void ResetForStart();

    struct FailRecord {
        AlgorithmTypes::DEV_OP_E op;
        uint64_t address;
    };

    int m_default_ws = 8;
    int m_board_type = 0;
    uint32_t m_ctrl_a = 0;
    uint32_t m_ctrl_b = 0;
    uint32_t m_osc_ctrl = 0;
    uint32_t m_osc_freq = 0;
    uint32_t m_mode_reg = 0;
    uint32_t m_version_reg = 0;
    uint32_t m_scope_reg = 0;
    uint32_t m_single_port = 0;
    uint32_t m_gang_port = 0;
    uint32_t m_compare_reg = 0;
    uint32_t m_compare_mask_reg = 0;
    bool m_debug_evtlog = false;
    FailRecord m_fail[4] = {{AlgorithmTypes::DEV_OP_NONE, 0},
                            {AlgorithmTypes::DEV_OP_NONE, 0},
                            {AlgorithmTypes::DEV_OP_NONE, 0},
                            {AlgorithmTypes::DEV_OP_NONE, 0}};

private:
    uint32_t m_last_clock = 0;
    uint32_t m_clock_wraps = 0;
};

extern LM_Phapi theLM_Phapi;

// Free wrappers; each initialises the layer first when needed.
uint16_t ActiveDUTMaskGet();
uint16_t ActiveSocketMaskGet();
uint32_t SingleSktBaseAddrGet();
uint32_t GangSktBaseAddrGet();
void ScopePinSet(bool on);
int SysEvtChk();
void Post2EvtLog(const char* text);
void fc_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raises through the host; does not return.
[[noreturn]] void ExcErrorMsg(uint32_t code, uint16_t line, const char* file, const char* text);

// Placement into the pool: objects built with `new (PoolTag{}) T(...)` whose constructor raises
// give their block back through the matching placement delete. An exhausted pool raises error 31
// through the host; before a host is registered there is nothing to raise through, and the
// allocation throws std::bad_alloc instead (creation during the handshake treats that as a failed
// construction).
struct PoolTag {};
void* operator new(size_t size, PoolTag);
void operator delete(void* p, PoolTag) noexcept;
