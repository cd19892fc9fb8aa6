// A scriptable bad-block scheme for the engine tests (ID kTestSchemeId): the Skip Bad Blocks
// scheme whose answers to the engine's questions a test sets through TestScheme::cfg, and which
// records the calls the engine makes after every factory scan.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"

namespace nandtest {

constexpr uint32_t kTestSchemeId = 900;

struct TestSchemeConfig {
    uint32_t markOffset = 0;                 // GetBadBlockMarkOffset
    int style = 0;                           // BB_QueryStyle
    std::vector<uint16_t> descriptor;        // special mark descriptor (empty: none)
    bool claimDescriptorWithoutOne = false;  // HasSpecialBBmark true, GetSpecialBBmark null
    // Per logical block: device block per DUT (overrides the skip translation).
    std::map<uint32_t, std::array<uint32_t, 4>> table;
    // Pre-programmed blocks: logical block and device block per DUT.
    struct PreProg {
        uint32_t logical;
        std::array<uint32_t, 4> blocks;
    };
    std::vector<PreProg> preProg;
    int preProgCountOverride = -1;  // GetNumBlocksPreProg answer when >= 0
    // Blocks to mark bad, per DUT; markPages pages each.
    std::array<std::vector<uint32_t>, 4> markBad;
    int markPages = 0;
    int markResult = 2;  // GetBlocksToMarkBad answer
    int fillZeros = 0;
    int eraseBeforeFill = 0;
    bool disturbBlankCheck = false;
    bool badBlocksReadStop = false;
    // Per-socket page data: when set, PageDataGet hands this DUT mask its own copy of the page
    // (mode 1); the DUTs outside the mask get none.
    bool perDut = false;
    uint8_t perDutMask = 0xF;
    // Page-check style: pages of each block and the judgement.
    int markCheckPages = 0;
    std::function<int(int index, int block, const uint16_t* result)> analyze;
    // Table style.
    std::vector<std::pair<int, int>> tablePages;  // block, page
    std::function<int(int index, uint16_t** data)> tableAnalyze;
    bool fillInfo = false;  // BB_GetBadBlockInfo answers true and copies infoBytes
    std::map<uint32_t, uint8_t> infoBytes;
    uint32_t errorBitsPerSector = 0xFFFFFFFFu;
    uint32_t errorBitsInBlock = 0xFFFFFFFFu;
};

class TestScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return PoolConstruct<TestScheme>(p); }

    static inline TestSchemeConfig cfg;
    static inline std::vector<std::string> calls;  // "new", "bad <block> <mask>", "back", "post", "read"
    static void Reset()
    {
        cfg = TestSchemeConfig{};
        calls.clear();
    }

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t GetBadBlockMarkOffset() override { return cfg.markOffset; }
    int BB_QueryStyle() override { return cfg.style; }
    bool HasSpecialBBmark() override { return !cfg.descriptor.empty() || cfg.claimDescriptorWithoutOne; }
    uint16_t* GetSpecialBBmark() override { return cfg.descriptor.empty() ? nullptr : cfg.descriptor.data(); }
    uint32_t GetNumBlocksPreProg() override
    {
        return cfg.preProgCountOverride >= 0 ? uint32_t(cfg.preProgCountOverride)
                                             : uint32_t(cfg.preProg.size());
    }
    int GetPreProgBlock(uint32_t index, uint32_t* blocks) override;
    int GetBlocksToMarkBad(int* count, uint32_t** list, uint8_t* markPage, int* markPages) override;
    void CleanUpGetBlocksToMarkBad(int* count, uint32_t** list) override;
    int FillBadBlocksWithZeros() override { return cfg.fillZeros; }
    int EraseBadBlockBeforeFillWithZeros() override { return cfg.eraseBeforeFill; }
    int BBMDisturbBlankCheck() override { return cfg.disturbBlankCheck ? 1 : 0; }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    int ReportBadBlock(uint16_t dutMask, uint32_t block) override;
    int ReportBackBadBlock(uint8_t* info) override;
    void PostBadBlockInfo() override;
    bool BadBlocksReadNotify() override;
    int BB_MarkGetNumPages(int) override { return cfg.markCheckPages; }
    int BB_MarkQueryPage(int index, int block, int& page, uint16_t* compData, uint16_t* compMask) override;
    int BB_MarkAnalyzePageResult(int index, int block, uint16_t* result) override;
    int BB_TableGetNumPages() override { return int(cfg.tablePages.size()); }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    uint32_t ErrorBitsAllowedPerSector(int) override { return cfg.errorBitsPerSector; }
    uint32_t TotallyErrorBitsAllowedInBlock(int) override { return cfg.errorBitsInBlock; }

private:
    std::vector<uint8_t> m_perDut[4];
    std::vector<uint32_t> m_markLists[4];
};

}  // namespace nandtest
