// "NComputing L300 0.4" (ID 182): the v2.1 line for one target board. Partition 0 is kept one to
// one (a bad block there is a hole the board's software expects), block 7 must be good, and the
// other partitions skip every listed block their walk meets.
#include <cstdio>

#include "ose.h"
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

namespace {
constexpr const char* kFile = "BBMgr_NC_L300_04";
constexpr uint32_t kRequiredGood = 7;

class BBMgr_NC_L300_04 : public BBMgr_QmpV21 {
public:
    explicit BBMgr_NC_L300_04(const BB_SCHEME_PARAMS& p) : BBMgr_QmpV21(p, kFile, false) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_NC_L300_04>(params);
    }
    ~BBMgr_NC_L300_04() override { dbgprintf("BBMgr_NC_L300_04: dtor\n"); }

    void MapBlocks() override;

private:
    bool Listed(uint32_t s, uint32_t block) const
    {
        const uint32_t n = partition::ListedCount(*this, s);
        for (uint32_t k = 0; k < n; ++k)
            if (m_bb_list[s][k].block == block) return true;
        return false;
    }
    void OneToOne(uint32_t s, uint32_t* map) const;
    void Walk(uint32_t s, uint32_t* map, uint32_t start, uint32_t end) const;
};

// Partition 0: logical block k holds device block k - D, or none where that block is bad. Its End
// is mapped as well: it is one of the partition's blocks.
void BBMgr_NC_L300_04::OneToOne(uint32_t s, uint32_t* map) const
{
    if (!IsPartitionUsed(0) || int32_t(m_part_start[0]) < 0) return;
    const uint32_t d = m_data_offset_blocks;
    const uint64_t last = m_part_end[0] < m_dev_blocks ? m_part_end[0] : uint64_t(m_dev_blocks) - 1;
    for (uint64_t k = m_part_start[0]; k <= last; ++k) {
        if (k < d) continue;
        const uint32_t b = uint32_t(k - d);
        map[k] = Listed(s, b) ? kNoBlock : b;
    }
}

// Logical blocks Start to End from device block Start - D upward, skipping every listed block the
// cursor meets (also those below Start).
void BBMgr_NC_L300_04::Walk(uint32_t s, uint32_t* map, uint32_t start, uint32_t end) const
{
    const uint32_t d = m_data_offset_blocks;
    // Logical blocks whose device block would lie below 0 keep none.
    const uint32_t first = start >= d ? start : d;
    const uint32_t cursor = start >= d ? start - d : 0;
    partition::WalkFrom(map, m_dev_blocks, m_bb_list[s], partition::ListedCount(*this, s), first, end,
                        cursor);
}

void BBMgr_NC_L300_04::MapBlocks()
{
    const partition::Layout l = PartLayout();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_block_map[s];
        if (map == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_block_map != NULL");
        for (uint32_t k = 0; k < m_dev_blocks; ++k) map[k] = kNoBlock;
        OneToOne(s, map);
        for (uint32_t j = 0; j < m_max_parts; ++j) m_bad_in_part[s][j] = 0;

        for (uint32_t j = 1; j < m_max_parts; ++j) {
            if (!IsPartitionUsed(j)) continue;
            const uint32_t start = m_part_start[j], end = m_part_end[j];
            const uint32_t bad = partition::BadInRange(*this, s, start, end);
            m_bad_in_part[s][j] = bad;
            const bool exceeded = bad > m_part_blocks[j] - m_part_len[j];
            if (exceeded) partition::ReserveFail(*this, s, j, partition::ReserveText::Dut);
            if (Listed(s, kRequiredGood)) {
                char line[48];
                std::snprintf(line, sizeof line, "Block#7 is bad on DUT%d \n", int(SocketNumChange(s + 1)));
                m_prog_api->Post2EvtLog(line);
                m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << s), 0, 1);
            }
            if (end >= m_dev_blocks) ExcErrorMsg(32, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
            if (int32_t(start) < 0) ExcErrorMsg(32, __LINE__, kFile, "assert failed: logBlock>=0");
            Walk(s, map, start, end);
            if (!exceeded && !partition::DataBlocksMapped(map, m_dev_blocks, l, j, m_data_offset_blocks))
                partition::ReserveFail(*this, s, j, partition::ReserveText::Dut);
        }
    }
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "NComputing L300 0.4",
                                                         .BBUniqueID = 182,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_NC_L300_04::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kLengthNotes[] = {
    {.Name = "QMP Partition %d Length",
     .Accepted =
         "image blocks of the partition, at most End - Start + 1 less the header's blocks; partition 0 keeps "
         "each block in place (a bad one is left out on that socket), the later ones skip bad blocks: a "
         "socket fails with more than End - Start + 1 - Length bad blocks there, or with block 7 bad",
     .Numbered = "0 to \"QMP Max Partitions\" - 1"}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kQmpV21LayoutNotes, kLengthNotes, kQmpV21MarkNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 182, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
