// The FlashFX block-map schemes (Pro 3.0, 4.1, OMAP, MarvelECC, TI X-Loader): image blocks below a
// reserve at the top of the device keep their numbers, a block bad on a socket is replaced on that
// socket from the reserve, and two logical blocks after the user area carry the two copies of the
// FlashFX block-map page in the highest neighbouring good blocks:
//
//   signature DB C0 95 77 7A 5C F7 2C, A (32, parity bit 31), B (16, parity bit 15), copy marker,
//   A, B, page size, FF FF, E (16, parity bit 15), E, FF FF, then one 32-bit entry per block from
//   the device's top down (FFFFFFFF free, 7FFFFFFE bad in the reserve, 7FFFFFFF map block,
//   80000000 | b replacement of b), spare area 0xFF (all fields little-endian as the target reads
//   them; a 16-bit device's buffer holds every byte pair exchanged).
//
// One map-page writer and two walks serve all of them: the block-map walk (Pro 3.0 and 4.1) and
// the top walk with its replacement pass (MarvelECC, TI X-Loader).
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/replacement/ReplacementSupport.h"

// The schemes that keep a reserve of their own (24 blocks in every 1024) take no bad-block maximum.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kFlashFxOwnReserveNotes[] = {
    {.Name = "BB: max allowed",
     .Absent = "48 (the scheme's own reserve: 24 blocks in every 1024)",
     .Accepted = "not used: the scheme keeps its own reserve of 48 blocks whatever the job gives"}};

class FlashFxMgr : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    bool HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    ~FlashFxMgr() override;
    // Builds both map pages of every socket; true when a failure report left no socket.
    virtual bool BMPBufferGenerate();

    // Makes bit `position` of the value an odd-parity bit (mode 1) or an even-parity bit (any other
    // mode) over the value's other bits; a position outside the width raises 553.
    static void InsertParityBit(uint16_t& value, int mode, int position);
    static void InsertParityBit(uint32_t& value, int mode, int position);

    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    static constexpr uint32_t kBadInReserve = 0x7FFFFFFEu;
    static constexpr uint32_t kMapBlock = 0x7FFFFFFFu;

    uint32_t m_rba_start = 0;                    // first block of the reserve
    uint32_t m_rba_blocks = 0;                   // blocks in the reserve
    uint32_t m_uba_start = 0;                    // first device block of the user area
    uint32_t m_uba_blocks = 0;                   // logical blocks of the user area; the map blocks follow
    uint32_t m_bmp_bytes = 0;                    // bytes of one page, spare area included
    uint8_t* m_bmp_buf[MAX_SOCKET_NUM][2] = {};  // per socket, copy 0 and copy 1 of the map page
    uint8_t* m_blank_page = nullptr;             // the map blocks' other pages: all 0xFF
    uint16_t* m_special_bbmark = nullptr;        // 16-bit devices: the mark descriptor
    uint32_t m_last_blk = m_dev_blocks - 1;
    uint32_t m_bmp_blk[MAX_SOCKET_NUM] = {};  // per socket, the block of copy 0 (copy 1 above it)

protected:
    // What a scheme of the family is made of.
    struct Rules {
        const char* file;       // source file of its errors
        bool own_reserve;       // the reserve is 24/1024 of the device, a descriptor on 16-bit
                                // devices and the "Max user data size" line
        bool checks_after_map;  // the reserve and map-size checks come after the mapping
    };
    virtual const Rules& RulesGet() const = 0;
    // The scheme's own options and set-up, after the framework's Initialize.
    virtual void OwnSetUp() {}
    // Fills one socket's map entries, its replacements (aux words) and m_bmp_blk.
    virtual void SocketMapBuild(uint32_t dut, uint32_t* map) = 0;
    // Header fields A and E (default: the blocks below the reserve, the reserve).
    virtual uint32_t HeaderA() const { return m_dev_blocks - m_blk_bad_max; }
    virtual uint32_t HeaderE() const { return m_blk_bad_max; }
    // Writes the scheme's code into the spare area of a finished map page (default: none).
    virtual void MapSpareWrite(uint8_t*) {}
    // Logical blocks in front of the file-system area that the scheme places itself, and their
    // device block on a socket.
    virtual uint32_t FrontBlocks() const { return 0; }
    virtual uint32_t FrontTranslate(uint32_t, uint32_t logical) { return logical; }

    // Entries of one map page. Blocks of a reserve larger than the map have no entry: the walks
    // take them as used.
    uint32_t MapEntries() const { return m_mainarea_sz_bytes > 32 ? (m_mainarea_sz_bytes - 32) / 4 : 0; }
    // Entry k of the map, when the map holds it.
    void EntrySet(uint32_t* map, int64_t k, uint32_t value) const
    {
        if (k >= 0 && k < int64_t(MapEntries())) map[k] = value;
    }
    uint32_t EntryGet(const uint32_t* map, int64_t k) const
    {
        return k >= 0 && k < int64_t(MapEntries()) ? map[k] : 0;
    }
    // The top walk: the map blocks on the highest two neighbouring good blocks, every block above
    // them marked used; `used` receives the blocks used up at the top (map blocks included) and
    // `next` the next entry. Map blocks that would fall below the reserve fail the socket instead;
    // returns false then.
    bool TopWalk(uint32_t dut, uint32_t* map, uint32_t& used, uint32_t& next);
    // "Reserved block array too small" for the socket, and its failure report.
    void ReserveTooSmall(uint32_t dut);
    // The replacement pass under the map blocks. Listed blocks below `front` are passed over; the
    // entry of a replaced block is entryOf(bad). A replacement that would fall below the reserve
    // fails the socket instead; returns false then.
    template <class EntryOf>
    bool ReplacementPass(uint32_t dut, uint32_t* map, uint32_t top, uint32_t next, uint32_t front,
                         EntryOf&& entryOf);
    // The socket's count against the reserve and the map's size (message and failure report).
    void CountChecks(uint32_t dut);

    repl::ScanFailures m_scan;

private:
    void BuffersAlloc();
    void DescriptorBuild();
    void MapPageWrite(uint32_t dut, uint32_t copy, const uint32_t* map);
};

template <class EntryOf>
bool FlashFxMgr::ReplacementPass(uint32_t dut, uint32_t* map, uint32_t top, uint32_t next, uint32_t front,
                                 EntryOf&& entryOf)
{
    const uint32_t n = repl::Listed(*this, dut);
    BadBlkTable* list = m_bb_list[dut];
    const int64_t floor = int64_t(m_dev_blocks) - m_blk_bad_max;
    if (n == 0 || int64_t(list[0].block) > floor) return true;
    int64_t k = next;
    uint32_t skipped = 0;  // bad blocks met on the way down
    uint32_t passed = 0;   // listed blocks below `front`
    for (uint32_t l = 0; l < n && int64_t(list[l].block) <= floor; ++l) {
        if (list[l].block < front) {
            ++passed;
            continue;
        }
        const int64_t given = int64_t(l) - passed;
        for (uint32_t j = n; j-- > 0;)
            if (int64_t(m_last_blk) - top - given - skipped == int64_t(list[j].block)) {
                EntrySet(map, k++, kBadInReserve);
                ++skipped;
            }
        const int64_t r = int64_t(m_last_blk) - top - given - skipped;
        if (r < floor) {
            ReserveTooSmall(dut);
            return false;
        }
        list[l].aux = uint32_t(r);
        if (int64_t(list[l].block) < floor) EntrySet(map, k++, entryOf(list[l].block));
    }
    return true;
}
