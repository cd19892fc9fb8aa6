// Scheme "BBM ICERA" (ID 152): header copies with a checksum and a bitmap page each, boot-code
// copies and file-system partitions that skip their own bad blocks, and the bitmaps read back in
// table style.
#include "schemes/partition_tables/BBMgr_ICERA.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/Checksums.h"
#include "ecc/EccHammingSpare.h"
#include "ose.h"
#include "schemes/partition_tables/MtdBbt.h"

namespace {
constexpr const char* kFile = "BBMgr_ICERA";
constexpr uint32_t kReadOp = 6;  // operation code of the failures found after the scan

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BBM ICERA",
                                                         .BBUniqueID = 152,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_ICERA::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 152, .Options = kIceraOptionNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace

const BBMgr_ICERA::Variant BBMgr_ICERA::kVariant = {.name = "BBMgr_ICERA", .fifth_entry = false};

const char* const BBMgr_ICERA::SPNAMEs_FILESYSTEMPRTs_START_BLK[kParts] = {
    "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
const char* const BBMgr_ICERA::SPNAMEs_FILESYSTEMPRTs_DATABLKs[kParts] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

BBMgr_ICERA::BBMgr_ICERA(const BB_SCHEME_PARAMS& p, const Variant& v) : BadBlockMgr(p), m_variant(v) {}

BadBlockMgr* BBMgr_ICERA::Construct(BB_SCHEME_PARAMS* p)
{
    return PoolConstruct<BBMgr_ICERA>(p);
}

BBMgr_ICERA::~BBMgr_ICERA()
{
    dbgprintf("%s: dtor\n", m_variant.name);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_HeaderPage_p[s]);
        HostFree(m_BitmapPage_p[s]);
        HostFree(m_EccPage_p[s]);
        m_HeaderPage_p[s] = m_BitmapPage_p[s] = m_EccPage_p[s] = nullptr;
    }
    HostFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

uint32_t BBMgr_ICERA::NumBlocksProgGet()
{
    const uint32_t room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}

bool BBMgr_ICERA::PartitionUsed(uint32_t i) const
{
    const uint32_t n = const_cast<BBMgr_ICERA*>(this)->NumBlocksProgGet();
    return i < kParts && m_dwFSPartStart[i] < n && m_dwFSPartBlocks[i] != 0;
}

int BBMgr_ICERA::FindFSPartition(uint32_t block) const
{
    for (uint32_t i = 0; i < kParts; ++i)
        if (PartitionUsed(i) && m_dwFSPartStart[i] <= block &&
            block - m_dwFSPartStart[i] < m_dwFSPartBlocks[i])
            return int(i);
    return -1;
}

void BBMgr_ICERA::Initialize()
{
    const char* name = m_variant.name;
    dbgprintf("%s::Initialize ()\n", name);
    dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
              int(m_mainarea_sz_bytes), int(m_spare_sz_bytes), int(m_page_sz_bytes));
    BadBlockMgr::Initialize();

    // Every code field lies in its fragment's spare group, and the header fits the main area.
    const uint32_t frags = Fragments();
    if (frags == 0 ||
        uint64_t(m_mainarea_sz_bytes) + kCodeAt + 16 * uint64_t(frags - 1) + 8 > m_page_sz_bytes ||
        m_mainarea_sz_bytes < 60)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");

    m_dwNumHeaderCpy = 4;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_prog_api->SFValueGet(kKeyHeaderCopies, &m_dwNumHeaderCpy);
    m_prog_api->SFValueGet(kKeyBootBlocks, &m_dwBootCodeBlocks);
    m_prog_api->SFValueGet(kKeyBootCopies, &m_dwBootCodeCopies);
    m_prog_api->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], &m_dwImageFSStartBlock);
    m_prog_api->SFValueGet(kKeyMaxBBHeader, &m_dwMaxBBallowedWithinHeaderArea);
    const uint32_t hc = m_dwNumHeaderCpy;
    const uint32_t n = NumBlocksProgGet();
    // No header copy, or more than the job programs: the read-back would have no last page to
    // finish on, or read pages that were never written.
    if (hc == 0 || hc > n) ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"ICERA: Header Copies\"");
    if (m_dwMaxBBallowedWithinHeaderArea >= hc - 1)
        ExcErrorMsg(553, __LINE__, kFile, "Too many BB allowed in header area!");

    for (uint32_t i = 0; i < kParts; ++i) {
        uint32_t start = n;
        if (i == 0) {
            start = m_dwImageFSStartBlock;
        } else {
            uint32_t v = 0;
            if (m_prog_api->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[i], &v) &&
                v > m_dwFSPartStart[i - 1] && v < n)
                start = v;
        }
        m_dwFSPartStart[i] = start;
        const uint32_t room = start < n ? n - start : 0;
        uint32_t blocks = room;
        uint32_t v = 0;
        if (m_prog_api->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[i], &v) && v != 0 && v < room) blocks = v;
        m_dwFSPartBlocks[i] = blocks;
    }
    for (uint32_t j = 0; j < kParts; ++j) {
        m_dwFSPartBBMax[j] = m_blk_bad_max;
        if (!PartitionUsed(j)) continue;
        for (uint32_t k = 0; k < kParts; ++k) {
            if (m_dwFSPartStart[k] >= n || m_dwFSPartStart[k] <= m_dwFSPartStart[j]) continue;
            const int64_t max =
                int64_t(m_dwFSPartStart[k]) - (int64_t(m_dwFSPartStart[j]) + m_dwFSPartBlocks[j]);
            if (max < 0) {
                dbgprintf(
                    "ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = "
                    "#%d\n",
                    int(j), int(m_dwFSPartStart[j]), int(m_dwFSPartBlocks[j]), int(max));
                dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", int(k),
                          int(m_dwFSPartStart[k]));
                ExcErrorMsg(553, __LINE__, kFile, "FS partition settings overlapped!");
            }
            m_dwFSPartBBMax[j] = uint32_t(max);
            break;
        }
    }
    const uint64_t bootEnd = uint64_t(hc) + uint64_t(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < bootEnd) ExcErrorMsg(553, __LINE__, kFile, "Filesystem start block error");
    m_dwBootBBMax = uint32_t(m_dwImageFSStartBlock - bootEnd);

    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_HeaderPage_p[s] == nullptr)
            m_HeaderPage_p[s] =
                static_cast<uint8_t*>(HostAllocZeroed(m_page_sz_bytes, "the header page", __LINE__, kFile));
        if (m_BitmapPage_p[s] == nullptr)
            m_BitmapPage_p[s] =
                static_cast<uint8_t*>(HostAllocZeroed(m_page_sz_bytes, "the bitmap page", __LINE__, kFile));
        if (m_EccPage_p[s] == nullptr)
            m_EccPage_p[s] =
                static_cast<uint8_t*>(HostAllocZeroed(m_page_sz_bytes, "the ECC page", __LINE__, kFile));
    }

    // The boot area's spare blocks and the file-system blocks outside every partition take no data.
    const uint32_t fsEnd = m_dwImageFSStartBlock < m_dev_blocks ? m_dwImageFSStartBlock : m_dev_blocks;
    for (uint64_t b = bootEnd; b < fsEnd; ++b) BlockSectorSet(uint32_t(b), false);
    for (uint32_t b = m_dwImageFSStartBlock; b < n; ++b)
        if (FindFSPartition(b) < 0) BlockSectorSet(b, false);

    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) m_bb_listed[s] = 0;
    m_dwRBAStart = m_dev_blocks - m_blk_bad_max;
    m_dwRBABlocks = m_blk_bad_max;
    m_dwUBAStart = 0;
    if (m_img_blocks > m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "Image blks exceed device blks");
    if (m_dwUBAStart >= m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "UBA area exceeds device size.");
    if (uint64_t(m_dwRBAStart) + m_dwRBABlocks > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, kFile, "RBA area exceeds device size.");
    if (m_dwRBAStart <= m_dwUBAStart && uint64_t(m_dwUBAStart) <= uint64_t(m_dwRBAStart) + m_dwRBABlocks)
        ExcErrorMsg(553, __LINE__, kFile, "UBA start block is in RBA area.");
    m_dwUBABlocks = m_img_blocks - m_dwUBAStart;
    if (m_dwUBAStart < m_dwRBAStart) m_dwUBABlocks -= m_dwRBABlocks;

    m_prog_api->SectorEnableApply();

    if (m_BadBlockInfo_p == nullptr) {
        m_BadBlockInfo_p = static_cast<uint8_t*>(m_prog_api->HostBufAlloc(m_dev_blocks));
        if (m_BadBlockInfo_p == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }

    dbgprintf("%s:\n", name);
    dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n", int(hc),
              int(m_dwMaxBBallowedWithinHeaderArea));
    dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
              int(m_dwBootCodeBlocks), int(m_dwBootCodeCopies), int(m_dwImageFSStartBlock));
    for (uint32_t i = 0; i < kParts; ++i)
        if (PartitionUsed(i))
            dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", int(i),
                      int(m_dwFSPartStart[i]), int(m_dwFSPartBlocks[i]), int(m_dwFSPartBBMax[i]));
}

void BBMgr_ICERA::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
    if (block < m_dwNumHeaderCpy) return;
    if (block < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(block, phys, m_dwNumHeaderCpy);
        return;
    }
    const int part = FindFSPartition(block);
    BlockNumTranslate_Skip(block, phys, part >= 0 ? m_dwFSPartStart[part] : m_dwImageFSStartBlock);
}

void BBMgr_ICERA::BootBlockTranslate(uint64_t block, uint32_t phys[4])
{
    // A block number past the device stays past it: the skip translation refuses it.
    BlockNumTranslate_Skip(block < m_dev_blocks ? uint32_t(block) : m_dev_blocks, phys, m_dwNumHeaderCpy);
}

void BBMgr_ICERA::HeaderPageBuild(uint32_t block, const uint8_t* image)
{
    const uint64_t hc = m_dwNumHeaderCpy, bcb = m_dwBootCodeBlocks;
    uint32_t entries[5][4] = {};
    for (uint32_t c = 0; c < 4; ++c) BootBlockTranslate(hc + c * bcb, entries[c]);
    if (m_variant.fifth_entry) BootBlockTranslate(hc + 4 * bcb - 1, entries[4]);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* page = m_HeaderPage_p[s];
        BBMgr_SwapEndian(const_cast<uint8_t*>(image), m_page_sz_bytes, page, 0);  // logical order
        bbm::PutLE32(page + 16, m_dev_blocks);
        bbm::PutLE32(page + 20, block);
        for (uint32_t c = 0; c < 4; ++c) bbm::PutLE32(page + 24 + 4 * c, entries[c][s]);
        if (m_variant.fifth_entry) bbm::PutLE32(page + 56, entries[4][s]);
        bbm::PutLE32(page, icera::CalculateChecksumI4(page + 4, kChecksumBytes));
    }
}

void BBMgr_ICERA::BitmapPageBuild()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* page = m_BitmapPage_p[s];
        std::memset(page, 0, m_mainarea_sz_bytes);
        std::memset(page + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
        const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
        const uint32_t listed =
            m_bb_list[s] == nullptr ? 0 : uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap);
        for (uint32_t i = 0; i < listed; ++i) {
            const uint32_t b = m_bb_list[s][i].block;
            if (b / 8 < m_mainarea_sz_bytes) page[b / 8] = uint8_t(page[b / 8] | (1u << (b % 8)));
        }
    }
}

uint8_t* BBMgr_ICERA::FinishedPage(uint32_t s, const uint8_t* page)
{
    uint8_t* out = m_EccPage_p[s];
    std::memset(out, 0xFF, m_page_sz_bytes);
    std::memcpy(out, page, m_page_sz_bytes);
    EccFill(out);
    BBMgr_SwapEndian(out, m_page_sz_bytes, nullptr, 0);  // device order on a 16-bit bus
    return out;
}

void BBMgr_ICERA::EccFill(uint8_t* page)
{
    for (uint32_t f = 0; f < Fragments(); ++f) {
        uint8_t* field = page + m_mainarea_sz_bytes + kCodeAt + 16 * f;
        field[0] = field[1] = 0;
        bbm::PutLE16(field, icera::mphalnand_ECCCalculate(page + kFragment * f, kFragment));
    }
}

bool BBMgr_ICERA::EccCheck(uint8_t* page, uint32_t socket, int index)
{
    for (uint32_t f = 0; f < Fragments(); ++f) {
        const uint32_t at = m_mainarea_sz_bytes + kCodeAt + 16 * f;
        uint8_t* field = page + at;
        const uint8_t saved[2] = {field[0], field[1]};
        const uint32_t stored = bbm::GetLE16(field);
        field[0] = field[1] = 0;
        const uint32_t ecc = icera::mphalnand_ECCCalculate(page + kFragment * f, kFragment);
        field[0] = saved[0];
        field[1] = saved[1];
        if (ecc == stored) continue;
        dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
        dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", int(socket),
                  unsigned(f), int(at), int(kFragment * f));
        dbgprintf("ecc = 0x%X, realecc = 0x%X\n", unsigned(ecc), unsigned(stored));
        m_prog_api->Post2EvtLog("BB_TableAnalyzeResult ECC mismatch!\n");
        return false;
    }
    return true;
}

void BBMgr_ICERA::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                              ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block >= m_dwNumHeaderCpy) return;
    const uint8_t* image = data[0];
    if (page <= 1 && image != nullptr) {
        mode = DATA_MODE_PER_DUT;
        if (page == 0)
            HeaderPageBuild(block, image);
        else
            BitmapPageBuild();
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = FinishedPage(s, page == 0 ? m_HeaderPage_p[s] : m_BitmapPage_p[s]);
    }
    if (m_dwMaxBBallowedWithinHeaderArea == 0) return;
    // A bad header block keeps its place: the socket it is bad on leaves it unwritten.
    if (mode == DATA_MODE_ALL_DUTS)
        for (uint32_t s = 1; s < MAX_SOCKET_NUM; ++s) data[s] = data[0];
    mode = DATA_MODE_PER_DUT;
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t listed =
            m_bb_list[s] == nullptr ? 0 : uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap);
        for (uint32_t i = 0; i < listed; ++i)
            if (m_bb_list[s][i].block == block) data[s] = nullptr;
    }
}

bool BBMgr_ICERA::AreaFail(uint32_t s, const char* text)
{
    m_prog_api->Post2EvtLog(text);
    return !m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
}

bool BBMgr_ICERA::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bool stop = false;
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    char text[160];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
        const int skt = int(SocketNumChange(s + 1));
        const uint32_t listed =
            m_bb_list[s] == nullptr ? 0 : uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap);
        if (listed > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(listed), skt, int(m_blk_bad_max));
            stop = AreaFail(s, text);
            continue;
        }
        uint32_t header = 0, boot = 0, part[kParts] = {};
        for (uint32_t i = 0; i < listed; ++i) {
            const uint32_t b = m_bb_list[s][i].block;
            if (b < m_dwNumHeaderCpy)
                ++header;
            else if (b < m_dwImageFSStartBlock)
                ++boot;
            for (uint32_t j = 0; j < kParts; ++j) {
                const uint64_t from = m_dwFSPartStart[j];
                const uint64_t to =
                    from + m_dwFSPartBlocks[j] + m_dwFSPartBBMax[j];  // the next stretch's start
                if (PartitionUsed(j) && from <= b && b < to) ++part[j];
            }
        }
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            std::snprintf(
                text, sizeof text,
                "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
                int(header), skt, int(m_dwMaxBBallowedWithinHeaderArea));
            stop = AreaFail(s, text);
        } else if (boot > m_dwBootBBMax) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d "
                          "BB allowed\n",
                          int(boot), skt, int(m_dwBootBBMax));
            stop = AreaFail(s, text);
        } else {
            for (uint32_t j = 0; j < kParts && !stop; ++j) {
                if (!PartitionUsed(j) || part[j] <= m_dwFSPartBBMax[j]) continue;
                std::snprintf(text, sizeof text,
                              "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d "
                              "BB allowed\n",
                              int(part[j]), int(j), skt, int(m_dwFSPartBBMax[j]));
                stop = AreaFail(s, text);
            }
        }
    }
    return stop;
}

int BBMgr_ICERA::BB_InitialHandleBBMark()
{
    m_dwLastTablePage = -1;
    if (m_BadBlockInfo_p != nullptr) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_ICERA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || uint32_t(index) >= m_dwNumHeaderCpy) return 0;
    block = index;
    page = 1;
    return 1;
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index < 0 || uint32_t(index) >= m_dwNumHeaderCpy || data == nullptr || m_BadBlockInfo_p == nullptr)
        return 0;
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;
        uint8_t* page = m_EccPage_p[s];
        if (page == nullptr || data[s] == nullptr) return 0;
        std::memset(page, 0xFF, m_page_sz_bytes);
        mtd_bbt::WordsToBytes(data[s], m_page_words, m_dev_word_size, page);
        BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);  // logical order
        if (!EccCheck(page, s, index)) return 0;
        // Bit k of byte j: block 8 j + k, for the blocks of the device only.
        for (uint32_t j = 0; j < m_mainarea_sz_bytes && 8 * uint64_t(j) < m_dev_blocks; ++j)
            for (uint32_t k = 0; k < 8 && 8 * j + k < m_dev_blocks; ++k)
                if ((page[j] >> k) & 1u)
                    m_BadBlockInfo_p[8 * j + k] = uint8_t(m_BadBlockInfo_p[8 * j + k] | (1u << s));
    }
    m_dwLastTablePage = index;
    return 1;
}

bool BBMgr_ICERA::BB_GetBadBlockInfo(uint8_t* info)
{
    if (info == nullptr || m_BadBlockInfo_p == nullptr || m_dwNumHeaderCpy == 0 ||
        m_dwLastTablePage != int32_t(m_dwNumHeaderCpy - 1))
        return false;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}
