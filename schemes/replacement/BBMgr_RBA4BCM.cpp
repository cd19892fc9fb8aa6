// Scheme "BCM Rererved Style" (ID 193): areas that follow from the device size (an RBA of 32 blocks
// per 1024 at the top, a 32-block table area below it that stays part of the image), map copies in
// page 0 of the table area's first and last block, the big-endian map page with a 4-bit BCH code over
// GF(2^13) per 512-byte step.
#include "ecc/EccBch4.h"
#include "ose.h"
#include "schemes/replacement/RbaMap.h"

namespace {
constexpr const char* kFile = "BBMgr_RBA4BCM";

void StepCode(const uint8_t* message, uint8_t* parity) { bcm_rsv::CalculateECC(message, parity, 4224, 4172, 4, 521, 7); }
}  // namespace

class BBMgrRBA4BCM : public RbaMapMgr {
public:
    using RbaMapMgr::RbaMapMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrRBA4BCM>(params); }
    ~BBMgrRBA4BCM() override { dbgprintf("BBMgrRBA4BCM: dtor\n"); }

    void SetSpareAreaValues(uint8_t* main, uint8_t* spare)
    {
        RbaStepCodes(main, spare, m_mainarea_sz_bytes, m_spare_sz_bytes, false, StepCode);
    }

protected:
    const Rules& RulesGet() const override
    {
        static const Rules r = [] {
            Rules x{};
            x.file = kFile;
            x.alloc_trace = "Skt#%d: Rererved alloc Blk#%d to Blk#%d\n";
            x.totals_without_count = true;
            x.keep_lowest_rba = true;
            x.replace_through_table = true;
            x.pairs_below_table = true;
            x.framework_block0 = true;
            x.realloc_dump = true;
            x.page_dump = true;
            x.stream = {.magic = 0x8192A5A7u, .header_words = 3, .word_bytes = 4, .big_endian = true,
                        .fill = 0x00, .stride = 512};
            return x;
        }();
        return r;
    }
    Layout LayoutGet() const override
    {
        const uint32_t start = m_dev_blocks - (m_dev_blocks / 1024) * 32;
        const uint32_t area = m_page_size * m_dev_word_size <= 2048 ? 32 : 16;
        return {.rba_start = start,
                .rba_size = m_dev_blocks - start,
                .uba_start = 0,
                .uba_size = start,
                .map_blk = start - area,
                .dup_blk = start - 1,
                .prog_blocks = start + 2};
    }
    void SpareCodeWrite(uint8_t* page) override { SetSpareAreaValues(page, page + m_mainarea_sz_bytes); }
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BCM Rererved Style",
                                                         .BBUniqueID = 193,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrRBA4BCM::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 193, .Options = kRbaMapNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
