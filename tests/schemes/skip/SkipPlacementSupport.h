// Test support for the plain, direct, zone, required-good, MLC and read-back skip schemes: schemes
// are built by ID through the registry (their classes are private to their files), translated
// through the scheme interface, and fed image windows over small buffers.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/bbm/BbmTestSupport.h"

namespace skip_placement {

using bbmtest::BadLists;
using Phys = std::array<uint32_t, 4>;

constexpr uint32_t kPageBytes = 2048 + 64;
constexpr uint32_t kBlockBytes = 64 * kPageBytes;

// An image window of `count` blocks from `first`, over a buffer of the test's own.
struct Window {
    Window(uint32_t first, uint32_t count, uint8_t fill = 0x5A) : buf(size_t(count) * kBlockBytes, fill)
    {
        info.beg_data_p = buf.data();
        info.end_data_p = buf.data() + buf.size() - 1;
        info.OffsetSet(uint64_t(first) * kBlockBytes);
        info.sector_num = first;
        info.num_sectors = count;
        first_block = first;
    }
    uint8_t* Page(uint32_t block, uint32_t page)
    {
        return buf.data() + (size_t(block - first_block) * 64 + page) * kPageBytes;
    }
    std::vector<uint8_t> buf;
    ImagePageInfo info;
    uint32_t first_block = 0;
};

class Skip1Test : public bbmtest::SchemeTest {
protected:
    // Builds the scheme registered under id (no Initialize).
    BadBlockMgr* Build(int id)
    {
        Destroy();
        BadBlockMgr::QueryFn q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &q)) << "ID " << id << " is not registered";
        if (q == nullptr) return nullptr;
        EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &params, &mgr));
        return mgr;
    }
    // Builds and initialises; expects no raised error.
    BadBlockMgr* Init(int id)
    {
        Build(id);
        if (mgr != nullptr) NoRaise([&] { mgr->Initialize(); });
        return mgr;
    }
    // The engine's post-scan calls; the event log and the failure reports then hold only what the
    // checks of BadBlocksReadNotify wrote. Every socket starts enabled. Returns its answer.
    bool Scan(const BadLists& bad)
    {
        rig.host.SocketStatusInit(SKT_ENABLE);
        ActiveSet(0xF);
        mgr->NewDevicesNotify();
        std::map<uint32_t, uint16_t> masks;
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : bad[d]) masks[b] = uint16_t(masks[b] | (1u << d));
        for (auto [b, mask] : masks) mgr->ReportBadBlock(mask, b);
        mgr->ReportBackBadBlock(nullptr);
        mgr->PostBadBlockInfo();
        rig.host.EventLogClear();
        rig.host.FailReportsClear();
        return mgr->BadBlocksReadNotify();
    }
    // Builds, initialises and scans the given bad blocks.
    bool InitScan(int id, const BadLists& bad)
    {
        Init(id);
        return Scan(bad);
    }
    Phys Translate(uint32_t block)
    {
        uint32_t p[4] = {0, 0, 0, 0};
        mgr->BlockNumTranslate(block, p);
        return {p[0], p[1], p[2], p[3]};
    }
    // The debug output of the scheme's destruction.
    std::string DestroyTrace()
    {
        sim::ose::DebugClear();
        Destroy();
        return sim::ose::DebugOutput();
    }
    bool Logged(const std::string& line) const
    {
        for (const auto& l : Log())
            if (l == line) return true;
        return false;
    }
    void Options(std::initializer_list<std::pair<const char*, uint32_t>> opts)
    {
        for (const auto& [k, v] : opts) rig.host.OptionSet(k, v);
    }
};

}  // namespace skip_placement
