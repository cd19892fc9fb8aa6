// The standard NAND engine's building blocks on the bus: logical block to device block and die,
// die selection, row addresses, command and address phases with a different address on every
// socket, status polls through the FPGA compare, resets, taking sockets out of an operation and
// back, failure reports, and single-socket page writes.
#include <cstring>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
constexpr uint8_t kCmdRead = 0x00, kCmdProgram = 0x80, kCmdReadConfirm = 0x30, kCmdStatus = 0x70,
                  kCmdReset = 0xFF;

inline int SocketOf(uint32_t dut)
{
    return StdNand::GetSocketEnumFromWord(uint16_t(BadBlockMgr::SocketNumChange(dut + 1)));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Blocks and dies

int StdNand::BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t* dieBlock, uint32_t* die)
{
    const bool inRange = m_bb_mgr_p != nullptr && (logical < m_bb_mgr_p->NumBlocksProgGet() ||
                                                   logical < m_bb_mgr_p->NumBlocksReadGet());
    uint32_t dev[4];
    for (uint32_t i = 0; i < kSockets; ++i) {
        const uint32_t start = (phys != nullptr && !inRange) ? phys[i] : logical;
        dev[i] = start;
        dieBlock[i] = start;
        if (phys != nullptr) phys[i] = start;
        if (die != nullptr) die[i] = 0;
    }
    if (phys != nullptr && inRange) {
        m_bb_mgr_p->BlockNumTranslate(logical, dev);
        for (uint32_t i = 0; i < kSockets; ++i) phys[i] = dev[i];
    }

    // A device block that no die holds is never addressed: neither the logical block nor any
    // other stand-in may reach a socket of the job.
    const uint32_t inJob = uint32_t(ActiveMask()) | m_FrozenDutMask;
    const uint32_t dies = Dies();
    for (uint32_t i = 0; i < kSockets; ++i) {
        bool hit = false;
        for (uint32_t d = 0; d < dies && !hit; ++d) {
            const NandDieInfo di =
                m_DieInfo_p != nullptr ? m_DieInfo_p[d] : NandDieInfo{0, 0, 0, m_DevBlocks - 1, {}};
            if (di.first_block <= dev[i] && dev[i] <= di.last_block && dev[i] < m_DevBlocks) {
                hit = true;
                if (die != nullptr) die[i] = d;
                dieBlock[i] = (m_parms->flags3 & 0x1000u) ? dev[i] - di.first_block : dev[i];
            }
        }
        if (hit) continue;
        if (inJob & (1u << i))
            Raise(40, __LINE__, "Logical block %u maps to device block 0x%X on Skt%d, outside the device",
                  unsigned(logical), unsigned(dev[i]), SocketOf(i));
        dieBlock[i] = 0;  // the socket is off the bus; its address byte is never clocked
    }
    return 1;
}

bool StdNand::SwitchToDie(uint32_t die, const uint32_t* socketDie)
{
    if (Dies() < 2) return true;
    if (die >= Dies() || m_DieInfo_p == nullptr) Raise(40, __LINE__, "Die %u does not exist", unsigned(die));
    ChipEnable(true);
    uint32_t wanted = 0xFF;
    if (socketDie != nullptr) {
        wanted = 0;
        for (uint32_t i = 0; i < kSockets; ++i)
            if (socketDie[i] == die) wanted |= 1u << i;
    }
    if (!SetDutsState(wanted)) return false;
    m_pinCE = PIN_NAME_E(m_DieInfo_p[die].ce_pin);
    ChipEnable(false);
    m_parms->dev_id = uint16_t(m_DieInfo_p[die].dev_id);
    return true;
}

bool StdNand::CheckDieExist(uint32_t die, const uint32_t* socketDie)
{
    if (Dies() < 2 || socketDie == nullptr) return true;
    for (uint32_t i = 0; i < kSockets; ++i)
        if (socketDie[i] == die) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Addresses

int StdNand::AddressBytes(const uint32_t rows[4], uint32_t column, bool rowOnly, uint16_t out[6][4]) const
{
    const uint32_t cycles = AddressCycles();
    if (cycles == 0) return 0;
    const bool shortList = m_AleStyle <= 1;  // {C, R0, R1, R2}; the others {C, C, R0, R1, R2, R3}
    const int colBytes = shortList ? 1 : 2;
    int n = 0;
    for (int k = rowOnly ? colBytes : 0; k < int(cycles); ++k, ++n) {
        for (uint32_t i = 0; i < kSockets; ++i) {
            uint32_t b;
            if (k < colBytes)
                b = (column >> (8 * k)) & 0xFF;
            else
                b = (rows[i] >> (8 * (k - colBytes))) & 0xFF;
            out[n][i] = uint16_t(b);
        }
    }
    return n;
}

void StdNand::SendAddress(const uint16_t bytes[6][4], int count)
{
    for (int k = 0; k < count; ++k) AddrCycle(bytes[k]);
}

void StdNand::GenerateDevAddr(const uint32_t block[4], uint32_t page, uint32_t out[5])
{
    if (m_AleStyle > 7) return;
    uint32_t rows[4];
    for (uint32_t i = 0; i < kSockets; ++i) rows[i] = block[i] * m_PagesPerBlock + (page & 0xFFFF);
    const bool shortList = m_AleStyle <= 1;
    for (int k = 0; k < 5; ++k) {
        uint32_t w = 0;
        for (uint32_t i = 0; i < kSockets; ++i) {
            uint32_t b = 0;
            if (shortList && k >= 1 && k <= 3) b = (rows[i] >> (8 * (k - 1))) & 0xFF;
            if (!shortList && k >= 2) b = (rows[i] >> (8 * (k - 2))) & 0xFF;
            w |= b << (8 * i);
        }
        out[k] = w;
    }
}

int StdNand::BlkAddSet(uint8_t command, bool repeat, uint32_t block, const uint32_t socketBlock[4],
                       uint32_t page, int polls, bool rowOnly)
{
    const uint32_t addr = DeviceAddrCompute(block, page);
    if (BusyWait(polls, AlgorithmTypes::READ, addr, true) != 0) return 1;
    if ((m_bResetBeforeProgCmd && command == kCmdProgram) ||
        (m_bResetBeforeReadCmd && (command == kCmdRead || command == kCmdReadConfirm))) {
        ChipEnablePulse();
        Cmd(kCmdReset);
        if (BusyWait(int(m_ResetTimeout), AlgorithmTypes::READ, 0, true) != 0) return 1;
    }
    if (m_AleStyle > 7) return 0;
    uint32_t rows[4];
    for (uint32_t i = 0; i < kSockets; ++i) rows[i] = socketBlock[i] * m_PagesPerBlock + (page & 0xFFFF);
    uint16_t bytes[6][4];
    const int n = AddressBytes(rows, 0, rowOnly, bytes);
    Cmd(command);
    if (m_parms->flags1 & 0x10000u) ChipEnablePulse();
    SendAddress(bytes, n);
    if (!repeat) return 0;
    if (BusyWait(polls, AlgorithmTypes::READ, addr, true) != 0) return 1;
    Cmd(command);
    return 0;
}

int StdNand::BlkAddSet(uint8_t command, bool repeat, uint32_t logical, uint32_t page, int polls, bool rowOnly)
{
    uint32_t phys[4] = {logical, logical, logical, logical};
    uint32_t dieBlock[4];
    BlockNumTranslate(logical, phys, dieBlock, nullptr);
    return BlkAddSet(command, repeat, logical, dieBlock, page, polls, rowOnly);
}

int StdNand::ReadSetup(uint32_t block, const uint32_t dieBlock[4], uint32_t page)
{
    if (!TwoCycleRead()) return BlkAddSet(kCmdRead, true, block, dieBlock, page, int(m_read_timeout), false);
    if (BlkAddSet(kCmdRead, false, block, dieBlock, page, int(m_read_timeout), false) != 0) return 1;
    Cmd(kCmdReadConfirm);
    if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ, DeviceAddrCompute(block, page), true) != 0)
        return 1;
    Cmd(kCmdRead);
    if (m_parms->flags1 & 0x10u) Cmd(kCmdReadConfirm);
    Spin(10);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Status, resets

uint16_t StdNand::StatusPoll(int polls)
{
    if (polls <= 0) return 0;
    // Each load that reads a mismatch is followed by a short busy loop (and, when the job asks
    // for it, the status command again).
    if (!(m_parms->flags3 & 0x02u)) return bus::Poll16(m_GangPort, 10, uint32_t(polls));
    uint16_t r = 0;
    for (int i = 0; i < polls; ++i) {
        r = GangLoad();
        if (r == 0) return 0;
        Cmd(kCmdStatus);
        Spin(10);
    }
    return r;
}

int StdNand::BusyWait(int polls, DEV_OP_E op, uint32_t address, bool report)
{
    CompareValueSet(m_ReadyBit);
    CompareMaskSet(uint16_t(~m_ReadyBit));
    Cmd(kCmdStatus);
    const uint16_t r = StatusPoll(polls);
    if (r == 0 || !report) return 0;
    return MisCompare(op, uint8_t(r & 0xFF), address, 0) ? 0 : 1;
}

int StdNand::ResetDie()
{
    ChipEnablePulse();
    Cmd(kCmdReset);
    if (BusyWait(int(m_ResetTimeout), AlgorithmTypes::READ, 0, true) != 0) return 1;
    static const uint32_t kZero[4] = {0, 0, 0, 0};
    const int r = BlkAddSet(kCmdRead, true, 0, kZero, 0, int(m_read_timeout), false);
    ChipEnable(true);
    return r != 0 ? 1 : 0;
}

int StdNand::ResetDevice()
{
    int fail = 0;
    for (uint32_t d = 0; d < Dies() && fail == 0; ++d) {
        SwitchToDie(d, nullptr);
        fail |= ResetDie();
    }
    SwitchToDie(0, nullptr);
    ChipEnable(true);
    return fail;
}

// ---------------------------------------------------------------------------------------------
// Sockets in and out of an operation

bool StdNand::SetDutsState(uint32_t wanted)
{
    if (m_parms->flags2 & 0x20u) GangStore(0xFF);
    const uint32_t active = ActiveMask();
    int count = __builtin_popcount(active & 0xF);
    for (uint32_t i = 0; i < kSockets; ++i) {
        const uint32_t bit = 1u << i;
        const int sock = SocketOf(i);
        if (!(wanted & bit) && (active & bit)) {
            Host()->SocketStatusSet(SKT_IN_FREEZE_MODE, sock);
            m_FrozenDutMask |= bit;
            --count;
            if (m_bLegacyAdapter) ChipEnablePulse();
        } else if ((wanted & bit) && !(active & bit) && (m_FrozenDutMask & bit)) {
            Host()->SocketStatusSet(SKT_ENABLE, sock);
            m_FrozenDutMask &= ~bit;
            ++count;
            if (m_bLegacyAdapter) ChipEnable(false);
        }
    }
    return count > 0;
}

void StdNand::DisableAllDutsExcept(uint32_t keep, bool frozen[4])
{
    for (uint32_t i = 0; i < kSockets; ++i) {
        const int sock = SocketOf(i);
        const SKT_STATUS_E st = Host()->SocketStatusGet(sock);
        frozen[i] = false;
        if (i != keep && st == SKT_ENABLE) {
            Host()->SocketStatusSet(SKT_IN_FREEZE_MODE, sock);
            frozen[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(uint32_t keep, const bool frozen[4])
{
    for (uint32_t i = 0; i < kSockets; ++i)
        if (i != keep && frozen[i]) Host()->SocketStatusSet(SKT_ENABLE, SocketOf(i));
}

bool StdNand::MisCompare(DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data)
{
    if (mask == 0) return m_FrozenDutMask != 0;
    theLM_Phapi.SocketFailStatusSet(op, mask, address);
    const bool answer = Host()->SocketFailReport(op, mask, address, data);
    return m_FrozenDutMask != 0 ? true : answer;
}

// ---------------------------------------------------------------------------------------------
// Page writes

int StdNand::PageProgramDut(uint32_t socket, uint32_t block, const uint32_t socketBlock[4], uint32_t page,
                            const uint8_t* data, uint32_t words)
{
    bool frozen[4];
    ChipEnable(true);
    DisableAllDutsExcept(socket, frozen);
    ChipEnablePulse();
    int result;
    if (BlkAddSet(kCmdProgram, false, block, socketBlock, page, int(StatusPolls()), false) != 0) {
        result = 2;
    } else if (Host()->SysEvtChk() != 0) {
        result = 1;
    } else {
        PageProgramGang(data, words);
        Cmd(0x10);
        Spin(10);
        BusyWait(int(StatusPolls()), AlgorithmTypes::PROGRAM, DeviceAddrCompute(block, page), false);
        result = 0;
    }
    ReEnable(frozen);
    ChipEnablePulse();
    return result;
}

void StdNand::PageProgramGang(const uint8_t* data, uint32_t words)
{
    if (words > m_PageWords)
        Raise(40, __LINE__, "Page of %u words is longer than the device page", unsigned(words));
    if (m_DataWidth == 16) {
        // Bus words in the target's byte order: the first byte drives data lines 8-15.
        for (uint32_t k = 0; k < words; ++k) GangStore(uint16_t((data[2 * k] << 8) | data[2 * k + 1]));
        return;
    }
    m_NandAPI_p->DataWriteBuff8(data, words);
}

void StdNand::PerSocketWrite(uint8_t* const bufs[4], uint32_t words)
{
    if (words > m_PageWords)
        Raise(40, __LINE__, "Page of %u words is longer than the device page", unsigned(words));
    const bool wide = m_DataWidth == 16;
    for (uint32_t k = 0; k < words; ++k) {
        for (uint32_t i = 0; i < kSockets; ++i) {
            uint16_t w = 0xFFFF;  // a socket without data for the page is frozen and ignores it
            if (bufs[i] != nullptr)
                w = wide ? uint16_t((bufs[i][2 * k] << 8) | bufs[i][2 * k + 1]) : bufs[i][k];
            bus::Write16(m_DutAddrReg[i], w);
        }
        const uint16_t saved = bus::Read16(m_DutMaskReg);
        bus::Write16(m_DutMaskReg, 0xFFFF);
        GangStore(0);
        bus::Write16(m_DutMaskReg, saved);
        for (uint32_t i = 0; i < kSockets; ++i) bus::Write16(m_DutAddrReg[i], 0);
    }
}

void StdNand::BufferedWrite(const uint8_t* data, uint32_t units)
{
    if (m_DataWidth == 16) {
        uint16_t chunk[64];
        for (uint32_t k = 0; k < units;) {
            uint32_t c = 0;
            for (; c < 64 && k < units; ++c, ++k) chunk[c] = uint16_t((data[2 * k] << 8) | data[2 * k + 1]);
            m_NandAPI_p->DataWriteBuff16(chunk, c);
        }
    } else {
        m_NandAPI_p->DataWriteBuff8(data, units);
    }
}

void StdNand::SinglePortRead(uint8_t* dest, uint32_t units)
{
    if (m_DataWidth == 16) {
        for (uint32_t k = 0; k < units; ++k) {
            const uint16_t w = bus::Read16(m_SinglePort);
            dest[2 * k] = uint8_t(w >> 8);
            dest[2 * k + 1] = uint8_t(w);
        }
    } else {
        for (uint32_t k = 0; k < units; ++k) dest[k] = uint8_t(bus::Read16(m_SinglePort));
    }
}

int StdNand::GangBlankCompare(uint32_t units, uint32_t address)
{
    CompareMaskSet(m_DataCompMask);
    CompareValueSet(0xFFFF);
    for (uint32_t k = 0; k < units; ++k) {
        const uint16_t m = GangLoad();
        if (m != 0 && !MisCompare(AlgorithmTypes::BLANKCHECK, uint8_t(m & 0xFF), address + k, 0xFFFF))
            return 3;
    }
    return 0;
}

void StdNand::PageProgramSet(const uint8_t* const data[4], uint32_t words)
{
    uint8_t* bufs[4];
    for (uint32_t i = 0; i < kSockets; ++i) bufs[i] = const_cast<uint8_t*>(data[i]);
    PerSocketWrite(bufs, words);
}

// ---------------------------------------------------------------------------------------------
// Free pages

bool StdNand::SkipPageAsFree(uint32_t block, uint32_t page) const
{
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return false;
    if (block >= m_FreeTableBlocks || page >= m_PagesPerBlock) return false;
    if (m_bSkipFreePages) {
        if (m_pPageFreeStatus == nullptr) return false;
        const uint32_t bit = block * m_PagesPerBlock + page;
        return (m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1u;
    }
    return m_pBlockLastFreeSpaceBgnPage != nullptr && page >= m_pBlockLastFreeSpaceBgnPage[block];
}

int StdNand::CheckPageFree(const uint8_t* data, uint32_t block, uint32_t page, uint16_t words)
{
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || data == nullptr || m_pPageFreeStatus == nullptr)
        return 1;
    if (block >= m_FreeTableBlocks || page >= m_PagesPerBlock) return 1;
    const uint16_t bytes = uint16_t(words * (m_DataWidth / 8u));
    for (uint32_t k = 0; k < bytes; ++k)
        if (data[k] != 0xFF) return 1;
    const uint32_t bit = block * m_PagesPerBlock + page;
    m_pPageFreeStatus[bit / 8] = uint8_t(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
    return 1;
}
