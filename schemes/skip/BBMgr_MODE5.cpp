// Scheme "Techsonic Mode5 style" (ID 72): linear skip shifted up by one block, device block 0 holding the
// per-socket "NAND002GMODE5" bad-block list page in every page.
#include "schemes/skip/ModeListPageSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_MODE5";

constexpr ModeListFormat kFormat = {.header = "NAND002GMODE5",
                                    .count_bytes = 2,
                                    .list_from = 20,
                                    .switch_on_list = true,
                                    .file = kFile,
                                    .dtor_text = "BBMgr_MODE5: dtor\n"};

class BBMgr_MODE5 : public ModeListPageSkip {
public:
    BBMgr_MODE5(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                uint32_t devAvailBytes, uint32_t markOffset)
        : ModeListPageSkip(kFormat, devBlocks, imgBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api,
                           widthBits, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes,
                           markOffset)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MODE5>(params); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Techsonic Mode5 style",
                                                         .BBUniqueID = 72,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MODE5::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
