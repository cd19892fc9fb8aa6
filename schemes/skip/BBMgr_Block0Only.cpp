// Scheme "Block 0 Only" (ID 209): Skip Bad Blocks for a job that covers only block 0; every block
// from 1 to the last but one is switched out of program, verify and read, and the last block keeps
// the job's own selection.
#include <cstdint>

#include "bbm/BBMgr_Skip.h"
#include "ose.h"

namespace {
constexpr int kProgSectors = 1;  // sector-enable kind of program, verify and read

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    explicit BBMgr_Block0OnlyType(const BB_SCHEME_PARAMS& p) : BBMgr_Skip(p)
    {
        dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Block0OnlyType>(params);
    }

    void Initialize() override
    {
        dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
        BadBlockMgr::Initialize();
        m_prog_api->SectorEnableSet(kProgSectors, 0, true);
        for (uint32_t b = 1; uint64_t(b) + 1 < m_dev_blocks; ++b)
            m_prog_api->SectorEnableSet(kProgSectors, b, false);
        m_prog_api->SectorEnableApply();
    }
    uint32_t NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Block 0 Only",
                                                         .BBUniqueID = 209,
                                                         .BBFileName = "BBMgr_Block0Only",
                                                         .fpBBSchemeCtr = &BBMgr_Block0OnlyType::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
