// Scheme "Skip_MX51" (ID 177): per-socket block tables, the DPS area patched per socket into pages
// 0-3 of the four top blocks, the socket's bad-block list in the BADT page, BCH fields over
// 524-byte sectors, and a special bad-block-mark descriptor.
#include "schemes/skip/BBMgr_Skip_MX51.h"

#include <cstdio>
#include <cstring>

#include "bbm/PartitionMap.h"
#include "ecc/Bch13.h"
#include "ose.h"
#include "schemes/skip/SkipSupport.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MX51";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip_MX51",
                                                         .BBUniqueID = 177,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_MX51::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr const char* kMarkerOffset = "Bad Block Marker Offset";
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = kMarkerOffset,
     .Absent = "the engine's mark position",
     .Accepted =
         "0, 2 and 3 name mark positions of 4096-byte pages and stop the job with 553 on this device; other "
         "values change nothing"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {
    .BBUniqueID = 177, .NotOnThisDevice = "it needs 4096 + 224-byte pages", .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr uint32_t kProgramOp = 6;  // operation code of the BADT signature failure
constexpr uint8_t kBootTag[4] = {0x02, 0x00, 0x00, 0xCB};

uint32_t PageByte(uint32_t t)
{
    return dps::PageByte(t, BBMgr_Skip_MX51::kSectorBytes);
}

// The 14-byte BCH field of a 538-byte sector, over its first 524 bytes.
void SectorFieldStore(uint8_t* sector)
{
    ECC_Skip_MX51_14BYTE(sector, sector + BBMgr_Skip_MX51::kProtectedBytes);
}
}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& p)
    : BBMgr_Skip(p),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_dev_word_size * m_spare_words),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_block_bytes(m_page_bytes * m_pages_per_blk),
      m_special_bbmark(nullptr),
      m_block_map{nullptr, nullptr, nullptr, nullptr},
      m_dps_entries{},
      m_work_space(nullptr),
      m_badt_phys{kNoBlock, kNoBlock, kNoBlock, kNoBlock},
      m_badt_block(kNoBlock),
      m_badt_page{nullptr, nullptr, nullptr, nullptr}
{
    dbgprintf("page pattern: %d + %d\n", int(m_main_bytes), int(m_spare_bytes));
    uint32_t v = 0;
    if (m_prog_api->SFValueGet(kMarkerOffset, &v) && (v == 0 || v == 2 || v == 3)) {
        if (m_page_size != 4096)
            ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = v == 0 ? 0 : v == 2 ? 96 : 183;
    }
}

BadBlockMgr* BBMgr_Skip_MX51::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Skip_MX51>(params);
}

void BBMgr_Skip_MX51::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_main_bytes != 4096 || m_spare_bytes != 224) {
        dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }
    if (m_dev_blocks < m_blk_bad_max + 8)
        ExcErrorMsg(553, __LINE__, kFile, "device too small for the DPS area");
    // The BADT list must stay inside the BCH-protected bytes of its sector.
    if (8 + 4 * (uint64_t(m_blk_bad_max) + 1) > kProtectedBytes)
        ExcErrorMsg(553, __LINE__, kFile, "too many bad blocks for the BADT page");
    partition::BlockMapsAlloc(*this, m_block_map, kFile);

    const uint32_t reserveStart = m_dev_blocks - m_blk_bad_max - 4;
    for (uint32_t i = 0; i < m_dev_blocks; ++i) {
        if (i > reserveStart && i < m_dev_blocks - 4)
            m_prog_api->SectorEnableSet(1, i, false);
        else if (i > m_dev_blocks - 4)
            m_prog_api->SectorEnableSet(1, i, true);
    }
    m_prog_api->SectorEnableApply();

    m_work_space = nullptr;
    m_work_space =
        skip::WorkSpaceLoad(*this, kAreas * kAreaBytes, uint64_t(m_block_bytes) * (m_dev_blocks - 4),
                            kAreaBytes, __LINE__, kFile);
    if (std::memcmp(m_work_space, dps::kSignature, 4) != 0) {
        m_prog_api->Post2EvtLog("Wrong DPS Signature in data file");
        dbgprintf("Wrong DPS Signature.\n");
        ExcErrorMsg(40, __LINE__, kFile, nullptr);
    }

    m_badt_block = kNoBlock;
    for (auto& p : m_badt_phys) p = kNoBlock;
    for (uint32_t j = 0; j < dps::kEntries; ++j) {
        DpsEntry& e = m_dps_entries[j];
        e.kind = skip::GetLE32(m_work_space + PageByte(dps::EntryKind(j)));
        e.block = skip::GetLE32(m_work_space + PageByte(dps::EntryBlock(j)));
        // The last entry before the first unused (block 0) one names the BADT block.
        if (j >= 1 && e.block == 0 && m_dps_entries[j - 1].block != 0) {
            m_badt_block = m_dps_entries[j - 1].block;
            for (auto& p : m_badt_phys) p = m_badt_block;
        }
    }
    for (uint32_t j = 0; j < dps::kEntries; ++j) {
        const DpsEntry& e = m_dps_entries[j];
        if (e.kind != dps::kEntryKindUnused && e.block >= m_dev_blocks) {
            char text[96];
            std::snprintf(text, sizeof text, "DPS table entry %u names block %u beyond the device",
                          unsigned(j), unsigned(e.block));
            ExcErrorMsg(552, __LINE__, kFile, text);
        }
    }
    if (m_badt_block != kNoBlock && m_badt_block >= m_dev_blocks) {
        char text[96];
        std::snprintf(text, sizeof text, "DPS table names BADT block %u beyond the device",
                      unsigned(m_badt_block));
        ExcErrorMsg(552, __LINE__, kFile, text);
    }
    for (uint32_t n = 1; n < kAreas; ++n) std::memcpy(Area(n), Area(0), kAreaBytes);

    if (m_special_bbmark == nullptr) DescriptorBuild();

    // The BADT buffers are kept over further initialisations.
    for (auto& p : m_badt_page) {
        if (p != nullptr) continue;
        p = static_cast<uint8_t*>(m_prog_api->HostBufAlloc(m_page_buf_bytes));
        if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough memory allocated\n");
    }
}

void BBMgr_Skip_MX51::DescriptorBuild()
{
    uint16_t code = 0;
    bool small = false;
    if (m_dev_word_size == 1) {
        code = partition::kMarkLowAnd;
        small = m_page_size == 512;
    } else if (m_dev_word_size == 2) {
        code = partition::kMarkWordAnd;
        small = m_page_size == 256;
    } else {
        ExcErrorMsg(553, __LINE__, kFile, "device data width specified neither 16 nor 8!?");
    }
    uint32_t valid = 0, offset = 0;
    m_prog_api->SFValueGet("Special BB Mark Valid", &valid);
    m_prog_api->SFValueGet(kMarkerOffset, &offset);
    // The extra position is checked before anything is taken from the host.
    if (valid != 0 && uint64_t(offset) + 1 >= kMarkEntries)
        ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"Bad Block Marker Offset\"");

    auto* d = static_cast<uint16_t*>(m_prog_api->HostBufAlloc(kMarkEntries * 2));
    if (d == nullptr) return;  // no memory: the engine keeps its own mark position
    for (uint32_t i = 0; i < kMarkEntries; ++i) d[i] = 0;
    d[kMarkEntries - 1] = partition::kMarkEnd;
    d[0] = code;
    if (small) d[5] = code;
    if (valid != 0) d[offset] = code;
    m_special_bbmark = d;
}

void BBMgr_Skip_MX51::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_block_map[s] != nullptr && block < m_dev_blocks ? m_block_map[s][block] : kNoBlock;
}

uint32_t BBMgr_Skip_MX51::NumBlocksProgGet()
{
    return m_dev_blocks;
}

uint32_t BBMgr_Skip_MX51::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_Skip_MX51::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                  ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (m_work_space != nullptr && block >= m_dev_blocks - 4 && page < kAreaPages) {
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Area(s + 1) + page * m_page_bytes;
        return;
    }
    if (block != m_badt_block || page != 0) return;

    mode = DATA_MODE_PER_DUT;
    uint8_t* image = data[0];
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_badt_page[s];
        if (buf == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_badt_page != NULL");
        std::memcpy(buf, image, m_page_buf_bytes);
        const uint32_t c = skip::Listed(*this, s);
        if (c != 0) {
            for (uint32_t k = 0; k < 4; ++k) {
                if (buf[k] == kBadtSignature[k]) continue;
                char text[64];
                std::snprintf(text, sizeof text, "BBT Signature is not correct in SKT%d",
                              int(SocketNumChange(s + 1)));
                m_prog_api->Post2EvtLog(text);
                if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kProgramOp), uint8_t(1u << s), 0,
                                                  1))
                    return;
            }
            skip::PutLE32(buf + 4, c);
            for (uint32_t k = 0; k < c; ++k) skip::PutLE32(buf + 8 + 4 * k, m_bb_list[s][k].block);
            SectorFieldStore(buf);
        }
        data[s] = buf;
    }
}

void BBMgr_Skip_MX51::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (m_work_space == nullptr) return;
    for (uint32_t n = 1; n < kAreas; ++n) std::memcpy(Area(n), Area(0), kAreaBytes);
}

bool BBMgr_Skip_MX51::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    if (m_work_space == nullptr) ExcErrorMsg(32, __LINE__, kFile, "assert failed: m_work_space != NULL");
    dps::BlockMapsBuild(*this, m_block_map);

    const uint32_t reserveStart = m_dev_blocks - m_blk_bad_max - 4;

    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* area = Area(s + 1);
        std::memcpy(area + 40, kBootTag, 4);
        skip::PutLE32(area + PageByte(dps::kBlockWord), m_block_map[s][reserveStart]);
        skip::PutLE32(area + 56, 1);
        skip::PutLE32(area + 60, 1);
        skip::PutLE32(area + PageByte(dps::kBadCount), skip::Listed(*this, s));
        for (uint32_t j = 0; j < dps::kEntries; ++j) {
            const DpsEntry& e = m_dps_entries[j];
            if (e.kind == dps::kEntryKindUnused) continue;
            const uint32_t b = m_block_map[s][e.block];
            skip::PutLE32(area + PageByte(dps::EntryBlock(j)), b);
            if (j < dps::kEntries - 1) m_badt_phys[s] = b;
        }
        SectorFieldStore(area);
        SectorFieldStore(area + kSectorBytes);
    }
    return false;
}

bool BBMgr_Skip_MX51::HasSpecialBBmark()
{
    return m_special_bbmark != nullptr;
}

uint16_t* BBMgr_Skip_MX51::GetSpecialBBmark()
{
    return m_special_bbmark;
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51()
{
    dbgprintf("BBMgr_Skip_MX51: dtor\n");
    skip::HostPagesFree(*this, m_badt_page);
    HostFree(m_special_bbmark);
    m_special_bbmark = nullptr;
    partition::BlockMapsFree(*this, m_block_map);
}
