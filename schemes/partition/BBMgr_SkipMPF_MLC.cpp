// "Multiple Parition Skip for MLC" (ID 153): the Harman form of the Qualcomm Multiple Partition
// scheme that leaves erased-looking pages (all 0xFF) unprogrammed, as MLC devices want.
#include <cstring>
#include <new>

#include "ose.h"
#include "schemes/partition/QmpCopy.h"

namespace {
constexpr const char* kFile = "BBMgr_SkipMPF_MLC";
constexpr BBMgr_QmpCopy::Rules kRules = {.file = kFile,
                                         .prefix = "QMP",
                                         .keys = &partition::kQmpKeys,
                                         .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
                                         .text = partition::ReserveText::Dut};

class BBMgr_SkipMPF_MLC : public BBMgr_QmpCopy {
public:
    explicit BBMgr_SkipMPF_MLC(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules), m_blank_page(nullptr)
    {
        // The whole page, main and spare bytes, on either bus width.
        m_blank_page = new (std::nothrow) uint8_t[m_page_sz_bytes];
        if (m_blank_page == nullptr)
            ExcErrorMsg(553, __LINE__, kFile, "Not enough memory for the blank page");
        std::memset(m_blank_page, 0xFF, m_page_sz_bytes);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_SkipMPF_MLC>(params);
    }
    ~BBMgr_SkipMPF_MLC() override
    {
        dbgprintf("BBMgr_SkipMPF_MLC: dtor\n");
        delete[] m_blank_page;
        m_blank_page = nullptr;
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        BBMgr_QmpCopy::PageDataGet(block, page, mode, data, win);
        AlgorithmTypes::DEV_OP_E* op = m_prog_api->CurrentDevOpGet();
        if (op == nullptr || *op != AlgorithmTypes::PROGRAM) return;
        const uint8_t* image = nullptr;
        for (int s = 0; s < 4 && image == nullptr; ++s) image = data[s];
        if (image == nullptr || std::memcmp(image, m_blank_page, m_page_sz_bytes) != 0) return;
        for (int s = 0; s < 4; ++s) data[s] = nullptr;
        dbgprintf("Page Skip on Blk = %d, Page = %d\n", int(block), int(page));
    }

    uint8_t* m_blank_page;

protected:
    void DescriptorBuild() override { DescriptorFromOptionsBuild(64); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Multiple Parition Skip for MLC",
                                                         .BBUniqueID = 153,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SkipMPF_MLC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 153, .Options = partition::kQmpKeyAndMarkNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
