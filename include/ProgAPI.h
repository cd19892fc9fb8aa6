// The host firmware's programming interface as the algorithm sees it. The host implements it;
// the algorithm only calls it. Bus and register addresses are 32-bit bus addresses.
#pragma once
#include <cstdint>

#include "AlgorithmTypes.h"

// Per-socket device record handed to the host at power-down.
class DevFactorySN {
public:
    virtual ~DevFactorySN() = default;
    uint16_t rec_type = 1;
    uint16_t socket_num = 0;
    uint32_t* len_p = nullptr;  // text capacity in bytes
    char* text_p = nullptr;     // NUL-terminated lines, each ending in '\n'
};

class ProgAPI {
public:
    virtual ~ProgAPI() = default;
    virtual void Supply1LevelSet(uint16_t level, bool settle) = 0;
    virtual void Supply2LevelSet(uint16_t level, bool settle) = 0;
    virtual void Supply3LevelSet(uint16_t level, bool settle) = 0;
    virtual uint32_t AltBaseAddrGet() = 0;
    virtual uint32_t GangSktBaseAddrGet() = 0;
    virtual uint32_t CompareRegAddrGet() = 0;
    virtual uint32_t CompareMaskRegAddrGet() = 0;
};

class FlashProgAPI : public ProgAPI {
public:
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;
    virtual int SysEvtChk() = 0;
    virtual void PinModeSet(PIN_NAME_E pin, int mode, int flag) = 0;
    virtual void TimeDelay(uint32_t count) = 0;
    virtual void SettleDelay(uint32_t count) = 0;
    virtual const char* JobStringGet(int id) = 0;
    virtual bool HostFlagGet(int flag) = 0;
    virtual uint32_t SingleSktBaseAddrGet() = 0;
    virtual void BusPinsSet(int width, PIN_NAME_E p0, PIN_NAME_E p1, PIN_NAME_E p2, PIN_NAME_E p3) = 0;
    // Returns false when no socket is left for the operation.
    virtual bool SocketFailReport(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data) = 0;
    // kind 0 erase, 1 program/verify/read, 2 protect
    virtual bool SectorEnableGet(int kind, uint32_t sector) = 0;
    virtual void SectorEnableSet(int kind, uint32_t sector, bool on) = 0;
    virtual void HWDefaultSet(int value) = 0;
    virtual void* HostBufAlloc(uint32_t size) = 0;
    virtual void HostBufFree(void* p) = 0;
    // False when the option is absent; *value is then left untouched.
    virtual bool SFValueGet(const char* name, uint32_t* value) = 0;
    virtual void Post2EvtLog(const char* text) = 0;
    virtual bool PinAvailChk(PIN_NAME_E pin) = 0;
    // Never returns: unwinds to the host's call boundary.
    [[noreturn]] virtual void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* text) = 0;
    virtual void SocketStatusSet(SKT_STATUS_E status, int socket) = 0;
    virtual AlgorithmTypes::DEV_OP_E* CurrentDevOpGet() = 0;
    virtual SKT_STATUS_E SocketStatusGet(int socket) = 0;
    virtual uint32_t WorkSpaceGet(void** p) = 0;
    // Returns the number of bytes made available at *dest; fewer than length is a failure.
    virtual uint32_t ImageBufGet(uint32_t offset, uint8_t** dest, uint32_t length) = 0;
    virtual void AccessModeSet(int mode) = 0;
    virtual uint32_t RegisterAddrGet(int id) = 0;
    virtual void BBScanDoneSet(int done) = 0;
    virtual void DUTInterfaceEnable(int on) = 0;
    virtual void SectorEnableApply() = 0;
    virtual int JobTypeGet() = 0;  // 1 = program job
    virtual void DevRecordPost(DevFactorySN* rec) = 0;
    // op 1 query (state, position out), 2 report position, 3 seek; state 1 = ready.
    virtual bool MassStorageControl(int op, uint64_t& state, uint64_t& position, uint64_t& extra) = 0;
    // String option in a host buffer that the caller frees with HostBufFree; false when absent.
    virtual bool SFStringGet(const char* name, char** value) = 0;
};
