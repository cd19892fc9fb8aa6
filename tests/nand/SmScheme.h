// A scheme for the tests of the state-machine and streaming passes (ID kSmSchemeId): Skip Bad
// Blocks, plus what those passes must cope with, set through SmScheme::cfg: pages whose data the
// scheme generates per socket (and also writes into the window, as schemes with on-device tables
// do), a shorter programmed range, short pages, pages handed out from the scheme's own memory,
// and a bit-error allowance per block.
#pragma once
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "bbm/BBMgr_Skip.h"

namespace smtest {

constexpr uint32_t kSmSchemeId = 901;

using PageKey = std::pair<uint32_t, uint32_t>;  // logical block, page

struct SmSchemeConfig {
    std::set<PageKey> perSocket;   // pages with data per socket (mode 1)
    uint8_t perSocketMask = 0xF;   // sockets that get data for those pages
    bool fillWindow = true;        // the generated page is also written into the window
    uint32_t progBlocks = 0;       // NumBlocksProgGet when non-zero
    std::set<PageKey> shortPages;  // pages of 2048 words instead of 2112
    std::set<PageKey> ownCopy;     // mode 0, but from the scheme's memory
    uint32_t errorBitsInBlock = 0xFFFFFFFFu;
};

class SmScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return PoolConstruct<SmScheme>(p); }

    static inline SmSchemeConfig cfg;
    static void Reset() { cfg = SmSchemeConfig{}; }
    // The page the scheme generates for a socket (index 0-3) at a per-socket page.
    static std::vector<uint8_t> Generated(uint32_t block, uint32_t page, int dut);

    uint32_t NumBlocksProgGet() override
    {
        return cfg.progBlocks != 0 ? cfg.progBlocks : BBMgr_Skip::NumBlocksProgGet();
    }
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    uint32_t TotallyErrorBitsAllowedInBlock(int) override { return cfg.errorBitsInBlock; }

private:
    std::vector<uint8_t> m_own[4];
};

}  // namespace smtest
