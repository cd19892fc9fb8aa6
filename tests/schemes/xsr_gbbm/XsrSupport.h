// Test support for the XSR schemes: their options (areas, boot code, the partition list up to a
// missing key), the schemes built through the registry, and their partition state read back.
#pragma once
#include <string>
#include <vector>

#include "schemes/xsr_gbbm/BBMgr_GBBM2_PIA_RFS121.h"
#include "ReservedAreaSupport.h"

namespace xsrtest {

using namespace gbbmtest;

// UBA 4, locked area 4 (8 for ID 172) to 9, unlocked area 10 to 19, RBA 20 to 2047.
const Areas kShort = {4, 10, 20, 2028};

inline Bytes Sector(const Bytes& b, size_t k = 0)
{
    return Bytes(b.begin() + long(512 * k), b.begin() + long(512 * (k + 1)));
}

// A 2112-byte page of four 512-byte sectors and the spare pieces (bytes 2048 to 2063) of four
// 2112-byte pages.
inline Bytes Assembled(const std::vector<Bytes>& sectors, const std::vector<Bytes>& pieces)
{
    Bytes p(2112, 0xFF);
    for (size_t n = 0; n < 4; ++n) {
        std::copy(sectors[n].begin(), sectors[n].begin() + 512, p.begin() + long(512 * n));
        std::copy(pieces[n].begin() + 2048, pieces[n].begin() + 2064, p.begin() + long(2048 + 16 * n));
    }
    return p;
}

class XsrTest : public GbbmTest {
protected:
    // The job's options: areas, boot code, byte units off, the partitions given (each complete).
    void Job(const Areas& a = kShort, const std::vector<Part>& parts = {{1, 2, 3, 4}}, uint32_t bootBlocks = 2)
    {
        Options(a);
        for (const char* k : {"OS: Start block", "OS: Number of blocks", "LPCB location in image file"})
            rig.host.OptionErase(k);
        rig.host.OptionSet("BootCode SizeBlock", bootBlocks);
        rig.host.OptionSet("Partition Table Format start size", 0);
        for (uint32_t n = 1; n <= 32; ++n)
            for (const char* f : {" ID", " Attribute", " Start", " Length"})
                rig.host.OptionErase("Partition " + std::to_string(n) + f);
        PartitionKeysSet(parts);
    }
    // The scheme built by the registry from the options set, not yet initialised.
    BBMgr_ReservedArea* Build(uint32_t id)
    {
        Destroy();
        rig.host.OptionSet("Bad block handling type", id);
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        auto* s = dynamic_cast<BBMgr_ReservedArea*>(mgr);
        EXPECT_NE(s, nullptr) << "ID " << id;
        return s;
    }
    BBMgr_ReservedArea* Init(uint32_t id)
    {
        BBMgr_ReservedArea* s = Build(id);
        if (s != nullptr) NoRaise([&] { s->Initialize(); });
        return s;
    }
    std::vector<uint32_t> Control(uint32_t dut)
    {
        auto* s = static_cast<BBMgr_ReservedArea*>(mgr);
        return Map(dut, s->m_img_data_blks, s->NumBlocksProgGet() - 1);
    }
};

}  // namespace xsrtest
