// The standard NAND engine's program and verify on the FPGA's program-and-verify state machine.
// The processor prepares page p + 1 (address cycles and data into the idle page buffer) while
// the machine programs or compares page p, then collects page p's result and starts page p + 1.
// Pages whose data differ per socket cannot go through the machine's single page buffer: they
// are written or compared with standard cycles in between, with the machine idle.
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
constexpr uint8_t kCmdProgram = 0x80, kCmdProgramConfirm = 0x10, kCmdStatus = 0x70;
constexpr const char* kOptVerifyAfterProg = "Verify After Programming";

// Sets a flag for one scope and puts the old value back however the scope ends.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_saved; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};
}  // namespace

void StdNand::DummyLoad()
{
    // After a reset the sockets wait for a read address, after a standard page they may stand at
    // the end of its data: the status command makes the load a status read on every socket.
    Cmd(kCmdStatus);
    (void)GangLoad();
}

// ---------------------------------------------------------------------------------------------
// Program

int StdNand::Program_SM(ImagePageInfo& win)
{
    const uint32_t first = win.sector_num;
    const uint32_t end = WindowEnd(win, m_bb_mgr_p->NumBlocksProgGet());
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", int(first), int(end) - 1);
    if (first >= end) return 0;

    NANDHardwareAPI* hw = m_NandAPI_p;
    int r = 0;
    if (ResetDevice() != 0) r = 6;
    ChipEnable(false);
    if (Host()->SysEvtChk() != 0 && r == 0) r = 1;
    DummyLoad();
    hw->SM_Clear();
    hw->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    CompareMaskSet(m_DataCompMask);
    if (r == 0) r = BlockPass(win, end, AlgorithmTypes::PROGRAM, true);
    hw->SM_ResetSwitchMask();
    if (r == 0) r = ProgStatusCheck();
    if (ResetDevice() != 0) r = 6;
    return r;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks)
{
    NANDHardwareAPI* hw = m_NandAPI_p;
    const uint32_t P = m_PagesPerBlock;
    const uint32_t bpw = m_DataWidth / 8u;
    // While this block runs, GetProgResult collects the machine's result of its last page.
    FlagScope smPass(m_bSmProgPass, true);
    CheckBlockFreePages(win, logBlk);
    hw->SM_SetSwitchMask(2, 1);
    bool second = false;
    int r = 0;
    for (uint32_t p = 0; p < P && r == 0; ++p) {
        if (SkipPageAsFree(logBlk, p)) continue;
        PageData d;
        if (!PageSocketsSet(win, logBlk, p, d)) continue;
        ImageMarksCheck(d, logBlk, p);
        if (d.words > m_PageWords)
            Raise(40, __LINE__, "Page of %u words is longer than the device page", unsigned(d.words));

        uint32_t addr[5] = {};
        GenerateDevAddr(blocks, p, addr);
        hw->SM_SetNandAddr(addr, second);
        if (d.mode == BadBlockMgr::DATA_MODE_ALL_DUTS) hw->CopyData2BRAM(d.bufs[0], second, d.words * bpw);

        // The page the machine worked on; a failing socket leaves the job for this page on.
        r = GetProgResult(logBlk, blocks, p);
        if (r == 0) {
            if (d.mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
                hw->SM_DataWriteBuff8(d.words, second);
            } else if (d.mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                hw->SM_ResetSwitchMask();
                if (BlkAddSet(kCmdProgram, false, logBlk, blocks, p, int(StatusPolls()), false) != 0) {
                    r = 6;  // no socket left after the ready wait
                } else {
                    PerSocketWrite(d.bufs, d.words);
                    Cmd(kCmdProgramConfirm);
                    Spin(10);
                    // The page's own status, as in the standard mode: a socket whose page
                    // failed must not pass the job.
                    if (BusyWait(int(StatusPolls()), AlgorithmTypes::PROGRAM, DeviceAddrCompute(logBlk, p),
                                 true) != 0) {
                        r = 6;
                    } else {
                        FlagScope polled(m_bSmProgPass, false);
                        r = GetProgResult(logBlk, blocks, p);
                    }
                }
                hw->SM_SetSwitchMask(2, 1);
            }
        }
        second = !second;
        if (d.partial) SetDutsState(0xFF);
    }
    // The last page handed to the machine (reported with the page count as its page number).
    if (r == 0) r = GetProgResult(logBlk, blocks, P);
    hw->SM_ResetSwitchMask();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Verify

int StdNand::Verify_SM(ImagePageInfo& win)
{
    const uint32_t V = m_VerifyLevel != 0 ? m_PagesPerBlock / m_VerifyLevel : m_PagesPerBlock;
    const AlgorithmTypes::DEV_OP_E* cur = Host()->CurrentDevOpGet();
    const AlgorithmTypes::DEV_OP_E op = cur != nullptr ? *cur : AlgorithmTypes::DEV_OP_NONE;
    const uint32_t first = win.sector_num;
    const uint32_t end = WindowEnd(win, PassBlockCount());
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", int(first), int(end) - 1);
    if (V != m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", int(V));
    if (first >= end) return 0;
    if (m_bVerifyAfterProg && op == AlgorithmTypes::PROG_VERIFY_PRE_SEC) {
        dbgprintf("%s - Skip separate Verify\n", kOptVerifyAfterProg);
        return 0;
    }

    NANDHardwareAPI* hw = m_NandAPI_p;
    int r = 0;
    if (ResetDevice() != 0) r = 6;
    if (Host()->SysEvtChk() != 0 && r == 0) r = 1;
    ChipEnable(false);
    DummyLoad();
    hw->SM_Clear();
    hw->SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_DataCompMask);
    if (r == 0) r = BlockPass(win, end, AlgorithmTypes::VERIFY, true);
    hw->SM_ResetSwitchMask();
    if (ResetDevice() != 0) r = 11;
    return r;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks)
{
    NANDHardwareAPI* hw = m_NandAPI_p;
    const uint32_t perSector = m_bb_mgr_p->ErrorBitsAllowedPerSector(int(logBlk));
    m_ErrBitsPageLimit = perSector <= m_ErrBitsPageOption ? perSector : m_ErrBitsPageOption;
    for (uint32_t i = 0; i < kSockets; ++i)
        m_ErrBitsLeftInBlock[i] = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(logBlk));
    const uint32_t V = m_VerifyLevel != 0 ? m_PagesPerBlock / m_VerifyLevel : m_PagesPerBlock;
    const uint32_t excluded = QueryExpOnChipECCState(int(logBlk)) ? m_SpareAreaSize : 0;
    const uint32_t bpw = m_DataWidth / 8u;

    // The page the machine compares (-1: none). Its result is collected exactly once: the
    // compare and bit-error results stay readable after the machine is done, and a second look
    // would report (and charge) the same differences again.
    int running = -1;
    auto collect = [&]() -> int {
        if (running < 0) return 0;
        const uint32_t page = uint32_t(running);
        running = -1;
        const uint8_t m = hw->SM_VerData_GetResult();
        if (m == 0) return 0;
        const uint16_t f = ProcessVerifyBitFail(logBlk, page, m, nullptr);
        if ((f & 0x0F) == 0) return 0;
        dbgprintf("Verify fail, blk %d, page %d\n", int(logBlk), int(page));
        return MisCompare(AlgorithmTypes::VERIFY, uint8_t(f & 0x0F), DeviceAddrCompute(logBlk, page),
                          CompareValueGet())
                   ? 0
                   : 11;
    };

    bool second = false;
    int r = 0;
    for (uint32_t p = 0; p < V && r == 0; ++p) {
        PageData d;
        if (!PageSocketsSet(win, logBlk, p, d)) continue;
        if (d.words > m_PageWords)
            Raise(40, __LINE__, "Page of %u words is longer than the device page", unsigned(d.words));
        const uint32_t words = d.words > excluded ? d.words - excluded : 0;

        uint32_t addr[5] = {};
        GenerateDevAddr(blocks, p, addr);
        hw->SM_SetNandAddr(addr, second);
        if (d.mode == BadBlockMgr::DATA_MODE_ALL_DUTS) hw->CopyData2BRAM(d.bufs[0], second, d.words * bpw);

        r = collect();
        if (r == 0) {
            if (d.mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
                hw->SM_DataCompareBuff8(words, second, true);
                running = int(p);
            } else if (d.mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                hw->SM_ResetSwitchMask();
                if (ReadSetup(logBlk, blocks, p) != 0)
                    r = 2;
                else
                    r = PageVerifySet(logBlk, p, d.bufs, words);
                hw->SM_SetSwitchMask(2, 1);
            }
        }
        second = !second;
        if (d.partial) SetDutsState(0xFF);
    }
    // The last compare (a page is still running only while the result is 0).
    if (r == 0) r = collect();
    return r;
}
