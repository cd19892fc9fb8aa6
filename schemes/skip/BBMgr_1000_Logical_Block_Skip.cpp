// Scheme "1000 Logical Block Skip" (ID 21): zones of 1024 device blocks, zone 0 with logical
// blocks 0 to 1000 and zone z >= 1 with logical blocks 1000z + 1 to 1000z + 1000; a socket fails
// when one of its zones holds more than 22 bad blocks.
#include "bbm/BadBlockMgr.h"
#include "ose.h"
#include "schemes/skip/ZoneSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_1000_Logical_Block_Skip";
constexpr zoneskip::Rule kRule = {.zone0_extra = 1, .zone_bad_max = 22, .file = kFile};

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
public:
    explicit BBMgr_1000_Logical_Block_Skip(const BB_SCHEME_PARAMS& p)
        : BadBlockMgr(p), m_zones(uint16_t(p.dev_blocks / zoneskip::kZoneBlocks))
    {
        // Offset 1 asks for the mark of 2048-word pages at spare word 53.
        uint32_t v = 0;
        if (m_prog_api->SFValueGet("Bad Block Marker Offset", &v) && v == 1) {
            if (m_page_size != 2048)
                ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
            m_bb_mark_offset = 53;
        }
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_1000_Logical_Block_Skip>(params);
    }

    void Initialize() override
    {
        if (m_zones == 0)
            ExcErrorMsg(553, __LINE__, kFile,
                        "Device does not contain the correct number of blocks for this method");
        BadBlockMgr::Initialize();
    }
    // A socket failed after the scan is not held to the device end: its overflow must not end the
    // job of the other sockets.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override
    {
        zoneskip::Translate(*this, kRule, block, phys, uint16_t(0xF & ~m_scan_failed), __LINE__);
    }
    uint32_t NumBlocksProgGet() override { return zoneskip::BlocksProg(*this, kRule, m_zones); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void NewDevicesNotify() override
    {
        BadBlockMgr::NewDevicesNotify();
        m_scan_failed = 0;
    }
    bool BadBlocksReadNotify() override
    {
        bool stop = false;
        m_scan_failed = BadBlocksCheck(true, stop);
        if (stop) return true;
        m_scan_failed = uint16_t(m_scan_failed | zoneskip::ZoneLimitCheck(*this, kRule, m_zones, stop));
        return stop;
    }
    ~BBMgr_1000_Logical_Block_Skip() override { dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }

    uint16_t m_zones;
    uint16_t m_scan_failed = 0;  // DUTs failed by the checks after the last scan
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "1000 Logical Block Skip",
    .BBUniqueID = 21,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_1000_Logical_Block_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
