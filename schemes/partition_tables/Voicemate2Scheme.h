// The Voicemate2 layout shared by both revisions of the scheme: fixed stretches each filled by
// skipping bad blocks inside itself, searched regions, dynamic groups near the device end, one
// management block per socket, and per-socket copies of the image's address-table blocks whose
// addresses (and the ECC word kept beside each) follow that socket's bad blocks. A revision is this
// body given its layout record.
#pragma once
#include <cstdint>
#include <span>

#include "bbm/BBMgr_Skip.h"

namespace voicemate2 {

// A block number counted from block 0, from the first group's first block (G_0), from the block
// after the last group, or from the device end (D).
enum class Anchor_E : uint8_t { ZERO, GROUPS, GROUPS_END, DEVICE_END };
struct BlockRef {
    Anchor_E anchor;
    int32_t offset;
};

// How a stretch of image blocks finds its device blocks on a socket.
enum class Rule_E : uint8_t {
    SKIP,         // skip from the stretch's first block (error 40 past the device)
    SKIP_CAPPED,  // skip from the first block; a result above the last block is the last block
    REGIONS,      // the searched regions, one after the other
    FIXED,        // the stretch's last block; only the image block of that number writes there
    GROUPS,       // the dynamic groups
};
struct Stretch {
    BlockRef first;
    BlockRef last;
    Rule_E rule;
};

// A management-block entry: a fixed block (written for every new device set), S(block), or a
// socket's region start plus a number of blocks.
enum class Entry_E : uint8_t { BLOCK, SEARCH, REGION };
struct EntryRule {
    uint32_t entry;
    Entry_E kind;
    BlockRef block;   // BLOCK and SEARCH
    uint32_t region;  // REGION
    uint32_t add;     // REGION
};

constexpr BlockRef At(int32_t b)
{
    return {Anchor_E::ZERO, b};
}
constexpr EntryRule Fixed(uint32_t n, BlockRef b)
{
    return {n, Entry_E::BLOCK, b, 0, 0};
}
constexpr EntryRule Search(uint32_t n, int32_t b)
{
    return {n, Entry_E::SEARCH, At(b), 0, 0};
}
constexpr EntryRule Region(uint32_t n, uint32_t j, uint32_t add)
{
    return {n, Entry_E::REGION, At(0), j, add};
}

// An image block of addresses and the image block after it with their ECC words, both copied per
// socket into work-space slots slot, slot + 1 (the image's) and slot + 2 + 2 s, slot + 3 + 2 s
// (socket s's); every address is pointed at block `add` of the socket's region `region`.
struct AddressTable {
    uint32_t image_block;
    uint32_t region;
    uint32_t add;
    uint32_t slot;
};

struct Layout {
    const char* file;  // source name in raised errors
    std::span<const Stretch> stretches;
    uint32_t regions_first;  // image (and search start) block of the first region
    std::span<const uint8_t> region_sizes;
    uint32_t regions_limit;              // a region block at or past it leaves its stretch
    std::span<const EntryRule> entries;  // the entries below 100
    std::span<const AddressTable> tables;
    uint32_t groups;          // number of groups; 0: "Voicemate2 - language cnt" gives it
    uint32_t groups_tail;     // device blocks above the last group
    uint32_t groups_min;      // lowest start of the first group the fixed stretches leave room for
    const char* groups_text;  // the 553 text of a device too small for the groups
    uint32_t group_slot;      // work-space slot of the first group's first image block
    bool tables_first;        // the address tables are read from the image before the groups
};

constexpr uint32_t kMaxRegions = 10;
constexpr uint32_t kMaxGroups = 6;
constexpr uint32_t kGroupBlocks = 398;
constexpr uint32_t kGroupCopies = 6;  // image blocks of a group copied per socket
constexpr uint32_t kLanguageMin = 4;
constexpr uint32_t kLanguageMax = 5;

}  // namespace voicemate2

class Voicemate2Scheme : public BBMgr_Skip {
public:
    Voicemate2Scheme(const BB_SCHEME_PARAMS& p, const voicemate2::Layout& layout);
    ~Voicemate2Scheme() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

    // Block x A as an address word at entry n's place: n below 100 at byte 10 + 4n, 100 to 199 at
    // 128 + 4 (n - 100), the bad list from 200 at 256 + 4 (n - 200).
    void Store_Address_Into_Managment_Block(uint32_t socket, uint32_t n, uint32_t block);
    // The ECC word big-endian at byte 124 (half 0) or 252 (half 1).
    void Store_ECC_Into_Managment_Block(uint32_t socket, uint32_t half, uint32_t value);
    // S(b): the first block at or after b that is not on the socket's list.
    uint32_t Search_Valid_Block(uint32_t socket, uint32_t b) const;
    // The first block at or after b that starts a run of n blocks none of which is listed.
    uint32_t Assign_Dynamic_Region(uint32_t socket, uint32_t b, uint32_t n) const;

    // What the translation of an image block leaves without data: capped on these sockets (the
    // block goes to its stretch's last block, which another image block fills), or in a region
    // that left its stretch.
    struct Fit {
        uint16_t capped = 0;
        uint16_t outside = 0;
    };
    Fit Place(uint32_t block, uint32_t phys[4]);

    uint8_t* m_mgmt_buf[MAX_SOCKET_NUM];
    uint32_t m_region_blk[MAX_SOCKET_NUM][voicemate2::kMaxRegions];
    uint32_t m_group_blk[MAX_SOCKET_NUM][voicemate2::kMaxGroups][2];
    uint32_t m_group_cnt;  // groups in use ("Voicemate2 - language cnt" where the layout asks for it)
    uint8_t* m_work;
    uint32_t m_main_bytes;
    uint32_t m_spare_bytes;
    uint32_t m_page_bytes;

private:
    struct Row {
        uint32_t first, last;
        voicemate2::Rule_E rule;
    };
    uint32_t Resolve(const voicemate2::BlockRef& r) const;
    uint32_t GroupStart(uint32_t m) const { return m_groups_start + voicemate2::kGroupBlocks * m; }
    uint32_t Slots() const;
    uint8_t* Slot(uint32_t n) const { return m_work + size_t(n) * m_block_bytes; }
    uint8_t* GroupSlot(uint32_t m, uint32_t n) const;
    uint8_t* GroupCopy(uint32_t m, uint32_t socket, uint32_t n) const;
    // Socket s's copy of a block that has copies, or null.
    uint8_t* CopyOf(uint32_t block, uint32_t socket) const;
    void GroupsRead();
    void TablesRead();
    void EntriesFixedStore(uint32_t socket);
    void EntriesSocketStore(uint32_t socket);
    void GroupsPatch();
    void TablesPatch();
    bool HoldsData(uint32_t block);
    bool MisfitsFail(uint16_t failed);

    const voicemate2::Layout& m_layout;
    Row m_rows[12];
    uint32_t m_row_cnt = 0;
    uint32_t m_groups_start = 0;
    uint32_t m_block_bytes;  // B: one block as the image holds it
    uint32_t m_addr_bytes;   // A: the main bytes of one block
};
