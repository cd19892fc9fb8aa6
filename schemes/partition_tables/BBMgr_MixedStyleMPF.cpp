// "Mixed style Multiple Partition" (ID 156): up to 16 partitions from optional "QMP Partition %d"
// options, each with its own bad-block style: 0 none (a bad block's pages are not written there),
// 1 skipped upwards from the partition start, 2 skipped downwards from the partition end and a table
// partition, 3 none and a table partition. Translation is worked out per request (no map).
//
// Page 0 of every table block carries the socket's MTD-style table (two bits per block, "Bbt0" in the
// device's last block, "1tbB" elsewhere) as four 528-byte sectors, each with the 10-byte
// Reed-Solomon parity over GF(2^10) of its 512 table bytes in its tail. At power-up the table is read
// back through the table words; every code but 11 counts as bad. While programming, the highest table
// block and block 0 exchange their places in the engine's order, so a table block goes first.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/PartitionMap.h"
#include "ecc/EccRsSpare.h"
#include "frame/LM_Phapi.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_MixedStyleMPF";
constexpr uint32_t kParts = 16;
constexpr uint32_t kNoPart = 16;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kSectorBytes = 528;  // 512 table bytes and a 16-byte tail
constexpr uint32_t kSectorData = 512;
constexpr uint32_t kBlocksPerSector = 2048;
constexpr uint32_t kPowerUpOp = 7;

enum Style : uint32_t { kStyleNone = 0, kStyleSkip = 1, kStyleMapSkip = 2, kStyleMapNone = 3 };

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    explicit BBMgr_MixedStyleMPF(const BB_SCHEME_PARAMS& p) : BadBlockMgr(p), m_field(10)
    {
        mixed_mpf::GeneratorPolynomial(m_field, m_rs_g);
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MixedStyleMPF>(params); }
    ~BBMgr_MixedStyleMPF() override
    {
        dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
        for (uint8_t*& p : m_bbt_page) {
            HostFree(p);
            p = nullptr;
        }
        HostFree(m_swap_page);
        m_swap_page = nullptr;
        HostFree(m_BadBlockInfo_p);
        m_BadBlockInfo_p = nullptr;
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t out[4]) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    // Read sees plain image data, without tables or exchange; nothing of a block outside every
    // partition.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        if (FindPartition(block) == kNoPart) {
            data = nullptr;
            return;
        }
        BadBlockMgr::PageDataGetRead(block, page, data, win);
    }
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_disturb_blank_check ? 1 : 0; }
    int BB_QueryStyle() override { return TablePart() != kNoPart ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override
    {
        for (int32_t& f : m_bbt_found_page) f = -1;
        if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
        return 1;
    }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return int(m_BBTablepages); }
    bool BB_GetBadBlockInfo(uint8_t* info) override;

    // The downward skip of style 2: d goes to the (x + 1)-th block, counted down from end, that is
    // not bad on the socket, x being end - d.
    virtual void Skip_Rev(uint32_t block, uint32_t out[4], uint32_t end);

    uint32_t FindPartition(uint32_t a) const;
    bool IsPartitionUsed(uint32_t j) const
    {
        return j < kParts && m_part_start[j] != kNone && m_part_length[j] != 0 && m_part_length[j] != kNone;
    }

private:
    static bool TableStyle(uint32_t style) { return style == kStyleMapSkip || style == kStyleMapNone; }
    // The first used partition of style 2 or 3, or kNoPart.
    uint32_t TablePart() const
    {
        for (uint32_t j = 0; j < kParts; ++j)
            if (IsPartitionUsed(j) && TableStyle(m_part_style[j])) return j;
        return kNoPart;
    }
    // Image block a in the engine's order: block 0 and the table block exchanged while programming.
    uint32_t Exchanged(uint32_t a) const;
    bool Listed(uint32_t s, uint32_t block) const { return partition::BadInRange(*this, s, block, block) != 0; }
    // Bad blocks a socket may have in used partition j before it fails.
    uint32_t BadAllowed(uint32_t j) const;
    void TablePageBuild(uint32_t s, uint32_t page, uint32_t d);

    uint32_t m_part_start[kParts] = {};
    uint32_t m_part_end[kParts] = {};
    uint32_t m_part_length[kParts] = {};
    uint32_t m_part_datafile_start[kParts] = {};
    uint32_t m_part_style[kParts] = {};
    uint32_t m_part_maxBB[kParts] = {};
    bool m_part_no_padding[kParts] = {};

    uint8_t* m_bbt_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_swap_page = nullptr;
    uint8_t* m_BadBlockInfo_p = nullptr;
    int32_t m_bbt_found_page[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    uint32_t m_BBTablepagesPerBlock = 0;
    uint32_t m_BBTablepages = 0;
    uint32_t m_bbmap_block = kNone;
    uint32_t m_bb_mark_location = 0;
    uint32_t m_bbmarkmask = 0;
    bool m_disturb_blank_check = false;

    // The Reed-Solomon code of the table sectors: n 520, k 512, t 4, over GF(2^10).
    static constexpr uint32_t kRsN = 520, kRsK = 512, kRsT = 4;
    mixed_mpf::BinaryGaloisField m_field;
    uint32_t m_rs_g[9] = {};
};

void BBMgr_MixedStyleMPF::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_bbmap_block = kNone;
    for (uint8_t*& p : m_bbt_page)
        if (p == nullptr) p = static_cast<uint8_t*>(HostAllocZeroed(m_page_buf_bytes, "the table pages", __LINE__, kFile));
    if (m_swap_page == nullptr)
        m_swap_page = static_cast<uint8_t*>(HostAllocZeroed(m_page_buf_bytes, "the exchange page", __LINE__, kFile));

    FlashProgAPI* api = m_prog_api;
    for (uint32_t j = 0; j < kParts; ++j) {
        char key[partition::kKeyLen];
        auto read = [&](const char* what, uint32_t& v) {
            std::snprintf(key, sizeof key, "QMP Partition %d %s", int(j + 1), what);
            return api->SFValueGet(key, &v);
        };
        uint32_t v = kNone;
        m_part_start[j] = read("Start", v) ? v : kNone;
        m_part_datafile_start[j] = m_part_start[j];
        v = kNone;
        m_part_end[j] = read("End", v) ? v : kNone;
        v = 0;
        m_part_length[j] = read("Length", v) ? v : 0;
        uint32_t style = kNone, attr = kNone;
        const bool hasStyle = read("Style", style) && style != kNone;
        const bool hasAttr = read("Attribute", attr);
        m_part_no_padding[j] = false;
        if (hasStyle) {
            m_part_style[j] = style;
        } else if (hasAttr && (attr & 0xFFu) != 0xFFu) {
            m_part_style[j] = attr & 0x7Fu;
            m_part_no_padding[j] = (attr & 0x80u) != 0;
        } else {
            m_part_style[j] = kStyleSkip;
        }
        uint32_t maxBB = kNone;
        const uint32_t start = m_part_start[j], end = m_part_end[j], len = m_part_length[j];
        if (read("maxBB", maxBB) && maxBB != kNone)
            m_part_maxBB[j] = maxBB;
        else if (hasAttr && (attr >> 16) != 0xFFFFu)
            m_part_maxBB[j] = attr >> 16;
        else if (m_part_style[j] == kStyleNone)
            m_part_maxBB[j] = end - start;
        else if (m_part_style[j] == kStyleMapNone)
            m_part_maxBB[j] = end == start ? 0 : end - start - 1;
        else
            m_part_maxBB[j] = end - start - len + 1;
    }

    // Spare blocks that the image file leaves out lower the image start of the partitions above.
    for (uint32_t j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j) || !m_part_no_padding[j]) continue;
        const uint32_t spare = m_part_end[j] - m_part_start[j] - m_part_length[j] + 1;
        for (uint32_t k = 0; k < kParts; ++k)
            if (IsPartitionUsed(k) && m_part_start[k] > m_part_start[j]) m_part_datafile_start[k] -= spare;
    }

    for (uint32_t j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j)) continue;
        const uint32_t start = m_part_start[j], end = m_part_end[j], len = m_part_length[j];
        // A used partition ends inside the device, or has no End (-1): it then reaches up to the
        // device's end, where its translation stops.
        if (end != kNone && end >= m_dev_blocks)
            ExcErrorMsg(553, __LINE__, kFile, "Partition End Address exceeds device size.");
        // Image blocks beyond the partition would be switched off and their data lost.
        if (int64_t(len) > int64_t(end) - int64_t(start) + 1)
            ExcErrorMsg(553, __LINE__, kFile, "Partition length exceeds partition size.");
        // A partition above one whose spare blocks the image file leaves out would lose its first
        // image blocks (they lie below its start).
        if (m_part_no_padding[j])
            for (uint32_t k = 0; k < kParts; ++k)
                if (IsPartitionUsed(k) && m_part_start[k] > start) {
                    char text[64];
                    std::snprintf(text, sizeof text, "Invalid setting for \"QMP Partition %d Attribute\"", int(j + 1));
                    ExcErrorMsg(553, __LINE__, kFile, text);
                }
        char line[256];
        int n = std::snprintf(line, sizeof line,
                              "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ", int(j),
                              start, end, len, int(m_part_datafile_start[j]));
        if (m_part_no_padding[j]) n += std::snprintf(line + n, sizeof line - size_t(n), "NO PADDING ");
        std::snprintf(line + n, sizeof line - size_t(n), "style = 0x%X, maxBB = #%d [IN BLOCK]\n", m_part_style[j],
                      int(m_part_maxBB[j]));
        api->Post2EvtLog(line);
    }
    api->Post2EvtLog(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");

    const uint32_t blocks = NumBlocksProgGet();
    for (uint32_t a = 0; a < blocks; ++a) {
        const uint32_t p = FindPartition(a);
        if (p == kNoPart) {
            BlockSectorSet(a, false);
            api->SectorEnableApply();
        } else if (TableStyle(m_part_style[p])) {
            m_bbmap_block = a;
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", int(a));
            BlockSectorSet(a, true);
            api->SectorEnableApply();
        }
    }

    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = static_cast<uint8_t*>(api->HostBufAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }

    m_bbmarkmask = 0xFF00;
    m_bb_mark_location = (m_page_buf_bytes / kSectorBytes) * kSectorBytes - 15;
    if (m_dev_word_size == 2)
        api->Post2EvtLog(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
            "function under 16bit mode.\n");

    const uint32_t perPage = 4 * m_mainarea_sz_bytes;
    m_BBTablepagesPerBlock = perPage == 0 ? 0 : (m_dev_blocks + perPage - 1) / perPage;
    const uint32_t t = TablePart();
    m_BBTablepages = t == kNoPart ? 0 : m_BBTablepagesPerBlock * m_part_length[t];
    // Worked out for this job: a later job may give other styles.
    m_disturb_blank_check = false;
    for (uint32_t j = 0; j < kParts; ++j)
        if (IsPartitionUsed(j) && (m_part_style[j] == kStyleNone || m_part_style[j] == kStyleMapNone))
            m_disturb_blank_check = true;

    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", int(m_BBTablepagesPerBlock),
              int(m_BBTablepages));
    char line[100];
    std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  int((m_bb_mark_location - m_mainarea_words) / m_dev_word_size), m_bbmarkmask);
    api->Post2EvtLog(line);
}

uint32_t BBMgr_MixedStyleMPF::FindPartition(uint32_t a) const
{
    for (uint32_t j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j) || a < m_part_start[j] || a > m_part_end[j]) continue;
        const uint64_t len = m_part_length[j];
        if (m_part_style[j] == kStyleMapSkip) {
            if (int64_t(a) > int64_t(m_part_end[j]) - int64_t(len)) return j;
        } else if (a >= m_part_datafile_start[j] && a < uint64_t(m_part_datafile_start[j]) + len) {
            return j;
        }
    }
    return kNoPart;
}

uint32_t BBMgr_MixedStyleMPF::Exchanged(uint32_t a) const
{
    if (m_bbmap_block == kNone) return a;
    const AlgorithmTypes::DEV_OP_E* op = m_prog_api->CurrentDevOpGet();
    if (op == nullptr || (*op != AlgorithmTypes::PROGRAM && *op != AlgorithmTypes::PROG_VERIFY_PRE_SEC)) return a;
    // Block 0 outside every partition takes no part in the job: nothing to exchange it with.
    if (FindPartition(0) == kNoPart) return a;
    if (a == 0) return m_bbmap_block;
    if (a == m_bbmap_block) return 0;
    return a;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(uint32_t block, uint32_t out[4])
{
    const uint32_t a = Exchanged(block);
    const uint32_t p = FindPartition(a);
    // Such a block is out of the job: the engine never translates it.
    if (p == kNoPart) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    const uint32_t d = a - m_part_datafile_start[p] + m_part_start[p];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) out[s] = d;
    switch (m_part_style[p]) {
        case kStyleNone:
        case kStyleMapNone:
            return;
        case kStyleSkip:
            BlockNumTranslate_Skip(d, out, m_part_start[p]);
            return;
        case kStyleMapSkip:
            Skip_Rev(d, out, m_part_end[p]);
            return;
        default:
            ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }
}

void BBMgr_MixedStyleMPF::Skip_Rev(uint32_t block, uint32_t out[4], uint32_t end)
{
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t listed = partition::ListedCount(*this, s);
        int64_t cur = block, top = end;
        for (;;) {
            uint32_t c = 0;
            for (uint32_t k = 0; k < listed; ++k) {
                const int64_t b = m_bb_list[s][k].block;
                if (b >= cur && b <= top) ++c;
            }
            if (c == 0) break;
            top = cur - 1;
            cur -= c;
        }
        out[s] = cur < 0 ? kNone : uint32_t(cur);
        if (out[s] >= m_dev_blocks && (active & (1u << s)) != 0) ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }
}

uint32_t BBMgr_MixedStyleMPF::BadAllowed(uint32_t j) const
{
    uint32_t allowed = m_part_maxBB[j];
    if (m_part_style[j] == kStyleSkip || m_part_style[j] == kStyleMapSkip) {
        // A skip never leaves its partition: no more bad blocks than spare blocks, whatever maxBB
        // allows (past its End the skip would land on the next partition's blocks). The line
        // still names maxBB.
        const int64_t spare = int64_t(m_part_end[j]) - int64_t(m_part_start[j]) + 1 - int64_t(m_part_length[j]);
        if (spare < int64_t(allowed)) allowed = spare < 0 ? 0 : uint32_t(spare);
    }
    return allowed;
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t count[kParts] = {};
        const uint32_t listed = partition::ListedCount(*this, s);
        for (uint32_t k = 0; k < listed; ++k) {
            const uint32_t b = m_bb_list[s][k].block;
            for (uint32_t j = 0; j < kParts; ++j)
                if (IsPartitionUsed(j) && m_part_start[j] <= b && b <= m_part_end[j]) {
                    ++count[j];
                    break;
                }
        }
        for (uint32_t j = 0; j < kParts; ++j) {
            if (!IsPartitionUsed(j)) continue;
            const uint32_t allowed = BadAllowed(j);
            if (count[j] <= allowed) continue;
            char line[120];
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                          int(count[j]), int(j), int(s), int(m_part_maxBB[j]));
            m_prog_api->Post2EvtLog(line);
            if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kPowerUpOp), uint8_t(1u << s), 0, 1))
                return true;
        }
    }
    return false;
}

void BBMgr_MixedStyleMPF::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                      ImagePageInfo& win)
{
    const uint32_t a = Exchanged(block);
    if (a != block) {
        // The exchanged block's page straight from the image.
        mode = DATA_MODE_ALL_DUTS;
        const uint64_t offset = (uint64_t(a) * m_pages_per_blk + page) * m_page_sz_bytes;
        if (page >= m_pages_per_blk || offset > 0xFFFFFFFFu) ExcErrorMsg(40, __LINE__, kFile, nullptr);
        uint8_t* dest = m_swap_page;
        if (m_prog_api->ImageBufGet(uint32_t(offset), &dest, m_page_sz_bytes) < m_page_sz_bytes)
            ExcErrorMsg(552, __LINE__, kFile, "ImageBufGet Failed");
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_swap_page;
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, win);
    }
    const uint32_t p = FindPartition(a);
    if (p == kNoPart) return;
    const uint32_t d = a - m_part_datafile_start[p] + m_part_start[p];
    const uint32_t style = m_part_style[p];
    if (mode == DATA_MODE_ALL_DUTS)
        for (uint32_t s = 1; s < MAX_SOCKET_NUM; ++s) data[s] = data[0];
    if (style == kStyleNone || style == kStyleMapNone)
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            if (Listed(s, d)) {
                mode = DATA_MODE_PER_DUT;
                data[s] = nullptr;
            }
    if (!TableStyle(style) || uint64_t(4) * page * m_mainarea_sz_bytes > m_dev_blocks) return;
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (data[s] == nullptr || m_bbt_page[s] == nullptr) continue;
        std::memcpy(m_bbt_page[s], data[s], m_page_buf_bytes);
        TablePageBuild(s, page, d);
        data[s] = m_bbt_page[s];
    }
}

void BBMgr_MixedStyleMPF::TablePageBuild(uint32_t s, uint32_t page, uint32_t d)
{
    uint8_t* p = m_bbt_page[s];
    BBMgr_SwapEndian(p, 0, nullptr, 0);
    static constexpr uint8_t kMain[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
    static constexpr uint8_t kMirror[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
    std::memcpy(p + kSectorData + 2, d == m_dev_blocks - 1 ? kMain : kMirror, 4);
    const uint32_t listed = partition::ListedCount(*this, s);
    for (uint32_t i = 0; (i + 1) * kSectorBytes <= m_page_buf_bytes; ++i) {
        uint8_t* sector = p + i * kSectorBytes;
        const uint64_t h = uint64_t(4) * page * m_mainarea_sz_bytes + uint64_t(kBlocksPerSector) * i;
        std::memset(sector, 0xFF, kSectorData);
        if (i == 1) sector[kSectorData] = 0x01;
        if (h <= m_dev_blocks)
            for (uint32_t k = 0; k < listed; ++k) {
                const uint64_t b = m_bb_list[s][k].block;
                if (b < h || b >= h + kBlocksPerSector) continue;
                const uint32_t at = uint32_t(b - h);
                sector[at / 4] = uint8_t(sector[at / 4] & ~(3u << (2 * (at % 4))));
            }
        mixed_mpf::SectorParity(sector, sector + kSectorData + 6);
    }
    BBMgr_SwapEndian(p, 0, nullptr, 0);
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page)
{
    const uint32_t t = TablePart();
    if (index < 0 || uint32_t(index) >= m_BBTablepages || t == kNoPart || m_BBTablepagesPerBlock == 0) return 0;
    page = int(uint32_t(index) % m_BBTablepagesPerBlock);
    const uint32_t q = uint32_t(index) / m_BBTablepagesPerBlock;
    block = int(m_part_style[t] == kStyleMapNone ? m_part_start[t] + q : m_part_end[t] - m_part_length[t] + 1 + q);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index < 0 || uint32_t(index) >= m_BBTablepages || m_BBTablepagesPerBlock == 0) return 0;
    const uint32_t pg = uint32_t(index) % m_BBTablepagesPerBlock;
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* p = m_bbt_page[s];
        if ((active & (1u << s)) == 0 || data == nullptr || data[s] == nullptr || p == nullptr) continue;
        std::memset(p, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(p, reinterpret_cast<uint8_t*>(data[s]), 0, 0);
        BBMgr_SwapEndian(p, 0, nullptr, 0);
        for (uint32_t i = 0; (i + 1) * kSectorBytes <= m_page_sz_bytes; ++i) {
            const uint64_t h = uint64_t(4) * pg * m_mainarea_sz_bytes + uint64_t(kBlocksPerSector) * i;
            if (h > m_dev_blocks) break;
            const uint8_t* sector = p + i * kSectorBytes;
            const uint8_t* sig = sector + kSectorData + 2;
            if (std::memcmp(sig, "Bbt0", 4) != 0 && std::memcmp(sig, "1tbB", 4) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
                break;
            }
            uint8_t parity[10];
            mixed_mpf::SectorParity(sector, parity);
            if (std::memcmp(parity, sector + kSectorData + 6, 10) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                break;
            }
            for (uint32_t t = 0; t < kSectorData; ++t)
                for (uint32_t k = 0; k < 4; ++k) {
                    const uint64_t b = h + 4 * t + k;
                    if (((sector[t] >> (2 * k)) & 3u) != 3u && b < m_dev_blocks)
                        m_BadBlockInfo_p[b] = uint8_t(m_BadBlockInfo_p[b] | (1u << s));
                }
            if (m_bbt_found_page[s] < int32_t(pg)) m_bbt_found_page[s] = int32_t(pg);
        }
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(uint8_t* info)
{
    if (info == nullptr || m_BadBlockInfo_p == nullptr) return false;
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) != 0 && m_bbt_found_page[s] < int32_t(m_BBTablepagesPerBlock) - 1) return false;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Mixed style Multiple Partition",
                                                         .BBUniqueID = 156,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MixedStyleMPF::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "QMP Partition %d Start",
     .Absent = "0xFFFFFFFF (the partition is unused)",
     .Accepted = "the partition's first block; 0xFFFFFFFF: the partition is unused",
     .HasDefault = true,
     .Default = kNone,
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d End",
     .Absent = "0xFFFFFFFF (the partition reaches the device's end)",
     .Accepted = "the partition's last block, at most 2047; a later one stops the job with 553",
     .HasDefault = true,
     .Default = kNone,
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Length",
     .Absent = "0 (the partition is unused)",
     .Accepted =
         "the partition's image blocks (0 or 0xFFFFFFFF: unused); more than End - Start + 1 stops the job "
         "with 553",
     .HasDefault = true,
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Style",
     .Absent = "the style \"QMP Partition N Attribute\" gives, else 1",
     .Accepted =
         "0 bad blocks kept in place, 1 skipped upwards from Start, 2 a bad-block table and bad blocks "
         "skipped downwards from End, 3 a bad-block table and bad blocks kept in place; 0xFFFFFFFF as "
         "absent; other values stop the job with 40 at the partition's first block",
     .HasDefault = true,
     .Default = kNone,
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Attribute",
     .Absent = "none (style 1 unless \"QMP Partition N Style\" gives one)",
     .Accepted =
         "a low byte other than 0xFF gives the style in bits 0-6, and bit 7 says the image file leaves out "
         "the partition's spare blocks (the highest used partition only, otherwise the job stops with "
         "553); bits 16-31 other than 0xFFFF give its maximum of bad blocks",
     .HasDefault = true,
     .Default = kNone,
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d maxBB",
     .Absent = "what \"QMP Partition N Attribute\" gives, else the partition's spare blocks (style 0: End - "
               "Start, style 3: End - Start - 1)",
     .Accepted = "the bad blocks a socket may have in the partition; 0xFFFFFFFF as absent",
     .HasDefault = true,
     .Default = kNone,
     .Numbered = "1-16"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 156, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
