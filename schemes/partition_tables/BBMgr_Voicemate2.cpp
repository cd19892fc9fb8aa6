// Scheme "Voicemate2" (ID 51): fixed stretches, seven two-block regions and a three-block region
// from block 65, block 192 for image blocks 82-192, three dynamic groups below the last 330 blocks,
// the management block in page 0 of image blocks 0 and 65, and the address tables of image block
// 79 and of the groups patched per socket.
#include "ose.h"
#include "schemes/partition_tables/Voicemate2Scheme.h"

namespace {
using namespace voicemate2;
constexpr const char* kFile = "BBMgr_Voicemate2";

constexpr Stretch kStretches[] = {
    {At(0), At(0), Rule_E::SKIP},
    {At(1), At(64), Rule_E::SKIP_CAPPED},
    {At(65), At(81), Rule_E::REGIONS},
    {At(82), At(192), Rule_E::FIXED},
    {At(193), At(448), Rule_E::SKIP_CAPPED},
    {At(449), At(512), Rule_E::SKIP_CAPPED},
    {At(513), {Anchor_E::GROUPS, -1}, Rule_E::SKIP_CAPPED},
    {{Anchor_E::GROUPS, 0}, {Anchor_E::GROUPS_END, -1}, Rule_E::GROUPS},
    {{Anchor_E::GROUPS_END, 0}, {Anchor_E::DEVICE_END, -1}, Rule_E::SKIP_CAPPED},
};
constexpr uint8_t kRegions[] = {2, 2, 2, 2, 2, 2, 2, 3};  // R_0 to R_6, T

// clang-format off
constexpr EntryRule kEntries[] = {
    Fixed(1, At(65)), Fixed(19, At(193)), Fixed(21, At(449)), Fixed(23, At(513)),
    Fixed(24, {Anchor_E::DEVICE_END, -330}), Fixed(25, {Anchor_E::DEVICE_END, 0}),
    Search(0, 1), Search(20, 193), Search(22, 449),
    Region(2, 0, 0), Region(3, 0, 2), Region(4, 1, 0), Region(5, 1, 2), Region(6, 2, 0),
    Region(7, 2, 2), Region(8, 3, 0), Region(9, 3, 2), Region(10, 4, 0), Region(11, 4, 2),
    Region(12, 5, 0), Region(13, 5, 2), Region(14, 6, 0), Region(15, 6, 2),
    Region(16, 7, 0), Region(17, 7, 3), Region(18, 7, 3),
};
// clang-format on
// Image block 79's addresses all point at T + 2; their ECC words are in block 80.
constexpr AddressTable kTables[] = {{79, 7, 2, 90}};

constexpr Layout kLayout = {.file = kFile,
                            .stretches = kStretches,
                            .regions_first = 65,
                            .region_sizes = kRegions,
                            .regions_limit = 192,
                            .entries = kEntries,
                            .tables = kTables,
                            .groups = 3,
                            .groups_tail = 330,
                            .groups_min = 513,
                            .groups_text = "Not supported NAND GEOMETRY ",
                            .group_slot = 0,
                            .tables_first = false};

class BBMgr_Voicemate2 : public Voicemate2Scheme {
public:
    explicit BBMgr_Voicemate2(const BB_SCHEME_PARAMS& p) : Voicemate2Scheme(p, kLayout) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Voicemate2>(params);
    }
    ~BBMgr_Voicemate2() override { dbgprintf("BBMgr_Voicemate2: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Voicemate2",
                                                         .BBUniqueID = 51,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Voicemate2::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
}  // namespace
