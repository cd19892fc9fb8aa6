// Qualcomm Multiple Partition scheme (ID 26): partitions from job options, bad blocks skipped per
// socket inside each partition, block tables rebuilt after every scan, special mark descriptor.
#include "schemes/partition/BBMgr_QualcommMPF.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommMPF";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm Multiple Partition style",
                                                         .BBUniqueID = 26,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_QualcommMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 26, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr partition::KeySet kKeys = {
    .prefix = "QMP", .first_number = 1, .count = 16, .mandatory = true, .unit = partition::Unit::Blocks};
}  // namespace

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_QualcommMPF>(params);
}

void BBMgr_QualcommMPF::Initialize()
{
    BadBlockMgr::Initialize();
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        m_start_names[i] = partition::kQmpKeys[i].start;
        m_end_names[i] = partition::kQmpKeys[i].end;
        m_len_names[i] = partition::kQmpKeys[i].length;
    }
    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    partition::SwitchOffGaps(*this, PartLayout(), m_part_gap);
    TablesAlloc(kFile);

    const uint64_t mainBytes = uint64_t(m_dev_word_size) * m_page_size;
    if (mainBytes != 512 && mainBytes != 2048 && mainBytes != 4096 && mainBytes != 8192)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");

    DescriptorFromOptionsBuild(m_spare_words * m_dev_word_size, kFile);
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF()
{
    dbgprintf("BBMgr_QualcommMPF: dtor\n");
}

void BBMgr_QualcommMPF::MapBlocks()
{
    TablesBuild({}, kFile);
}
