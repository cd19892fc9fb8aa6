// Scheme "Samsung PocketMory Filesystem" (ID 111), its VFL context records, generated pages and
// spare-area code.
#include "schemes/ftl/BBMgr_SAM_PocketMory.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bbm/ByteOrder.h"
#include "bbm/PageUtil.h"
#include "ecc/EccBch4.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_SAM_PocketMory";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Samsung PocketMory Filesystem",
                                                         .BBUniqueID = 111,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_SAMSUNG_Pocketmory::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The seven partitions, counted within a bank; one to four banks by "PocketMory 1 Option".
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "PocketMory %d Start",
     .Accepted = "first block of the partition in a bank; a partition's data (Start + Length) must end by "
                 "the next Start, partition 7's by End 7 + 1 (else 553)",
     .Numbered = "1-7"},
    {.Name = "PocketMory %d End",
     .Accepted = "last block of the partition in a bank, 0-2048 or 0xFFFFFFFF; End 7 + 1, the image's "
                 "bank, at most the device's bank (2048 / banks); other values stop the job with 553",
     .Numbered = "1-7"},
    {.Name = "PocketMory %d Length", .Accepted = "blocks of image data of the partition", .Numbered = "1-7"},
    {.Name = "PocketMory %d Option",
     .Accepted = "Option 1 only: bits 28-31 not 0 double the banks, bits 24-27 not 0 double them again (1, "
                 "2 or 4 banks); the other bits and options are not used",
     .Numbered = "1-7"}};
// Seven partitions of ten blocks from block 0, the last to the device's end, two image blocks
// each: a sample that runs here.
constexpr BadBlockMgr::BB_OPTION_SAMPLE kSample[] = {
    {"PocketMory 1 Start", 0}, {"PocketMory 1 End", 9}, {"PocketMory 1 Length", 2}, {"PocketMory 1 Option", 0},
    {"PocketMory 2 Start", 10}, {"PocketMory 2 End", 19}, {"PocketMory 2 Length", 2}, {"PocketMory 2 Option", 0},
    {"PocketMory 3 Start", 20}, {"PocketMory 3 End", 29}, {"PocketMory 3 Length", 2}, {"PocketMory 3 Option", 0},
    {"PocketMory 4 Start", 30}, {"PocketMory 4 End", 39}, {"PocketMory 4 Length", 2}, {"PocketMory 4 Option", 0},
    {"PocketMory 5 Start", 40}, {"PocketMory 5 End", 49}, {"PocketMory 5 Length", 2}, {"PocketMory 5 Option", 0},
    {"PocketMory 6 Start", 50}, {"PocketMory 6 End", 59}, {"PocketMory 6 Length", 2}, {"PocketMory 6 Option", 0},
    {"PocketMory 7 Start", 60}, {"PocketMory 7 End", 2047}, {"PocketMory 7 Length", 2}, {"PocketMory 7 Option", 0}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 111, .Options = kOptions, .Sample = kSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kProgSectors = 1;
constexpr uint32_t kReadOp = 6;
constexpr const char* kFields[4] = {"Start", "End", "Length", "Option"};

uint8_t* HeapPage(uint32_t bytes)
{
    auto* p = new (std::nothrow) uint8_t[bytes];
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "Not enough memory for the page buffers");
    return p;
}
}  // namespace

void BBMgr_SAMSUNG_Pocketmory::CtorTrace() { dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n"); }

BadBlockMgr* BBMgr_SAMSUNG_Pocketmory::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_SAMSUNG_Pocketmory>(params);
}

void BBMgr_SAMSUNG_Pocketmory::Initialize()
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();

    uint32_t* fields[4] = {m_start, m_end, m_length, m_option};
    for (uint32_t n = 0; n < kParts; ++n) {
        for (int f = 0; f < 4; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "PocketMory %u %s", unsigned(n + 1), kFields[f]);
            SFValueGetPrivate(name, &fields[f][n], __LINE__, kFile);
        }
        if (m_end[n] > m_dev_blocks && m_end[n] != kNoBlock)
            ExcErrorMsg(553, __LINE__, kFile, "Partition End Address exceeds device size.");
    }

    m_dwTotBankNum = 1;
    if ((m_option[0] & 0xF0000000u) != 0) m_dwTotBankNum *= 2;
    if ((m_option[0] & 0x0F000000u) != 0) m_dwTotBankNum *= 2;
    dbgprintf("m_dwTotBankNum = %d\n", int(m_dwTotBankNum));

    // The layout must keep each partition's data before the next one and the image bank inside
    // the device's bank: otherwise gaps, status bytes and bank ranges run past their storage.
    for (uint32_t n = 1; n < kParts; ++n)
        if (uint64_t(m_start[n - 1]) + m_length[n - 1] > m_start[n])
            ExcErrorMsg(553, __LINE__, kFile, "Partition overlap.");
    const uint64_t imgBank = uint64_t(m_end[6]) + 1;
    if (uint64_t(m_start[6]) + m_length[6] > imgBank) ExcErrorMsg(553, __LINE__, kFile, "Partition overlap.");
    if (imgBank > BankBlocks()) ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"PocketMory 7 End\"");
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        m_dev_bank_start[b] = b * BankBlocks();
        m_img_bank_start[b] = uint32_t(b * imgBank);
    }

    m_dwPad[0] = m_start[0];
    for (uint32_t n = 1; n < 6; ++n) m_dwPad[n] = m_start[n] - (m_start[n - 1] + m_length[n - 1]);
    m_dwPad[6] = uint32_t(imgBank - (uint64_t(m_start[6]) + m_length[6]));

    auto select = [&](uint64_t b, bool on) {
        if (b < m_dev_blocks) m_prog_api->SectorEnableSet(int(kProgSectors), uint32_t(b), on);
    };
    for (uint32_t n = kParts; n >= 1; --n) {
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            const uint64_t base = m_img_bank_start[b];
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", int(b), int(base), int(n - 1),
                      int(m_dwPad[n - 1]));
            if (n < kParts) {
                for (uint64_t k = uint64_t(m_start[n - 1]) - m_dwPad[n - 1]; k < m_start[n - 1]; ++k)
                    select(base + k, false);
            } else {
                for (uint64_t k = uint64_t(m_start[6]) + m_length[6]; k <= m_end[6]; ++k) select(base + k, false);
            }
            select(base + m_start[4], true);
        }
        select(0, true);
    }
    m_prog_api->SectorEnableApply();

    const uint32_t P = m_page_buf_bytes;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blk_map[s] == nullptr)
            m_blk_map[s] = reinterpret_cast<uint32_t*>(
                bbm::HostPageAlloc(*this, 4 * m_dev_blocks, 0xFF, "the block maps", __LINE__, kFile));
        if (m_page_buf[s] == nullptr) m_page_buf[s] = HeapPage(P);
        std::memset(m_page_buf[s], 0xFF, P);
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
            if (m_vfl_cxt[s][b] == nullptr)
                m_vfl_cxt[s][b] = bbm::HostPageAlloc(*this, kRecordBytes, 0xFF, "the VFL context", __LINE__, kFile);
    }
    if (m_blank_page == nullptr) m_blank_page = HeapPage(P);
    std::memset(m_blank_page, 0xFF, P);
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = (m_blk_map[s] == nullptr || block >= m_dev_blocks) ? kNoBlock : m_blk_map[s][block];
}

uint32_t BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() { return m_img_blocks; }
uint32_t BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() { return m_img_blocks; }

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                           ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
        const bool status = block == m_img_bank_start[b] && page == kStatusPage;
        const bool context = uint64_t(block) == uint64_t(m_img_bank_start[b]) + m_start[4] && page == 0;
        if (!status && !context) continue;
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (status)
                StatusPage(s, b);
            else
                ContextPage(s, b);
            data[s] = m_page_buf[s];
        }
        return;
    }
    if (data[0] != nullptr && std::memcmp(data[0], m_blank_page, m_page_buf_bytes) == 0) data[0] = nullptr;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify()
{
    bool stop = false;
    uint16_t failed = BadBlocksCheck(true, stop);
    if (stop) return true;
    bool result = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            if (CheckInitialBad(m_dev_bank_start[b], s)) continue;
            char text[96];
            std::snprintf(text, sizeof text, "System block is bad, %d bad block in socket %d \n",
                          int(m_dev_bank_start[b]), int(SocketNumChange(s + 1)));
            m_prog_api->Post2EvtLog(text);
            failed = uint16_t(failed | (1u << s));
            if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1))
                result = true;
        }
    if (!result) result = MapBlocks(failed);
    return result;
}

bool BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(uint32_t block, uint32_t socket) const
{
    const uint32_t n = Listed(socket);
    for (uint32_t i = 0; i < n; ++i)
        if (m_bb_list[socket][i].block == block) return false;
    return true;
}

uint32_t BBMgr_SAMSUNG_Pocketmory::Listed(uint32_t s) const
{
    if (m_bb_list[s] == nullptr) return 0;
    const uint64_t cap = uint64_t(m_blk_bad_max) + 1;
    return uint32_t(m_bb_listed[s] < cap ? m_bb_listed[s] : cap);
}

uint32_t BBMgr_SAMSUNG_Pocketmory::ListedIn(uint32_t s, uint64_t first, uint64_t last) const
{
    uint32_t c = 0;
    const uint32_t n = Listed(s);
    for (uint32_t i = 0; i < n; ++i)
        if (m_bb_list[s][i].block >= first && m_bb_list[s][i].block <= last) ++c;
    return c;
}

void BBMgr_SAMSUNG_Pocketmory::MapSet(uint32_t s, uint64_t logical, uint32_t device)
{
    if (logical < m_dev_blocks) m_blk_map[s][logical] = device;
}

bool BBMgr_SAMSUNG_Pocketmory::SocketFail(uint32_t s, const char* format)
{
    char text[96];
    std::snprintf(text, sizeof text, format, int(SocketNumChange(s + 1)));
    m_prog_api->Post2EvtLog(text);
    return !m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1);
}

void BBMgr_SAMSUNG_Pocketmory::ReplacedArea(uint32_t s, uint32_t part)
{
    const uint64_t start = m_start[part], last = uint64_t(start) + m_length[part];
    for (uint64_t m = start; m <= last; m += 2)
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            const uint8_t* rec = m_vfl_cxt[s][b];
            for (uint64_t blk = m; blk <= m + 1; ++blk) {
                if (blk > m_end[part]) continue;  // the walk runs two blocks past the data
                uint32_t d = uint32_t(m_dev_bank_start[b] + blk);
                if (!CheckInitialBad(d, s)) {
                    // The table holds bad blocks by their number within the bank.
                    for (uint32_t x = 0; x < kTableEntries; ++x)
                        if (bbm::GetLE16(rec + kRecTable + 2 * x) == blk) {
                            d = uint32_t(m_dev_bank_start[b] + uint64_t(m_start[5]) + x);
                            break;
                        }
                }
                MapSet(s, m_img_bank_start[b] + blk, d);
            }
        }
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(uint16_t skip)
{
    MakeVFLCxtLs();
    bool stop = false;
    const uint32_t bank = BankBlocks();
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_blk_map[s];
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
            for (uint32_t k = 0; k < bank; ++k) MapSet(s, uint64_t(m_img_bank_start[b]) + k, m_dev_bank_start[b] + k);

        if (ListedIn(s, m_start[1], m_end[1]) > uint64_t(m_end[1]) - m_start[1] - m_length[1] + 1) {
            stop |= SocketFail(s, "Not enough blocks in TOC on DUT%d \n");
            skip = uint16_t(skip | (1u << s));
        }
        const uint32_t areaBad = ListedIn(s, m_start[3], m_end[3]) + ListedIn(s, m_start[6], m_end[6]);
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b)
            if (areaBad > uint64_t(m_end[5]) - m_start[5]) {
                stop |= SocketFail(s, "Not enough blocks in VFS reserved area on DUT%d \n");
                skip = uint16_t(skip | (1u << s));
            }

        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            uint32_t d = m_dev_bank_start[b] + m_end[1];
            for (uint64_t c = uint64_t(m_dev_bank_start[b]) + m_start[1]; c < uint64_t(m_dev_bank_start[b]) + m_end[1];
                 ++c)
                if (CheckInitialBad(uint32_t(c), s)) {
                    d = uint32_t(c);
                    break;
                }
            MapSet(s, uint64_t(m_img_bank_start[b]) + m_start[1], d);
        }

        uint64_t logical = m_start[2];
        for (uint64_t c = m_start[2]; c <= uint64_t(m_start[2]) + m_length[2]; c += 2)
            if (CheckInitialBad(uint32_t(c), s) && CheckInitialBad(uint32_t(c + 1), s)) {
                MapSet(s, logical++, uint32_t(c));
                MapSet(s, logical++, uint32_t(c + 1));
            }

        ReplacedArea(s, 3);

        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            uint8_t* rec = m_vfl_cxt[s][b];
            for (uint32_t k = 0; k < kStatusBytes; ++k)
                if (rec[kRecStatus + k] == 0) {
                    bbm::PutLE32(rec + kRecCurrent, (k + 3) % 4);
                    MapSet(s, uint64_t(m_img_bank_start[b]) + m_start[4], uint32_t(m_dev_bank_start[b] + m_start[4] + k));
                    break;
                }
        }

        ReplacedArea(s, 6);

        // Every block the target finds by its role must sit on a good block of its own.
        if ((skip & (1u << s)) != 0 || (ActiveDUTMaskGet() & (1u << s)) == 0) continue;
        std::vector<uint64_t> roles;
        for (uint64_t L = m_start[2]; L < uint64_t(m_start[2]) + m_length[2]; ++L) roles.push_back(L);
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            const uint64_t base = m_img_bank_start[b];
            for (uint32_t part : {3u, 6u})
                for (uint64_t L = m_start[part]; L < uint64_t(m_start[part]) + m_length[part]; ++L)
                    roles.push_back(base + L);
            roles.push_back(base + m_start[1]);
            roles.push_back(base + m_start[4]);
        }
        std::vector<uint8_t> used(m_dev_blocks, 0);
        bool bad = false;
        for (uint64_t L : roles) {
            const uint32_t d = L < m_dev_blocks ? map[L] : kNoBlock;
            if (d >= m_dev_blocks || !CheckInitialBad(d, s) || used[d]++ != 0) bad = true;
        }
        if (bad) stop |= SocketFail(s, "Not enough good blocks for the image on DUT%d \n");
    }
    return stop;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs()
{
    const uint32_t a = PairMode() ? 2 : 1;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        for (uint32_t b = 0; b < m_dwTotBankNum; ++b) {
            uint8_t* rec = m_vfl_cxt[s][b];
            const uint32_t base = m_dev_bank_start[b];
            auto isBad = [&](uint64_t B) { return !CheckInitialBad(uint32_t(base + B), s); };
            bbm::PutLE32(rec + kRecBank, b);
            for (uint32_t i = 0; i < 65; ++i)
                bbm::PutLE16(rec + kRecBlockList + 2 * i, i < 10 ? m_start[6] / a + i : 0xFFFF);
            bbm::PutLE16(rec + 134, 0);
            bbm::PutLE32(rec + 136, 0xFFFFFFFFu);
            bbm::PutLE32(rec + kRecCurrent, 3);
            for (uint32_t o : {144u, 146u, 148u, 150u}) bbm::PutLE16(rec + o, 0);
            std::memset(rec + kRecBitmap, 0xFF, 256);
            std::memset(rec + kRecTable, 0, 2 * kTableEntries);

            uint32_t count = 0, next = 0;
            for (uint64_t B = m_start[5]; B < m_start[6]; ++B) {
                const bool bad = isBad(B);
                count += bad;
                if (B - m_start[5] < kTableEntries) bbm::PutLE16(rec + kRecTable + 2 * (B - m_start[5]), bad ? 0xFFFF : 0);
            }
            auto replaced = [&](uint64_t from, uint64_t to) {
                for (uint64_t B = from; B < to; ++B) {
                    if (!isBad(B)) continue;
                    ++count;
                    if (next < kTableEntries) bbm::PutLE16(rec + kRecTable + 2 * next++, uint32_t(B));
                    if (B / 64 < 256) rec[kRecBitmap + B / 64] &= uint8_t(~(1u << (7 - (B / 8) % 8)));
                }
            };
            replaced(m_start[3], m_start[4]);
            for (uint64_t B = m_start[4]; B < m_start[5]; B += a) {
                const bool bad = isBad(B);
                count += bad;
                // The record holds four status bytes; a longer area still counts its bad blocks.
                if ((B - m_start[4]) / 2 < kStatusBytes) rec[kRecStatus + (B - m_start[4]) / 2] = bad ? 1 : 0;
            }
            replaced(m_start[6], m_dev_blocks);
            bbm::PutLE16(rec + kRecBadCount, count);
            bbm::PutLE16(rec + kRecBadCount2, a == 2 ? (count + 1) / 2 : count);
        }
}

void BBMgr_SAMSUNG_Pocketmory::ContextPage(uint32_t s, uint32_t bank)
{
    uint8_t* p = m_page_buf[s];
    std::memset(p, 0, m_mainarea_sz_bytes);
    std::memcpy(p, m_vfl_cxt[s][bank], kRecordBytes < m_mainarea_sz_bytes ? kRecordBytes : m_mainarea_sz_bytes);
    std::memset(p + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    MakeSpareData(p, p + m_mainarea_sz_bytes, 1);
}

void BBMgr_SAMSUNG_Pocketmory::StatusPage(uint32_t s, uint32_t bank)
{
    uint8_t* p = m_page_buf[s];
    std::memset(p, 0xFF, m_page_buf_bytes);
    std::memcpy(p, m_vfl_cxt[s][bank] + kRecStatus, kStatusBytes);
    MakeSpareData(p, p + m_mainarea_sz_bytes, 0);
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const uint8_t* page, uint8_t* spare, uint8_t type)
{
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = 0xFF;
    spare[3] = 0xFF;
    const uint32_t sectors = m_mainarea_sz_bytes / 512;
    const uint32_t own = 16 + 8 * sectors + (sectors == 8 ? 8 : 0);  // 48, or 88 after bytes 80-87
    if ((m_mainarea_sz_bytes != 2048 && m_mainarea_sz_bytes != 4096) || m_spare_sz_bytes < own + 16) return;
    spare[8] = type == 1 ? 0x00 : 0xFF;
    for (uint32_t i = 0; i < sectors; ++i) {
        enc_reg(512, page + 512 * i, spare + 16 + 8 * i);
        spare[16 + 8 * i + 7] = 0x00;
    }
    uint8_t block[512];
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, spare + 4, own - 4);
    enc_reg(512, block, spare + own);
    spare[own + 7] = 0x00;
    std::memcpy(spare + own + 8, spare + own, 8);
}

void BBMgr_SAMSUNG_Pocketmory::enc_reg(int length, const uint8_t* data, uint8_t* parity)
{
    pocketmory::enc_reg(length, data, parity);
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory()
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_blk_map[s]);
        m_blk_map[s] = nullptr;
        for (auto& r : m_vfl_cxt[s]) {
            HostFree(r);
            r = nullptr;
        }
        delete[] m_page_buf[s];
        m_page_buf[s] = nullptr;
    }
    delete[] m_blank_page;
    m_blank_page = nullptr;
}
