// Scheme "Motorola NAND" (ID 174).
#include "schemes/replacement/BBMgr_Motorola_NAND.h"

#include <cstring>
#include <new>

#include "bbm/PartitionMap.h"
#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/replacement/ReplacementSupport.h"

namespace {
// Builds a bad-block table and a replacement map per socket and serves them as extra image blocks.
// Initialize checks the geometry and allocates the buffers; BadBlocksReadNotify then fills them
// from the bad-block lists through MapTableGenerate, which also stores each replacement in the
// list entry's aux. BlockNumTranslate reads aux, so it depends on that step. PageDataGet adds
// codes and markers to the table pages as they are requested. D() counts from the image size and
// P() from the device size; the two must not be confused.
constexpr const char* kFile = "BBMgr_Motorola_NAND";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Motorola NAND",
                                                         .BBUniqueID = 174,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Motorola_NAND::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 174, .Options = partition::kMarkOptionNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kEraseSectors = 0;
constexpr uint32_t kProgSectors = 1;
// The descriptor has 64 16-bit entries and the last one is reserved, so a marker offset must be
// below 63.
constexpr uint32_t kDescEntries = 64;

// Relies on ExcErrorMsg not returning, since memset would otherwise write through null. The memory
// comes from new[], so the destructor releases it with delete[].
uint8_t* HeapPages(uint32_t bytes, const char* text)
{
    auto* p = new (std::nothrow) uint8_t[bytes];
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, text);
    std::memset(p, 0xFF, bytes);
    return p;
}
}  // namespace

BadBlockMgr* BBMgr_Motorola_NAND::Construct(BB_SCHEME_PARAMS* params)
{
    auto* m = PoolConstruct<BBMgr_Motorola_NAND>(params);
    m->m_tbl_base = m->m_dev_blocks - m->m_blk_bad_max - 1;
    return m;
}

// Each block has a two-byte entry. With 4096 blocks and 2048 main bytes, q is 4 and the result is
// 5, as the extra page is added even when the division is exact.
uint32_t BBMgr_Motorola_NAND::BbmPages() const
{
    const uint32_t q = 2 * m_dev_blocks / MainBytes();
    return q + ((q < 1024 && m_page_size > 512) ? 1 : 0);
}

void BBMgr_Motorola_NAND::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    // The sector codes go from spare byte 40 and the marker ends the page; a 16-bit device takes
    // its sectors in pairs.
    const uint32_t sectors = MainBytes() / 512;
    // For a 2048-byte page the spare area needs 40 + 3 * 4 + 4 = 56 bytes. The two block-count
    // tests keep the unsigned P() and D() - 5 from wrapping below zero.
    if (MainBytes() % 512 != 0 || m_spare_sz_bytes < 40 + 3 * sectors + m_marker_len ||
        (m_dev_word_size == 2 && sectors % 2 != 0) || m_dev_blocks < m_blk_bad_max + 5 ||
        m_img_blocks < m_blk_bad_max + 5)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    // One byte describes four blocks, rounded up to whole pages. This must precede the BBT
    // allocations, which use the count.
    m_bbt_pages = (m_dev_blocks + 4 * MainBytes() - 1) / (4 * MainBytes());
    if (m_blank_page == nullptr) m_blank_page = HeapPages(m_page_sz_bytes, "Unable to allocate Blank Page memory");
    for (auto& t : m_tbl_buf) {
        if (t.BBM == nullptr) t.BBM = HeapPages(BbmPages() * m_page_sz_bytes, "Unable to allocate BBM table memory");
        if (t.BBT == nullptr)
            t.BBT = HeapPages(m_bbt_pages * m_page_sz_bytes, "Unable to allocate BBT table memory");
    }
    if (m_img_blocks > m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "Image blks exceed device blks");
    // The descriptor is built once; a repeated call keeps it, like the buffers above.
    if (m_special_bbmark != nullptr) return;
    uint32_t valid = 0, offset = 0, masks = 0;
    m_prog_api->SFValueGet("Special BB Mark Valid", &valid);
    m_prog_api->SFValueGet("Bad Block Marker Offset", &offset);
    m_prog_api->SFValueGet("Bad Block Mark Masks", &masks);
    if (valid != 0 && offset >= kDescEntries - 1)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"Bad Block Marker Offset\"");
    auto* d = static_cast<uint16_t*>(HostAllocZeroed(2 * kDescEntries, "the bad block mark descriptor", __LINE__, kFile));
    d[kDescEntries - 1] = 15;
    uint16_t code = m_dev_word_size == 1 ? 3 : 1;
    // The mask option matters only on a 16-bit device with the special mark valid; an 8-bit device
    // uses 3.
    if (m_dev_word_size == 2 && valid != 0) code = masks == 1 ? 3 : masks == 2 ? 5 : 1;
    d[0] = code;
    if (m_page_size == (m_dev_word_size == 1 ? 512u : 256u)) d[5] = code;
    if (valid != 0) d[offset] = code;
    m_special_bbmark = d;
}

uint32_t BBMgr_Motorola_NAND::NumBlocksProgGet()
{
    // When the image fills a 1024-block device and m_blk_bad_max is 20, this gives 1004.
    const uint32_t room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) {
        // The five table blocks need programming enabled even though the image has no data of its
        // own for them.
        for (uint32_t b = D() - 5; b < D(); ++b) m_prog_api->SectorEnableSet(int(kProgSectors), b, true);
        for (uint32_t b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
            m_prog_api->SectorEnableSet(int(kEraseSectors), b, true);
            m_prog_api->SectorEnableSet(int(kProgSectors), b, false);
        }
        MapTableGenerate();
    }
    // Runs on both paths, but when the base class asks to stop no tables are built.
    m_prog_api->SectorEnableApply();
    return stop;
}

void BBMgr_Motorola_NAND::MapTableGenerate()
{
    if (m_dev_blocks > 8192) ExcErrorMsg(553, __LINE__, kFile, "BBM table is larger than one block");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        Tables& t = m_tbl_buf[s];
        std::memset(t.BBT, 0xFF, size_t(m_bbt_pages) * m_page_sz_bytes);
        std::memset(t.BBM, 0xFF, size_t(BbmPages()) * m_page_sz_bytes);
        const uint32_t n = repl::Listed(*this, s);
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t b = m_bb_list[s][j].block;
            // Every listed block is marked in the BBT, but only those below P() get a replacement,
            // because the blocks from P() up form the pool itself.
            UPDATE_BBT(b, t.BBT);
            if (b + 1 <= P()) {
                const uint32_t r = FindReplacement(b, j, s);
                m_bb_list[s][j].aux = r;
                UPDATE_BBM(b, t.BBM, r);
            }
        }
    }
}

uint32_t BBMgr_Motorola_NAND::FindReplacement(uint32_t, uint32_t j, uint32_t socket)
{
    // The list position sets the rank: entry 0 asks for rank 1, entry 1 for rank 2, so no two
    // entries ask for the same one.
    return repl::RankUp(m_bb_list[socket], repl::Listed(*this, socket), P(), j + 1);
}

void BBMgr_Motorola_NAND::WordBitsClear(uint8_t* tableMain, uint32_t page, uint32_t byte, uint32_t bitPos)
{
    // One device word on a 16-bit bus: its high byte first in the page.
    uint8_t* p = tableMain + size_t(page) * m_page_sz_bytes + byte;
    p[bitPos >= 8 ? 0 : 1] &= uint8_t(~(3u << (bitPos % 8)));
}

// Clears a block's two bits in the 0xFF-filled table. Block 13 has byte 3 and bits 2-3 on an 8-bit
// device. On a 16-bit device it has the word at byte 2 and bit position 10, which is bits 2-3 of
// the high byte, stored at byte 2. Either byte becomes 0xF3.
void BBMgr_Motorola_NAND::UPDATE_BBT(uint32_t b, uint8_t* bbt)
{
    const uint32_t main = MainBytes();
    const uint32_t page = b / (4 * main);
    if (page >= m_bbt_pages) ExcErrorMsg(553, __LINE__, kFile, "Bad BBT table");
    const uint32_t byte = (b / 4) % main;
    if (m_dev_word_size == 1) {
        bbt[size_t(page) * m_page_sz_bytes + byte] &= uint8_t(~(3u << (2 * (b % 4))));
    } else {
        WordBitsClear(bbt, page, 2 * (byte / 2), 2 * (b % 8));
    }
}

void BBMgr_Motorola_NAND::UPDATE_BBM(uint32_t b, uint8_t* bbm, uint32_t replacement)
{
    const uint32_t main = MainBytes();
    const uint32_t page = b / (main / 2);
    if (page >= BbmPages()) return;
    uint8_t* p = bbm + size_t(page) * m_page_sz_bytes + (2 * b) % main;
    // The entry is relative to P(): with P() at 999, replacement 1001 is stored as 2, in bytes 02
    // 00 on an 8-bit device and 00 02 on a 16-bit one. Unlisted blocks keep 0xFFFF.
    const uint32_t v = (replacement - P()) & 0xFFFF;
    if (m_dev_word_size == 1) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
}

// The block must lie from D() - 5 to D() - 1, as it indexes the marker list: three BBT copies,
// then two BBM copies.
void BBMgr_Motorola_NAND::InsertTableMarker(uint32_t block, uint8_t* page)
{
    static const char* const kMarkers[5] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER, BBM1_MARKER};
    page[MainBytes() + 1] = 0x00;
    std::memcpy(page + m_page_sz_bytes - m_marker_len, kMarkers[block - (D() - 5)], m_marker_len);
}

void BBMgr_Motorola_NAND::SectorCodes(uint8_t* page)
{
    const uint32_t sectors = MainBytes() / 512;
    uint8_t* spare = page + MainBytes();
    if (m_dev_word_size == 1) {
        for (uint32_t k = 0; k < sectors; ++k) motorola::ECC_Hamming_3BYTE(page + 512 * k, spare + 40 + 3 * k, 1);
        return;
    }
    for (uint32_t m = 0; 2 * m + 1 < sectors; ++m) {
        uint8_t A[3], B[3];
        motorola::ECC_Hamming_3BYTE(page + 512 * (2 * m), A, 2);
        motorola::ECC_Hamming_3BYTE(page + 512 * (2 * m + 1), B, 2);
        // The six code bytes A0 A1 A2 B0 B1 B2 are swapped within each 16-bit word, as the device
        // word is stored high byte first.
        const uint8_t out[6] = {A[1], A[0], B[0], A[2], B[2], B[1]};
        std::memcpy(spare + 40 + 6 * m, out, 6);
    }
}

void BBMgr_Motorola_NAND::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t n = repl::Listed(*this, s);
        phys[s] = block;
        // Blocks below D() - 5 are also below P(), because the image is no larger than the device,
        // so a listed one has its aux set.
        if (block < D() - 5) {
            for (uint32_t j = 0; j < n; ++j)
                if (m_bb_list[s][j].block == block) {
                    phys[s] = m_bb_list[s][j].aux;
                    break;
                }
        } else if (block >= D() - 5 && block < D()) {
            // The k-th good block walking down from the device's last block.
            phys[s] = repl::RankDown(m_bb_list[s], n, m_dev_blocks, block - (D() - 6));
        }
    }
}

void BBMgr_Motorola_NAND::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                      ImagePageInfo& win)
{
    if (block < D() - 5 || block >= D()) {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        return;
    }
    // Each socket has its own bad blocks and therefore its own table contents.
    mode = DATA_MODE_PER_DUT;
    const bool bbm = block >= D() - 2;
    const uint32_t pages = bbm ? BbmPages() : m_bbt_pages;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (page >= pages) {
            data[s] = m_blank_page;
            continue;
        }
        uint8_t* p = (bbm ? m_tbl_buf[s].BBM : m_tbl_buf[s].BBT) + size_t(page) * m_page_sz_bytes;
        // The copies of a table share one buffer, so the spare area is reset on each request;
        // otherwise the previous copy's marker would remain. The next request for the same page
        // rewrites the returned data.
        std::memset(p + MainBytes(), 0xFF, m_spare_sz_bytes);
        SectorCodes(p);
        if (page == 0) InsertTableMarker(block, p);
        data[s] = p;
    }
}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND()
{
    delete[] m_blank_page;
    m_blank_page = nullptr;
    for (auto& t : m_tbl_buf) {
        delete[] t.BBT;
        delete[] t.BBM;
        t = {};
    }
    // The descriptor came from HostAllocZeroed, so it goes back through HostFree, not delete[].
    HostFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}
