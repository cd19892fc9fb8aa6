// The GBBM v2.2 line: partition and EPIA options, the seven control pages per socket and the
// page plans of six control blocks.
#include "schemes/xsr_gbbm/Gbbm22.h"

#include <cstdio>
#include <cstring>

#include "ose.h"

namespace {
// Reads the partition and EPIA options, turns them into control pages for each socket and hands
// those pages out by control block and page number. The options are read during initialization and
// kept in members. PCBBufferGenerate then gathers the partition table and lets the base class
// choose blocks and call back MapsFit and SocketPagesBuild for each socket. Page requests for
// control blocks end in ControlPageGet, which picks a plan by page size. A scheme may also have
// the pages rebuilt when page 0 of logical block 0 is requested.
constexpr uint32_t kSectorsHandedLarge = 2;  // map sectors the 1024- and 2048-word plans hand out per area
}

void BBMgr_Gbbm22::InitializePartInfo()
{
    const char* file = AreaRules().file;
    SFValueGetPrivate(m_num_part_str, &m_num_part_entries, __LINE__, file);
    // The partition-information page holds 31 entries.
    if (m_num_part_entries > kParts)
        ExcErrorMsg(553, __LINE__, file, "Invalid setting for \"NumOfPartEntry\"");
    // Option keys count from 1 while the slots count from 0, so "Partition 1 ID" fills
    // m_part_ID[0]. The limit check above has to come first, because n indexes arrays of kParts
    // elements.
    for (uint32_t n = 0; n < m_num_part_entries; ++n) {
        struct Field {
            const char* name;
            uint32_t* slot;
        };
        const Field fields[] = {{"ID", &m_part_ID[n]},
                                {"Attribute", &m_part_attribute[n]},
                                {"Start", &m_part_start[n]},
                                {"Length", &m_part_length[n]}};
        for (const Field& f : fields) {
            char key[40];
            std::snprintf(key, sizeof key, "Partition %u %s", unsigned(n + 1), f.name);
            SFValueGetPrivate(key, f.slot, __LINE__, file);
        }
    }
}

// Initialize calls this after the area options are read and before the area limits are checked.
// The values stay in members until SocketPagesBuild writes the EPIA page.
void BBMgr_Gbbm22::OptionsRead()
{
    const char* file = AreaRules().file;
    SFValueGetPrivate(m_EPIAID_str, &m_EPIAID, __LINE__, file);
    SFValueGetPrivate(m_EPIASize_str, &m_EPIASize, __LINE__, file);
    EpiaTextRead(m_EPIAInf1_str, m_EPIAInf1);
    EpiaTextRead(m_EPIAInf2_str, m_EPIAInf2);
}

void BBMgr_Gbbm22::EpiaTextRead(const char* key, uint8_t field[gbbm::kEpiaTextBytes])
{
    // Filling first gives the absent option its 0xFF field and pads a short text.
    std::memset(field, 0xFF, gbbm::kEpiaTextBytes);
    char* text = nullptr;
    if (!m_prog_api->SFStringGet(key, &text) || text == nullptr) return;
    size_t n = 0;
    while (n < gbbm::kEpiaTextBytes && text[n] != '\0') ++n;
    // "AB" copies three bytes, 41 42 00, and leaves 249 bytes at 0xFF; a text of 252 or more
    // characters fills the field without a terminator.
    if (n < gbbm::kEpiaTextBytes) ++n;  // the terminator
    std::memcpy(field, text, n);
    // The host allocated the text, so it goes back through the host's own call once the bytes are
    // copied.
    m_prog_api->HostBufFree(text);
}

bool BBMgr_Gbbm22::PCBBufferGenerate()
{
    // The table must be filled before the base call, which reaches SocketPagesBuild and writes it
    // into each socket's partition page.
    for (uint32_t n = 0; n < m_num_part_entries; ++n)
        m_part_table[n] = {m_part_ID[n], m_part_attribute[n], m_part_start[n], m_part_length[n]};
    return BBMgr_ReservedArea::PCBBufferGenerate();
}

// PCBBufferGenerate asks this before it builds a socket's pages; false makes it refuse the socket.
// The total is held against the scheme's mapLimit, then each area against the room its own map
// has.
bool BBMgr_Gbbm22::MapsFit(uint32_t i) const
{
    if (m_bb_listed[i] > AreaRules().mapLimit) return false;
    // The plans hand out two sectors of each map on 2048-byte pages, one on 512-word pages:
    // an area with more entries than they take would lose some silently.
    const uint32_t room = gbbm::kMapSectorEntries * (m_page_size == 512 ? 1 : kSectorsHandedLarge);
    // Bad blocks inside the RBA count for neither area, since the maps list no entry for them.
    // With room for 254, 200 locked and 60 unlocked entries pass this test although they total
    // 260.
    uint32_t locked = 0, unlocked = 0;
    for (uint32_t k = 0; k < m_bb_listed[i]; ++k) {
        const uint32_t b = m_bb_list[i][k].block;
        if (b < m_UnlockedAreaStartBlk)
            ++locked;
        else if (b < m_usRBAStartNo)
            ++unlocked;
    }
    return locked <= room && unlocked <= room;
}

// Each main area is written before its PageFinish, which computes codes over it and may exchange
// the bytes of the whole buffer. The block numbers and replacements come from
// CalculateReplacementBlks, which has to have run for this socket.
void BBMgr_Gbbm22::SocketPagesBuild(uint32_t i)
{
    // Only the map sectors that fit the main area are written.
    uint32_t sectors = m_mainarea_sz_bytes / gbbm::kSectorBytes;
    // A 512-byte main area takes one map sector, 1024 bytes take two and 2048 bytes take four, the
    // limit.
    if (sectors > gbbm::kSectors) sectors = gbbm::kSectors;
    gbbm::PcbWrite(m_UPCB_page[i], gbbm::kUpcbHeader, m_second_UPCB_blk[i]);
    PageFinish(m_UPCB_page[i], gbbm::kUpcbPage);
    gbbm::PartiWrite(m_XSRPARTI_page[i], gbbm::kPartiHeader, gbbm::kPartiVersion, m_part_table,
                     m_num_part_entries);
    // The blank kind leaves a small page's spare area untouched, so it keeps the 0xFF from
    // SocketPagesClear.
    PageFinish(m_XSRPARTI_page[i], gbbm::kBlankPage);
    gbbm::PcbWrite(m_LPCB_page[i], gbbm::kLpcbHeader, m_second_LPCB_blk[i]);
    PageFinish(m_LPCB_page[i], gbbm::kLpcbPage);
    // The two maps split the list at m_UnlockedAreaStartBlk: this one takes blocks from there up
    // to the RBA start, the locked one those below. Both store replacements relative to the RBA
    // start.
    gbbm::MapSectorsWrite(m_unlocked_map_page[i], sectors, gbbm::kMapHeader, m_bb_list[i], m_bb_listed[i],
                          m_UnlockedAreaStartBlk, m_usRBAStartNo, m_usRBAStartNo);
    PageFinish(m_unlocked_map_page[i], gbbm::kUnlockedMapPage);
    gbbm::MapSectorsWrite(m_locked_map_page[i], sectors, gbbm::kMapHeader, m_bb_list[i], m_bb_listed[i], 0,
                          m_UnlockedAreaStartBlk, m_usRBAStartNo);
    PageFinish(m_locked_map_page[i], gbbm::kLockedMapPage);
    gbbm::PcbWrite(m_second_UPCB_page[i], gbbm::kUpcbHeader, m_first_UPCB_blk[i]);
    PageFinish(m_second_UPCB_page[i], gbbm::kSecondUpcbPage);
    gbbm::EpiaWrite(m_EPIA_page[i], m_EPIAID, m_EPIASize, m_EPIAInf1, m_EPIAInf2);
    PageFinish(m_EPIA_page[i], gbbm::kEpiaPage);
}

void BBMgr_Gbbm22::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                               ImagePageInfo& win)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        ExcErrorMsg(40, __LINE__, AreaRules().file, nullptr);
    // The bounds check comes first, so a bad request rebuilds nothing. The rebuild also assigns
    // the replacements again, before this request is answered.
    if (block == 0 && page == 0 && RebuildAtFirstPage()) (void)PCBBufferGenerate();
    BBMgr_ReservedArea::PageDataGet(block, page, mode, data, win);
}

// Here c is the position of the control block within its socket's six, while block is the logical
// block number and serves the debug line only.
void BBMgr_Gbbm22::ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                  uint8_t* data[4], ImagePageInfo&)
{
    if (block == 511) dbgprintf("block_num = 511, blk_num = %d\n", int(c));
    switch (m_page_size) {
        case 512:
            return Plan512V22(c, page, mode, data);
        case 1024:
        case 2048:
            return PlanAssembled(c, page, mode, data);
        case 256:
            ExcErrorMsg(552, __LINE__, AreaRules().file, "Under development.");
        default:
            NoPlan(__LINE__);
    }
}

// Positions 0, 1 and 5 are blank, 2 and 3 are the UPCB blocks and 4 is the LPCB block. Page 0
// carries the control block data, pages 1 and 2 the map, and later pages are 0xFF.
void BBMgr_Gbbm22::PlanAssembled(uint32_t c, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4])
{
    // 1024 words (16-bit): no EPIA and no second UPCB page, nothing on page 2.
    const bool wide = m_page_size == 1024;
    if (c < 2) return FfPages(mode, data, DATA_MODE_ALL_DUTS);
    if (c == 5 || page >= 3 || (wide && (c == 3 || page == 2))) return FfPages(mode, data);
    const bool lpcb = c == 4;
    mode = DATA_MODE_PER_DUT;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        const uint32_t zero[gbbm::kSectors] = {0, 0, 0, 0};
        if (page == 0 && lpcb) {
            const uint8_t* s[] = {m_LPCB_page[i], m_LPCB_page[i], m_XSRPARTI_page[i], m_XSRPARTI_page[i]};
            data[i] = Assembled(i, s, zero, s, 0xF);
        } else if (page == 0 && wide) {
            const uint8_t* s[] = {m_UPCB_page[i], m_UPCB_page[i], m_ff_page, m_ff_page};
            // Mask 0x3 computes codes for sectors 0 and 1 only; the two blank sectors keep the
            // 0xFF spare pieces of m_ff_page.
            data[i] = Assembled(i, s, zero, s, 0x3);
        } else if (page == 0) {
            const uint8_t* pcb = c == 2 ? m_UPCB_page[i] : m_second_UPCB_page[i];
            const uint8_t* s[] = {pcb, pcb, m_EPIA_page[i], m_EPIA_page[i]};
            // All four spare pieces start from the first UPCB page, also for the second UPCB block
            // and the EPIA sectors; mask 0xF then replaces the code bytes in each.
            const uint8_t* p[] = {m_UPCB_page[i], m_UPCB_page[i], m_UPCB_page[i], m_UPCB_page[i]};
            data[i] = Assembled(i, s, zero, p, 0xF);
        } else if (page == 2 && m_bb_listed[i] <= AreaRules().mapLimit) {
            data[i] = m_ff_page;  // sectors 2 and 3 of a map are only needed beyond the limit
        } else {
            const uint8_t* map = lpcb ? m_locked_map_page[i] : m_unlocked_map_page[i];
            const uint32_t first = page == 1 ? 0 : 2;
            const uint8_t* s[] = {map, map, map, map};
            // Page 1 holds map sectors 0, 0, 1, 1, so entries 0 to 126 fill the first half and 127
            // to 253 the second. Page 2 would hold sectors 2, 2, 3, 3.
            const uint32_t sectors[] = {first, first, first + 1, first + 1};
            data[i] = Assembled(i, s, sectors, s, 0xF);
        }
    }
}
