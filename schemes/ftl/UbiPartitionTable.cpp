// The image partition table and its block maps.
#include "schemes/ftl/UbiPartitionTable.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "bbm/PageUtil.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "UbiPartitionTable";
constexpr uint32_t kProgSectors = 1;
constexpr uint32_t kReadOp = 6;
constexpr const char* kInvalid = "Image Error: invalid partition table.";
}  // namespace

void BBMgr_UbiTable::TableLoad()
{
    for (auto& r : m_blank_info) r = {0, 0};
    uint8_t count[4], entries[kMaxParts * 16];
    bbm::ImageRead(m_prog_api, 4, count, 4, __LINE__, kFile);
    bbm::ImageRead(m_prog_api, 512, entries, sizeof entries, __LINE__, kFile);
    bbm::ImageRead(m_prog_api, 752, IsUBIFS, kMaxParts, __LINE__, kFile);
    m_num_partitions = bbm::GetLE32(count);
    if (m_num_partitions > kMaxParts) ExcErrorMsg(552, __LINE__, kFile, kInvalid);
    if (m_dev_word_size == 2)  // the entries of a 16-bit image hold their words exchanged
        for (size_t k = 0; k + 1 < sizeof entries; k += 2) std::swap(entries[k], entries[k + 1]);
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        const uint8_t* e = entries + 16 * i;
        m_part[i] = {bbm::GetLE32(e), bbm::GetLE32(e + 4), bbm::GetLE32(e + 8), bbm::GetLE32(e + 12)};
    }
}

void BBMgr_UbiTable::TableConvert()
{
    m_hdr_blocks = 1;
    m_tot_img_blks = 1;
    uint64_t next = 0;
    for (uint32_t i = 0; i < m_num_partitions; ++i) {
        const Entry& e = m_part[i];
        dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", int(i), int(e.LStart), int(e.LSize),
                  int(e.PStart), int(e.PSize));
        // The table is image content: every entry in use must describe the next image range and a
        // device range of its own inside the device.
        if (e.LSize == 0 || e.LStart != next || e.LSize > e.PSize || uint64_t(e.PStart) + e.PSize > m_dev_blocks)
            ExcErrorMsg(552, __LINE__, kFile, kInvalid);
        for (uint32_t j = 0; j < i; ++j)
            if (e.PStart < uint64_t(m_part[j].PStart) + m_part[j].PSize &&
                m_part[j].PStart < uint64_t(e.PStart) + e.PSize)
                ExcErrorMsg(552, __LINE__, kFile, kInvalid);
        next += e.LSize;
        m_tot_img_blks += e.LSize;
    }
    if (m_num_partitions == 0) ExcErrorMsg(553, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
    m_tot_real_img_blks = m_tot_img_blks;
}

bool BBMgr_UbiTable::SectorsSelect(bool cut)
{
    auto set = [&](uint64_t from, uint64_t to, bool on) {
        for (uint64_t b = from; b < to && b < m_dev_blocks; ++b)
            m_prog_api->SectorEnableSet(int(kProgSectors), uint32_t(b), on);
        m_prog_api->SectorEnableApply();
    };
    set(0, m_hdr_blocks, false);
    bool wrapped = false;
    for (uint32_t i = 0; i < m_num_partitions; ++i) {
        if (!Ubi(i)) continue;
        const Entry& e = m_part[i];
        set(uint64_t(e.LStart) + 1, uint64_t(e.LStart) + 1 + e.LSize, true);
        const uint32_t dwSt = m_tot_img_blks;
        uint64_t dwEnd = uint64_t(dwSt) + e.PSize - e.LSize;
        dbgprintf("ubi: %d, dwSt = %d, PSize = %d, LSize = %d, dwEnd = %d\n", int(i), int(dwSt), int(e.PSize),
                  int(e.LSize), int(dwEnd));
        if (cut && dwEnd > m_img_blocks) {
            wrapped = true;
            set(0, 1, true);
            dwEnd = m_img_blocks;
        }
        if (dwSt >= m_img_blocks) ExcErrorMsg(32, __LINE__, kFile, "assert failed: dwSt < m_img_blocks");
        if (cut && dwEnd > m_img_blocks) ExcErrorMsg(32, __LINE__, kFile, "assert failed: dwEnd <= m_img_blocks");
        if (!cut && dwEnd >= m_img_blocks) ExcErrorMsg(32, __LINE__, kFile, "assert failed: dwEnd < m_img_blocks");
        m_blank_info[i] = {dwSt, uint32_t(dwEnd)};
        set(dwSt, dwEnd, true);
        m_tot_img_blks += e.PSize - e.LSize;
    }
    set(m_tot_img_blks, m_img_blocks, false);
    return wrapped;
}

void BBMgr_UbiTable::MapsAlloc()
{
    for (auto& map : m_dwBlockMap)
        if (map == nullptr)
            map = reinterpret_cast<uint32_t*>(
                bbm::HostPageAlloc(*this, 4 * MapLength(), 0xFF, "the block maps", __LINE__, kFile));
}

uint32_t BBMgr_UbiTable::Listed(uint32_t s) const
{
    if (m_bb_list[s] == nullptr) return 0;
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    return uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap);
}

bool BBMgr_UbiTable::MapBlocks(const char* header)
{
    dbgprintf("%s", header);
    bool stop = false;
    const uint32_t len = MapLength();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        std::memset(map, 0xFF, size_t(len) * 4);
        const BadBlkTable* list = m_bb_list[s];
        const uint32_t listed = Listed(s);
        auto badIn = [&](uint64_t lo, uint64_t hi) {  // listed blocks in [lo, hi]
            uint32_t n = 0;
            for (uint32_t k = 0; k < listed; ++k)
                if (list[k].block >= lo && list[k].block <= hi) ++n;
            return n;
        };
        auto store = [&](uint64_t logical, uint64_t device) {
            if (logical < len) map[logical] = device < m_dev_blocks ? uint32_t(device) : kNoBlock;
        };

        uint32_t blankStart = 0;
        for (uint32_t i = 0; i < m_num_partitions; ++i) {
            const Entry& e = m_part[i];
            if (e.LSize == 0) continue;
            if (badIn(e.PStart, uint64_t(e.PStart) + e.PSize - 1) > e.PSize - e.LSize) {
                char text[96];
                std::snprintf(text, sizeof text, "Not enough blocks in partition %d on SKT %d \n", int(i),
                              int(SocketNumChange(s + 1)));
                m_prog_api->Post2EvtLog(text);
                if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1))
                    stop = true;
            }
            const uint64_t logBlock = uint64_t(e.LStart) + m_hdr_blocks, logEnd = logBlock + e.LSize;
            if (logEnd >= m_dev_blocks) ExcErrorMsg(32, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
            uint64_t d = e.PStart;
            uint32_t k = 0;
            for (uint64_t L = logBlock; L < logEnd; ++L, ++d) {
                for (;;) {  // step over listed bad blocks (the list is ascending)
                    while (k < listed && list[k].block < d) ++k;
                    if (k < listed && list[k].block == d) {
                        ++d;
                        continue;
                    }
                    break;
                }
                store(L, d);
            }
            dbgprintf("part: %d, logBlock = %d, logEnd = %d, PhyBlock = %d, phyEnd = %d\n", int(i), int(logBlock),
                      int(logEnd), int(e.PStart), int(d));
            blankStart = uint32_t(logEnd);
        }

        for (uint32_t i = 0; i < m_num_partitions; ++i) {
            if (!Ubi(i)) continue;
            const Entry& e = m_part[i];
            const uint32_t dwSt = blankStart, dwNextSt = dwSt + (e.PSize - e.LSize);
            dbgprintf("ubi: %d, dwSt = %d, dwNextSt = %d\n", int(i), int(dwSt), int(dwNextSt));
            const uint64_t rangeEnd = uint64_t(e.PStart) + e.PSize;
            for (uint32_t k = 0; k < e.PSize - e.LSize; ++k) {
                // The (LSize + k)-th good block of the range, counted from 0.
                uint64_t c = uint64_t(e.PStart) + e.LSize + k, bound = e.PStart;
                for (uint32_t add; (add = badIn(bound, c)) != 0;) {
                    bound = c + 1;
                    c += add;
                }
                const uint64_t L = uint64_t(dwSt) + k;
                if (c >= rangeEnd) {
                    dbgprintf("m_dwBlockMap[%d][%d] = %d --> ", int(s), int(L), int(c));
                    dbgprintf("m_dwBlockMap[%d][%d] = %d\n", int(s), int(L), -1);
                    c = kNoBlock;
                }
                if (L < m_img_blocks) store(L, c);
            }
            blankStart = dwNextSt;
        }
    }
    return stop;
}

int BBMgr_UbiTable::BlankPart(uint32_t block) const
{
    for (uint32_t i = 0; i < m_num_partitions; ++i)
        if (Ubi(i) && block >= m_blank_info[i].start && block < m_blank_info[i].end) return int(i);
    return -1;
}

int BBMgr_UbiTable::DataPart(uint32_t block) const
{
    for (uint32_t i = 0; i < m_num_partitions; ++i)
        if (Ubi(i) && block > m_part[i].LStart && uint64_t(block) <= uint64_t(m_part[i].LStart) + m_part[i].LSize)
            return int(i);
    return -1;
}

uint16_t BBMgr_UbiTable::Unmapped(uint32_t block) const
{
    return partition::UnmappedMask(m_dwBlockMap, m_dev_blocks, block);
}

void BBMgr_UbiTable::LeaveOut(uint16_t unmapped, DATA_MODE_E& mode, uint8_t* data[4])
{
    if ((unmapped & 0xF) == 0) return;
    if (mode == DATA_MODE_ALL_DUTS)
        for (int s = 1; s < 4; ++s) data[s] = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < 4; ++s)
        if ((unmapped & (1u << s)) != 0) data[s] = nullptr;
}

void BBMgr_UbiTable::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    partition::TranslateMapped(m_dwBlockMap, m_dev_blocks, block, phys);
}

uint32_t BBMgr_UbiTable::NumBlocksProgGet() { return m_img_blocks; }

void BBMgr_UbiTable::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    partition::PageDataReadLeaveOut(*this, Unmapped(block), block, page, data, win);
}

BBMgr_UbiTable::~BBMgr_UbiTable()
{
    for (auto& map : m_dwBlockMap) {
        HostFree(map);
        map = nullptr;
    }
    for (auto& p : m_ubi_pages) {
        HostFree(p);
        p = nullptr;
    }
}
