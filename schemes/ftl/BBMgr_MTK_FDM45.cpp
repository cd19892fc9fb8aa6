// Scheme "MTK NAND FDM 4.5" (ID 157).
#include "schemes/ftl/BBMgr_MTK_FDM45.h"

#include "ose.h"

namespace {
// Registers scheme 157 and adapts MtkRegionScheme to it through a rule set and two job options.
// JobOptionsRead turns the options into the base class flags m_ecc2 and m_reserved_span, while
// MtkRules supplies the fixed differences.
constexpr const char* kFile = "BBMgr_MTK_FDM45";
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK NAND FDM 4.5",
                                                         .BBUniqueID = 157,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_FDM45::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// Here max_key names a real option, the RESB mark is enabled and count_bytes is 4. The object is
// returned by reference from MtkRules and so must have static storage.
constexpr MtkRegionScheme::Rules kRules = {.file = kFile,
                                           .flag_key = "MRFlag",
                                           .max_key = "Max blocks",
                                           .resb_mark = true,
                                           .count_bytes = 4,
                                           .trace = false};

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "MTK Partition %d MRFlag",
     .Accepted = "1: a mapping partition (with CodeFlag 1); 2: a reserved partition; other values neither",
     .Numbered = "1-16"},
    {.Name = "MTK Partition %d Max blocks",
     .Accepted = "code partition: the device blocks it reserves with \"Feature set\" bit 0 clear (0 none); "
                 "file-system partition: its logical blocks, at most 244 a region, with Start + these + "
                 "the regions at most the blocks programmed (else 553)",
     .Numbered = "1-16"},
    {.Name = "Version",
     .Accepted = "2: the generated pages take the ECC2 spare layout; other values the normal one"},
    {.Name = "Feature set",
     .Accepted = "bit 0 set: code partitions one after the other; bit 0 clear: partitions from 3 in "
                 "reserved spans and FOTA pages in partition 2; other bits unused"}};
// The shared partition notes are joined with the four notes above, so a new option of this scheme
// has to be added to kOwnOptions to be listed.
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kMtkPartitionNotes, kOwnOptions);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 157, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

BadBlockMgr* BBMgr_MTK_FDM45::Construct(BB_SCHEME_PARAMS* params)
{
    BBMgr_MTK_FDM45* p = PoolConstruct<BBMgr_MTK_FDM45>(params);
    dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    return p;
}

const MtkRegionScheme::Rules& BBMgr_MTK_FDM45::MtkRules() const
{
    return kRules;
}

void BBMgr_MTK_FDM45::JobOptionsRead()
{
    SFValueGetPrivate("Version", &m_version, __LINE__, kFile);
    SFValueGetPrivate("Feature set", &m_feature_set, __LINE__, kFile);
    // Just the value 2 selects the ECC2 layout; 0, 1 or 3 leave the normal one.
    m_ecc2 = m_version == 2;
    // The flag is the inverse of bit 0, and the other bits have no influence: values 0 and 2 give
    // reserved spans, 1 and 3 the linear layout.
    m_reserved_span = (m_feature_set & 1u) == 0;
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45()
{
    dbgprintf("BBMgr_MTK_FDM45: dtor\n");
}
