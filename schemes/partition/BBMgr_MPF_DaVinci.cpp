// DaVinci partition scheme (ID 284): strict QMP partitions, one-to-one boot partitions whose bad
// blocks are left unprogrammed below the kernel block, skipped bad blocks in the later partitions,
// boot-loader signature check, partition table and mapping in the event log.
#include "schemes/partition/BBMgr_MPF_DaVinci.h"

#include <cstdio>
#include <cstring>

#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_MPF_DaVinci";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "MPF - Davinci",
                                                         .BBUniqueID = 284,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_MPF_DaVinci::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {
    {.Name = "Kernel Block #",
     .Absent = "50",
     .Accepted =
         "the first block past the boot data: below it a socket's bad blocks are left unprogrammed, and "
         "image block 1 must carry the boot loader's signature (else the program stops with 552)",
     .HasDefault = true,
     .Default = 50},
    {.Name = "QMP Partition %d Start",
     .Accepted =
         "the partition's first block, or -1 for an unused partition (End and Length -1 too); the used "
         "partitions come first, each after the one before; a Start beyond the device, or at or before the "
         "previous End, stops the job with 553",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d End",
     .Accepted =
         "the partition's last block (0-2047), not before Start; above 2048 or before Start stops the job "
         "with 553, 2048 (or -1 in a used partition) with 32 at power-up",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Length",
     .Accepted =
         "the partition's image blocks, at most End - Start + 1 and within the device (else the job stops "
         "with 553); partitions 1 and 2 keep every block in place (a socket fails there only when all are "
         "bad), the later ones skip bad blocks: a socket with more than End - Start + 1 - Length fails",
     .Numbered = "1-16"},
    {.Name = "Debug Messages in Eventlog",
     .Absent = "1 (a line for each bad block left unprogrammed)",
     .Accepted = "0: no such lines; 2 and more: the lines of the blocks kept or left unused as well"}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kOwnNotes, partition::kMarkOptionNotes);
// Partition 1 on blocks 0-5 with 4 image blocks, the others unused, no boot data: a sample that runs here.
constexpr BadBlockMgr::BB_OPTION_SAMPLE kSample[] = {
    {"QMP Partition %d Start", 0xFFFFFFFFu}, {"QMP Partition %d End", 0xFFFFFFFFu}, {"QMP Partition %d Length", 0xFFFFFFFFu},
    {"QMP Partition 1 Start", 0},           {"QMP Partition 1 End", 5},           {"QMP Partition 1 Length", 4},
    {"Kernel Block #", 1}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 284, .Options = kOptions, .Sample = kSample};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr partition::KeySet kKeys = {
    .prefix = "QMP",
    .first_number = 1,
    .count = BBMgr_MPF_DaVinci::kMaxParts,
    .mandatory = true,
    .unit = partition::Unit::Blocks,
    .checks = partition::kCheckOrder | partition::kCheckLength | partition::kCheckOverlap};
constexpr const char* kMallocFailed = "Malloc is not successful.";

// The boot-loader signature: a little-endian word 0xA1ACEDxx at the start of image block 1.
constexpr uint8_t kSig1 = 0xED, kSig2 = 0xAC, kSig3 = 0xA1;

bool Uniform(const uint8_t* p, uint32_t n, uint8_t v)
{
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}
}  // namespace

BadBlockMgr* BBMgr_MPF_DaVinci::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_MPF_DaVinci>(params);
}

void* BBMgr_MPF_DaVinci::Alloc(uint32_t bytes)
{
    void* p = m_prog_api->HostBufAlloc(bytes);
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, kMallocFailed);
    std::memset(p, 0, bytes);
    return p;
}

void BBMgr_MPF_DaVinci::Log(const char* text)
{
    m_prog_api->Post2EvtLog(text);
}

void BBMgr_MPF_DaVinci::Initialize()
{
    uint32_t v = kKernelBlockDefault;
    m_kernel_block = m_prog_api->SFValueGet("Kernel Block #", &v) ? v : kKernelBlockDefault;
    v = kDbgLevelDefault;
    m_dbg_level = m_prog_api->SFValueGet("Debug Messages in Eventlog", &v) ? v : kDbgLevelDefault;
    std::snprintf(m_msg_buf, sizeof m_msg_buf, "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d",
                  __DATE__, __TIME__, int(m_kernel_block), int(m_dbg_level));
    Log(m_msg_buf);

    BadBlockMgr::Initialize();
    for (auto& b : m_page_bufs)
        if (b == nullptr) b = static_cast<uint8_t*>(Alloc(m_page_sz_bytes));
    if (m_blk_flags == nullptr) m_blk_flags = static_cast<uint8_t*>(Alloc(m_dev_blocks));

    for (uint32_t i = 0; i < kMaxParts; ++i) {
        m_start_names[i] = partition::kQmpKeys[i].start;
        m_end_names[i] = partition::kQmpKeys[i].end;
        m_len_names[i] = partition::kQmpKeys[i].length;
    }
    partition::OptionsRead(*this, kKeys, PartLayout(), kFile);
    m_part_count = 0;
    for (uint32_t i = 0; i < kMaxParts; ++i)
        if (m_part_start[i] != partition::kUnused) m_part_count = i + 1;

    // Only the data blocks of the partitions take part in program, verify and read.
    partition::SwitchOnDataBlocksOnly(*this, PartLayout(m_part_count), kFile);
    m_prog_api->SectorEnableApply();

    for (auto& m : m_block_map) {
        if (m != nullptr) continue;
        if (uint64_t(m_dev_blocks) * sizeof(uint32_t) > 0xFFFFFFFFu)
            ExcErrorMsg(553, __LINE__, kFile, kMallocFailed);
        m = static_cast<uint32_t*>(Alloc(m_dev_blocks * uint32_t(sizeof(uint32_t))));
        for (uint32_t k = 0; k < m_dev_blocks; ++k) m[k] = k;
    }

    if (m_special_bbmark != nullptr) return;  // built once per object
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, kFile, "device data width specified nither 16 nor 8!?");
    const partition::MarkOptions marks = partition::MarkOptionsRead(m_prog_api);
    partition::MarkOptionsCheck(*this, kMarkEntries, marks, kFile);
    m_special_bbmark = partition::MarkDescriptorAlloc(*this, kMarkEntries, kFile);
    if (m_dev_word_size == 2) {
        partition::MarkCodesApply(*this, m_special_bbmark, kMarkEntries, marks, kFile);
        return;
    }
    // 8-bit bus: the mark is in spare byte 5 on 512-byte pages, otherwise in byte 0.
    partition::MarkCodeSet(m_special_bbmark, kMarkEntries, m_page_size == 512 ? 5 : 0, partition::kMarkLowAnd,
                           "Spare area", kFile);
    if (marks.valid != 0)
        partition::MarkCodeSet(m_special_bbmark, kMarkEntries, marks.offset, partition::kMarkLowAnd,
                               "Bad Block Marker Offset", kFile);
}

void BBMgr_MPF_DaVinci::BlockNumTranslate(uint32_t blk, uint32_t phys[4])
{
    if (blk > m_dev_blocks - 1 || m_dev_blocks == 0)
        ExcErrorMsg(552, __LINE__, kFile, "Wrong Block # Passed In");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_block_map[s] != nullptr ? m_block_map[s][blk] : kNoBlock;
}

uint32_t BBMgr_MPF_DaVinci::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_MPF_DaVinci::PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win)
{
    BadBlockMgr::PageDataGetRead(block, page, data, win);
}

void BBMgr_MPF_DaVinci::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                    ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    mode = DATA_MODE_ALL_DUTS;
    if (block >= m_kernel_block) return;

    if (block == 1 && page == 0) {
        const uint8_t* p = data[0];
        // An empty boot-loader block passes the target's rule below; say so.
        if (Uniform(p, m_mainarea_sz_bytes, 0x00) || Uniform(p, m_mainarea_sz_bytes, 0xFF))
            Log("Warning: image block 1 is blank, it holds no boot loader signature");
        if (p[1] != 0 && p[2] != 0 && p[3] != 0 && p[1] != kSig1 && p[2] != kSig2 && p[3] != kSig3) {
            std::snprintf(m_msg_buf, sizeof m_msg_buf,
                          "Image does not have proper Signature- %2X %2X %2X %2X!", unsigned(p[1]),
                          unsigned(p[2]), unsigned(p[3]), unsigned(p[4]));
            Log(m_msg_buf);
            ExcErrorMsg(552, __LINE__, kFile, "Signature missing in image.");
        }
    }

    // A listed bad block keeps its logical block here: that socket leaves it unprogrammed.
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        const uint32_t listed = partition::ListedCount(*this, i);
        for (uint32_t k = 0; k < listed; ++k) {
            if (m_bb_list[i][k].block != block) continue;
            mode = DATA_MODE_PER_DUT;
            data[i] = nullptr;
            if (m_dbg_level != 0 && page == 0) {
                std::snprintf(m_msg_buf, sizeof m_msg_buf, "Device bad block igored DUT %x block#: %x",
                              unsigned(4 - i), unsigned(block));
                Log(m_msg_buf);
            }
        }
    }
}

bool BBMgr_MPF_DaVinci::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    partition::PrintPartitionsAndMapping(
        *this, PartLayout(), &m_bad_in_part[0][0], kMaxParts, m_part_count, m_block_map,
        m_dbg_level > 1 ? partition::SameBlockLine::NotUsed : partition::SameBlockLine::None);
    return false;
}

void BBMgr_MPF_DaVinci::KeptLine(void* ctx, uint32_t s, uint32_t j, uint32_t l, uint32_t k, uint32_t m,
                                 uint32_t end)
{
    auto* self = static_cast<BBMgr_MPF_DaVinci*>(ctx);
    if (self->m_dbg_level <= 1) return;
    std::snprintf(self->m_msg_buf, sizeof self->m_msg_buf,
                  "BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", int(4 - s), int(j),
                  int(l), int(k), int(m), int(end));
    self->Log(self->m_msg_buf);
}

void BBMgr_MPF_DaVinci::MapBlocks()
{
    partition::WalkRules r;
    r.text = partition::ReserveText::Dut;
    r.keep_parts = kBootParts;
    r.identity_fill = true;
    r.kept = &KeptLine;
    r.kept_ctx = this;
    TablesBuild(r, kFile, m_part_count);
}

bool BBMgr_MPF_DaVinci::HasSpecialBBmark()
{
    return true;
}

uint32_t BBMgr_MPF_DaVinci::GetNumBlocksPreProg()
{
    return 0;
}

int BBMgr_MPF_DaVinci::BBMDisturbBlankCheck()
{
    return 1;
}

int BBMgr_MPF_DaVinci::BB_QueryStyle()
{
    return BBMARK_TABLE;
}

void BBMgr_MPF_DaVinci::SwapEndianBuff(uint8_t* buf, uint32_t n)
{
    if (buf == nullptr) return;
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        const uint8_t a = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = a;
    }
}

void BBMgr_MPF_DaVinci::Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t n, uint8_t width)
{
    if (width == 0) width = uint8_t(m_dev_word_size * 8);
    if (n == 0) n = m_page_size + m_spare_words;
    if (dst == nullptr || src == nullptr || (width != 8 && width != 16))
        ExcErrorMsg(553, __LINE__, kFile, "Flexmemcpy Error\n");
    if (width == 16) {
        std::memmove(dst, src, size_t(n) * 2);
        return;
    }
    for (uint32_t k = 0; k < n; ++k) dst[k] = src[2 * size_t(k) + 1];
}

BBMgr_MPF_DaVinci::~BBMgr_MPF_DaVinci()
{
    for (auto& b : m_page_bufs) {
        HostFree(b);
        b = nullptr;
    }
    HostFree(m_blk_flags);
    m_blk_flags = nullptr;
}
