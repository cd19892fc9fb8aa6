// Visteon partition scheme (ID 265): 256 QMP partitions with logged pad blocks, partitions that
// never spill past their End, and one partition exempt from the reserve check.
#include "schemes/partition/BBMgr_Visteon.h"

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Visteon";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BBM_Visteon",
                                                         .BBUniqueID = 265,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Visteon::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {
    {.Name = "QMP Partition %d Start", .Accepted = partition::kStartNoteText, .Numbered = "1-256"},
    {.Name = "QMP Partition %d End", .Accepted = partition::kEndNoteText, .Numbered = "1-256"},
    {.Name = "QMP Partition %d Length", .Accepted = partition::kLengthNoteText, .Numbered = "1-256"},
    {.Name = "MTD1 Start block",
     .Absent = "-1 (every partition is held to its reserve)",
     .Accepted =
         "the Start of the partition that may run out of reserve without failing a socket (its last blocks "
         "are then left out there)",
     .HasDefault = true,
     .Default = 0xFFFFFFFFu}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kOwnNotes, partition::kMarkOptionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 265, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr partition::KeySet kKeys = {.prefix = "QMP",
                                     .first_number = 1,
                                     .count = BBMgr_Visteon::kMaxParts,
                                     .mandatory = true,
                                     .unit = partition::Unit::Blocks};
}  // namespace

BadBlockMgr* BBMgr_Visteon::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Visteon>(params);
}

void BBMgr_Visteon::Initialize()
{
    BadBlockMgr::Initialize();
    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    partition::SwitchOffGaps(*this, PartLayout(), m_dwPad);
    // The pad trace, from the last partition index down, as the pads were worked out.
    int lastUsed = -1;
    for (uint32_t i = 0; i < kMaxParts; ++i)
        if (IsPartitionUsed(i)) lastUsed = int(i);
    for (int n = int(kMaxParts) - 1; n >= 0; --n) {
        if (!IsPartitionUsed(uint32_t(n))) {
            if (lastUsed >= 0 && n - 1 == lastUsed) dbgprintf("m_dwPad[%d]=%x\n", n, unsigned(m_dwPad[n]));
        } else if (n == 0) {
            dbgprintf("PassCCCCC\n");
            dbgprintf("m_dwPad[%d]=%x\n", 0, unsigned(m_dwPad[0]));
        } else if (n < int(kMaxParts) - 1) {
            dbgprintf("PassCCCCC\n");
        }
    }
    TablesAlloc(kFile);

    const uint64_t mainBytes = uint64_t(m_dev_word_size) * m_page_size;
    if (mainBytes != 512 && mainBytes != 2048 && mainBytes != 4096 && mainBytes != 8192)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    DescriptorFromOptionsBuild(m_spare_words * m_dev_word_size, kFile);

    uint32_t v = 0;
    if (m_prog_api->SFValueGet("MTD1 Start block", &v)) {
        m_MTD1_StartBLK = v;
        dbgprintf("m_MTD1_StartBLK=%x\n", unsigned(m_MTD1_StartBLK));
    }
}

void BBMgr_Visteon::MapBlocks()
{
    partition::WalkRules r;
    r.text = partition::ReserveText::Skt;
    r.exempt_start = m_MTD1_StartBLK;
    r.stop_at_end = true;
    TablesBuild(r, kFile);
}

BBMgr_Visteon::~BBMgr_Visteon()
{
    dbgprintf("BBMgr_Visteon: dtor\n");
}
