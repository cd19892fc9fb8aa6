// The standard NAND engine's verify and read requests: hardware compare of every page the scheme
// hands out against one buffer for all sockets or one per socket, with page and block bit-error
// budgets, and reads of the selected socket into the scheme's buffers.
#include <cstring>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
// Runs hardware verify and data readout over blocks, dies and pages. Verify_Std walks a window
// through BlockPass, while VerifyBlock_Std handles one block: it sets the page error limit,
// obtains the buffers of a page, sets up the read and hands the compare to the gang or the
// per-socket routine. Both routines pass bit-error counts to ProcessVerifyBitFail, which charges
// them to m_ErrBitsLeftInBlock, a budget that carries over from page to page. Read goes block,
// die, page in the same manner but copies data out. A nonzero result ends the loops.
constexpr uint8_t kCmdRead = 0x00;
// Number of rows in the per-sector error table; the sector loop in ProcessVerifyBitFail stops here
// even if the main area holds more sectors.
constexpr int kSectorRows = int(NANDHardwareAPI::kBitErrTableSectors);  // 512-byte sectors (8 KiB main area)
}  // namespace

// Starts from die 0 and clears the kFirstVerify bit whatever the pass returned, leaving the other
// first-call bits as they are.
int StdNand::Verify(ImagePageInfo& win)
{
    SwitchToDie(0, nullptr);
    const int r = WindowPass(win, AlgorithmTypes::VERIFY);
    m_FirstCallFlags = uint8_t(m_FirstCallFlags & ~kFirstVerify);
    return r;
}

int StdNand::Verify_Std(ImagePageInfo& win)
{
    dbgprintf("StdNand::Verify() blk %d to %d\n", int(win.sector_num),
              int(win.sector_num + win.num_sectors - 1));
    const uint32_t end = WindowEnd(win, PassBlockCount());
    ChipEnable(false);
    int r = BlockPass(win, end, AlgorithmTypes::VERIFY, false);
    // The reset also runs after a failed pass, and its own failure replaces the earlier result
    // with 11.
    if (ResetDevice() != 0) r = 11;
    return r;
}

// Stops at the first page that gives a nonzero result: 2 for a failed read setup, 11 for a
// miscompare that ends the job or a failed die reset.
int StdNand::VerifyBlock_Std(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks)
{
    // The stricter of the scheme's limit and the job option applies: a scheme limit of 4 with an
    // option of 1 allows 1 bit error.
    const uint32_t perSector = m_bb_mgr_p->ErrorBitsAllowedPerSector(int(logBlk));
    m_ErrBitsPageLimit = perSector <= m_ErrBitsPageOption ? perSector : m_ErrBitsPageOption;
    // A total below 0x0FFFFFFF counts as a real block budget and is reported as error 552; larger
    // values pass without a report.
    if (m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(logBlk)) < 0x0FFFFFFFu) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        ExcErrorMsg(552, __LINE__, kFile, "TotallyErrorBitsAllowedInBlock not supported on ZK1");
    }
    const uint32_t excluded = QueryExpOnChipECCState(int(logBlk)) ? m_SpareAreaSize : 0;
    int r = 0;
    for (uint32_t p = 0; p < m_PagesPerBlock && r == 0; ++p) {
        PageData d;
        if (!PageSocketsSet(win, logBlk, p, d)) continue;
        if (ReadSetup(logBlk, blocks, p) != 0) {
            // The socket state goes back to 0xFF on this exit too, so that a partial page does not
            // leave its socket selection behind.
            if (d.partial) SetDutsState(0xFF);
            return 2;
        }
        // With on-chip ECC reported, the last words of the page are not compared: 2112 words with
        // a spare area of 64 leave 2048. The test keeps the unsigned difference from wrapping when
        // the page is shorter than the spare area.
        const uint32_t words = d.words > excluded ? d.words - excluded : 0;
        if (d.mode == BadBlockMgr::DATA_MODE_ALL_DUTS)
            r = PageVerifyGang(logBlk, p, d.bufs[0], words);
        else if (d.mode == BadBlockMgr::DATA_MODE_PER_DUT)
            r = PageVerifySet(logBlk, p, d.bufs, words);
        if (d.partial) SetDutsState(0xFF);
    }
    if (r == 0 && (m_parms->flags2 & 0x10u) && ResetDie() != 0) r = 11;
    return r;
}

// Compares one buffer with all sockets at once. With a budget of 0 a mismatch fails the socket
// directly; otherwise its bit is set once its count exceeds the budget. The result is 0 even after
// a mismatch if MisCompare returns true, and 11 if it returns false.
int StdNand::PageVerifyGang(uint32_t logBlk, uint32_t page, const uint8_t* buf, uint32_t n)
{
    if (n > m_PageWords) Raise(40, __LINE__, "Page of %u words is longer than the device page", unsigned(n));
    CompareMaskSet(m_DataCompMask);
    int counts[4] = {0, 0, 0, 0};
    uint32_t results[4] = {0, 0, 0, 0};
    const int budget = int(m_ErrBitsPageLimit);
    uint16_t mask;
    if (m_DataWidth == 16) {
        // Bus words in the target's byte order, compared one at a time with the same rules.
        mask = 0;
        int64_t cnt[4] = {0, 0, 0, 0};
        for (uint32_t k = 0; k < n; ++k) {
            // The first byte of the pair is the high half: 0x12, 0x34 becomes 0x1234.
            const uint16_t want = uint16_t((buf[2 * k] << 8) | buf[2 * k + 1]);
            CompareValueSet(want);
            const uint16_t mm = GangLoad();
            if (budget == 0) {
                mask = uint16_t(mask | mm);
                continue;
            }
            for (uint32_t i = 0; i < kSockets; ++i) {
                // A socket past its budget is not counted further, so its result keeps the word at
                // which the limit was crossed.
                if (!(mm & (1u << i)) || cnt[i] > budget) continue;
                // The gang load tells which sockets differ, not by how many bits, so the socket's
                // own word is read and the differing bits are counted: 0x1234 against 0x1230 is
                // one.
                cnt[i] += __builtin_popcount(uint32_t(want ^ bus::Read16(m_DutReadReg_p[i])));
                if (cnt[i] > budget) {
                    // The error count sits in the top 8 bits and the word index in the low 24: 3
                    // errors reached at word 100 give 0x03000064.
                    results[i] = k | (uint32_t(cnt[i]) << 24);
                    mask = uint16_t(mask | (1u << i));
                }
            }
        }
    } else if (budget == 0) {
        mask = m_NandAPI_p->DataCompareBuff8(buf, n);
    } else {
        mask = m_NandAPI_p->DataCompareBuff8(buf, n, budget, results);
    }
    if (budget != 0) {
        for (uint32_t i = 0; i < kSockets; ++i) counts[i] = int(results[i] >> 24);
        (void)ProcessVerifyBitFail(logBlk, page, 0, counts);
    }
    if (mask == 0) return 0;
    int r = 0;
    if (!MisCompare(AlgorithmTypes::VERIFY, uint8_t(mask & 0xFF), DeviceAddrCompute(logBlk, page),
                    CompareValueGet()))
        r = 11;
    if (budget != 0)
        for (uint32_t i = 0; i < kSockets; ++i)
            if (mask & (1u << i))
                FmtEvt("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", int(i),
                       int(results[i] >> 24), int(results[i] & 0xFFFFFF), int(logBlk), int(page));
    return r;
}

// Compares word by word, because the sockets may expect different values. A miscompare is reported
// at once and the page goes on unless MisCompare returns false.
int StdNand::PageVerifySet(uint32_t logBlk, uint32_t page, uint8_t* const bufs[4], uint32_t n)
{
    if (n > m_PageWords) Raise(40, __LINE__, "Page of %u words is longer than the device page", unsigned(n));
    CompareMaskSet(m_DataCompMask);
    int counters[4] = {0, 0, 0, 0};
    const bool wide = m_DataWidth == 16;
    const uint32_t budget = m_ErrBitsPageLimit;
    for (uint32_t k = 0; k < n; ++k) {
        uint16_t want[4];
        for (uint32_t i = 0; i < kSockets; ++i) {
            // A socket without a buffer is compared with all ones, the value of erased flash.
            want[i] = 0xFFFF;
            if (bufs[i] != nullptr)
                want[i] = wide ? uint16_t((bufs[i][2 * k] << 8) | bufs[i][2 * k + 1]) : bufs[i][k];
            bus::Write16(m_DutAddrReg[i], want[i]);
        }
        const uint16_t mode = bus::Read16(m_ModeReg);
        // Bit 0x08 is set just for the gang load, after the expected values are in the address
        // registers; the saved mode is then written back.
        bus::Write16(m_ModeReg, uint16_t(mode | 0x08));
        const uint16_t mask = GangLoad();
        bus::Write16(m_ModeReg, mode);
        for (uint32_t i = 0; i < kSockets; ++i) bus::Write16(m_DutAddrReg[i], 0);
        if (mask == 0) continue;
        for (uint32_t i = 0; i < kSockets; ++i) {
            if (!(mask & (1u << i)) || uint32_t(counters[i]) > budget) continue;
            const uint16_t got = bus::Read16(m_DutReadReg_p[i]);
            // On an 8-bit device the upper half must be dropped: 0xFFFF expected for a missing
            // buffer and 0x00FF read would otherwise count 8 errors instead of 0.
            const uint32_t diff = wide ? uint32_t(want[i] ^ got) : uint32_t((want[i] ^ got) & 0xFF);
            counters[i] += __builtin_popcount(diff);
        }
        const uint16_t failed = ProcessVerifyBitFail(logBlk, page, 0, counters);
        if (failed == 0) continue;
        if (budget != 0)
            for (uint32_t i = 0; i < kSockets; ++i)
                if (failed & (1u << i))
                    FmtEvt("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n",
                           int(i), counters[i], int(k), int(logBlk), int(page));
        if (!MisCompare(AlgorithmTypes::VERIFY, uint8_t(failed & 0xFF), DeviceAddrCompute(logBlk, page) + k,
                        0))
            return 11;
    }
    return 0;
}

// Turns error counts into a mask of failed sockets. A socket passes if its count is within both
// the page limit and what is left of its block budget. The counts come from the caller or, if
// counts is null, from the state machine.
uint16_t StdNand::ProcessVerifyBitFail(uint32_t logBlk, uint32_t page, uint16_t mask, const int* counts)
{
    uint8_t table[kSectorRows][4] = {};
    uint16_t result = 0;
    int e[4] = {0, 0, 0, 0};
    bool judged[4] = {false, false, false, false};
    if (counts != nullptr) {
        for (uint32_t i = 0; i < kSockets; ++i) {
            judged[i] = counts[i] > 0;
            e[i] = counts[i];
        }
    } else {
        // The state machine's counts: its result register and, on builds that keep them, the
        // per-word records summed per sector.
        const uint32_t v = m_NandAPI_p->GetBitErrStatus(table, uint16_t(m_MainAreaSize * (m_DataWidth / 8u)));
        // Without recorded bit errors the caller's mask is returned unchanged and nothing is
        // charged to the block budget.
        if (v == 0) return mask;
        result = mask;
        const bool records = m_NandAPI_p->BitErrRecordAreaInstalled();
        for (uint32_t i = 0; i < kSockets; ++i) {
            // Bit i + 4 in the mask excludes socket i from this judgement: 0x01 is judged, whereas
            // 0x11 keeps its failure bit.
            judged[i] = (mask & (1u << i)) && !(mask & (1u << (i + 4)));
            // The packed counts are 8 bits a socket with the record area and 4 without: the second
            // socket has 3 errors in 0x0302 or in 0x32 respectively.
            e[i] = int(records ? (v >> (8 * i)) & 0xFF : (v >> (4 * i)) & 0xF);
        }
    }
    for (uint32_t i = 0; i < kSockets; ++i) {
        if (!judged[i]) continue;
        // Messages number the sockets in reverse: index 0 is Skt4 and index 3 is Skt1.
        const int sock = int(4 - i);
        const uint32_t ei = uint32_t(e[i]);
        if (ei <= m_ErrBitsPageLimit && ei <= m_ErrBitsLeftInBlock[i]) {
            result = uint16_t(result & ~(1u << i));
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", int(logBlk), int(page), sock,
                      e[i]);
        } else {
            result = uint16_t(result | (1u << i));
            FmtEvt("Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed %d\n",
                   int(logBlk), int(page), sock, e[i], int(m_ErrBitsPageOption));
        }
        // A socket that failed is charged as well. If 3 are left and 4 were found, the budget
        // becomes 0 instead of wrapping around.
        if (m_ErrBitsLeftInBlock[i] >= ei) {
            m_ErrBitsLeftInBlock[i] -= ei;
        } else {
            FmtEvt(
                "Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this "
                "block)\n",
                int(logBlk), int(page), sock, e[i], int(m_ErrBitsLeftInBlock[i]));
            m_ErrBitsLeftInBlock[i] = 0;
        }
    }
    const uint8_t perSector = m_NandAPI_p->m_ErrBitsPerSector;
    // This check can fail a socket that passed the page limit. The table is filled from the state
    // machine alone, so with counts from the caller it is all zero and nothing fails here.
    if (m_NandAPI_p->BitErrRecordAreaInstalled() && perSector != 0) {
        const uint32_t sectors = (m_MainAreaSize * (m_DataWidth / 8u)) / 512;
        for (uint32_t i = 0; i < kSockets; ++i) {
            for (uint32_t j = 0; j < sectors && j < uint32_t(kSectorRows); ++j) {
                if (table[j][i] <= perSector) continue;
                result = uint16_t(result | (1u << i));
                FmtEvt(
                    "Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- ErrBitsAllowedPerSector "
                    "%d\n",
                    int(logBlk), int(page), int(j), int(4 - i), int(table[j][i]), int(perSector));
                break;
            }
        }
    }
    return result;
}

// The addresses of registers 13 to 16 are fetched on the first call and kept in statics; later
// calls just read the registers.
void StdNand::GetDutsValue(uint16_t out[4])
{
    static uint32_t s_regs[4] = {};
    static bool s_fetched = false;
    if (!s_fetched) {
        for (int i = 0; i < 4; ++i) s_regs[i] = Host()->RegisterAddrGet(13 + i);
        s_fetched = true;
    }
    for (int i = 0; i < 4; ++i) out[i] = bus::Read16(s_regs[i]);
}

int StdNand::Read(ImagePageInfo& win)
{
    const uint32_t count = m_bb_mgr_p->NumBlocksReadGet();
    // The sum is taken in 64 bits so that a large window cannot wrap below the block count.
    const uint64_t wantEnd = uint64_t(win.sector_num) + win.num_sectors;
    const uint32_t end = uint32_t(wantEnd < count ? wantEnd : count);
    dbgprintf("StdNand::Read()  blk %d to %d\n", int(win.sector_num),
              int(win.sector_num + win.num_sectors - 1));
    m_bReadRan = true;
    SwitchToDie(0, nullptr);
    ChipEnable(false);
    FlashProgAPI* h = Host();
    int r = 0;
    for (uint32_t b = win.sector_num; b < end && r == 0; ++b) {
        // A block the scheme (or the host) takes out of the job is not read, as it is neither
        // programmed nor verified: a scheme leaves such blocks unmapped.
        if (!h->SectorEnableGet(1, b + m_SectorOffset)) continue;
        if (h->SysEvtChk() != 0) {
            r = 1;
            break;
        }
        uint32_t phys[4] = {b, b, b, b}, dieBlock[4], die[4];
        BlockNumTranslate(b, phys, dieBlock, die);
        for (uint32_t d = 0; d < Dies() && r == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
            for (uint32_t p = 0; p < m_PagesPerBlock && r == 0; ++p) {
                const uint32_t n = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
                uint8_t* dest = nullptr;
                m_bb_mgr_p->PageDataGetRead(b, p, dest, win);
                if (dest == nullptr) continue;
                if (n > m_PageWords)
                    Raise(40, __LINE__, "Page of %u words is longer than the device page", unsigned(n));
                // Access mode 1 covers the read setup and mode 2 the data transfer; the final
                // reset is bracketed in the same way.
                h->AccessModeSet(1);
                if (ReadSetup(b, dieBlock, p) != 0) {
                    r = 12;
                    break;
                }
                h->AccessModeSet(2);
                SinglePortRead(dest, n);
            }
        }
    }
    if (r == 0 && m_OtpInfo_p != nullptr) r = ReadOTP(win);
    h->AccessModeSet(1);
    // Reset runs after an early stop or error too, and its failure overrides the earlier code with
    // 12. The scheme is notified of new image data just when everything succeeded.
    if (ResetDevice() != 0) r = 12;
    h->AccessModeSet(2);
    if (r == 0) m_bb_mgr_p->NewImageDataNotify();
    return r;
}
