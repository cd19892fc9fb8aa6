// Scheme "Skip_SG_BBT_MPF" (ID 244): up to 16 QMP partitions, bad blocks skipped inside each, and
// the SG bad-block table in the two highest good blocks of every socket. Only the partitions' data
// blocks and the two table blocks take part in the job.
#include <cstdint>

#include "bbm/PartitionMap.h"
#include "ose.h"
#include "schemes/partition_tables/SgBbt.h"

class BBMgr_SG_BBT_MPF : public BBMgr_SgBbtTables {
public:
    using BBMgr_SgBbtTables::BBMgr_SgBbtTables;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_SG_BBT_MPF>(params); }

    void Initialize() override;
    void MapBlocks() override;
    ~BBMgr_SG_BBT_MPF() override { dbgprintf("BBMgr_SG_BBT_MPF: dtor\n"); }

    uint32_t m_part_attr[kMaxParts] = {};

private:
    bool TableChecks() override;
};

namespace {
constexpr const char* kFile = "BBMgr_Skip_SG_BBT_MPF";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip_SG_BBT_MPF",
                                                         .BBUniqueID = 244,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SG_BBT_MPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 244, .Options = partition::kQmpAttributeKeyNotes,
                                                   .Sample = partition::kQmpAttributeKeyUnusedSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

void BBMgr_SG_BBT_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    partition::Layout l = PartLayout();
    l.attr = m_part_attr;
    partition::OptionsRead(*this, partition::kQmpKeysAttributeRequired, l, kFile);
    TablesAlloc(kFile);
    partition::SwitchOnDataBlocksOnly(*this, l, kFile);
    partition::UsedPartitionsCheck(*this, l, kFile);
    TableBlocksSelect(__LINE__, kFile);
}

void BBMgr_SG_BBT_MPF::MapBlocks()
{
    partition::MapBlocks(*this, PartLayout(), m_block_map, &m_bad_in_part[0][0], kMaxParts,
                         partition::ReserveText::Dut, kFile);
}

bool BBMgr_SG_BBT_MPF::TableChecks()
{
    // A data block on a table block would share it with a table copy.
    const uint32_t D = m_dev_blocks;
    bool left = true;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t top = m_block_map[s][D - 1], next = m_block_map[s][D - 2];
        for (uint32_t j = 0; j < kMaxParts; ++j) {
            if (!IsPartitionUsed(j) || m_bad_in_part[s][j] > m_part_blocks[j] - m_part_len[j]) continue;
            for (uint64_t k = m_part_start[j]; k < uint64_t(m_part_start[j]) + m_part_len[j] && k + 2 < D; ++k) {
                if (m_block_map[s][k] != top && m_block_map[s][k] != next) continue;
                left = partition::ReserveFail(*this, s, j, partition::ReserveText::Dut) && left;
                break;
            }
        }
    }
    return left;
}
