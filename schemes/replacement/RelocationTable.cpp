// The relocation-table builder shared by the Monahans family and Boot Rom.
#include "schemes/replacement/RelocationTable.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/PageUtil.h"
#include "ecc/BootRomBch.h"
#include "ose.h"

namespace {
// Replaces bad blocks from a reserved pool and writes each socket's relocation table into the last
// page of block 0. Initialize reads the reserve options before it sizes the buffers from them.
// After a scan, BadBlocksReadNotify fills m_repl_blk, in step with the socket's bad-block list,
// and TableBuild turns both into a table page. BlockNumTranslate answers from the same arrays, so
// the programmed blocks and the written table agree. PageDataGet completes the table page with
// image bytes and calls the scheme's TableSpareWrite; the remaining functions are helpers for
// writing spare-area codes.
constexpr const char* kNoMemory = "No Enough memory allocated\n";
constexpr const char* kNoTableSpace = "No Enough space for the BB table\n";
constexpr const char* kLargePageOnly = "Only Large page devices supportted by this BBM now";
constexpr uint32_t kBootRomCodeBytes = 2080;  // the boot-ROM code covers the page up to spare byte 31
}  // namespace

void RelocationTableMgr::Initialize()
{
    const Rules& r = RulesGet();
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", r.name, int(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_spare_words * m_dev_word_size != 64) ExcErrorMsg(553, __LINE__, r.file, kLargePageOnly);
    ReserveOptionsRead();
    OwnOptionsRead();

    // The reserve's program sectors are always the device's top blocks.
    for (uint32_t b = m_dev_blocks - m_reserved_blks; b < m_dev_blocks; ++b)
        m_prog_api->SectorEnableSet(1, b, false);
    // The loop's start relies on the reserve being no larger than the device; ReserveOptionsRead
    // has checked this, and an override must do the same or the subtraction wraps.
    m_prog_api->SectorEnableApply();

    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The replacement array has one entry per reserve block, which is why it is allocated
        // after the options are read and why longer bad-block lists are refused at the scan.
        if (m_repl_blk[s] == nullptr)
            m_repl_blk[s] = reinterpret_cast<uint32_t*>(
                repl::HostBuf(*this, 4 * m_reserved_blks, 0, kNoMemory, __LINE__, r.file));
        if (m_table_page[s] == nullptr)
            m_table_page[s] = repl::HostBuf(*this, PageBytes(), 0xFF, kNoMemory, __LINE__, r.file);
    }
}

void RelocationTableMgr::ReserveOptionsRead()
{
    const char* file = RulesGet().file;
    m_reserved_blks = 16;
    if (!m_prog_api->SFValueGet("MON: Number of Reserved blocks", &m_reserved_blks))
        ExcErrorMsg(553, __LINE__, file, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (m_reserved_blks > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, file, "the value of 'MON: Number of Reserved blocks' is over range!");
    // The table must stay smaller than the main area. With 2048 main bytes, 510 blocks need 2044
    // bytes and pass, while 511 need 2048 and are refused.
    if (4 * uint64_t(m_reserved_blks) + 4 >= m_mainarea_sz_bytes)
        ExcErrorMsg(553, __LINE__, file, kNoTableSpace);
    dbgprintf("Number of Reserved blocks=#%d\n", int(m_reserved_blks));

    uint32_t v = 0;
    m_update_ecc = 0;
    if (m_prog_api->SFValueGet(m_spec_func_spare_area_type, &v) && v != 0) {
        m_update_ecc = 1;
        dbgprintf("Need to Update ECC field\n");
    }
    v = 0;
    // Just the value 1 switches this on, whereas the spare-area option above accepts any nonzero
    // value.
    m_fill_ff = m_prog_api->SFValueGet("MON: Force filling FF to reserved bad block tables", &v) && v == 1;
    // A top above the device, or below the reserve, would hand out blocks that are not there.
    const char* top = "MON: Next Block of Reserved Area";
    if (m_prog_api->SFValueGet(top, &v)) {
        if (v > m_dev_blocks || v < m_reserved_blks)
            ExcErrorMsg(553, __LINE__, file, "Invalid setting for \"MON: Next Block of Reserved Area\"");
        m_next_rsv_blk = v;
    }
}

bool RelocationTableMgr::WordSizeRefused()
{
    dbgprintf("Not Supportted A\n");
    return true;
}

void RelocationTableMgr::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    BlockNumTranslate(block, phys, 0);
}

// A listed block is found by linear search, and its list index is also its index in m_repl_blk.
// The second loop bound keeps that index inside the array. Unlisted blocks keep their own number.
void RelocationTableMgr::BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t)
{
    repl::TranslateServed(
        *this, m_scan.Mask(), block, phys,
        [&](uint32_t d) {
            // A socket served at this scan has at most m_reserved_blks entries, each with its
            // replacement.
            const uint32_t n = repl::Listed(*this, d);
            for (uint32_t j = 0; j < n && j < m_reserved_blks; ++j)
                if (m_bb_list[d][j].block == block) return m_repl_blk[d][j];
            return block;
        },
        __LINE__, RulesGet().file);
}

uint32_t RelocationTableMgr::NumBlocksProgGet()
{
    const uint32_t below = m_dev_blocks - m_reserved_blks;
    // The reserve is never programmed as image: 2048 device blocks with 16 reserved allow at most
    // 2032, however long the image is.
    return m_img_blocks < below ? m_img_blocks : below;
}

uint32_t RelocationTableMgr::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

bool RelocationTableMgr::BadBlocksReadNotify()
{
    m_scan.Begin(*this);
    if (m_scan.Stop()) return true;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        ScanTrace(i);
        const uint32_t n = repl::Listed(*this, i);
        // Going on would write past the end of m_repl_blk. The failed socket's table page keeps
        // its previous contents.
        if (n > m_reserved_blks) {
            char text[128];
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(n), int(SocketNumChange(i + 1)), int(m_reserved_blks));
            m_scan.Fail(*this, i, text);
            continue;  // no new table: the socket is left out of the job
        }
        const BadBlkTable* list = m_bb_list[i];
        for (uint32_t j = 0; j < n; ++j) {
            // The rank is taken from the block number, while the result is stored under list index
            // j, where BlockNumTranslate and TableBuild look for it.
            const uint32_t k = repl::Rank(list, n, list[j].block);
            m_repl_blk[i][j] = m_top_down != 0 ? repl::RankDown(list, n, m_next_rsv_blk, k)
                                               : repl::RankUp(list, n, m_rsv_start, k);
        }
        TableBuild(i, n);
    }
    return m_scan.Stop();
}

void RelocationTableMgr::TableFieldPut(uint8_t* page, uint32_t offset, uint32_t value) const
{
    // The value 0x1234 is stored as 34 12 on an 8-bit device and as 12 34 in a 16-bit device's
    // buffer.
    if (m_dev_word_size == 2)
        bbm::PutBE16(page + offset, value);  // the device word carries the little-endian field
    else
        bbm::PutLE16(page + offset, value);
}

void RelocationTableMgr::TableBuild(uint32_t dut, uint32_t count)
{
    uint8_t* page = m_table_page[dut];
    // Cleared first so that entries of a longer earlier table do not survive. A refused word size
    // therefore leaves the page all 0xFF.
    std::memset(page, 0xFF, PageBytes());
    if (m_dev_word_size != 1 && m_dev_word_size != 2 && WordSizeRefused()) return;
    TableFieldPut(page, 0, uint32_t('N') | uint32_t('R') << 8);
    TableFieldPut(page, 2, count);
    // Bad blocks inside the reserve are listed without a replacement.
    const uint64_t reserveFloor = uint64_t(m_next_rsv_blk) - m_reserved_blks;
    // Entry j starts at byte 4 + 4j, so entry 2 has its bad block at 12 and its replacement at 14.
    // With the top at 2048 and 16 reserved, the floor is 2032 and a bad block 2040 is listed with
    // FFFF.
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t b = m_bb_list[dut][j].block;
        TableFieldPut(page, 4 + 4 * j, b & 0xFFFFu);
        TableFieldPut(page, 6 + 4 * j, b >= reserveFloor ? 0xFFFFu : m_repl_blk[dut][j] & 0xFFFFu);
    }
}

void RelocationTableMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                     ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ExcErrorMsg(40, __LINE__, RulesGet().file, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    // Ordinary pages leave here. With 64 pages per block, pages 40 to 63 of block 0 go on; 40 to
    // 62 carry the image or, with m_fill_ff set, null pointers, and 63 takes the table. Adding 24
    // to the page avoids an unsigned underflow on short blocks.
    if (block != 0 || page + 24 < m_pages_per_blk) return;
    if (page + 1 < m_pages_per_blk) {
        if (m_fill_ff != 0)
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        return;
    }
    // The last page: each socket's table, then the image's bytes, then the scheme's code.
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_DUT;
    const uint32_t from = TableBytes();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* t = m_table_page[s];
        // The copy starts after the space for a full reserve, not after the entries in use, so
        // unused entries stay 0xFF and the table survives repeated calls. The spare code follows
        // the copy, which would otherwise overwrite it.
        std::memcpy(t + from, image + from, PageBytes() - from);
        TableSpareWrite(t);
        data[s] = t;
    }
}

// Goes straight to the base class, so the caller gets the image's page even where programming used
// a table page.
void RelocationTableMgr::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    DATA_MODE_E mode = DATA_MODE_ALL_DUTS;
    uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::PageDataGet(block, page, mode, p, win);
    data = p[0];
}

uint32_t RelocationTableMgr::SectorCodes(uint32_t first, uint32_t bytes) const
{
    // With 2048 main and 64 spare bytes, a first offset of 40 and 6 bytes per sector, four fields
    // end exactly at 64 and all four count.
    uint32_t n = 0;
    while (n < m_mainarea_sz_bytes / 512 && first + bytes * (n + 1) <= m_spare_sz_bytes) ++n;
    return n;
}

void RelocationTableMgr::OnChipEccBytesClear(uint8_t* page) const
{
    uint8_t* spare = page + m_mainarea_sz_bytes;
    for (uint32_t s = 0; s < m_mainarea_sz_bytes / 512 && 16 * (s + 1) <= m_spare_sz_bytes; ++s)
        std::memset(spare + 8 + 16 * s, 0xFF, 8);
}

void RelocationTableMgr::BootRomPageCheck() const
{
    if (PageBytes() < kBootRomCodeBytes) ExcErrorMsg(553, __LINE__, RulesGet().file, kLargePageOnly);
}

void RelocationTableMgr::BootRomCodePut(uint8_t* page, const uint8_t* source) const
{
    uint8_t p[30];
    CalBootRomEcc(source, p);
    uint8_t* spare = page + m_mainarea_sz_bytes;
    // The last code byte goes first: p[29] lands at spare byte 32 on an 8-bit device and at 33 on
    // a 16-bit one, where each pair is exchanged. Spare bytes 0 to 31 belong to the coded range,
    // so they must be final in the source before this call.
    for (uint32_t t = 0; t < 30; ++t) {
        const uint32_t at = m_dev_word_size == 2 ? t ^ 1u : t;  // device words carry the 8-bit order
        spare[32 + at] = p[29 - t];
    }
}

RelocationTableMgr::~RelocationTableMgr()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_repl_blk[s]);
        m_repl_blk[s] = nullptr;
    }
    bbm::HostPagesFree(*this, m_table_page);
}
