// Scheme "Voicemate2" (ID 65), the language-count revision: a one-block region at 65, seven
// two-block and two four-block regions after it, block 128 for image blocks 88-128, and
// "Voicemate2 - language cnt" (4 or 5) dynamic groups at the device end; the address tables of
// image blocks 80 and 84 and of the groups patched per socket.
#include "ose.h"
#include "schemes/partition_tables/Voicemate2Scheme.h"

namespace {
using namespace voicemate2;
constexpr const char* kFile = "BBMgr_Voicemate2_1_27";

constexpr Stretch kStretches[] = {
    {At(0), At(0), Rule_E::SKIP},
    {At(1), At(64), Rule_E::SKIP_CAPPED},
    {At(65), At(87), Rule_E::REGIONS},
    {At(88), At(128), Rule_E::FIXED},
    {At(129), At(384), Rule_E::SKIP_CAPPED},
    {At(385), At(448), Rule_E::SKIP_CAPPED},
    {At(449), {Anchor_E::GROUPS, -1}, Rule_E::SKIP_CAPPED},
    {{Anchor_E::GROUPS, 0}, {Anchor_E::DEVICE_END, -1}, Rule_E::GROUPS},
};
constexpr uint8_t kRegions[] = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4};  // R, Q_0 to Q_6, U, V

// clang-format off
constexpr EntryRule kEntries[] = {
    Fixed(1, At(65)), Fixed(22, At(129)), Fixed(24, At(385)), Fixed(26, At(449)),
    Search(0, 1), Search(23, 129), Search(25, 385),
    Region(2, 0, 0), Region(3, 1, 0), Region(4, 1, 2), Region(5, 2, 0), Region(6, 2, 2),
    Region(7, 3, 0), Region(8, 3, 2), Region(9, 4, 0), Region(10, 4, 2), Region(11, 5, 0),
    Region(12, 5, 2), Region(13, 6, 0), Region(14, 6, 2), Region(15, 7, 0), Region(16, 7, 2),
    Region(17, 8, 0), Region(18, 8, 4), Region(19, 9, 0), Region(20, 9, 4), Region(21, 9, 4),
};
// clang-format on
// Image block 80's addresses point at U + 2 (ECC words in block 81), block 84's at V + 2 (in 85).
constexpr AddressTable kTables[] = {{80, 8, 2, 0}, {84, 9, 2, 10}};

constexpr Layout kLayout = {.file = kFile,
                            .stretches = kStretches,
                            .regions_first = 65,
                            .region_sizes = kRegions,
                            .regions_limit = 128,
                            .entries = kEntries,
                            .tables = kTables,
                            .groups = 0,
                            .groups_tail = 0,
                            .groups_min = 449,
                            .groups_text = "Parameter out of range: Voicemate2 - language cnt ",
                            .group_slot = 20,
                            .tables_first = true};

class BBMgr_Voicemate2_1 : public Voicemate2Scheme {
public:
    explicit BBMgr_Voicemate2_1(const BB_SCHEME_PARAMS& p) : Voicemate2Scheme(p, kLayout) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Voicemate2_1>(params);
    }
    ~BBMgr_Voicemate2_1() override { dbgprintf("BBMgr_Voicemate2_1: dtor\n"); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Voicemate2",
                                                         .BBUniqueID = 65,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Voicemate2_1::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Voicemate2 - language cnt",
     .Accepted = "4 or 5: the dynamic groups at the device's end; other values stop the job with 553"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 65, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
