// The RBA map-page schemes (RBALGE25, RBALGE22, RBALGE14, BCM reserved style, HYUNDAI): image blocks
// keep their own numbers (or follow one block up), a block bad on a socket is replaced on that socket
// by a good block of the reserved block area (RBA) taken from the top down, and one or two table
// blocks carry the socket's map page in page 0:
//
//   magic or signature, the count of RBA blocks used, the next replacement (three 32-bit words; two
//   16-bit words for HYUNDAI), then one {bad block, replacement} pair per listed block, each family
//   member in its own byte order, layout and spare-area code.
//
// One replacement walk, one table placement and one page builder serve all of them, driven by the
// scheme's Rules and Layout.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/replacement/ReplacementSupport.h"

// The engine's bad-block maximum as these schemes take it: never more than their RBA holds.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kRbaMapNotes[] = {
    {.Name = "BB: max allowed",
     .Absent = "the device table's maximum, at most the blocks of the scheme's RBA area",
     .Accepted = "a value above the RBA area's blocks counts as that many"}};

class RbaMapMgr : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // The places of a scheme's areas on this device.
    struct Layout {
        uint32_t rba_start;   // first device block of the RBA
        uint32_t rba_size;    // blocks of the RBA
        uint32_t uba_start;   // device block of logical block 0
        uint32_t uba_size;    // logical blocks of the user area
        uint32_t map_blk;     // logical block of map copy 1
        uint32_t dup_blk;     // logical block of map copy 2 (kNoBlock: one copy)
        uint32_t prog_blocks; // NumBlocksProgGet
    };

    // How the map stream is written: header words, then {bad, replacement} pairs.
    struct StreamFormat {
        uint32_t magic;         // first header word
        uint8_t header_words;   // 3 (magic, count, next) or 2 (signature, count)
        uint8_t word_bytes;     // 4 or 2
        bool big_endian;
        uint8_t fill;           // data bytes after the header, unused pairs included
        uint16_t stride;        // 512-byte pieces of the stream start every `stride` bytes (512: one run)
    };

    // What a scheme of the family is made of.
    struct Rules {
        const char* file;             // source file of its errors
        const char* dtor_trace;       // debug line of the destructor
        const char* alloc_trace;      // debug line of a block mapped to its replacement
        bool totals_without_count;    // the set-up line names the device blocks only
        uint32_t walk_top_gap;        // blocks above the walk's first candidate (the map blocks)
        bool keep_lowest_rba;         // the lowest RBA block is never handed out
        bool replace_through_table;   // the first table block gets a replacement; blocks above it none
        bool table_uncounted;         // replacements of table-area blocks are not counted
        bool pairs_below_table;       // pairs list blocks below the first table block (else below the RBA)
        bool framework_block0;        // the framework's check fails a bad block 0
        bool block0_line;             // a listed block 0 fails the socket with its own line
        bool fixed_tables;            // table copies on fixed device blocks (else the lowest and highest
                                      // good blocks of the table area)
        bool fixed_tables_checked;    // a listed fixed table block fails the socket
        bool filler;                  // the table blocks' other pages are a generated filler page
        const char* filler_text;      // 553 text when the host has no filler page (null: the common one)
        bool realloc_dump;            // debug listing of the moved blocks after the mapping
        bool page_dump;               // debug view of each map page
        StreamFormat stream;
    };

    struct BadBlkInfo {
        uint32_t dwMagic;
        uint32_t dwBadBlkCnt;
        uint32_t dwReDirectBlkIdx;
    };

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override { return m_prog_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~RbaMapMgr() override;

    // The replacement walk, the block maps and the table copies of every socket.
    void MapBlocks();
    // The map page of every socket.
    void BMPBufferGenerate();

    uint32_t m_usRBAStart = 0;
    uint32_t m_usRBASize = 0;
    uint32_t m_usUBAStart = 0;
    uint32_t m_usUBASize = 0;
    uint8_t* m_BMPBuf[MAX_SOCKET_NUM] = {};
    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {};
    uint32_t m_usMapBlk = 0;
    uint32_t m_usMapDupBlk = kNoBlock;
    uint8_t* m_FillPage = nullptr;  // filler page of the table blocks' pages 1 onward (when the scheme has one)
    uint32_t m_prog_blocks = 0;
    // Per socket, a logical block whose device block carries a table copy instead (kNoBlock: none);
    // its pages are left out on that socket.
    uint32_t m_displaced[MAX_SOCKET_NUM][2] = {{kNoBlock, kNoBlock}, {kNoBlock, kNoBlock},
                                                {kNoBlock, kNoBlock}, {kNoBlock, kNoBlock}};

protected:
    virtual const Rules& RulesGet() const = 0;
    virtual Layout LayoutGet() const = 0;
    // Writes the scheme's spare-area code into a page whose data are complete.
    virtual void SpareCodeWrite(uint8_t* page) = 0;
    // Device block of a fixed table copy (copy 0 or 1).
    virtual uint32_t FixedTableDevice(uint32_t copy) const { return copy == 0 ? 0 : kNoBlock; }
    // Checks of the scheme's own after the framework's Initialize.
    virtual void OwnChecks() {}

    bool TableBlock(uint32_t block) const { return block == m_usMapBlk || block == m_usMapDupBlk; }
    // A logical block the engine programs: below NumBlocksProgGet and not switched off.
    bool Programmed(uint32_t block) const
    {
        return block < m_prog_blocks && (block < m_usRBAStart || TableBlock(block));
    }
    // Page bytes with the stream written in the scheme's layout (empty stream: the filler page).
    void PageBuild(uint8_t* page, const uint8_t* stream, uint32_t bytes);

    repl::ScanFailures m_scan;

private:
    void SocketMap(uint32_t dut);
    bool TablesPlace(uint32_t dut, uint32_t copy[2]);
    void SocketChecks(uint32_t dut);
    void MapPageBuild(uint32_t dut);
    uint16_t m_failed = 0;  // sockets failed at the last scan: they keep the block itself
};

// Spare-area codes of the big-endian map page: per 512-byte step s, spare bytes 16s to 16s + 8 stay
// (0xFF) and 16s + 9 to 16s + 15 receive the 7 parity bytes of the step's 512 main bytes followed by
// 9 bytes: the spare bytes themselves (readSpare) or 0xFF.
void RbaStepCodes(const uint8_t* main, uint8_t* spare, uint32_t mainBytes, uint32_t spareBytes, bool readSpare,
                  void (*code)(const uint8_t* message521, uint8_t* parity7));
