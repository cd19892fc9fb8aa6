// Samsung GBBM2 XSR (ID 262).
#include "schemes/xsr_gbbm/BBMgr_Samsung_GBBM2_XSR.h"

#include <cstring>

#include "ecc/EccHammingSpare.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Samsung_GBBM2_XSR";

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Samsung GBBM2 XSR",
                                                         .BBUniqueID = 262,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Samsung_GBBM2_XSR::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr auto kOptions =
    BadBlockMgr::OptionNotesJoin(kReservedAreaNotes, kRbaOf3Notes, xsr::kPartitionNotes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 262, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

constexpr BBMgr_ReservedArea::Rules XsrRules()
{
    BBMgr_ReservedArea::Rules r =
        BBMgr_ReservedArea::ReferenceRules(kFile, BBMgr_ReservedArea::WideSmallSpare::MarkedFE, false);
    r.pageBuffers = BBMgr_ReservedArea::kXsrPages;
    r.osKeys = false;
    r.lockedMapHeader = gbbm::kXsrLockedMapHeader;
    r.warn2048 = true;
    return r;
}
constexpr BBMgr_ReservedArea::Rules kRules = XsrRules();

// The blank sectors 2 and 3 of the 1024-word UPCB page carry a mark, their pieces one byte.
constexpr uint8_t kBlankSectorMark[4] = {0x01, 0xF8, 0x00, 0x00};
constexpr uint32_t kBlankSectorMarkByte = 4;
constexpr uint32_t kBlankPieceMarkByte = 4;
}  // namespace

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(const BB_SCHEME_PARAMS& p) : BBMgr_ReservedArea(p)
{
    dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
}

BadBlockMgr* BBMgr_Samsung_GBBM2_XSR::Construct(BB_SCHEME_PARAMS* params)
{
    return PoolConstruct<BBMgr_Samsung_GBBM2_XSR>(params);
}

BBMgr_Samsung_GBBM2_XSR::~BBMgr_Samsung_GBBM2_XSR()
{
    dbgprintf("BBMgr_Samsung_GBBM2_XSR: dtor\n");
}

const BBMgr_ReservedArea::Rules& BBMgr_Samsung_GBBM2_XSR::AreaRules() const
{
    return kRules;
}

void BBMgr_Samsung_GBBM2_XSR::OptionsReadFirst()
{
    dbgprintf("OK1\n");
    InitializePartInfo();
    dbgprintf("OK1\n");
}

void BBMgr_Samsung_GBBM2_XSR::InitializePartInfo()
{
    const uint32_t read = xsr::PartitionListRead(*this, kFile, Slots(), true);
    m_partition_num = uint8_t(xsr::PartitionEntriesCount(m_dwDevicePartitionStart, read));
    dbgprintf("m_partition_num = %d\n", int(m_partition_num));
}

bool BBMgr_Samsung_GBBM2_XSR::PCBBufferGenerate()
{
    xsr::PartitionTableFill(*this, kFile, Slots(), m_partition_num, m_pages_per_blk * m_mainarea_sz_bytes,
                            m_part_table);
    return BBMgr_ReservedArea::PCBBufferGenerate();
}

void BBMgr_Samsung_GBBM2_XSR::SocketPagesClear(uint32_t i)
{
    BBMgr_ReservedArea::SocketPagesClear(i);
    std::memset(m_XSRPARTI_page[i], 0x00, m_mainarea_sz_bytes);  // the partition page's main area is 0x00
}

void BBMgr_Samsung_GBBM2_XSR::PartiPageBuild(uint32_t i)
{
    gbbm::PartiWrite(m_XSRPARTI_page[i], gbbm::kXsrPartiHeader, gbbm::kPartiVersion, m_part_table,
                     m_partition_num);
    PageFinish(m_XSRPARTI_page[i], gbbm::kBlankPage);
}

void BBMgr_Samsung_GBBM2_XSR::ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                             uint8_t* data[4], ImagePageInfo&)
{
    if (block == 511) dbgprintf("block_num = 511, blk_num = %d\n", int(c));
    switch (m_page_size) {
        case 512:
            // The three control blocks are served as the v2.2 line's UPCB block, its blank second
            // UPCB block and its LPCB block.
            return Plan512V22(c + 2, page, mode, data);
        case 1024:
            return Plan1024(c, page, mode, data);
        case 2048:
        case 256:
            ExcErrorMsg(552, __LINE__, kFile, "Under development.");
        default:
            NoPlan(__LINE__);
    }
}

void BBMgr_Samsung_GBBM2_XSR::Plan1024(uint32_t c, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4])
{
    // m_ff_page is handed out unchanged: the code of an all-0xFF sector is all 0xFF.
    if (c == 1 || page >= 2) return FfPages(mode, data);
    const uint32_t zero[gbbm::kSectors] = {0, 0, 0, 0};
    mode = DATA_MODE_PER_DUT;
    for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
        uint8_t* dst = nullptr;
        if (page == 0 && c == 0) {
            const uint8_t* s[] = {m_UPCB_page[i], m_UPCB_page[i], m_ff_page, m_ff_page};
            dst = Assembled(i, s, zero, s, 0);
            for (uint32_t n = 2; n < gbbm::kSectors; ++n) {
                std::memcpy(dst + n * gbbm::kSectorBytes + kBlankSectorMarkByte, kBlankSectorMark, 4);
                dst[gbbm::kAssembledMainBytes + n * gbbm::kPieceBytes + kBlankPieceMarkByte] = 0xFE;
            }
        } else if (page == 0) {
            const uint8_t* s[] = {m_LPCB_page[i], m_LPCB_page[i], m_XSRPARTI_page[i], m_XSRPARTI_page[i]};
            dst = Assembled(i, s, zero, s, 0);
        } else {
            dst = AssembledMap(i, c == 0 ? m_unlocked_map_page[i] : m_locked_map_page[i]);
        }
        for (uint32_t n = 0; n < gbbm::kSectors; ++n)
            gbbm2_xsr::StoreSectorCode(dst + n * gbbm::kSectorBytes,
                                       dst + gbbm::kAssembledMainBytes + n * gbbm::kPieceBytes);
        data[i] = dst;
    }
}
