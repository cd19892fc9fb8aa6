// Scheme "HUMAX UBI Style" (ID 250): partitions from the image partition table; page 0 of every blank
// block of a UBI partition, and of every UBI data block whose first image page is erased, gets a
// generated UBI erase-counter header (erase counter 0, the partition's image sequence number, header
// CRC) with a BCH-4 code per 512-byte sector in the spare area. Such a data block gets no other page.
#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "bbm/PageUtil.h"
#include "ecc/Crc.h"
#include "ecc/EccBch4.h"
#include "ose.h"
#include "schemes/ftl/UbiPartitionTable.h"

// Supplies the page data for programming a device with UBI partitions, replacing certain erased
// first pages with a prepared header page. Initialize loads and converts the partition table,
// allocates the maps and builds a header page for each partition whose IsUBIFS is 1, using the
// sequence number read from the image. BadBlocksReadNotify then maps the blocks, and PageDataGet
// chooses between image data, header page and no data. For data blocks it remembers in
// blankdatacheck and currentblocknum that page 0 was replaced, so page 0 has to be requested
// before the rest of its block.
class BBMgr_HUMAXUBI : public BBMgr_UbiTable {
public:
    using BBMgr_UbiTable::BBMgr_UbiTable;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_HUMAXUBI>(params); }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_HUMAXUBI() override;

    // The BCH-4 parity of each 512-byte sector (with 9 bytes 0xFF) at spare offset 16 i + 9.
    void CalculateSpareData(const uint8_t* page, uint8_t* spare);

    // A second name for the base class's m_blank_info, not a copy; a change through either is seen
    // by both.
    Range (&m_Blank_info)[kMaxParts] = m_blank_info;
    uint8_t* m_blank_page = nullptr;
    // 1 while the pages after page 0 of currentblocknum are to be left out because page 0 was
    // replaced by a header.
    uint32_t blankdatacheck = 0;
    uint32_t currentblocknum = 0;
};

namespace {
constexpr const char* kFile = "BBMgr_HUMAX_UBI";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "HUMAX UBI Style",
                                                         .BBUniqueID = 250,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_HUMAXUBI::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// Reverses the bytes of each 4-byte group in place.
void SwapBuff(uint8_t* p, uint32_t bytes)
{
    // Bytes 01 02 03 04 become 04 03 02 01; a tail shorter than four bytes stays as it is.
    for (uint32_t i = 0; i + 3 < bytes; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}
}  // namespace

void BBMgr_HUMAXUBI::Initialize()
{
    // The base call comes first, before the page sizes are checked and the table is loaded.
    BadBlockMgr::Initialize();
    // The header page carries one 16-byte spare chunk per 512-byte sector.
    if (m_mainarea_sz_bytes % 512 != 0 || m_spare_sz_bytes < 16 * (m_mainarea_sz_bytes / 512) ||
        m_mainarea_sz_bytes < 64)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    blankdatacheck = 0;
    currentblocknum = 0;
    dbgprintf("BBMgr_HUMAXUBI::Initialize\n");
    dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", int(blankdatacheck), int(currentblocknum));
    TableLoad();
    dbgprintf("m_num_partitions = %d\n", int(m_num_partitions));
    dbgprintf("IsUBIFS = ");
    for (uint32_t i = 0; i < m_num_partitions; ++i) dbgprintf("0x%X ", unsigned(IsUBIFS[i]));
    dbgprintf("\n");
    TableConvert();
    dbgprintf("m_tot_img_blks = %d\n", int(m_tot_img_blks));
    dbgprintf("m_tot_real_img_blks = %d\n", int(m_tot_real_img_blks));
    SectorsSelect(false);
    for (uint32_t i = 0; i < m_num_partitions; ++i)
        dbgprintf("m_Blank_info[%d] start = %d, end = %d\n", int(i), int(m_Blank_info[i].start),
                  int(m_Blank_info[i].end));
    dbgprintf("m_tot_img_blks = %d\n", int(m_tot_img_blks));
    dbgprintf("m_tot_real_img_blks = %d\n", int(m_tot_real_img_blks));
    MapsAlloc();

    const uint32_t P = PageBytes();
    for (uint32_t i = 0; i < m_num_partitions; ++i) {
        if (IsUBIFS[i] != 1) {
            dbgprintf("UBIFSNONE[%d]\n", int(i));
            continue;
        }
        // The sequence number is taken from byte 24 of the partition's second image block, where
        // an erase-counter header keeps it. With LStart 10, 64 pages and 2112-byte pages this is
        // 11 * 64 * 2112 + 24 = 1486872. The cast makes the whole product 64 bits wide.
        const uint64_t at = (uint64_t(m_part[i].LStart) + 1) * m_pages_per_blk * P + 24;
        uint8_t seq[4];
        bbm::ImageRead(m_prog_api, at, seq, 4, __LINE__, kFile);
        dbgprintf("UBI[%d]'s PartitionStart = %0X\n", int(i), unsigned(at));
        dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", int(i), seq[0], seq[1], seq[2], seq[3]);
        if (m_ubi_pages[i] != nullptr) continue;
        uint8_t* h = m_ubi_pages[i] = bbm::HostPageAlloc(*this, P, 0xFF, "the header pages", __LINE__, kFile);
        // The erase-counter header as the target reads it: each 32-bit word byte-reversed.
        std::memset(h, 0, 60);
        bbm::PutLE32(h, 0x55424923);  // "UBI#"
        bbm::PutLE32(h + 4, 0x01000000);  // version 1
        bbm::PutLE32(h + 16, 2048);       // VID header offset
        bbm::PutLE32(h + 20, 4096);       // data offset
        // Copied without a swap, since the image already holds these bytes in the target's order.
        std::memcpy(h + 24, seq, 4);
        uint8_t copy[60];
        // The CRC is taken over the header in its standard big-endian order, hence the swapped
        // copy. It covers the first 60 bytes, so all fields including the sequence number must be
        // in place before it.
        std::memcpy(copy, h, 60);
        SwapBuff(copy, 60);
        bbm::PutLE32(h + 60, humax_ubi::crc32(0xFFFFFFFFu, copy, 60));
        // Parity needs the finished CRC, and must precede the byte swap for 16-bit devices,
        // because it is calculated over the unswapped bytes.
        CalculateSpareData(h, h + m_mainarea_sz_bytes);
        if (m_dev_word_size == 2)
            for (uint32_t k = 0; k + 1 < P; k += 2) std::swap(h[k], h[k + 1]);
    }
    dbgprintf("UBI Loading complite\n");
    if (m_blank_page == nullptr) m_blank_page = bbm::HostPageAlloc(*this, P, 0xFF, "the blank page", __LINE__, kFile);
    std::memset(m_blank_page, 0xFF, P);
}

void BBMgr_HUMAXUBI::CalculateSpareData(const uint8_t* page, uint8_t* spare)
{
    for (uint32_t i = 0; i < m_mainarea_sz_bytes / 512; ++i) {
        // The 521 bytes are the 4168 message bits; 56 parity bits bring the code to 4224, which is
        // 7 bytes a sector. For sector 1 they fill spare bytes 25 to 31.
        uint8_t msg[521];
        std::memcpy(msg, page + 512 * i, 512);
        std::memset(msg + 512, 0xFF, 9);
        humax_ubi::CalculateECC(msg, spare + 16 * i + 9, 14, 4224, 4168, 4, 521, 7);
    }
}

void BBMgr_HUMAXUBI::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    BBMgr_UbiTable::BlockNumTranslate(block, phys);
    // Traces just the last nine image blocks: with 100 blocks, 91 to 99. The 64-bit sum cannot
    // wrap.
    if (uint64_t(block) + 9 >= m_tot_img_blks && block < m_tot_img_blks)
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            dbgprintf("skt = %d, blk = %d, actual blk = %d\n", int(s), int(block), int(phys[s]));
}

bool BBMgr_HUMAXUBI::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_HUMAXUBI::BadBlocksReadNotify\n");
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) stop = MapBlocks("BBMgr_HUMAXUBI::MapBlocks \n");
    // Clears the replacement state so that a block left half done does not suppress pages of the
    // next device.
    blankdatacheck = 0;
    currentblocknum = 0;
    dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", int(blankdatacheck), int(currentblocknum));
    return stop;
}

void BBMgr_HUMAXUBI::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                 ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    const uint32_t P = PageBytes();
    // The compare spans the whole page, so a page with data in its spare area alone does not count
    // as erased.
    const bool erased = data[0] != nullptr && std::memcmp(data[0], m_blank_page, P) == 0;
    if (block < m_tot_real_img_blks) {
        const int part = DataPart(block);
        if (part >= 0) {
            // A request for another block ends the suppression, so a block whose page 0 holds data
            // gets its image pages.
            if (currentblocknum != block) blankdatacheck = currentblocknum = 0;
            if (page == 0 && erased) {
                // All four entries are set, so the header is found whether the mode uses one
                // buffer or one per socket.
                for (int s = 0; s < 4; ++s) data[s] = m_ubi_pages[part];
                blankdatacheck = 1;
                currentblocknum = block;
            } else if (blankdatacheck == 1 && page != 0) {
                data[0] = nullptr;
                return;
            }
        }
        LeaveOut(Unmapped(block), mode, data);  // a socket whose walk ran past the device
        return;
    }
    if (block < m_tot_img_blks) {
        const int part = BlankPart(block);
        if (part < 0) return;
        // In a blank block nothing but page 0 is programmed, and that just when the base class
        // delivered an erased page for it.
        if (page != 0 || !erased) {
            mode = DATA_MODE_ALL_DUTS;
            data[0] = nullptr;
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            // Sockets without a mapped block get no data, while the others still receive the
            // header.
            if (m_dwBlockMap[s][block] == kNoBlock) {
                dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n", int(s), int(block),
                          int(page));
                data[s] = nullptr;
            } else {
                data[s] = m_ubi_pages[part];
            }
        }
    }
}

BBMgr_HUMAXUBI::~BBMgr_HUMAXUBI()
{
    dbgprintf("BBMgr_HUMAXUBI: dtor\n");
    HostFree(m_blank_page);
    m_blank_page = nullptr;
}
