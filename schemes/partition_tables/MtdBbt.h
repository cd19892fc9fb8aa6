// The MTD-style bad-block table that the table schemes leave on every device: two bits per device
// block (11 good, 00 bad; 01 and 10 read as good), a main copy signed "Bbt0" and a mirror signed
// "1tbB", and the read-back that turns an old table into the power-up scan's result.
//
// One descriptor (`mtd_bbt::Format`) says how a scheme lays the table out and reads it back: where
// table byte t lies in the page, where the signature and the bytes after it lie, which pages the
// power-up search reads, which copies it accepts and what happens to a table block that its own
// table calls bad. The scheme keeps its own ECC, its own event-log texts (through
// `mtd_bbt::Events`) and decides when a page is generated.
//
// A scheme inherits `MtdBbt` beside its scheme base, names itself and its descriptor
// (BbtMgr, BbtFormat), frees the buffers in its destructor (BbtFree) and forwards the table words:
//   BB_QueryStyle          -> BBMARK_TABLE
//   BB_InitialHandleBBMark -> BbtInitialHandle()
//   BB_TableQueryPage      -> BbtQueryPage(index, block, page)
//   BB_TableAnalyzeResult  -> BbtAnalyze(index, data, debugLevel, events)
//   BB_TableGetNumPages    -> BbtFormat().search_pages
//   BB_GetBadBlockInfo     -> BbtBadBlockInfo(info)
// It builds a table page with BbtPageStart (0xFF, signature and the bytes after it) and
// BbtCodesClear (the socket's listed bad blocks), then swaps and adds its ECC.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace mtd_bbt {

// ---- codes and signatures ----

// Mask that clears the code of block b in its table byte, by b mod 4 (block 4k in the two lowest
// bits, block 4k + 3 in the two highest).
constexpr uint8_t kBlockMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};

enum class Copy { Main, Mirror };
constexpr uint8_t kSigMain[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
constexpr uint8_t kSigMirror[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
constexpr const uint8_t* Signature(Copy c)
{
    return c == Copy::Main ? kSigMain : kSigMirror;
}

// The code of block b (0 to 3) in a table byte; 00 is the only bad code.
constexpr uint32_t Code(uint8_t tableByte, uint32_t position)
{
    return (uint32_t(tableByte) >> (2 * (position & 3))) & 3u;
}
constexpr bool CodeBad(uint8_t tableByte, uint32_t position)
{
    return Code(tableByte, position) == 0;
}

// ---- layout ----

// Where table byte t lies in the page: runs of `run` table bytes from page byte `first`, each run
// followed by `gap` bytes of something else (a sector tail); `bytes` table bytes fit the page.
// Table bytes at or beyond `bytes` (and blocks beyond 4 x bytes) have no place in the layout.
struct Placement {
    uint32_t first = 0;
    uint32_t run = 0;  // 0: one run, no gaps
    uint32_t gap = 0;
    uint32_t bytes = 0;
};
constexpr uint32_t kNoPlace = 0xFFFFFFFFu;
constexpr uint32_t PageByte(const Placement& p, uint32_t t)
{
    if (t >= p.bytes) return kNoPlace;
    const uint64_t at = uint64_t(p.first) + t + (p.run != 0 ? uint64_t(t / p.run) * p.gap : 0);
    return at < kNoPlace ? uint32_t(at) : kNoPlace;
}

// The signature at page byte `offset`, then `tail_len` bytes of `tail` (version and filler); the
// reader compares the signature and the first `tail_checked` bytes of the tail.
struct Header {
    uint32_t offset = 0;
    uint8_t tail[4] = {};
    uint32_t tail_len = 0;
    uint32_t tail_checked = 0;
};

// Which signed pages the reader accepts.
enum class Accept {
    MainOnly,         // "Bbt0" only
    Either,           // "Bbt0" or "1tbB"
    MirrorWhileNone,  // "Bbt0" always, "1tbB" while the socket has no table yet
};

// What happens when a table calls its own block (the block it was read from) bad. The block is
// never recorded bad; by "Debug Messages in Eventlog" (0, 1, 2 and more) a block is switched on or
// off for erase (kind 0) and program (kind 1), then the selection is applied.
enum class OwnAction : uint8_t { None, Disable, Enable };
struct OwnRule {
    OwnAction at_debug[3] = {OwnAction::None, OwnAction::Enable, OwnAction::Enable};
    bool own_block = false;  // the block read (else the last device block) is switched
};

struct Format {
    Placement place = {};
    Header header = {};
    // The power-up search: `search_pages` pages, page `search_page` of the blocks from
    // m_dev_blocks - search_pages up to the last block (ascending), or from the last block down.
    uint32_t search_pages = 4;
    bool search_descending = false;
    uint32_t search_page = 0;
    Accept accept = Accept::MainOnly;
    OwnRule own = {};
    // BbtAnalyze answers 0 (ends the search) once every active socket has a table.
    bool stop_when_all_found = false;
    const char* alloc_text = "Malloc is not successful.";
    const char* mixed_text = "Fresh and Reprogram devices are mixed %x";
};

// The table of `sector-interleaved` schemes: four sectors of 512 data bytes and a 16-byte tail,
// the table in the data bytes of the first `sectors` sectors, the signature at page byte 512.
constexpr Placement SectorPlacement(uint32_t sectors)
{
    return {0, 512, 16, 512 * sectors};
}

// Turns the 16-bit words the engine read (one per bus word; an 8-bit bus carries its byte in the
// low half) into page bytes: the low half of each word on an 8-bit bus, high byte first on a
// 16-bit bus (the device's byte order before a scheme's swap). The words are taken by value, so
// the result is the same on either host byte order.
void WordsToBytes(const uint16_t* words, uint32_t count, uint32_t wordBytes, uint8_t* dst);

// How a scheme codes the sectors of its sector-layout table page (four sectors of 512 data bytes
// and a 16-byte tail, the 9-byte code field at sector bytes 519-527).
enum class Swap16 {
    Page,    // a 16-bit bus gets the bytes of every 16-bit word of the page exchanged
    Header,  // only the words of the signature and its tail are exchanged
};
struct SectorCoding {
    // The code field of the 528-byte sector at `sector` into out[0..8].
    void (*code)(const uint8_t* sector, uint8_t out[9]);
    uint32_t sectors;  // sectors 0 to sectors - 1 carry their code
    // Known answer: the code of sector 0 of the page without bad blocks, main table and mirror;
    // null for no self-test.
    const uint8_t (*empty_code)[9];
    Swap16 swap;
};
constexpr uint32_t kSectorBytes = 528;
constexpr uint32_t kCodeAt = 519;

// Lines a scheme writes while it builds a sector-layout page, each with its own text and level.
class PageLines {
public:
    virtual ~PageLines() = default;
    // The self-test's code of the empty sector 0.
    virtual void SelfTestCode(const uint8_t* /*code*/) {}
    // The self-test failed at code byte k (552 follows).
    virtual void SelfTestFailed(uint32_t /*k*/, uint8_t /*want*/, uint8_t /*got*/) {}
    // A listed bad block's code was cleared.
    virtual void Added(uint32_t /*block*/, uint32_t /*pageByte*/, uint8_t /*value*/) {}
    // Sector s got its code.
    virtual void SectorCoded(uint32_t /*sector*/, const uint8_t* /*code*/) {}
};

// Log lines a scheme posts during the read-back; each has its scheme's own text and level.
class Events {
public:
    virtual ~Events() = default;
    // A socket's page was copied into its buffer (bytes in device order).
    virtual void PageCopied(uint32_t /*socket*/, uint32_t /*block*/, int /*index*/, const uint8_t* /*page*/)
    {
    }
    // A signed page was accepted on a socket.
    virtual void Accepted(uint32_t /*socket*/, uint32_t /*block*/, int /*index*/) {}
    // The table calls its own block bad; `sectorOffset` is the gap before the table byte.
    virtual void OwnBlockFound(uint32_t /*socket*/, uint32_t /*block*/, int /*index*/,
                               uint32_t /*sectorOffset*/, OwnAction /*action*/)
    {
    }
};

}  // namespace mtd_bbt

// The table state and words of a scheme: the per-socket page buffers, the read-back result (one
// byte per device block, bit i = bad on socket index i), the index of the last accepted search page
// and the block accepted per socket.
class MtdBbt {
public:
    MtdBbt() = default;
    MtdBbt(const MtdBbt&) = delete;
    MtdBbt& operator=(const MtdBbt&) = delete;
    virtual ~MtdBbt() = default;

    // The scheme and its table descriptor.
    virtual BadBlockMgr& BbtMgr() = 0;
    virtual const BadBlockMgr& BbtMgr() const = 0;
    virtual const mtd_bbt::Format& BbtFormat() const = 0;

    // The four page buffers (m_page_sz_bytes each) and the read-back bytes (m_dev_blocks), where not
    // yet allocated; 553 with the format's text when the host has no memory.
    // Without readBack only the page buffers (a scheme that never reads a table back).
    void BbtAlloc(const char* file, bool readBack = true);
    // Gives them back; the scheme's destructor calls it.
    void BbtFree();

    // Start of every power-up scan: no table found on any socket, no block bad; returns 1.
    int BbtInitialHandle();
    // The search page of `index`: 1, or 0 (block and page untouched) past the last.
    int BbtQueryPage(int index, int& block, int& page) const;
    // Decodes the page that BbtQueryPage named for `index` on every active socket: 1 to go on, 0 at
    // or past the last index (or, with stop_when_all_found, once every active socket has a table).
    int BbtAnalyze(int index, uint16_t** data, uint32_t debugLevel, mtd_bbt::Events* events);
    // The read-back result: 0 when no table was accepted on any socket (or info is null); else each
    // active socket without one fails (6, mask, 0x4242, 1), the bytes go to info and the answer is 1.
    bool BbtBadBlockInfo(uint8_t* info);

    // Table page of one copy: 0xFF over the whole page, the signature and its tail.
    void BbtPageStart(uint8_t* page, mtd_bbt::Copy copy) const;
    // Clears the codes of socket s's listed bad blocks in the page; `added` (may be null) hears of
    // each with the page byte and its new value. Blocks without a place in the layout are left out.
    using AddedFn = void (*)(void* ctx, uint32_t block, uint32_t pageByte, uint8_t value);
    void BbtCodesClear(uint32_t s, uint8_t* page, AddedFn added = nullptr, void* ctx = nullptr) const;
    // Socket s's sector-layout page of one copy: the start of the page, the self-test of the code,
    // the socket's bad blocks, the 16-bit swap and the sector codes. A failed self-test raises 552
    // "Bbt0 Signature has wrong ECC value." with `file`.
    void BbtSectorPageBuild(uint32_t s, uint8_t* page, mtd_bbt::Copy copy, const mtd_bbt::SectorCoding& how,
                            mtd_bbt::PageLines* lines, const char* file);
    // Page byte of block b's code, or kNoPlace.
    uint32_t BbtBytePos(uint32_t block) const { return mtd_bbt::PageByte(BbtFormat().place, block / 4); }

    uint8_t* m_bbt_page[BadBlockMgr::MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    int32_t m_bbt_found_index = -1;
    uint8_t* m_bbt_bad_info = nullptr;
    uint32_t m_bbt_found_block[BadBlockMgr::MAX_SOCKET_NUM] = {0, 0, 0, 0};

private:
    bool SignedPage(const uint8_t* page, uint32_t s) const;
    void OwnBlock(uint32_t s, uint32_t block, int index, uint32_t sectorOffset, uint32_t debugLevel,
                  mtd_bbt::Events* events);
};
