// Scheme "RBALGE25" (ID 275).
#include "schemes/replacement/BBMgr_RBA_LGE25.h"

#include "ecc/EccBch4.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_RBA_LGE25";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "RBALGE25",
                                                         .BBUniqueID = 275,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrRBALGE25::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 275, .Options = kRbaMapNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

// The code's parameters.
constexpr int p_page_size = 2048;
constexpr int p_oob_size = 16;
constexpr int p_partial_page_size = 512;
constexpr int p_bch_level = 4;
constexpr int p_field_order = 14;
constexpr int kEccBits = p_field_order * p_bch_level;
constexpr int kCodeBits = (p_partial_page_size + p_oob_size) * 8;
constexpr int kMessageBits = kCodeBits - kEccBits;
constexpr int kMessageBytes = kMessageBits / 8;
constexpr int kParityBytes = p_partial_page_size + p_oob_size - kMessageBytes;
static_assert(p_page_size % p_partial_page_size == 0);
static_assert(kMessageBytes == 521 && kParityBytes == 7);
// The step's 9 leading spare bytes and its parity fill the spare bytes of a step.
static_assert(p_oob_size >= kParityBytes + (kMessageBytes - p_partial_page_size),
              "bit_errors: Number of spare bytes must be at least the parity bytes");

void StepCode(const uint8_t* message, uint8_t* parity)
{
    rba_lge25::nand_calculate_ecc_BRCM_bch(message, parity, p_field_order, kCodeBits, kMessageBits, p_bch_level,
                                           kMessageBytes, kParityBytes);
}
}  // namespace

namespace rba_lge {
RbaMapMgr::Rules RulesFor(const char* file)
{
    RbaMapMgr::Rules r{};
    r.file = file;
    r.alloc_trace = "Skt#%d: Reserved alloc Blk#%d to Blk#%d\n";
    r.table_uncounted = true;
    r.framework_block0 = true;
    r.block0_line = true;
    r.filler = true;
    r.stream = {.magic = 0x8192A5A7u, .header_words = 3, .word_bytes = 4, .big_endian = true, .fill = 0x00,
                .stride = 512};
    return r;
}
}  // namespace rba_lge

BadBlockMgr* BBMgrRBALGE25::Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrRBALGE25>(params); }

const RbaMapMgr::Rules& BBMgrRBALGE25::RulesGet() const
{
    static const Rules r = rba_lge::RulesFor(kFile);
    return r;
}

RbaMapMgr::Layout BBMgrRBALGE25::LayoutGet() const
{
    const uint32_t start = RbaStartFixed(), uba = UbaBlocksFixed();
    return {.rba_start = start,
            .rba_size = m_dev_blocks - start,  // wraps below the start: the RBA check refuses it
            .uba_start = 0,
            .uba_size = uba,
            .map_blk = uba,
            .dup_blk = uba + 1,
            .prog_blocks = uba + 2};
}

void BBMgrRBALGE25::SetSpareAreaValues(uint8_t* main, uint8_t* spare)
{
    RbaStepCodes(main, spare, m_mainarea_sz_bytes, m_spare_sz_bytes, true, StepCode);
}

BBMgrRBALGE25::~BBMgrRBALGE25() { dbgprintf("BBMgrRBALGE25: dtor\n"); }
