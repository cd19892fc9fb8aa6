// Scheme "Generic MPF NFC IMX28 BBT" (ID 281): an image for an i.MX28 target that boots from NAND,
// in up to 16 QMP partitions. The boot area (FCB copies in blocks 0 to "iMX FCB Copies" - 1, DBBT
// copies up to "iMX FW Starting Block #" - 1, then the firmware) keeps bad blocks in place: the boot
// ROM finds its copies by fixed block numbers, so a bad block there is only left out on its socket.
// Later partitions skip bad blocks. The image's FCB is checked; on request every socket gets a DBBT
// header page and a DBBT list page of its own bad blocks, and a ChipID page in the ChipID's OTP
// sector; at power-up a DBBT found in the boot area replaces the factory scan.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"
#include "bbm/PageUtil.h"
#include "bbm/PartitionMapped.h"
#include "frame/DeviceTables.h"
#include "ose.h"
#include "schemes/partition_tables/Imx28BootPages.h"
#include "schemes/partition_tables/MtdBbt.h"
#include "schemes/partition_tables/QmpPartitions.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX28_BBT";
constexpr const char* kMallocFailed = "Malloc is not successful.";
constexpr uint32_t kDescriptorEntries = 64;
constexpr uint32_t kReadOp = 6;              // operation code of failures found at power-up
constexpr uint16_t kMixedAddress = 0x4242;   // address word of a fresh device beside programmed ones
constexpr int kSearchPages = 25;             // pages 0 to 4 of blocks 4 to 8
constexpr uint32_t kSearchFirstBlock = 4;
constexpr uint32_t kSearchPagesPerBlock = 5;
constexpr uint32_t kDtorMask = 0x40;         // what the destructor frees: the page buffers (bit 6)

namespace pages = imx28_pages;

class BBMgr_GMPF_NFC_IMX28_BBT : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_GMPF_NFC_IMX28_BBT>(params);
    }
    ~BBMgr_GMPF_NFC_IMX28_BBT() override;

    void Initialize() override;
    using BBMgr_PartitionMapped::BlockNumTranslate;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    uint32_t GetNumBlocksPreProg() override { return 0; }
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return kSearchPages; }
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    bool OtpPageServed(uint32_t sector) override { return m_chipid_prog != 0 && sector == m_chipid_sector; }
    void MapBlocks() override;

    // The DBBT header and list pages of every socket (only with DBBT creation on).
    void CreateDBBTPage();

private:
    void PartitionsRead();
    void* Alloc(uint32_t bytes);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    pages::Lines PageLines() const { return {m_prog_api, m_debug_level, kFile}; }
    static void KeptLine(void* ctx, uint32_t s, uint32_t j, uint32_t l, uint32_t k, uint32_t m, uint32_t end);
    // Sockets that take no data for logical block `block`: no device block, or one listed bad there.
    uint16_t LeftOutMask(uint32_t block);
    void ChipIdPages(uint32_t block, uint32_t page, uint8_t* data[4]);
    bool OtpSector(uint32_t sector) const
    {
        return sector >= m_dev_blocks && sector - m_dev_blocks < devtables::kOtpPages;
    }
    // The ChipID sector's page: the host's window, made the ChipID page once the pass's FCB matched.
    void ChipIdPageDataGet(uint32_t sector, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                           ImagePageInfo& win);

    uint8_t* m_chipid_page[kSockets] = {};      // ChipID page being built; read-back page
    uint8_t* m_dbbt_page[kSockets] = {};        // DBBT header page
    uint8_t* m_dbbt_list_page[kSockets] = {};   // DBBT list page
    uint8_t* m_image_dbbt_page = nullptr;       // page 0 of image block F
    int32_t m_dbbt_found_count = -1;            // DBBT header pages found in the scan, minus one
    uint8_t* m_bbt_bad_info = nullptr;          // bit s of byte b: b is bad on s by a DBBT read back
    uint32_t m_dbbt_bb_count[kSockets] = {};    // N of the socket's DBBT header
    bool m_dbbt_found[kSockets] = {};           // the socket's DBBT header was found
    bool m_dbbt_ready[kSockets] = {};           // the socket's DBBT pages are built
    uint32_t m_part_count = 0;                  // highest used partition number
    uint32_t m_fw_start_block = 8;              // "iMX FW Starting Block #"
    uint32_t m_fcb_copies = 4;                  // "iMX FCB Copies"
    uint32_t m_dbbt_create = 0;                 // "iMX DBBT Create?"
    uint32_t m_dbbt_copies = 4;                 // "iMX DBBT Copies (if enabled)"
    uint32_t m_dbbt_last_part = 0;              // "iMX DBBT last partition included in DBBT"
    uint32_t m_dbbt_last_block = 0;             // End of that partition
    uint32_t m_chipid_prog = 0;                 // "ChipID-Programming"; 2 with a "SIGNATURE"
    uint32_t m_chipid_sector = 4096;            // "ChipID-Sector": the OTP sector of the ChipID page
    uint8_t m_chipid_sig[pages::kChipIdBytes];  // "SIGNATURE"; 0xFF when absent
    uint32_t m_debug_level = 1;                 // "Debug Messages in Eventlog"
    char m_log_buf[100] = {};
    // Set when the pass's FCB checksum matched (block 0, page 0); arms the ChipID page.
    bool m_programming = false;
    uint32_t m_once = 0;  // pages posted in full since the last MapBlocks
    // LeftOutMask of the last block asked.
    uint32_t m_left_out_block = kNoBlock;
    uint16_t m_left_out = 0;
};

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT()
{
    bbm::HostPagesFree(*this, m_chipid_page);
    bbm::HostPagesFree(*this, m_dbbt_page);
    bbm::HostPagesFree(*this, m_dbbt_list_page);
    HostFree(m_image_dbbt_page);
    m_image_dbbt_page = nullptr;
    HostFree(m_bbt_bad_info);
    m_bbt_bad_info = nullptr;
    if (m_prog_api != nullptr) Log("IMX28 dtor %x", unsigned(kDtorMask));
}

void BBMgr_GMPF_NFC_IMX28_BBT::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_log_buf, sizeof m_log_buf, format, args);
    va_end(args);
    m_prog_api->Post2EvtLog(m_log_buf);
}

void* BBMgr_GMPF_NFC_IMX28_BBT::Alloc(uint32_t bytes)
{
    void* p = m_prog_api->HostBufAlloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, kMallocFailed);
    std::memset(p, 0, bytes);
    return p;
}

void BBMgr_GMPF_NFC_IMX28_BBT::Initialize()
{
    FlashProgAPI* api = m_prog_api;
    api->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
    api->SFValueGet("iMX FW Starting Block #", &m_fw_start_block);
    api->SFValueGet("iMX DBBT Create?", &m_dbbt_create);
    api->SFValueGet("iMX FCB Copies", &m_fcb_copies);
    api->SFValueGet("iMX DBBT Copies (if enabled)", &m_dbbt_copies);
    api->SFValueGet("iMX DBBT last partition included in DBBT", &m_dbbt_last_part);
    api->SFValueGet("ChipID-Programming", &m_chipid_prog);
    api->SFValueGet("ChipID-Sector", &m_chipid_sector);
    std::memset(m_chipid_sig, 0xFF, sizeof m_chipid_sig);
    char* sig = nullptr;
    if (api->SFStringGet("SIGNATURE", &sig) && sig != nullptr) {
        // A shorter text ends in its terminator, then zeros.
        std::memset(m_chipid_sig, 0x00, sizeof m_chipid_sig);
        for (uint32_t i = 0; i < pages::kChipIdBytes && sig[i] != '\0'; ++i) m_chipid_sig[i] = uint8_t(sig[i]);
        if (m_chipid_sig[0] != 0xFF)
            Log("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x", int(m_chipid_sector), m_chipid_sig[0],
                m_chipid_sig[1], m_chipid_sig[2], m_chipid_sig[30]);
        api->HostBufFree(sig);
        if (m_chipid_prog != 0) m_chipid_prog = 2;
    }
    // Long enough for the longest stamp: every number at its widest.
    char stamp[200];
    std::snprintf(stamp, sizeof stamp, "BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d",
                  __DATE__, __TIME__, int(m_fw_start_block), unsigned(m_fcb_copies), unsigned(m_dbbt_copies),
                  unsigned(m_dbbt_create), int(m_chipid_prog), int(m_chipid_sector), int(m_debug_level));
    api->Post2EvtLog(stamp);
    BadBlockMgr::Initialize();

    const uint32_t pageBytes = m_page_sz_bytes;
    if ((m_dbbt_create != 0 || m_chipid_prog != 0) && pages::BlocksInPage(pageBytes) == 0)
        ExcErrorMsg(553, __LINE__, kFile, "Page too small for the i.MX28 BCH layout");
    for (uint8_t** set : {m_chipid_page, m_dbbt_page, m_dbbt_list_page})
        for (uint32_t s = 0; s < kSockets; ++s)
            if (set[s] == nullptr) set[s] = static_cast<uint8_t*>(Alloc(pageBytes));
    if (m_image_dbbt_page == nullptr) m_image_dbbt_page = static_cast<uint8_t*>(Alloc(pageBytes));
    std::memset(m_image_dbbt_page, 0, pageBytes);

    if (m_dbbt_create != 0) {
        const uint64_t offset = uint64_t(m_fcb_copies) * m_pages_per_blk * m_page_buf_bytes;
        dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::Initialize: loading %d bytes from offset %08X\n", int(pageBytes),
                  unsigned(offset));
        if (bbm::ImageReadTry(api, offset, m_image_dbbt_page, pageBytes) != bbm::ImageRead_E::IMAGE_READ_OK)
            ExcErrorMsg(553, __LINE__, kFile, "ImageBufGet failed");
        if (!pages::HasDbbtSignature(m_image_dbbt_page))
            ExcErrorMsg(553, __LINE__, kFile, "Image: DBBT signature incorrect");
    }
    if (m_bbt_bad_info == nullptr) m_bbt_bad_info = static_cast<uint8_t*>(Alloc(m_dev_blocks));

    PartitionsRead();
    if (m_dbbt_last_part != 0) {
        if (m_dbbt_last_part > kMaxParts || m_part_start[m_dbbt_last_part - 1] == partition::kUnused)
            ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"iMX DBBT last partition included in DBBT\"");
        m_dbbt_last_block = m_part_end[m_dbbt_last_part - 1];
    }
    // The ChipID is read and written with the OTP operations: its sector is one of the OTP
    // sectors, which follow the device's blocks.
    if (m_chipid_prog != 0 && !OtpSector(m_chipid_sector))
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"ChipID-Sector\"");
    const partition::MarkOptions marks = partition::MarkOptionsRead(api);
    partition::MarkOptionsCheck(*this, kDescriptorEntries, marks, kFile, true, partition::kQmpMarkRules);

    if (m_chipid_prog != 0) {
        api->SectorEnableSet(1, m_chipid_sector, true);
        Log("iMX28 - Enabled CHIP_ID Block: %d", int(m_chipid_sector));
    }
    api->SectorEnableApply();

    TablesAlloc(kFile, kMallocFailed);
    if (m_special_bbmark == nullptr) {
        m_special_bbmark = partition::MarkDescriptorAlloc(*this, kDescriptorEntries, kFile, kMallocFailed);
        partition::MarkCodesApply(*this, m_special_bbmark, kDescriptorEntries, marks, kFile,
                                  partition::kQmpMarkRules);
    }
}

// The 48 keys, then per partition with an End the checks, each posting its line first.
void BBMgr_GMPF_NFC_IMX28_BBT::PartitionsRead()
{
    for (uint32_t j = 0; j < kMaxParts; ++j) {
        const partition::KeyText& k = partition::kQmpKeys[j];
        SFValueGetPrivate(k.start, &m_part_start[j], __LINE__, kFile);
        SFValueGetPrivate(k.end, &m_part_end[j], __LINE__, kFile);
        SFValueGetPrivate(k.length, &m_part_len[j], __LINE__, kFile);
        m_part_blocks[j] = m_part_end[j] - m_part_start[j] + 1;
    }
    const int dev = int(m_dev_blocks);
    for (uint32_t j = 0; j < kMaxParts; ++j) {
        const uint32_t start = m_part_start[j], end = m_part_end[j];
        if (end == partition::kUnused) continue;
        if (end >= m_dev_blocks) {
            Log("Partition Table Error: Partition End Address exceeds device size %x  %d %d ", unsigned(j), dev,
                int(end));
            ExcErrorMsg(553, __LINE__, kFile, "Partition End Address exceeds device size.");
        }
        if (end < start) {
            Log("Partition Table Error: Partition Start address exceeds end address %x  %d %d %d", unsigned(j), dev,
                int(start), int(end));
            ExcErrorMsg(553, __LINE__, kFile, "Partition Start address exceeds end address.");
        }
        if (m_part_blocks[j] < m_part_len[j]) {
            Log("Partition Table Error: Partition length exceeds partition size %x  %d %d %d", unsigned(j), dev,
                int(start), int(end));
            ExcErrorMsg(553, __LINE__, kFile, "Partition length exceeds partition size.");
        }
        if (j > 0 && start <= m_part_end[j - 1]) ExcErrorMsg(553, __LINE__, kFile, "Partition overlap.");
    }
    m_part_count = 0;
    for (uint32_t j = 0; j < kMaxParts; ++j)
        if (m_part_start[j] != partition::kUnused) m_part_count = j + 1;
}

void BBMgr_GMPF_NFC_IMX28_BBT::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    if (block > m_dev_blocks - 1) ExcErrorMsg(552, __LINE__, kFile, "Wrong Block # Passed In");
    BBMgr_PartitionMapped::BlockNumTranslate(block, phys);
}

void BBMgr_GMPF_NFC_IMX28_BBT::KeptLine(void* ctx, uint32_t s, uint32_t j, uint32_t l, uint32_t k, uint32_t m,
                                        uint32_t end)
{
    auto* self = static_cast<BBMgr_GMPF_NFC_IMX28_BBT*>(ctx);
    if (self->m_debug_level == 0) return;
    self->Log("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", int(4 - s), int(j), int(l),
              int(k), int(m), int(end));
}

void BBMgr_GMPF_NFC_IMX28_BBT::MapBlocks()
{
    m_once = 0;
    m_programming = false;
    m_left_out_block = kNoBlock;
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    r.identity_fill = true;
    // Partition 0, and partition 1 when it holds the DBBT copies, keep their bad blocks in place;
    // the others skip them, never past their End into the next partition.
    r.keep_parts = m_dbbt_create != 0 ? 2 : 1;
    r.stop_at_end = true;
    r.kept = &KeptLine;
    r.kept_ctx = this;
    TablesBuild(r, kFile, m_part_count);
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    CreateDBBTPage();
    partition::PrintPartitionsAndMapping(
        *this, PartLayout(), &m_bad_in_part[0][0], kMaxParts, m_part_count, m_block_map,
        m_debug_level >= 2 ? partition::SameBlockLine::NotUsed : partition::SameBlockLine::None);
    return false;
}

void BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage()
{
    if (m_dbbt_create == 0) return;
    const uint32_t start = ose_clock();
    const pages::Lines lines = PageLines();
    for (uint32_t s = 0; s < kSockets; ++s) {
        m_dbbt_ready[s] = false;
        const uint32_t n = m_dbbt_last_part != 0 ? partition::BadInRange(*this, s, 0, m_dbbt_last_block)
                                                 : partition::ListedCount(*this, s);
        if (n > pages::kListMax) {
            // The list page has room for kListMax entries before its first parity field.
            Log("Too many bad blocks for the DBBT on DUT%d", int(SocketNumChange(s + 1)));
            m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
            continue;
        }
        pages::DbbtHeaderBuild(lines, m_dbbt_page[s], m_image_dbbt_page, m_page_sz_bytes, n, m_once == 0);
        ++m_once;
        BBMgr_SwapEndian(m_dbbt_page[s], 0, nullptr, 0);
        pages::DbbtListBuild(m_dbbt_list_page[s], m_page_sz_bytes, m_mainarea_sz_bytes, m_bb_list[s], n, kFile);
        BBMgr_SwapEndian(m_dbbt_list_page[s], 0, nullptr, 0);
        m_dbbt_ready[s] = true;
    }
    const uint32_t ms = uint32_t(uint64_t(ose_clock() - start) * 1000 / kOseClocksPerSec);
    dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n", int(ms));
}

uint16_t BBMgr_GMPF_NFC_IMX28_BBT::LeftOutMask(uint32_t block)
{
    if (block == m_left_out_block) return m_left_out;
    uint16_t mask = UnmappedMask(block);
    for (uint32_t s = 0; s < kSockets; ++s) {
        if ((mask & (1u << s)) != 0) continue;
        const uint32_t d = m_block_map[s][block];
        if (partition::BadInRange(*this, s, d, d) != 0) mask = uint16_t(mask | (1u << s));
    }
    m_left_out_block = block;
    m_left_out = mask;
    return mask;
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                           ImagePageInfo& win)
{
    if (OtpPageServed(block)) {
        ChipIdPageDataGet(block, page, mode, data, win);
        return;
    }
    BBMgr_PartitionMapped::PageDataGet(block, page, mode, data, win);
    const uint32_t pageBytes = m_page_sz_bytes;

    if (block < m_fw_start_block) {
        if (block < m_fcb_copies) {
            const uint8_t* image = nullptr;
            for (uint32_t s = 0; s < kSockets && image == nullptr; ++s) image = data[s];
            if (block == 0 && page == 0 && image != nullptr && pages::FcbCheck(PageLines(), image, pageBytes, 0, 0))
                m_programming = true;
        } else if (m_dbbt_create != 0 && (page == 0 || page == pages::kListPage)) {
            mode = DATA_MODE_PER_DUT;
            for (uint32_t s = 0; s < kSockets; ++s) {
                if (data[s] == nullptr) continue;
                data[s] = !m_dbbt_ready[s] ? nullptr : page == 0 ? m_dbbt_page[s] : m_dbbt_list_page[s];
            }
        }
    }

    const uint16_t out = LeftOutMask(block);
    if (out == 0) return;
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < kSockets; ++s) {
        if ((out & (1u << s)) == 0 || data[s] == nullptr) continue;
        data[s] = nullptr;
        if (m_debug_level != 0 && page == 0)
            Log("PageDataGet-Device bad block igored DUT %x block: %x", unsigned(4 - s), unsigned(block));
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::ChipIdPageDataGet(uint32_t sector, uint32_t page, DATA_MODE_E& mode,
                                                 uint8_t* data[4], ImagePageInfo& win)
{
    mode = DATA_MODE_ALL_DUTS;
    const uint32_t pageBytes = m_page_sz_bytes;
    // The host hands the ChipID sector's page as a window of its own.
    if (win.beg_data_p == nullptr || win.end_data_p < win.beg_data_p ||
        uint64_t(win.end_data_p - win.beg_data_p) + 1 > pageBytes)
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: img_page_sz <= m_page_sz_bytes");
    if (win.num_sectors != 1) ExcErrorMsg(32, __LINE__, kFile, "assert failed: img_page_info.num_sectors == 1");
    uint8_t* src = win.beg_data_p;
    const uint32_t len = uint32_t(win.end_data_p - win.beg_data_p) + 1;
    if (len < pageBytes) {
        // The page is built whole: the rest reads erased.
        std::memset(m_chipid_page[0], 0xFF, pageBytes);
        std::memcpy(m_chipid_page[0], src, len);
        src = m_chipid_page[0];
    }
    for (uint32_t s = 0; s < kSockets; ++s) data[s] = src;
    if (page != 0 || !m_programming) return;
    mode = DATA_MODE_PER_DUT;
    ChipIdPages(sector, page, data);
}

void BBMgr_GMPF_NFC_IMX28_BBT::ChipIdPages(uint32_t block, uint32_t page, uint8_t* data[4])
{
    const uint8_t* src = data[0];
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < kSockets; ++s)
        if (m_chipid_page[s] != src) std::memcpy(m_chipid_page[s], src, m_page_sz_bytes);
    for (uint32_t s = 0; s < kSockets; ++s) {
        if ((active & (1u << s)) != 0) {
            pages::ChipIdPageBuild(PageLines(), m_chipid_page[s], m_page_sz_bytes, m_chipid_sig, block, page);
            BBMgr_SwapEndian(m_chipid_page[s], 0, nullptr, 0);
        }
        data[s] = m_chipid_page[s];
    }
}

// ---- read-back ----

int BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark()
{
    m_dbbt_found_count = -1;
    for (uint32_t s = 0; s < kSockets; ++s) {
        m_dbbt_bb_count[s] = 0;
        m_dbbt_found[s] = false;
    }
    if (m_bbt_bad_info != nullptr) std::memset(m_bbt_bad_info, 0, m_dev_blocks);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= kSearchPages) return 0;
    block = int(kSearchFirstBlock) + index / int(kSearchPagesPerBlock);
    page = index % int(kSearchPagesPerBlock);
    if (m_debug_level > 2) Log("TableQuery  pI, bchkI, pchkI  %d %d %d", index, block, page);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int index, uint16_t** data)
{
    if (index == 0 && m_debug_level != 0)
        Log("Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X", index, kSearchPages, unsigned(m_page_size));
    if (m_debug_level > 2 && index < 10)
        Log("Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X", index, unsigned(m_dev_blocks), unsigned(m_page_size));
    if (index < 0 || index >= kSearchPages) return 0;
    if (data == nullptr || m_chipid_page[0] == nullptr || m_bbt_bad_info == nullptr) return 1;
    const uint16_t active = ActiveDUTMaskGet();
    const bool listPage = uint32_t(index) % kSearchPagesPerBlock == pages::kListPage;
    for (uint32_t s = 0; s < kSockets; ++s) {
        if ((active & (1u << s)) == 0 || data[s] == nullptr) continue;
        uint8_t* p = m_chipid_page[s];
        mtd_bbt::WordsToBytes(data[s], m_page_words, m_dev_word_size, p);
        BBMgr_SwapEndian(p, 0, nullptr, 0);
        const uint8_t* f = p + pages::kListCountAt;
        if (m_debug_level > 1)
            Log("Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x", int(4 - s), index,
                unsigned(m_page_size), unsigned(active), unsigned(s), unsigned(pages::kListCountAt), f[0], f[1], f[2],
                f[3]);
        if (!m_dbbt_found[s]) {
            if (!pages::HasDbbtSignature(p)) continue;
            // The socket's header: its count is what the list pages must carry (0 for none).
            m_dbbt_found[s] = true;
            ++m_dbbt_found_count;
            m_dbbt_bb_count[s] = bbm::GetLE32(p + pages::kHeaderCountAt);
            if (m_debug_level != 0 && index < 5)
                Log("DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x", int(4 - s), index,
                    unsigned(pages::kHeaderCountAt), unsigned(m_dbbt_bb_count[s]));
            continue;
        }
        const uint32_t count = m_dbbt_bb_count[s];
        if (m_debug_level > 1)
            Log("Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x %x ", int(4 - s),
                index, unsigned(count), f[0], f[1], f[2], f[3]);
        if (!listPage || bbm::GetLE32(f) != count) continue;
        Log("DBBT-Table found in Dut: %d  indx: %d  BB Count: %x", int(4 - s), index, unsigned(count));
        // Entries past the list's room would lie in the parity fields: never written, not read.
        const uint32_t n = count < pages::kListMax ? count : pages::kListMax;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t b = bbm::GetLE32(p + pages::kListAt + 4 * i);
            if (m_debug_level > 1)
                Log("  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d", unsigned(4 - s), unsigned(i), int(count),
                    int(b), int(b & 0xFF));
            if (b < m_dev_blocks) m_bbt_bad_info[b] = uint8_t(m_bbt_bad_info[b] | (1u << s));
        }
    }
    return 1;
}

bool BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(uint8_t* info)
{
    if (info == nullptr || m_bbt_bad_info == nullptr || m_dbbt_found_count < 0) return false;
    const uint16_t active = ActiveDUTMaskGet();
    for (uint32_t s = 0; s < kSockets; ++s) {
        if ((active & (1u << s)) == 0 || m_dbbt_found[s]) continue;
        Log("Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x", unsigned(4 - s), 1u << s,
            unsigned(m_dbbt_found_count));
        m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), kMixedAddress, 1);
    }
    std::memcpy(info, m_bbt_bad_info, m_dev_blocks);
    return true;
}

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Generic MPF NFC IMX28 BBT",
                                                         .BBUniqueID = 281,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_GMPF_NFC_IMX28_BBT::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnOptions[] = {
    {.Name = "iMX DBBT Create?",
     .Absent = "0 (the boot area's pages as the image has them)",
     .Accepted = "0 off; any other value: every socket gets its own DBBT (pages 0 and 4 of the DBBT blocks) from the "
                 "image's, which must carry \"DBBT\" (else 553), and partition 2 keeps its bad blocks in place",
     .HasDefault = true},
    {.Name = "iMX FW Starting Block #", .Absent = "8", .HasDefault = true, .Default = 8},
    {.Name = "iMX DBBT last partition included in DBBT",
     .Absent = "0 (the DBBT lists every bad block)",
     .Accepted = "0, or a used partition (1-16): the DBBT lists the bad blocks up to its End; other values stop the "
                 "job with 553",
     .HasDefault = true},
    {.Name = "iMX DBBT Copies (if enabled)", .Absent = "4", .Accepted = "not used", .HasDefault = true, .Default = 4},
    {.Name = "SIGNATURE",
     .Absent = "none (FFh in the ChipID page)",
     .Accepted = "a text: its first 32 characters go into the ChipID page (with \"ChipID-Programming\" on)",
     .Text = true},
    {.Name = "iMX FCB Copies",
     .Absent = "4",
     .Accepted = "the blocks before it carry the image's FCB copies (block 0's page 0 checked), those from it up to "
                 "\"iMX FW Starting Block #\" the DBBT copies; with \"iMX DBBT Create?\" on, the image's DBBT is "
                 "page 0 of its block \"iMX FCB Copies\"",
     .HasDefault = true,
     .Default = 4}};
// The engine's ChipID options, read here too: the scheme itself serves the ChipID page.
constexpr BadBlockMgr::BB_OPTION_NOTE kChipIdOptions[] = {
    {.Name = "ChipID-Programming",
     .Absent = "0 (no ChipID page)",
     .Accepted = "any other value: the scheme builds the ChipID page (with \"SIGNATURE\") for OTP sector "
                 "\"ChipID-Sector\""},
    {.Name = "ChipID-Sector",
     .Absent = "none: with \"ChipID-Programming\" on the job stops with 553",
     .Accepted = "with \"ChipID-Programming\" on, one of the OTP sectors 2048-2077; others stop the job with 553"}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(partition::kQmpLayerPartitionNotes,
                                                       partition::kQmpLayerEndNote, partition::kMarkOptionNotes,
                                                       kOwnOptions, kChipIdOptions, partition::kQmpDebugLinesNote);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 281, .Options = kOptions, .Sample = partition::kQmpUnusedSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
