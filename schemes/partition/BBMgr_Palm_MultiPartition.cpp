// Palm MultiPartition scheme (ID 93): three fixed partitions (boot code from block 0, tokens, OS
// image to the device end); the first two end in a reserve of their own for bad blocks, and bad
// blocks are skipped from each partition's first block, computed per translation.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Palm_MultiPartition";
constexpr int kProgSectors = 1;  // sector kind: program, verify and read
constexpr uint32_t kReadOp = 6;  // operation code of the socket failures found after the scan
}  // namespace

class BBMgr_PalmMP : public BadBlockMgr {
public:
    explicit BBMgr_PalmMP(const BB_SCHEME_PARAMS& p) : BadBlockMgr(p)
    {
        dbgprintf("BBMgr_PalmMP: contruct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_PalmMP>(params); }

    void Initialize() override;
    void BlockNumTranslate(uint32_t blk, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_PalmMP() override { dbgprintf("BBMgr_PalmMP: dtor\n"); }

    uint32_t m_dwBootCodeMaxBB = 0;
    uint32_t m_dwTokensMaxBB = 0;
    uint32_t m_dwTokensPhyStartBlock = 0;
    uint32_t m_dwOSImagePhyStartBlock = 0;

private:
    bool InReserve(uint32_t blk) const;
    void Read(const char* key, const char* missing, uint32_t* value, uint16_t line);
};

namespace {
constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Palm MultiPartition",
                                                         .BBUniqueID = 93,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_PalmMP::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "PMP: BootCode Parition MaxBB",
     .Accepted = "reserve blocks at the end of the boot code partition (from block 0), at most \"PMP: Tokens Parition "
                 "Physical Block starts\" (else 553); a socket with more bad blocks there fails"},
    {.Name = "PMP: Tokens Parition MaxBB",
     .Accepted = "reserve blocks at the end of the tokens partition, fewer than its blocks (else 553); a socket with "
                 "more bad blocks there fails"},
    {.Name = "PMP: Tokens Parition Physical Block starts",
     .Accepted = "the tokens partition's first block, at most \"PMP: OS Image Parition Physical Block starts\" (else "
                 "553)"},
    {.Name = "PMP: OS Image Parition Physical Block starts",
     .Accepted = "the OS image partition's first block, at most 2048 (else 553); the partition runs to the device "
                 "end"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 93, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace

void BBMgr_PalmMP::Read(const char* key, const char* missing, uint32_t* value, uint16_t line)
{
    if (!m_prog_api->SFValueGet(key, value)) ExcErrorMsg(553, line, kFile, missing);
}

void BBMgr_PalmMP::Initialize()
{
    BadBlockMgr::Initialize();
    Read("PMP: BootCode Parition MaxBB", "Missed Special Feature 'PMP: BootCode Parition MaxBB'",
         &m_dwBootCodeMaxBB, __LINE__);
    Read("PMP: Tokens Parition MaxBB", "Missed Special Feature 'PMP: Tokens Parition MaxBB'",
         &m_dwTokensMaxBB, __LINE__);
    Read("PMP: Tokens Parition Physical Block starts", "Missed PMP: Tokens Parition Physical Block starts'",
         &m_dwTokensPhyStartBlock, __LINE__);
    Read("PMP: OS Image Parition Physical Block starts",
         "Missed PMP: OS Image Parition Physical Block starts'", &m_dwOSImagePhyStartBlock, __LINE__);
    const uint32_t t = m_dwTokensPhyStartBlock, o = m_dwOSImagePhyStartBlock;
    if (m_dwBootCodeMaxBB > t)
        ExcErrorMsg(553, __LINE__, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    if (m_dwTokensMaxBB >= o - t)
        ExcErrorMsg(553, __LINE__, kFile,
                    "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    // The partitions must follow each other inside the device, or the reserves switched off below
    // would reach past the device's blocks.
    if (t > o) ExcErrorMsg(553, __LINE__, kFile, "ERROR: m_dwTokensPhyStartBlock>m_dwOSImagePhyStartBlock");
    if (o > m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks");

    for (uint32_t b = t - m_dwBootCodeMaxBB; b < t; ++b) m_prog_api->SectorEnableSet(kProgSectors, b, false);
    for (uint32_t b = o - m_dwTokensMaxBB; b < o; ++b) m_prog_api->SectorEnableSet(kProgSectors, b, false);
    m_prog_api->SectorEnableApply();
    dbgprintf("BBMgr_PalmMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", int(m_dwBootCodeMaxBB), int(m_dwTokensMaxBB),
              int(t), int(o));
}

uint32_t BBMgr_PalmMP::NumBlocksProgGet()
{
    const int64_t usable = int64_t(m_dev_blocks) - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    const int64_t img = m_img_blocks;
    const int64_t n = img < usable ? img : usable;
    return n < 0 ? 0 : uint32_t(n);
}

bool BBMgr_PalmMP::InReserve(uint32_t blk) const
{
    const uint32_t t = m_dwTokensPhyStartBlock, o = m_dwOSImagePhyStartBlock;
    return (t - m_dwBootCodeMaxBB <= blk && blk < t) || (o - m_dwTokensMaxBB <= blk && blk < o);
}

void BBMgr_PalmMP::BlockNumTranslate(uint32_t blk, uint32_t phys[4])
{
    if (InReserve(blk)) {
        // The highest block good on every socket serves callers outside the job's selection.
        uint32_t park = m_dev_blocks;
        for (bool bad = true; bad && park > 0;) {
            --park;
            bad = false;
            for (uint32_t s = 0; s < MAX_SOCKET_NUM && !bad; ++s) {
                const uint32_t listed = partition::ListedCount(*this, s);
                for (uint32_t k = 0; k < listed && !bad; ++k) bad = m_bb_list[s][k].block == park;
            }
        }
        if (NumBlocksProgGet() > park)
            ExcErrorMsg(553, __LINE__, kFile, "Too many BadBlocks ERROR: Please use another chip to load!");
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = park;
        return;
    }
    const uint32_t start = blk < m_dwTokensPhyStartBlock    ? 0
                           : blk < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                            : m_dwOSImagePhyStartBlock;
    // A socket failed for its bad blocks is off the bus; only the sockets in the job must reach a
    // block of the device.
    SkipTranslate(blk, phys, start, ActiveDUTMaskGet(), __LINE__, kFile);
}

bool BBMgr_PalmMP::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const uint32_t t = m_dwTokensPhyStartBlock, o = m_dwOSImagePhyStartBlock;
    // The OS image ends NumBlocksProgGet() blocks into the device; what follows is its reserve.
    const uint32_t progEnd = NumBlocksProgGet();
    const uint32_t osReserve = progEnd > o ? m_dev_blocks - progEnd : m_dev_blocks - o;
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t boot = t > 0 ? partition::BadInRange(*this, s, 0, t - 1) : 0;
        const uint32_t tokens = o > t ? partition::BadInRange(*this, s, t, o - 1) : 0;
        const uint32_t os = o < m_dev_blocks ? partition::BadInRange(*this, s, o, m_dev_blocks - 1) : 0;
        char line[96];
        const int skt = int(SocketNumChange(s + 1));
        if (boot > m_dwBootCodeMaxBB)
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks#%d in bootcode partition on DUT%d \n", int(boot),
                          skt);
        else if (tokens > m_dwTokensMaxBB)
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks#%d in tokens partition on DUT%d \n", int(tokens),
                          skt);
        else if (os > osReserve)
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks#%d in OS image partition on DUT%d \n", int(os), skt);
        else
            continue;
        m_prog_api->Post2EvtLog(line);
        if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(kReadOp), uint8_t(1u << s), 0, 1))
            stop = true;
    }
    return stop;
}
