// The scriptable test scheme, registered like every scheme of the module.
#include "TestScheme.h"

#include <cstring>

#include "ose.h"

namespace nandtest {

namespace {
// Answers the engine's questions from the static cfg and falls back to the skip scheme where cfg
// has no entry. The notification overrides log to the static calls list and then run the base
// behaviour. Both statics are shared by all instances, so a test has to call Reset to drop what an
// earlier one left. Lists and pages passed out as raw pointers live in members of the instance.
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Engine test scheme",
                                                         .BBUniqueID = int(kTestSchemeId),
                                                         .BBFileName = "TestScheme",
                                                         .fpBBSchemeCtr = &TestScheme::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace

void TestScheme::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    // A table entry replaces the translation for all four DUTs; the two sources are not mixed
    // within a block.
    auto it = cfg.table.find(block);
    if (it == cfg.table.end()) {
        BBMgr_Skip::BlockNumTranslate(block, phys);
        return;
    }
    for (int d = 0; d < 4; ++d) phys[d] = it->second[size_t(d)];
}

int TestScheme::GetPreProgBlock(uint32_t index, uint32_t* blocks)
{
    // Reached when preProgCountOverride exceeds the list: with an override of 3 and two entries,
    // index 2 yields device block 0 on each DUT and logical block 2.
    if (index >= cfg.preProg.size()) {
        for (int d = 0; d < 4; ++d) blocks[d] = 0;
        return int(index);  // a scheme fault: an entry the list does not have
    }
    for (int d = 0; d < 4; ++d) blocks[d] = cfg.preProg[index].blocks[size_t(d)];
    return int(cfg.preProg[index].logical);
}

int TestScheme::GetBlocksToMarkBad(int* count, uint32_t** list, uint8_t* markPage, int* markPages)
{
    for (int d = 0; d < 4; ++d) {
        // The caller gets pointers into these copies, so they hold until the cleanup call or the
        // next request, even if cfg changes meanwhile.
        m_markLists[d] = cfg.markBad[size_t(d)];
        count[d] = int(m_markLists[d].size());
        list[d] = m_markLists[d].empty() ? nullptr : m_markLists[d].data();
    }
    *markPages = cfg.markPages;
    // The scheme's mark page: a zeroed start and the factory mark position zeroed.
    if (markPage != nullptr) {
        std::memset(markPage, 0x00, 16);
        // The index equals the main area size, so this is the first spare byte; bytes not written
        // here keep the caller's content.
        markPage[m_mainarea_sz_bytes] = 0x00;
    }
    return cfg.markResult;
}

void TestScheme::CleanUpGetBlocksToMarkBad(int* count, uint32_t** list)
{
    for (int d = 0; d < 4; ++d) {
        count[d] = 0;
        list[d] = nullptr;
        // Ends the lists the caller's pointers referred to, which is why those are nulled as well.
        m_markLists[d].clear();
    }
}

void TestScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                             ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (!cfg.perDut) return;
    mode = DATA_MODE_PER_DUT;
    // Saved up front because the loop overwrites data[0] on its first pass, and later DUTs still
    // need the common page.
    const uint8_t* src = data[0];
    for (int d = 0; d < 4; ++d) {
        if (!(cfg.perDutMask & (1u << d))) {
            data[d] = nullptr;
            continue;
        }
        m_perDut[d].assign(src, src + m_page_sz_bytes);
        // Makes each DUT's page differ in byte 0 alone: a source byte 0xA0 becomes 0xB1, 0x82,
        // 0x93 and 0xE4 for d 0 to 3.
        m_perDut[d][0] = uint8_t(m_perDut[d][0] ^ (0x11 * (d + 1)));
        data[d] = m_perDut[d].data();
    }
}

void TestScheme::NewDevicesNotify()
{
    calls.push_back("new");
    BBMgr_Skip::NewDevicesNotify();
}

int TestScheme::ReportBadBlock(uint16_t dutMask, uint32_t block)
{
    // Block 7 with mask 4 is logged as "bad 7 4"; both numbers are decimal.
    calls.push_back("bad " + std::to_string(block) + " " + std::to_string(dutMask));
    return BBMgr_Skip::ReportBadBlock(dutMask, block);
}

int TestScheme::ReportBackBadBlock(uint8_t* info)
{
    calls.push_back("back");
    return BBMgr_Skip::ReportBackBadBlock(info);
}

void TestScheme::PostBadBlockInfo()
{
    calls.push_back("post");
    BBMgr_Skip::PostBadBlockInfo();
}

bool TestScheme::BadBlocksReadNotify()
{
    calls.push_back("read");
    // The base runs first, so its own work happens even when cfg forces the stop.
    const bool stop = BBMgr_Skip::BadBlocksReadNotify();
    return stop || cfg.badBlocksReadStop;
}

int TestScheme::BB_MarkQueryPage(int index, int, int& page, uint16_t* compData, uint16_t* compMask)
{
    page = index;
    for (uint32_t k = 0; k < m_page_words; ++k) {
        compData[k] = 0xFFFF;
        compMask[k] = k == m_mainarea_words ? 0xFF00 : 0xFFFF;  // only the first spare byte compared
    }
    return 0;
}

int TestScheme::BB_MarkAnalyzePageResult(int index, int block, uint16_t* result)
{
    if (cfg.analyze) return cfg.analyze(index, block, result);
    // Without a callback the low four bits of the first spare word are the verdict: 0xFFF5 gives
    // 5.
    return result[m_mainarea_words] & 0xF;
}

int TestScheme::BB_TableQueryPage(int index, int& block, int& page)
{
    // The index is used as is and must be below BB_TableGetNumPages().
    block = cfg.tablePages[size_t(index)].first;
    page = cfg.tablePages[size_t(index)].second;
    return 0;
}

int TestScheme::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    return cfg.tableAnalyze ? cfg.tableAnalyze(index, data) : 1;
}

bool TestScheme::BB_GetBadBlockInfo(uint8_t* info)
{
    if (!cfg.fillInfo) return false;
    // Writes just the listed offsets; the rest of the buffer stays as the caller left it.
    for (auto [b, m] : cfg.infoBytes) info[b] = m;
    return true;
}

}  // namespace nandtest
