// What every program and verify request of the standard NAND engine shares, whatever the FPGA
// build: the choice of mode (standard, state machine, streaming) followed by the OTP pages, the
// loop over the window's logical blocks and dies, and the scheme's data for one page.
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"

int StdNand::WindowPass(ImagePageInfo& win, DEV_OP_E op)
{
    const bool program = op == AlgorithmTypes::PROGRAM;
    int r;
    if (StdModeOnly())
        r = program ? Program_Std(win) : Verify_Std(win);
    else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_QV_STREAMING, nullptr) && win.kind == 4)
        r = PV_QV(win, op);
    else
        r = program ? Program_SM(win) : Verify_SM(win);
    if (r == 0 && m_OtpInfo_p != nullptr) {
        r = program ? ProgramOTP(win) : VerifyOTP(win);
        if (r == 0 && ResetDevice() != 0) r = program ? 6 : 11;
    }
    return r;
}

uint32_t StdNand::WindowEnd(const ImagePageInfo& win, uint32_t count)
{
    const uint64_t wantEnd = uint64_t(win.sector_num) + win.num_sectors;
    return uint32_t(wantEnd < count ? wantEnd : count);
}

uint32_t StdNand::PassBlockCount()
{
    const AlgorithmTypes::DEV_OP_E* op = Host()->CurrentDevOpGet();
    const bool readVerify = op != nullptr && *op == AlgorithmTypes::READ_VERIFY;
    return readVerify ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
}

int StdNand::BlockPass(ImagePageInfo& win, uint32_t end, DEV_OP_E op, bool stateMachine)
{
    const bool program = op == AlgorithmTypes::PROGRAM;
    int (StdNand::*const block)(ImagePageInfo&, uint32_t, uint32_t*) =
        program ? (stateMachine ? &StdNand::ProgramBlock_SM : &StdNand::ProgramBlock_Std)
                : (stateMachine ? &StdNand::VerifyBlock_SM : &StdNand::VerifyBlock_Std);
    // The state-machine passes ask the host about the block number itself.
    const uint64_t sectorBase = stateMachine ? 0 : m_SectorOffset;
    FlashProgAPI* h = Host();
    for (uint32_t b = win.sector_num; b < end; ++b) {
        // A program pass looks for a host stop before it asks whether the block is selected, a
        // verify pass after.
        if (program && h->SysEvtChk() != 0) return 1;
        if (!h->SectorEnableGet(1, uint32_t(b + sectorBase))) continue;
        if (!program && h->SysEvtChk() != 0) return 1;
        uint32_t phys[4] = {b, b, b, b}, dieBlock[4], die[4];
        BlockNumTranslate(b, phys, dieBlock, die);
        if (stateMachine) m_NandAPI_p->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(int(b)));
        // The compare pass switches the machine's mask on for the whole block; the program pass's
        // block routine does so itself.
        if (stateMachine && !program) m_NandAPI_p->SM_SetSwitchMask(2, 1);
        for (uint32_t d = 0; d < Dies(); ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
            if ((this->*block)(win, b, dieBlock) != 0) return program ? 6 : 11;
        }
    }
    return 0;
}

bool StdNand::PageSocketsSet(ImagePageInfo& win, uint32_t logBlk, uint32_t page, PageData& d)
{
    d.words = m_bb_mgr_p->NumWordsProgPerPageGet(logBlk, page);
    d.mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    for (uint8_t*& b : d.bufs) b = nullptr;
    m_bb_mgr_p->PageDataGet(logBlk, page, d.mode, d.bufs, win);
    const uint8_t m = uint8_t(CheckDutlife(d.mode, d.bufs) & 0xF);
    d.partial = m != 0 && m != 0xF;
    if (d.partial) SetDutsState(m);
    return m != 0;
}

void StdNand::ImageMarksCheck(const PageData& d, uint32_t logBlk, uint32_t page)
{
    if (!m_bCheckBBMarkInDataFile || m_bImageMarksChecked) return;
    const int marks = GetBBMarkPages(logBlk);
    for (int j = 0; j < marks; ++j) {
        if (GetRealBBMarkPage(logBlk, j) != page) continue;
        CheckImageBadBlkmark(d.words, d.bufs, d.mode, logBlk, page, MarkDescriptor(d.words));
        return;
    }
}
