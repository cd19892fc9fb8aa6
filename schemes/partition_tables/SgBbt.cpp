// The SG bad-block table.
#include "schemes/partition_tables/SgBbt.h"

#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/EccHammingSpare.h"
#include "frame/LM_Phapi.h"

namespace sg_bbt {

namespace {
uint32_t Listed(const BadBlockMgr& m, uint32_t s)
{
    if (m.m_bb_list[s] == nullptr) return 0;
    const uint64_t cap = uint64_t(m.m_blk_bad_max) + 1;
    const uint32_t n = m.m_bb_listed[s] < cap ? m.m_bb_listed[s] : uint32_t(cap);
    return n < m.m_blk_bad_max ? n : m.m_blk_bad_max;
}

uint32_t ListedIn(const BadBlockMgr& m, uint32_t s, uint64_t lo, uint64_t hi)
{
    uint32_t n = 0;
    const uint32_t count = Listed(m, s);
    for (uint32_t k = 0; k < count; ++k)
        if (m.m_bb_list[s][k].block >= lo && m.m_bb_list[s][k].block <= hi) ++n;
    return n;
}

void Codes(uint8_t* page, uint32_t mainBytes)
{
    uint16_t code[8];
    sg_bbt::NAND_m_Ecc1Calculate(page, code, 8 * 256);
    for (uint32_t c = 0; c < 8 && 256 * (c + 1) <= mainBytes; ++c) bbm::PutLE16(page + mainBytes + 2 * c, code[c]);
}
}  // namespace

void Table::Attach(BadBlockMgr& m, uint16_t line, const char* file)
{
    void* ws = nullptr;
    const uint32_t size = m.m_prog_api->WorkSpaceGet(&ws);
    page_bytes = m.m_page_sz_bytes;
    main_bytes = m.m_mainarea_sz_bytes;
    if (ws == nullptr || uint64_t(size) < uint64_t(BadBlockMgr::MAX_SOCKET_NUM) * kPagesPerSocket * page_bytes)
        ExcErrorMsg(545, line, file, "Work Space not large enough, check Database !!!");
    work = static_cast<uint8_t*>(ws);
}

void Table::Reset(uint32_t s) const
{
    for (uint32_t copy = 0; copy < 2; ++copy) {
        uint8_t* p = Page(s, 2 * copy);
        std::memset(p, 0, 31);
        std::memset(p + 31, 0xFF, 2 * size_t(page_bytes) - 31);
    }
}

void Table::Build(const BadBlockMgr& m, uint32_t s) const
{
    const uint32_t n = Listed(m, s);
    for (uint32_t copy = 0; copy < 2; ++copy) {
        uint8_t* h = Page(s, 2 * copy);
        std::memcpy(h, "BBT", 3);
        std::memset(h + 3, 0, 5);
        bbm::PutLE32(h + 8, copy);
        bbm::PutLE32(h + 12, 0x200);
        bbm::PutLE32(h + 16, n);
    }
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t b = m.m_bb_list[s][k].block;
        if (b / 4 >= main_bytes) continue;  // no place for it in the bitmap
        uint8_t* byte = Page(s, 1) + b / 4;
        *byte = uint8_t(*byte & ~(3u << (2 * (b % 4))));
        Page(s, 3)[b / 4] = *byte;  // the other copy's bitmap
    }
    for (uint32_t p = 0; p < kPagesPerSocket; ++p) Codes(Page(s, p), main_bytes);
}

void TableBlocks(const BadBlockMgr& m, uint32_t s, uint32_t& top, uint32_t& next)
{
    uint32_t* out[2] = {&top, &next};
    const uint64_t D = m.m_dev_blocks;
    for (uint32_t j = 0; j < 2; ++j) {
        // From D - 1 - j down past the listed blocks in the range above it.
        uint64_t c = D - 1 - j, u = D - 1;
        for (uint32_t n; (n = ListedIn(m, s, c, u)) != 0;) {
            if (n > c) {  // no block left below: the lowest one
                c = 0;
                break;
            }
            u = c - 1;
            c -= n;
        }
        *out[j] = uint32_t(c);
    }
}

}  // namespace sg_bbt

namespace {
constexpr uint32_t kProgSectors = 1;
}

void BBMgr_SgBbtTables::GeometryCheck()
{
    if (m_page_size != 2048) ExcErrorMsg(553, __LINE__, "SgBbt", "Not supported NAND GEOMETRY ");
    m_bb_mark_offset = 48;
}

void BBMgr_SgBbtTables::TableBlocksSelect(uint16_t line, const char* file)
{
    m_prog_api->SectorEnableSet(int(kProgSectors), m_dev_blocks - 1, true);
    m_prog_api->SectorEnableSet(int(kProgSectors), m_dev_blocks - 2, true);
    m_prog_api->SectorEnableApply();
    m_table.Attach(*this, line, file);
}

void BBMgr_SgBbtTables::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_table.work != nullptr)
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) m_table.Reset(s);
}

bool BBMgr_SgBbtTables::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    const uint32_t D = m_dev_blocks;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        sg_bbt::TableBlocks(*this, s, m_block_map[s][D - 1], m_block_map[s][D - 2]);
        m_table.Build(*this, s);
    }
    return !TableChecks();
}

void BBMgr_SgBbtTables::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                    ImagePageInfo& win)
{
    const uint32_t D = m_dev_blocks;
    if ((block != D - 1 && block != D - 2) || page > 1) {
        BBMgr_PartitionMapped::PageDataGet(block, page, mode, data, win);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_table.Page(s, page + (block == D - 2 ? 2 : 0));
}
