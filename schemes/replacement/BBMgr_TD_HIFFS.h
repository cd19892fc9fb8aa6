// Scheme "MTK_MTD_MP" (ID 214, TD HiFFS): every image block at its own number; the top
// m_blk_bad_max + 2 blocks form a reserve whose two lowest good blocks carry a HiFFS map sector
// each, and a bad user-area block is replaced, per socket, by a good reserve block from the top down.
#pragma once
#include <utility>

#include "bbm/BadBlockMgr.h"

class BBMgr_TD_HIFFS : public BadBlockMgr {
public:
    template <class... A>
    explicit BBMgr_TD_HIFFS(A&&... a) : BadBlockMgr(std::forward<A>(a)...)
    {
        CtorTrace();
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_TD_HIFFS() override;

    uint32_t m_Map_LogBlk_1 = 0;
    uint32_t m_Map_LogBlk_2 = 0;
    uint32_t m_Rsv_StartBlk = 0;
    uint32_t m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};
    uint32_t m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};
    uint8_t* m_Map_Buf_1[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_Map_Buf_2[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};

private:
    void CtorTrace();
    void SectorsBuild(uint32_t s);
};
