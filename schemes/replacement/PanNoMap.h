// The PAN No Map schemes: a boot area at the device's start whose bad blocks are replaced from a
// reserve at the area's top, handed out from the top downward in an order the target recomputes
// from the bad blocks alone. No table and no generated page: every page is the image's.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/replacement/ReplacementSupport.h"

class PanNoMapMgr : public BadBlockMgr {
public:
    // What sets the two schemes apart.
    struct Rules {
        const char* file;     // source file of its errors
        const char* dtor;     // destructor trace
        bool boot_area_only;  // the socket check counts only the boot area's bad blocks, against an option
    };

    // The framework's constructor; the boot area and its reserve follow from the geometry (error 40
    // when no row of the geometry table fits).
    template <class... Geometry>
    explicit PanNoMapMgr(const Rules& rules, Geometry... g) : BadBlockMgr(g...), m_rules(rules)
    {
        GeometryFind();
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~PanNoMapMgr() override;

    uint32_t m_BootAreaBlks = 0;                  // A: blocks of the boot area
    uint32_t m_ReserveBlks = 0;                   // R: its reserve at the top
    uint32_t m_AllowedBootBad = 0;                // boot-area check: the option's value, default R
    uint32_t* m_dwBlockMap[MAX_SOCKET_NUM] = {};  // per socket, the device block of each area block

private:
    void GeometryFind();
    void MapBuild(uint32_t dut);

    const Rules& m_rules;
    repl::ScanFailures m_scan;
};
