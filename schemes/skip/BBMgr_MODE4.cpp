// Scheme "Techsonic Mode4 style" (ID 53): linear skip shifted up by one block, device block 0 holding the
// per-socket "NAND128MMODE4" bad-block list page in every page.
#include "schemes/skip/ModeListPageSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_MODE4";

constexpr ModeListFormat kFormat = {.header = "NAND128MMODE4",
                                    .count_bytes = 1,
                                    .list_from = 19,
                                    .switch_on_list = false,
                                    .file = kFile,
                                    .dtor_text = "BBMgr_MODE4: dtor\n"};

class BBMgr_MODE4 : public ModeListPageSkip {
public:
    BBMgr_MODE4(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                uint32_t devAvailBytes, uint32_t markOffset)
        : ModeListPageSkip(kFormat, devBlocks, imgBlocks, pagesPerBlock, maxBad, mainWords, spareWords, api,
                           widthBits, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes,
                           markOffset)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MODE4>(params); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Techsonic Mode4 style",
                                                         .BBUniqueID = 53,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MODE4::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
