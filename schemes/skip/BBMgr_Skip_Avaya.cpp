// Scheme "Skip Avaya" (ID 267): linear skip over partitions with switched-off gaps, and a
// per-socket partition header with BCH-coded sectors in page 0 of block 0.
#include "schemes/skip/BBMgr_Skip_Avaya.h"

#include <cstdio>
#include <cstring>

#include "ecc/Bch13.h"
#include "ose.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_Avaya";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip Avaya",
                                                         .BBUniqueID = 267,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_Avaya::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "QMP Partition %d Start",
     .Absent = "an unused partition (partitions 1-9 must be given: without them the job stops with 553)",
     .Accepted = "the partition's first block; a partition that follows a given one must start at the block after "
                 "its End, otherwise the job stops with 40",
     .Numbered = "1-16",
     .RequiredTo = 9},
    {.Name = "QMP Partition %d End",
     .Absent = "an unused partition (partitions 1-9 must be given: without them the job stops with 553)",
     .Accepted = "the partition's last block, 0-2048; larger values stop the job with 553",
     .Numbered = "1-16",
     .RequiredTo = 9},
    {.Name = "QMP Partition %d Length",
     .Absent = "0 (none of the partition's blocks is written)",
     .Accepted =
         "the image blocks written from Start; the blocks after them up to the next partition's Start (the "
         "device's end after the last partition) are left out of the job",
     .HasDefault = true,
     .Numbered = "1-16"}};
// Partitions 1-9 of ten blocks each from block 1, eight of them written: a sample that runs here.
constexpr BadBlockMgr::BB_OPTION_SAMPLE kSample[] = {
    {"QMP Partition 1 Start", 1}, {"QMP Partition 1 End", 10}, {"QMP Partition 1 Length", 8},
    {"QMP Partition 2 Start", 11}, {"QMP Partition 2 End", 20}, {"QMP Partition 2 Length", 8},
    {"QMP Partition 3 Start", 21}, {"QMP Partition 3 End", 30}, {"QMP Partition 3 Length", 8},
    {"QMP Partition 4 Start", 31}, {"QMP Partition 4 End", 40}, {"QMP Partition 4 Length", 8},
    {"QMP Partition 5 Start", 41}, {"QMP Partition 5 End", 50}, {"QMP Partition 5 Length", 8},
    {"QMP Partition 6 Start", 51}, {"QMP Partition 6 End", 60}, {"QMP Partition 6 Length", 8},
    {"QMP Partition 7 Start", 61}, {"QMP Partition 7 End", 70}, {"QMP Partition 7 Length", 8},
    {"QMP Partition 8 Start", 71}, {"QMP Partition 8 End", 80}, {"QMP Partition 8 Length", 8},
    {"QMP Partition 9 Start", 81}, {"QMP Partition 9 End", 90}, {"QMP Partition 9 Length", 8}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 267, .Options = kOptions, .Sample = kSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr partition::KeySet kKeys = {
    .prefix = "QMP", .first_number = 1, .count = 16, .mandatory = false, .unit = partition::Unit::Blocks};

constexpr const char* kNames[BBMgr_Skip_Avaya::kHeadParts] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                                              "k1",    "root0", "root1", "AvayaFS"};
constexpr uint32_t kEntryAt = 8, kEntryBytes = 28;  // names: 16 bytes, zero-padded
constexpr uint32_t kSectors = 4, kSectorBytes = 512, kBchBytes = 13;
constexpr uint8_t kSpareTag[2] = {0x85, 0x19};
}  // namespace

BadBlockMgr* BBMgr_Skip_Avaya::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip_Avaya>(params);
}

void BBMgr_Skip_Avaya::Initialize()
{
    BBMgr_Skip::Initialize();
    // Four 512-byte sectors with their 13 BCH bytes at spare bytes q k + 3 .. q k + 15.
    if (m_mainarea_sz_bytes != kSectors * kSectorBytes || m_spare_sz_bytes / kSectors < 3 + kBchBytes)
        ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    // The header names partitions 1 to 9: each needs its Start and End.
    for (uint32_t i = 0; i < kHeadParts; ++i) {
        const partition::KeyText& k = partition::kQmpKeys[i];
        const char* missing = m_part_start[i] == partition::kUnused ? k.start
                              : m_part_end[i] == partition::kUnused ? k.end
                                                                    : nullptr;
        if (missing == nullptr) continue;
        char text[96];
        std::snprintf(text, sizeof text, "Missing parameter: %s", missing);
        ExcErrorMsg(553, __LINE__, kFile, text);
    }
    partition::SwitchOffGaps(*this, PartLayout(), m_part_gap);

    m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
    dbgprintf("m_blocksize = 0x%X\n", unsigned(m_blocksize));
    m_prog_api->SectorEnableSet(1, 0, true);
    m_prog_api->SectorEnableApply();

    for (uint32_t n = 0; n + 1 < kMaxParts; ++n) {
        if (m_part_start[n] == partition::kUnused || m_part_start[n + 1] == partition::kUnused) break;
        if (m_part_start[n + 1] == m_part_end[n] + 1) continue;
        m_prog_api->Post2EvtLog("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
        char text[128];
        std::snprintf(text, sizeof text, "Partition %d start %d not contiguous with Parition %d end %d\n",
                      int(n + 1), int(m_part_start[n + 1]), int(n), int(m_part_end[n]));
        m_prog_api->Post2EvtLog(text);
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }

    for (auto& p : m_head_page)
        if (p == nullptr)
            p = skip::HostPageAlloc(*this, m_page_buf_bytes + 100, 0xFF, "the header pages", __LINE__, kFile);
    if (m_head == nullptr)
        m_head = skip::HostPageAlloc(*this, kHeadBufBytes, 0x00, "the headers", __LINE__, kFile);
}

void BBMgr_Skip_Avaya::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                   ImagePageInfo& win)
{
    if (block == 0 && page == 0) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_head_page[s];
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
}

bool BBMgr_Skip_Avaya::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    GenerateHead();
    return false;
}

void BBMgr_Skip_Avaya::GenerateHead()
{
    if (m_head == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_head != NULL");
    uint32_t start[4], end[4];
    uint32_t offset[MAX_SOCKET_NUM][kHeadParts], span[MAX_SOCKET_NUM][kHeadParts];
    for (uint32_t j = 0; j < kHeadParts; ++j) {
        BlockNumTranslate(m_part_end[j], end);
        if (j == 0) BlockNumTranslate(m_part_start[0], start);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (j == 0) {
                offset[s][0] = m_blocksize * start[s];
                span[s][0] = m_blocksize * (end[s] - start[s] + 1);
            } else {
                offset[s][j] = offset[s][j - 1] + span[s][j - 1];
                span[s][j] = m_blocksize * (end[s] - offset[s][j] / m_blocksize + 1);
            }
        }
    }
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* h = Head(s);
        std::memset(h, 0x00, kHeadBytes);
        skip::PutLE32(h, kSignature);
        skip::PutLE32(h + 4, kHeadParts);
        for (uint32_t j = 0; j < kHeadParts; ++j) {
            uint8_t* e = h + kEntryAt + kEntryBytes * j;
            skip::PutLE32(e, offset[s][j]);
            skip::PutLE32(e + 4, m_blocksize * m_part_len[j]);
            skip::PutLE32(e + 8, span[s][j]);
            std::memcpy(e + 12, kNames[j], std::strlen(kNames[j]));
        }

        uint8_t* page = m_head_page[s];
        if (page == nullptr) continue;
        std::memset(page, 0xFF, m_page_buf_bytes);
        std::memcpy(page, h, kHeadBytes);
        uint8_t* spare = page + m_mainarea_sz_bytes;
        std::memcpy(spare + 1, kSpareTag, 2);
        const uint32_t q = m_spare_sz_bytes / kSectors;
        for (uint32_t k = 0; k < kSectors; ++k)
            bch_ecc(page + k * kSectorBytes, int(kSectorBytes), spare + q * k + 3, int(kBchBytes), 8);
    }
}

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya()
{
    skip::HostPagesFree(*this, m_head_page);
    HostFree(m_head);
    m_head = nullptr;
}
