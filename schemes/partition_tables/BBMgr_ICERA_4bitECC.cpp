// Scheme "BBM ICERA 4bit ECC" (ID 240): the ICERA header copies, bitmaps and partitions with an
// 8-byte BCH-4 field per fragment instead of the two-byte code, and a fifth boot block named in
// the header.
#include <cstring>

#include "ecc/EccBch4.h"
#include "schemes/partition_tables/BBMgr_ICERA.h"

namespace {
constexpr const char* kFile = "BBMgr_ICERA_4bitECC";

constexpr BBMgr_ICERA::Variant kVariant4Bit = {.name = "BBMgr_ICERA_4bitECC", .fifth_entry = true};

class BBMgr_ICERA_4bitECC : public BBMgr_ICERA {
public:
    explicit BBMgr_ICERA_4bitECC(const BB_SCHEME_PARAMS& p) : BBMgr_ICERA(p, kVariant4Bit) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return PoolConstruct<BBMgr_ICERA_4bitECC>(p); }

protected:
    void EccFill(uint8_t* page) override
    {
        icera::Calculate4bitECC(page, m_page_sz_bytes, m_mainarea_sz_bytes);
    }

    // The fields computed again over the page as read must give its spare area unchanged.
    bool EccCheck(uint8_t* page, uint32_t, int) override
    {
        struct Spare {
            Spare(BadBlockMgr& m)
                : mgr(m),
                  p(static_cast<uint8_t*>(
                      m.HostAllocZeroed(m.m_spare_sz_bytes, "the spare copy", __LINE__, kFile)))
            {
            }
            ~Spare() { mgr.HostFree(p); }
            BadBlockMgr& mgr;
            uint8_t* p;
        } read(*this);
        uint8_t* spare = page + m_mainarea_sz_bytes;
        std::memcpy(read.p, spare, m_spare_sz_bytes);
        icera::Calculate4bitECC(page, m_page_sz_bytes, m_mainarea_sz_bytes);
        const bool same = std::memcmp(read.p, spare, m_spare_sz_bytes) == 0;
        std::memcpy(spare, read.p, m_spare_sz_bytes);
        if (!same) m_prog_api->Post2EvtLog("BB_TableAnalyzeResult ECC mismatch!\n");
        return same;
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BBM ICERA 4bit ECC",
                                                         .BBUniqueID = 240,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_ICERA_4bitECC::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 240, .Options = kIceraOptionNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
