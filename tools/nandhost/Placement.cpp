// Where the image blocks go on each socket: the placement derived from the scheme's own translation
// after power-up, the image data it leaves out or will not write, and the placement as text.
#include <algorithm>
#include <array>
#include <set>

#include "RunnerInternal.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"

namespace nandhost {

namespace {

std::string Runs(uint32_t first, uint32_t last)
{
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

using SocketBlocks = std::array<uint32_t, 4>;  // per DUT: a device block, or kNotPlaced

// The blocks past the image file are erased image: of them, the host hands over only those where
// the scheme writes pages of its own (tables, headers, maps), so that nothing else past the file
// is programmed. Per such block, the device block of each socket that gets one of those pages. A
// block that the engine's pre-programming writes (it lies beyond the user data) is not handed over
// again. Each block is asked about on its own: a block the scheme refuses holds none of its pages.
std::map<uint32_t, SocketBlocks> SchemePagesFind(JobImage& img, sim::host::SimHost& host, BadBlockMgr& mgr,
                                                 uint32_t prog)
{
    std::map<uint32_t, SocketBlocks> found;
    img.tail.clear();
    if (img.blocks >= prog) return found;
    std::map<uint32_t, SocketBlocks> preProg;
    host.Call([&] {
        const int n = mgr.GetNumBlocksPreProg();
        for (int i = 0; i < n; ++i) {
            SocketBlocks b;
            b.fill(Placement::kNotPlaced);
            const uint32_t e = uint32_t(mgr.GetPreProgBlock(uint32_t(i), b.data()));
            if (e >= img.blocks && e < prog) preProg[e] = b;
        }
    });
    uint8_t active = 0;
    for (int n = 1; n <= 4; ++n)
        if (host.SocketStatusGet(n) == SKT_ENABLE) active = uint8_t(active | (1u << DutOf(n)));
    ImagePageInfo w = ErasedWindow(img, img.blocks);
    const uint8_t* erasedFirst = img.erased.data();
    const uint8_t* erasedEnd = erasedFirst + img.erased.size();
    for (uint32_t l = img.blocks; l < prog && active != 0; ++l) {
        SocketBlocks dev;
        dev.fill(Placement::kNotPlaced);
        uint8_t with = 0;  // DUTs that get a page of the scheme's own in this block
        host.Call([&] {
            uint32_t phys[4] = {l, l, l, l};
            auto pre = preProg.find(l);
            if (pre != preProg.end())
                std::copy(pre->second.begin(), pre->second.end(), phys);
            else
                mgr.BlockNumTranslate(l, phys);
            w = ErasedWindow(img, l);
            for (uint32_t p = 0; p < dt::kPagesPerBlock && (with & active) != active; ++p) {
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                uint8_t* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
                mgr.PageDataGet(l, p, mode, bufs, w);
                const uint32_t bytes = std::min<uint32_t>(mgr.NumWordsProgPerPageGet(l, p) * mgr.m_dev_word_size, kPageBytes);
                for (int d = 0; d < 4; ++d) {
                    const uint8_t* b = mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? bufs[0] : bufs[d];
                    // The erased image's own page, or a page of the scheme's that is erased too.
                    if (!(active & (1u << d)) || (with & (1u << d)) || b == nullptr || (b >= erasedFirst && b < erasedEnd))
                        continue;
                    if (std::all_of(b, b + bytes, [](uint8_t v) { return v == 0xFF; })) continue;
                    with = uint8_t(with | (1u << d));
                    if (phys[d] < dt::kBlocks) dev[size_t(d)] = phys[d];
                }
            }
        });
        if (with == 0) continue;
        found[l] = dev;
        if (!preProg.count(l)) img.tail.push_back(l);
    }
    // The host's job takes those blocks in.
    for (uint32_t l : img.tail) host.SectorEnableSet(1, l, true);
    if (!img.tail.empty()) host.SectorEnableApply();
    return found;
}

}  // namespace

std::string RunsText(const std::vector<uint32_t>& sorted)
{
    std::string t;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        t += (t.empty() ? "" : ", ") + Runs(sorted[i], sorted[j]);
        i = j + 1;
    }
    return t;
}

std::vector<PlacedRun> PlacedRuns(const Placement& pl)
{
    std::vector<PlacedRun> runs;
    for (uint32_t l = 0; l < pl.device_of.size(); ++l) {
        const uint32_t d = pl.device_of[l];
        if (d == Placement::kNotPlaced) continue;
        if (!runs.empty() && runs.back().image_last + 1 == l &&
            runs.back().device_first + (l - runs.back().image_first) == d)
            runs.back().image_last = l;
        else
            runs.push_back({l, l, d});
    }
    return runs;
}

std::string PlacementText(const Placement& pl)
{
    std::string t;
    for (const PlacedRun& r : PlacedRuns(pl)) {
        const uint32_t last = r.device_first + (r.image_last - r.image_first);
        t += (t.empty() ? "image blocks " : ", ") + Runs(r.image_first, r.image_last) + " -> device " +
             Runs(r.device_first, last);
    }
    if (t.empty()) t = "no image block placed";
    if (!pl.skipped.empty()) t += ", skipped " + RunsText(pl.skipped);
    if (!pl.scheme_pages.empty()) {
        // Runs of consecutive blocks that go to consecutive device blocks.
        std::string pages;
        for (auto it = pl.scheme_pages.begin(); it != pl.scheme_pages.end();) {
            auto last = it;
            for (auto next = std::next(last); next != pl.scheme_pages.end() && next->first == last->first + 1 &&
                                              next->second == last->second + 1;
                 ++next)
                last = next;
            pages += (pages.empty() ? "" : ", ") + std::string("logical ") + Runs(it->first, last->first) + " -> device " +
                     Runs(it->second, last->second);
            it = std::next(last);
        }
        t += "; scheme pages: " + pages;
    }
    for (const auto& l : pl.left_out) t += "; " + l;
    return t;
}

// Each socket's placement of the image blocks as the scheme maps them after power-up: the
// blocks it programs, the sectors it leaves on, its translation, and the pages it hands over.
void PlacementCollect(const Job& job, JobImage& img, sim::host::SimHost& host, JobOutcome& out,
                      uint32_t& progBlocks, std::map<int, std::vector<uint32_t>>& badLists)
{
    BadBlockMgr* mgr = LM_Phapi::m_BBMgr_p;
    if (mgr == nullptr) return;
    std::map<int, Placement> all;
    const auto e = host.Call([&] {
        const uint32_t prog = mgr->NumBlocksProgGet();
        progBlocks = prog;
        ImagePageInfo w = Window(img.bytes.data(), 0, img.blocks);
        std::vector<std::array<uint32_t, 4>> dev(img.blocks);
        // Per image block and socket: 1 the block holds data, 2 the scheme writes a page of
        // it, 4 a page with data is not written.
        std::vector<std::array<uint8_t, 4>> seen(img.blocks);
        std::vector<bool> hasData(img.blocks), switchedOff(img.blocks);
        for (uint32_t l = 0; l < img.blocks; ++l) {
            dev[l].fill(Placement::kNotPlaced);
            seen[l].fill(0);
            std::array<bool, dt::kPagesPerBlock> data{};
            for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) {
                const uint8_t* pg = img.bytes.data() + size_t(l) * kBlockBytes + size_t(p) * kPageBytes;
                data[p] = std::any_of(pg, pg + kPageBytes, [](uint8_t b) { return b != 0xFF; });
                hasData[l] = hasData[l] || data[p];
            }
            switchedOff[l] = l < prog && !host.SectorEnableGet(1, l);
            if (l >= prog || switchedOff[l]) continue;
            uint32_t phys[4] = {l, l, l, l};
            mgr->BlockNumTranslate(l, phys);
            for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) {
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                uint8_t* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
                mgr->PageDataGet(l, p, mode, bufs, w);
                for (int d = 0; d < 4; ++d) {
                    const bool written = (mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? bufs[0] : bufs[d]) != nullptr;
                    if (written) seen[l][d] |= 2;
                    if (data[p] && !written) seen[l][d] |= 4;
                }
            }
            for (int d = 0; d < 4; ++d)
                if ((seen[l][d] & 2) && phys[d] < dt::kBlocks) dev[l][d] = phys[d];
        }
        for (const auto& spec : job.sockets) {
            const int d = DutOf(spec.socket);
            if (host.SocketStatusGet(spec.socket) != SKT_ENABLE) continue;
            Placement pl;
            pl.device_of.resize(img.blocks);
            for (uint32_t l = 0; l < img.blocks; ++l) pl.device_of[l] = dev[l][d];
            std::set<uint32_t> bad;
            for (uint32_t k = 0; mgr->m_bb_list[d] != nullptr && k < mgr->m_bb_listed[d] && k <= mgr->m_blk_bad_max; ++k)
                bad.insert(mgr->m_bb_list[d][k].block);
            std::set<uint32_t> used;
            for (uint32_t b : pl.device_of)
                if (b != Placement::kNotPlaced) used.insert(b);
            if (!used.empty())
                for (uint32_t b : bad)
                    if (b > *used.begin() && b < *used.rbegin() && !used.count(b)) pl.skipped.push_back(b);
            // What the scheme leaves out, and the image data it therefore never writes.
            std::vector<uint32_t> beyond, beyondData, leftOut, leftOutData, pagesData;
            for (uint32_t l = 0; l < img.blocks; ++l) {
                if (l >= prog) {
                    beyond.push_back(l);
                    if (hasData[l]) beyondData.push_back(l);
                } else if (pl.device_of[l] == Placement::kNotPlaced) {
                    leftOut.push_back(l);
                    if (hasData[l]) leftOutData.push_back(l);
                } else if (seen[l][d] & 4) {
                    pagesData.push_back(l);
                }
            }
            const std::string scheme = "scheme " + std::to_string(job.scheme);
            if (!beyond.empty())
                pl.left_out.push_back(scheme + " programs " + std::to_string(prog) + " blocks; image blocks " +
                                      RunsText(beyond) + " are beyond them");
            if (!leftOut.empty()) pl.left_out.push_back("image blocks " + RunsText(leftOut) + " are left out by " + scheme);
            if (!beyondData.empty())
                pl.unwritten.push_back(scheme + " programs " + std::to_string(prog) + " blocks; image blocks " +
                                       RunsText(beyondData) + " hold data");
            if (!leftOutData.empty())
                pl.unwritten.push_back(scheme + " leaves out image blocks " + RunsText(leftOutData) +
                                       " (outside its partitions or switched off); they hold data");
            if (!pagesData.empty())
                pl.unwritten.push_back(scheme + " does not write every page with data of image blocks " +
                                       RunsText(pagesData));
            all[spec.socket] = std::move(pl);
            badLists[spec.socket].assign(bad.begin(), bad.end());
        }
    });
    if (e) return;
    const std::map<uint32_t, SocketBlocks> schemePages = SchemePagesFind(img, host, *mgr, progBlocks);
    for (auto& [socket, pl] : all)
        for (const auto& [l, dev] : schemePages)
            if (dev[size_t(DutOf(socket))] != Placement::kNotPlaced) pl.scheme_pages[l] = dev[size_t(DutOf(socket))];
    out.placement = std::move(all);
    // The same findings on several sockets are one line naming them all.
    std::map<std::string, std::vector<uint32_t>> bySocket;
    for (const auto& [socket, pl] : out.placement)
        for (const auto& u : pl.unwritten) bySocket[u].push_back(uint32_t(socket));
    for (const auto& [text, socks] : bySocket)
        out.unwritten.push_back((socks.size() == 1 ? "socket " : "sockets ") + RunsText(socks) + ": " + text);
}

}  // namespace nandhost
