// Scheme "Skip_SG_BBT" (ID 227): the linear skip, with the SG bad-block table in the two highest
// good blocks of every socket.
#include <algorithm>
#include <cstdint>

#include "bbm/PartitionMap.h"
#include "ose.h"
#include "schemes/partition_tables/SgBbt.h"
#include "schemes/skip/SkipSupport.h"

class BBMgr_SG_BBT : public BBMgr_SgBbtTables {
public:
    using BBMgr_SgBbtTables::BBMgr_SgBbtTables;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_SG_BBT>(params); }

    void Initialize() override;
    void MapBlocks() override;
    ~BBMgr_SG_BBT() override { dbgprintf("BBMgr_SG_BBT: dtor\n"); }

private:
    bool TableChecks() override;
    // Logical blocks of the linear stream: D - M, below the table.
    uint32_t Linear() const { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }
};

namespace {
constexpr const char* kFile = "BBMgr_Skip_SG_BBT";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip_SG_BBT",
                                                         .BBUniqueID = 227,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SG_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr uint32_t kProgSectors = 1;
}  // namespace

void BBMgr_SG_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    TablesAlloc(kFile);
    // Logical D - M to D - 3 have no block: the linear stream ends below the table.
    for (uint64_t b = Linear(); b + 2 < m_dev_blocks; ++b)
        m_prog_api->SectorEnableSet(int(kProgSectors), uint32_t(b), false);
    TableBlocksSelect(__LINE__, kFile);
}

void BBMgr_SG_BBT::MapBlocks()
{
    for (auto* map : m_block_map) std::fill(map, map + m_dev_blocks, kNoBlock);
    uint32_t phys[4];
    for (uint32_t k = 0; k < Linear(); ++k) {
        SkipTranslate(k, phys, 0, 0xF, __LINE__, kFile);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) m_block_map[s][k] = phys[s];
    }
}

bool BBMgr_SG_BBT::TableChecks()
{
    // The linear stream must end below the lower table block.
    const uint32_t last = Linear();
    uint16_t short_ = 0;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        if (last != 0 && m_block_map[s][last - 1] >= m_block_map[s][m_dev_blocks - 2])
            short_ = uint16_t(short_ | (1u << s));
    return !skip::ShortSocketsFail(*this, short_, "Not enough good blocks for the image on Skt%d");
}
