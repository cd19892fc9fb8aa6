// Test support for the FlashFX block-map schemes: the replacement-area rig, the two map pages of a
// socket, map entries and header fields as the target reads them, and failure reports.
#pragma once
#include <map>
#include <string>

#include "ReplacementAreaSupport.h"
#include "schemes/replacement/FlashFxMap.h"

namespace flashfx_map {

using namespace replacement_area;
using Opts = std::map<std::string, uint32_t>;

constexpr uint32_t kMainBytes = 2048;

class FlashFxTest : public ReplTest {
protected:
    FlashFxMgr* Start(int id, const Opts& o = {})
    {
        for (const auto& [k, v] : o) rig.host.OptionSet(k, v);
        return Init<FlashFxMgr>(id);
    }
    FlashFxMgr* fx() { return dynamic_cast<FlashFxMgr*>(mgr); }
    // Page 0 of map copy `copy` of every socket, copied out (empty for a socket left out).
    std::array<Bytes, 4> MapPages(uint32_t copy)
    {
        Window w(0, 1, kPageBytes, 64);
        PageOut p = Page(fx()->m_uba_blocks + copy, 0, w);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        std::array<Bytes, 4> out;
        for (size_t s = 0; s < 4; ++s)
            if (p.data[s] != nullptr) out[s] = Slice(p.data[s], 0, kPageBytes);  // null: left out
        return out;
    }
    static uint32_t Entry(const Bytes& page, uint32_t k) { return LE32(page.data() + 32 + 4 * k); }
    // Sockets reported failed (DUT mask).
    uint16_t FailedMask() const
    {
        uint16_t m = 0;
        for (const auto& r : rig.host.FailReports()) m = uint16_t(m | r.mask);
        return m;
    }
};

}  // namespace flashfx_map
