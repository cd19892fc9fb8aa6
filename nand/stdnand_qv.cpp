// The standard NAND engine's streaming program and verify (Quorvex builds, image window held in
// the host's mass storage): the host's mass-storage interface streams the image, 512 bytes at a
// time, into the FPGA's streaming page RAM (a ring of 0x4800 bytes), and the state machine
// programs or compares each NAND page straight from there. The engine keeps the stream just
// ahead of the machine, collects the per-socket results page by page and tells the host how far
// the stream was consumed. A window streamed for the first time is consumed to its end, even
// when the programmed range ends early or no socket is left.
#include <cstdint>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
constexpr uint8_t kCmdProgram = 0x80, kCmdProgramConfirm = 0x10;
constexpr int kStreamPage = 512;     // one load unit of the mass-storage interface
constexpr int kStreamHalf = 0x2000;  // what the host preloads into one half of the page RAM
constexpr uint8_t kPseudoFill = 0xDE;
constexpr size_t kPseudoRun = 8;  // a run this long at either end: the scheme left the page alone

// The host buffer of a probe window, given back if the scheme raises while it is out.
struct PseudoRelease {
    FlashProgAPI* host;
    ImagePageInfo& info;
    ~PseudoRelease()
    {
        if (info.beg_data_p == nullptr) return;
        host->HostBufFree(info.beg_data_p);
        info.beg_data_p = info.end_data_p = nullptr;
    }
};

bool RunOf(const uint8_t* p, size_t n, uint8_t v)
{
    for (size_t k = 0; k < n; ++k)
        if (p[k] != v) return false;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Stream position and the probe window

int StdNand::QV_Seek(uint64_t pos, int& fill, int& required, int&, uint32_t& machineAddr)
{
    NANDHardwareAPI* hw = m_NandAPI_p;
    hw->SD_MassStorageWaitDone();
    uint64_t state = 0, position = 0, extra = 0;
    (void)Host()->MassStorageControl(1, state, position, extra);
    if (state != 1) ExcErrorMsg(552, __LINE__, kFile, nullptr);
    if (position != pos) {
        dbgprintf("StdNand::PV_QV: runnning Seek\n");
        state = 1;
        position = pos;
        extra = 0;
        if (!Host()->MassStorageControl(3, state, position, extra))
            ExcErrorMsg(689, __LINE__, kFile, nullptr);
    }
    // The host preloads one half of the page RAM; the stream goes on right behind it.
    fill = kStreamHalf;
    required = 0;
    machineAddr = 0;
    if (hw->QV_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill += kStreamHalf;
        required += kStreamHalf;
        machineAddr += uint32_t(kStreamHalf);
    }
    hw->SD_MassStorageWaitDone();
    hw->QV_MassStorageSetAddrWrapMode(1);
    hw->QV_MassStorageSetBRAMAddr(uint32_t(fill));
    return 1;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page)
{
    info = ImagePageInfo{};
    info.beg_data_p = static_cast<uint8_t*>(Host()->HostBufAlloc(m_PageBytes));
    if (info.beg_data_p == nullptr)
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: impi.beg_data_p != NULL");
    std::memset(info.beg_data_p, kPseudoFill, m_PageBytes);
    const uint64_t offset = (uint64_t(uint32_t(block)) * m_PagesPerBlock + uint32_t(page)) * m_PageBytes;
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, unsigned(uint32_t(offset)));
    info.end_data_p = info.beg_data_p + (m_PageBytes - 1);
    info.OffsetSet(offset);
    info.sector_num = uint32_t(block);
    info.num_sectors = 1;
    info.flag_a = 0;
    info.flag_b = 1;
    info.flag_c = 1;
    info.flag_d = 1;
    info.flag_e = 0;
    info.kind = 1;
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info)
{
    uint8_t* buf = info.beg_data_p;
    if (buf == nullptr) return;
    const size_t n = info.end_data_p >= buf ? size_t(info.end_data_p - buf) + 1 : 0;
    const bool untouched = n >= kPseudoRun && (RunOf(buf, kPseudoRun, kPseudoFill) ||
                                               RunOf(buf + n - kPseudoRun, kPseudoRun, kPseudoFill));
    // The buffer goes back to the host before a refusal unwinds the request.
    Host()->HostBufFree(buf);
    info.beg_data_p = info.end_data_p = nullptr;
    if (untouched) ExcErrorMsg(552, __LINE__, kFile, "QV not compatible with this BBM\n");
}

// ---------------------------------------------------------------------------------------------
// The pass

int StdNand::PV_QV(ImagePageInfo& win, DEV_OP_E op)
{
    int failCode = 11;
    const char* name = nullptr;
    switch (op) {
        case AlgorithmTypes::PROGRAM:
            failCode = 6;
            name = "Program";
            break;
        case AlgorithmTypes::VERIFY:
            name = "Verify ";
            break;
        case AlgorithmTypes::BLANKCHECK:
            name = "Blank  ";
            break;
        default:
            ExcErrorMsg(32, __LINE__, kFile, "assert failed: false");
    }
    NANDHardwareAPI* hw = m_NandAPI_p;
    FlashProgAPI* h = Host();
    const uint32_t count = PassBlockCount();
    const uint32_t first = win.sector_num;
    const uint64_t winEnd64 = uint64_t(first) + win.num_sectors;
    // Only device blocks are streamed block by block (also by the drain): sector numbers past
    // them are not blocks, and a count from the host never makes the drain run unbounded.
    const uint32_t winEnd = uint32_t(winEnd64 < m_DevBlocks ? winEnd64 : m_DevBlocks);
    const uint32_t end = winEnd < count ? winEnd : count;
    dbgprintf("StdNand::PV_QV runs blk %d to %d\n", int(first), int(end) - 1);

    const bool ownPos = !(win.offset2_hi == 0xFFFFFFFFu && win.offset2_lo == 0xFFFFFFFFu);
    const uint64_t pos = ownPos ? (uint64_t(win.offset2_hi) << 32) | win.offset2_lo : win.Offset();
    const bool firstPass = pos != m_QvStreamPos;

    const int pageBytes = int(m_PageBytes);
    const uint32_t P = m_PagesPerBlock;
    int fill = 0, required = 0, unused = 0;
    int loaded = 0;  // stream pages this run asked for
    uint32_t machineAddr = 0;
    QV_Seek(pos, fill, required, unused, machineAddr);
    auto topUp = [&](const char* assertText) {
        if (fill >= required) return;
        const int k = (required - fill + kStreamPage - 1) / kStreamPage;
        if (k <= 0) ExcErrorMsg(32, __LINE__, kFile, assertText);
        hw->SD_MassStorageWaitDone();
        hw->SD_MassStorageLoad(k);
        fill += kStreamPage * k;
        loaded += k;
    };
    auto levelsCheck = [&] {
        if (fill != required)
            ExcErrorMsg(32, __LINE__, kFile,
                        "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    };

    int r = 0;
    if (ResetDevice() != 0) r = 6;
    ChipEnable(false);
    if (h->SysEvtChk() != 0) r = 6;
    if (first < end) dbgprintf("StdNand::%s_QV() blk %d to %d\n", name, int(first), int(end) - 1);
    hw->SM_Clear();

    // On a first pass the stream must be consumed to the window's end: a socket failure that
    // leaves no socket does not stop the pass, it decides its result at the end.
    int deferred = 0;
    auto noSocketLeft = [&](int code) {
        if (firstPass) {
            if (deferred == 0) deferred = code;
        } else {
            r = code;
        }
    };

    bool second = false;
    uint32_t b = first;
    for (; b < end && r == 0; ++b) {
        if (h->SysEvtChk() != 0) {
            r = 1;
            break;
        }
        if (!h->SectorEnableGet(1, b)) {
            // The block's bytes are in the stream all the same: they are passed over, so that
            // the next block takes its own data.
            for (uint32_t p = 0; p < P; ++p) {
                required += pageBytes;
                topUp("assert failed: nNumPages_MS > 0");
                machineAddr += uint32_t(pageBytes);
            }
            levelsCheck();
            continue;
        }
        if (op == AlgorithmTypes::VERIFY) {
            DummyLoad();
            const uint32_t perSector = m_bb_mgr_p->ErrorBitsAllowedPerSector(int(b));
            m_ErrBitsPageLimit = perSector <= m_ErrBitsPageOption ? perSector : m_ErrBitsPageOption;
            for (uint32_t i = 0; i < kSockets; ++i)
                m_ErrBitsLeftInBlock[i] = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(b));
        }
        const uint32_t excluded =
            (op == AlgorithmTypes::VERIFY && QueryExpOnChipECCState(int(b))) ? m_SpareAreaSize : 0;
        uint32_t phys[4] = {b, b, b, b}, dieBlock[4], die[4];
        BlockNumTranslate(b, phys, dieBlock, die);
        SetChipECC(QueryExpOnChipECCState(int(b)));

        for (uint32_t d = 0; d < Dies() && r == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
            DummyLoad();
            const bool interleaved = true;
            hw->SM_SetSwitchMask(2, 0);
            CompareMaskSet(m_DataCompMask);
            required += pageBytes;
            topUp("assert failed: nNumPages_MS > 0");

            // The page the machine works on (-1: none); its result is collected exactly once.
            int running = -1;
            auto judge = [&](const char* text) {
                if (running < 0) return;
                const uint32_t page = uint32_t(running);
                running = -1;
                uint16_t m = hw->SM_VerData_GetResult();
                if (m == 0) return;
                if (op == AlgorithmTypes::VERIFY) m = ProcessVerifyBitFail(b, page, m, nullptr);
                if ((m & 0x0F) == 0) return;
                dbgprintf(text, int(b), int(page));
                // Through MisCompare: the platform layer's failure record names the page too.
                if (!MisCompare(op, uint8_t(m & 0x0F), DeviceAddrCompute(b, page), 0)) noSocketLeft(failCode);
            };

            uint32_t p = 0;
            for (; p < P && r == 0; ++p) {
                const uint32_t n = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
                if (n != m_PageWords)
                    ExcErrorMsg(553, __LINE__, kFile, "QV des not support  partial page yet\n");
                DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                uint8_t* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
                m_bb_mgr_p->PageDataGet(b, p, mode, bufs, win);
                if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
                    // The machine takes the page from the stream: the scheme must hand out the
                    // window's own bytes at the page's image position, unchanged.
                    const uint64_t at = (uint64_t(b) * P + p) * m_PageBytes;
                    const uint64_t off = win.Offset();
                    const bool same = bufs[0] != nullptr && at >= off &&
                                      reinterpret_cast<uintptr_t>(bufs[0]) ==
                                          reinterpret_cast<uintptr_t>(win.beg_data_p) + uintptr_t(at - off);
                    if (!same) {
                        dbgprintf("This special BBM might can't run with QV\n");
                        ExcErrorMsg(553, __LINE__, kFile, "buf_p != data_pp[0]");
                    }
                } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                    ImagePageInfo probe;
                    CreatePseudoImagePageInfo(probe, int(b), int(p));
                    PseudoRelease release{h, probe};
                    DATA_MODE_E probeMode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                    uint8_t* probeBufs[4] = {nullptr, nullptr, nullptr, nullptr};
                    m_bb_mgr_p->PageDataGet(b, p, probeMode, probeBufs, probe);
                    DestroyPseudoImagePageInfo(probe);
                } else {
                    ExcErrorMsg(553, __LINE__, kFile, nullptr);
                }

                uint32_t addr[5] = {};
                GenerateDevAddr(dieBlock, p, addr);
                hw->SM_SetNandAddr(addr, second);
                judge("Prog/Verify fail @ blk %d, page %d\n");
                if (r != 0) break;  // no socket left: nothing more is started
                hw->SD_MassStorageWaitDone();

                if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
                    hw->QV_StartOp(op, n - excluded, machineAddr, interleaved, firstPass, second);
                    running = int(p);
                } else {
                    // Standard cycles with the machine idle; sockets without data for the page
                    // stay out of it, as in the standard mode.
                    hw->SM_ResetSwitchMask();
                    const uint8_t m = uint8_t(CheckDutlife(mode, bufs) & 0xF);
                    const bool partial = m != 0 && m != 0xF;
                    if (partial) SetDutsState(m);
                    if (m != 0 && op == AlgorithmTypes::PROGRAM) {
                        if (BlkAddSet(kCmdProgram, false, b, dieBlock, p, int(StatusPolls()), false) != 0) {
                            noSocketLeft(failCode);
                        } else {
                            PerSocketWrite(bufs, n);
                            Cmd(kCmdProgramConfirm);
                            Spin(10);
                            // The page's own status, as in the standard mode.
                            if (BusyWait(int(StatusPolls()), AlgorithmTypes::PROGRAM, DeviceAddrCompute(b, p),
                                         true) != 0 ||
                                GetProgResult(b, dieBlock, p) != 0)
                                noSocketLeft(failCode);
                        }
                    } else if (m != 0 && op == AlgorithmTypes::VERIFY) {
                        if (ReadSetup(b, dieBlock, p) != 0)
                            noSocketLeft(2);
                        else if (PageVerifySet(b, p, bufs, n - excluded) != 0)
                            noSocketLeft(failCode);
                    }
                    if (partial) SetDutsState(0xFF);
                    hw->SM_SetSwitchMask(2, 0);
                }
                if (p + 1 < P) {
                    required += pageBytes;
                    topUp("assert failed: nNumPages_MS > 0");
                }
                machineAddr += uint32_t(pageBytes);
                second = !second;
            }
            // The last page (a page is still running only while the result is 0).
            if (r == 0) judge("Final Prog/Verify fail @ blk %d, page %d\n");
            // A block that ran to its end has taken exactly what was loaded for it.
            if (p == P) levelsCheck();
            hw->SM_ResetSwitchMask();
        }
    }

    // Drain on a first pass: the rest of the window goes through the page RAM into the
    // window's first page, so that the host's stream ends where the window does.
    if (firstPass && b < winEnd) {
        dbgprintf("StdNand::%s_QV() blk %d to %d - Calc CRC\n", name, int(b), int(winEnd) - 1);
        if (win.beg_data_p == nullptr || win.end_data_p < win.beg_data_p ||
            uint64_t(win.end_data_p - win.beg_data_p) + 1 < m_PageBytes)
            ExcErrorMsg(552, __LINE__, kFile, "Streamed window holds no page for the stream's drain");
        for (; b < winEnd; ++b) {
            required += pageBytes;
            topUp("assert failed: nNumPages_MS>0");
            for (uint32_t p = 0; p < P; ++p) {
                if (p + 1 < P) {
                    required += pageBytes;
                    topUp("assert failed: nNumPages_MS>0");
                }
                // The page's bytes must have landed before they are read.
                hw->SD_MassStorageWaitDone();
                hw->QV_CopyBRAMBuffer(win.beg_data_p, m_PageBytes, machineAddr, true);
                machineAddr += uint32_t(pageBytes);
            }
            levelsCheck();
        }
    }

    hw->SD_MassStorageWaitDone();
    hw->QV_MassStorageSetAddrWrapMode(0);
    hw->SD_MassStorageSetNumPages(16);
    hw->SM_ResetSwitchMask();
    m_QvStreamPos = pos;
    if (loaded > 0) {
        uint64_t state = 1, position = pos + uint64_t(loaded) * kStreamPage, extra = 0;
        (void)h->MassStorageControl(2, state, position, extra);
    }
    // A first pass that lost every socket fails like any other pass.
    if (r == 0) r = deferred;
    if (r == 0) r = ProgStatusCheck();
    if (ResetDevice() != 0) r = 6;
    return r;
}
