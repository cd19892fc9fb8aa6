// The boot area, its socket checks and its block maps, shared by both PAN No Map schemes.
#include "schemes/replacement/PanNoMap.h"

#include <cstdio>

#include "ose.h"

namespace {

struct BootGeometry {
    uint32_t main_words;
    uint32_t pages_per_block;
    uint32_t area_blocks;
    uint32_t reserve_blocks;
};
constexpr BootGeometry findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

}  // namespace

void PanNoMapMgr::GeometryFind()
{
    for (const BootGeometry& g : findNumBootBlocks)
        if (g.main_words == m_page_size && g.pages_per_block == m_pages_per_blk) {
            m_BootAreaBlks = g.area_blocks;
            m_ReserveBlks = g.reserve_blocks;
            m_AllowedBootBad = g.reserve_blocks;
            for (auto& map : m_dwBlockMap) map = new uint32_t[m_BootAreaBlks];
            for (uint32_t d = 0; d < MAX_SOCKET_NUM; ++d) MapBuild(d);  // identity until the first scan
            return;
        }
    ExcErrorMsg(40, __LINE__, m_rules.file, "Device with these parameters is not found in table");
}

void PanNoMapMgr::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_rules.boot_area_only) {
        uint32_t v = 0;
        if (m_prog_api->SFValueGet("# of Allowable Bad Blocks in Boot Area", &v)) m_AllowedBootBad = v;
    }
    // The target keeps the reserve and everything above the boot area; the selection takes effect
    // without an apply.
    for (uint32_t b = m_BootAreaBlks - m_ReserveBlks; b < m_dev_blocks; ++b)
        m_prog_api->SectorEnableSet(1, b, false);
}

uint32_t PanNoMapMgr::NumBlocksProgGet()
{
    const uint32_t user = m_BootAreaBlks - m_ReserveBlks;
    return m_img_blocks < user ? m_img_blocks : user;
}

void PanNoMapMgr::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    repl::TranslateServed(
        *this, m_scan.Mask(), block, phys,
        [&](uint32_t d) { return block < m_BootAreaBlks ? m_dwBlockMap[d][block] : kNoBlock; }, __LINE__,
        m_rules.file);
}

bool PanNoMapMgr::BadBlocksReadNotify()
{
    m_scan.Begin(*this);
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        const uint32_t n = repl::Listed(*this, i);
        const int skt = int(SocketNumChange(i + 1));
        char text[96];
        if (!m_rules.boot_area_only) {
            if (n > m_ReserveBlks) {
                std::snprintf(text, sizeof text, "Too many bad blocks in SKT%d (%d bad blks)", skt, int(n));
                m_scan.Fail(*this, i, text);
            }
        } else {
            uint32_t inArea = 0;
            for (uint32_t k = 0; k < n; ++k) inArea += m_bb_list[i][k].block < m_BootAreaBlks;
            if (inArea > m_AllowedBootBad) {
                std::snprintf(text, sizeof text,
                              "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)", skt,
                              int(inArea));
                m_scan.Fail(*this, i, text);
            }
        }
        MapBuild(i);
    }
    return m_scan.Stop();
}

void PanNoMapMgr::MapBuild(uint32_t dut)
{
    uint32_t* map = m_dwBlockMap[dut];
    for (uint32_t m = 0; m < m_BootAreaBlks; ++m) map[m] = m;
    if (m_scan.Failed(dut)) return;  // a failed socket leaves the job: no replacement is needed
    const uint32_t user = m_BootAreaBlks - m_ReserveBlks;
    const uint32_t n = repl::Listed(*this, dut);
    const BadBlkTable* list = m_bb_list[dut];
    // The k-th bad user block (from 0) takes the (k + 1)-th good block down from the area's top.
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t m = list[k].block;
        if (m >= user) continue;
        const uint32_t c = repl::RankDown(list, n, m_BootAreaBlks, k + 1);
        if (c == kNoBlock || c < user)
            ExcErrorMsg(40, __LINE__, m_rules.file, "Too many bad blocks in Device");
        map[m] = c;
    }
}

PanNoMapMgr::~PanNoMapMgr()
{
    dbgprintf("%s", m_rules.dtor);
    for (auto& map : m_dwBlockMap) {
        delete[] map;
        map = nullptr;
    }
}
