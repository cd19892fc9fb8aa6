// Test support for the partition schemes of this group: schemes built through the registry by
// their ID, option sets in blocks or pages, device blocks per logical block, switched-off blocks,
// failed sockets and event-log lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/bbm/BbmTestSupport.h"

namespace partition_scheme {

using bbmtest::BadLists;
using bbmtest::Range;
using bbmtest::Scan;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPages = 64;             // pages per block of this device
constexpr uint32_t kPageBytes = 2048 + 64;  // main and spare bytes of a page

struct Part {
    uint32_t start, end, len;  // blocks
};

inline std::vector<uint32_t> Seq(uint32_t first, uint32_t n)
{
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

inline std::vector<uint32_t> Cat(std::initializer_list<std::vector<uint32_t>> parts)
{
    std::vector<uint32_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

class Part2Test : public bbmtest::SchemeTest {
protected:
    // The scheme the job's "Bad block handling type" names, built by the registry.
    template <class T = BadBlockMgr>
    T* Make(uint32_t id)
    {
        Destroy();
        rig.host.OptionSet("Bad block handling type", id);
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        T* t = dynamic_cast<T*>(mgr);
        EXPECT_NE(t, nullptr) << "ID " << id;
        return t;
    }
    template <class T = BadBlockMgr>
    T* MakeInit(uint32_t id)
    {
        T* t = Make<T>(id);
        if (t != nullptr) NoRaise([&] { t->Initialize(); });
        return t;
    }
    // Every block selected for program, verify and read, as a fresh job has it.
    void SelectAll()
    {
        for (uint32_t b = 0; b < sim::host::SimHost::kNumSectors; ++b) rig.host.SectorEnableSet(1, b, true);
        rig.host.SectorEnableApply();
    }

    // "SMP Partition Number" and the partitions, given in blocks and set in pages (End on the
    // block's last page).
    void Smp(const std::vector<Part>& parts)
    {
        rig.host.OptionSet("SMP Partition Number", uint32_t(parts.size()));
        for (uint32_t i = 0; i < parts.size(); ++i) {
            const std::string n = "SMP Partition " + std::to_string(i + 1);
            rig.host.OptionSet(n + " Start", parts[i].start * kPages);
            rig.host.OptionSet(n + " End", parts[i].end * kPages + kPages - 1);
            rig.host.OptionSet(n + " Length", parts[i].len * kPages);
        }
    }
    // count QMP partitions: the given ones first, the rest unused (-1).
    void Qmp(const std::vector<Part>& parts, uint32_t count = 16) { PartitionKeys("QMP", parts, count); }
    // The same for the "<prefix> Partition <n> Start/End/Length" keys of another family, in blocks.
    void PartitionKeys(const std::string& prefix, const std::vector<Part>& parts, uint32_t count = 16)
    {
        for (uint32_t i = 0; i < count; ++i) {
            const Part p = i < parts.size() ? parts[i] : Part{kNone, kNone, kNone};
            const std::string n = prefix + " Partition " + std::to_string(i + 1);
            rig.host.OptionSet(n + " Start", p.start);
            rig.host.OptionSet(n + " End", p.end);
            rig.host.OptionSet(n + " Length", p.len);
        }
    }

    // Device blocks of logical blocks first..last on DUT index dut.
    std::vector<uint32_t> Map(uint32_t dut, uint32_t first, uint32_t last)
    {
        std::vector<uint32_t> v;
        for (uint32_t k = first; k <= last; ++k) {
            uint32_t phys[4] = {};
            mgr->BlockNumTranslate(k, phys);
            v.push_back(phys[dut]);
        }
        return v;
    }
    // Blocks out of program, verify and read in the applied selection.
    std::vector<uint32_t> Off() const
    {
        std::vector<uint32_t> off;
        const auto& sel = rig.host.AppliedProgramSelection();
        for (uint32_t b = 0; b < 2048 && b < sel.size(); ++b)
            if (!sel[b]) off.push_back(b);
        return off;
    }
    // DUT mask of the failure reports.
    uint8_t Failed() const
    {
        uint8_t m = 0;
        for (const auto& r : rig.host.FailReports()) m = uint8_t(m | r.mask);
        return m;
    }
    // Event-log lines that start with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> v;
        for (const auto& l : Log())
            if (l.rfind(prefix, 0) == 0) v.push_back(l);
        return v;
    }
    // An image of `blocks` blocks whose every page starts with its block and page number.
    void ImageMake(uint32_t blocks)
    {
        std::vector<uint8_t> img(size_t(blocks) * kPages * kPageBytes);
        for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 + i / 4096);
        for (uint32_t b = 0; b < blocks; ++b)
            for (uint32_t p = 0; p < kPages; ++p) {
                uint8_t* page = &img[(size_t(b) * kPages + p) * kPageBytes];
                page[0] = uint8_t(b);
                page[1] = uint8_t(b >> 8);
                page[2] = uint8_t(p);
            }
        rig.host.ImageSet(std::move(img));
    }
    ImagePageInfo Window(uint32_t blocks) { return rig.host.ImageWindow(0, blocks, kPages * kPageBytes); }
};

}  // namespace partition_scheme
