// The standard NAND engine's power-up (supplies, pins, reset, the safety ID loop, the factory
// bad-block scan handed to the scheme), identification and power-down (re-scan, switch-off).
#include <cstring>
#include <string>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
constexpr uint8_t kCmdReadId = 0x90;
constexpr PIN_NAME_E kPin12 = PIN_12;
constexpr PIN_NAME_E kPin179 = PIN_179;

bool Pin179Left(uint32_t adapter)
{
    return adapter == 531 || adapter == 294;
}

// "1, " for socket index 3 ... "4, " for socket index 0: host socket numbers.
std::string SocketList(uint32_t mask)
{
    std::string s;
    for (int i = 3; i >= 0; --i)
        if (mask & (1u << i)) s += std::to_string(4 - i) + ", ";
    return s;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Power-up

void StdNand::PowerUp()
{
    dbgprintf("StdNand::PowerUp\n");
    SetUpPrePowerUp();
    if (m_parms->flags3 & 0x80000000u) {
        m_api->Supply3LevelSet(m_parms->supply3, false);
        m_api->Supply1LevelSet(m_parms->supply1, false);
    } else {
        m_api->Supply1LevelSet(m_parms->supply1, false);
        m_api->Supply3LevelSet(m_parms->supply3, false);
    }
    m_api->Supply2LevelSet(m_parms->supply2, true);
    (void)SetUpPostPowerUp();
    m_QvStreamPos = ~uint64_t(0);
}

void StdNand::SetUpPrePowerUp()
{
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_FrozenDutMask = 0;
    m_FirstCallFlags = 0xFF;
    m_ChipECCState = 0xF0;
    for (auto& e : m_ErrBitsLeftInBlock) e = 0xFFFFFFFFu;
    if (m_PrimaryBadBlockInfo_p != nullptr) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SecondaryBadBlockInfo_p != nullptr) std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    HardwareSetUp();
    if (Host()->PinAvailChk(m_pinSE)) Host()->PinLevelSet(m_pinSE, PIN_LOW, 0, 0);
    Host()->PinLevelSet(kPin12, PIN_LOW, 0, 0);
    if (!Pin179Left(m_parms->adapter)) Host()->PinLevelSet(kPin179, PIN_LOW, 0, 0);
    ChipEnable(true);
}

void StdNand::InitAPIParams(NAND_API_PARMS* p)
{
    *p = NAND_API_PARMS{};
    if (m_AleStyle > 7) ExcErrorMsg(552, __LINE__, kFile, "m_AleStyle invalid");
    p->page_words = m_MainAreaSize + m_SpareAreaSize;
    p->addr_cycles = AddressCycles();
    p->data_width = m_DataWidth;
    p->wait_states = m_WaitStates;
    p->two_cycle_read = TwoCycleRead() ? 1 : 0;
    p->busy_poll_delay_us = m_uSdelayBusyPoll;
}

int StdNand::SetUpPostPowerUp()
{
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    Spin(10000);
    SwitchToDie(0, nullptr);
    Host()->PinLevelSet(kPin12, PIN_HIGH, 0, 0);
    if (!Pin179Left(m_parms->adapter)) Host()->PinLevelSet(kPin179, PIN_LOW, 0, 0);
    ChipEnable(true);
    Host()->DUTInterfaceEnable(1);
    delay(10);
    if (ResetDevice() != 0) ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling ResetDie");
    if (!m_bSafetyIDCheckClosed) (void)IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling BadBlockMemUpdate");

    for (uint32_t i = 0; i < kSockets; ++i) {
        m_MarkBadCount[i] = 0;
        m_MarkBadList[i] = nullptr;
    }
    m_MarkBadPages = 0;
    m_MarkBadResult =
        m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList, m_MarkPage_p, &m_MarkBadPages);
    if (m_MarkBadResult != 2) {
        if (m_FirstScanInfo_p != nullptr) ExcErrorMsg(553, __LINE__, kFile, "Memory Leak Detected");
        m_FirstScanInfo_p = new uint8_t[m_DevBlocks];
        std::memcpy(m_FirstScanInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    m_bb_mgr_p->NewDevicesNotify();
    for (uint32_t b = 0; b < m_DevBlocks; ++b) {
        if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
        if (m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0)
            ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        ExcErrorMsg(553, __LINE__, kFile, "unexpected number or position of bad blocks see eventlog");
    if (ResetDevice() != 0) ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling ResetDie");
    return PreProgVeriBlocksFlagRestore();
}

// ---------------------------------------------------------------------------------------------
// Identification

void StdNand::IdSequence()
{
    const int times = (m_parms->flags3 & 0x02u) ? 2 : 1;
    static const uint16_t kZero[4] = {0, 0, 0, 0};
    for (int t = 0; t < times; ++t) {
        Cmd(kCmdReadId);
        AddrCycle(kZero);
    }
}

int StdNand::IDCheck()
{
    dbgprintf("StdNand::IDCheck()\n");
    SwitchToDie(0, nullptr);
    bool ok = true;
    static const uint16_t kZero[4] = {0, 0, 0, 0};
    for (uint32_t d = 0; d < Dies() && ok; ++d) {
        SwitchToDie(d, nullptr);
        ChipEnable(false);
        if (m_parms->flags3 & 0x02u) {
            Cmd(kCmdReadId);
            AddrCycle(kZero);
            CompareValueSet(m_parms->man_id);
        }
        Cmd(kCmdReadId);
        AddrCycle(kZero);
        CompareValueSet(m_parms->man_id);
        CompareMaskSet(m_DataCompMask);
        uint16_t r = GangLoad();
        if (r != 0 && !MisCompare(AlgorithmTypes::IDCHECK, uint8_t(r & 0xFF), 0, m_parms->man_id)) ok = false;
        if (!ok) break;
        CompareValueSet(m_parms->dev_id);
        r = GangLoad();
        if (r != 0 && !MisCompare(AlgorithmTypes::IDCHECK, uint8_t(r & 0xFF), 0, m_parms->dev_id)) return 0;
        for (uint32_t j = 0; j < m_ExtraIdCount; ++j) {
            CompareValueSet(m_ExtraId[j]);
            r = GangLoad();
            if (r != 0 && !MisCompare(AlgorithmTypes::IDCHECK, uint8_t(r & 0xFF), 0xED00 + j, m_ExtraId[j]))
                return 0;
        }
    }
    if (ResetDevice() != 0) ok = false;
    return ok ? 1 : 0;
}

int StdNand::IDCheckLoop(int rounds)
{
    FmtEvt("StdNand::IDCheckLoop: count = %d", rounds);
    SwitchToDie(0, nullptr);
    CompareMaskSet(m_DataCompMask);
    bool ok = true;
    for (uint32_t d = 0; d < Dies() && ok; ++d) {
        SwitchToDie(d, nullptr);
        for (int r = 0; r < rounds; ++r) {
            ChipEnable(false);
            IdSequence();
            m_NandAPI_p->SetDataPins((r % 2 == 0) ? 0xFFFF : 0x0000, true);
            CompareValueSet(m_parms->man_id);
            uint16_t m = GangLoad();
            uint16_t expected = m_parms->man_id;
            if (m == 0) {
                expected = m_parms->dev_id;
                CompareValueSet(expected);
                m = GangLoad();
            }
            if (m != 0) {
                if (!MisCompare(AlgorithmTypes::IDCHECK, uint8_t(m & 0xFF), 0, expected)) ok = false;
                ::Post2EvtLog(("StdNand::IDCheckLoop(): failed on socket(s): " + SocketList(m)).c_str());
            }
            if ((m_parms->flags2 & 0x02u) && ResetDie() != 0) ok = false;
            if (!ok) break;
            ChipEnable(true);
        }
    }
    ChipEnable(true);
    if (ResetDevice() != 0) ok = false;
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Power-down

void StdNand::PowerDown()
{
    dbgprintf("StdNand::PowerDown()\n");
    uint32_t mismatch = 0;
    SwitchToDie(0, nullptr);
    (void)ResetDevice();
    if (m_bCheckBBMarkInDataFile && Host()->SysEvtChk() == 0 &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        if (m_MarkBadResult == 1 || (m_MarkBadResult != 2 && m_bReadRan))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_bReadRan = false;
        const uint32_t active = ActiveMask();
        for (uint32_t b = 0; b < m_DevBlocks; ++b) {
            const uint32_t d = (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active;
            if (d == 0) continue;
            FmtEvt("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", int(b),
                   unsigned(m_PrimaryBadBlockInfo_p[b]), unsigned(m_SecondaryBadBlockInfo_p[b]));
            mismatch |= d;
        }
    }
    if (mismatch != 0) MisCompare(AlgorithmTypes::READ, uint8_t(mismatch), 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_FirstScanInfo_p;
    m_FirstScanInfo_p = nullptr;
    std::memset(m_MarkPage_p, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList);

    ChipEnable(true);
    Host()->PinLevelSet(kPin12, PIN_LOW, 0, 0);
    Spin(1000);
    Host()->DUTInterfaceEnable(0);
    m_api->Supply1LevelSet(0, false);
    m_api->Supply2LevelSet(0, false);
    m_api->Supply3LevelSet(0, true);
    if (m_NandAPI_p->SpeedUpInstalled()) m_NandAPI_p->QV_Reset();
}
