// The reserved-area mechanism: areas and their checks, control blocks, replacement, translation,
// the control pages of the reference line and the pieces of the page plans.
#include "schemes/xsr_gbbm/ReservedArea.h"

#include <cstdio>
#include <cstring>

#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/xsr_gbbm/GbbmPages.h"

namespace {
// Manages a device whose last blocks form a reserved area holding both control blocks and
// replacements for bad blocks. Initialize reads and checks the area limits, sizes lists and
// buffers and selects the control blocks for programming. Once the bad blocks are known,
// BadBlocksReadNotify has the control blocks chosen, replacements stored in the lists' aux words
// and the control pages built from both. Translation and page requests then use that state:
// logical blocks below m_img_data_blks carry image data, and the control blocks follow them. The
// Rules a scheme returns from AreaRules select the variants along the way.
constexpr uint32_t kReadOp = 6;    // operation code of the socket failures found after the scan
constexpr int kByteOrderFlag = 8;  // host flag: the host lays 16-bit words out itself
}  // namespace

BBMgr_ReservedArea::~BBMgr_ReservedArea()
{
    BuffersFree();
}

// ---- areas and options ----

uint32_t BBMgr_ReservedArea::InitializeLists()
{
    // The geometry is checked before anything is allocated, because the page writers use fixed
    // offsets and do not check the buffer size themselves.
    const Rules& r = AreaRules();
    GeometryCheck();
    OptionsReadFirst();

    uint32_t unlocked = 0;
    uint32_t v = 0;
    SFValueGetPrivate(m_unlocked_start_str, &unlocked, __LINE__, r.file);
    SFValueGetPrivate(m_spec_func_RBA_size, &v, __LINE__, r.file);
    // The lists are sized from the maximum below: an RBA without room for the control blocks
    // would wrap it, one beyond the device would ask for lists the device can never fill.
    if (v < ControlBlocks() || v > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, r.file, "Invalid setting for \"RBA area: Number of blocks\"");
    // An RBA of 40 blocks with six control blocks leaves 34 for replacements. The maximum has to
    // be set before the base Initialize, which sizes the lists from it.
    m_blk_bad_max = v - ControlBlocks();

    BadBlockMgr::Initialize();

    // The size is in bytes and covers main and spare area: (1024 + 32) words of 2 bytes make 2112.
    m_page_buf_size = (m_page_size + m_spare_words) * m_dev_word_size;
    BuffersAllocate();
    return unlocked;
}

// InitializeLists comes first, and the area limits are checked only after all options are read.
// Logical block numbers depend on m_img_data_blks, which is valid from the end of those checks.
void BBMgr_ReservedArea::Initialize()
{
    const Rules& r = AreaRules();
    const uint32_t unlocked = InitializeLists();
    uint32_t v = 0;
    char text[96];
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, r.file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, r.file);
    std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo),
                  int(m_usRBABlkAmount));
    m_prog_api->Post2EvtLog(text);
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, r.file);
    std::snprintf(text, sizeof text, "m_usUBAStartNo=%d", int(m_usUBAStartNo));
    m_prog_api->Post2EvtLog(text);
    if (r.osKeys) {
        SFValueGetPrivate(m_OS_startblk_str, &v, __LINE__, r.file);
        SFValueGetPrivate(m_OS_numblks_str, &v, __LINE__, r.file);
    }
    m_UnlockedAreaStartBlk = unlocked;
    std::snprintf(text, sizeof text, "m_UnlockedAreaStartBlk=%d", int(m_UnlockedAreaStartBlk));
    m_prog_api->Post2EvtLog(text);
    OptionsRead();

    // The sum is taken in 64 bits, so large option values cannot wrap and slip past the
    // comparisons.
    const uint64_t rbaEnd = uint64_t(m_usRBAStartNo) + m_usRBABlkAmount;
    // The first matching fault is reported. Passing them all means UBA start <= unlocked start <
    // RBA start, with the RBA ending exactly at the device end; replacement and translation build
    // on this order.
    const char* fault = nullptr;
    if (m_img_blocks > m_dev_blocks)
        fault = "Image blks exceed device blks";
    else if (m_usUBAStartNo >= m_dev_blocks)
        fault = "UBA area exceeds device size.";
    else if (rbaEnd > m_dev_blocks)
        fault = "RBA area exceeds device size.";
    else if (rbaEnd != m_dev_blocks)
        fault = "RBA area is not at the end of the device";
    else if (m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rbaEnd)
        fault = "UBA start block is in RBA area.";
    else if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        fault = "Start of second partition is below UBA start";
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        fault = "Start of second partition overlaps with RBA area";
    if (fault != nullptr) ExcErrorMsg(553, __LINE__, r.file, fault);

    // The image data fills the UBA up to the RBA; an image that does not reach the RBA's size
    // past the UBA start leaves no room for it.
    uint64_t skipped = m_usUBAStartNo;
    if (m_usRBAStartNo > m_usUBAStartNo) skipped += m_usRBABlkAmount;
    // Without this check the subtraction below would wrap for an image smaller than the skipped
    // blocks.
    if (m_img_blocks < skipped)
        ExcErrorMsg(553, __LINE__, r.file, "Invalid setting for \"UBA area: Start block\"");
    // With an image of 1040 blocks, a UBA start of 10 and an RBA of 40 blocks, 990 data blocks
    // remain, and the control blocks take the logical numbers from 990 up.
    m_img_data_blks = m_img_blocks - uint32_t(skipped);

    // The control blocks are programmed and erased although the user's image does not select them.
    // The v2.2 line names them by the device blocks from the RBA start; with the image covering
    // the whole device (as on this programmer) their logical blocks are selected by the image.
    const uint32_t first = r.enableFromRbaStart ? m_usRBAStartNo : m_img_data_blks;
    for (uint32_t b = first; b < first + ControlBlocks(); ++b) {
        m_prog_api->SectorEnableSet(1, b, true);
        m_prog_api->SectorEnableSet(0, b, true);
    }
    m_prog_api->SectorEnableApply();
    if (r.warn2048 && m_page_size == 2048)
        m_prog_api->Post2EvtLog(
            "Warning: control pages of 2048-word pages are not supported; the job stops at the first control "
            "block");
    InitializeDone();
}

// Refuses geometries for which the page writers have no layout, before any buffer exists. Sizes
// are compared in bytes, while m_page_size counts words.
void BBMgr_ReservedArea::GeometryCheck()
{
    const Rules& r = AreaRules();
    bool defined = m_dev_width_bits == 8 || m_dev_width_bits == 16;
    // Assembled pages place sectors and spare pieces at fixed offsets, so they need exactly 2048
    // main and 64 spare bytes.
    if (defined && AssembledPlan())
        defined = m_mainarea_sz_bytes == gbbm::kAssembledMainBytes &&
                  m_spare_sz_bytes == gbbm::kAssembledPageBytes - gbbm::kAssembledMainBytes;
    if (defined && m_page_size == 512) {
        uint32_t need = gbbm::kSmallSpareFieldBytes;
        if (m_dev_word_size == 2 && r.wideSmall == WideSmallSpare::AllFF) need = 0;
        // The marked layout writes spare bytes 5 and 21, hence at least 22 bytes. The all-0xFF
        // layout fills whatever is there and needs none.
        if (m_dev_word_size == 2 && r.wideSmall == WideSmallSpare::MarkedFE) need = 22;
        defined = m_spare_sz_bytes >= need;
    }
    // Without a code only the eight field bytes are written; with one, the code and its padding
    // reach to byte 15.
    if (defined && (m_page_size == 1024 || m_page_size == 2048))
        defined = m_spare_sz_bytes >= (r.largeCode == LargeCode::None ? gbbm::kLargeSpareFieldBytes : gbbm::kPieceBytes);
    if (!defined) NoPlan(__LINE__);
}

// ---- buffers ----

uint8_t* BBMgr_ReservedArea::PageNew()
{
    uint8_t* p = new uint8_t[m_page_buf_size];
    std::memset(p, 0xFF, m_page_buf_size);
    return p;
}

void BBMgr_ReservedArea::PageDelete(uint8_t*& p)
{
    delete[] p;
    // Clearing the pointer lets BuffersFree run again, from a repeated Initialize or the
    // destructor.
    p = nullptr;
}

void BBMgr_ReservedArea::PagesDelete(uint8_t* pages[MAX_SOCKET_NUM])
{
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) PageDelete(pages[i]);
}

// Maps a page kind to its array of per-socket buffers, so allocation and release can loop over the
// kinds up to kEpiaPage. Other values give null.
uint8_t** BBMgr_ReservedArea::KindPages(uint32_t kind)
{
    switch (kind) {
        case gbbm::kUpcbPage:
            return m_UPCB_page;
        case gbbm::kBlankPage:
            return m_XSRPARTI_page;
        case gbbm::kLpcbPage:
            return m_LPCB_page;
        case gbbm::kUnlockedMapPage:
            return m_unlocked_map_page;
        case gbbm::kLockedMapPage:
            return m_locked_map_page;
        case gbbm::kSecondUpcbPage:
            return m_second_UPCB_page;
        case gbbm::kEpiaPage:
            return m_EPIA_page;
    }
    return nullptr;
}

void BBMgr_ReservedArea::BuffersAllocate()
{
    BuffersFree();  // a repeated Initialize starts afresh
    const Rules& r = AreaRules();
    uint8_t* carve = nullptr;
    // The generated pages come from the host's work space or from the heap, as the scheme's rules
    // say; the assembly and 0xFF pages below come from the heap in both cases.
    if (r.workSpacePages) {
        uint64_t need = 0;
        for (uint32_t kind = 0; kind <= gbbm::kEpiaPage; ++kind)
            if (r.pageBuffers & (1u << kind)) need += uint64_t(MAX_SOCKET_NUM) * m_page_buf_size;
        void* ws = nullptr;
        const uint32_t size = m_prog_api->WorkSpaceGet(&ws);
        // The whole need is checked before the first page is carved out, so the carving loop needs
        // no bounds check.
        if (ws == nullptr || size < need)
            ExcErrorMsg(545, __LINE__, r.file, "Work Space not large enough, check Database !!!");
        carve = static_cast<uint8_t*>(ws);
        std::memset(carve, 0xFF, size_t(need));
        // BuffersFree reads this flag to know that these pointers must not be deleted.
        m_pages_in_work_space = true;
    }
    for (uint32_t kind = 0; kind <= gbbm::kEpiaPage; ++kind) {
        // Bit n of pageBuffers stands for kind n, so bit 2 asks for the LPCB pages. Kinds without
        // their bit get no buffer, so a scheme must set the bit of each page it builds.
        if (!(r.pageBuffers & (1u << kind))) continue;
        uint8_t** pages = KindPages(kind);
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (carve == nullptr) {
                pages[i] = PageNew();
            } else {
                pages[i] = carve;
                carve += m_page_buf_size;
            }
        }
    }
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) m_assembly_page[i] = PageNew();
    m_ff_page = PageNew();
}

// The destructor runs this too, when a call to the virtual AreaRules would no longer reach the
// derived scheme. It therefore goes through every kind and relies on the flag and on null pointers
// instead of the rules.
void BBMgr_ReservedArea::BuffersFree()
{
    for (uint32_t kind = 0; kind <= gbbm::kEpiaPage; ++kind) {
        uint8_t** pages = KindPages(kind);
        if (m_pages_in_work_space)
            for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) pages[i] = nullptr;  // the host's memory
        else
            PagesDelete(pages);
    }
    m_pages_in_work_space = false;
    PagesDelete(m_assembly_page);
    PageDelete(m_ff_page);
}

// ---- control blocks and replacement ----

bool BBMgr_ReservedArea::Listed(uint32_t i, uint32_t block, uint32_t* aux) const
{
    if (m_bb_list[i] == nullptr) return false;
    // The search ends after m_blk_bad_max + 1 entries even if m_bb_listed is higher. The 64-bit
    // sum keeps the largest maximum from wrapping to zero.
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    const uint32_t n = uint32_t(m_bb_listed[i] < cap ? m_bb_listed[i] : cap);
    for (uint32_t k = 0; k < n; ++k)
        if (m_bb_list[i][k].block == block) {
            if (aux != nullptr) *aux = m_bb_list[i][k].aux;
            return true;
        }
    return false;
}

// Translates position c in the scheme's order into the device block chosen for socket i. The
// values are those of the last CalculateReplacementBlks run.
uint32_t BBMgr_ReservedArea::ControlBlockGet(uint32_t c, uint32_t i) const
{
    switch (AreaRules().order[c]) {
        case ControlBlock::FirstReserved:
            return m_first_reserved_blk[i];
        case ControlBlock::SecondReserved:
            return m_second_reserved_blk[i];
        case ControlBlock::FirstUPCB:
            return m_first_UPCB_blk[i];
        case ControlBlock::SecondUPCB:
            return m_second_UPCB_blk[i];
        case ControlBlock::FirstLPCB:
            return m_first_LPCB_blk[i];
        case ControlBlock::SecondLPCB:
            return m_second_LPCB_blk[i];
    }
    return kNoBlock;
}

// The format takes two numbers, the listed count and the socket number from 1. stop is set when
// the host answers the report with false and is not cleared here, so one flag can collect the
// answers for several sockets.
void BBMgr_ReservedArea::SocketRefuse(uint32_t i, const char* format, bool& stop)
{
    char text[96];
    std::snprintf(text, sizeof text, format, int(m_bb_listed[i]), int(i + 1));
    m_prog_api->Post2EvtLog(text);
    if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << i), 0, 1)) stop = true;
}

// For each socket, takes the control blocks from both ends of the RBA and then gives the bad
// blocks replacements from what lies between. True means the host wants the job stopped. A refused
// socket keeps its earlier block numbers and aux words.
bool BBMgr_ReservedArea::CalculateReplacementBlks()
{
    const Rules& r = AreaRules();
    bool stop = false;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_bb_listed[i] > m_blk_bad_max) {
            SocketRefuse(i, "Reserved block array too small, need:%d blocks on DUT%d \n", stop);
            continue;
        }
        // At most m_blk_bad_max = RBA - control blocks are listed, so the RBA holds enough good
        // blocks for both ends; the bounds only keep the searches inside it.
        uint32_t found[kMaxControlBlocks] = {};
        // With an RBA of 1000 to 1039, block 1001 listed, four blocks from the bottom and two from
        // the top, this finds 1000, 1002, 1003 and 1004, then 1039 and 1038.
        uint32_t b = m_usRBAStartNo;
        for (uint32_t k = 0; k < r.bottom; ++k) {
            while (b + 1 < m_dev_blocks && Listed(i, b)) ++b;
            found[k] = b++;
        }
        uint32_t t = m_dev_blocks - 1;
        for (uint32_t k = 0; k < r.top; ++k) {
            while (t > m_usRBAStartNo && Listed(i, t)) --t;
            found[r.bottom + k] = t--;
        }
        // The array is indexed by the ControlBlock value, so its entries must stay in the order of
        // that enumeration. r.order says which role each found block takes.
        uint32_t* slots[] = {m_first_reserved_blk, m_second_reserved_blk, m_first_UPCB_blk,
                             m_second_UPCB_blk,    m_first_LPCB_blk,      m_second_LPCB_blk};
        for (uint32_t c = 0; c < ControlBlocks(); ++c) slots[uint32_t(r.order[c])][i] = found[c];

        // The last blocks handed out from the bottom and from the top; they are never listed, so
        // a cursor moving past listed blocks stops at the other end's last block at the latest.
        uint32_t low = found[r.bottom - 1];
        uint32_t high = found[ControlBlocks() - 1];
        uint32_t up = low + 1;
        uint32_t down = high - 1;
        // Locked-area blocks take replacements from the top down, unlocked-area blocks from the
        // bottom up. Continuing the example, a bad locked block gets 1037 and a bad unlocked one
        // 1005. Each assignment moves low or high, so the two directions cannot hand out the same
        // block.
        for (uint32_t k = 0; k < m_bb_listed[i]; ++k) {
            BadBlkTable& e = m_bb_list[i][k];
            if (e.block < r.keptBelow) continue;  // its aux word stays as it is
            if (e.block < m_UnlockedAreaStartBlk) {
                while (down > low && Listed(i, down)) --down;
                if (down <= low) ExcErrorMsg(552, __LINE__, r.file, "RBA table overflow");
                e.aux = high = down--;
            } else if (e.block < m_usRBAStartNo) {
                while (up < high && Listed(i, up)) ++up;
                if (up >= high) ExcErrorMsg(552, __LINE__, r.file, "RBA table overflow");
                e.aux = low = up++;
            } else {
                // A bad block inside the RBA uses up no replacement and points to itself; the
                // searches step over it because it is listed.
                e.aux = e.block;
            }
        }
        if (r.traceControlBlocks)
            dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", int(i),
                      int(m_first_UPCB_blk[i]), int(i), int(m_first_LPCB_blk[i]));
    }
    return stop;
}

// ---- translation and counts ----

uint32_t BBMgr_ReservedArea::NumBlocksProgGet()
{
    return m_img_data_blks + ControlBlocks();
}

uint32_t BBMgr_ReservedArea::NumBlocksReadGet()
{
    // When the scheme does not read control blocks back, the count ends with the image data.
    return AreaRules().readControlBlocks ? NumBlocksProgGet() : m_img_data_blks;
}

uint32_t BBMgr_ReservedArea::NumWordsProgPerPageGet(uint32_t block, uint32_t)
{
    // Control pages are programmed with their spare area whatever m_prog_spare says, because their
    // spare fields are generated together with the page.
    return (m_prog_spare != 0 || block >= m_img_data_blks) ? m_page_size + m_spare_words : m_page_size;
}

uint32_t BBMgr_ReservedArea::NumWordsReadPerPageGet(uint32_t, uint32_t)
{
    // Reading includes the spare area only for the value 1, while programming includes it for any
    // nonzero value.
    return m_prog_spare == 1 ? m_page_size + m_spare_words : m_page_size;
}

// Turns a logical block into one device block per socket; sockets can differ because each has its
// own bad-block list. CalculateReplacementBlks must have run before, since both branches return
// what it stored.
void BBMgr_ReservedArea::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    const Rules& r = AreaRules();
    if (block >= NumBlocksProgGet()) ExcErrorMsg(40, __LINE__, r.file, nullptr);
    // Logical numbers past the image data select control blocks by position, and these need no
    // replacement lookup because they were chosen among unlisted blocks.
    if (block >= m_img_data_blks) {
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = ControlBlockGet(block - m_img_data_blks, i);
        return;
    }
    // With a UBA start of 10, logical block 5 becomes device block 15, and if 15 is listed, its
    // aux word is used instead. The sum is 64 bits wide so that it cannot wrap below the device
    // size check.
    uint64_t d = uint64_t(block) + m_usUBAStartNo;
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= d) d += m_usRBABlkAmount;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (d >= m_dev_blocks)
            ExcErrorMsg(553, __LINE__, r.file, "effective block number exceeds device size");
        uint32_t aux = 0;
        phys[i] = Listed(i, uint32_t(d), &aux) ? aux : uint32_t(d);
    }
}

// ---- control pages ----

bool BBMgr_ReservedArea::BadBlocksReadNotify()
{
    // True from the base class ends the job's preparation here, before any control page is built.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return PCBBufferGenerate();
}

bool BBMgr_ReservedArea::PCBBufferGenerate()
{
    // Replacements come first because the maps store them and the PCB pages name the chosen
    // control blocks.
    if (CalculateReplacementBlks()) return true;
    // Sizes without a spare layout are refused before any page is written into a buffer too small
    // for a 512-byte sector.
    SpareLayoutCheck();
    bool stop = false;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        // Clearing precedes the fit check, so a refused socket is left with blank maps and not
        // with those of an earlier run.
        SocketPagesClear(i);
        if (!MapsFit(i)) {
            SocketRefuse(i, "Map table is too small for %d blocks on DUT%d \n", stop);
            continue;
        }
        SocketPagesBuild(i);
    }
    return stop;
}

// A shorter list would otherwise leave old entries behind its last one, since MapSectorsWrite does
// not erase. PCB pages can skip this because PcbWrite covers the same 20 bytes each time. Kinds
// without a buffer are null and passed over.
void BBMgr_ReservedArea::SocketPagesClear(uint32_t i)
{
    // The PCB pages are rewritten in place; the others start afresh.
    for (uint8_t* p : {m_unlocked_map_page[i], m_locked_map_page[i], m_XSRPARTI_page[i], m_EPIA_page[i]})
        if (p != nullptr) std::memset(p, 0xFF, m_page_buf_size);
}

// Builds the reference line's pages with one map sector per area, so each map takes at most 127
// entries; MapsFit has been asked before. Main data comes before PageFinish for each page.
void BBMgr_ReservedArea::SocketPagesBuild(uint32_t i)
{
    const Rules& r = AreaRules();
    gbbm::PcbWrite(m_UPCB_page[i], gbbm::kUpcbHeader, m_second_UPCB_blk[i]);
    PageFinish(m_UPCB_page[i], gbbm::kUpcbPage);
    PartiPageBuild(i);
    gbbm::PcbWrite(m_LPCB_page[i], gbbm::kLpcbHeader, r.lpcbNamesSecond ? m_second_LPCB_blk[i] : m_first_LPCB_blk[i]);
    PageFinish(m_LPCB_page[i], gbbm::kLpcbPage);
    gbbm::MapSectorsWrite(m_unlocked_map_page[i], 1, gbbm::kMapHeader, m_bb_list[i], m_bb_listed[i],
                          m_UnlockedAreaStartBlk, m_usRBAStartNo, m_usRBAStartNo);
    PageFinish(m_unlocked_map_page[i], gbbm::kUnlockedMapPage);
    // Blocks below keptBelow stay out of the locked map, matching CalculateReplacementBlks, which
    // gives them no replacement.
    gbbm::MapSectorsWrite(m_locked_map_page[i], 1, r.lockedMapHeader, m_bb_list[i], m_bb_listed[i], r.keptBelow,
                          m_UnlockedAreaStartBlk, m_usRBAStartNo);
    PageFinish(m_locked_map_page[i], gbbm::kLockedMapPage);
}

void BBMgr_ReservedArea::SpareLayoutCheck()
{
    if (m_page_size == 256) ExcErrorMsg(552, __LINE__, AreaRules().file, "Under development.");
    if (m_page_size != 512 && m_page_size != 1024 && m_page_size != 2048) NoPlan(__LINE__);
}

// The caller passes its own line number, so the error names the place that found the size
// unsupported.
void BBMgr_ReservedArea::NoPlan(uint16_t line)
{
    dbgprintf("m_page_size = %d\n", int(m_page_size));
    ExcErrorMsg(552, line, AreaRules().file, "Not defined spare area.");
}

// Adds the spare fields to a page whose main area is complete, then puts the buffer into the byte
// order the host expects. Running it twice on the same content would exchange the bytes back.
void BBMgr_ReservedArea::PageFinish(uint8_t* page, uint32_t kind)
{
    const Rules& r = AreaRules();
    uint8_t* spare = page + m_mainarea_sz_bytes;
    uint32_t address = 0;
    // Addresses count pages. With an RBA start of 1000, 1040 device blocks and 64 pages per block
    // they are 64000 for the UPCB, 66496 for the LPCB and 64002 for the unlocked map. They follow
    // from the area limits, not from the blocks chosen for a socket; other kinds pass 0, which
    // SmallSpareWrite ignores.
    if (kind == gbbm::kUpcbPage) address = m_usRBAStartNo * m_pages_per_blk;
    if (kind == gbbm::kLpcbPage) address = (m_dev_blocks - 1) * m_pages_per_blk;
    if (kind == gbbm::kUnlockedMapPage) address = m_usRBAStartNo * m_pages_per_blk + 2;
    switch (m_page_size) {
        case 512:
            if (m_dev_word_size == 1 || r.wideSmall == WideSmallSpare::SmallLayout) {
                gbbm::SmallSpareWrite(page, m_mainarea_sz_bytes, kind, address);
            } else {
                std::memset(spare, 0xFF, m_spare_sz_bytes);
                if (r.wideSmall == WideSmallSpare::MarkedFE) spare[5] = spare[21] = 0xFE;
            }
            break;
        case 1024:
        case 2048:
            // The eight fixed bytes go in first, the code follows from byte 8, and bytes 12 to 15
            // are filled with 0xFF when a code is used.
            gbbm::LargeSpareWrite(spare, kind, r.maxLargeKind, r.file);
            if (r.largeCode == LargeCode::PiaGetEcc) {
                gbbm_pia::GetECC(page, spare + gbbm::kPieceCodeByte);
            } else if (r.largeCode == LargeCode::AdiGetEcc) {
                adi_xsr::GetECC(page, spare + gbbm::kPieceCodeByte, uint8_t(m_dev_word_size));
                spare[gbbm::kPieceCodeByte + 3] = 0xFF;
            }
            if (r.largeCode != LargeCode::None) std::memset(spare + 12, 0xFF, gbbm::kPieceBytes - 12);
            break;
        default:
            SpareLayoutCheck();
    }
    // This has to be the last step, because the codes above are computed over the page in its
    // unexchanged order. With the host flag set, the host orders 16-bit words itself and the page
    // stays as built.
    m_pages_exchanged = m_dev_word_size == 2 && !m_prog_api->HostFlagGet(kByteOrderFlag);
    if (m_pages_exchanged) BBMgr_SwapEndian(page, m_page_buf_size, nullptr, 16);
}

// ---- page plans ----

void BBMgr_ReservedArea::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                     ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ExcErrorMsg(40, __LINE__, AreaRules().file, nullptr);
    // Image blocks go to the base class with their logical number; control blocks are passed on
    // with their position, counted from the end of the image data.
    if (block < m_img_data_blks) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    ControlPageGet(block - m_img_data_blks, block, page, mode, data, win);
}

// All sockets point to the one shared 0xFF page, so callers must not write through these pointers.
void BBMgr_ReservedArea::FfPages(DATA_MODE_E& mode, uint8_t* data[4], DATA_MODE_E as)
{
    mode = as;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_ff_page;
}

void BBMgr_ReservedArea::PerSocket(DATA_MODE_E& mode, uint8_t* data[4], uint8_t* const pages[MAX_SOCKET_NUM])
{
    mode = DATA_MODE_PER_DUT;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = pages[i];
}

// Position 0 is the UPCB block, 1 is blank and the remaining one is the LPCB block. Pages 0 and 1
// repeat the PCB page, and from page 4 to the block's end the map is repeated.
void BBMgr_ReservedArea::Plan512(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                 uint8_t* data[4], ImagePageInfo& win)
{
    if (c == 1) return FfPages(mode, data);
    if (page < 2) return PerSocket(mode, data, c == 0 ? m_UPCB_page : m_LPCB_page);
    if (page < 4) {
        if (c == 0) return FfPages(mode, data);
        // Pages 2 and 3 of the LPCB block are not generated; the base class supplies them for this
        // logical block.
        return BadBlockMgr::PageDataGet(block, page, mode, data, win);
    }
    PerSocket(mode, data, c == 0 ? m_unlocked_map_page : m_locked_map_page);
}

// Position 2 is the UPCB block and 4 the LPCB block; 0, 1, 3 and 5 stay blank. With 8-bit words
// the PCB takes pages 0 and 1, the partition page (LPCB block only) pages 2 and 3, and the map all
// later pages.
void BBMgr_ReservedArea::Plan512V22(uint32_t c, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4])
{
    if (c < 2) return FfPages(mode, data, DATA_MODE_ALL_DUTS);
    const bool upcb = c == 2;
    if (c != 2 && c != 4) return FfPages(mode, data);
    uint8_t** pages = nullptr;
    if (m_dev_word_size == 1) {
        if (page < 2)
            pages = upcb ? m_UPCB_page : m_LPCB_page;
        else if (page < 4)
            pages = upcb ? nullptr : m_XSRPARTI_page;
        else
            pages = upcb ? m_unlocked_map_page : m_locked_map_page;
        if (pages == nullptr) return FfPages(mode, data);
        return PerSocket(mode, data, pages);
    }
    // A 16-bit page holds two 512-byte sectors, so each pair of 8-bit pages becomes one page with
    // the sector doubled: PCB on page 0, partitions on page 1, map on pages 2 and 3, then 0xFF.
    if (page == 0)
        pages = upcb ? m_UPCB_page : m_LPCB_page;
    else if (page == 1)
        pages = upcb ? nullptr : m_XSRPARTI_page;
    else if (page < 4)
        pages = upcb ? m_unlocked_map_page : m_locked_map_page;
    else
        return FfPages(mode, data, DATA_MODE_ALL_DUTS);
    if (pages == nullptr) return FfPages(mode, data);
    mode = DATA_MODE_PER_DUT;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = Doubled(i, pages[i]);
}

// Builds one page for socket i from four sectors and four spare pieces taken from separate
// sources. The result lies in the socket's single assembly buffer and holds only until the next
// page is assembled for that socket.
uint8_t* BBMgr_ReservedArea::Assembled(uint32_t i, const uint8_t* const src[gbbm::kSectors],
                                       const uint32_t sectors[gbbm::kSectors],
                                       const uint8_t* const pieces[gbbm::kSectors], uint32_t codeMask)
{
    uint8_t* dst = m_assembly_page[i];
    for (uint32_t n = 0; n < gbbm::kSectors; ++n) {
        gbbm::SectorPut(dst, n, src[n] + sectors[n] * gbbm::kSectorBytes);
        gbbm::PiecePut(dst, n, pieces[n]);
        // The code is computed from the sector just copied and written over the piece just copied,
        // so both copies must come first. A clear mask bit keeps the source's code bytes.
        if (codeMask & (1u << n)) gbbm::PieceCodePut(dst, n);
    }
    return dst;
}

uint8_t* BBMgr_ReservedArea::Doubled(uint32_t i, const uint8_t* x)
{
    uint8_t* dst = m_assembly_page[i];
    // The full copy brings the spare area along; the second sector is then overwritten with the
    // first.
    std::memcpy(dst, x, m_page_buf_size);
    std::memcpy(dst + gbbm::kSectorBytes, x, gbbm::kSectorBytes);
    return dst;
}

uint8_t* BBMgr_ReservedArea::AssembledMap(uint32_t i, const uint8_t* map)
{
    uint8_t* dst = m_assembly_page[i];
    gbbm::SectorPut(dst, 0, map);
    gbbm::SectorPut(dst, 1, map);
    // The last two sectors carry just the map header, so they read as maps without entries. Each
    // of the four spare pieces repeats the first piece of the map page.
    gbbm::HeaderSectorPut(dst, 2, map);
    gbbm::HeaderSectorPut(dst, 3, map);
    for (uint32_t n = 0; n < gbbm::kSectors; ++n) gbbm::PiecePut(dst, n, map);
    return dst;
}

uint8_t* BBMgr_ReservedArea::AssembledOver(uint32_t i, const uint8_t* src, const uint8_t* pcb)
{
    uint8_t* dst = m_assembly_page[i];
    // The first half and its two spare pieces are replaced after the full copy, so sectors 2 and 3
    // with their pieces remain from src. src must hold all 2112 bytes.
    std::memcpy(dst, src, gbbm::kAssembledPageBytes);
    gbbm::SectorPut(dst, 0, pcb);
    gbbm::SectorPut(dst, 1, pcb);
    gbbm::PiecePut(dst, 0, pcb);
    gbbm::PiecePut(dst, 1, pcb);
    return dst;
}

// Serves 512-word pages through Plan512V22 and assembles the larger ones. There, pages 0 and 1 of
// positions 2 and 4 carry data and the rest is 0xFF. A null tail fills the second half of the map
// page with bare headers; otherwise both sectors come from tail.
void BBMgr_ReservedArea::PlanXsr(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 const uint8_t* tail)
{
    if (block == 511) dbgprintf("block_num = 511, blk_num = %d\n", int(c));
    if (m_page_size == 512) return Plan512V22(c, page, mode, data);
    if (m_page_size == 256) ExcErrorMsg(552, __LINE__, AreaRules().file, "Under development.");
    if (m_page_size != 1024 && m_page_size != 2048) NoPlan(__LINE__);
    if (c < 2) return FfPages(mode, data, DATA_MODE_ALL_DUTS);
    if ((c != 2 && c != 4) || page >= 2) return FfPages(mode, data);
    const bool lpcb = c == 4;
    const uint32_t zero[gbbm::kSectors] = {0, 0, 0, 0};
    mode = DATA_MODE_PER_DUT;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (page == 0) {
            const uint8_t* s[] = {lpcb ? m_LPCB_page[i] : m_UPCB_page[i], lpcb ? m_LPCB_page[i] : m_UPCB_page[i],
                                  lpcb ? m_XSRPARTI_page[i] : m_ff_page, lpcb ? m_XSRPARTI_page[i] : m_ff_page};
            // Mask 0 leaves the spare pieces as PageFinish made them, with no code recomputed for
            // the assembled sectors.
            data[i] = Assembled(i, s, zero, s, 0);
            continue;
        }
        const uint8_t* map = lpcb ? m_locked_map_page[i] : m_unlocked_map_page[i];
        if (tail == nullptr) {
            data[i] = AssembledMap(i, map);
        } else {
            const uint8_t* s[] = {map, map, tail, tail};
            data[i] = Assembled(i, s, zero, s, 0);
        }
    }
}

// Fetches an image page through the base class and returns the first socket's pointer. The data
// mode is dropped, so the caller does not learn whether other sockets have pages of their own.
uint8_t* BBMgr_ReservedArea::ImagePage(uint32_t block, uint32_t page, ImagePageInfo& win)
{
    DATA_MODE_E mode = DATA_MODE_ALL_DUTS;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    return data[0];
}
