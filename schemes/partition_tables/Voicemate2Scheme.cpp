// The Voicemate2 layout: translation by stretches, the region and group searches, the management
// block, the per-socket copies of the address-table blocks and their patching.
#include "schemes/partition_tables/Voicemate2Scheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "bbm/LinearSkip.h"
#include "ecc/EccHammingSpare.h"
#include "schemes/skip/SkipSupport.h"

using voicemate2::Anchor_E;
using voicemate2::Entry_E;
using voicemate2::kGroupBlocks;
using voicemate2::kGroupCopies;
using voicemate2::Rule_E;

namespace {
constexpr const char* kSignature = "Voicemate2";
constexpr uint32_t kSignatureBytes = 10;
constexpr uint32_t kHalfBytes = 128;  // each ECC word covers one half of bytes 0-255
constexpr uint32_t kEccAt[2] = {124, 252};
constexpr uint32_t kListAt = 256;      // the bad list
constexpr uint32_t kGroupEntry = 100;  // entries of group m from 100 + 6 m
constexpr uint32_t kListEntry = 200;
constexpr uint32_t kReadOp = 6;     // operation code of the socket failures after the scan
constexpr uint32_t kGroupRun = 68;  // G_m + 4 to G_m + 67: the run behind the two regions
// The group blocks copied per socket, as offsets from G_m; the first three hold addresses whose
// ECC words lie in the last three.
constexpr uint32_t kCopied[kGroupCopies] = {0, 1, 2, 3, 68, 69};
constexpr uint32_t kAddressCopies[3] = {0, 1, 4};  // indices into kCopied; the ECC block is index + 2 / + 1
constexpr uint32_t kEccCopies[3] = {2, 3, 5};
constexpr const char* kLanguageKey = "Voicemate2 - language cnt";
constexpr const char* kLanguageRange = "Parameter out of range: Voicemate2 - language cnt ";
constexpr const char* kGeometry = "Not supported NAND GEOMETRY ";
constexpr const char* kMisfit = "Image block %d does not fit its region on SKT %d \n";

uint32_t Socket(uint32_t s)
{
    return BadBlockMgr::SocketNumChange(s + 1);
}
}  // namespace

Voicemate2Scheme::Voicemate2Scheme(const BB_SCHEME_PARAMS& p, const voicemate2::Layout& layout)
    : BBMgr_Skip(p),
      m_mgmt_buf{nullptr, nullptr, nullptr, nullptr},
      m_region_blk{},
      m_group_blk{},
      m_group_cnt(layout.groups),
      m_work(nullptr),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_dev_word_size * m_spare_words),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_layout(layout),
      m_block_bytes(m_page_bytes * m_pages_per_blk),
      m_addr_bytes(m_main_bytes * m_pages_per_blk)
{
}

Voicemate2Scheme::~Voicemate2Scheme()
{
    bbm::HostPagesFree(*this, m_mgmt_buf);
}

// ---- layout ----

uint32_t Voicemate2Scheme::Resolve(const voicemate2::BlockRef& r) const
{
    int64_t base = 0;
    switch (r.anchor) {
        case Anchor_E::ZERO:
            base = 0;
            break;
        case Anchor_E::GROUPS:
            base = m_groups_start;
            break;
        case Anchor_E::GROUPS_END:
            base = int64_t(GroupStart(m_group_cnt));
            break;
        case Anchor_E::DEVICE_END:
            base = m_dev_blocks;
            break;
    }
    return uint32_t(base + r.offset);
}

uint32_t Voicemate2Scheme::Slots() const
{
    uint32_t n = m_layout.group_slot + 30 * m_group_cnt;
    for (const auto& t : m_layout.tables) n = std::max(n, t.slot + 2 + 2 * MAX_SOCKET_NUM);
    return n;
}

uint8_t* Voicemate2Scheme::GroupSlot(uint32_t m, uint32_t n) const
{
    return Slot(m_layout.group_slot + 30 * m + n);
}

uint8_t* Voicemate2Scheme::GroupCopy(uint32_t m, uint32_t socket, uint32_t n) const
{
    return Slot(m_layout.group_slot + 30 * m + kGroupCopies * (socket + 1) + n);
}

uint8_t* Voicemate2Scheme::CopyOf(uint32_t block, uint32_t socket) const
{
    if (m_work == nullptr) return nullptr;
    for (const auto& t : m_layout.tables)
        if (block == t.image_block || block == t.image_block + 1)
            return Slot(t.slot + 2 + 2 * socket + (block - t.image_block));
    if (block < m_groups_start) return nullptr;
    const uint32_t m = (block - m_groups_start) / kGroupBlocks, c = (block - m_groups_start) % kGroupBlocks;
    if (m >= m_group_cnt) return nullptr;
    for (uint32_t n = 0; n < kGroupCopies; ++n)
        if (kCopied[n] == c) return GroupCopy(m, socket, n);
    return nullptr;
}

// ---- block searches and translation ----

uint32_t Voicemate2Scheme::Assign_Dynamic_Region(uint32_t socket, uint32_t b, uint32_t n) const
{
    const BadBlkTable* list = m_bb_list[socket];
    const uint32_t count = skip::Listed(*this, socket);
    for (;;) {
        // Move past the highest listed block of the run, then look again.
        bool hit = false;
        uint32_t high = 0;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t x = list[k].block;
            if (x >= b && uint64_t(x) < uint64_t(b) + n && (!hit || x > high)) {
                high = x;
                hit = true;
            }
        }
        if (!hit) return b;
        b = high + 1;
    }
}

uint32_t Voicemate2Scheme::Search_Valid_Block(uint32_t socket, uint32_t b) const
{
    return Assign_Dynamic_Region(socket, b, 1);
}

Voicemate2Scheme::Fit Voicemate2Scheme::Place(uint32_t block, uint32_t phys[4])
{
    Fit fit;
    const Row* row = nullptr;
    for (uint32_t i = 0; i < m_row_cnt && row == nullptr; ++i)
        if (m_rows[i].first <= block && block <= m_rows[i].last) row = &m_rows[i];
    if (row == nullptr) {
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = kNoBlock;
        return fit;
    }
    switch (row->rule) {
        case Rule_E::SKIP:
            BlockNumTranslate(block, phys, row->first);
            break;
        case Rule_E::SKIP_CAPPED:
            // Capped before any device-end check: the stretch never reaches past its last block.
            SkipTranslate(block, phys, row->first, 0, __LINE__, m_layout.file);
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
                if (phys[s] > row->last) {
                    phys[s] = row->last;
                    fit.capped = uint16_t(fit.capped | (1u << s));
                }
            break;
        case Rule_E::REGIONS: {
            uint32_t j = 0, k = block - row->first;
            while (j + 1 < m_layout.region_sizes.size() && k >= m_layout.region_sizes[j])
                k -= m_layout.region_sizes[j++];
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
                phys[s] = m_region_blk[s][j] + k;
                if (phys[s] >= m_layout.regions_limit) fit.outside = uint16_t(fit.outside | (1u << s));
            }
            break;
        }
        case Rule_E::FIXED:
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = row->last;
            if (block != row->last) fit.capped = 0xF;
            break;
        case Rule_E::GROUPS: {
            const uint32_t m = (block - row->first) / kGroupBlocks, c = (block - row->first) % kGroupBlocks;
            const uint32_t g = GroupStart(m);
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
                const uint32_t x = m_group_blk[s][m][0], y = m_group_blk[s][m][1];
                uint32_t t = 0, cap = 0;
                if (c < 4) {
                    t = c < 2 ? x + c : y + c - 2;
                    if (t >= g + kGroupRun) fit.outside = uint16_t(fit.outside | (1u << s));
                } else {
                    const bool run = c < kGroupRun;
                    t = LinearSkip(run ? y + c - 2 : block, m_bb_list[s], skip::Listed(*this, s),
                                   run ? y + 2 : g + kGroupRun);
                    cap = run ? g + kGroupRun - 1 : g + kGroupBlocks - 1;
                    if (t > cap) {
                        t = cap;
                        fit.capped = uint16_t(fit.capped | (1u << s));
                    }
                }
                phys[s] = t;
            }
            break;
        }
    }
    return fit;
}

void Voicemate2Scheme::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    Place(block, phys);
}

uint32_t Voicemate2Scheme::NumBlocksProgGet()
{
    return m_dev_blocks;
}

uint32_t Voicemate2Scheme::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

// ---- set-up ----

void Voicemate2Scheme::Initialize()
{
    const char* file = m_layout.file;
    if (m_layout.groups == 0) {
        uint32_t v = 0;
        SFValueGetPrivate(kLanguageKey, &v, __LINE__, file);
        if (v < voicemate2::kLanguageMin || v > voicemate2::kLanguageMax)
            ExcErrorMsg(553, __LINE__, file, kLanguageRange);
        m_group_cnt = v;
    }
    // The groups must start above the fixed stretches; addresses up to D x A must fit 32 bits and
    // the management page must hold the longest bad list.
    const int64_t groupsStart =
        int64_t(m_dev_blocks) - int64_t(kGroupBlocks) * m_group_cnt - m_layout.groups_tail;
    if (groupsStart < int64_t(m_layout.groups_min)) ExcErrorMsg(553, __LINE__, file, m_layout.groups_text);
    if (uint64_t(m_dev_blocks) * m_addr_bytes > 0xFFFFFFFFu ||
        kListAt + 4 * (uint64_t(m_blk_bad_max) + 1) > m_page_bytes || m_block_bytes % 4 != 0)
        ExcErrorMsg(553, __LINE__, file, kGeometry);
    m_groups_start = uint32_t(groupsStart);
    m_row_cnt = 0;
    for (const auto& st : m_layout.stretches)
        m_rows[m_row_cnt++] = {Resolve(st.first), Resolve(st.last), st.rule};

    for (auto& b : m_mgmt_buf)
        if (b == nullptr)
            b = static_cast<uint8_t*>(HostAllocZeroed(m_page_bytes, "the management blocks", __LINE__, file));

    void* ws = nullptr;
    const uint32_t size = m_prog_api->WorkSpaceGet(&ws);
    m_work = static_cast<uint8_t*>(ws);
    if (m_work == nullptr || size < uint64_t(Slots()) * m_block_bytes) {
        m_work = nullptr;
        ExcErrorMsg(545, __LINE__, file, "Work Space not large enough, check Database !!!");
    }
    if (m_layout.tables_first) TablesRead();
    GroupsRead();
    if (!m_layout.tables_first) TablesRead();

    // The second management block's block is always programmed.
    BlockSectorSet(m_layout.regions_first, true);
    m_prog_api->SectorEnableApply();
    BadBlockMgr::Initialize();
}

void Voicemate2Scheme::GroupsRead()
{
    for (uint32_t m = 0; m < m_group_cnt; ++m)
        for (uint32_t n = 0; n < kGroupCopies; ++n)
            bbm::ImageRead(m_prog_api, uint64_t(m_block_bytes) * (GroupStart(m) + kCopied[n]),
                           GroupSlot(m, n), m_block_bytes, __LINE__, m_layout.file);
}

void Voicemate2Scheme::TablesRead()
{
    for (const auto& t : m_layout.tables)
        for (uint32_t k = 0; k < 2; ++k)
            bbm::ImageRead(m_prog_api, uint64_t(m_block_bytes) * (t.image_block + k), Slot(t.slot + k),
                           m_block_bytes, __LINE__, m_layout.file);
}

// ---- management block ----

void Voicemate2Scheme::Store_Address_Into_Managment_Block(uint32_t socket, uint32_t n, uint32_t block)
{
    uint8_t* buf = m_mgmt_buf[socket];
    if (buf == nullptr) return;
    const uint64_t at = n < kGroupEntry  ? 10 + 4 * uint64_t(n)
                        : n < kListEntry ? kHalfBytes + 4 * uint64_t(n - kGroupEntry)
                                         : kListAt + 4 * uint64_t(n - kListEntry);
    if (at + 4 <= m_page_bytes) bbm::PutBE32(buf + at, block * m_addr_bytes);
}

void Voicemate2Scheme::Store_ECC_Into_Managment_Block(uint32_t socket, uint32_t half, uint32_t value)
{
    if (m_mgmt_buf[socket] != nullptr && half < 2) bbm::PutBE32(m_mgmt_buf[socket] + kEccAt[half], value);
}

void Voicemate2Scheme::EntriesFixedStore(uint32_t s)
{
    uint8_t* buf = m_mgmt_buf[s];
    if (buf == nullptr) return;
    std::memset(buf, 0xFF, m_page_bytes);
    std::memcpy(buf, kSignature, kSignatureBytes);
    for (const auto& e : m_layout.entries)
        if (e.kind == Entry_E::BLOCK) Store_Address_Into_Managment_Block(s, e.entry, Resolve(e.block));
}

void Voicemate2Scheme::EntriesSocketStore(uint32_t s)
{
    uint32_t b = m_layout.regions_first;
    for (uint32_t j = 0; j < m_layout.region_sizes.size(); ++j) {
        m_region_blk[s][j] = Assign_Dynamic_Region(s, b, m_layout.region_sizes[j]);
        b = m_region_blk[s][j] + m_layout.region_sizes[j];
    }
    for (const auto& e : m_layout.entries) {
        if (e.kind == Entry_E::SEARCH)
            Store_Address_Into_Managment_Block(s, e.entry, Search_Valid_Block(s, Resolve(e.block)));
        if (e.kind == Entry_E::REGION)
            Store_Address_Into_Managment_Block(s, e.entry, m_region_blk[s][e.region] + e.add);
    }
    uint8_t* buf = m_mgmt_buf[s];
    if (buf != nullptr) {
        std::memset(buf + kEccAt[0], 0xFF, 4);
        Store_ECC_Into_Managment_Block(s, 0, voicemate2::tools_calculate_ecc(buf, kHalfBytes));
    }
    for (uint32_t m = 0; m < m_group_cnt; ++m) {
        const uint32_t g = GroupStart(m);
        const uint32_t x = Assign_Dynamic_Region(s, g, 2), y = Assign_Dynamic_Region(s, x + 2, 2);
        m_group_blk[s][m][0] = x;
        m_group_blk[s][m][1] = y;
        const uint32_t after = Search_Valid_Block(s, g + kGroupRun);
        const uint32_t blocks[6] = {
            x, y, g + kGroupRun, after, Search_Valid_Block(s, after + 1), g + kGroupBlocks};
        for (uint32_t i = 0; i < 6; ++i)
            Store_Address_Into_Managment_Block(s, kGroupEntry + 6 * m + i, blocks[i]);
    }
    if (buf != nullptr) {
        std::memset(buf + kEccAt[1], 0xFF, 4);
        Store_ECC_Into_Managment_Block(s, 1, voicemate2::tools_calculate_ecc(buf + kHalfBytes, kHalfBytes));
    }
    const uint32_t count = skip::Listed(*this, s);
    for (uint32_t k = 0; k < count; ++k)
        Store_Address_Into_Managment_Block(s, kListEntry + k, m_bb_list[s][k].block);
}

void Voicemate2Scheme::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) EntriesFixedStore(s);
    // Every new device set starts again from the image's own blocks.
    if (m_work == nullptr) return;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (uint32_t m = 0; m < m_group_cnt; ++m)
            for (uint32_t n = 0; n < kGroupCopies; ++n)
                std::memcpy(GroupCopy(m, s, n), GroupSlot(m, n), m_block_bytes);
        for (const auto& t : m_layout.tables)
            for (uint32_t k = 0; k < 2; ++k)
                std::memcpy(Slot(t.slot + 2 + 2 * s + k), Slot(t.slot + k), m_block_bytes);
    }
}

// ---- address patching ----

namespace {
// Writes the moved address and its ECC word at byte `at` of a socket's copies.
void AddressStore(uint8_t* copy, uint8_t* eccCopy, uint32_t at, uint32_t address)
{
    bbm::PutBE32(copy + at, address);
    bbm::PutBE32(eccCopy + at, voicemate2::tools_calculate_ecc(copy + at, 4));
}
}  // namespace

void Voicemate2Scheme::GroupsPatch()
{
    for (uint32_t m = 0; m < m_group_cnt; ++m)
        for (uint32_t i = 0; i < 3; ++i) {
            // The image's block: what socket 0's copy holds before any copy is written.
            const uint8_t* image = GroupSlot(m, kAddressCopies[i]);
            for (uint32_t at = 0; at + 4 <= m_block_bytes; at += 4) {
                const uint32_t v = bbm::GetBE32(image + at);
                if (v == 0xFFFFFFFFu) continue;
                const uint32_t b = v / m_addr_bytes;
                if (b >= m_dev_blocks) continue;  // no block of this device: not an address
                uint32_t t[4];
                Place(b, t);
                for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
                    if (t[s] != b)
                        AddressStore(GroupCopy(m, s, kAddressCopies[i]), GroupCopy(m, s, kEccCopies[i]), at,
                                     v + m_addr_bytes * (t[s] - b));
            }
        }
}

void Voicemate2Scheme::TablesPatch()
{
    for (const auto& tb : m_layout.tables) {
        const uint8_t* image = Slot(tb.slot);
        for (uint32_t at = 0; at + 4 <= m_block_bytes; at += 4) {
            const uint32_t v = bbm::GetBE32(image + at);
            if (v == 0xFFFFFFFFu) continue;
            const uint32_t b = v / m_addr_bytes;
            if (b >= m_dev_blocks) continue;
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
                const uint32_t target = m_region_blk[s][tb.region] + tb.add;
                if (target != b)
                    AddressStore(Slot(tb.slot + 2 + 2 * s), Slot(tb.slot + 3 + 2 * s), at,
                                 v + m_addr_bytes * (target - b));
            }
        }
    }
}

// ---- blocks that do not fit ----

bool Voicemate2Scheme::HoldsData(uint32_t block)
{
    if (block >= m_img_blocks) return false;
    std::unique_ptr<uint8_t[]> page(new uint8_t[m_page_bytes]);
    for (uint32_t p = 0; p < m_pages_per_blk; ++p) {
        uint32_t got = 0;
        const uint64_t at = (uint64_t(block) * m_pages_per_blk + p) * m_page_bytes;
        if (bbm::ImageReadTry(m_prog_api, at, page.get(), m_page_bytes, &got) ==
            bbm::ImageRead_E::IMAGE_READ_PAST_END)
            return false;
        if (!PageIsBlank(page.get(), got)) return true;
    }
    return false;
}

bool Voicemate2Scheme::MisfitsFail(uint16_t failed)
{
    bool stop = false;
    uint16_t open = uint16_t(ActiveDUTMaskGet() & 0xF & ~failed);
    for (uint32_t b = 0; b < m_dev_blocks && open != 0; ++b) {
        uint32_t phys[4];
        const Fit fit = Place(b, phys);
        uint16_t misfit = uint16_t(fit.outside & open);
        // Only a block that is programmed and holds data needs room of its own.
        if ((fit.capped & open & ~misfit) != 0 && m_prog_api->SectorEnableGet(1, m_sector_base + b) &&
            HoldsData(b))
            misfit = uint16_t(misfit | (fit.capped & open));
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            if ((misfit & (1u << s)) == 0) continue;
            open = uint16_t(open & ~(1u << s));
            char text[96];
            std::snprintf(text, sizeof text, kMisfit, int(b), int(Socket(s)));
            m_prog_api->Post2EvtLog(text);
            if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1))
                stop = true;
        }
    }
    return stop;
}

bool Voicemate2Scheme::BadBlocksReadNotify()
{
    bool stop = false;
    const uint16_t failed = BadBlocksCheck(true, stop);
    if (stop) return true;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) EntriesSocketStore(s);
    if (m_work != nullptr) {
        GroupsPatch();
        TablesPatch();
    }
    return MisfitsFail(failed);
}

// ---- pages ----

void Voicemate2Scheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                   ImagePageInfo& win)
{
    if (page >= m_pages_per_blk || block >= m_dev_blocks) ExcErrorMsg(40, __LINE__, m_layout.file, nullptr);
    uint32_t phys[4];
    const Fit fit = Place(block, phys);
    const uint16_t none = uint16_t(fit.capped | fit.outside);
    if (page == 0 && (block == 0 || block == m_layout.regions_first) && m_mgmt_buf[0] != nullptr) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_mgmt_buf[s];
    } else if (CopyOf(block, 0) != nullptr) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = CopyOf(block, s) + size_t(page) * m_page_sz_bytes;
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
        if (none == 0) return;
        mode = DATA_MODE_PER_DUT;
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((none & (1u << s)) != 0) data[s] = nullptr;
}
