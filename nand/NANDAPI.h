// NAND hardware layer: the engine's only door to the programmer's FPGA. It learns the register
// addresses from the host, identifies the FPGA build and what it can do, self-tests the
// state-machine registers and block RAM, and offers the pin, latch, address, data and compare
// primitives from which the engine builds every NAND bus sequence in the standard mode. On the
// accelerated and streaming builds it also drives the program-and-verify state machine (page
// buffers, address sets, page starts, results, bit-error records) and the streaming path (the
// mass-storage interface filling the page RAM, byte counts).
//
// Register "pointers" are 32-bit bus addresses reached only through the register-access layer
// (frame/BusAccess.h). The object lives in the platform layer's buffer pool (CreateObj/DeleteObj).
#pragma once
#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "include/ProgAPI.h"

// Bus address of a volatile FPGA or board word.
using HwReg = uint32_t;

// Geometry and timing of the state machine, filled by the engine (nand/stdnand.h).
struct NAND_API_PARMS;

class NANDHardwareAPI {
public:
    static constexpr uint32_t QV_PAGE_RAM_SIZE = 0x4800;

    // Builds the object in a block of the buffer pool; null when the pool has no block for it.
    static NANDHardwareAPI* CreateObj();
    // Runs the destructor (which restores the FPGA defaults), then gives the pool block back.
    void DeleteObj();
    // May raise through the host (restoring the defaults touches the FPGA).
    virtual ~NANDHardwareAPI() noexcept(false);

    // 0 on success, 1 when api is null (nothing else is done).
    int Initialize(FlashProgAPI* api, bool legacy);

    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_FPGARevision >= 5; }
    bool IsQVSupported() const { return m_QVRevision >= 2 || m_FPGAVersion == 0xF117; }
    // The FPGA keeps per-word bit-error records of its compares (0xF116 and 0xF117 builds).
    bool BitErrRecordAreaInstalled() const { return m_BitErrRecords_p != 0; }

    // ---- pins ----
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void InitPins(PIN_NAME_E ce, PIN_NAME_E oe, PIN_NAME_E we, PIN_NAME_E ale, PIN_NAME_E cle);
    void SetCLE(bool on);
    void SetALE(bool on);
    void SetDataPins(uint16_t value, bool drive);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t dutMask);
    void ExtPinEnable(bool on);

    // ---- bus cycles ----
    // One address cycle in which DUT i receives the low byte of addr[i].
    void AddrWriteSet(const uint16_t addr[4]);
    void DataWriteBuff8(const uint8_t* buf, uint32_t n);
    void DataWriteBuff16(const uint16_t* buf, uint32_t n);

    // ---- compare: read cycles checked by the FPGA; results are per-socket masks ----
    uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t n);
    // Also counts bit errors per socket; returns the sockets over the budget and, for each of
    // them, out[i] = index of the word where the budget was passed | (count << 24).
    uint16_t DataCompareBuff8(const uint8_t* buf, uint32_t n, int budget, uint32_t* out);
    uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t n);
    uint16_t DataCompareBuff16(const uint16_t* buf, uint32_t n, int budget, uint32_t* out);

    void RestoreHWDefaults();
    [[noreturn]] void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text);

    // Self-tests of the state-machine builds (run by Initialize).
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // ---- program-and-verify state machine (accelerated and streaming builds) ----
    // Sets the machine's geometry (bus width, address cycles, read form, wait states, page
    // length, busy-poll delay) and the two buffer offsets.
    void SM_InitNandParameters(NAND_API_PARMS* p);
    // Every state-machine register to 0, checked.
    void SetFPGADefaults();
    // Resets the machine and checks that it is idle with cleared results.
    void SM_Clear();
    // Five address-cycle words (byte i = socket i) into the first or second address set.
    void SM_SetNandAddr(const uint32_t* addr, bool second);
    // nBytes, rounded up to whole 32-bit words, into the first or second page buffer.
    void CopyData2BRAM(const uint8_t* src, bool second, uint32_t nBytes);
    // Starts a page program / compare of `words` bus words from the page buffer.
    void SM_DataWriteBuff8(uint32_t words, bool second);
    int SM_DataCompareBuff8(uint32_t words, bool second, bool interleaved);
    // Waits for the machine: 0 pass, else bit i = socket i failed, bits 4-7 = socket time-outs,
    // 0xFF = the machine itself failed. The compare form adds the sockets that differed.
    uint8_t SM_ProgData_GetResult();
    uint8_t SM_VerData_GetResult();
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    // Rows of the per-sector, per-socket bit-error table GetBitErrStatus fills.
    static constexpr uint32_t kBitErrTableSectors = 16;
    // Adds the bit-error records of the last compare into table[sector][socket] (a table of
    // kBitErrTableSectors rows; records beyond it are left out, sums saturate at 255); returns
    // the bit-error result register.
    uint32_t GetBitErrStatus(uint8_t (*table)[4], uint16_t mainBytes);

    // ---- streaming (Quorvex builds) ----
    void QV_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t words, uint32_t byteAddr, bool interleaved,
                    bool setCount, bool second);
    // nBytes from the page RAM window from byteAddr on (wrapping), 32 bits at a time.
    void QV_CopyBRAMBuffer(uint8_t* dest, uint32_t nBytes, uint32_t byteAddr, bool setCount);
    void QV_MassStorageSetBRAMAddr(uint32_t addr);
    void SD_MassStorageWaitDone();
    void SD_MassStorageLoad(bool select);
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageSetNumPages(int pages);
    void QV_SetBRAM_Mux(int m);
    void QV_MassStorageSetAddrWrapMode(int m);
    uint8_t QV_MassStorageGetCurrentBRAMBuffer();
    void QV_DataInputSel(int s);
    // Wrap mode off, switch masks reset, 16 pages per load.
    void QV_Reset();

    // ---- registers (bus addresses), in the order the system keeps them ----
    HwReg m_SingleSktPort_p = 0;   // u16: data port of the socket selected for reading
    HwReg m_GangSktPort_p = 0;     // u16: gang data port
    HwReg m_CompareReg_p = 0;      // u16: compare value
    HwReg m_PinCtrlReg_p = 0;      // u32, id 4: chip enables (bits 0-3), CLE, ALE, bit 6
    HwReg m_DutAddrReg_p[4] = {};  // u16, ids 0-3: per-socket address byte
    HwReg m_DutReadReg_p[4] = {};  // u16, ids 13-16: last value read from each socket
    HwReg m_DutMaskReg_p = 0;      // u16, id 7: 0xFFFF = per-socket bytes in a cycle
    HwReg m_ModeReg_p = 0;         // u16, id 26
    HwReg m_Reg21_p = 0;           // u16, id 21
    HwReg m_Reg8_p = 0;            // u32, id 8
    HwReg m_Reg9_p = 0;            // u16, id 9
    HwReg m_Reg5_p = 0;            // u16, id 5 (control B)
    HwReg m_ExtPinReg_p = 0;       // u32, state-machine block + 0xA8

    // State-machine block (B = id 4's address with its low 16 bits cleared) and board addresses.
    HwReg m_SM_BLOCK = 0;
    HwReg m_SM_CTRL_REG = 0;             // B + 0x80
    HwReg SM_COUNT_REG = 0;              // B + 0x84
    HwReg m_SM_START_ADDR_REG = 0;       // B + 0x88
    HwReg SM_COMP_Q_REG = 0;             // B + 0x8C
    HwReg m_SM_SWITCH_MASK_REG[3] = {};  // B + 0x90, 0x94, 0x98: data mask, strobe pins, strobe flags
    HwReg m_PinRoutingReg_p = 0;         // B + 0xA0
    HwReg m_BitErrResultReg_p = 0;       // B + 0xA4
    HwReg m_SM_BUSYWAIT_REG = 0;         // B + 0xAC
    HwReg m_QvPageOffsetReg_p = 0;       // B + 0xB0
    HwReg m_MsPageAddrReg_p = 0;         // B + 0x250
    HwReg m_FPGA_BRAM_p = 0;             // first page buffer
    HwReg m_NandAddrArea_p = 0;          // B + 0x12000
    HwReg m_FPGA_BRAM3_p = 0;            // second page buffer
    HwReg m_BitErrRecords_p = 0;         // B + 0x16000 on 0xF116/0xF117, else 0
    HwReg m_MsCtrlReg_p = 0;             // mass-storage control
    HwReg m_MsByteCountReg_p[2] = {};
    HwReg m_QvPageRam_p = 0;       // streaming page RAM window
    HwReg m_TickCounter_p = 0;     // free-running 16-bit counter
    HwReg m_MsSpareReg_p[6] = {};  // further mass-storage addresses nothing uses

    uint32_t m_QvBufOffset = 0;
    uint32_t m_DataMask = 0;
    uint32_t m_PinBits = 0;
    uint32_t m_StrobeFlags = 0;
    uint32_t m_AleBit = 0;
    uint32_t m_CleBit = 0;
    uint32_t m_SmBufOffset = 0;
    FlashProgAPI* m_api_p = nullptr;
    PIN_NAME_E m_pinCE = PIN_CE;
    PIN_NAME_E m_pinOE = PIN_OE;
    PIN_NAME_E m_pinWE = PIN_WE;
    PIN_NAME_E m_pinALE = PIN_ALE;
    PIN_NAME_E m_pinCLE = PIN_CLE;
    uint16_t m_FPGAVersion = 12;
    uint8_t m_FPGARevision = 0;
    uint8_t m_QVRevision = 0;
    uint8_t m_DataWidth = 8;
    bool m_bLegacy = false;
    bool m_bSpeedUp = false;
    uint8_t m_ErrBitsPerSector = 0;
    uint8_t m_ErrBitsSectorStructure = 0;

protected:
    NANDHardwareAPI() = default;

private:
    template <class T, class Fetch>
    uint16_t CompareCounting(const T* buf, uint32_t n, int budget, uint32_t* out, Fetch fetch);
    uint8_t SM_GetResult(uint32_t polls, const char* who, bool compare);
    void SM_StartSetup(uint32_t words, bool second);
    uint32_t MassStoragePagesField(int pages);
};

// ADX pin -> its bit in the pin-control register: 1 << (pin - 160) for ADX0-ADX31, else 0.
uint32_t GetAdxRegValue(PIN_NAME_E pin);
