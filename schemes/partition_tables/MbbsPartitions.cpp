// The partition layer of the multi-style schemes: options, switch-off rule, flags and walks.
#include "schemes/partition_tables/MbbsPartitions.h"

#include <cstdio>
#include <cstring>

#include "bbm/PageUtil.h"
#include "ose.h"

namespace {
constexpr uint32_t kLastPart = 15;
}  // namespace

BBMgr_MbbsPartitions::~BBMgr_MbbsPartitions()
{
    bbm::HostPagesFree(*this, m_bad_flag);
}

// A partition needs all three options. If one is absent, the later ones are not read and the four
// fields become kUnused, so a partial definition counts as none.
void BBMgr_MbbsPartitions::MbbsPartitionsRead(const char* file, bool trace)
{
    for (uint32_t j = 0; j < kMaxParts; ++j) {
        char key[48];
        uint32_t start = 0, length = 0, size = 0;
        std::snprintf(key, sizeof key, "ALG_MBBS: Partition %u Start", unsigned(j));
        bool given = m_prog_api->SFValueGet(key, &start);
        std::snprintf(key, sizeof key, "ALG_MBBS: Partition %u Length", unsigned(j));
        given = given && m_prog_api->SFValueGet(key, &length);
        std::snprintf(key, sizeof key, "ALG_MBBS: Partition %u Size", unsigned(j));
        given = given && m_prog_api->SFValueGet(key, &size);
        if (!given) {
            m_part_start[j] = m_part_len[j] = m_part_blocks[j] = m_part_end[j] = partition::kUnused;
        } else {
            // Length equal to Size passes and leaves the partition no spare blocks.
            if (length > size) ExcErrorMsg(553, __LINE__, file, "Partition size too small for data.");
            // Partition 1 may overlap partition 0. An undefined partition before counts as ending
            // at the top (its Start + Size wraps to 0xFFFFFFFE), so no partition follows a gap.
            if (j >= 2 && start < m_part_start[j - 1] + m_part_blocks[j - 1])
                ExcErrorMsg(553, __LINE__, file, "Partition overlap.");
            // Without this, a partition past the device end would reach beyond the tables.
            if (uint64_t(start) + size > m_dev_blocks)
                ExcErrorMsg(553, __LINE__, file, "Partition End Address exceeds device size.");
            m_part_start[j] = start;
            m_part_len[j] = length;
            m_part_blocks[j] = size;
            // The end is inclusive: Start 100 with Size 50 ends at 149. A Size of 0 puts it one
            // below Start, so the walks below test the Size as well.
            m_part_end[j] = start + size - 1;
        }
        if (trace)
            dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", int(j), unsigned(m_part_start[j]),
                      unsigned(m_part_len[j]), unsigned(m_part_blocks[j]));
    }
}

void BBMgr_MbbsPartitions::MbbsBoundaryRead(uint32_t j, const char* file)
{
    char key[40];
    std::snprintf(key, sizeof key, "ALG_MBBS: BBS %u partition", unsigned(j));
    // The default is stored first because an absent option leaves the value as it is: boundary j
    // then belongs to partition j.
    m_bbs_part[j] = j;
    m_prog_api->SFValueGet(key, &m_bbs_part[j]);
    if (m_bbs_part[j] > kLastPart) {
        char text[80];
        std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", key);
        ExcErrorMsg(553, __LINE__, file, text);
    }
    m_prog_api->SectorEnableApply();
}

// Partition 15 counts its Length, the others their full Size. With Length 40 and Size 50,
// partition 3 gives 50 blocks and partition 15 gives 40; an undefined one gives 0.
uint32_t BBMgr_MbbsPartitions::OnBlocks(uint32_t j) const
{
    if (!Defined(j)) return 0;
    return j == kLastPart ? m_part_len[j] : m_part_blocks[j];
}

void BBMgr_MbbsPartitions::MbbsSwitchOff()
{
    uint32_t on[kMaxParts];
    for (uint32_t j = 0; j < kMaxParts; ++j) on[j] = OnBlocks(j);
    partition::SwitchOffGaps(*this, {kMaxParts, m_part_start, m_part_end, on, m_part_blocks}, nullptr);
}

void BBMgr_MbbsPartitions::MbbsTablesAlloc(const char* file)
{
    TablesAlloc(file);
    // Only missing flag pages are allocated, one byte per device block, so a repeated call keeps
    // those it has. The destructor frees them.
    for (auto& f : m_bad_flag)
        if (f == nullptr) f = bbm::HostPageAlloc(*this, m_dev_blocks, 0, "the bad block flags", __LINE__, file);
}

// Clears and refills the socket's flags from its bad block list, so it must run after the list
// changes and before KeepPlaceWalk reads them. Listed blocks outside the device are skipped, as
// they would write past the page.
void BBMgr_MbbsPartitions::FlagsBuild(uint32_t s)
{
    uint8_t* f = m_bad_flag[s];
    if (f == nullptr) return;
    std::memset(f, 0, m_dev_blocks);
    const uint32_t listed = partition::ListedCount(*this, s);
    for (uint32_t k = 0; k < listed; ++k)
        if (m_bb_list[s][k].block < m_dev_blocks) f[m_bb_list[s][k].block] = 1;
}

// Good blocks map to themselves and are never shifted. With Start 100, Size 10 and group 4, the
// groups are 100-103, 104-107 and 108-109. If 105 is bad, `whole` drops all of 104-107 and
// succeeds as long as one group is fully good; otherwise only 105 is dropped, and each group needs
// one good block. An undefined partition or missing tables give true, an empty partition or group
// size 0 gives false.
bool BBMgr_MbbsPartitions::KeepPlaceWalk(uint32_t s, uint32_t j, uint32_t group, bool whole)
{
    uint32_t* map = m_block_map[s];
    const uint8_t* bad = m_bad_flag[s];
    if (!Defined(j) || map == nullptr || bad == nullptr) return true;
    const uint64_t start = m_part_start[j];
    const uint64_t end = start + m_part_blocks[j];  // exclusive; inside the device (checked)
    if (group == 0 || start >= end) return false;
    bool anyWhole = false;
    for (uint64_t g = start; g < end; g += group) {
        const uint64_t stop = g + group < end ? g + group : end;  // the last group is cut at End
        bool good = false, all = true;
        for (uint64_t b = g; b < stop; ++b) {
            if (bad[b] != 0)
                all = false;
            else
                good = true;
        }
        for (uint64_t b = g; b < stop; ++b) {
            const bool keep = whole ? all : bad[b] == 0;
            map[b] = keep ? uint32_t(b) : kNoBlock;
        }
        // Stops at the first group without a good block; the map entries of later groups are then
        // left unwritten.
        if (!whole && !good) return false;
        anyWhole = anyWhole || all;
    }
    return !whole || anyWhole;
}

void BBMgr_MbbsPartitions::SkipPartitionsMap(uint32_t first, const char* file)
{
    uint32_t start[kMaxParts];
    // Partitions below `first`, undefined ones and those of Size 0 are passed with an unused
    // Start. The real table stays unchanged, since this is a local copy.
    for (uint32_t j = 0; j < kMaxParts; ++j)
        start[j] = (j >= first && Defined(j) && m_part_blocks[j] != 0) ? m_part_start[j] : partition::kUnused;
    partition::WalkRules r;
    r.text = partition::ReserveText::Skt;
    r.stop_at_end = true;
    partition::MapBlocks(*this, {kMaxParts, start, m_part_end, m_part_len, m_part_blocks}, m_block_map,
                         &m_bad_in_part[0][0], kMaxParts, r, file);
}

// Looks for a partition whose mapped blocks reach the main or mirror table, in that order. The
// first hit fails the socket and ends the check, so a clash with both tables is reported once.
void BBMgr_MbbsPartitions::TableClashCheck(uint32_t s, uint32_t main, uint32_t mirror, uint32_t reservedFrom)
{
    uint32_t on[kMaxParts];
    for (uint32_t j = 0; j < kMaxParts; ++j) on[j] = OnBlocks(j);
    for (uint32_t target : {main, mirror}) {
        const uint32_t j =
            partition::PartReaching(m_block_map[s], m_dev_blocks, PartLayout(), on, target, reservedFrom);
        if (j == partition::kUnused) continue;
        partition::ReserveFail(*this, s, j, partition::ReserveText::Skt);
        return;
    }
}
