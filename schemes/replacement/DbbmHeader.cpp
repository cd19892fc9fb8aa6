// The dBBM5.00 header page: reserved area, header blocks, replacements, header and CRC-32.
#include "schemes/replacement/DbbmHeader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/ByteOrder.h"
#include "ecc/Crc.h"
#include "ecc/EccHammingSpare.h"
#include "ose.h"

namespace {
constexpr const char* kNoMemory = "NO enough memory gotten\n";
constexpr uint32_t kHeaderBlockFlag = 0x10000000u;
}  // namespace

DbbmHeaderMgr::~DbbmHeaderMgr()
{
    dbgprintf("%s", m_rules.dtor);
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        delete[] m_hdr_buf[i];
        delete[] m_page_buf[i];
        m_hdr_buf[i] = m_page_buf[i] = nullptr;
    }
}

void DbbmHeaderMgr::Initialize()
{
    uint32_t v = 0;
    uint32_t max = (m_dev_blocks * m_rules.default_share) >> 10;
    if (m_prog_api->SFValueGet("BB: max allowed", &v) && v < m_dev_blocks) max = v;
    m_blk_bad_max = max;
    m_ReservedAreaBlocks = max + 2;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", unsigned(max), unsigned(m_ReservedAreaBlocks));
    v = 0;
    if (m_prog_api->SFValueGet("Serial Number", &v)) m_serial = v;
    dbgprintf("Serial Number = 0x%X\n", unsigned(m_serial));
    SchemeOptionsRead();

    // The framework sizes its lists by the maximum set above.
    BadBlockMgr::Initialize();

    m_hdr_bytes = 48 + 4 * m_ReservedAreaBlocks;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_hdr_buf[i] == nullptr) m_hdr_buf[i] = new (std::nothrow) uint8_t[m_hdr_bytes + m_page_buf_bytes];
        if (m_page_buf[i] == nullptr) m_page_buf[i] = new (std::nothrow) uint8_t[m_page_buf_bytes];
        if (m_hdr_buf[i] == nullptr || m_page_buf[i] == nullptr) ExcErrorMsg(553, __LINE__, m_rules.file, kNoMemory);
        std::memset(m_hdr_buf[i], 0xFF, m_hdr_bytes + m_page_buf_bytes);
        std::memset(m_page_buf[i], 0xFF, m_page_buf_bytes);
    }

    const uint32_t h = HeaderLogical();
    char text[300];
    if (m_img_blocks < m_dev_blocks) {
        std::snprintf(text, sizeof text,
                      "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, "
                      "Please note the block#%dth within your data file have to be empty, otherwise this BBM "
                      "CANNOT work properly!\n",
                      int(m_img_blocks), int(m_dev_blocks), int(h));
        MgrLogMsg(text, int(std::strlen(text)));
    }
    std::snprintf(text, sizeof text,
                  "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block "
                  "reserved area!\n",
                  int(m_dev_blocks - max), int(m_dev_blocks - 1));
    MgrLogMsg(text, int(std::strlen(text)));

    for (uint32_t b = m_dev_blocks - max; b < m_dev_blocks; ++b)
        if (b < m_img_blocks && b != h) BlockSectorSet(b, false);
    if (h < m_dev_blocks) BlockSectorSet(h, true);
    m_prog_api->SectorEnableApply();
    m_prog_api->Post2EvtLog("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void DbbmHeaderMgr::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    const uint32_t h = HeaderLogical();
    if (block == h) {
        const uint32_t* hdr = m_rules.header_in_highest ? m_HeaderPhyBlockNext : m_HeaderPhyBlock;
        repl::TranslateServed(*this, m_scan.Mask(), block, phys, [&](uint32_t d) { return hdr[d]; }, __LINE__,
                              m_rules.file);
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", int(phys[0]),
                  int(phys[1]), int(phys[2]), int(phys[3]));
        return;
    }
    repl::TranslateServed(
        *this, m_scan.Mask(), block, phys,
        [&](uint32_t d) {
            const uint32_t n = repl::Listed(*this, d);
            for (uint32_t k = 0; k < n; ++k)
                if (m_bb_list[d][k].block == block) return m_bb_list[d][k].aux;
            return block;
        },
        __LINE__, m_rules.file);
}

void DbbmHeaderMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block != HeaderLogical() || page > m_hdr_bytes / m_mainarea_sz_bytes) return;
    const uint8_t* image = data[0];
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        uint8_t* p = m_page_buf[i];
        std::memcpy(p, image, m_page_buf_bytes);
        std::memcpy(p, m_hdr_buf[i] + size_t(page) * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
        HeaderPageFinish(p);
        data[i] = p;
    }
    mode = DATA_MODE_PER_DUT;
}

bool DbbmHeaderMgr::BadBlocksReadNotify()
{
    m_scan.Begin(*this);
    if (m_scan.Stop()) return true;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM && !m_scan.Stop(); ++i)
        if (!m_scan.Failed(i)) SocketBuild(i);
    if (m_scan.Stop()) return true;
    return BMPBufferGenerate() != 0;
}

void DbbmHeaderMgr::SocketBuild(uint32_t dut)
{
    const uint32_t n = repl::Listed(*this, dut);
    BadBlkTable* list = m_bb_list[dut];
    const int64_t floor = int64_t(m_dev_blocks) - m_blk_bad_max;  // the reserved area's first block
    char text[96];

    // The two header blocks: the highest good blocks, both inside the reserved area.
    const uint32_t next = repl::RankDown(list, n, m_dev_blocks, 1);
    if (next == kNoBlock || int64_t(next) <= floor) {
        std::snprintf(text, sizeof text, "FAILED to found m_HeaderPhyBlockNext at dut%d", int(dut));
        m_scan.Fail(*this, dut, text);
        return;
    }
    const uint32_t phy = repl::RankDown(list, n, next, 1);
    if (phy == kNoBlock || int64_t(phy) < floor) {
        std::snprintf(text, sizeof text, "FAILED to found m_HeaderPhyBlock at dut%d", int(dut));
        m_scan.Fail(*this, dut, text);
        return;
    }
    m_HeaderPhyBlockNext[dut] = next;
    m_HeaderPhyBlock[dut] = phy;

    // Replacements from the top down, passing the header blocks and the bad blocks; a replacement
    // never leaves the reserved area (its entry would lie past the header).
    int64_t cursor = m_dev_blocks;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t b = list[k].block;
        if (int64_t(b) > floor) {
            list[k].aux = b;
            continue;
        }
        do {
            --cursor;
        } while (cursor >= floor &&
                 (cursor == next || cursor == phy || repl::OnList(list, n, uint32_t(cursor))));
        if (cursor < floor) {
            std::snprintf(text, sizeof text, "FAILED to found replacement block for block #%d at dut%d", int(b),
                          int(dut));
            m_scan.Fail(*this, dut, text);
            return;
        }
        list[k].aux = uint32_t(cursor);
    }
}

int DbbmHeaderMgr::BMPBufferGenerate()
{
    uint32_t c = 1;
    while ((1ull << c) < m_mainarea_sz_bytes) ++c;
    const uint32_t r = m_ReservedAreaBlocks;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        uint8_t* h = m_hdr_buf[i];
        if (h == nullptr) continue;
        std::memset(h, 0xFF, m_hdr_bytes);
        if (m_scan.Failed(i)) continue;
        std::memcpy(h, "dBBM5.00", 8);
        bbm::PutLE32(h + 8, m_serial);
        bbm::PutLE32(h + 12, 12);
        bbm::PutLE16(h + 16, m_pages_per_blk);
        h[18] = uint8_t(c);
        h[19] = 0;
        bbm::PutLE16(h + 20, r);
        bbm::PutLE16(h + 22, 0);
        bbm::PutLE32(h + 24, m_dev_blocks - r);
        bbm::PutLE32(h + 28, r);
        bbm::PutLE32(h + 32, 1);
        const uint32_t named = m_rules.header_in_highest ? m_HeaderPhyBlock[i] : m_HeaderPhyBlockNext[i];
        bbm::PutLE32(h + 36, named & 0x00FFFFFFu);
        bbm::PutLE32(h + 40, 0);
        bbm::PutLE32(h + 44, 0);
        // Entry k stands for block m_dev_blocks - 1 - k.
        auto entry = [&](uint32_t block, uint32_t value) {
            const uint32_t k = m_dev_blocks - 1 - block;
            if (block < m_dev_blocks && k < r) bbm::PutLE32(h + 48 + 4 * k, value);
        };
        const uint32_t n = repl::Listed(*this, i);
        for (uint32_t k = 0; k < n; ++k) entry(m_bb_list[i][k].aux, m_bb_list[i][k].block & 0x0FFFFFFFu);
        entry(m_HeaderPhyBlock[i], m_HeaderPhyBlock[i] | kHeaderBlockFlag);
        entry(m_HeaderPhyBlockNext[i], m_HeaderPhyBlockNext[i] | kHeaderBlockFlag);
        bbm::PutLE32(h + 44, ecc::Crc32(h, m_hdr_bytes));
        if (m_dev_width_bits == 16) BBMgr_SwapEndian(h, m_hdr_bytes, nullptr, 16);
    }
    return 0;
}

namespace dbbm {

void SectorCodesWrite(uint8_t* page, uint32_t mainBytes, uint32_t eccPos)
{
    uint8_t* spare = page + mainBytes;
    for (uint32_t k = 0; k < mainBytes / 512; ++k) {
        const uint32_t c = NANDCalcSwEcc(page + 512 * k, 512);
        spare[eccPos + 3 * k] = uint8_t(~c);
        spare[eccPos + 3 * k + 1] = uint8_t(~(c >> 8));
        spare[eccPos + 3 * k + 2] = uint8_t(~(c >> 16));
    }
}

bool SignatureWrite(uint8_t* spare, uint32_t mainBytes)
{
    static constexpr uint8_t kSig[4] = {0x42, 0x64, 0xD9, 0x12};
    if (mainBytes == 2048) {
        spare[1] = 0x0F;
        std::memcpy(spare + 2, kSig, 4);
        return true;
    }
    if (mainBytes == 512) {
        std::memcpy(spare, kSig, 4);
        spare[4] = 0x0F;
        return true;
    }
    return false;
}

}  // namespace dbbm
