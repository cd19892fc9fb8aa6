// The standard NAND engine's factory bad-block scan: the engine's own mark reading on all four
// sockets at once (with the safety ID re-read per block), the scheme's page-check and table
// styles, special mark descriptors, and the check that image pages carry no bad-block mark.
#include <cstring>
#include <string>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
// The scan uses kCmdRead twice per page on two-cycle parts: once to open the read, and again after
// the ready wait so that the following loads deliver page data. kCmdReadSpare replaces both on
// one-cycle parts.
constexpr uint8_t kCmdRead = 0x00, kCmdReadConfirm = 0x30, kCmdReadSpare = 0x50, kCmdReset = 0xFF;

// Bit i stands for socket 4 - i, so walking from bit 3 down lists the sockets in ascending order:
// mask 0x9 gives "1, 4, ". The trailing separator stays, which suits a text that ends with the
// list.
std::string SocketList(uint32_t mask)
{
    std::string s;
    for (int i = 3; i >= 0; --i)
        if (mask & (1u << i)) s += std::to_string(4 - i) + ", ";
    return s;
}

// A set bit takes that data line out of the compare. Codes 1 and 2 therefore compare the whole
// word, 3 and 4 only the low half, and 5 and 6 only the high half.
uint16_t CodeMask(uint16_t code)
{
    switch (code) {
        case 1:
        case 2:
            return 0x0000;
        case 3:
        case 4:
            return 0xFF00;
        default:
            return 0x00FF;  // 5, 6
    }
}

// Descriptors hold other values too: 15 ends the list, and anything else outside 1 to 6 is a spare
// word that is stepped over.
bool IsMarkCode(uint16_t c)
{
    return c >= 1 && c <= 6;
}

// Host buffers of one scan step, given back however the step ends.
struct HostBuffers {
    FlashProgAPI* h;
    // Slots start null, so the destructor frees just what was allocated, be it after a partly
    // finished allocation loop or for the page-check style, which fills three of the four.
    void* p[4] = {};
    ~HostBuffers()
    {
        for (void* q : p)
            if (q != nullptr) h->HostBufFree(q);
    }
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Small operations on the info array and the mark pages

void StdNand::AddNewBadBlocksToTable(uint8_t* info)
{
    // The new bit is ORed in, so marks already known for other sockets survive: 0x01 with socket
    // index 2 added becomes 0x05.
    ForEachBlockToMark([&](uint32_t s, uint32_t b) { info[b] = uint8_t(info[b] | (1u << s)); });
}

bool StdNand::IsBlockBad(uint32_t socket, uint32_t block)
{
    if (block >= m_DevBlocks) ExcErrorMsg(32, __LINE__, kFile, "assert failed: nBlockNum<m_DevBlocks");
    // The & binds tighter than the &&, so the socket range is tested before the table is shifted.
    // A socket index out of range reads as not bad.
    return socket < kSockets && (m_PrimaryBadBlockInfo_p[block] >> socket) & 1u;
}

// The number of mark pages is the number of bits set among 0x10, 0x20 and 0x40; with none set, the
// first two pages are used. Callers pass each index below this count to GetRealBBMarkPage.
int StdNand::GetBBMarkPages(uint32_t)
{
    // Worked out once per set of device flags (the device table's flags do not change).
    static uint32_t s_bits = 0;
    // Both statics are shared by all engine objects, so the count is worked out again whenever the
    // flag bits differ from the remembered ones.
    static int s_pages = 0;
    const uint32_t bits = m_parms->flags3 & 0x70u;
    if (bits == 0) return 2;
    if (bits != s_bits) {
        s_bits = bits;
        s_pages = __builtin_popcount(bits);
    }
    return s_pages;
}

// Turns a mark page index into a page number, in ascending page order: bit 0x40 is page 0, 0x20
// the last page but one, 0x10 the last page. With all three set and 64 pages per block, indexes 0,
// 1 and 2 give pages 0, 62 and 63.
uint32_t StdNand::GetRealBBMarkPage(uint32_t block, int index)
{
    const uint32_t bits = m_parms->flags3 & 0x70u;
    if (bits == 0) return uint32_t(index);
    if (index == 0 && (bits & 0x40u)) return 0;
    // This test must come before the 0x20 test. With both bits set the final index belongs to the
    // last page, and the 0x20 line would otherwise catch it.
    if ((bits & 0x10u) && index == GetBBMarkPages(block) - 1) return m_PagesPerBlock - 1;
    if (bits & 0x20u) return m_PagesPerBlock - 2;
    return uint32_t(index);
}

// The scheme's own descriptor wins over the built-in one for 16-bit parts with small pages. Null
// means no descriptor, in which case CheckImageBadBlkmark falls back to m_BadBlkmarkOffset.
const uint16_t* StdNand::MarkDescriptor(uint32_t pageWords)
{
    if (m_bb_mgr_p != nullptr && m_bb_mgr_p->HasSpecialBBmark()) return m_bb_mgr_p->GetSpecialBBmark();
    if (m_DataWidth == 16 && pageWords < 0x400) return default_BBmark_16bitsmallpage;
    return nullptr;
}

uint32_t StdNand::DescriptorLimit(uint32_t words) const
{
    // Entry i is spare word i: no walk goes past the spare area or the words the page holds.
    const uint32_t spare = words > m_MainAreaSize ? words - m_MainAreaSize : 0;
    // With 1024 main words and 32 spare words, a page of 1040 words gives 16 and a page of 1024
    // words or fewer gives 0, so a descriptor walk then looks at nothing.
    return spare < m_SpareAreaSize ? spare : m_SpareAreaSize;
}

// ---------------------------------------------------------------------------------------------
// Special mark descriptors on the bus

uint16_t StdNand::SpecialBBmarkCompare(const uint16_t* d)
{
    // The compare mask changes with each descriptor entry, so the caller's mask is kept here and
    // put back before returning.
    const uint16_t saved = CompareMaskGet();
    bool special = false;
    uint32_t v = 0;
    // With this option the compare value is a flag that means bad, instead of the erased value
    // that means good. A match then marks the socket, which is why readPos inverts the result.
    if (Option("Bad Block Flag Type", v) && v != 0) {
        uint32_t flag = 0;
        if (!Option("Special BB flag", flag))
            ExcErrorMsg(552, __LINE__, kFile, "Cannot find Special BB mark");
        CompareValueSet(uint16_t(flag));
        special = true;
    }
    auto finish = [&](uint16_t result) {
        CompareMaskSet(saved);
        CompareValueSet(0xFFFF);
        return result;
    };
    if (d == nullptr) return finish(0);
    auto readPos = [&](uint16_t code) -> uint16_t {
        if (!IsMarkCode(code)) {
            (void)GangLoad();
            // The loaded word is discarded, but the load itself is needed: it moves the device on
            // to the next spare word and keeps the column in step with the descriptor index.
            return 0;
        }
        CompareMaskSet(CodeMask(code));
        uint16_t m = GangLoad();
        // GangLoad reports the sockets that differ. If only socket index 0 matches the flag it
        // returns 0xE, and the inversion gives 0x1.
        if (special) m = uint16_t(~m & 0xF);
        return m;
    };
    // One read per entry from the mark column on: never past the end of the page.
    const uint32_t limit = m_DescReadLimit;
    uint32_t i = 0;
    uint16_t result = 0;
    bool found = false;
    // Steps over leading entries that are no mark codes. The first real mark word supplies the
    // starting result, because the AND and OR steps below need a value to combine with.
    for (; i < limit && d[i] != 15; ++i) {
        const uint16_t m = readPos(d[i]);
        if (IsMarkCode(d[i])) {
            result = m;
            found = true;
            break;
        }
    }
    if (!found) return finish(0);
    // Odd codes are combined by AND: a socket is bad only if the words all carry the mark. When no
    // socket shows it in the first word, the walk can stop.
    if ((d[i] & 1u) && result == 0) {
        CompareMaskSet(saved);
        return 0;
    }
    for (++i; i < limit && d[i] != 15; ++i) {
        const uint16_t code = d[i];
        const uint16_t m = readPos(code);
        // Odd codes narrow the set of bad sockets and even codes widen it. Two entries of code 1
        // reporting 0x3 and then 0x1 leave 0x1, as the second word clears socket index 1.
        if (code == 1 || code == 3 || code == 5) result &= m;
        if (code == 2 || code == 4 || code == 6) result |= m;
        if (special) {
            uint16_t enabled = 0;
            // Inverting a compare can set bits for sockets that are not enabled, so those are
            // masked off. Result bit s belongs to host socket number 4 - s, the same order as in
            // SocketList.
            for (uint32_t s = 0; s < kSockets; ++s)
                if (Host()->SocketStatusGet(int(4 - s)) == SKT_ENABLE)
                    enabled = uint16_t(enabled | (1u << s));
            result &= enabled;
        }
        if ((code == 1 || code == 3 || code == 5) && result == 0) break;
    }
    return finish(result);
}

// ---------------------------------------------------------------------------------------------
// The scan

int StdNand::BadBlockMemUpdate(uint8_t* info)
{
    // Fills info with one byte per device block, bit s set when the block is bad on socket index
    // s. Returns 0 when the scan completed and 1 when it failed. A scheme style gets the first try
    // if detection is on; otherwise, or as a fallback, the engine reads the marks itself.
    FlashProgAPI* h = Host();
    const bool lane8 = h->HostFlagGet(8);
    // The done flag is cleared for the length of the scan and set to 1 again before each return,
    // on failure as well as success.
    h->BBScanDoneSet(0);
    Spin(5000);
    if (ResetDevice() != 0) {
        h->BBScanDoneSet(1);
        return 1;
    }
    SetChipECC(0);
    (void)m_bb_mgr_p->BB_InitialHandleBBMark();
    // Common exit that also restores the data compare mask, which the scan changes for IDs and
    // mark words.
    auto done = [&](int r) {
        CompareMaskSet(m_DataCompMask);
        h->BBScanDoneSet(1);
        return r;
    };

    // The safety ID re-read of the scan: 0 = passed (or failed with sockets left).
    auto safetyId = [&](uint32_t block) -> int {
        ChipEnable(false);
        IdSequence();
        CompareMaskSet(m_DataCompMask);
        CompareValueSet(m_parms->man_id);
        uint16_t expected = m_parms->man_id;
        uint16_t m = GangLoad();
        // The first load is compared with man_id, and only if no socket differs is the next one
        // compared with dev_id. The variable expected follows along, so that the failure report
        // names the value that was really compared.
        if (m == 0) {
            expected = m_parms->dev_id;
            CompareValueSet(expected);
            m = GangLoad();
        }
        if (m == 0) return 0;
        ::Post2EvtLog(("StdNand::BadBlockMemUpdate(): ID read failed at blk=" + std::to_string(block) +
                       " on socket(s): " + SocketList(m))
                          .c_str());
        // MisCompare returning true means the job can go on, so the scan continues with the
        // remaining sockets; false ends it.
        return MisCompare(AlgorithmTypes::IDCHECK, uint8_t(m & 0xFF), 0, expected) ? 0 : 1;
    };

    bool scanFailed = false;
    // Stays true when detection is off, when the style is the default one, or when a scheme style
    // failed and falling back is allowed. It is cleared only after the scheme has delivered the
    // block info.
    bool ownScan = true;
    if (m_BBDetection != 0) {
        ChipEnable(false);
        if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE) {
            HostBuffers bufs{h};
            for (auto& p : bufs.p) {
                // Two bytes per word whatever the data width, since the words are stored as 16-bit
                // values from the read-back registers.
                p = h->HostBufAlloc(m_PageWords * 2);
                if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No enough memory allocated\n");
            }
            uint32_t readBack[4];
            for (int i = 0; i < 4; ++i) readBack[i] = h->RegisterAddrGet(13 + i);
            // Caps the walk at the pages the device has, whatever count the scheme reports. The
            // product is formed in 64 bits so that it cannot wrap.
            const uint64_t maxPages = uint64_t(m_PagesPerBlock) * m_DevBlocks;
            for (int i = 0; uint64_t(i) < maxPages && i < m_bb_mgr_p->BB_TableGetNumPages(); ++i) {
                int block = 0, page = 0;
                m_bb_mgr_p->BB_TableQueryPage(i, block, page);
                if (block < 0 || uint32_t(block) >= m_DevBlocks || page < 0 ||
                    uint32_t(page) >= m_PagesPerBlock)
                    Raise(40, __LINE__,
                          "Bad block table page %d at block %d, page %d lies outside the device", i, block,
                          page);
                uint32_t dieBlock[4], die[4];
                BlockNumTranslate(uint32_t(block), nullptr, dieBlock, die);
                SwitchToDie(die[0], nullptr);
                if (!m_bSafetyIDCheckClosed && safetyId(uint32_t(block)) != 0) break;
                // The ID sequence in between has changed the chip enable and the command state, so
                // the die is selected again before the page read.
                SwitchToDie(die[0], nullptr);
                if (TwoCycleRead()) {
                    if (BlkAddSet(kCmdRead, false, uint32_t(block), dieBlock, uint32_t(page),
                                  int(m_read_timeout), false) != 0) {
                        dbgprintf(
                            "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                            "checkpageindex, "
                            "m_read_timeout) != 0\n");
                        // Leaving the loop is not yet a failed scan. The checks after the two
                        // styles ask for active sockets and for the scheme's block info, and
                        // decide from those.
                        break;
                    }
                    Cmd(kCmdReadConfirm);
                    if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ,
                                 DeviceAddrCompute(uint32_t(block), uint32_t(page)), true) != 0) {
                        dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
                        break;
                    }
                    Cmd(kCmdRead);
                    Spin(10);
                } else if (BlkAddSet(kCmdRead, true, uint32_t(block), dieBlock, uint32_t(page),
                                     int(m_read_timeout), false) != 0) {
                    dbgprintf(
                        "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != "
                        "0\n");
                    break;
                }
                uint16_t* words[4];
                for (int s = 0; s < 4; ++s) words[s] = static_cast<uint16_t*>(bufs.p[s]);
                for (uint32_t k = 0; k < m_PageWords; ++k) {
                    m_NandAPI_p->SetDataPins(0xFFFF, true);
                    (void)GangLoad();
                    // One gang load clocks a word out of the four sockets together; each socket's
                    // own word is then fetched from its register. Both must happen before the next
                    // load replaces the data.
                    for (int s = 0; s < 4; ++s) words[s][k] = bus::Read16(readBack[s]);
                }
                // The scheme gets the page as one buffer per socket and ends the walk early by
                // returning 0.
                if (m_bb_mgr_p->BB_TableAnalyzeResult(i, words) == 0) break;
            }
        } else if (m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK) {
            HostBuffers bufs{h};
            static const char* const kNoMem[3] = {"NO enough memory for pcompdata\n",
                                                  "NO enough memory for pcompmask\n",
                                                  "NO enough memory for pcompresult\n"};
            for (int k = 0; k < 3; ++k) {
                bufs.p[k] = h->HostBufAlloc(m_PageWords * 2);
                if (bufs.p[k] == nullptr) ExcErrorMsg(553, __LINE__, kFile, kNoMem[k]);
            }
            auto* compData = static_cast<uint16_t*>(bufs.p[0]);
            auto* compMask = static_cast<uint16_t*>(bufs.p[1]);
            auto* result = static_cast<uint16_t*>(bufs.p[2]);
            bool stop = false;
            int marked = 0;
            for (uint32_t d = 0; d < Dies() && !stop; ++d) {
                SwitchToDie(d, nullptr);
                const NandDieInfo& di = m_DieInfo_p[d];
                for (uint32_t b = di.first_block; b <= di.last_block && b < m_DevBlocks && !stop; ++b) {
                    if (!m_bSafetyIDCheckClosed) {
                        // With this flag the ID re-read is skipped once after a marked page was
                        // found. If only block 10 is marked, block 11 goes without the ID read and
                        // block 12 has it again.
                        if ((m_parms->flags3 & 0x02u) && marked > 0) {
                            marked = 0;
                        } else {
                            if (m_parms->flags1 & 0x20000u) ChipEnablePulse();
                            if (safetyId(b) != 0) {
                                stop = true;
                                break;
                            }
                        }
                    }
                    uint32_t dieBlock[4];
                    BlockNumTranslate(b, nullptr, dieBlock, nullptr);
                    const int pages = m_bb_mgr_p->BB_MarkGetNumPages(int(b));
                    for (int j = 0; j < int(m_PagesPerBlock) && j < pages && !stop; ++j) {
                        int page = 0;
                        // The scheme chooses the page and fills in a compare value and mask for
                        // each word of it, so both arrays must be refreshed before every page.
                        m_bb_mgr_p->BB_MarkQueryPage(j, int(b), page, compData, compMask);
                        if (page < 0 || uint32_t(page) >= m_PagesPerBlock)
                            Raise(40, __LINE__, "Mark check page %d of block %u lies outside the block", page,
                                  unsigned(b));
                        if (TwoCycleRead()) {
                            if (BlkAddSet(kCmdRead, false, b, dieBlock, uint32_t(page), int(m_read_timeout),
                                          false) != 0) {
                                dbgprintf(
                                    "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                                    "m_read_timeout) != 0\n");
                                // Ends only the page loop of this block; the scan goes on with the
                                // next block, unlike a failed ID read, which sets stop.
                                break;
                            }
                            Cmd(kCmdReadConfirm);
                            if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ,
                                         DeviceAddrCompute(b, uint32_t(page)), true) != 0) {
                                dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
                                break;
                            }
                            Cmd(kCmdRead);
                            Spin(10);
                        } else if (BlkAddSet(kCmdRead, true, b, dieBlock, uint32_t(page), int(m_read_timeout),
                                             false) != 0) {
                            dbgprintf(
                                "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, "
                                "m_read_timeout) != 0\n");
                            break;
                        }
                        for (uint32_t k = 0; k < m_PageWords; ++k) {
                            CompareMaskSet(compMask[k]);
                            CompareValueSet(compData[k]);
                            m_NandAPI_p->SetDataPins(0xFFFF, true);
                            // Each entry holds the sockets whose word k differs from the expected
                            // value under its mask, not the data that was read.
                            result[k] = GangLoad();
                        }
                        const int r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, int(b), result);
                        // The result packs two things: a nonzero low byte counts the page as
                        // marked, while the next byte is a socket mask that stops the whole scan
                        // if it names a socket still active.
                        if (r & 0xFF) ++marked;
                        if ((uint32_t(r) >> 8) & ActiveMask()) stop = true;
                    }
                }
            }
        }

        if (m_BBMarkStyle != BadBlockMgr::BBMARK_DEFAULT) {
            if (ActiveMask() == 0) {
                dbgprintf("No active sockets left!\n");
                return done(1);
            }
            // Three outcomes follow: the scheme's info is used as it is; with m_BBDetection above
            // 1 the engine resets the device and scans by itself; otherwise the active sockets are
            // failed and the scan returns 1.
            if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
                dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                ownScan = false;
            } else if (m_BBDetection > 1) {
                ::Post2EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
                if (ResetDevice() != 0) return done(1);
            } else {
                ::Post2EvtLog("BB mark style As error met\n");
                MisCompare(AlgorithmTypes::POWERUP, ActiveMask(), 0, 0);
                return done(1);
            }
        }
    }

    if (ownScan) {
        ChipEnable(false);
        // A scheme that claims a descriptor but hands none is read like one without.
        const uint16_t* desc = m_bb_mgr_p->HasSpecialBBmark() ? m_bb_mgr_p->GetSpecialBBmark() : nullptr;
        const uint16_t* def16 =
            (m_DataWidth == 16 && m_MainAreaSize < 1024) ? default_BBmark_16bitsmallpage : nullptr;
        const bool hasSpecial = desc != nullptr;
        // A special descriptor is walked from the first spare word, so it starts at 0; without one
        // the read goes straight to the mark word.
        const uint32_t spareWord = hasSpecial ? 0 : m_BadBlkmarkOffset;
        // Two-cycle parts address the page as a whole, so the main area is added: 2048 main words
        // and mark offset 0 give column 2048. One-cycle parts use the spare read command, whose
        // column already counts from the spare area.
        const uint32_t column = spareWord + (TwoCycleRead() ? m_MainAreaSize : 0);
        // SpecialBBmarkCompare may load only what is left from the starting column: 16 spare words
        // and a start at word 5 leave 11.
        m_DescReadLimit = m_SpareAreaSize - spareWord;
        // With 8-bit marking on a 16-bit part, only one byte of the mark word counts. Host flag 8
        // picks which: mask 0xFF00 leaves the low byte to compare, 0x00FF the high byte.
        const uint16_t markMask = (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
                                      ? uint16_t(lane8 ? 0xFF00 : 0x00FF)
                                      : m_BBMarkCompMask;
        const bool zeroIsBad = (m_parms->flags3 & 0x80u) != 0;
        int marked = 0;
        // Allocated at the first bad block that needs filling and reused for later ones. The
        // buffer is released by hand, so a new return inside the loops must free it too.
        uint8_t* zeros = nullptr;
        for (uint32_t d = 0; d < Dies(); ++d) {
            SwitchToDie(d, nullptr);
            const NandDieInfo& di = m_DieInfo_p[d];
            for (uint32_t b = di.first_block; b <= di.last_block && b < m_DevBlocks; ++b) {
                // a. Safety ID re-read.
                if (!m_bSafetyIDCheckClosed) {
                    if ((m_parms->flags3 & 0x02u) && marked > 0) {
                        marked = 0;
                    } else if (safetyId(b) != 0) {
                        if (zeros != nullptr) h->HostBufFree(zeros);
                        return done(1);
                    }
                }
                // b, c. The mark pages.
                const uint32_t active = ActiveMask();
                uint32_t dieBlock[4];
                BlockNumTranslate(b, nullptr, dieBlock, nullptr);
                // Collects the result over the mark pages: a mark on one of them is enough to make
                // the block bad for that socket.
                uint32_t bits = 0;
                const int pages = GetBBMarkPages(b);
                for (int j = 0; j < pages; ++j) {
                    const uint32_t page = GetRealBBMarkPage(b, j);
                    const uint32_t failAddr = DeviceAddrCompute(dieBlock[0], page) + column;
                    if (m_parms->flags2 & 0x40u) {
                        ChipEnablePulse();
                        Cmd(kCmdReset);
                        if (BusyWait(int(m_ResetTimeout), AlgorithmTypes::READ, 0, true) != 0) {
                            if (zeros != nullptr) h->HostBufFree(zeros);
                            h->BBScanDoneSet(1);
                            return 1;
                        }
                    }
                    uint32_t rows[4];
                    // The translated block can differ per socket, so each gets its own row
                    // address. Block 5 with 64 pages per block and page 1 gives row 321.
                    for (uint32_t i = 0; i < kSockets; ++i) rows[i] = dieBlock[i] * m_PagesPerBlock + page;
                    uint16_t bytes[6][4];
                    const int n = AddressBytes(rows, column, false, bytes);
                    const uint8_t opening = TwoCycleRead() ? kCmdRead : kCmdReadSpare;
                    if (m_AleStyle <= 7) {
                        Cmd(opening);
                        if (m_parms->flags1 & 0x10000u) ChipEnablePulse();
                        SendAddress(bytes, n);
                        if (TwoCycleRead()) Cmd(kCmdReadConfirm);
                    }
                    if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ, failAddr, true) != 0) {
                        // A timeout ends this block's pages but not the scan. Marks found so far
                        // are still stored and later blocks are read, while the method returns 1
                        // at the end.
                        scanFailed = true;
                        break;
                    }
                    Spin(10);
                    if (TwoCycleRead()) {
                        Cmd(kCmdRead);
                        if (m_parms->flags1 & 0x10u) Cmd(kCmdReadConfirm);
                    } else {
                        Cmd(kCmdReadSpare);
                    }
                    CompareMaskSet(markMask);
                    CompareValueSet(zeroIsBad ? 0x0000 : 0xFFFF);
                    m_NandAPI_p->SetDataPins(0xFFFF, true);
                    uint16_t c;
                    if (hasSpecial)
                        c = SpecialBBmarkCompare(desc);
                    else if (def16 != nullptr)
                        c = SpecialBBmarkCompare(def16);
                    else
                        c = GangLoad();
                    // Here the compare value was 0, so the sockets that differ are the good ones.
                    // With active 0xF and a result of 0xD, only socket index 1 read zero, and c
                    // becomes 0x2.
                    if (zeroIsBad) c = uint16_t(active & ~c);
                    c &= 0xF;
                    CompareMaskSet(m_DataCompMask);
                    bits |= c;
                    if (c != 0) {
                        ++marked;
                        for (uint32_t s = 0; s < kSockets; ++s) {
                            if (!(c & (1u << s))) continue;
                            // Fetches each flagged socket's own word for the log only; the
                            // decision was made by the gang compare. Words of zero are not logged.
                            uint16_t val = bus::Read16(m_DutReadReg_p[s]);
                            if (m_DataWidth == 8) val &= 0xFF;
                            if (val != 0)
                                dbgprintf(
                                    "StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                                    unsigned(val), int(b), int(page), int(s + 1));
                        }
                    }
                }
                // d. Zeros into the mark pages of a block found bad.
                if (m_bFill00InitialBB && bits != 0) {
                    if (zeros == nullptr) {
                        zeros = static_cast<uint8_t*>(h->HostBufAlloc(m_PageBytes));
                        if (zeros == nullptr)
                            ExcErrorMsg(553, __LINE__, kFile, "No enough memory allocated\n");
                        std::memset(zeros, 0, m_PageBytes);
                    }
                    const uint32_t same[4] = {b, b, b, b};
                    for (uint32_t s = 0; s < kSockets; ++s) {
                        if (!(bits & (1u << s))) continue;
                        for (int j = 0; j < pages; ++j)
                            PageProgramDut(s, b, same, GetRealBBMarkPage(b, j), zeros, m_PageWords);
                    }
                }
                // A plain assignment: the scan replaces the old entry, while
                // AddNewBadBlocksToTable adds to it.
                info[b] = uint8_t(bits);
            }
            SetDutsState(0xFF);
        }
        if (zeros != nullptr) h->HostBufFree(zeros);
    }

    // The shortened limit belonged to this scan's starting column; later descriptor reads get the
    // whole spare area again.
    m_DescReadLimit = m_SpareAreaSize;
    if (ResetDevice() != 0) scanFailed = true;
    return done(scanFailed ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Marks in the image

void StdNand::CheckImageBadBlkmark(uint32_t words, uint8_t* const data[4], DATA_MODE_E mode, uint32_t block,
                                   uint32_t page, const uint16_t* descriptor)
{
    // A page without spare data cannot carry a mark, so there is nothing to check.
    if (m_bImageMarksChecked || words <= m_MainAreaSize) return;
    const uint32_t bpw = m_DataWidth / 8u;
    const uint32_t spareStart = m_MainAreaSize * bpw;
    const uint32_t limit = DescriptorLimit(words);
    const bool lane8 = Host()->HostFlagGet(8);

    auto check = [&](const uint8_t* buf, int socket) {
        const uint8_t* spare = buf + spareStart;
        if (descriptor != nullptr) {
            // Mirrors the descriptor rules of the bus compare on the image bytes. One erased word
            // under an odd code proves the page good and ends the walk; one word not erased under
            // an even code proves it marked.
            enum { Undecided, Good, Marked } state = Undecided;
            bool sawOr = false;
            uint32_t i = 0;
            if (descriptor[0] != 15) {
                for (; i < limit && descriptor[i] != 15 && state != Marked; ++i) {
                    const uint8_t* w = spare + i * bpw;
                    const uint8_t first = w[0];
                    // On 8-bit parts a word is a single byte, so the codes for the first byte, the
                    // second byte and the whole word test the same value.
                    const uint8_t second = bpw == 2 ? w[1] : w[0];
                    const bool wordErased = bpw == 2 ? (first == 0xFF && second == 0xFF) : first == 0xFF;
                    switch (descriptor[i]) {
                        case 1:
                            state = wordErased ? Good : state;
                            break;
                        case 5:
                            state = first == 0xFF ? Good : state;
                            break;
                        case 3:
                            state = second == 0xFF ? Good : state;
                            break;
                        case 2:
                            sawOr = true, state = wordErased ? state : Marked;
                            break;
                        case 6:
                            sawOr = true, state = first == 0xFF ? state : Marked;
                            break;
                        case 4:
                            sawOr = true, state = second == 0xFF ? state : Marked;
                            break;
                        default:
                            break;
                    }
                    if (state == Good) break;
                }
                // Even codes pass when none of their words was marked. With odd codes alone,
                // staying undecided means no word was erased, and that counts as a mark.
                if (state == Good || (state == Undecided && sawOr)) return;
            }
            char text[160];
            if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS)
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                              int(block), int(page), int(i));
            else
                std::snprintf(
                    text, sizeof text,
                    "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                    int(block), int(page), socket, int(i));
            ::Post2EvtLog(text);
            ExcErrorMsg(553, __LINE__, kFile, text);
        }

        // The device's own mark position, as far as the page carries spare data there.
        bool ok = true;
        uint32_t adjusted = 0;
        const uint32_t spareBytes = limit * bpw;
        if (m_DataWidth == 8) {
            adjusted = m_BadBlkmarkOffset;
            // A mark position beyond the spare bytes the page carries passes, as the image
            // supplies no data for it.
            ok = adjusted >= spareBytes || spare[adjusted] == 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            // Converts the word offset to a byte offset and picks the byte by host flag 8: offset
            // 5 gives byte 10, or 11 with the flag set.
            adjusted = 2 * m_BadBlkmarkOffset + (lane8 ? 1 : 0);
            ok = adjusted >= spareBytes || spare[adjusted] == 0xFF;
        } else {
            const uint32_t at = 2 * m_BadBlkmarkOffset;
            if (at + 1 < spareBytes) {
                // The first byte goes into the high half, and mask bits are forced to 1 so they
                // cannot fail the test. With mask 0x00FF, bytes FF 12 become 0xFFFF and pass,
                // while 12 FF fails.
                const uint16_t w = uint16_t((spare[at] << 8) | spare[at + 1]);
                ok = uint16_t(w | m_BBMarkCompMask) == 0xFFFF;
            }
        }
        if (ok) return;
        char line[120];
        std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d\n", int(block),
                      int(page));
        ::Post2EvtLog(line);
        char text[200];
        std::snprintf(text, sizeof text,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      int(m_DataWidth), int(m_bUse8BitBadBlockMarking),
                      int(m_DataWidth == 16 && !m_bUse8BitBadBlockMarking ? 0 : adjusted),
                      int(m_BadBlkmarkOffset));
        ::Post2EvtLog(text);
        ExcErrorMsg(553, __LINE__, kFile, text);
    };

    if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
        // The buffer that is programmed on every socket.
        if (data[0] != nullptr) check(data[0], 0);
        return;
    }
    // Each socket has its own buffer here, and a null one is skipped. Modes other than these two
    // are not checked.
    if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
        for (int s = 0; s < 4; ++s)
            if (data[s] != nullptr) check(data[s], s);
}
