// Test support for the multi-style partition schemes: the 0-based "ALG_MBBS: Partition <n>" keys
// and the per-socket maps as the scheme keeps them (kNone where a socket leaves the block out).
#pragma once
#include <string>
#include <vector>

#include "TableSchemeSupport.h"
#include "schemes/partition_tables/MbbsPartitions.h"

namespace mbbs {

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct MPart {
    uint32_t start, length, size;  // kNone start: the partition's keys are absent
};

class MbbsTest : public tables::TableSchemeTest {
protected:
    // Partitions 0.. as given, the others without keys.
    void Parts(const std::vector<MPart>& parts)
    {
        for (uint32_t i = 0; i < 16; ++i) {
            const std::string k = "ALG_MBBS: Partition " + std::to_string(i);
            for (const char* f : {" Start", " Length", " Size"}) rig.host.OptionErase(k + f);
            if (i >= parts.size() || parts[i].start == kNone) continue;
            rig.host.OptionSet(k + " Start", parts[i].start);
            rig.host.OptionSet(k + " Length", parts[i].length);
            rig.host.OptionSet(k + " Size", parts[i].size);
        }
    }
    // The scheme's map of DUT index dut for logical blocks first..last.
    std::vector<uint32_t> Entries(uint32_t dut, uint32_t first, uint32_t last)
    {
        auto* m = dynamic_cast<BBMgr_MbbsPartitions*>(mgr);
        std::vector<uint32_t> v;
        for (uint32_t k = first; m != nullptr && k <= last; ++k) v.push_back(m->m_block_map[dut][k]);
        return v;
    }
};

// first, first + 1, ... with kNone at the listed blocks.
inline std::vector<uint32_t> Kept(uint32_t first, uint32_t n, const std::vector<uint32_t>& none)
{
    std::vector<uint32_t> v;
    for (uint32_t b = first; b < first + n; ++b)
        v.push_back(std::find(none.begin(), none.end(), b) != none.end() ? kNone : b);
    return v;
}

}  // namespace mbbs
