// Scheme "HYUNDAI" (ID 218): every image block at its own number, the device's last two blocks map
// blocks, below them an RBA of 20 blocks per 1024 handed out from its top; page 0 of each map block
// holds the socket's map page (signature 81 7E, the count, 16-bit {bad, replacement} pairs) with the
// 3-byte Hamming code of its first 512 bytes in spare bytes 6-8.
#include <cstring>

#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/replacement/RbaMap.h"

namespace {
constexpr const char* kFile = "BBMgr_HyundaiTelecom";
}  // namespace

class BBMgrHYUNDAI : public RbaMapMgr {
public:
    using RbaMapMgr::RbaMapMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgrHYUNDAI>(params); }
    ~BBMgrHYUNDAI() override { dbgprintf("BBMgrHYUNDAI: dtor\n"); }

    // Spare bytes 6-8: the code of page bytes 0-511 (in a 64-byte area of 0xFF laid over the spare area).
    void SetSpareAreaValues(const uint8_t* page, uint8_t* spare)
    {
        uint8_t area[64];
        std::memset(area, 0xFF, sizeof area);
        hyundai::Calculate_ECC(page, area + 6);
        std::memcpy(spare, area, m_spare_sz_bytes < sizeof area ? m_spare_sz_bytes : sizeof area);
    }

protected:
    const Rules& RulesGet() const override
    {
        static const Rules r = [] {
            Rules x{};
            x.file = kFile;
            x.alloc_trace = "Skt#%d: Rererved alloc Blk#%d to Blk#%d\n";
            x.walk_top_gap = 2;
            x.pairs_below_table = true;
            x.framework_block0 = true;
            x.fixed_tables = true;
            x.fixed_tables_checked = true;
            x.realloc_dump = true;
            x.page_dump = true;
            // Signature bytes 81 7E, then the 16-bit count and pairs, little-endian.
            x.stream = {.magic = 0x7E81u, .header_words = 2, .word_bytes = 2, .big_endian = false, .fill = 0xFF,
                        .stride = 512};
            return x;
        }();
        return r;
    }
    Layout LayoutGet() const override
    {
        const uint32_t start = m_dev_blocks - 20 * (m_dev_blocks / 1024) - 2;
        return {.rba_start = start,
                .rba_size = m_dev_blocks - start - 2,
                .uba_start = 0,
                .uba_size = start,
                .map_blk = m_dev_blocks - 2,
                .dup_blk = m_dev_blocks - 1,
                .prog_blocks = m_dev_blocks};
    }
    // The map blocks stay on the device's last two blocks.
    uint32_t FixedTableDevice(uint32_t copy) const override { return m_dev_blocks - 2 + copy; }
    void SpareCodeWrite(uint8_t* page) override { SetSpareAreaValues(page, page + m_mainarea_sz_bytes); }
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "HYUNDAI",
                                                         .BBUniqueID = 218,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgrHYUNDAI::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 218, .Options = kRbaMapNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
