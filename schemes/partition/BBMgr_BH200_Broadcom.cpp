// BroadCom XOR remapping scheme (ID 86): QMP partitions in the target's XOR-space numbering, bad
// blocks converted into that numbering and kept sorted, so that the skip happens where the target
// looks, and the resulting blocks converted back to device blocks.
#include "schemes/partition/BBMgr_BH200_Broadcom.h"

#include <algorithm>

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_BH200_Broadcom";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BroadCom XOR Remapping",
                                                         .BBUniqueID = 86,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_BH200_Broadcom::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
// The partitions are given in the target's block numbers (End and Length as well): on this device
// the target's block b is device block b XOR 2016.
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "QMP Partition %d Start",
     .Accepted = "the partition's first block in the target's numbering (device block = block XOR 2016), or -1 for "
                 "an unused partition (End and Length -1 too); the used partitions come first",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d End", .Accepted = partition::kEndNoteText, .Numbered = "1-16"},
    {.Name = "QMP Partition %d Length", .Accepted = partition::kLengthNoteText, .Numbered = "1-16"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 86, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr partition::KeySet kKeys = {.prefix = "QMP",
                                     .first_number = 1,
                                     .count = BBMgr_BH200_Broadcom::kMaxParts,
                                     .mandatory = true,
                                     .unit = partition::Unit::Blocks};

uint32_t StoreDevice(const void* ctx, uint32_t x)
{
    return static_cast<const BBMgr_BH200_Broadcom*>(ctx)->XorToDevice(x);
}
}  // namespace

BadBlockMgr* BBMgr_BH200_Broadcom::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_BH200_Broadcom>(params);
}

uint32_t BBMgr_BH200_Broadcom::BlockBytes() const
{
    return m_page_size * m_dev_word_size * m_pages_per_blk;
}

uint32_t BBMgr_BH200_Broadcom::XorToDevice(uint32_t x) const
{
    const uint32_t b = BlockBytes();
    return b == 0 ? kNoBlock : ((x * b + m_dwStartOffset) ^ kXorMask) / b;
}

uint32_t BBMgr_BH200_Broadcom::DeviceToXor(uint32_t d) const
{
    const uint32_t b = BlockBytes();
    return b == 0 ? kNoBlock : (((d * b) ^ kXorMask) - m_dwStartOffset) / b;
}

void BBMgr_BH200_Broadcom::StartOffsetSet()
{
    const uint64_t d = uint64_t(BlockBytes()) * m_dev_blocks;
    if (d <= 0x8000000u)
        m_dwStartOffset = 0x18000000u;
    else if (d <= 0x10000000u)
        m_dwStartOffset = 0x10000000u;
    else
        m_dwStartOffset = 0;
}

void BBMgr_BH200_Broadcom::Initialize()
{
    BadBlockMgr::Initialize();
    if (BlockBytes() == 0) ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        m_start_names[i] = partition::kQmpKeys[i].start;
        m_end_names[i] = partition::kQmpKeys[i].end;
        m_len_names[i] = partition::kQmpKeys[i].length;
    }
    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    StartOffsetSet();
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", int(m_dev_blocks), unsigned(m_dwStartOffset));
    partition::SwitchOffGaps(*this, PartLayout(), m_part_gap);
    TablesAlloc(kFile);
    const uint64_t entries = uint64_t(m_blk_bad_max) + 1;  // as many as a list holds
    for (auto& x : m_xor_bad_list) {
        if (x != nullptr) continue;
        if (entries * sizeof(BadBlkTable) > 0xFFFFFFFFu)
            AllocFailed("the XOR bad block lists", __LINE__, kFile);
        x = static_cast<BadBlkTable*>(HostAllocZeroed(uint32_t(entries * sizeof(BadBlkTable)),
                                                      "the XOR bad block lists", __LINE__, kFile));
    }
}

bool BBMgr_BH200_Broadcom::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    StartOffsetSet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_xor_listed[s] = 0;
        if (m_xor_bad_list[s] == nullptr) continue;
        const uint32_t n = partition::ListedCount(*this, s);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t d = m_bb_list[s][k].block;
            m_xor_bad_list[s][k] = {DeviceToXor(d), d};
        }
        // The conversion does not keep the scan's order; the walk needs an ascending list.
        std::sort(m_xor_bad_list[s], m_xor_bad_list[s] + n,
                  [](const BadBlkTable& a, const BadBlkTable& b) { return a.block < b.block; });
        m_xor_listed[s] = n;
    }
    MapBlocks();
    return false;
}

void BBMgr_BH200_Broadcom::MapBlocks()
{
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    r.lists = m_xor_bad_list;
    r.listed = m_xor_listed;
    r.store = &StoreDevice;
    r.store_ctx = this;
    TablesBuild(r, kFile);
}

BBMgr_BH200_Broadcom::~BBMgr_BH200_Broadcom()
{
    dbgprintf("BBMgr_BH200_Broadcom: dtor\n");
    for (auto& x : m_xor_bad_list) {
        HostFree(x);
        x = nullptr;
    }
}
