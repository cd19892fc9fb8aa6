// "Qualcomm MSM EFS Skip" (ID 43): the EFS layout with the padding behind the boot/code region
// mapped to the gap's logical blocks; a gap block that would reach the EFS region is left without
// a device block and switched out of the erase.
#include <cstdio>

#include "ose.h"
#include "schemes/partition/BBMgr_QualcommEFS.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommSkipEFS";

class BBMgr_QualcommSkipEFS : public BBMgr_QualcommEFSBase {
public:
    explicit BBMgr_QualcommSkipEFS(const BB_SCHEME_PARAMS& p) : BBMgr_QualcommEFSBase(p, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_QualcommSkipEFS>(params);
    }
    ~BBMgr_QualcommSkipEFS() override { dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool left = true;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            bool failed = false;
            if (!PaddingCheck(s, failed)) left = false;
        }
        if (!left) return true;
        MapBlocks();
        return false;
    }

    void MapBlocks()
    {
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            // The boot/code walk goes on through the gap; gap blocks that reach the EFS region
            // keep no device block and are never erased.
            TableBuild(s, EfsFirst());
            uint32_t* map = m_block_map[s];
            for (uint32_t k = m_boot_size; k < m_efs_img_start && k < m_dev_blocks; ++k) {
                if (map[k] < m_efs_dev_start) continue;
                m_prog_api->SectorEnableSet(0, k, false);
                map[k] = kNoBlock;
            }
        }
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm MSM EFS Skip",
                                                         .BBUniqueID = 43,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_QualcommSkipEFS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
