// "Harman Multiple Partition V2 style" (ID 221): the Harman form of the Qualcomm Multiple
// Partition scheme in which partitions 5 onward carry a count of valid pages; the pages of a
// partition's last data block behind that count are not programmed (verify and read still see
// every page of the image).
#include <cstdio>

#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_HarmanMPF_V2";
constexpr uint32_t kFirstCounted = 4;  // index of partition 5, the first with a valid-page count
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Dut};

class BBMgr_HarmanMPF_V2 : public BBMgr_QmpCopy {
public:
    explicit BBMgr_HarmanMPF_V2(const BB_SCHEME_PARAMS& p)
        : BBMgr_QmpCopy(p, kRules), m_valid_pages{}, m_used_parts(0), m_valid_page_keys{}
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_HarmanMPF_V2>(params);
    }
    ~BBMgr_HarmanMPF_V2() override { dbgprintf("BBMgr_HarmanMPF_V2: dtor\n"); }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        mode = DATA_MODE_ALL_DUTS;
        for (uint32_t j = kFirstCounted; j < m_used_parts; ++j) {
            if (block != m_part_start[j] + m_part_len[j] - 1) continue;
            const uint32_t left = m_valid_pages[j] - (m_part_len[j] - 1) * m_pages_per_blk;
            if (left < page && page < m_pages_per_blk) {
                for (int s = 0; s < 4; ++s) data[s] = nullptr;
                return;
            }
        }
        BBMgr_QmpCopy::PageDataGet(block, page, mode, data, win);
    }
    // Reading and verifying see every page: the valid-page rule is for programming only.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        BBMgr_QmpCopy::PageDataGetRead(block, page, data, win);
    }

    uint32_t m_valid_pages[kMaxParts];
    uint32_t m_used_parts;
    char m_valid_page_keys[kMaxParts][partition::kKeyLen];

protected:
    void PartitionsRead() override
    {
        m_used_parts = 0;
        while (m_used_parts < kMaxParts && IsPartitionUsed(m_used_parts)) ++m_used_parts;
        for (uint32_t n = kFirstCounted + 1; n <= m_used_parts; ++n) {
            std::snprintf(m_valid_page_keys[n - 1], partition::kKeyLen, "QMP Partition %d validpagecnt",
                          int(n));
            SFValueGetPrivate(m_valid_page_keys[n - 1], &m_valid_pages[n - 1], __LINE__, kFile);
        }
    }
    void DescriptorBuild() override { DescriptorFromOptionsBuild(64); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Harman Multiple Partition V2 style",
                                                         .BBUniqueID = 221,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_HarmanMPF_V2::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kValidPageNotes[] = {
    {.Name = "QMP Partition %d validpagecnt",
     .Accepted =
         "the partition's pages to program, counted from its first data block: in its last data block the "
         "pages numbered above the count less (Length - 1) x 64 are not programmed (verify and read still "
         "compare them with the image)",
     .Numbered = "5 to the last of the used partitions that lead the list"}};
constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(partition::kQmpPartitionNotes, kValidPageNotes, partition::kMarkOptionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 221, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
