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

// The engine's test pattern of a streamed pass's per-socket pages, and the run of it at either end
// that shows the scheme left the page alone.
constexpr uint8_t kStreamProbeFill = 0xDE;
constexpr size_t kStreamProbeRun = 8;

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

// Image pages as runs per block: "block 0 page 63, block 5 pages 0-3".
std::string PagesText(const std::vector<uint32_t>& rows)
{
    std::string t;
    for (size_t i = 0; i < rows.size();) {
        const uint32_t block = rows[i] / dt::kPagesPerBlock;
        std::vector<uint32_t> pages;
        for (; i < rows.size() && rows[i] / dt::kPagesPerBlock == block; ++i) pages.push_back(rows[i] % dt::kPagesPerBlock);
        t += (t.empty() ? "" : ", ") + std::string("block ") + std::to_string(block) + (pages.size() == 1 ? " page " : " pages ") +
             RunsText(pages);
    }
    return t;
}

// Each socket's placement of the image blocks as the scheme maps them after power-up: the
// blocks it programs, the sectors it leaves on, its translation, and the pages it hands over.
// An image page counts as written where the scheme hands out its bytes: the page itself, or a
// copy of its main area (a scheme that adds its spare-area codes), at its own place or one page
// off (a scheme that moves every page); a page of the scheme's own in place of one with data
// replaces it.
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
        const uint32_t rows = img.blocks * dt::kPagesPerBlock;
        const uint8_t* base = img.bytes.data();
        const uint8_t* baseEnd = base + size_t(rows) * kPageBytes;
        const size_t mainBytes = std::min<size_t>(mgr->m_mainarea_sz_bytes, kPageBytes);
        std::vector<std::array<uint32_t, 4>> dev(img.blocks), phys(img.blocks);
        std::vector<uint8_t> written(img.blocks);  // per block: DUT bits with a page written
        std::vector<uint8_t> slotWritten(rows);    // per image page: DUT bits that write a page at its place
        std::vector<uint8_t> served(rows);         // per image page: DUT bits that write its bytes
        std::vector<uint8_t> replaced(rows);       // per image page: DUT bits with the scheme's own page there
        std::array<std::map<int64_t, uint32_t>, 4> shifts;  // per DUT: page offset -> pages moved by it
        std::vector<bool> hasData(img.blocks), switchedOff(img.blocks), pageData(rows);
        // Per image block and socket, bit p: page p is written, with data of the socket's own.
        std::vector<std::array<uint64_t, 4>> writtenPages(img.blocks), ownData(img.blocks);
        // A streamed program takes each page from the stream: the scheme must hand the engine the
        // image's own page, or write its per-socket pages into the engine's window. The first page
        // where it does neither stops a streaming job before its first operation.
        const bool streaming = job.fpga == "streaming";
        auto streamCheck = [&](uint32_t l, uint32_t p, BadBlockMgr::DATA_MODE_E mode, uint8_t* const* bufs) {
            if (!streaming || out.stream_unserved) return;
            const uint32_t r = l * dt::kPagesPerBlock + p;
            const std::string at = "image block " + std::to_string(l) + " page " + std::to_string(p);
            if (mgr->NumWordsProgPerPageGet(l, p) != kPageBytes) {
                out.stream_unserved = at + ": the scheme programs part of the page only";
            } else if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
                if (bufs[0] != base + size_t(r) * kPageBytes)
                    out.stream_unserved = at + ": the scheme hands the engine a page that is not the image's own";
            } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                // As the engine asks in a streamed pass: a window of one page filled with a pattern.
                std::vector<uint8_t> pseudo(kPageBytes, kStreamProbeFill);
                ImagePageInfo probe{};
                probe.beg_data_p = pseudo.data();
                probe.end_data_p = pseudo.data() + (kPageBytes - 1);
                probe.OffsetSet(uint64_t(r) * kPageBytes);
                probe.sector_num = l;
                probe.num_sectors = 1;
                probe.flag_b = 1;
                probe.flag_c = 1;
                probe.flag_d = 1;
                probe.kind = 1;
                BadBlockMgr::DATA_MODE_E probeMode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                uint8_t* probeBufs[4] = {nullptr, nullptr, nullptr, nullptr};
                mgr->PageDataGet(l, p, probeMode, probeBufs, probe);
                auto left = [&](const uint8_t* b) {
                    return std::all_of(b, b + kStreamProbeRun, [](uint8_t v) { return v == kStreamProbeFill; });
                };
                if (left(pseudo.data()) || left(pseudo.data() + kPageBytes - kStreamProbeRun))
                    out.stream_unserved = at + ": the scheme hands the engine pages of its own for each socket, "
                                               "which the stream cannot take";
            }
        };
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* pg = base + size_t(r) * kPageBytes;
            pageData[r] = std::any_of(pg, pg + kPageBytes, [](uint8_t b) { return b != 0xFF; });
            if (pageData[r]) hasData[r / dt::kPagesPerBlock] = true;
        }
        // Which image page the bytes b handed out for row r are (-1: the scheme's own page).
        auto pageOf = [&](const uint8_t* b, uint32_t r) -> int64_t {
            if (b >= base && b < baseEnd) return int64_t((b - base) / kPageBytes);
            for (int64_t k : {int64_t(r), int64_t(r) + 1, int64_t(r) - 1})
                if (k >= 0 && k < int64_t(rows) && std::equal(b, b + mainBytes, base + size_t(k) * kPageBytes))
                    return k;
            return -1;
        };
        for (uint32_t l = 0; l < img.blocks; ++l) {
            dev[l].fill(Placement::kNotPlaced);
            phys[l].fill(Placement::kNotPlaced);
            switchedOff[l] = l < prog && !host.SectorEnableGet(1, l);
            if (switchedOff[l]) {
                // Where the scheme would put it: outside every partition, or a block it just leaves out.
                uint32_t ph[4] = {l, l, l, l};
                if (host.Call([&] { mgr->BlockNumTranslate(l, ph); })) std::fill(ph, ph + 4, Placement::kNotPlaced);
                std::copy(ph, ph + 4, phys[l].begin());
            }
            if (l >= prog || switchedOff[l]) continue;
            uint32_t ph[4] = {l, l, l, l};
            mgr->BlockNumTranslate(l, ph);
            std::copy(ph, ph + 4, phys[l].begin());
            for (uint32_t p = 0; p < dt::kPagesPerBlock; ++p) {
                const uint32_t r = l * dt::kPagesPerBlock + p;
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
                uint8_t* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
                mgr->PageDataGet(l, p, mode, bufs, w);
                streamCheck(l, p, mode, bufs);
                const uint8_t* last = nullptr;
                int64_t lastPage = -1;
                for (int d = 0; d < 4; ++d) {
                    const uint8_t* b = mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? bufs[0] : bufs[d];
                    if (b == nullptr) continue;
                    writtenPages[l][d] |= uint64_t(1) << p;
                    if (mode == BadBlockMgr::DATA_MODE_PER_DUT) ownData[l][d] |= uint64_t(1) << p;
                    written[l] = uint8_t(written[l] | (1u << d));
                    slotWritten[r] = uint8_t(slotWritten[r] | (1u << d));
                    if (b != last) lastPage = pageOf(b, r);
                    last = b;
                    if (lastPage < 0) {
                        if (pageData[r]) replaced[r] = uint8_t(replaced[r] | (1u << d));
                        continue;
                    }
                    served[size_t(lastPage)] = uint8_t(served[size_t(lastPage)] | (1u << d));
                    if (lastPage != int64_t(r) && pageData[size_t(lastPage)]) ++shifts[size_t(d)][int64_t(r) - lastPage];
                }
            }
            for (int d = 0; d < 4; ++d)
                if ((written[l] & (1u << d)) && ph[d] < dt::kBlocks) dev[l][d] = ph[d];
        }
        const std::string scheme = "scheme " + std::to_string(job.scheme);
        std::vector<const SocketSpec*> specs;
        for (const auto& spec : job.sockets) specs.push_back(&spec);
        std::sort(specs.begin(), specs.end(), [](const SocketSpec* a, const SocketSpec* b) { return a->socket < b->socket; });
        for (const SocketSpec* specp : specs) {
            const SocketSpec& spec = *specp;
            const int d = DutOf(spec.socket);
            const uint8_t bit = uint8_t(1u << d);
            if (host.SocketStatusGet(spec.socket) != SKT_ENABLE) continue;
            Placement pl;
            pl.device_of.resize(img.blocks);
            for (uint32_t l = 0; l < img.blocks; ++l) pl.device_of[l] = dev[l][d];
            for (uint32_t l = 0; l < img.blocks; ++l) pl.pages_written.push_back(writtenPages[l][d]);
            for (uint32_t l = 0; l < img.blocks; ++l) pl.pages_per_socket.push_back(ownData[l][d]);
            std::set<uint32_t> bad;
            for (uint32_t k = 0; mgr->m_bb_list[d] != nullptr && k < mgr->m_bb_listed[d] && k <= mgr->m_blk_bad_max; ++k)
                bad.insert(mgr->m_bb_list[d][k].block);
            std::set<uint32_t> used;
            for (uint32_t b : pl.device_of)
                if (b != Placement::kNotPlaced) used.insert(b);
            // Skipped: the bad blocks among the device blocks the image spans, and every block
            // passed over between two image blocks where the scheme passed a bad block.
            std::set<uint32_t> skipped;
            if (!used.empty())
                for (uint32_t b : bad)
                    if (b > *used.begin() && b < *used.rbegin() && !used.count(b)) skipped.insert(b);
            uint32_t a = Placement::kNotPlaced;  // the device block of the last image block placed
            for (uint32_t l = 0; l < img.blocks; ++l) {
                const uint32_t b = pl.device_of[l];
                if (b == Placement::kNotPlaced) continue;
                const uint32_t prev = a;
                a = b;
                if (prev == Placement::kNotPlaced || b <= prev + 1) continue;
                // A block passed over is bad, or a good one beside a bad one (blocks used in pairs).
                bool passed = bad.lower_bound(prev + 1) != bad.lower_bound(b);
                for (uint32_t x = prev + 1; passed && x < b; ++x)
                    passed = bad.count(x) || bad.count(x - 1) || bad.count(x + 1);
                for (uint32_t x = prev + 1; passed && x < b; ++x)
                    if (!used.count(x)) skipped.insert(x);
            }
            pl.skipped.assign(skipped.begin(), skipped.end());
            // What the scheme leaves out and why, and the image data it therefore never writes.
            struct Reason {
                std::string why;
                std::string lead;  // before the blocks named in others
                std::vector<uint32_t> blocks, data;
                std::set<uint32_t> others;  // the image blocks in their device blocks, or the bad blocks beside them
            };
            std::vector<Reason> reasons = {{"switched off", "", {}, {}, {}},
                                           {"outside its partitions, switched off", "", {}, {}, {}},
                                           {"outside its partitions", "", {}, {}, {}},
                                           {"their device blocks are bad on this socket", "", {}, {}, {}},
                                           {"their device blocks hold image blocks", " ", {}, {}, {}},
                                           {"it writes none of their pages", ", next to bad block ", {}, {}, {}}};
            std::map<uint32_t, uint32_t> logicalAt;  // device block -> the image block there
            for (uint32_t l = 0; l < img.blocks; ++l)
                if (pl.device_of[l] != Placement::kNotPlaced) logicalAt.emplace(pl.device_of[l], l);
            std::vector<uint32_t> beyond, beyondData, pagesData, replacedRows;
            for (uint32_t l = 0; l < img.blocks; ++l) {
                if (l >= prog) {
                    beyond.push_back(l);
                    if (hasData[l]) beyondData.push_back(l);
                    continue;
                }
                if (pl.device_of[l] == Placement::kNotPlaced) {
                    const uint32_t ph = phys[l][d];
                    const size_t k = switchedOff[l] ? (ph >= dt::kBlocks ? 1 : 0)
                                     : ph >= dt::kBlocks ? 2 : bad.count(ph) ? 3 : logicalAt.count(ph) ? 4 : 5;
                    reasons[k].blocks.push_back(l);
                    if (k == 4) reasons[k].others.insert(logicalAt[ph]);
                    // A good block left out beside a bad one (blocks used in pairs).
                    if (k == 5 && bad.count(ph + 1)) reasons[k].others.insert(ph + 1);
                    if (k == 5 && ph > 0 && bad.count(ph - 1)) reasons[k].others.insert(ph - 1);
                    if (hasData[l]) reasons[k].data.push_back(l);
                    continue;
                }
                bool missing = false;
                for (uint32_t r = l * dt::kPagesPerBlock; r < (l + 1) * dt::kPagesPerBlock; ++r) {
                    if (replaced[r] & bit) replacedRows.push_back(r);
                    else if (pageData[r] && !(slotWritten[r] & bit) && !(served[r] & bit)) missing = true;
                }
                if (missing) pagesData.push_back(l);
            }
            if (!beyond.empty())
                pl.left_out.push_back(scheme + " programs " + std::to_string(prog) + " blocks; image blocks " +
                                      RunsText(beyond) + " are beyond them");
            for (Reason& r : reasons) {
                if (!r.others.empty()) r.why += r.lead + RunsText({r.others.begin(), r.others.end()});
                if (!r.blocks.empty())
                    pl.left_out.push_back("image blocks " + RunsText(r.blocks) + " are left out by " + scheme + " (" + r.why + ")");
                if (!r.data.empty())
                    pl.unwritten.push_back(scheme + " leaves out image blocks " + RunsText(r.data) + " (" + r.why +
                                           "); they hold data");
            }
            if (!beyondData.empty())
                pl.unwritten.push_back(scheme + " programs " + std::to_string(prog) + " blocks; image blocks " +
                                       RunsText(beyondData) + " hold data");
            if (!pagesData.empty())
                pl.unwritten.push_back(scheme + " does not write every page with data of image blocks " +
                                       RunsText(pagesData));
            for (const auto& [by, count] : shifts[size_t(d)])
                pl.left_out.push_back("pages shifted: " + std::to_string(count) + " image pages go " +
                                      std::to_string(by < 0 ? -by : by) + (by == 1 || by == -1 ? " page " : " pages ") +
                                      (by < 0 ? "down" : "up") + " (image page n -> device page n " + (by < 0 ? "- " : "+ ") +
                                      std::to_string(by < 0 ? -by : by) + ")");
            if (!replacedRows.empty())
                pl.replaced.push_back(scheme + " writes pages of its own over image pages with data: " + PagesText(replacedRows));
            all[spec.socket] = std::move(pl);
            badLists[spec.socket].assign(bad.begin(), bad.end());
            // Bad blocks the job declares that the scheme's check after the scan never found.
            std::vector<uint32_t> unseen;
            for (uint32_t b : spec.bad_blocks)
                if (!bad.count(b)) unseen.push_back(b);
            std::sort(unseen.begin(), unseen.end());
            if (!unseen.empty())
                out.warnings.push_back("socket " + std::to_string(spec.socket) + ": " + scheme +
                                       " did not find the declared bad blocks " + RunsText(unseen) +
                                       (spec.bad_block_zeros ? std::string(" (the scheme reads its bad blocks elsewhere)")
                                                             : " (its bad-block check does not read 00h in spare byte 0 of "
                                                               "pages 0 and 1 as a mark; bad_block_style: zeros makes the "
                                                               "blocks read 00h throughout)") +
                                       "; the job may fail on them");
        }
    });
    if (e) return;
    const std::map<uint32_t, SocketBlocks> schemePages = SchemePagesFind(img, host, *mgr, progBlocks);
    for (auto& [socket, pl] : all)
        for (const auto& [l, dev] : schemePages)
            if (dev[size_t(DutOf(socket))] != Placement::kNotPlaced) pl.scheme_pages[l] = dev[size_t(DutOf(socket))];
    out.placement = std::move(all);
    // The same findings on several sockets are one line naming them all.
    // In the order of the sockets they name.
    std::map<std::string, std::vector<uint32_t>> bySocket;
    std::vector<std::string> order;
    for (const auto& [socket, pl] : out.placement)
        for (const auto& u : pl.unwritten) {
            if (bySocket[u].empty()) order.push_back(u);
            bySocket[u].push_back(uint32_t(socket));
        }
    for (const auto& text : order) {
        const auto& socks = bySocket[text];
        out.unwritten.push_back((socks.size() == 1 ? "socket " : "sockets ") + RunsText(socks) + ": " + text);
    }
    // Pages the scheme writes over image data by design: a warning, once per finding.
    std::map<std::string, std::vector<uint32_t>> replacedBy;
    for (const auto& [socket, pl] : out.placement)
        for (const auto& r : pl.replaced) replacedBy[r].push_back(uint32_t(socket));
    for (const auto& [text, socks] : replacedBy)
        out.warnings.push_back((socks.size() == 1 ? "socket " : "sockets ") + RunsText(socks) + ": " + text);
}

}  // namespace nandhost
