// The QMP partition layer of the table schemes: options and their checks, block switches, tables
// with the table partition, descriptor and the partition and mapping lines.
#include "schemes/partition_tables/QmpPartitions.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
constexpr uint32_t kReadOp = 6;              // operation code of failures found at power-up
constexpr uint32_t kTableFailData = 0x4444;  // data word of a table partition without its blocks
constexpr uint32_t kDescriptorEntries = 64;

bool Listed(const BadBlockMgr& m, uint32_t s, uint32_t block)
{
    return partition::BadInRange(m, s, block, block) != 0;
}
}  // namespace

void BBMgr_QmpPartitions::Log(const char* format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(m_log_buf, sizeof m_log_buf, format, args);
    va_end(args);
    if (n >= int(sizeof m_log_buf)) {
        // A line longer than the buffer is posted whole all the same.
        std::string line(size_t(n) + 1, '\0');
        std::vsnprintf(line.data(), line.size(), format, again);
        m_prog_api->Post2EvtLog(line.c_str());
    } else {
        m_prog_api->Post2EvtLog(m_log_buf);
    }
    va_end(again);
}

uint32_t BBMgr_QmpPartitions::TablePart() const
{
    return (m_bbt_enabled == 0 && m_part_count > 0) ? uint32_t(m_part_count - 1) : partition::kUnused;
}

void BBMgr_QmpPartitions::PartitionsInitialize(const char* file, const char* lengthText)
{
    m_file = file;
    for (uint32_t j = 0; j < kMaxParts; ++j) {
        m_part_start_key[j] = partition::kQmpKeys[j].start;
        m_part_end_key[j] = partition::kQmpKeys[j].end;
        m_part_length_key[j] = partition::kQmpKeys[j].length;
    }
    partition::OptionsRead(*this,
                           {.prefix = "QMP",
                            .first_number = 1,
                            .count = kMaxParts,
                            .mandatory = true,
                            .unit = partition::Unit::Blocks,
                            .checks = partition::kCheckEndInside | partition::kCheckOrder |
                                      partition::kCheckLength | partition::kCheckOverlap,
                            .length_text = lengthText},
                           PartLayout(), file);
    m_part_count = 0;
    for (uint32_t j = 0; j < kMaxParts; ++j) {
        if (m_part_start[j] == partition::kUnused) continue;
        // A used partition must say where it ends: an End of -1 escapes every other check.
        if (m_part_end[j] == partition::kUnused)
            ExcErrorMsg(553, __LINE__, file, "Partition End Address exceeds device size.");
        m_part_count = int32_t(j + 1);
    }
    if (m_bbt_enabled == 0) {
        // The table partition holds the table blocks; without it no table would be written.
        if (m_part_count == 0) ExcErrorMsg(553, __LINE__, file, "No partition in use.");
        if (m_part_end[m_part_count - 1] != m_dev_blocks - 1)
            ExcErrorMsg(553, __LINE__, file, "BBT partition must end at the last device block.");
    }
    PartitionsChecked(file);
    MarksCheck(file);

    // The table partition's blocks from its End downwards.
    uint32_t len[kMaxParts];
    for (uint32_t j = 0; j < kMaxParts; ++j) len[j] = m_part_len[j];
    const uint32_t table = TablePart();
    if (table != partition::kUnused) len[table] = TableBlocksOn();
    partition::SwitchOnDataBlocksOnly(
        *this, {uint32_t(m_part_count), m_part_start, m_part_end, len, m_part_blocks}, file, table);
    m_prog_api->SectorEnableApply();
    partition::BlockMapsAlloc(*this, m_block_map, file, kMallocFailed);
    MarksBuild(file);
}

uint32_t BBMgr_QmpPartitions::TableBlocksOn() const
{
    const uint32_t table = TablePart();
    return table != partition::kUnused ? m_part_len[table] : 0;
}

void BBMgr_QmpPartitions::MarksCheck(const char* file)
{
    m_marks = partition::MarkOptionsRead(m_prog_api);
    partition::MarkOptionsCheck(*this, kDescriptorEntries, m_marks, file, true, partition::kQmpMarkRules);
}

void BBMgr_QmpPartitions::MarksBuild(const char* file)
{
    if (m_special_bbmark != nullptr) return;
    m_special_bbmark = partition::MarkDescriptorAlloc(*this, kDescriptorEntries, file, kMallocFailed);
    partition::MarkCodesApply(*this, m_special_bbmark, kDescriptorEntries, m_marks, file, partition::kQmpMarkRules);
}

void BBMgr_QmpPartitions::BlockNumTranslate(uint32_t logical, uint32_t phys[4])
{
    if (logical > m_dev_blocks - 1) ExcErrorMsg(552, __LINE__, m_file, "Wrong Block # Passed In");
    BBMgr_PartitionMapped::BlockNumTranslate(logical, phys);
}

bool BBMgr_QmpPartitions::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    partition::PrintPartitionsAndMapping(*this, PartLayout(), &m_bad_in_part[0][0], kMaxParts,
                                         uint32_t(m_part_count), m_block_map, SameBlockMapped());
    return false;
}

void BBMgr_QmpPartitions::MapBlocks()
{
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    r.identity_fill = true;
    r.unwalked_part = TablePart();
    r.unwalked = &TablePartitionMap;
    r.unwalked_ctx = this;
    TablesBuild(r, m_file, uint32_t(m_part_count));
}

void BBMgr_QmpPartitions::TablePartitionMap(void* ctx, uint32_t s, uint32_t j)
{
    auto* self = static_cast<BBMgr_QmpPartitions*>(ctx);
    const uint32_t dev = self->m_dev_blocks;
    const uint32_t start = self->m_part_start[j], end = self->m_part_end[j], len = self->m_part_len[j];
    uint32_t* map = self->m_block_map[s];
    auto fail = [&] { self->TablePartFail(s, j, "Too many bad (%d) blocks in partition %d on DUT%d"); };
    if (int32_t(end) <= int32_t(start) || end >= dev) return fail();
    // The main table: the highest good block of the partition.
    uint32_t main = end;
    while (main > start && Listed(*self, s, main)) --main;
    if (Listed(*self, s, main)) return fail();
    map[dev - 1] = main;
    if (main != dev - 1) self->Log("Mapped socket: %d  BB/PP-table blocks to: %d ", int(4 - s), int(main));
    // The partition's other switched-on blocks stay in place; none may be bad or hold the main
    // table. The mirror is only left out: the read-back never accepts it.
    for (uint64_t b = uint64_t(end); b + len > uint64_t(end) + 1 && b > start;) {
        const uint32_t l = uint32_t(--b);
        if (!Listed(*self, s, l) && l != main) continue;
        if (l != dev - 2) return fail();
        map[l] = kNoBlock;
        self->Log("Mirror BB-table left out on socket: %d  block: %d ", int(4 - s), int(l));
    }
}

void BBMgr_QmpPartitions::TablePartFail(uint32_t s, uint32_t j, const char* format)
{
    const uint32_t bad = m_bad_in_part[s][j];
    char line[100];
    std::snprintf(line, sizeof line, format, int(bad), int(j), int(SocketNumChange(s + 1)));
    m_prog_api->Post2EvtLog(line);
    m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), bad, uint16_t(kTableFailData));
}

void BBMgr_QmpPartitions::PrintPartitionTable(uint32_t socket, uint32_t part)
{
    partition::PrintPartitionTable(*this, PartLayout(), &m_bad_in_part[0][0], kMaxParts, int(socket),
                                   int(part));
}

void BBMgr_QmpPartitions::PrintMappedBlocks(uint32_t socket)
{
    partition::PrintMappedBlocks(*this, m_block_map, int(socket), SameBlockMapped());
}
