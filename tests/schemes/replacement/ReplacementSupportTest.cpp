// The rank rule of the replacement-area schemes against the ways the targets compute it: the
// relocation table's fixed point, the File System style's skip counter and the PAN No Map walk
// from the last list entry must all give the k-th good block from the pool's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "schemes/replacement/ReplacementSupport.h"

namespace {

using List = std::vector<BadBlockMgr::BadBlkTable>;

List Make(const std::vector<uint32_t>& blocks)
{
    List l;
    for (uint32_t b : blocks) l.push_back({b, 0});
    return l;
}

bool On(const List& l, int64_t b)
{
    return std::any_of(l.begin(), l.end(), [&](const auto& e) { return e.block == b; });
}

// Brute force: walk block by block.
uint32_t DownWalk(const List& l, uint32_t top, uint32_t k)
{
    for (int64_t b = int64_t(top) - 1; b >= 0; --b)
        if (!On(l, b) && --k == 0) return uint32_t(b);
    return BadBlockMgr::kNoBlock;
}
uint32_t UpWalk(const List& l, uint32_t start, uint32_t k)
{
    for (int64_t b = start;; ++b)
        if (!On(l, b) && --k == 0) return uint32_t(b);
}

// File System style: one skip counter for the socket, one pass over the list per entry.
std::vector<uint32_t> FsCounter(const List& l, uint32_t start)
{
    std::vector<uint32_t> r;
    uint32_t c = 0;
    for (uint32_t k = 0; k < l.size(); ++k) {
        const uint32_t x = start + k;
        for (const auto& e : l)
            if (e.block == x + c) ++c;
        r.push_back(x + c);
    }
    return r;
}

// PAN No Map: the k-th bad user block (from 0) walks the list from its last entry down.
uint32_t PanWalk(const List& l, uint32_t area, uint32_t k)
{
    int64_t c = int64_t(area) - 1 - k;
    for (size_t i = l.size(); i-- > 0;)
        if (c <= l[i].block && l[i].block < area) --c;
    return uint32_t(c);
}

TEST(RankRule, MatchesEveryWayTheTargetsCountTheirPools)
{
    std::mt19937 rng(32);
    for (int round = 0; round < 300; ++round) {
        const uint32_t top = 64 + rng() % 64;
        std::vector<uint32_t> blocks;
        for (uint32_t b = 1; b < top + 40; ++b)
            if (rng() % 6 == 0) blocks.push_back(b);
        const List l = Make(blocks);
        const uint32_t n = uint32_t(l.size());
        const uint32_t start = top - 20;
        const auto fs = FsCounter(l, start);
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t k = repl::Rank(l.data(), n, l[j].block);
            ASSERT_EQ(k, j + 1);
            EXPECT_EQ(repl::RankDown(l.data(), n, top, k), DownWalk(l, top, k)) << "round " << round;
            EXPECT_EQ(repl::RankUp(l.data(), n, start, k), UpWalk(l, start, k)) << "round " << round;
            EXPECT_EQ(repl::RankUp(l.data(), n, start, j + 1), fs[j]) << "round " << round;
            // PAN No Map hands replacements to the blocks below its reserve (the list's first j).
            if (l[j].block < top - 32) {
                EXPECT_EQ(repl::RankDown(l.data(), n, top, j + 1), PanWalk(l, top, j));
            }
        }
    }
}

TEST(RankRule, EndsOfThePool)
{
    const List l = Make({1, 2, 3});
    EXPECT_EQ(repl::RankDown(l.data(), 3, 4, 1), 0u);
    EXPECT_EQ(repl::RankDown(l.data(), 3, 4, 2), BadBlockMgr::kNoBlock);  // past block 0
    EXPECT_EQ(repl::RankDown(l.data(), 3, 0, 1), BadBlockMgr::kNoBlock);
    EXPECT_EQ(repl::RankUp(l.data(), 3, 1, 1), 4u);
    EXPECT_EQ(repl::RankUp(nullptr, 0, 0xFFFFFFFEu, 1), 0xFFFFFFFEu);
    EXPECT_EQ(repl::RankUp(nullptr, 0, 0xFFFFFFFEu, 2), BadBlockMgr::kNoBlock);  // past 32 bits
}

}  // namespace
