// The state-machine and streaming test scheme, registered like every scheme of the module.
#include "SmScheme.h"

#include <algorithm>
#include <cstring>

namespace smtest {

namespace {
// Builds deterministic page data and hands it to the engine on top of the skip scheme, steered by
// the static cfg that all instances share. PageDataGet lets the base fill the window first, then
// redirects the pointers to m_own where cfg lists the page. Tests can call Generated with the same
// arguments to get the expected bytes.
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kMarkColumn = 2048;  // the factory mark stays erased

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "State-machine test scheme",
                                                         .BBUniqueID = int(kSmSchemeId),
                                                         .BBFileName = "SmScheme",
                                                         .fpBBSchemeCtr = &SmScheme::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace

std::vector<uint8_t> SmScheme::Generated(uint32_t block, uint32_t page, int dut)
{
    std::vector<uint8_t> v(kPageBytes);
    // With dut -1 the second term is zero; block 0, page 0 then seeds 0, which the shifts keep at
    // 0, giving zero bytes except the mark.
    uint32_t x = (block * 64 + page) * 0x9E3779B9u + uint32_t(dut + 1) * 0x85EBCA6Bu;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    v[kMarkColumn] = 0xFF;
    return v;
}

uint32_t SmScheme::NumWordsProgPerPageGet(uint32_t block, uint32_t page)
{
    if (cfg.shortPages.count({block, page}) != 0) return 2048;
    return BBMgr_Skip::NumWordsProgPerPageGet(block, page);
}

void SmScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                           ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    const PageKey key{block, page};
    // Tested before perSocket, so a page in both sets keeps the base's mode and one shared copy.
    if (cfg.ownCopy.count(key) != 0) {
        m_own[0].assign(data[0], data[0] + kPageBytes);
        for (int d = 0; d < 4; ++d) data[d] = m_own[0].data();
        return;
    }
    if (cfg.perSocket.count(key) == 0) return;
    mode = DATA_MODE_PER_DUT;
    // Must run before the loop, while data[0] still points at the base's buffer.
    if (cfg.fillWindow) {
        const std::vector<uint8_t> common = Generated(block, page, -1);
        std::memcpy(data[0], common.data(), kPageBytes);
    }
    for (int d = 0; d < 4; ++d) {
        if (!(cfg.perSocketMask & (1u << d))) {
            data[d] = nullptr;
            continue;
        }
        // Kept in place: the engine may still use the buffers of an earlier call for the page.
        const std::vector<uint8_t> g = Generated(block, page, d);
        // The size is the same on every call, so pointers handed out earlier stay valid, though
        // their bytes are replaced.
        m_own[d].resize(g.size());
        std::copy(g.begin(), g.end(), m_own[d].begin());
        data[d] = m_own[d].data();
    }
}

}  // namespace smtest
