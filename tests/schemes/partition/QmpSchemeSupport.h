// Test support for the partition schemes with generic, v2.1, EFS, variant, main-area-mark and
// clone rules: schemes built by ID through the registry, partition keys, the per-socket tables of
// any of them, blocks switched out of the job, event-log lines and failure reports, page windows.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "schemes/partition/BBMgr_QualcommEFS.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "schemes/partition/BBMgr_QualcommMPF_21.h"
#include "schemes/partition/QmpCopy.h"
#include "tests/bbm/BbmTestSupport.h"

namespace qmp_scheme {

using bbmtest::BadLists;
using bbmtest::Range;
using bbmtest::Scan;

struct Part {
    uint32_t start, end, len;
};
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr Part kUnusedPart = {kNone, kNone, kNone};

// Bad blocks per DUT index.
inline BadLists Bad(std::vector<uint32_t> d0 = {}, std::vector<uint32_t> d1 = {},
                    std::vector<uint32_t> d2 = {}, std::vector<uint32_t> d3 = {})
{
    return {std::move(d0), std::move(d1), std::move(d2), std::move(d3)};
}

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

// The per-socket tables of any scheme of the group.
inline uint32_t* const* Tables(BadBlockMgr* m)
{
    if (auto* q = dynamic_cast<BBMgr_QmpCopy*>(m)) return q->m_block_map;
    if (auto* q = dynamic_cast<BBMgr_QmpV21*>(m)) return q->m_block_map;
    if (auto* q = dynamic_cast<BBMgr_QualcommEFSBase*>(m)) return q->m_block_map;
    if (auto* q = dynamic_cast<BBMgr_QualcommMPF*>(m)) return q->m_block_map;
    return nullptr;
}

// What one socket's table should hold: device blocks for logical blocks first onward.
struct Expect {
    uint32_t dut;
    uint32_t first;
    std::vector<uint32_t> devices;
};

class Part1Test : public bbmtest::SchemeTest {
protected:
    // All keys of a family: the given partitions first, the rest unused (-1).
    void Keys(const char* prefix, uint32_t firstNumber, uint32_t count, const std::vector<Part>& parts)
    {
        for (uint32_t i = 0; i < count; ++i) {
            const Part p = i < parts.size() ? parts[i] : kUnusedPart;
            const partition::KeyText t = partition::KeyTextFormat(prefix, firstNumber + i);
            rig.host.OptionSet(t.start, p.start);
            rig.host.OptionSet(t.end, p.end);
            rig.host.OptionSet(t.length, p.len);
        }
    }
    void QmpKeys(const std::vector<Part>& parts) { Keys("QMP", 1, 16, parts); }

    // Every sector selected again, for each kind.
    void SelectAll()
    {
        for (int kind = 0; kind < 3; ++kind)
            for (uint32_t b = 0; b < sim::host::SimHost::kNumSectors; ++b)
                rig.host.SectorEnableSet(kind, b, true);
    }

    BadBlockMgr* Make(int id)
    {
        Destroy();
        rig.host.OptionSet("Bad block handling type", uint32_t(id));
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        return mgr;
    }
    BadBlockMgr* Init(int id)
    {
        SelectAll();
        Make(id);
        if (mgr != nullptr) NoRaise([&] { mgr->Initialize(); });
        return mgr;
    }
    sim::host::HostError InitRaised(int id)
    {
        SelectAll();
        Make(id);
        return Raised([&] { mgr->Initialize(); });
    }

    // Device blocks of logical blocks first .. first + n - 1 in the socket's table.
    std::vector<uint32_t> Map(uint32_t dut, uint32_t first, uint32_t n) const
    {
        std::vector<uint32_t> v;
        uint32_t* const* t = Tables(mgr);
        for (uint32_t k = first; k < first + n; ++k) v.push_back(t != nullptr ? t[dut][k] : 0xDEADu);
        return v;
    }
    void ExpectMaps(const std::vector<Expect>& want, const std::string& what) const
    {
        for (const auto& e : want)
            EXPECT_EQ(Map(e.dut, e.first, uint32_t(e.devices.size())), e.devices)
                << what << ": DUT index " << e.dut << " from logical block " << e.first;
    }

    // Blocks of the device switched out of the job (kind 1: program, verify and read).
    std::vector<uint32_t> OffBlocks(int kind = 1)
    {
        std::vector<uint32_t> off;
        for (uint32_t b = 0; b < 2048; ++b)
            if (!rig.host.SectorEnableGet(kind, b)) off.push_back(b);
        return off;
    }

    // Event-log lines that start with one of the prefixes.
    std::vector<std::string> Lines(std::initializer_list<const char*> prefixes = {
                                       "Not enough", "Block#7", "There are", "Reserved", "Device FS"}) const
    {
        std::vector<std::string> v;
        for (const auto& l : Log())
            for (const char* p : prefixes)
                if (l.rfind(p, 0) == 0) v.push_back(l);
        return v;
    }
    std::vector<int> FailMasks() const
    {
        std::vector<int> v;
        for (const auto& r : rig.host.FailReports()) {
            EXPECT_EQ(r.op, AlgorithmTypes::READ);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1);
            v.push_back(r.mask);
        }
        return v;
    }
    // Event log and failure reports from here on; every socket active and enabled again.
    void ReportsClear()
    {
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        for (int n = 1; n <= 4; ++n) rig.host.SocketStatusSet(SKT_ENABLE, n);
    }

    // A window holding one logical block of the image; page p's bytes are all (p & 0x7F), page 0 of
    // the block all 0xFF when blankFirst.
    ImagePageInfo Window(uint32_t block, bool blankFirst = false)
    {
        const uint32_t pageBytes =
            params.main_words * (params.width_bits / 8) + params.spare_words * (params.width_bits / 8);
        m_window.assign(size_t(pageBytes) * params.pages_per_blk, 0);
        for (uint32_t p = 0; p < params.pages_per_blk; ++p)
            for (uint32_t i = 0; i < pageBytes; ++i)
                m_window[size_t(p) * pageBytes + i] = uint8_t(blankFirst && p == 0 ? 0xFF : (p & 0x7F));
        ImagePageInfo w;
        w.beg_data_p = m_window.data();
        w.end_data_p = m_window.data() + m_window.size() - 1;
        w.OffsetSet(uint64_t(block) * params.pages_per_blk * pageBytes);
        w.sector_num = block;
        w.num_sectors = 1;
        return w;
    }
    uint8_t* PageIn(uint32_t page)
    {
        const uint32_t pageBytes = uint32_t(m_window.size() / params.pages_per_blk);
        return m_window.data() + size_t(page) * pageBytes;
    }

    std::string DtorLines()
    {
        sim::ose::DebugClear();
        Destroy();
        return sim::ose::DebugOutput();
    }

    std::vector<uint8_t> m_window;
};

constexpr const char* kQualcommTail = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

}  // namespace qmp_scheme
