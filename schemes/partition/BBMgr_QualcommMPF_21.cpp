// Qualcomm Multiple Partition v2.1 (ID 115) and the part of the v2.1 line its schemes share:
// partition count and image header from the job, data-area switching, tables, descriptor.
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

#include <new>

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommMPF_21";
constexpr uint32_t kMarkEntries = 64;
constexpr uint32_t kArrays = 9;  // start, end, length, blocks, four counters, first data blocks

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Qualcomm Multiple Partition v2.1",
                                                         .BBUniqueID = 115,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_QualcommMPF_21::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 115, .Options = kQmpV21Notes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

// ---- the v2.1 line ----

BBMgr_QmpV21::BBMgr_QmpV21(const BB_SCHEME_PARAMS& p, const char* file, bool halveWidePosition)
    : BBMgr_Qualcomm(p),
      m_part_start(nullptr),
      m_part_end(nullptr),
      m_part_len(nullptr),
      m_part_blocks(nullptr),
      m_bad_in_part{nullptr, nullptr, nullptr, nullptr},
      m_special_bbmark(nullptr),
      m_block_map{nullptr, nullptr, nullptr, nullptr},
      m_max_parts(0),
      m_data_offset(0),
      m_data_offset_blocks(0),
      m_file(file),
      m_halve_wide_position(halveWidePosition),
      m_logical_start(nullptr),
      m_arrays(nullptr)
{
}

BBMgr_QmpV21::~BBMgr_QmpV21()
{
    ArraysFree();
    partition::BlockMapsFree(*this, m_block_map);
    HostFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}

void BBMgr_QmpV21::ArraysFree()
{
    delete[] m_arrays;
    m_arrays = nullptr;
    m_part_start = m_part_end = m_part_len = m_part_blocks = m_logical_start = nullptr;
    for (auto& c : m_bad_in_part) c = nullptr;
    m_max_parts = 0;
}

void BBMgr_QmpV21::Initialize()
{
    BadBlockMgr::Initialize();
    uint32_t n = 0;
    SFValueGetPrivate("QMP Max Partitions", &n, __LINE__, m_file);
    if (n == 0) ExcErrorMsg(553, __LINE__, m_file, "Image Error: Number of Partitions set to 0.");
    // More partitions than blocks cannot be laid out; the bound also keeps the arrays small.
    if (n > m_dev_blocks) ExcErrorMsg(553, __LINE__, m_file, "Invalid setting for \"QMP Max Partitions\"");
    uint32_t offset = 0;
    SFValueGetPrivate("QMP Data Offset", &offset, __LINE__, m_file);

    // Each Initialize reads the partitions afresh.
    ArraysFree();
    m_arrays = new (std::nothrow) uint32_t[size_t(n) * kArrays]{};
    if (m_arrays == nullptr) ExcErrorMsg(553, __LINE__, m_file, "Not enough memory for the partition tables");
    uint32_t* a = m_arrays;
    m_part_start = a;
    m_part_end = a + n;
    m_part_len = a + 2 * size_t(n);
    m_part_blocks = a + 3 * size_t(n);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) m_bad_in_part[s] = a + (4 + s) * size_t(n);
    m_logical_start = a + 8 * size_t(n);
    m_max_parts = n;

    m_data_offset = offset;
    const uint64_t blockWords = uint64_t(m_pages_per_blk) * m_page_words;
    if (blockWords == 0 || offset % blockWords != 0)
        ExcErrorMsg(553, __LINE__, m_file, "This algorithm only supports data beginning at a block offset.");
    m_data_offset_blocks = uint32_t(offset / blockWords);
    const uint32_t d = m_data_offset_blocks;
    for (uint32_t b = 0; b < d && b < m_dev_blocks; ++b) m_prog_api->SectorEnableSet(1, b, false);

    partition::OptionsRead(
        *this,
        {.prefix = "QMP", .first_number = 0, .count = n, .mandatory = true, .unit = partition::Unit::Blocks},
        PartLayout(), m_file);
    for (uint32_t i = 0; i < n; ++i) m_logical_start[i] = m_part_start[i] + d;
    partition::SwitchOffOutsideDataAreas(*this, PartLayout(), d);
    partition::BlockMapsAlloc(*this, m_block_map, m_file);
    DescriptorBuild();
}

void BBMgr_QmpV21::DescriptorBuild()
{
    if (m_special_bbmark != nullptr) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, m_file, "device data width specified niether 16 nor 8!?");
    const bool narrow = m_dev_word_size == 1;
    const uint32_t p0 = narrow && m_page_size == 512 ? 5 : 0;
    uint32_t p = p0;
    uint32_t v = 0;
    if (m_prog_api->SFValueGet("BB Mark position", &v)) p = v;
    const uint32_t at = !narrow && m_halve_wide_position ? p / 2 : p;
    // The job's position must be one of the descriptor's code entries and a spare-area word.
    if (uint64_t(at) + 1 >= kMarkEntries || at >= m_spare_words)
        ExcErrorMsg(553, __LINE__, m_file, "Invalid setting for \"BB Mark position\"");
    uint16_t* desc = partition::MarkDescriptorAlloc(*this, kMarkEntries, m_file);
    const uint16_t code = narrow ? partition::kMarkLowAnd : partition::kMarkWordAnd;
    desc[p0] = code;
    desc[at] = code;
    m_special_bbmark = desc;
}

void BBMgr_QmpV21::BlockNumTranslate(uint32_t logical, uint32_t phys[4])
{
    partition::TranslateMapped(m_block_map, m_dev_blocks, logical, phys);
}

uint32_t BBMgr_QmpV21::NumBlocksProgGet()
{
    return m_dev_blocks;
}

void BBMgr_QmpV21::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                               ImagePageInfo& win)
{
    partition::PageDataLeaveOut(*this, UnmappedMask(block), block, page, mode, data, win);
}

void BBMgr_QmpV21::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    partition::PageDataReadLeaveOut(*this, UnmappedMask(block), block, page, data, win);
}

bool BBMgr_QmpV21::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
}

bool BBMgr_QmpV21::HasSpecialBBmark()
{
    return m_special_bbmark != nullptr;
}

uint16_t* BBMgr_QmpV21::GetSpecialBBmark()
{
    return m_special_bbmark;
}

bool BBMgr_QmpV21::IsPartitionUsed(uint32_t index) const
{
    return index < m_max_parts && m_part_start[index] != partition::kUnused;
}

uint16_t BBMgr_QmpV21::UnmappedMask(uint32_t logical) const
{
    return partition::UnmappedMask(m_block_map, m_dev_blocks, logical);
}

// ---- ID 115 ----

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(const BB_SCHEME_PARAMS& p) : BBMgr_QmpV21(p, kFile, true) {}

BadBlockMgr* BBMgr_QualcommMPF_21::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_QualcommMPF_21>(params);
}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21()
{
    dbgprintf("BBMgr_QualcommMPF_21: dtor\n");
}

void BBMgr_QualcommMPF_21::MapBlocks()
{
    // Each partition's data (from Start + D) goes to the good blocks from Start; a data block left
    // without a block inside its partition fails the socket like an exhausted reserve.
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    r.logical_start = m_logical_start;
    r.data_inside_end = true;
    partition::MapBlocks(*this, PartLayout(), m_block_map, m_bad_in_part[0], m_max_parts, r, m_file);
}
