// The standard NAND engine's erase (the whole device with factory bad blocks left alone unless
// the scheme is None, or only the scheme's blocks) and blank check (every page the job will
// program reads all 0xFF on every socket).
#include <cstring>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
constexpr uint8_t kCmdErase = 0x60, kCmdEraseConfirm = 0xD0, kCmdStatus = 0x70;

int SocketOf(uint32_t dut)
{
    return StdNand::GetSocketEnumFromWord(uint16_t(BadBlockMgr::SocketNumChange(dut + 1)));
}
}  // namespace

int StdNand::Erase()
{
    SwitchToDie(0, nullptr);
    if ((m_parms->flags3 & 0x01u) || m_bb_mgr_p->NeedBBMStyleErase()) return EraseUsingBBM();
    return EraseFullDevice();
}

int StdNand::EraseFullDevice()
{
    dbgprintf("StdNand::EraseFullDevice()\n");
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    ChipEnable(true);
    int r = 0;
    for (uint32_t d = 0; d < Dies() && r == 0; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& di = m_DieInfo_p[d];
        for (uint32_t b = di.first_block; b <= di.last_block && b < m_DevBlocks && r == 0; ++b) {
            if (b < n && !Host()->SectorEnableGet(0, uint32_t(b + m_SectorOffset))) continue;
            if (Host()->SysEvtChk() != 0) {
                r = 1;
                break;
            }
            bool frozen[4] = {false, false, false, false};
            bool anyFrozen = false;
            if (m_SchemeId != 0) {
                for (uint32_t s = 0; s < kSockets; ++s) {
                    if (!IsBlockBad(s, b) || Host()->SocketStatusGet(SocketOf(s)) != SKT_ENABLE) continue;
                    Host()->SocketStatusSet(SKT_IN_FREEZE_MODE, SocketOf(s));
                    frozen[s] = true;
                    anyFrozen = true;
                }
            }
            uint32_t dieBlock[4];
            BlockNumTranslate(b, nullptr, dieBlock, nullptr);
            const uint32_t same[4] = {b, b, b, b};
            if (EraseBlock(b, dieBlock, const_cast<uint32_t*>(same)) != 0 && !anyFrozen) r = 10;
            for (uint32_t s = 0; s < kSockets; ++s)
                if (frozen[s]) Host()->SocketStatusSet(SKT_ENABLE, SocketOf(s));
        }
    }
    if (r == 0 && (m_parms->flags2 & 0x08u) && ResetDevice() != 0) r = 10;
    SwitchToDie(0, nullptr);
    return r;
}

int StdNand::EraseUsingBBM()
{
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    ChipEnable(false);
    int r = 0;
    for (uint32_t b = 0; b < n && r == 0; ++b) {
        if (!Host()->SectorEnableGet(0, uint32_t(b + m_SectorOffset))) continue;
        if (Host()->SysEvtChk() != 0) {
            r = 1;
            break;
        }
        uint32_t phys[4] = {b, b, b, b}, dieBlock[4], die[4];
        BlockNumTranslate(b, phys, dieBlock, die);
        for (uint32_t d = 0; d < Dies() && r == 0; ++d)
            if (CheckDieExist(d, die) && SwitchToDie(d, die) && EraseBlock(b, dieBlock, phys) != 0) r = 10;
    }
    if (r == 0 && (m_parms->flags2 & 0x08u) && ResetDevice() != 0) r = 10;
    return r;
}

int StdNand::EraseBlock(uint32_t block, uint32_t dieBlock[4], uint32_t*)
{
    ChipEnablePulse();
    if (BlkAddSet(kCmdErase, false, block, dieBlock, 0, int(m_read_timeout), true) != 0) return 10;
    Cmd(kCmdEraseConfirm);
    Spin(10);
    Cmd(kCmdStatus);
    const uint16_t expected = uint16_t(m_ReadyBit | 0x80);
    CompareValueSet(expected);
    CompareMaskSet(uint16_t(~(m_ReadyBit | 0x81)));
    uint16_t m = 0;
    for (uint32_t i = 0; i < ErasePolls(); ++i) {
        m = GangLoad();
        if (m == 0) break;
        Spin(100);
    }
    if (m != 0) {
        dbgprintf(
            "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
            "DUT3=#%d, "
            "DUT4=#%d\n",
            int(block), int(dieBlock[0]), int(dieBlock[1]), int(dieBlock[2]), int(dieBlock[3]));
        if (!MisCompare(AlgorithmTypes::ERASE, uint8_t(m & 0xFF), block << 12, expected)) return 10;
    }
    if (!(m_parms->flags2 & 0x08u) && ResetDie() != 0) return 10;
    return 0;
}

int StdNand::BlankCheck()
{
    SwitchToDie(0, nullptr);
    int r = StdModeOnly() ? BlankCheck_Std() : BlankCheck_SM();
    if (r != 0) return r;
    if (m_OtpInfo_p != nullptr) {
        r = BlankCheckOTP();
        if (r != 0) return r;
    }
    return ResetDevice() != 0 ? 3 : 0;
}

template <class DieCheck>
int StdNand::BlankCheckBlocks(uint32_t n, bool pseudo, uint8_t* buf, uint32_t bufBytes, DieCheck&& checkDie)
{
    FlashProgAPI* h = Host();
    const uint64_t blockBytes = uint64_t(m_PagesPerBlock) * m_PageBytes;
    int r = 0;
    for (uint32_t i = 0; i < n && r == 0; ++i) {
        if (!h->SectorEnableGet(1, uint32_t(i + m_SectorOffset))) continue;
        if (h->SysEvtChk() != 0) return 1;
        bool partial = false;
        if (pseudo && !BlankCheckSocketsSet(i, buf, bufBytes, blockBytes, partial)) continue;
        uint32_t phys[4] = {i, i, i, i}, dieBlock[4], die[4];
        BlockNumTranslate(i, phys, dieBlock, die);
        for (uint32_t d = 0; d < Dies() && r == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
            r = checkDie(i, dieBlock);
        }
        if (partial) SetDutsState(0xFF);
    }
    return r;
}

int StdNand::BlankCheck_Std()
{
    dbgprintf("StdNand::BlankCheck_Std()\n");
    FlashProgAPI* h = Host();
    // The scheme's view of a block: a window of one buffer whose last byte is the buffer's.
    const uint32_t bufBytes = 2 * m_PageBytes;
    HostBuf buf{h, nullptr};
    const bool pseudo = m_bb_mgr_p->BBMDisturbBlankCheck() != 0;
    if (pseudo) {
        buf.p = static_cast<uint8_t*>(h->HostBufAlloc(bufBytes));
        if (buf.p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
        std::memset(buf.p, 0xFF, bufBytes);
    }

    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    SwitchToDie(0, nullptr);
    ChipEnable(false);
    int r = BlankCheckBlocks(n, pseudo, buf.p, bufBytes, [&](uint32_t i, const uint32_t* dieBlock) {
        for (uint32_t k = 0; k < m_PagesPerBlock; ++k) {
            if (ReadSetup(i, dieBlock, k) != 0) return 3;
            CompareMaskSet(m_DataCompMask);
            CompareValueSet(0xFFFF);
            for (uint32_t w = 0; w < m_PageWords; ++w) {
                const uint16_t m = GangLoad();
                if (m == 0) continue;
                if (!MisCompare(AlgorithmTypes::BLANKCHECK, uint8_t(m & 0xFF), DeviceAddrCompute(i, k) + w,
                                0xFFFF))
                    return 3;
            }
        }
        return 0;
    });
    if (ResetDevice() != 0) r = 3;
    return r;
}

// The FPGA compares whole pages against one page of 0xFF loaded once into its page buffer.
int StdNand::BlankCheck_SM()
{
    dbgprintf("StdNand::BlankCheck_SM()\n");
    FlashProgAPI* h = Host();
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    const uint32_t bufBytes = 2 * m_PageBytes;
    HostBuf buf{h, static_cast<uint8_t*>(h->HostBufAlloc(bufBytes))};
    if (buf.p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
    std::memset(buf.p, 0xFF, bufBytes);

    const uint32_t pages = m_VerifyLevel != 0 ? m_PagesPerBlock / m_VerifyLevel : m_PagesPerBlock;
    if (pages != m_PagesPerBlock)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", int(pages));
    int r = 0;
    if (ResetDevice() != 0)
        r = 3;
    else if (h->SysEvtChk() != 0)
        r = 1;
    if (r != 0) return r;

    const uint32_t bpw = m_DataWidth / 8u;
    auto setUp = [&] {
        (void)GangLoad();
        ChipEnable(false);
        m_NandAPI_p->SM_Clear();
        m_NandAPI_p->SM_SetSwitchMask(2, 1);
        CompareMaskSet(m_DataCompMask);
    };
    setUp();
    {
        uint8_t* ff = static_cast<uint8_t*>(h->HostBufAlloc(m_PageWords * bpw + 10));
        if (ff == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
        std::memset(ff, 0xFF, m_PageWords * bpw + 10);
        m_NandAPI_p->CopyData2BRAM(ff, false, m_PageWords * bpw);
        h->HostBufFree(ff);
    }
    setUp();

    const bool pseudo = m_bb_mgr_p->BBMDisturbBlankCheck() != 0;
    r = BlankCheckBlocks(n, pseudo, buf.p, bufBytes, [&](uint32_t i, const uint32_t* dieBlock) {
        for (uint32_t k = 0; k < pages; ++k) {
            uint32_t addr[5] = {};
            GenerateDevAddr(dieBlock, k, addr);
            m_NandAPI_p->SM_SetNandAddr(addr, false);
            m_NandAPI_p->SM_DataCompareBuff8(m_PageWords, false, true);
            const uint8_t rr = m_NandAPI_p->SM_VerData_GetResult();
            if (rr == 0) continue;
            dbgprintf("BlankCheck fail, blk %d, page %d\n", int(i), int(k));
            if (!MisCompare(AlgorithmTypes::BLANKCHECK, rr, DeviceAddrCompute(i, k), 0xFFFF)) return 3;
        }
        return 0;
    });
    m_NandAPI_p->SM_ResetSwitchMask();
    if (ResetDevice() != 0) r = 3;
    return r;
}

bool StdNand::BlankCheckSocketsSet(uint32_t block, uint8_t* buf, uint32_t bufBytes, uint64_t blockBytes,
                                   bool& partial)
{
    ImagePageInfo w;
    WindowForBlock(w, buf, bufBytes, block, blockBytes);
    DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, 0, mode, data, w);
    const uint8_t m = CheckDutlife(mode, data);
    if (m == 0) return false;
    if (m == 0xFF) return true;
    partial = true;
    if (SetDutsState(m)) return true;
    SetDutsState(0xFF);
    return false;
}
