// Scheme "Multiple Partition Uboot" (ID 184): the Generic Multiple Partition scheme with the last
// two device blocks kept for an MTD-style table in the NFC controller's sector order ("Bbt0" in the
// last block, "1tbB" before it, the controller's Reed-Solomon code in every sector tail), and its
// own page check at power-up: a block is bad where bytes 512, 517 and 2048 of page 0 all differ
// from 0xFF.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ecc/EccNfcRs.h"
#include "schemes/partition/BBMgr_GenericMPF.h"
#include "schemes/partition_tables/MtdBbt.h"

namespace {
constexpr const char* kFile = "BBMgr_MPF_Uboot";
constexpr const char* kNoMemory = "Not Enough Available memory.";
constexpr uint32_t kMainBytes = 2048;  // the page this scheme serves: 2048 main and 64 spare bytes
constexpr uint32_t kSpareBytes = 64;
constexpr uint32_t kSectorData = 512;
constexpr uint32_t kChunk = 16;  // spare bytes per sector
constexpr uint32_t kMarkAt[3] = {512, 517, 2048};
constexpr uint32_t kTableAreaOp = 7;  // operation code of a bad block among the last four

template <class T>
std::unique_ptr<T[]> Take(size_t n)
{
    std::unique_ptr<T[]> p(new (std::nothrow) T[n]);
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, kNoMemory);
    return p;
}

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_MPF_Uboot>(params); }

    void Initialize() override;
    // The last two blocks in place on every socket, the others through the tables.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        if (m_mark_info) std::memset(m_mark_info.get(), 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkQueryPage(int index, int, int& page, uint16_t* expect, uint16_t* mask) override
    {
        page = index;
        if (expect != nullptr && m_mark_expect) std::memcpy(expect, m_mark_expect.get(), m_page_sz_bytes * 2);
        if (mask != nullptr && m_mark_mask) std::memcpy(mask, m_mark_mask.get(), m_page_sz_bytes * 2);
        return 1;
    }
    int BB_MarkAnalyzePageResult(int index, int block, uint16_t* result) override;
    int BB_MarkGetNumPages(int) override { return 1; }
    bool BB_GetBadBlockInfo(uint8_t* info) override
    {
        if (info == nullptr || !m_mark_info) return false;
        std::memcpy(info, m_mark_info.get(), m_dev_blocks);
        return true;
    }

    // Page data of the table blocks.
    void GetBlankPage(DATA_MODE_E& mode, uint8_t** data);
    void GetBBTable(int type, DATA_MODE_E& mode, uint8_t** data);
    // One socket's table in device column order: "Bbt0" (type 1) or "1tbB" (type 2) with its 0x00
    // at the start of the spare area, the codes of the listed blocks in the main area.
    void GenerateBBTable(int type, uint8_t* page, const BadBlkTable* list, uint32_t count);
    // The code of each sector (its 512 main bytes and the first 7 bytes of its spare chunk) into
    // bytes 7-15 of the chunk, then the page into the controller's sector order.
    void InsertECCInPage(uint8_t* page);
    void PopulateSubPageBuffer(uint32_t sector, const uint8_t* page, uint8_t* out519);
    void CopyECCToPageBuffer(uint32_t sector, uint8_t* page, const uint8_t* spare16);
    // Device column order (2048 main bytes, four 16-byte spare chunks) into sector order: sector s
    // holds main bytes 512s to 512s + 511, then spare chunk s.
    void RearrangePageBuffer(uint8_t* page);

    std::unique_ptr<uint8_t[]> m_blank_page;
    std::unique_ptr<uint8_t[]> m_bbt_page[MAX_SOCKET_NUM];
    std::unique_ptr<uint16_t[]> m_mark_expect;  // one entry per page byte
    std::unique_ptr<uint16_t[]> m_mark_mask;
    std::unique_ptr<uint8_t[]> m_mark_info;  // per block, the sockets whose page check found a mark

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

void BBMgr_MPF_Uboot::Log(const char* format, ...)
{
    char line[100];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_prog_api->Post2EvtLog(line);
}

void BBMgr_MPF_Uboot::Initialize()
{
    // The sector order and the mark positions are those of this page size.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    BBMgr_GenericMPF::Initialize();
    if (m_dev_blocks / 4 > m_mainarea_sz_bytes)
        ExcErrorMsg(553, __LINE__, kFile, "Bad block manager does not support creating tables larger than 1 page.");
    const uint32_t n = m_page_sz_bytes;
    if (!m_blank_page) {
        m_blank_page = Take<uint8_t>(n);
        std::memset(m_blank_page.get(), 0xFF, n);
    }
    for (auto& p : m_bbt_page)
        if (!p) p = Take<uint8_t>(n);
    if (!m_mark_expect) {
        m_mark_expect = Take<uint16_t>(n);
        m_mark_mask = Take<uint16_t>(n);
        for (uint32_t k = 0; k < n; ++k) {
            m_mark_expect[k] = 0x00FF;
            m_mark_mask[k] = 0x00FF;
        }
        for (uint32_t at : kMarkAt) m_mark_mask[at] = 0;
    }
    if (!m_mark_info) {
        m_mark_info = Take<uint8_t>(m_dev_blocks);
        std::memset(m_mark_info.get(), 0, m_dev_blocks);
    }
    // The two table blocks are programmed whatever the partitions say.
    for (uint32_t b : {m_dev_blocks - 2, m_dev_blocks - 1}) {
        m_prog_api->SectorEnableSet(1, b, true);
        m_prog_api->SectorEnableApply();
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    if (uint64_t(block) + 2 < m_dev_blocks) return BBMgr_GenericMPF::BlockNumTranslate(block, phys);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
}

void BBMgr_MPF_Uboot::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                  ImagePageInfo& win)
{
    if (uint64_t(block) + 2 < m_dev_blocks || block >= m_dev_blocks || page >= m_pages_per_blk)
        return BBMgr_GenericMPF::PageDataGet(block, page, mode, data, win);
    if (page != 0) return GetBlankPage(mode, data);
    GetBBTable(int(m_dev_blocks - block), mode, data);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) InsertECCInPage(data[s]);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, uint8_t** data)
{
    mode = DATA_MODE_ALL_DUTS;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_blank_page.get();
}

void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, uint8_t** data)
{
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        GenerateBBTable(type, m_bbt_page[s].get(), m_bb_list[s], partition::ListedCount(*this, s));
        data[s] = m_bbt_page[s].get();
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int type, uint8_t* page, const BadBlkTable* list, uint32_t count)
{
    std::memset(page, 0xFF, m_page_sz_bytes);
    if (type == 1 || type == 2) {
        std::memcpy(page + m_mainarea_sz_bytes, type == 1 ? mtd_bbt::kSigMain : mtd_bbt::kSigMirror, 4);
        page[m_mainarea_sz_bytes + 4] = 0x00;
    }
    for (uint32_t k = 0; list != nullptr && k < count; ++k) {
        const uint32_t b = list[k].block;
        if (b >= m_dev_blocks || b / 4 >= m_mainarea_sz_bytes) continue;
        page[b / 4] = uint8_t(page[b / 4] & mtd_bbt::kBlockMask[b & 3]);
    }
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(uint32_t sector, const uint8_t* page, uint8_t* out519)
{
    std::memcpy(out519, page + kSectorData * sector, kSectorData);
    std::memcpy(out519 + kSectorData, page + m_mainarea_sz_bytes + kChunk * sector, 7);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(uint32_t sector, uint8_t* page, const uint8_t* spare16)
{
    std::memcpy(page + m_mainarea_sz_bytes + kChunk * sector + 7, spare16 + 7, 9);
}

void BBMgr_MPF_Uboot::InsertECCInPage(uint8_t* page)
{
    if (page == nullptr) return;
    for (uint32_t s = 0; s < m_mainarea_sz_bytes / kSectorData; ++s) {
        uint8_t sub[kSectorData + 7];
        uint8_t spare[kChunk];
        PopulateSubPageBuffer(s, page, sub);
        calc_ecc(sub, spare);
        CopyECCToPageBuffer(s, page, spare);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(uint8_t* page)
{
    uint8_t spare[kSpareBytes];
    std::memcpy(spare, page + kMainBytes, kSpareBytes);
    // From the top down: every main byte moves up (or stays), so none is overwritten before it moves.
    uint32_t main = kMainBytes, chunk = kSpareBytes;
    for (uint32_t k = kMainBytes + kSpareBytes; k-- > 0;)
        page[k] = k % (kSectorData + kChunk) < kSectorData ? page[--main] : spare[--chunk];
}

int BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, uint16_t* result)
{
    ActiveDUTMaskGet();
    if (block < 0 || uint32_t(block) >= m_dev_blocks || !m_mark_info)
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: block<m_dev_blocks");
    const uint16_t a = uint16_t(result[kMarkAt[0]] & result[kMarkAt[1]] & result[kMarkAt[2]]);
    if (a != 0) m_mark_info[uint32_t(block)] = uint8_t(a);
    return 0;
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify()
{
    const bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
    const uint32_t dev = m_dev_blocks;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A data block whose device block reaches a table block would share it with the table.
        for (uint32_t j = 0; !stop && m_block_map[s] != nullptr && j < kMaxParts; ++j) {
            if (!IsPartitionUsed(j)) continue;
            for (uint64_t l = m_part_start[j]; l < uint64_t(m_part_start[j]) + m_part_len[j] && l + 2 < dev; ++l) {
                const uint32_t v = m_block_map[s][l];
                if (v == kNoBlock || v + 2 < dev) continue;
                partition::ReserveFail(*this, s, j, partition::ReserveText::Dut);
                break;
            }
        }
        const uint32_t listed = partition::ListedCount(*this, s);
        for (uint32_t k = 0; k < listed; ++k) {
            const uint32_t b = m_bb_list[s][k].block;
            if (uint64_t(b) + 4 < dev) continue;
            Log("Device failed due to bad block in table area: skt:%d blkNum:%d", int(s), int(b));
            m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kTableAreaOp), uint8_t(1u << s), 0, 0);
            break;
        }
    }
    return stop;
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Multiple Partition Uboot",
                                                         .BBUniqueID = 184,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MPF_Uboot::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 184, .Options = kGenericMpfNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
