// Scheme "RBALGE14" (ID 277): the map on device block 0 (logical block 959), the user area one block
// up from device block 1, and a little-endian map stream laid over four 528-byte sectors (512 data
// bytes, 16 spare bytes) with a Reed-Solomon code over GF(2^10) in each sector's spare bytes 6-15.
#include <cstdio>

#include "ecc/EccRsSpare.h"
#include "ose.h"
#include "schemes/replacement/RbaMap.h"

namespace {
constexpr const char* kFile = "BBMgr_RBA_LGE14";
constexpr uint32_t kSector = 528;
// Pairs the four sectors hold after the 12 header bytes.
constexpr uint32_t kMaxPairs = (4 * 512 - 12) / 8;
static_assert(kMaxPairs == 254);
}  // namespace

class BBMgrRBALGE14 : public RbaMapMgr {
public:
    using RbaMapMgr::RbaMapMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrRBALGE14>(params); }
    ~BBMgrRBALGE14() override { dbgprintf("BBMgrRBALGE14: dtor\n"); }

protected:
    const Rules& RulesGet() const override
    {
        static const Rules r = [] {
            Rules x{};
            x.file = kFile;
            x.alloc_trace = "Skt#%d: Reserved alloc Blk#%d to Blk#%d\n";
            x.framework_block0 = false;  // a bad block 0 is the mapping's to report
            x.block0_line = true;
            x.fixed_tables = true;
            x.filler = true;
            x.filler_text = "No enough space for malloc m_PBankpage.";
            x.stream = {.magic = 0x8192A5A6u, .header_words = 3, .word_bytes = 4, .big_endian = false,
                        .fill = 0x00, .stride = kSector};
            return x;
        }();
        return r;
    }
    Layout LayoutGet() const override
    {
        return {.rba_start = 960,
                .rba_size = m_dev_blocks - 960,
                .uba_start = 1,
                .uba_size = 959,
                .map_blk = 959,
                .dup_blk = kNoBlock,
                .prog_blocks = 960};
    }
    void SpareCodeWrite(uint8_t* page) override
    {
        for (uint32_t at = 0; at + kSector <= m_page_sz_bytes; at += kSector)
            rba_lge14::Calculate_ECC(page + at, page + at + 512);
    }
    void OwnChecks() override
    {
        if (m_blk_bad_max > kMaxPairs) {
            char text[96];
            std::snprintf(text, sizeof text, "Bad block maximum %d exceeds the %d pairs of the map page",
                          int(m_blk_bad_max), int(kMaxPairs));
            ExcErrorMsg(553, __LINE__, kFile, text);
        }
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    }
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "RBALGE14",
                                                         .BBUniqueID = 277,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrRBALGE14::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 277, .OwnDataInSpareByte0 = true, .Options = kRbaMapNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
