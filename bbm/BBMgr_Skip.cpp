// Scheme "Skip Bad Blocks" (ID 1): the linear skip from block 0 on every socket.
#include "bbm/BBMgr_Skip.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip Bad Blocks",
                                                         .BBUniqueID = 1,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip>(params);
}

void BBMgr_Skip::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    BlockNumTranslate(block, phys, 0);
}

uint32_t BBMgr_Skip::NumBlocksProgGet()
{
    const uint32_t usable = m_dev_blocks - m_blk_bad_max;  // unsigned, as the device tables give it
    return m_img_blocks < usable ? m_img_blocks : usable;
}

uint32_t BBMgr_Skip::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

BBMgr_Skip::~BBMgr_Skip()
{
    dbgprintf("BBMgr_Skip: dtor\n");
}

void BBMgr_Skip::BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
{
    SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
}
