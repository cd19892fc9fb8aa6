// Zone skip shared by the 1000-logical-block schemes: the device is cut into zones of 1024
// blocks, each zone takes 1000 logical blocks (zone 0 may take one more), and each socket skips its
// bad blocks inside the zone from the zone's first device block, so a bad block shifts only the
// logical blocks of its own zone. The schemes differ only in their Rule (ZoneSkipScheme below).
#pragma once
#include <cstdint>
#include <cstdio>

#include "bbm/BBMgr_None.h"
#include "bbm/BadBlockMgr.h"
#include "ose.h"

namespace zoneskip {

constexpr uint32_t kZoneBlocks = 1024;
constexpr uint32_t kZoneLogical = 1000;
constexpr uint32_t kZoneSpare = kZoneBlocks - kZoneLogical;

struct Rule {
    uint32_t zone0_extra;   // logical blocks zone 0 takes beyond 1000 (0 or 1)
    uint32_t zone_bad_max;  // bad blocks a zone may hold before the socket fails
    const char* file;       // source file named in raised errors
    const char* dtor_text;  // the destructor's debug line
    // "Bad Block Marker Offset" 1 asks for the mark of 2048-word pages at spare word 53 (553
    // "Invalid setting for "BB Marker Offset"" on other pages).
    bool marker_offset_option = false;
};

// The option a Rule with marker_offset_option reads, for that scheme's notes.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMarkerOffsetNotes[] = {
    MarkerOffsetNote("1: the factory scan reads the marks at spare byte 53; other values change nothing")};

// First device block of the zone of logical block `block`, and the block's device block before
// skipping; values that would not fit 32 bits are 0xFFFFFFFF (beyond any device).
inline void ZoneOf(const Rule& r, uint32_t block, uint32_t* zoneStart, uint32_t* first)
{
    const uint64_t zone = block < r.zone0_extra ? 0 : (block - r.zone0_extra) / kZoneLogical;
    const uint64_t start = uint64_t(kZoneBlocks) * zone;
    const uint64_t f = zone == 0 ? block : uint64_t(block) + kZoneSpare * zone - r.zone0_extra;
    *zoneStart = start > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(start);
    *first = f > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(f);
}

// The zone skip on every socket; a result at or beyond the device end raises 40 (no text) for the
// sockets in checkMask.
inline void Translate(BadBlockMgr& m, const Rule& r, uint32_t block, uint32_t phys[4], uint16_t checkMask,
                      uint16_t line)
{
    uint32_t start = 0, first = 0;
    ZoneOf(r, block, &start, &first);
    m.SkipTranslate(first, phys, start, checkMask, line, r.file);
}

// Logical blocks of a device of `zones` whole zones.
inline uint32_t BlocksProg(const BadBlockMgr& m, const Rule& r, uint32_t zones)
{
    const uint32_t usable = m.m_dev_blocks - (kZoneSpare * zones - r.zone0_extra);
    return m.m_img_blocks < usable ? m.m_img_blocks : usable;
}

// Per socket, the first zone holding more than the rule's bad blocks fails the socket: event-log
// line "Too many bad blocks in DUT%d (Zone %d: %d blks)" and a failure report. Returns the DUTs
// failed; stop is set when the host answered that no socket is left.
inline uint16_t ZoneLimitCheck(BadBlockMgr& m, const Rule& r, uint32_t zones, bool& stop)
{
    uint16_t failed = 0;
    for (uint32_t i = 0; i < BadBlockMgr::MAX_SOCKET_NUM; ++i) {
        if (m.m_bb_list[i] == nullptr) continue;
        for (uint32_t z = 0; z < zones; ++z) {
            const uint64_t lo = uint64_t(kZoneBlocks) * z;
            uint32_t n = 0;
            for (uint32_t k = 0; k < m.m_bb_listed[i]; ++k) {
                const uint32_t b = m.m_bb_list[i][k].block;
                if (b >= lo && b < lo + kZoneBlocks) ++n;
            }
            if (n <= r.zone_bad_max) continue;
            char text[80];
            std::snprintf(text, sizeof text, "Too many bad blocks in DUT%d (Zone %d: %d blks)", int(i + 1),
                          int(z), int(n));
            m.m_prog_api->Post2EvtLog(text);
            failed = uint16_t(failed | (1u << i));
            if (!m.m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << i), 0, 1))
                stop = true;
            break;
        }
    }
    return failed;
}

}  // namespace zoneskip

// A 1000-logical-block scheme by its rule: a device of whole zones, the zone skip per socket, and
// after every scan the framework's checks and then the zone limit.
class ZoneSkipScheme : public BadBlockMgr {
public:
    ZoneSkipScheme(const BB_SCHEME_PARAMS& p, const zoneskip::Rule& rule)
        : BadBlockMgr(p), m_rule(rule), m_zones(uint16_t(p.dev_blocks / zoneskip::kZoneBlocks))
    {
        uint32_t v = 0;
        if (m_rule.marker_offset_option && m_prog_api->SFValueGet("Bad Block Marker Offset", &v) && v == 1) {
            if (m_page_size != 2048)
                ExcErrorMsg(553, __LINE__, m_rule.file, "Invalid setting for \"BB Marker Offset\"");
            m_bb_mark_offset = 53;
        }
    }

    void Initialize() override
    {
        if (m_zones == 0)
            ExcErrorMsg(553, __LINE__, m_rule.file,
                        "Device does not contain the correct number of blocks for this method");
        BadBlockMgr::Initialize();
    }
    // A socket failed after the scan is not held to the device end: its overflow must not end the
    // job of the other sockets.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override
    {
        zoneskip::Translate(*this, m_rule, block, phys, uint16_t(0xF & ~m_scan_failed), __LINE__);
    }
    uint32_t NumBlocksProgGet() override { return zoneskip::BlocksProg(*this, m_rule, m_zones); }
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
        m_scan_failed = uint16_t(m_scan_failed | zoneskip::ZoneLimitCheck(*this, m_rule, m_zones, stop));
        return stop;
    }
    ~ZoneSkipScheme() override { dbgprintf("%s", m_rule.dtor_text); }

    const zoneskip::Rule& m_rule;
    uint16_t m_zones;
    uint16_t m_scan_failed = 0;  // DUTs failed by the checks after the last scan
};
