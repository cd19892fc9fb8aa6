// Test support for the table schemes: a scheme built through the registry, the window the engine
// hands for the last two device blocks, the page data per socket, and the power-up read-back over
// the scheme's search pages from what the devices hold.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/schemes/partition/PartitionSchemeSupport.h"

namespace tables {

using Bytes = std::vector<uint8_t>;
using partition_scheme::Part;
constexpr uint32_t kBlockBytes = partition_scheme::kPages * partition_scheme::kPageBytes;

// Bad blocks per DUT index, DUT 0 first.
inline partition_scheme::BadLists Lists(const std::vector<std::vector<uint32_t>>& l)
{
    partition_scheme::BadLists b;
    for (size_t i = 0; i < l.size() && i < b.size(); ++i) b[i] = l[i];
    return b;
}

// The page's bytes that are not 0xFF, by page byte.
inline std::map<uint32_t, uint8_t> NonErased(const uint8_t* p, uint32_t from = 0, uint32_t to = partition_scheme::kPageBytes)
{
    std::map<uint32_t, uint8_t> m;
    for (uint32_t i = from; i < to; ++i)
        if (p[i] != 0xFF) m[i] = p[i];
    return m;
}

// Bytes at..at + n - 1 of the page.
inline Bytes At(const uint8_t* p, uint32_t at, uint32_t n)
{
    return Bytes(p + at, p + at + n);
}

class TableSchemeTest : public partition_scheme::Part2Test {
protected:
    BadBlockMgr* Init(uint32_t id, const std::vector<Part>& parts)
    {
        Qmp(parts);
        return MakeInit<BadBlockMgr>(id);
    }
    // A window over blocks first to first + n - 1 (what the engine hands for them); its bytes in
    // `image`.
    ImagePageInfo Window(uint32_t first, uint32_t n)
    {
        image.assign(size_t(n) * kBlockBytes, 0x5A);
        m_first = first;
        ImagePageInfo w;
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        const uint64_t offset = uint64_t(first) * kBlockBytes;
        w.offset_lo = uint32_t(offset);
        w.offset_hi = uint32_t(offset >> 32);
        w.sector_num = first;
        w.num_sectors = n;
        return w;
    }
    // The window over the last two device blocks.
    ImagePageInfo LastBlocks() { return Window(2046, 2); }
    struct PageOut {
        BadBlockMgr::DATA_MODE_E mode;
        uint8_t* data[4];
    };
    PageOut Page(uint32_t block, uint32_t page)
    {
        ImagePageInfo w = LastBlocks();
        PageOut o{};
        NoRaise([&] { mgr->PageDataGet(block, page, o.mode, o.data, w); });
        return o;
    }
    uint8_t* ImagePage(uint32_t block, uint32_t page)
    {
        return &image[(size_t(block - m_first) * partition_scheme::kPages + page) * partition_scheme::kPageBytes];
    }
    // The pages a socket's device gets for page 0 of the last two blocks: dev[block][dut].
    using Devices = std::map<uint32_t, std::map<int, Bytes>>;
    void TablePagesTake(Devices& dev, uint16_t duts)
    {
        for (uint32_t b : {2046u, 2047u}) {
            const PageOut o = Page(b, 0);
            for (int d = 0; d < 4; ++d)
                if ((duts & (1u << d)) != 0 && o.data[d] != nullptr)
                    dev[b][d] = Bytes(o.data[d], o.data[d] + partition_scheme::kPageBytes);
        }
    }
    // Runs the read-back over the search pages; pages[block][dut] is what the device holds (8-bit
    // bus: one byte per word).
    bool ReadBack(const Devices& pages, Bytes& info)
    {
        mgr->BB_InitialHandleBBMark();
        for (int i = 0; i < mgr->BB_TableGetNumPages(); ++i) {
            int block = 0, page = 0;
            EXPECT_EQ(mgr->BB_TableQueryPage(i, block, page), 1);
            std::vector<uint16_t> w[4];
            uint16_t* data[4];
            for (int d = 0; d < 4; ++d) {
                w[d].assign(partition_scheme::kPageBytes, 0xFF);
                auto b = pages.find(uint32_t(block));
                if (b != pages.end() && b->second.count(d))
                    for (uint32_t k = 0; k < partition_scheme::kPageBytes; ++k) w[d][k] = b->second.at(d)[k];
                data[d] = w[d].data();
            }
            if (mgr->BB_TableAnalyzeResult(i, data) == 0) break;
        }
        info.assign(2048, 0);
        return mgr->BB_GetBadBlockInfo(info.data());
    }
    // Runs f with the options set, then takes them away again.
    template <class F>
    void WithOptions(const std::map<std::string, uint32_t>& options, F&& f)
    {
        for (const auto& [k, v] : options) rig.host.OptionSet(k, v);
        f();
        for (const auto& kv : options) rig.host.OptionErase(kv.first);
    }
    // Builds scheme `id` and expects its Initialize to raise 553 with `text` from `file`.
    void ExpectInitRaises(uint32_t id, const std::string& text, const char* file)
    {
        BadBlockMgr* s = Make(id);
        if (s == nullptr) return;
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, text);
        EXPECT_EQ(e.file, file);
    }
    bool Logged(const std::string& line) const { return std::count(Log().begin(), Log().end(), line) != 0; }

    Bytes image;
    uint32_t m_first = 2046;
};

}  // namespace tables
