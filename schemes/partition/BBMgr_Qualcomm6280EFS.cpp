// "Qualcomm MSM6280 EFS style" (ID 56): the MSM6100 EFS scheme, with every bad block of a socket
// counted against the padding and no check of the EFS start block.
#include <cstdio>

#include "ose.h"
#include "schemes/partition/BBMgr_QualcommEFS.h"

namespace {
constexpr const char* kFile = "BBMgr_Qualcomm6280EFS";

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    explicit BBMgr_Qualcomm6280EFS(const BB_SCHEME_PARAMS& p) : BBMgr_QualcommEFS(p, kFile) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Qualcomm6280EFS>(params);
    }
    ~BBMgr_Qualcomm6280EFS() override { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool left = true;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            const uint32_t bad = partition::ListedCount(*this, s);
            if (bad <= m_efs_padding) continue;
            char line[80];
            std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          int(bad), int(SocketNumChange(s + 1)));
            if (!SocketFail(s, line)) left = false;
        }
        if (!left) return true;
        MapBlocks();
        return false;
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm MSM6280 EFS style",
                                                         .BBUniqueID = 56,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Qualcomm6280EFS::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
