// Whole jobs of the multi-style partition schemes and ZIMG: keep-place, pair and skip partitions
// on one device, the per-socket tables and heads written and read back. Every device page is
// programmed at most once between erases.
#include "E2eSupport.h"

namespace e2e {
namespace {

class MultiStyleJobs : public SchemeJob {
protected:
    struct MPart {
        uint32_t start, length, size;
    };
    static void MbbsParts(Options& o, const std::vector<MPart>& parts)
    {
        for (uint32_t i = 0; i < parts.size(); ++i) {
            const std::string k = "ALG_MBBS: Partition " + std::to_string(i);
            o[k + " Start"] = parts[i].start;
            o[k + " Length"] = parts[i].length;
            o[k + " Size"] = parts[i].size;
        }
    }
};

// ---- Multi bad block scheme multi partition style (243) ----

TEST_F(MultiStyleJobs, MbbsKeepPlacePairsAndSkipOnEachSocket)
{
    StrictPages();
    const Bytes image = ImageMake(14, 243);
    JobStringsSet({{18, std::to_string(image.size())}});
    Options o;
    // Keep place 0-3, pairs 4-7, skip 8-13 with 4 data blocks.
    MbbsParts(o, {{0, 4, 4}, {4, 4, 4}, {8, 4, 6}});
    const std::vector<Socket> sockets = {{1, {2}}, {2, {5}}, {3, {9}}, {4, {}}};
    const std::vector<std::string> ops = {"blankcheck", "program", "verify", "read"};
    const auto out = Run(243, image, o, sockets, ops, 16);
    ASSERT_TRUE(RanThrough(out));
    for (const Socket& s : sockets) {
        SCOPED_TRACE("Skt" + std::to_string(s.socket));
        ExpectPassed(out, s.socket, ops);
        for (uint32_t b : s.bad) EXPECT_FALSE(touched[s.socket].count(b)) << "bad block " << b << " touched";
        for (uint32_t i = 0; i < 4; ++i)
            if (!Listed(s.bad, i)) ExpectHolds(s.socket, i, image, i);
        // A pair with a bad block is left out whole.
        const bool pairBad = Listed(s.bad, 4) || Listed(s.bad, 5);
        for (uint32_t i = 4; i < 8; ++i) {
            if (i < 6 && pairBad) {
                if (!Listed(s.bad, i)) ExpectUnprogrammed(s.socket, i);
                continue;
            }
            ExpectHolds(s.socket, i, image, i);
        }
        // Skip: image blocks 8 to 13 move past bad blocks, none beyond the partition's End.
        const auto good = Good(8, 6, s.bad);
        for (uint32_t i = 0; i < 6; ++i)
            if (good[i] <= 13) ExpectHolds(s.socket, good[i], image, 8 + i);
        ExpectUnprogrammed(s.socket, 14);
    }
}

}  // namespace
}  // namespace e2e
