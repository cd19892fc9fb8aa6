// The MTD-style bad-block table: page buffers, page building and the power-up read-back.
#include "schemes/partition_tables/MtdBbt.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "bbm/PartitionMap.h"

namespace mtd_bbt {

void WordsToBytes(const uint16_t* words, uint32_t count, uint32_t wordBytes, uint8_t* dst)
{
    if (wordBytes == 2) {
        for (uint32_t k = 0; k < count; ++k) {
            dst[2 * size_t(k)] = uint8_t(words[k] >> 8);
            dst[2 * size_t(k) + 1] = uint8_t(words[k]);
        }
        return;
    }
    for (uint32_t k = 0; k < count; ++k) dst[k] = uint8_t(words[k]);
}

}  // namespace mtd_bbt

namespace {
constexpr const char* kFile = "MtdBbt";
constexpr uint32_t kReadOp = 6;  // operation code of failures found at power-up
constexpr uint32_t kMixedAddress = 0x4242;
}  // namespace

void MtdBbt::BbtAlloc(const char* file, bool readBack)
{
    const BadBlockMgr& m = BbtMgr();
    const mtd_bbt::Header& h = BbtFormat().header;
    if (uint64_t(h.offset) + 4 + h.tail_len > m.m_page_sz_bytes)
        ExcErrorMsg(553, __LINE__, file, "Bad block table header does not fit the page");
    FlashProgAPI* api = m.m_prog_api;
    auto take = [&](uint32_t bytes) {
        void* p = api->HostBufAlloc(bytes == 0 ? 1 : bytes);
        if (p == nullptr) ExcErrorMsg(553, __LINE__, file, BbtFormat().alloc_text);
        return static_cast<uint8_t*>(p);
    };
    for (auto& p : m_bbt_page)
        if (p == nullptr) {
            p = take(m.m_page_sz_bytes);
            std::memset(p, 0xFF, m.m_page_sz_bytes);
        }
    if (readBack && m_bbt_bad_info == nullptr) {
        m_bbt_bad_info = take(m.m_dev_blocks);
        std::memset(m_bbt_bad_info, 0, m.m_dev_blocks);
    }
}

void MtdBbt::BbtFree()
{
    FlashProgAPI* api = BbtMgr().m_prog_api;
    for (auto& p : m_bbt_page) {
        if (p != nullptr && api != nullptr) api->HostBufFree(p);
        p = nullptr;
    }
    if (m_bbt_bad_info != nullptr && api != nullptr) api->HostBufFree(m_bbt_bad_info);
    m_bbt_bad_info = nullptr;
}

int MtdBbt::BbtInitialHandle()
{
    m_bbt_found_index = -1;
    // A new device set starts without tables: a fresh device beside a reprogrammed one must not
    // inherit the found block of the set before.
    for (auto& b : m_bbt_found_block) b = 0;
    if (m_bbt_bad_info != nullptr) std::memset(m_bbt_bad_info, 0, BbtMgr().m_dev_blocks);
    return 1;
}

int MtdBbt::BbtQueryPage(int index, int& block, int& page) const
{
    const uint32_t n = BbtFormat().search_pages;
    const uint32_t dev = BbtMgr().m_dev_blocks;
    if (index < 0 || uint32_t(index) >= n || n > dev) return 0;
    block = int(BbtFormat().search_descending ? dev - 1 - uint32_t(index) : dev - n + uint32_t(index));
    page = int(BbtFormat().search_page);
    return 1;
}

bool MtdBbt::SignedPage(const uint8_t* page, uint32_t s) const
{
    const mtd_bbt::Header& h = BbtFormat().header;
    const uint8_t* at = page + h.offset;
    const uint32_t checked = h.tail_checked < h.tail_len ? h.tail_checked : h.tail_len;
    if (std::memcmp(at + 4, h.tail, checked) != 0) return false;
    if (std::memcmp(at, mtd_bbt::kSigMain, 4) == 0) return true;
    if (std::memcmp(at, mtd_bbt::kSigMirror, 4) != 0) return false;
    switch (BbtFormat().accept) {
        case mtd_bbt::Accept::MainOnly:
            return false;
        case mtd_bbt::Accept::Either:
            return true;
        case mtd_bbt::Accept::MirrorWhileNone:
            return m_bbt_found_block[s] == 0;
    }
    return false;
}

void MtdBbt::OwnBlock(uint32_t s, uint32_t block, int index, uint32_t sectorOffset, uint32_t debugLevel,
                      mtd_bbt::Events* events)
{
    const mtd_bbt::OwnAction action = BbtFormat().own.at_debug[debugLevel < 2 ? debugLevel : 2];
    if (events != nullptr) events->OwnBlockFound(s, block, index, sectorOffset, action);
    if (action == mtd_bbt::OwnAction::None) return;
    const uint32_t target = BbtFormat().own.own_block ? block : BbtMgr().m_dev_blocks - 1;
    const bool on = action == mtd_bbt::OwnAction::Enable;
    FlashProgAPI* api = BbtMgr().m_prog_api;
    api->SectorEnableSet(0, target, on);
    api->SectorEnableSet(1, target, on);
    api->SectorEnableApply();
}

int MtdBbt::BbtAnalyze(int index, uint16_t** data, uint32_t debugLevel, mtd_bbt::Events* events)
{
    int b = 0, p = 0;
    if (BbtQueryPage(index, b, p) == 0) return 0;
    const BadBlockMgr& m = BbtMgr();
    const uint32_t block = uint32_t(b);
    const uint32_t dev = m.m_dev_blocks;
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;
        uint8_t* page = m_bbt_page[s];
        if (data == nullptr || data[s] == nullptr || page == nullptr) continue;
        mtd_bbt::WordsToBytes(data[s], m.m_page_words, m.m_dev_word_size, page);
        BbtMgr().BBMgr_SwapEndian(page, 0, nullptr, 0);
        if (events != nullptr) events->PageCopied(s, block, index, page);
        if (!SignedPage(page, s)) continue;
        if (events != nullptr) events->Accepted(s, block, index);
        const mtd_bbt::Placement& pl = BbtFormat().place;
        for (uint32_t t = 0; t < m.m_mainarea_sz_bytes && uint64_t(t) * 4 < dev; ++t) {
            const uint32_t at = mtd_bbt::PageByte(pl, t);
            if (at == mtd_bbt::kNoPlace || at >= m.m_page_sz_bytes) break;
            const uint8_t v = page[at];
            if (v == 0xFF) continue;
            for (uint32_t k = 0; k < 4 && 4 * t + k < dev; ++k) {
                if (!mtd_bbt::CodeBad(v, k)) continue;
                const uint32_t bad = 4 * t + k;
                if (bad == block)
                    OwnBlock(s, block, index, at - pl.first - t, debugLevel, events);
                else
                    m_bbt_bad_info[bad] = uint8_t(m_bbt_bad_info[bad] | (1u << s));
            }
        }
        m_bbt_found_block[s] = block;
        m_bbt_found_index = index;
    }
    if (BbtFormat().stop_when_all_found) {
        bool all = true;
        for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s)
            if ((active & (1u << s)) != 0 && m_bbt_found_block[s] == 0) all = false;
        if (all) return 0;
    }
    return 1;
}

bool MtdBbt::BbtBadBlockInfo(uint8_t* info)
{
    if (info == nullptr || m_bbt_found_index == -1 || m_bbt_bad_info == nullptr) return false;
    const uint16_t active = ActiveDUTMaskGet();
    FlashProgAPI* api = BbtMgr().m_prog_api;
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || m_bbt_found_block[s] != 0) continue;
        char line[100];
        std::snprintf(line, sizeof line, BbtFormat().mixed_text, unsigned(m_bbt_found_index));
        api->Post2EvtLog(line);
        api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), kMixedAddress, 1);
    }
    std::memcpy(info, m_bbt_bad_info, BbtMgr().m_dev_blocks);
    return true;
}

void MtdBbt::BbtPageStart(uint8_t* page, mtd_bbt::Copy copy) const
{
    const BadBlockMgr& m = BbtMgr();
    const mtd_bbt::Header& h = BbtFormat().header;
    std::memset(page, 0xFF, m.m_page_sz_bytes);
    if (uint64_t(h.offset) + 4 + h.tail_len > m.m_page_sz_bytes) return;  // refused at allocation
    std::memcpy(page + h.offset, mtd_bbt::Signature(copy), 4);
    std::memcpy(page + h.offset + 4, h.tail, h.tail_len);
}

void MtdBbt::BbtCodesClear(uint32_t s, uint8_t* page, AddedFn added, void* ctx) const
{
    const BadBlockMgr& m = BbtMgr();
    if (s >= BadBlockMgr::MAX_SOCKET_NUM || m.m_bb_list[s] == nullptr) return;
    const uint32_t listed = partition::ListedCount(m, s);
    for (uint32_t k = 0; k < listed; ++k) {
        const uint32_t b = m.m_bb_list[s][k].block;
        if (b >= m.m_dev_blocks) continue;
        const uint32_t at = BbtBytePos(b);
        if (at == mtd_bbt::kNoPlace || at >= m.m_page_sz_bytes) continue;
        page[at] = uint8_t(page[at] & mtd_bbt::kBlockMask[b & 3]);
        if (added != nullptr) added(ctx, b, at, page[at]);
    }
}

void MtdBbt::BbtSectorPageBuild(uint32_t s, uint8_t* page, mtd_bbt::Copy copy, const mtd_bbt::SectorCoding& how,
                                mtd_bbt::PageLines* lines, const char* file)
{
    using mtd_bbt::kCodeAt;
    using mtd_bbt::kSectorBytes;
    BadBlockMgr& m = BbtMgr();
    BbtPageStart(page, copy);
    if (how.empty_code != nullptr && m.m_page_sz_bytes >= kSectorBytes) {
        // Known answer of the code: sector 0 of a table without bad blocks.
        uint8_t code[9];
        how.code(page, code);
        if (lines != nullptr) lines->SelfTestCode(code);
        const uint8_t* want = how.empty_code[copy == mtd_bbt::Copy::Main ? 0 : 1];
        for (uint32_t k = 0; k < 9; ++k) {
            if (code[k] == want[k]) continue;
            if (lines != nullptr) lines->SelfTestFailed(k, want[k], code[k]);
            ExcErrorMsg(552, __LINE__, file, "Bbt0 Signature has wrong ECC value.");
        }
    }
    struct Ctx {
        mtd_bbt::PageLines* lines;
    } ctx{lines};
    BbtCodesClear(
        s, page,
        [](void* c, uint32_t b, uint32_t at, uint8_t value) {
            auto* x = static_cast<Ctx*>(c);
            if (x->lines != nullptr) x->lines->Added(b, at, value);
        },
        &ctx);
    if (m.m_dev_word_size == 2) {
        if (how.swap == mtd_bbt::Swap16::Page) {
            m.BBMgr_SwapEndian(page, 0, nullptr, 0);  // the device gets the table in byte order
        } else {
            const mtd_bbt::Header& h = BbtFormat().header;
            const uint64_t end = uint64_t(h.offset) + 4 + h.tail_len;
            for (uint64_t k = h.offset; k + 1 < end && k + 1 < m.m_page_sz_bytes; k += 2)
                std::swap(page[k], page[k + 1]);
        }
    }
    for (uint32_t k = 0; k < how.sectors && k < 4; ++k) {
        if (uint64_t(kSectorBytes) * (k + 1) > m.m_page_sz_bytes) break;
        uint8_t* sector = page + kSectorBytes * k;
        how.code(sector, sector + kCodeAt);
        if (lines != nullptr) lines->SectorCoded(k, sector + kCodeAt);
    }
}
