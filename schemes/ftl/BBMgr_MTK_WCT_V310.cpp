// Scheme "MTK WCT/SE2/CS5 Style V310" (ID 232).
#include "schemes/ftl/BBMgr_MTK_WCT_V310.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "ecc/EccBch4.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_WCT_V310";
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MTK WCT/SE2/CS5 Style V310",
                                                         .BBUniqueID = 232,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MTK_WCT_V310::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
// The rest of the set-up comes from the image's IM file header and tables.
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "MTK: Rmark pattern",
     .Absent = "\"REMARKED BLOCK\"",
     .Accepted = "the re-mark block's text, at most 512 characters; a longer one stops the job with 553",
     .Text = true},
    {.Name = "MTK: Rmark pattern BI",
     .Absent = "0x1234",
     .Accepted = "its low 16 bits: the re-mark block's indicator",
     .HasDefault = true,
     .Default = 0x1234}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {
    .BBUniqueID = 232, .OwnDataInSpareByte0 = true, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kFmdVersion = 0x500;
constexpr uint32_t kEccVersion = 3;
constexpr uint32_t kImexVersion = 1;

void Swap16(uint8_t* p, uint32_t bytes)
{
    for (uint32_t k = 0; k + 1 < bytes; k += 2) {
        const uint8_t t = p[k];
        p[k] = p[k + 1];
        p[k + 1] = t;
    }
}

uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

void ParseEntries(const uint8_t* raw, BBMgr_MTK_WCT_V310::tImage* out, uint32_t n)
{
    for (uint32_t e = 0; e < n; ++e, raw += 16)
        out[e] = {bbm::GetLE32(raw), bbm::GetLE32(raw + 4), bbm::GetLE32(raw + 8), bbm::GetLE32(raw + 12)};
}
}  // namespace

BadBlockMgr* BBMgr_MTK_WCT_V310::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_MTK_WCT_V310>(params);
}

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310()
{
    TablesFree();
    for (auto& t : m_biTable) {
        HostFree(t);
        t = nullptr;
    }
    if (m_remarkPattern != nullptr) m_prog_api->HostBufFree(m_remarkPattern);
    m_remarkPattern = nullptr;
    HostFree(m_pageWork);
    m_pageWork = nullptr;
}

void BBMgr_MTK_WCT_V310::TablesFree()
{
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (void* p : {static_cast<void*>(m_blkMap[i]), static_cast<void*>(m_blkPos[i]),
                        static_cast<void*>(m_blkUnavail[i]), static_cast<void*>(m_pageOut[i]),
                        static_cast<void*>(m_bootRec[i]), static_cast<void*>(m_codeRec[i]),
                        static_cast<void*>(m_fsPages[i]), static_cast<void*>(m_fsGenBytes[i])})
            HostFree(p);
        m_blkMap[i] = m_blkPos[i] = m_fsGenBytes[i] = nullptr;
        m_blkUnavail[i] = m_pageOut[i] = m_fsPages[i] = nullptr;
        m_bootRec[i] = nullptr;
        m_codeRec[i] = nullptr;
    }
    HostFree(m_bootTbl);
    HostFree(mImage);
    HostFree(m_ctrlInfo.phyBlkIdx);
    HostFree(m_regionCnt);
    m_bootTbl = mImage = m_fsImage = nullptr;
    m_ctrlInfo = CtrlInfo{};
    m_regionCnt = nullptr;
    m_regionHdr.reset();
    m_regionTbl.reset();
    m_regionTotal = m_fsPageTotal = 0;
    m_codeImageCnt = m_fsImageCnt = 0;
    m_uImageIdx = -1;
}

void BBMgr_MTK_WCT_V310::ImFileError(uint16_t line) const
{
    ExcErrorMsg(553, line, kFile, "IM File Error.\n");
}

// ---- image access and sectors ----

void BBMgr_MTK_WCT_V310::GetImageData(uint64_t offset, uint8_t* buffer, uint32_t size, bool mainOnly,
                                      bool swap16)
{
    const uint64_t devBytes = uint64_t(m_dev_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= devBytes || buffer == nullptr || size == 0) {
        dbgprintf("offset %d pbuf 0x%X size %d\n", int(offset), unsigned(reinterpret_cast<uintptr_t>(buffer)),
                  int(size));
        ExcErrorMsg(553, __LINE__, kFile, "Invalid parameter for GetImageData.\n");
    }
    auto fetch = [&](uint64_t at, uint8_t* dest, uint32_t n) {
        if (bbm::ImageReadTry(m_prog_api, at, dest, n) != bbm::ImageRead_E::IMAGE_READ_OK)
            ExcErrorMsg(553, __LINE__, kFile, "Size unmatch.\n");
    };
    if (!mainOnly) {
        fetch(offset, buffer, size);
    } else {
        uint32_t done = 0;
        for (uint64_t at = offset; done < size;) {
            const uint64_t p = at % m_page_sz_bytes;
            if (p < m_mainarea_sz_bytes) {
                const uint64_t room = m_mainarea_sz_bytes - p;
                const uint32_t n = uint32_t(room < size - done ? room : size - done);
                fetch(at, buffer + done, n);
                done += n;
            }
            at += m_page_sz_bytes - p;
        }
    }
    if (m_dev_word_size == 2 && swap16) Swap16(buffer, size);
}

void BBMgr_MTK_WCT_V310::DisableBlocks(uint32_t from, uint32_t to)
{
    for (uint32_t b = from; b < to; ++b) BlockSectorSet(b, false);
}

void BBMgr_MTK_WCT_V310::EnableBlocks(uint32_t from, uint32_t to)
{
    for (uint32_t b = from; b < to; ++b) BlockSectorSet(b, true);
}

void BBMgr_MTK_WCT_V310::ConvertFormat(uint8_t* dst, const uint8_t* src) const
{
    const uint32_t sectors = m_page_sz_bytes / kSectorBytes;
    for (uint32_t k = 0; k < sectors; ++k) {
        std::memcpy(dst + kSectorBytes * k, src + 512 * k, 512);
        std::memcpy(dst + kSectorBytes * k + 512, src + m_mainarea_sz_bytes + 16 * k, 16);
    }
}

void BBMgr_MTK_WCT_V310::Put32(uint8_t* page, uint32_t offset, uint32_t v) const
{
    if (m_dev_word_size == 2) {
        bbm::PutBE16(page + offset, v & 0xFFFFu);
        bbm::PutBE16(page + offset + 2, v >> 16);
    } else {
        bbm::PutLE32(page + offset, v);
    }
}

uint32_t BBMgr_MTK_WCT_V310::Get32(const uint8_t* page, uint32_t offset) const
{
    if (m_dev_word_size == 2) return bbm::GetBE16(page + offset) | bbm::GetBE16(page + offset + 2) << 16;
    return bbm::GetLE32(page + offset);
}

// ---- set-up ----

void BBMgr_MTK_WCT_V310::Initialize()
{
    BadBlockMgr::Initialize();
    // Every page splits into sectors of 512 data and 16 spare bytes.
    if (m_mainarea_sz_bytes == 0 || m_mainarea_sz_bytes % 512 != 0 ||
        m_spare_sz_bytes < m_mainarea_sz_bytes / 512 * 16)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    for (auto& t : m_biTable)
        if (t == nullptr)
            t = static_cast<uint8_t*>(HostAllocZeroed(m_dev_blocks, "the BI tables", __LINE__, kFile));
    TablesFree();
    const uint32_t progBlocks = NumBlocksProgGet();
    DisableBlocks(0, progBlocks);

    uint8_t raw[kImHeaderBytes];
    GetImageData(0, raw, kImHeaderBytes, true, true);
    ImHeader& h = m_imHeader;
    h.pageSize = bbm::GetLE16(raw);
    h.blockSize = bbm::GetLE16(raw + 2);
    h.ioWidth = raw[8];
    h.FeatureSet = bbm::GetLE32(raw + 8) >> 8;
    h.FDMVer = bbm::GetLE16(raw + 12);
    h.ECCVer = bbm::GetLE16(raw + 14);
    h.IMEXVer = bbm::GetLE32(raw + 16);
    h.bootTblOffset = bbm::GetLE32(raw + 32);
    h.imageTblOffset = bbm::GetLE32(raw + 36);
    h.ctrlInfoOffset = bbm::GetLE32(raw + 40);
    h.bootTblCnt = bbm::GetLE16(raw + 44);
    h.imageTblCnt = bbm::GetLE16(raw + 46);
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n", int(h.pageSize), int(h.FDMVer));
    if (h.FeatureSet != 0 || h.FDMVer != kFmdVersion || h.ECCVer != kEccVersion ||
        h.IMEXVer != kImexVersion) {
        dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                  unsigned(h.FeatureSet), unsigned(h.FDMVer), unsigned(h.ECCVer), unsigned(h.IMEXVer));
        ExcErrorMsg(553, __LINE__, kFile, "IM File is not supported");
    }
    if (h.blockSize != ((m_pages_per_blk * m_mainarea_sz_bytes) >> 10) || h.pageSize != m_mainarea_sz_bytes ||
        h.ioWidth != m_dev_width_bits) {
        dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
                  unsigned(h.blockSize), unsigned(h.pageSize), unsigned(h.ioWidth));
        ExcErrorMsg(553, __LINE__, kFile, "IM File is unmatch with device");
    }

    // The two tables (16-byte entries, at most 65535 each).
    auto readTable = [&](uint32_t offset, uint32_t count, const char* what) {
        auto* t = static_cast<tImage*>(HostAllocZeroed((count > 0 ? count : 1) * 16, what, __LINE__, kFile));
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(count) * 16 + 1]);
        if (bytes == nullptr) {
            HostFree(t);
            AllocFailed(what, __LINE__, kFile);
        }
        try {
            GetImageData(offset, bytes.get(), count * 16, true, true);
        } catch (...) {
            HostFree(t);
            throw;
        }
        ParseEntries(bytes.get(), t, count);
        return t;
    };
    m_bootTbl = readTable(h.bootTblOffset, h.bootTblCnt, "the boot table");
    mImage = readTable(h.imageTblOffset, h.imageTblCnt, "the image table");

    m_codeImageCnt = h.imageTblCnt;
    for (uint32_t j = 0; j < h.imageTblCnt; ++j)
        if (mImage[j].attr & kAttrFs) {
            m_codeImageCnt = j;
            break;
        }
    m_fsImageCnt = h.imageTblCnt - m_codeImageCnt;
    m_fsImage = m_fsImageCnt > 0 ? &mImage[m_codeImageCnt] : nullptr;
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", int(m_codeImageCnt),
              int(m_fsImageCnt));
    // Every entry lies in the blocks the job programs, reserves no more positions than the device
    // has, and the BRLYT and list pages hold a descriptor for every entry.
    for (const tImage* t : {m_bootTbl, mImage}) {
        const uint32_t n = t == m_bootTbl ? h.bootTblCnt : h.imageTblCnt;
        for (uint32_t e = 0; e < n; ++e)
            if (uint64_t(t[e].startBlk) + t[e].blkCnt > progBlocks || t[e].areaBlks > m_dev_blocks)
                ImFileError(__LINE__);
    }
    if (20 * uint64_t(h.bootTblCnt) - 4 > m_mainarea_sz_bytes ||
        44 + 16 * uint64_t(m_codeImageCnt > 0 ? m_codeImageCnt - 1 : 0) > m_mainarea_sz_bytes)
        ImFileError(__LINE__);

    uint8_t count[4];
    GetImageData(h.ctrlInfoOffset, count, 4, true, true);
    m_ctrlInfo.size = bbm::GetLE32(count);
    dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n", int(m_ctrlInfo.size));
    if (m_ctrlInfo.size > m_dev_blocks) ImFileError(__LINE__);
    m_ctrlInfo.phyBlkIdx = static_cast<uint32_t*>(HostAllocZeroed(
        (m_ctrlInfo.size > 0 ? m_ctrlInfo.size : 1) * 4, "the control list", __LINE__, kFile));
    if (m_ctrlInfo.size > 0) {
        GetImageData(uint64_t(h.ctrlInfoOffset) + 4, reinterpret_cast<uint8_t*>(m_ctrlInfo.phyBlkIdx),
                     m_ctrlInfo.size * 4, true, true);
        for (uint32_t n = 0; n < m_ctrlInfo.size; ++n) {
            m_ctrlInfo.phyBlkIdx[n] = bbm::GetLE32(reinterpret_cast<uint8_t*>(&m_ctrlInfo.phyBlkIdx[n]));
            if (m_ctrlInfo.phyBlkIdx[n] >= m_dev_blocks) ImFileError(__LINE__);
        }
    }

    if (m_codeImageCnt == 0) ExcErrorMsg(553, __LINE__, kFile, "Invalid mImage[0] blocks");
    InitCodeData(m_codeImageCnt);
    if (m_fsImageCnt > 0) InitFSData(m_fsImageCnt);

    const uint32_t mapBytes = m_dev_blocks * 4;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_blkMap[i] = static_cast<uint32_t*>(HostAllocZeroed(mapBytes, "the block maps", __LINE__, kFile));
        m_blkPos[i] =
            static_cast<uint32_t*>(HostAllocZeroed(mapBytes, "the block positions", __LINE__, kFile));
        std::memset(m_blkMap[i], 0xFF, mapBytes);
        std::memset(m_blkPos[i], 0xFF, mapBytes);
        m_pageOut[i] =
            static_cast<uint8_t*>(HostAllocZeroed(m_page_sz_bytes, "the page buffers", __LINE__, kFile));
        std::memset(m_pageOut[i], 0xFF, m_page_sz_bytes);
        m_blkUnavail[i] =
            static_cast<uint8_t*>(HostAllocZeroed(m_dev_blocks, "the block tables", __LINE__, kFile));
        m_bootRec[i] = static_cast<BootRec*>(
            HostAllocZeroed(uint32_t(h.bootTblCnt > 0 ? h.bootTblCnt : 1) * sizeof(BootRec),
                            "the boot records", __LINE__, kFile));
        m_codeRec[i] = static_cast<CodeRec*>(
            HostAllocZeroed(uint32_t(m_codeImageCnt) * sizeof(CodeRec), "the code records", __LINE__, kFile));
        m_fsGenBytes[i] =
            static_cast<uint32_t*>(HostAllocZeroed(mapBytes, "the remap page counts", __LINE__, kFile));
    }
    if (m_fsPageTotal > 0) {
        const uint64_t bytes = uint64_t(m_fsPageTotal) * m_page_sz_bytes;
        if (bytes > 0xFFFFFFFFu) AllocFailed("the remap pages", __LINE__, kFile);
        for (auto& p : m_fsPages)
            p = static_cast<uint8_t*>(HostAllocZeroed(uint32_t(bytes), "the remap pages", __LINE__, kFile));
    }

    for (uint32_t k = 0; k < h.bootTblCnt; ++k)
        EnableBlocks(m_bootTbl[k].startBlk, m_bootTbl[k].startBlk + m_bootTbl[k].blkCnt);
    for (uint32_t j = 0; j < m_codeImageCnt; ++j)
        EnableBlocks(mImage[j].startBlk, mImage[j].startBlk + mImage[j].blkCnt);
    if (m_prog_api->SectorEnableGet(1, m_sector_base))
        ExcErrorMsg(553, __LINE__, kFile, "DummyBlk shouldn't be programmed!");
    EnableBlocks(0, 1);
    m_prog_api->SectorEnableApply();

    if (m_pageWork == nullptr)
        m_pageWork =
            static_cast<uint8_t*>(HostAllocZeroed(m_page_sz_bytes, "the work page", __LINE__, kFile));
    std::memset(m_pageWork, 0xFF, m_page_sz_bytes);

    // The re-mark options.
    if (m_remarkPattern == nullptr) {
        char* text = nullptr;
        if (m_prog_api->SFStringGet("MTK: Rmark pattern", &text) && text != nullptr) {
            m_remarkPattern = text;
            dbgprintf("MTK: Rmark pattern: %s\n", m_remarkPattern);
        } else {
            m_remarkPattern = static_cast<char*>(
                HostAllocZeroed(sizeof REMARK_PATTERN, "the re-mark pattern", __LINE__, kFile));
            std::memcpy(m_remarkPattern, REMARK_PATTERN, sizeof REMARK_PATTERN);
        }
    }
    if (std::strlen(m_remarkPattern) > kMaxRemarkText)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"MTK: Rmark pattern\"");
    GOOD_BI[1] = 0x1234;
    uint32_t bi = 0;
    if (m_prog_api->SFValueGet("MTK: Rmark pattern BI", &bi)) {
        GOOD_BI[1] = uint16_t(bi & 0xFFFFu);
        dbgprintf("MTK: Rmark pattern BI: 0x%X\n", unsigned(GOOD_BI[1]));
    }
}

void BBMgr_MTK_WCT_V310::InitCodeData(uint32_t n)
{
    m_uImageIdx = -1;
    for (uint32_t j = 0; j < n; ++j) {
        if ((mImage[j].attr & kAttrBImage) && j != n - 1)
            ExcErrorMsg(553, __LINE__, kFile, "B-Image is not the last code image");
        if (mImage[j].attr & kAttrUImage) {
            if (!(mImage[n - 1].attr & kAttrBImage))
                ExcErrorMsg(553, __LINE__, kFile, "U-Image is not the last code image");
            m_uImageIdx = int32_t(j);
        }
    }
    uint8_t word[4];
    GetImageData(uint64_t(mImage[0].startBlk) * m_pages_per_blk * m_page_sz_bytes + 20, word, 4, true, true);
    m_normalCBRBlockCount = bbm::GetLE32(word);
    dbgprintf("BBMgr_MTK_WCT_V310::InitCodeData() m_normalCBRBlockCount %d\n", int(m_normalCBRBlockCount));
    // From here mImage[0] is the CBR area: areaBlks positions, the first blkCnt with image blocks.
    const uint64_t cbrBlocks = 2 * uint64_t(m_normalCBRBlockCount);
    m_cbrAreaBlks = mImage[0].blkCnt;
    if (cbrBlocks == 0 || cbrBlocks > m_cbrAreaBlks)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid mImage[0] blocks");
    mImage[0].areaBlks = mImage[0].blkCnt;
    mImage[0].blkCnt = uint32_t(cbrBlocks);
}

void BBMgr_MTK_WCT_V310::InitFSData(uint32_t n)
{
    dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
    if (n == 0 || m_fsImage == nullptr) ExcErrorMsg(553, __LINE__, kFile, "There is no need to make FS.\n");
    const uint64_t B = uint64_t(m_pages_per_blk) * m_page_sz_bytes;
    const uint64_t M = uint64_t(m_pages_per_blk) * m_mainarea_sz_bytes;
    m_regionCnt = static_cast<uint32_t*>(HostAllocZeroed(n * 4, "the region counts", __LINE__, kFile));
    // First walk: headers checked, counted and their blocks selected; second: records kept.
    uint64_t entries = 0, pages = 0;
    for (int walk = 0; walk < 2; ++walk) {
        uint32_t r = 0, at = 0, pageAt = 0;
        for (uint32_t f = 0; f < n; ++f) {
            const tImage& img = m_fsImage[f];
            const uint64_t end = uint64_t(img.startBlk) + img.blkCnt;
            uint64_t c = img.startBlk;
            uint32_t records = 0;
            do {
                uint8_t raw[mtk::kFmd5HeaderBytes];
                GetImageData(c * B, raw, mtk::kFmd5HeaderBytes, false, true);
                const mtk::Fmd5Header hdr = mtk::Fmd5HeaderParse(raw);
                const uint64_t h = c;
                const uint64_t D = CeilDiv(hdr.mapping_table_size, M);
                c = h + hdr.HeaderBlkNum + D + hdr.DataBlknum;
                if (!mtk::Fmd5HeaderValid(hdr, uint64_t(hdr.HeaderBlkNum) * B, ~uint64_t(0)) || c <= h ||
                    c > end)
                    ImFileError(__LINE__);
                const uint32_t tablePages = uint32_t(CeilDiv(hdr.mapping_table_size, m_mainarea_sz_bytes));
                if (walk == 0) {
                    EnableBlocks(uint32_t(h + hdr.HeaderBlkNum), uint32_t(c));
                    entries += hdr.PhysicalBlkNum;
                    pages += tablePages;
                } else {
                    uint32_t* table = &m_regionTbl[at];
                    if (hdr.PhysicalBlkNum > 0) {
                        GetImageData(h * B + mtk::kFmd5HeaderBytes, reinterpret_cast<uint8_t*>(table),
                                     hdr.PhysicalBlkNum * 4, false, true);
                        for (uint32_t e = 0; e < hdr.PhysicalBlkNum; ++e)
                            table[e] = bbm::GetLE32(reinterpret_cast<uint8_t*>(&table[e]));
                    }
                    if (!mtk::Fmd5TableValid(hdr, table, m_dev_blocks)) ImFileError(__LINE__);
                    const uint32_t remapStart = uint32_t(h + hdr.HeaderBlkNum);
                    m_regionHdr[r] = {f,           uint32_t(h), remapStart, uint32_t(remapStart + D),
                                      uint32_t(D), tablePages,  pageAt,     at,
                                      hdr};
                    at += hdr.PhysicalBlkNum;
                    pageAt += tablePages;
                }
                ++records;
                ++r;
            } while (c < end);
            m_regionCnt[f] = records;
        }
        if (walk == 1) break;
        m_regionTotal = r;
        if (entries > 0xFFFFFFFFu / 4 || pages > 0xFFFFFFFFu) ImFileError(__LINE__);
        m_fsPageTotal = uint32_t(pages);
        m_regionHdr.reset(new (std::nothrow) FsRecord[r]);
        m_regionTbl.reset(new (std::nothrow) uint32_t[entries > 0 ? size_t(entries) : 1]);
        if (m_regionHdr == nullptr || m_regionTbl == nullptr)
            AllocFailed("the region records", __LINE__, kFile);
    }
}

// ---- translation ----

void BBMgr_MTK_WCT_V310::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    bool unused = false;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        const uint32_t d = m_blkMap[i] != nullptr && block < m_dev_blocks ? m_blkMap[i][block] : kNone;
        phys[i] = d != kNone ? d : m_dev_blocks - 1;
        unused = unused || d == kNone;
    }
    if (unused) dbgprintf("unused %d blk has called\n", int(block));
}

uint32_t BBMgr_MTK_WCT_V310::NumBlocksProgGet()
{
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

// ---- mapping ----

void BBMgr_MTK_WCT_V310::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_blkMap[i] == nullptr) continue;
        std::memset(m_blkMap[i], 0xFF, size_t(m_dev_blocks) * 4);
        std::memset(m_blkPos[i], 0xFF, size_t(m_dev_blocks) * 4);
        std::memset(m_pageOut[i], 0xFF, m_page_sz_bytes);
        std::memset(m_blkUnavail[i], 0, m_dev_blocks);
        // A remap page is regenerated only where this scan replaced a data block.
        std::memset(m_fsGenBytes[i], 0, size_t(m_dev_blocks) * 4);
    }
}

void BBMgr_MTK_WCT_V310::SocketFail(int i, bool& stop)
{
    if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << i), 0, 1)) stop = true;
}

void BBMgr_MTK_WCT_V310::NotEnoughBlocksLine(int i)
{
    char text[48];
    std::snprintf(text, sizeof text, "Not enough blocks on SKT %d \n", int(SocketNumChange(uint32_t(i) + 1)));
    m_prog_api->Post2EvtLog(text);
}

void BBMgr_MTK_WCT_V310::NotEnoughBlocks(int i, bool& stop)
{
    NotEnoughBlocksLine(i);
    SocketFail(i, stop);
}

uint32_t BBMgr_MTK_WCT_V310::TakePosition(int i, uint64_t& pos, uint64_t limit) const
{
    while (pos < limit && !PositionAvailable(i, uint32_t(pos))) ++pos;
    return pos < limit ? PositionBlock(uint32_t(pos)) : kNone;
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify()
{
    bool stop = false;
    const uint16_t failed = BadBlocksCheck(true, stop);
    if (stop) return true;
    if (m_blkMap[0] == nullptr) return false;
    for (int i = 0; i < int(MAX_SOCKET_NUM) && !stop; ++i) {
        if (failed & (1u << i)) continue;
        for (uint32_t k = 0; k < m_bb_listed[i] && k <= m_blk_bad_max; ++k)
            if (m_bb_list[i][k].block < m_dev_blocks) m_blkUnavail[i][m_bb_list[i][k].block] = 1;
        uint32_t* map = m_blkMap[i];
        (void)(MakeLastGoodBlockTable(i, map, stop) && MakeBootRemapTable(i, map, stop) &&
               MakeCodeRemapTable(i, map, stop) && (m_fsImageCnt == 0 || MakeFSRemapTable(i, map, stop)));
    }
    return stop;
}

bool BBMgr_MTK_WCT_V310::MakeLastGoodBlockTable(int i, uint32_t* map, bool& stop)
{
    for (uint32_t b = m_dev_blocks; b-- > 0;)
        if (Available(i, b)) {
            m_blkUnavail[i][b] = 1;
            map[0] = b;
            return true;
        }
    SocketFail(i, stop);
    return false;
}

bool BBMgr_MTK_WCT_V310::BadBlockOverNum(int i, const tImage& e)
{
    if (e.areaBlks == 0 || e.blkCnt == 0) return true;
    uint32_t count = 0;
    for (uint32_t b = e.startBlk; b < e.startBlk + e.blkCnt; ++b)
        if (!Available(i, b) && ++count > e.areaBlks) {
            NotEnoughBlocksLine(i);
            return false;
        }
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeBootRemapTable(int i, uint32_t* map, bool& stop)
{
    const uint64_t ppb = m_pages_per_blk;
    const uint32_t listSize = m_ctrlInfo.size;
    uint64_t c = 0;
    for (uint32_t k = 0; k < m_imHeader.bootTblCnt; ++k) {
        const tImage& e = m_bootTbl[k];
        if (!BadBlockOverNum(i, e)) {
            SocketFail(i, stop);
            return false;
        }
        for (uint32_t b = e.startBlk; b < e.startBlk + e.blkCnt; ++b) {
            uint32_t dev = kNone;
            if (k != 0) {
                dev = TakePosition(i, c, listSize);
            } else {
                while (c < m_dev_blocks && !Available(i, uint32_t(c))) ++c;
                if (c < m_dev_blocks) dev = uint32_t(c);
            }
            if (dev == kNone) {
                NotEnoughBlocks(i, stop);
                return false;
            }
            map[b] = dev;
            m_blkPos[i][b] = uint32_t(c);
            ++c;
        }
        if (k == 0 && e.blkCnt > 0) {
            const uint32_t last = map[e.startBlk + e.blkCnt - 1];
            for (uint32_t n = 0; n < listSize; ++n)
                if (PositionBlock(n) == last) {
                    c = n + 1;
                    break;
                }
        }
        BootRec& rec = m_bootRec[i][k];
        const uint64_t first =
            k == 0 ? e.startBlk * ppb : (e.blkCnt > 0 ? m_blkPos[i][e.startBlk] * ppb : c * ppb);
        const uint64_t lastPage = c * ppb - 1;
        const uint64_t endPage = e.areaBlks == 0 ? c * ppb : first + e.areaBlks * ppb;
        c = endPage / ppb;
        // The next entry starts on the positions after this one's area.
        if (c > listSize) {
            NotEnoughBlocks(i, stop);
            return false;
        }
        rec = {uint32_t(first), uint32_t(endPage), uint32_t(lastPage)};
    }
    const uint32_t n = m_imHeader.bootTblCnt;
    m_bootAreaEnd[i] = m_bootRec[i][n - 1].endPage;
    m_bootAreaStart[i] = n > 1 ? m_bootRec[i][1].firstPage : m_bootAreaEnd[i];
    return true;
}

bool BBMgr_MTK_WCT_V310::MakeCodeRemapTable(int i, uint32_t* map, bool& stop)
{
    const uint64_t ppb = m_pages_per_blk;
    const uint32_t listSize = m_ctrlInfo.size;
    m_bootLastPos[i] = m_bootAreaEnd[i] / m_pages_per_blk - 1;
    m_cbrFirstPos[i] = m_bootLastPos[i] + 1;
    m_cbrLastPos[i] = m_cbrFirstPos[i] + mImage[0].areaBlks - 1;
    if (mImage[0].areaBlks == 0 || mImage[0].blkCnt == 0)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid mImage[0] blocks");
    uint64_t c = m_cbrFirstPos[i];
    for (uint32_t k = 0; k < m_codeImageCnt; ++k) {
        const tImage& e = mImage[k];
        if (!BadBlockOverNum(i, e)) {
            SocketFail(i, stop);
            return false;
        }
        // The CBR image's replacements come from its area after its nominal positions.
        uint64_t r = c + 2 * uint64_t(m_normalCBRBlockCount);
        for (uint32_t b = e.startBlk; b < e.startBlk + e.blkCnt; ++b) {
            uint32_t dev = kNone;
            if (k != 0) {
                dev = TakePosition(i, c, listSize);
            } else if (c < listSize && PositionAvailable(i, uint32_t(c))) {
                dev = PositionBlock(uint32_t(c));
            } else if (c < listSize) {
                const uint64_t areaEnd = uint64_t(m_cbrLastPos[i]) + 1;
                dev = TakePosition(i, r, areaEnd < listSize ? areaEnd : listSize);
                ++r;
            }
            if (dev == kNone) {
                NotEnoughBlocks(i, stop);
                return false;
            }
            map[b] = dev;
            m_blkPos[i][b] = uint32_t(c);
            ++c;
            if ((e.attr & kAttrRotate) && b != e.startBlk) {
                std::swap(map[b], map[e.startBlk]);
                std::swap(m_blkPos[i][b], m_blkPos[i][e.startBlk]);
            }
        }
        CodeRec& rec = m_codeRec[i][k];
        uint64_t first;
        if (k == 0) {
            first = uint64_t(m_cbrFirstPos[i]) * ppb;
            c = r;
        } else {
            first = uint64_t(m_codeRec[i][k - 1].lastAreaPage) + 1;
        }
        const uint64_t lastPage = c * ppb - 1;
        const uint64_t lastAreaPage = e.areaBlks == 0 ? c * ppb - 1 : first + e.areaBlks * ppb - 1;
        c = (lastAreaPage + 1) / ppb;
        if (c > listSize) {
            NotEnoughBlocks(i, stop);
            return false;
        }
        rec = {uint32_t(first), uint32_t(lastAreaPage), uint32_t(lastPage)};
    }
    return true;
}

void BBMgr_MTK_WCT_V310::TablePut16(uint8_t* pages, const FsRecord& r, uint64_t at, uint32_t v) const
{
    const uint8_t bytes[2] = {uint8_t(m_dev_word_size == 2 ? v >> 8 : v),
                              uint8_t(m_dev_word_size == 2 ? v : v >> 8)};
    for (uint64_t k = 0; k < 2; ++k) {
        const uint64_t t = at + k;
        if (t >= r.hdr.mapping_table_size) continue;
        pages[(t / m_mainarea_sz_bytes) * m_page_sz_bytes + t % m_mainarea_sz_bytes] = bytes[k];
    }
}

bool BBMgr_MTK_WCT_V310::MakeFSRemapTable(int i, uint32_t* map, bool& stop)
{
    dbgprintf("BBMgr_MTK_WCT_V310::MakeFSRemapTable() dut %d Start...\n", i);
    const uint64_t B = uint64_t(m_pages_per_blk) * m_page_sz_bytes;
    const uint32_t M = m_pages_per_blk * m_mainarea_sz_bytes;
    for (uint32_t x = 0; x < m_regionTotal; ++x) {
        const FsRecord& rec = m_regionHdr[x];
        const mtk::Fmd5Header& h = rec.hdr;
        const uint32_t* T = &m_regionTbl[rec.tableFirst];
        uint32_t RvdBlkIdx[mtk::kFmd5MaxGroups];
        for (uint32_t g = 0; g < h.GroupNum; ++g) RvdBlkIdx[g] = h.RvdBlkStartAddr;
        uint8_t* pages = m_fsPages[i] + size_t(rec.pageFirst) * m_page_sz_bytes;
        if (rec.pages > 0) GetImageData(rec.remapStart * B, pages, rec.pages * m_page_sz_bytes, false, false);
        bool changed = false;
        for (uint32_t d = 0; d < h.DataBlknum; ++d) {
            const uint32_t b = mtk::Fmd5EntryBlock(T[d]), g = mtk::Fmd5EntryGroup(T[d]);
            if (Available(i, b)) {
                map[rec.dataStart + d] = b;
                continue;
            }
            uint32_t& idx = RvdBlkIdx[g];
            while (idx < h.PhysicalBlkNum &&
                   (mtk::Fmd5EntryGroup(T[idx]) != g || !Available(i, mtk::Fmd5EntryBlock(T[idx]))))
                ++idx;
            if (idx >= h.PhysicalBlkNum) {
                NotEnoughBlocks(i, stop);
                return false;
            }
            map[rec.dataStart + d] = mtk::Fmd5EntryBlock(T[idx]);
            if (m_dev_word_size != 1 && m_dev_word_size != 2)
                ExcErrorMsg(553, __LINE__, kFile, "Unsupported data width.\n");
            const uint32_t k = idx / h.GroupNum;
            TablePut16(pages, rec, 2 * uint64_t(d), k);
            TablePut16(pages, rec, uint64_t(h.mapping_table_size) - mtk::kFmd5GroupFieldBytes + 2 * g, k + 1);
            ++idx;
            changed = true;
        }
        if (changed && h.mapping_table_size > 0)
            for (uint32_t n = 0; n < rec.remapBlocks; ++n)
                m_fsGenBytes[i][rec.remapStart + n] =
                    n + 1 < rec.remapBlocks ? M : h.mapping_table_size - (rec.remapBlocks - 1) * M;
        int64_t y = int64_t(h.PhysicalBlkNum) - 1;
        for (uint32_t n = 0; n < rec.remapBlocks; ++n) {
            while (y >= int64_t(RvdBlkIdx[0]) &&
                   (mtk::Fmd5EntryGroup(T[y]) != 0 || !Available(i, mtk::Fmd5EntryBlock(T[y]))))
                --y;
            if (y < int64_t(RvdBlkIdx[0])) {
                NotEnoughBlocks(i, stop);
                return false;
            }
            map[rec.remapStart + n] = mtk::Fmd5EntryBlock(T[y]);
            --y;
        }
    }
    return true;
}

// ---- control pages ----

void BBMgr_MTK_WCT_V310::MakeBRLYTPage(uint8_t* page, int i) const
{
    Put32(page, 12, m_bootAreaStart[i]);
    Put32(page, 16, m_bootAreaEnd[i]);
    for (uint32_t k = 1; k < m_imHeader.bootTblCnt; ++k) {
        Put32(page, 20 * k + 8, m_bootRec[i][k].firstPage);
        Put32(page, 20 * k + 12, m_bootRec[i][k].endPage);
    }
}

void BBMgr_MTK_WCT_V310::MakeCBRPage(uint8_t* page, int i) const
{
    Put32(page, 64, m_cbrFirstPos[i]);
}

void BBMgr_MTK_WCT_V310::MakeListPage(uint8_t* page, int i) const
{
    Put32(page, 20, m_bootLastPos[i]);
    Put32(page, 24, m_cbrFirstPos[i]);
    Put32(page, 28, m_cbrLastPos[i]);
    uint32_t n = m_codeImageCnt;
    if (mImage[n - 1].attr & kAttrBImage) --n;
    for (uint32_t k = 1; k < n; ++k) {
        if (mImage[k].attr & kAttrUImage) continue;
        Put32(page, 36 + 16 * k, m_codeRec[i][k].firstPage);
        Put32(page, 40 + 16 * k, m_codeRec[i][k].lastAreaPage);
    }
}

void BBMgr_MTK_WCT_V310::MakeSpacePage(uint8_t* page, int i) const
{
    const uint32_t ppb = m_pages_per_blk;
    const CodeRec* rec = m_codeRec[i];
    auto W = [&](uint32_t m, uint32_t v) { Put32(page, 4 * m, v); };
    W(32, kNone);
    W(33, kNone);
    if (m_uImageIdx >= 0 && uint32_t(m_uImageIdx) < m_codeImageCnt) {
        W(32, rec[m_uImageIdx].firstPage / ppb);
        W(33, rec[m_uImageIdx].lastPage / ppb);
    }
    W(34, kNone);
    W(35, kNone);
    const uint32_t last = m_codeImageCnt - 1;
    if (mImage[last].attr & kAttrBImage) {
        W(34, rec[last].firstPage / ppb);
        W(35, rec[last].lastPage / ppb);
    }
    for (uint32_t e = 0; e < 20; ++e) {
        const uint32_t k = e + 1;
        if (k >= m_codeImageCnt || (mImage[k].attr & (kAttrBImage | kAttrUImage))) continue;
        const uint32_t m = e < 10 ? 2 + 3 * e : 6 + 3 * e;
        const uint32_t firstBlk = rec[k].firstPage / ppb, lastBlk = rec[k].lastPage / ppb;
        W(m, firstBlk);
        W(m + 1, lastBlk);
        W(m + 2, mImage[k].areaBlks == 0 ? lastBlk : firstBlk + mImage[k].areaBlks - 1);
    }
    uint32_t sum = 0;
    for (uint32_t m = 0; m + 1 < kSpaceWords; ++m) sum += Get32(page, 4 * m);
    W(kSpaceWords - 1, sum);
}

bool BBMgr_MTK_WCT_V310::MakeMappingTablePage(uint8_t* page, int i, uint32_t j, uint32_t pageNo) const
{
    const tImage& e = mImage[j];
    const uint64_t t = (e.attr & kAttrPage1) ? uint64_t(pageNo) - 1 : pageNo;
    const uint64_t E = m_mainarea_sz_bytes / 4;
    if (t * E >= e.blkCnt) return true;
    const uint64_t to = (t + 1) * E < e.blkCnt ? (t + 1) * E : e.blkCnt;
    for (uint64_t x = t * E; x < to; ++x) {
        // The entry after the image's last block names the block that follows it.
        const uint64_t b = uint64_t(e.startBlk) + 1 + x;
        Put32(page, uint32_t(4 * (x - t * E)), b < m_dev_blocks ? m_blkPos[i][b] : kNone);
    }
    return false;
}

bool BBMgr_MTK_WCT_V310::ControlPage(uint32_t block, uint32_t page, int i, uint8_t* work) const
{
    const tImage& boot0 = m_bootTbl[0];
    const tImage& cbr = mImage[0];
    if (block == boot0.startBlk && boot0.blkCnt != 0 && page == 1) {
        MakeBRLYTPage(work, i);
        return true;
    }
    if (block == cbr.startBlk && cbr.blkCnt != 0) {
        switch (page) {
            case 0:
                MakeCBRPage(work, i);
                return true;
            case 2:
                MakeListPage(work, i);
                return true;
            case 3:
                MakeSpacePage(work, i);
                return true;
            default:
                return false;
        }
    }
    for (uint32_t j = 1; j < m_codeImageCnt; ++j) {
        const tImage& e = mImage[j];
        if (!(e.attr & (kAttrMapping | kAttrRotate)) || e.startBlk != block) continue;
        if (page == 0 && (e.attr & kAttrPage1)) return false;
        return !MakeMappingTablePage(work, i, j, page);
    }
    return false;
}

const BBMgr_MTK_WCT_V310::FsRecord* BBMgr_MTK_WCT_V310::RemapRecordOf(uint32_t block, uint32_t& index) const
{
    for (uint32_t x = 0; x < m_regionTotal; ++x) {
        const FsRecord& r = m_regionHdr[x];
        if (block >= r.remapStart && block < r.dataStart) {
            index = x;
            return &r;
        }
    }
    return nullptr;
}

// ---- pages ----

void BBMgr_MTK_WCT_V310::RemarkPageMake(uint8_t* out, uint32_t page) const
{
    std::memset(out, 0xFF, m_page_sz_bytes);
    if (page != 0) return;
    const size_t L = std::strlen(m_remarkPattern);
    std::memcpy(out, m_remarkPattern, L);
    const uint32_t at = BI_OFFSET[1];
    if (m_dev_word_size == 2) {
        Swap16(out, uint32_t(L + (L & 1)));
        bbm::PutBE16(out + at, GOOD_BI[1]);
    } else {
        bbm::PutLE16(out + at, GOOD_BI[1]);
    }
}

void BBMgr_MTK_WCT_V310::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                     ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (block == 0) {
        // The re-mark block: no area covers it and it gets no code.
        RemarkPageMake(m_pageWork, page);
        mode = DATA_MODE_ALL_DUTS;
        for (int i = 0; i < 4; ++i) data[i] = m_pageWork;
        return;
    }
    const uint8_t* image = data[0];
    const uint32_t sectors = m_page_sz_bytes / kSectorBytes;
    bool generated[MAX_SOCKET_NUM] = {};
    bool any = false;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memcpy(m_pageWork, image, m_page_sz_bytes);
        bool gen = ControlPage(block, page, int(i), m_pageWork);
        const uint32_t x = m_fsGenBytes[i] != nullptr && block < m_dev_blocks ? m_fsGenBytes[i][block] : 0;
        if (page < CeilDiv(x, m_mainarea_sz_bytes)) {
            uint32_t index = 0;
            const FsRecord* r = RemapRecordOf(block, index);
            if (r == nullptr || m_fsPages[i] == nullptr)
                ExcErrorMsg(553, __LINE__, kFile, "Algo logic error!.\n");
            uint32_t inDisk = 0;
            for (uint32_t y = 0; y < index; ++y) inDisk += m_regionHdr[y].disk == r->disk ? 1 : 0;
            dbgprintf("PageDataGet disk %d region %d\n", int(r->disk), int(inDisk));
            const uint64_t p = uint64_t(block - r->remapStart) * m_pages_per_blk + page;
            if (p >= r->pages) ExcErrorMsg(553, __LINE__, kFile, "Algo logic error!.\n");
            std::memcpy(m_pageWork, m_fsPages[i] + (size_t(r->pageFirst) + p) * m_page_sz_bytes,
                        m_page_sz_bytes);
            gen = true;
        }
        if (!gen) continue;
        uint8_t* out = m_pageOut[i];
        ConvertFormat(out, m_pageWork);
        if (m_dev_word_size == 2) Swap16(out, m_page_sz_bytes);
        for (uint32_t k = 0; k < sectors; ++k) mtk_v310::make_ecc_512_4bit_v31(out + kSectorBytes * k);
        if (m_dev_word_size == 2) Swap16(out, m_page_sz_bytes);
        generated[i] = any = true;
    }
    ConvertFormat(m_pageWork, image);
    mode = any ? DATA_MODE_PER_DUT : DATA_MODE_ALL_DUTS;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = generated[i] ? m_pageOut[i] : m_pageWork;
}

// ---- bad-block indicators ----

int BBMgr_MTK_WCT_V310::BB_QueryStyle()
{
    return BBMARK_PAGECHECK;
}

int BBMgr_MTK_WCT_V310::BB_InitialHandleBBMark()
{
    // A block the engine leaves out of the reads counts as differing from both indicators.
    for (auto* t : m_biTable)
        if (t != nullptr) std::memset(t, 0xFF, m_dev_blocks);
    return 1;
}

int BBMgr_MTK_WCT_V310::BB_MarkGetNumPages(int)
{
    return 2;
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int n, int, int& page, uint16_t* expected, uint16_t* mask)
{
    const uint32_t k = uint32_t(n) % 2;
    page = n / 2;
    if (m_dev_word_size == 1) {
        const uint32_t w = BI_OFFSET[k];
        expected[w] = GOOD_BI[k] & 0xFFu;
        expected[w + 1] = GOOD_BI[k] >> 8;
        mask[w] = mask[w + 1] = 0xFF00;
    } else if (m_dev_word_size == 2) {
        const uint32_t w = BI_OFFSET[k] / 2;
        expected[w] = GOOD_BI[k];
        mask[w] = 0;
    } else {
        ExcErrorMsg(553, __LINE__, kFile, "Unsupported data width");
    }
    return 0;
}

int BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int n, int block, uint16_t* results)
{
    if (block < 0 || uint32_t(block) >= m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "Parament Error");
    const uint32_t k = uint32_t(n) % 2;
    uint16_t r = 0;
    if (m_dev_word_size == 1) {
        const uint32_t w = BI_OFFSET[k];
        r = uint16_t(results[w] & results[w + 1]);
    } else if (m_dev_word_size == 2) {
        r = results[BI_OFFSET[k] / 2];
    } else {
        ExcErrorMsg(553, __LINE__, kFile, "Unsupported data width");
    }
    if (m_biTable[k] != nullptr) m_biTable[k][block] = uint8_t(r & 0xFFu);
    return r;
}

bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(uint8_t* info)
{
    bool result = true;
    uint32_t fresh = 0, remarked = 0, enabled = 0;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        const int skt = int(SocketNumChange(i + 1));
        if (m_prog_api->SocketStatusGet(skt) != SKT_ENABLE) {
            dbgprintf("Socket %d is not active !\n", skt);
            continue;
        }
        enabled |= 1u << i;
        const uint8_t bit = uint8_t(1u << i);
        bool judged = false;
        for (uint32_t b = m_dev_blocks; b-- > 0 && !judged;) {
            if (!(m_biTable[0][b] & bit)) {
                fresh |= bit;
                result = false;
                judged = true;
            } else if (!(m_biTable[1][b] & bit)) {
                m_biTable[0][b] = uint8_t(m_biTable[0][b] & ~bit);
                remarked |= bit;
                judged = true;
            }
        }
        if (!judged) {
            char text[96];
            std::snprintf(
                text, sizeof text,
                "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", skt);
            m_prog_api->Post2EvtLog(text);
            result = false;
        }
    }
    if (result && info != nullptr) std::memcpy(info, m_biTable[0], m_dev_blocks);
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i)
        if ((enabled & (1u << i)) && !((fresh | remarked) & (1u << i)))
            dbgprintf("we are exception here,Exception of disable re-program socket %d\n", int(i));
    if (fresh != 0 && remarked != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "BYTE %d will to disable re-program ones\n", int(remarked));
        m_prog_api->Post2EvtLog(text);
        if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(3), uint8_t(remarked), 0, 1))
            dbgprintf("Exception\n ");
    }
    return result;
}
