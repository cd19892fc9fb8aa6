// Shared behaviour of the schemes that repeat the Qualcomm Multiple Partition scheme: partition
// options, switching blocks out of the job, tables, translation, page data and descriptors.
#include "schemes/partition/QmpCopy.h"

#include <new>

#include "ose.h"

BBMgr_QmpCopy::BBMgr_QmpCopy(const BB_SCHEME_PARAMS& p, const Rules& rules)
    : BBMgr_PartitionMapped(p), m_part_gap{}, m_len_names{}, m_start_names{}, m_end_names{}, m_rules(rules)
{
}

void BBMgr_QmpCopy::Initialize()
{
    BadBlockMgr::Initialize();
    const auto& keys = *m_rules.keys;
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        m_start_names[i] = keys[i].start;
        m_end_names[i] = keys[i].end;
        m_len_names[i] = keys[i].length;
    }
    partition::OptionsRead(*this, KeysOf(m_rules), PartLayout(), m_rules.file);
    PartitionsRead();

    switch (m_rules.rule) {
        case SwitchRule::Gaps:
            partition::SwitchOffGaps(*this, PartLayout(), m_part_gap);
            break;
        case SwitchRule::GapsOpenTail:
            partition::SwitchOffGaps(*this, PartLayout(), m_part_gap, {.last_tail = false, .apply = false});
            break;
        case SwitchRule::DataOnly:
            partition::SwitchOnDataBlocksOnly(*this, PartLayout(), m_rules.file);
            break;
    }
    TablesAlloc(m_rules.file, m_rules.alloc_text);
    DescriptorBuild();
}

void BBMgr_QmpCopy::MapBlocks()
{
    partition::WalkRules r;
    r.text = m_rules.text;
    r.data_inside_end = true;
    TablesBuild(r, m_rules.file);
}

BBMgr_QmpCopy::~BBMgr_QmpCopy()
{
    if (m_rules.dtor_text != nullptr) dbgprintf("%s", m_rules.dtor_text);
}

void BBMgr_QmpCopy::DescriptorBuild()
{
    if (m_rules.mark_entries == nullptr) return;
    uint32_t entries = 0;
    switch (uint64_t(m_dev_word_size) * m_page_size) {
        case 512:
            entries = (*m_rules.mark_entries)[0];
            break;
        case 2048:
            entries = (*m_rules.mark_entries)[1];
            break;
        case 4096:
            entries = (*m_rules.mark_entries)[2];
            break;
        default:
            ExcErrorMsg(553, __LINE__, m_rules.file, "Page Size is not supported");
    }
    DescriptorFromOptionsBuild(entries != 0 ? entries : m_spare_words * m_dev_word_size);
}

void BBMgr_QmpCopy::DescriptorShortBuild()
{
    if (m_special_bbmark != nullptr) return;
    uint16_t code = 0;
    if (m_dev_word_size == 1)
        code = partition::kMarkLowAnd;
    else if (m_dev_word_size == 2)
        code = partition::kMarkWordAnd;
    else
        ExcErrorMsg(553, __LINE__, m_rules.file, "device data width specified niether 16 nor 8!?");
    auto* d = static_cast<uint16_t*>(
        HostAllocZeroed(9 * sizeof(uint16_t), "the bad block mark descriptor", __LINE__, m_rules.file));
    d[0] = code;
    d[5] = code;
    d[6] = partition::kMarkEnd;
    m_special_bbmark = d;
}

uint16_t* BBMgr_QmpCopy::NfcMarkDescriptorNew(uint32_t wordSize, const char* file, const char* allocText)
{
    if (wordSize != 1 && wordSize != 2)
        ExcErrorMsg(553, __LINE__, file, "device data width specified niether 16 nor 8!?");
    auto* d = new (std::nothrow) uint16_t[kNfcMarkEntries]{};
    if (d == nullptr) ExcErrorMsg(553, __LINE__, file, allocText);
    const uint16_t code = wordSize == 1 ? partition::kMarkLowAnd : partition::kMarkWordAnd;
    const uint32_t second = wordSize == 1 ? 53 : 5;
    d[0] = code;
    d[second] = code;
    d[second + 1] = partition::kMarkEnd;
    return d;
}
