// The standard NAND engine's program request: the first-call work after power-up (blocks to
// mark bad, bad blocks filled with zeros, the marking of scheme 88, pre-programmed blocks), the
// choice of mode, and the standard mode in which the processor drives every bus cycle and each
// page's program status is checked just before the next page is started.
#include <cstring>
#include <initializer_list>

#include "bbm/ImageRead.h"
#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
constexpr uint8_t kCmdProgram = 0x80, kCmdProgramConfirm = 0x10, kCmdStatus = 0x70, kCmdErase = 0x60,
                  kCmdEraseConfirm = 0xD0;
}  // namespace

// ---------------------------------------------------------------------------------------------
// The request

int StdNand::Program(ImagePageInfo& win)
{
    SwitchToDie(0, nullptr);
    const bool first = (m_FirstCallFlags & kFirstProgram) != 0;
    if (first && m_MarkBadResult == 0) WriteNewBadBlocks();
    if (ResetDevice() != 0) return 6;
    ChipEnable(false);
    if (first) {
        uint32_t fill = 0;
        if (!Option("Fill bad block with zero", fill)) fill = 0;
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
        if (fill == 1) FillBadBlock();
        uint32_t scheme = 0;
        if (Option("Bad block handling type", scheme) && scheme == 88) MarkBadBlock();
        const int r = PreProgVeriBlocks();
        if (r != 0) return r;
    }

    const int r = WindowPass(win, AlgorithmTypes::PROGRAM);
    m_FirstCallFlags = uint8_t(m_FirstCallFlags & ~kFirstProgram);
    return r;
}

int StdNand::Program_Std(ImagePageInfo& win)
{
    dbgprintf("StdNand::Program() blk %d to %d\n", int(win.sector_num),
              int(win.sector_num + win.num_sectors - 1));
    const uint32_t end = WindowEnd(win, m_bb_mgr_p->NumBlocksProgGet());
    int r = 0;
    if (ResetDevice() != 0) r = 6;
    ChipEnable(false);
    m_bImageMarksChecked = false;
    if (r == 0) r = BlockPass(win, end, AlgorithmTypes::PROGRAM, false);
    if (r == 0) r = ProgStatusCheck();
    if (ResetDevice() != 0) r = 6;
    if (r == 0) m_bImageMarksChecked = true;
    return r;
}

uint8_t StdNand::CheckDutlife(DATA_MODE_E mode, uint8_t* const bufs[4])
{
    if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) return bufs[0] != nullptr ? 0xFF : 0;
    uint32_t have = 0;
    for (uint32_t i = 0; i < kSockets; ++i)
        if (bufs[i] != nullptr) have |= 1u << i;
    if (have == 0xF) return 0xFF;
    if (have == 0) return 0;
    const uint32_t active = ActiveMask();
    const uint32_t m = active & have;
    return m == active ? 0xFF : uint8_t(m);
}

int StdNand::ProgramBlock_Std(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks)
{
    const uint32_t P = m_PagesPerBlock;
    if (P == 0) return 0;
    CheckBlockFreePages(win, logBlk);
    int r = 0;
    for (uint32_t p = 0; p < P && r == 0; ++p) {
        if (SkipPageAsFree(logBlk, p)) continue;
        PageData d;
        if (!PageSocketsSet(win, logBlk, p, d)) continue;
        ImageMarksCheck(d, logBlk, p);

        r = GetProgResult(logBlk, blocks, p);
        if (r != 0) {
            if (d.partial) SetDutsState(0xFF);
            break;
        }
        if (BlkAddSet(kCmdProgram, false, logBlk, blocks, p, int(StatusPolls()), false) != 0) {
            if (d.partial) SetDutsState(0xFF);
            return 2;
        }
        if (d.mode == BadBlockMgr::DATA_MODE_ALL_DUTS)
            PageProgramGang(d.bufs[0], d.words);
        else if (d.mode == BadBlockMgr::DATA_MODE_PER_DUT)
            PerSocketWrite(d.bufs, d.words);
        Cmd(kCmdProgramConfirm);
        Spin(10);
        if (m_parms->flags1 & 0x1000u) r = GetProgResult(logBlk, blocks, p);
        if (d.partial) SetDutsState(0xFF);
    }
    return r;
}

int StdNand::GetProgResult(uint32_t logBlk, uint32_t*, uint32_t page)
{
    CompareValueSet(uint16_t(m_ReadyBit | 0x80));
    CompareMaskSet(uint16_t(~(m_ReadyBit | 0x81)));
    uint16_t mask = 0;
    if (m_bSmProgPass) {
        // The state machine programmed the page: its result (time-out marks in bits 4-7).
        mask = m_NandAPI_p->SM_ProgData_GetResult();
        if (mask == 0) return 0;
    } else {
        // The page went out with standard cycles (the standard mode, and pre-programmed blocks
        // and per-socket pages on every build): the status is polled.
        if (m_uSdelayBusyPoll != 0) Spin(10 * m_uSdelayBusyPoll);
        Cmd(kCmdStatus);
        const int polls = int(StatusPolls());
        if (polls <= 0) return 0;
        mask = StatusPoll(polls);
        if (mask == 0) return 0;
    }
    dbgprintf("Program fail, log_blk %d, page %d\n", int(logBlk), int(page));
    // Only the socket bits go into the failure records.
    return MisCompare(AlgorithmTypes::PROGRAM, uint8_t(mask & 0x0F), DeviceAddrCompute(logBlk, page),
                      CompareValueGet())
               ? 0
               : 6;
}

int StdNand::ProgStatusCheck()
{
    Cmd(kCmdStatus);
    CompareValueSet(uint16_t(m_ReadyBit | 0x80));
    CompareMaskSet(uint16_t(~(m_ReadyBit | 0x81)));
    const int polls = int(StatusPolls());
    if (polls <= 0) return 0;
    const uint16_t mask = StatusPoll(polls);
    if (mask == 0) return 0;
    return MisCompare(AlgorithmTypes::PROGRAM, uint8_t(mask & 0xFF), 0, CompareValueGet()) ? 0 : 6;
}

int StdNand::CheckBlockFreePages(ImagePageInfo& win, uint32_t logBlk)
{
    if (logBlk < m_FreeCheckBlock) return 1;
    m_FreeCheckBlock = logBlk;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return 1;
    if (m_pPageFreeStatus == nullptr || logBlk >= m_FreeTableBlocks) return 1;
    const uint32_t bpw = m_DataWidth / 8u;
    for (uint32_t p = 0; p < m_PagesPerBlock; ++p) {
        const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(logBlk, p);
        DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        uint8_t* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(logBlk, p, mode, bufs, win);
        if (mode != BadBlockMgr::DATA_MODE_ALL_DUTS || bufs[0] == nullptr) continue;
        const uint16_t bytes = uint16_t(n * bpw);
        bool free = true;
        for (uint32_t k = 0; k < bytes && free; ++k) free = bufs[0][k] == 0xFF;
        if (!free) continue;
        const uint32_t bit = logBlk * m_PagesPerBlock + p;
        m_pPageFreeStatus[bit / 8] = uint8_t(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage != nullptr) {
        for (uint32_t p = m_PagesPerBlock; p-- > 0;) {
            const uint32_t bit = logBlk * m_PagesPerBlock + p;
            if (!((m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1u)) break;
            m_pBlockLastFreeSpaceBgnPage[logBlk] = uint16_t(p);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Bad-block marking and filling (first program request after power-up)

void StdNand::WriteNewBadBlocks()
{
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice() != 0) ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling ResetDie");
    if (m_MarkBadPages < 0 || uint32_t(m_MarkBadPages) > m_PagesPerBlock)
        Raise(40, __LINE__, "%d pages to mark in a block of %u pages", m_MarkBadPages,
              unsigned(m_PagesPerBlock));
    ForEachBlockToMark([&](uint32_t s, uint32_t b) {
        if (m_FirstScanInfo_p != nullptr && ((m_FirstScanInfo_p[b] >> s) & 1u)) return;
        dbgprintf("DUT%d-%d, ", int(s), int(b));
        uint32_t dieBlock[4], die[4];
        BlockNumTranslate(b, nullptr, dieBlock, die);
        for (uint32_t d = 0; d < Dies(); ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
            for (int p = 0; p < m_MarkBadPages; ++p) {
                bool frozen[4];
                ChipEnable(true);
                DisableAllDutsExcept(s, frozen);
                ChipEnable(false);
                if (BlkAddSet(kCmdProgram, false, b, dieBlock, uint32_t(p), int(StatusPolls()), false) == 0) {
                    PageProgramGang(m_MarkPage_p, m_PageWords);
                    Cmd(kCmdProgramConfirm);
                    Spin(10);
                    BusyWait(int(StatusPolls()), AlgorithmTypes::PROGRAM, DeviceAddrCompute(b, uint32_t(p)),
                             true);
                }
                ChipEnable(true);
                ReEnable(frozen);
                ChipEnable(false);
            }
        }
    });
    dbgprintf("\n");
    if (ResetDevice() != 0) ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling ResetDie");
}

template <class F>
void StdNand::ForEachBadDeviceBlock(F&& f)
{
    for (uint32_t d = 0; d < Dies(); ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& di = m_DieInfo_p[d];
        for (uint32_t b = di.first_block; b <= di.last_block && b < m_DevBlocks; ++b) {
            if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
            uint32_t dieBlock[4];
            BlockNumTranslate(b, nullptr, dieBlock, nullptr);
            f(b, dieBlock);
        }
    }
}

void StdNand::FillBadBlock()
{
    HostBuf zeros{Host(), static_cast<uint8_t*>(Host()->HostBufAlloc(m_PageBytes))};
    if (zeros.p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
    std::memset(zeros.p, 0, m_PageBytes);
    ForEachBadDeviceBlock([&](uint32_t b, const uint32_t* dieBlock) {
        if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
            BlkAddSet(kCmdErase, false, b, dieBlock, 0, int(m_read_timeout), true);
            Cmd(kCmdEraseConfirm);
            Spin(100);
            // An erase outlasts the program poll count of the next address phase: wait for it
            // with the erase count.
            BusyWait(int(ErasePolls()), AlgorithmTypes::ERASE, b << 12, true);
        }
        for (uint32_t s = 0; s < kSockets; ++s) {
            if (!IsBlockBad(s, b)) continue;
            for (uint32_t page = 0; page < 2 && page < m_PagesPerBlock; ++page) {
                PageProgramDut(s, b, dieBlock, page, zeros.p, m_PageWords);
                ChipEnablePulse();
            }
        }
    });
}

void StdNand::MarkBadBlock()
{
    if (m_MainAreaSize != 2048)
        ExcErrorMsg(552, __LINE__, kFile, "MarkBadBlock() can only run with large page device!");
    HostBuf page{Host(), static_cast<uint8_t*>(Host()->HostBufAlloc(m_PageBytes))};
    if (page.p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
    std::memset(page.p, 0xFF, m_PageBytes);
    for (uint32_t at : {2053u, 2069u, 2085u, 2101u})
        if (at < m_PageBytes) page.p[at] = 0x00;
    ForEachBadDeviceBlock([&](uint32_t b, const uint32_t* dieBlock) {
        for (uint32_t s = 0; s < kSockets; ++s) {
            if (!IsBlockBad(s, b)) continue;
            for (uint32_t p = 0; p < m_PagesPerBlock; ++p)
                PageProgramDut(s, b, dieBlock, p, page.p, m_PageWords);
            ChipEnable(false);
        }
    });
    page.h->HostBufFree(page.p);
    page.p = nullptr;
    (void)ResetDevice();
    ChipEnable(false);
}

void StdNand::SetBadBlockMarks()
{
    HostBuf page{Host(), static_cast<uint8_t*>(Host()->HostBufAlloc(m_PageBytes))};
    if (page.p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
    std::memset(page.p, 0x01, m_PageBytes);
    m_bb_mgr_p->NewDevicesNotify();
    BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
    for (uint32_t b = 0; b < m_DevBlocks; ++b)
        if (m_PrimaryBadBlockInfo_p[b] != 0 && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0)
            ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling ReportBadBlock");
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        ExcErrorMsg(553, __LINE__, kFile, "unexpected number or position of bad blocks see eventlog");
    Erase();
    ChipEnable(false);
    // Further blocks to mark: none in this build (the list holds at most 10).
    constexpr uint32_t kMaxMarks = 10;
    constexpr uint32_t numBadBlocks = 0;
    static_assert(numBadBlocks <= kMaxMarks,
                  "assert failed: num_bad_blocks <= sizeof(badblocks)/sizeof(badblocks[0])");
    page.h->HostBufFree(page.p);
    page.p = nullptr;
    if (ResetDevice() != 0) ExcErrorMsg(553, __LINE__, kFile, "Unknown error calling ResetDie");
}

// ---------------------------------------------------------------------------------------------
// Pre-programmed blocks

int StdNand::PreProgVeriBlocks()
{
    if (int32_t(m_bb_mgr_p->GetNumBlocksPreProg()) <= 0) return 0;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    const uint64_t userSize = UserDataSize();
    const uint32_t blockBytes = m_PagesPerBlock * m_PageBytes;
    HostBuf buf{Host(), static_cast<uint8_t*>(Host()->HostBufAlloc(blockBytes))};
    if (buf.p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
    ImagePageInfo w;
    WindowForBlock(w, buf.p, blockBytes, 0, blockBytes);

    int r = 0;
    for (uint32_t i = 0; int64_t(i) < int64_t(int32_t(m_bb_mgr_p->GetNumBlocksPreProg())) && r == 0; ++i) {
        if (m_PreProgFlags_p == nullptr || i >= m_PreProgCount)
            Raise(40, __LINE__, "Pre-programmed block entry %u beyond the %u entries of the job", unsigned(i),
                  unsigned(m_PreProgCount));
        uint32_t blocks[4] = {0, 0, 0, 0};
        const uint32_t E = uint32_t(m_bb_mgr_p->GetPreProgBlock(i, blocks));
        FmtEvt("PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", int(E), unsigned(userSize));
        uint64_t F = 0, S = 0;
        if (!SectorRange(E, F, S))
            Raise(40, __LINE__, "Pre-programmed block %u has no sector in the device table", unsigned(E));
        if (F + S > userSize) {
            std::memset(buf.p, 0xFF, blockBytes);
        } else {
            if (!Host()->SectorEnableGet(1, E)) continue;
            uint64_t offset;
            if (m_DataWidth % 8 != 0) {
                dbgprintf(
                    "STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
                offset = (F / 8) * m_DataWidth;
            } else {
                offset = F * (m_DataWidth / 8u);
            }
            if (S > blockBytes || offset > 0xFFFFFFFFu)
                Raise(40, __LINE__, "Sector %u does not fit the pre-programming buffer", unsigned(E));
            std::memset(buf.p, 0xFF, blockBytes);
            bbm::ImageRead(Host(), offset, buf.p, uint32_t(S), __LINE__, kFile);
            Host()->SectorEnableSet(1, E, false);
            m_PreProgFlags_p[i] = 1;
        }
        if (Host()->SysEvtChk() != 0) {
            r = 1;
            break;
        }
        w.sector_num = E;
        w.offset_lo = uint32_t(uint64_t(E) * blockBytes);
        w.offset_hi = 0;
        uint32_t dieBlock[4], die[4];
        BlockNumTranslate(0xFFFFFFFFu, blocks, dieBlock, die);
        SetChipECC(QueryExpOnChipECCState(int(E)));
        for (uint32_t d = 0; d < Dies(); ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
            if (ProgramBlock_Std(w, E, dieBlock) != 0) {
                r = 6;
                break;
            }
            // The last page may still be programming: its status comes first, with the program
            // poll count, before the verify's read set-up waits only the shorter read count.
            if (ProgStatusCheck() != 0) {
                r = 6;
                break;
            }
            if (VerifyBlock_Std(w, E, dieBlock) != 0) {
                r = 11;
                break;
            }
        }
    }
    buf.h->HostBufFree(buf.p);
    buf.p = nullptr;
    if (r != 0) return r;
    r = ProgStatusCheck();
    if (r != 0) return r;
    SwitchToDie(0, nullptr);
    if (ResetDevice() != 0) return 6;
    ChipEnable(false);
    return 0;
}

int StdNand::PreProgVeriBlocksFlagRestore()
{
    const int32_t n = int32_t(m_bb_mgr_p->GetNumBlocksPreProg());
    for (int32_t i = 0; i < n; ++i) {
        if (m_PreProgFlags_p == nullptr || uint32_t(i) >= m_PreProgCount)
            Raise(40, __LINE__, "Pre-programmed block entry %d beyond the %u entries of the job", int(i),
                  unsigned(m_PreProgCount));
        uint32_t blocks[4] = {0, 0, 0, 0};
        const uint32_t E = uint32_t(m_bb_mgr_p->GetPreProgBlock(uint32_t(i), blocks));
        if (E < m_DevBlocks && m_PreProgFlags_p[i] != 0) {
            Host()->SectorEnableSet(1, E, true);
            m_PreProgFlags_p[i] = 0;
        }
    }
    return 0;
}
