// The relocation-table schemes of the Monahans family (Monahans BBM, its table-code variants and
// Boot Rom): every image block keeps its own number, a block bad on a socket is replaced on that
// socket from a pool at the top of the device (or upward from the reserve's start), and each
// socket's table goes into the last page of block 0 over the image's bytes:
//
//   'N' 'R' n(16)  {bad(16), replacement(16) or FFFF for a bad block inside the reserve} x n,
//   FF up to 4 + 4 x reserve, then the image's bytes (all fields little-endian as the target reads
//   them; a 16-bit device's buffer holds every byte pair exchanged).
//
// One builder serves all of them; a scheme adds its reserve options and the code it writes into
// the table page's spare area.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/replacement/ReplacementSupport.h"

class RelocationTableMgr : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~RelocationTableMgr() override;
    // The table's replacement for a listed block (`start` is not used).
    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start);

    // What a scheme of the family is made of.
    struct Rules {
        const char* file;  // source file of its errors
        const char* name;  // its name in the Initialize trace
    };

    uint32_t m_reserved_blks = 16;               // reserve size
    uint32_t m_next_rsv_blk = m_dev_blocks;      // top: the block just above the replacement pool
    uint32_t m_rsv_start = 0;                    // first reserve block (upward counting)
    uint8_t m_update_ecc = 0;                    // the table page's spare area gets the scheme's code
    uint8_t m_fill_ff = 0;                       // pages below the table page stay unwritten
    uint8_t m_top_down = 1;                      // replacements counted down from the top
    uint32_t* m_repl_blk[MAX_SOCKET_NUM] = {};   // per socket, the replacement of each list entry
    uint8_t* m_table_page[MAX_SOCKET_NUM] = {};  // per socket, the assembled table page

protected:
    virtual const Rules& RulesGet() const = 0;
    // Reads the reserve's options and checks them (default: the "MON: " options and "Spare area").
    virtual void ReserveOptionsRead();
    // The scheme's own options, after the reserve's.
    virtual void OwnOptionsRead() {}
    // Writes the scheme's code into the spare area of a finished table page.
    virtual void TableSpareWrite(uint8_t* page) = 0;
    // A word size the table format does not know (default: a debug line, no table written).
    virtual bool WordSizeRefused();
    // Trace of one socket at the scan (default: none).
    virtual void ScanTrace(uint32_t) {}

    uint32_t PageBytes() const { return m_page_buf_bytes; }
    uint32_t TableBytes() const { return 4 + 4 * m_reserved_blks; }
    // Writes `value` as a table field (16 bits) at `offset` of the page, in the device's order.
    void TableFieldPut(uint8_t* page, uint32_t offset, uint32_t value) const;
    // The 6-byte code(sector, out) of each 512-byte main-area sector at spare bytes 40 + 6s, with
    // the byte pairs exchanged on a 16-bit device unless `pairsAsComputed`. Codes that would not
    // fit the spare area are left out.
    template <class Code>
    void SectorCodesPut(uint8_t* page, bool pairsAsComputed, Code&& code) const
    {
        uint8_t* spare = page + m_mainarea_sz_bytes;
        for (uint32_t s = 0; s < SectorCodes(40, 6); ++s) {
            uint8_t c[6];
            code(page + 512 * s, c);
            uint8_t* out = spare + 40 + 6 * s;
            const bool exchange = m_dev_word_size == 2 && !pairsAsComputed;
            for (uint32_t k = 0; k < 6; ++k) out[k] = c[exchange ? k ^ 1u : k];
        }
    }
    // Sectors whose field of `bytes` at spare offset first + bytes x s fits the spare area.
    uint32_t SectorCodes(uint32_t first, uint32_t bytes) const;
    // 0xFF over the on-chip ECC bytes of each sector's spare quarter (8 + 16s to 15 + 16s).
    void OnChipEccBytesClear(uint8_t* page) const;
    // Pages shorter than the boot-ROM code's 2080 bytes raise 553 (schemes that write that code).
    void BootRomPageCheck() const;
    // The boot-ROM code of the page's first 2080 bytes (`source`) into spare bytes 32 to 61,
    // reversed as the boot ROM reads it.
    void BootRomCodePut(uint8_t* page, const uint8_t* source) const;

private:
    void TableBuild(uint32_t dut, uint32_t count);

    repl::ScanFailures m_scan;
};

// The reserve's options as the default ReserveOptionsRead reads them, for the option listings.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMonReserveNotes[] = {
    {.Name = "MON: Number of Reserved blocks",
     .Accepted =
         "0-510: blocks at the device's top kept for replacements (a socket with more bad blocks fails); the "
         "table in block 0's last page must fit the main area, so larger values stop the job with 553"},
    {.Name = "MON: Force filling FF to reserved bad block tables",
     .Absent = "0 (pages 40-62 of block 0 carry the image)",
     .Accepted = "1: pages 40-62 of block 0 stay erased; other values: they carry the image",
     .HasDefault = true},
    {.Name = "MON: Next Block of Reserved Area",
     .Absent = "2048 (replacements counted down from the device's top)",
     .Accepted =
         "\"MON: Number of Reserved blocks\" to 2048: the block above the first replacement; other values "
         "stop the job with 553",
     .HasDefault = true,
     .Default = 2048}};
// "Spare area" as the default ReserveOptionsRead reads it: set (not 0), the table page's spare area
// gets the scheme's code (TableSpareWrite) in place of the image's bytes.
constexpr const char* kMonSpareAbsent = "not set (the table page's spare area as the image has it)";
constexpr BadBlockMgr::BB_OPTION_NOTE MonSpareNote(const char* accepted)
{
    return {.Name = "Spare area", .Absent = kMonSpareAbsent, .Accepted = accepted};
}
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMonSixByteSpareNotes[] = {
    MonSpareNote("0 as absent; other values: the table page's spare area gets the 6-byte code of each 512-byte sector")};
