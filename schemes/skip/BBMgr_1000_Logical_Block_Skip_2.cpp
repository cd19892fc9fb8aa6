// Scheme "1000 Logical Block Skip 2.0" (ID 54): zones of 1024 device blocks, zone z with logical
// blocks 1000z to 1000z + 999; a socket fails when one of its zones holds more bad blocks than the
// zone's 24 spare blocks, which would push logical blocks into the next zone.
#include "bbm/BadBlockMgr.h"
#include "ose.h"
#include "schemes/skip/ZoneSkip.h"

namespace {
constexpr const char* kFile = "BBMgr_1000_Logical_Block_Skip_2";
constexpr zoneskip::Rule kRule = {.zone0_extra = 0, .zone_bad_max = zoneskip::kZoneSpare, .file = kFile};

class BBMgr_2_1000_LogBlock_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_2_1000_LogBlock_Skip>(params);
    }

    void Initialize() override
    {
        m_zones = uint16_t(m_dev_blocks / zoneskip::kZoneBlocks);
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
    ~BBMgr_2_1000_LogBlock_Skip() override { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

    uint16_t m_zones = 0;
    uint16_t m_scan_failed = 0;  // DUTs failed by the checks after the last scan
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "1000 Logical Block Skip 2.0",
    .BBUniqueID = 54,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_2_1000_LogBlock_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
