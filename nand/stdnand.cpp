// The standard NAND engine: construction, destruction, the job's initialisation (options, the
// hardware layer, the bad-block scheme) and the small helpers every operation shares.
#include "nand/stdnand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "ose.h"

namespace {

// Socket adapters that need the FPGA's NAND legacy pin mode. The host's adapter catalogue holds
// the others; this device's adapter is the one the module needs.
constexpr uint32_t kLegacyAdapters[] = {718};

constexpr uint32_t kAdapterQ771 = 54;

// Option names, as the job gives them.
constexpr const char* kOptMaxBad = "BB: max allowed";
constexpr const char* kOptMarkPos = "BB: mark position";
constexpr const char* kOptMarkMask = "BB: mark mask";
constexpr const char* kOptCheckMark = "Check BB Marker In DataFile";
constexpr const char* kOptErrBitsPage = "Error bits allowed in one page";
constexpr const char* kOptForceOtpBlank = "Force OTP Blank Check";
constexpr const char* kOptScheme = "Bad block handling type";
constexpr const char* kOptFill00 = "Fill00 to Initial BB";
constexpr const char* kOptVerifyAfterProg = "Verify After Programming";
constexpr const char* kOptVerifyLevel = "Verify Level";
constexpr const char* kOptSkipFreePages = "Skip Free Pages";
constexpr const char* kOptSkipLastFree = "Skip Last Free Space";
constexpr const char* kOptBBDetection = "bad block detection";
constexpr const char* kOptSafetyIdClosed = "forcely close safety ID check";
constexpr const char* kOptHardwareEcc = "Hardware ECC";
constexpr const char* kOptDisableQv = "Disable Quorvex";
constexpr const char* kOptExtraIdCount = "extra ID: check extra IDs";
// This is a format and not a finished name. Initialize fills in numbers from 1 upward, so the
// first option is looked up as "extra ID: 1th ID value".
constexpr const char* kOptExtraIdValue = "extra ID: %dth ID value";

bool IsLegacyAdapter(uint32_t adapter)
{
    for (uint32_t a : kLegacyAdapters)
        if (a == adapter) return true;
    return false;
}

// The built-in form of the shared descriptor default_BBmark_16bitsmallpage. It is kept outside the
// class because the table itself is shared, and is filled once by the first Initialize that gets
// that far.
uint16_t g_DefaultMarkInitial[StdNand::kDefaultMarkEntries];
bool g_DefaultMarkSaved = false;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

void StdNand::CopyParams(const StdNandParamsPins& p)
{
    m_AleStyle = p.ale_style;
    m_DevBlocks = p.dev_blocks;
    m_ImgBlocks = p.img_blocks;
    m_BlkBadMax = p.max_bad_blocks;
    m_PagesPerBlock = p.pages_per_block;
    m_MainAreaSize = p.main_bytes;
    m_SpareAreaSize = p.spare_bytes;
    m_read_timeout = p.read_timeout;
    m_ResetTimeout = p.reset_timeout;
    m_WaitStates = p.fpga_wait_states;
    // This parameter form names its own pins as numbers. The constructor that takes StdNandParams
    // has none to copy and uses the fixed PIN_ names.
    m_pinOE = PIN_NAME_E(p.pin_oe);
    m_pinWE = PIN_NAME_E(p.pin_we);
    m_pinALE = PIN_NAME_E(p.pin_ale);
    m_pinCLE = PIN_NAME_E(p.pin_cle);
    m_pinCE = PIN_NAME_E(p.pin_ce);
    m_pinSE = PIN_NAME_E(p.pin_se);
    m_SchemeOptionName = p.bbm_option_name;
    m_SectorOffset = p.sector_offset;
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* g, bool use8BitMark)
    : FlashAlg64(parms, pins, sects)
{
    // Only the low 16 bits of the type are replaced; the upper half set up by the base class
    // stays.
    m_type = (m_type & ~0xFFFFu) | AlgorithmTypes::ALGO_NAND;
    if (g != nullptr) {
        m_AleStyle = g->ale_style;
        m_DevBlocks = g->dev_blocks;
        m_ImgBlocks = g->img_blocks;
        m_BlkBadMax = g->max_bad_blocks;
        m_PagesPerBlock = g->pages_per_block;
        m_MainAreaSize = g->main_bytes;
        m_SpareAreaSize = g->spare_bytes;
        m_read_timeout = g->read_timeout;
        m_ResetTimeout = g->reset_timeout;
        m_SchemeOptionName = g->bbm_option_name;
        m_SectorOffset = g->sector_offset;
    }
    m_pinCE = PIN_CE;
    m_pinOE = PIN_OE;
    m_pinWE = PIN_WE;
    m_pinALE = PIN_ALE;
    m_pinCLE = PIN_CLE;
    m_pinSE = PIN_SE;
    m_bUse8BitBadBlockMarking = use8BitMark;
    // The bus width and the area sizes must be in place before CtorInit, which derives the compare
    // mask, the mark position and the page size from them.
    m_DataWidth = parms != nullptr ? parms->bus_width : 8;
    CtorInit();
    CtorCheckAdapter(true);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                 uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                 uint32_t devAvailBytes, bool use8BitMark)
    : StdNand(parms, pins, sects, params, nullptr, nullptr, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd,
              devAvailBytes, use8BitMark)
{
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                 uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
    : StdNand(parms, pins, sects, params, otp, nullptr, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd,
              devAvailBytes, use8BitMark)
{
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dieDevStart, uint32_t dieImgStart,
                 uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
    : FlashAlg64(parms, pins, sects)
{
    m_type = (m_type & ~0xFFFFu) | AlgorithmTypes::ALGO_NAND;
    // The parameters are copied before CtorInit and CtorCheckAdapter run: the first needs the area
    // sizes, the second the SE pin.
    if (params != nullptr) CopyParams(*params);
    m_DieDevStart = dieDevStart;
    m_DieImgStart = dieImgStart;
    m_DieDevEnd = dieDevEnd;
    m_DieImgEnd = dieImgEnd;
    m_DevAvailBytes = devAvailBytes;
    m_OtpInfo_p = otp;
    m_DieInfo_p = dies;
    m_bUse8BitBadBlockMarking = use8BitMark;
    m_DataWidth = parms != nullptr ? parms->bus_width : 8;
    m_VerifyLevel = 1;
    CtorInit();
    CtorCheckAdapter(false);
}

void StdNand::CtorInit()
{
    dbgprintf("StdNand CtorInit\n");
    PoolFlagSet();
    m_SchemeId = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBMarkStyle = 0;
    m_BBDetection = 0;
    m_PreProgFlags_p = nullptr;
    m_bSafetyIDCheckClosed = false;
    m_ChipECCState = 0xF0;

    const uint32_t mark = m_parms != nullptr ? m_parms->bb_mark : 0;
    // Bit 15 of bb_mark says that the device table gives its own mark position in the low 15 bits:
    // 0x8005 puts the mark at unit 5 of the spare area. Otherwise the position follows from the
    // bus width.
    if (mark & 0x8000u) {
        m_DataCompMask = m_DataWidth == 8 ? 0xFF00 : 0;
        m_BadBlkmarkOffset = mark & 0x7FFFu;
    } else if (m_DataWidth == 8) {
        // On an 8-bit bus the upper byte of the compare register carries no data, so mask 0xFF00
        // takes it out of every comparison.
        m_DataCompMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) {
        // Positions count bus units. With 8-bit marking on a 16-bit bus, spare byte 5 lies in word
        // 2.
        m_DataCompMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_DataCompMask = 0;
        m_BadBlkmarkOffset = 0;
    }

    const uint32_t f2 = m_parms != nullptr ? m_parms->flags2 : 0;
    m_bResetBeforeProgCmd = (f2 & 0x01u) != 0;
    m_bResetBeforeReadCmd = (f2 & 0x04u) != 0;
    m_bLegacyAdapter = m_parms != nullptr && IsLegacyAdapter(m_parms->adapter);

    m_PrimaryBadBlockInfo_p = nullptr;
    m_SecondaryBadBlockInfo_p = nullptr;
    m_ErrBitsPageLimit = 0;
    m_ErrBitsPageOption = 0;
    // The parentheses zero both arrays. They belong to this object and come from the ordinary
    // heap, so they are released with delete[] and not through the host.
    m_MarkBadCount = new int[kSockets]();
    m_MarkBadList = new uint32_t*[kSockets]();
    // The area sizes count bus units, whatever the parameter names say. On a 16-bit bus 1024 + 32
    // gives 1056 words and so 2112 bytes; on an 8-bit bus 2048 + 64 gives 2112 for both.
    m_PageWords = m_MainAreaSize + m_SpareAreaSize;
    m_PageBytes = m_PageWords * (m_DataWidth / 8u);
    m_DescReadLimit = m_SpareAreaSize;
    m_bReadRan = false;
    m_FirstScanInfo_p = nullptr;
    m_uSdelayBusyPoll = 0;
    m_ExtraIdCount = 0;
}

// The device tables' refusals. Before the handshake there is no host to raise through: the
// object is then marked refused, and CreateObj hands out no object.
void StdNand::CtorCheckAdapter(bool obsolete)
{
    // The constructor without pins is accepted only for the adapters in kLegacyAdapters. The form
    // with pins is refused in one case, adapter kAdapterQ771 with an SE pin other than PIN_SE.
    const char* text = nullptr;
    if (obsolete && !m_bLegacyAdapter)
        text = "Obsolete ctor used; please use Parameterset with Pins";
    else if (!obsolete && m_parms != nullptr && m_parms->adapter == kAdapterQ771 && m_pinSE != PIN_SE)
        text = "m_pinSE must be A9 on adapter Q771";
    if (text == nullptr) return;
    // With a host present the refusal is raised and no object comes into being. Without one,
    // construction runs to its end and the mark at the bottom carries the refusal to CreateObj.
    if (LM_Phapi::m_flashapi_p != nullptr) {
        // The raise unwinds past this constructor: its own arrays go first.
        delete[] m_MarkBadCount;
        delete[] m_MarkBadList;
        m_MarkBadCount = nullptr;
        m_MarkBadList = nullptr;
        ExcErrorMsg(552, __LINE__, kFile, text);
    }
    dbgprintf("StdNand: %s\n", text);
    m_bCtorRefused = true;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* g,
                            bool use8BitMark)
{
    StdNand* p = new (PoolTag{}) StdNand(parms, pins, sects, g, use8BitMark);
    // Both ways of getting no object, no room in the pool and refused tables, reach the caller as
    // null. StdNand_MT29FOTP repeats these steps for itself because this function builds a plain
    // StdNand.
    if (p != nullptr && p->m_bCtorRefused) {
        PLAlgorithm::AlgorithmDestruct(p);
        return nullptr;
    }
    return p;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                            uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
{
    return CreateObj(parms, pins, sects, params, nullptr, nullptr, dieDevStart, dieImgStart, dieDevEnd,
                     dieImgEnd, devAvailBytes, use8BitMark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart,
                            uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
{
    return CreateObj(parms, pins, sects, params, otp, nullptr, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd,
                     devAvailBytes, use8BitMark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dieDevStart, uint32_t dieImgStart,
                            uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
{
    StdNand* p = new (PoolTag{}) StdNand(parms, pins, sects, params, otp, dies, dieDevStart, dieImgStart,
                                         dieDevEnd, dieImgEnd, devAvailBytes, use8BitMark);
    if (p != nullptr && p->m_bCtorRefused) {
        PLAlgorithm::AlgorithmDestruct(p);
        return nullptr;
    }
    return p;
}

StdNand::~StdNand() noexcept(false)
{
    dbgprintf("StdNand dtor\n");
    // The hardware layer restores the FPGA defaults on its way out and may raise; the rest is
    // released whatever happens there.
    struct Tail {
        // The destructor of this local object runs when the outer one is left, also by an
        // exception. The hardware layer therefore goes first, and the scheme manager and the
        // buffers after it.
        StdNand& e;
        ~Tail()
        {
            if (e.m_bb_mgr_p != nullptr) {
                BadBlockMgr* s = e.m_bb_mgr_p;
                // The member is cleared before the call, so nothing that runs during the deletion
                // can reach the manager through it.
                e.m_bb_mgr_p = nullptr;
                s->DeleteObj();
            }
            FlashProgAPI* h = e.m_flashapi;
            for (uint8_t** p : {&e.m_PrimaryBadBlockInfo_p, &e.m_SecondaryBadBlockInfo_p, &e.m_MarkPage_p,
                                &e.m_pPageFreeStatus, &e.m_PreProgFlags_p}) {
                // These buffers came from the host and go back to it. Without a host there is
                // nowhere to return them, and only the pointers are cleared.
                if (*p != nullptr && h != nullptr) h->HostBufFree(*p);
                *p = nullptr;
            }
            if (e.m_pBlockLastFreeSpaceBgnPage != nullptr && h != nullptr)
                h->HostBufFree(e.m_pBlockLastFreeSpaceBgnPage);
            e.m_pBlockLastFreeSpaceBgnPage = nullptr;
            delete[] e.m_MarkBadCount;
            delete[] e.m_MarkBadList;
            e.m_MarkBadCount = nullptr;
            e.m_MarkBadList = nullptr;
            delete[] e.m_FirstScanInfo_p;
            e.m_FirstScanInfo_p = nullptr;
        }
    } tail{*this};
    if (m_NandAPI_p != nullptr) {
        NANDHardwareAPI* hw = m_NandAPI_p;
        // Cleared before DeleteObj for the same reason, and because that call may raise: the
        // member then no longer points to a half-removed layer.
        m_NandAPI_p = nullptr;
        hw->DeleteObj();
    }
}

// ---------------------------------------------------------------------------------------------
// Small operations of the host and base slots

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out)
{
    // The output is cleared for every query, also for those answered with false.
    if (out != nullptr) *out = nullptr;
    if (query == AlgorithmTypes::ALG_SUPPORT_BASIC) return true;
    if (query == AlgorithmTypes::ALG_SUPPORT_QV_STREAMING) {
        // Streaming support depends on the hardware layer, which Initialize creates, so asking
        // earlier is an error and not a "no".
        if (m_NandAPI_p == nullptr) ExcErrorMsg(552, __LINE__, kFile, nullptr);
        return !bDisable_QV && m_NandAPI_p->IsQVSupported();
    }
    return false;
}

uint8_t StdNand::QueryExpOnChipECCState(int block)
{
    uint8_t s = m_bb_mgr_p != nullptr ? m_bb_mgr_p->QueryExpOnChipECCState(block) : 0;
    // The hardware ECC option adds the low four bits to whatever the scheme reports: 0x00 becomes
    // 0x0F and 0x30 becomes 0x3F. A result other than zero on a selected block makes Initialize
    // give up streaming.
    if (m_bHardwareECC) s = uint8_t(s | 0x0F);
    return s;
}

int StdNand::Protect()
{
    dbgprintf("StdNand::Protect()\n");
    // The base engine has nothing to lock. It only returns to die 0 and reports success, and a
    // variant with a lock overrides this.
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::VerifySecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

int StdNand::ReadSecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void StdNand::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    FlashProgAPI* h = Host();
    // Before the handshake there is no host to read options from or to raise through.
    if (h == nullptr) {
        dbgprintf("StdNand::Initialize: no host interface\n");
        return;
    }

    // 2. The two bad-block info arrays.
    if (m_PrimaryBadBlockInfo_p == nullptr) {
        // One byte per device block. Allocation and clearing both happen only while the pointer is
        // null, so a second Initialize keeps what the arrays hold.
        m_PrimaryBadBlockInfo_p = static_cast<uint8_t*>(h->HostBufAlloc(m_DevBlocks));
        if (m_PrimaryBadBlockInfo_p == nullptr)
            ExcErrorMsg(553, __LINE__, kFile, "No enough memory m_PrimaryBadBlockInfo_p");
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (m_SecondaryBadBlockInfo_p == nullptr) {
        m_SecondaryBadBlockInfo_p = static_cast<uint8_t*>(h->HostBufAlloc(m_DevBlocks));
        if (m_SecondaryBadBlockInfo_p == nullptr)
            ExcErrorMsg(553, __LINE__, kFile, "No enough memory m_SecondaryBadBlockInfo_p");
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }

    // 3. Base addresses and the hardware layer.
    PLAlgorithm::Initialize();
    if (m_NandAPI_p == nullptr) {
        // The layer is stored in the member before its own Initialize is tried, so if that fails
        // the destructor still finds and deletes it.
        m_NandAPI_p = NANDHardwareAPI::CreateObj();
        if (m_NandAPI_p == nullptr) ExcErrorMsg(552, __LINE__, kFile, "NandAPI initialize failed");
        if (m_NandAPI_p->Initialize(h, m_bLegacyAdapter) != 0)
            ExcErrorMsg(552, __LINE__, kFile, "NandAPI initialize failed");
    }
    // The small bus helpers, such as Cmd, GangLoad and CompareValueSet, work on these cached
    // addresses. No bus operation may run before they are set.
    m_GangPort = m_NandAPI_p->m_GangSktPort_p;
    m_SinglePort = m_NandAPI_p->m_SingleSktPort_p;
    m_CompareReg = CompareRegAddr();
    m_CompareMaskReg = CompareMaskRegAddr();
    for (int i = 0; i < 4; ++i) m_DutAddrReg[i] = m_NandAPI_p->m_DutAddrReg_p[i];
    m_DutMaskReg = m_NandAPI_p->m_DutMaskReg_p;
    m_ModeReg = m_NandAPI_p->m_ModeReg_p;

    // The default 16-bit mark descriptor starts every job from its built-in form: options of an
    // earlier job must not carry over.
    if (!g_DefaultMarkSaved) {
        std::memcpy(g_DefaultMarkInitial, default_BBmark_16bitsmallpage, sizeof g_DefaultMarkInitial);
        g_DefaultMarkSaved = true;
    }
    std::memcpy(default_BBmark_16bitsmallpage, g_DefaultMarkInitial, sizeof g_DefaultMarkInitial);
    // The limit is in bus units: a 16-bit device with 256 main words counts as small page, one
    // with 1024 does not.
    const bool smallPage16 = m_DataWidth == 16 && m_MainAreaSize < 1024;

    // 4. Rows 1-3: bad-block limit and mark.
    uint32_t v = 0;
    // A limit or a mark position outside its range is ignored without a message, and the value
    // from the device tables stays.
    if (Option(kOptMaxBad, v) && v < m_DevBlocks) m_BlkBadMax = v;
    if (Option(kOptMarkPos, v) && v < m_SpareAreaSize) {
        m_BadBlkmarkOffset = v;
        if (smallPage16) {
            // The last descriptor entry is the terminator 15, so the highest position that can
            // carry a mark is kDefaultMarkEntries - 2.
            if (v >= kDefaultMarkEntries - 1)
                Raise(553, __LINE__, "%s=%u lies beyond the default bad block mark descriptor", kOptMarkPos,
                      unsigned(v));
            // The descriptor is rebuilt with a single mark at v. For v = 5 entry 5 gets code 2 and
            // the others 0, and the mask step below may still change that 2 into 4 or 6.
            for (int i = 0; i < kDefaultMarkEntries - 1; ++i) default_BBmark_16bitsmallpage[i] = 0;
            default_BBmark_16bitsmallpage[kDefaultMarkEntries - 1] = 15;
            default_BBmark_16bitsmallpage[v] = 2;
        }
    }
    // The mark is compared like data unless the option says otherwise. The option counts only on a
    // bus wider than 8 bits without 8-bit marking, and 0xFFFF is left out because it would mask
    // every bit.
    m_BBMarkCompMask = m_DataCompMask;
    if (Option(kOptMarkMask, v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking)
        m_BBMarkCompMask = uint16_t(v);
    if (smallPage16) {
        // The descriptor codes come in pairs, one for each of three masks: 2 and 1 for the full
        // word, 4 and 3 for the low byte, 6 and 5 for the high byte. With mask 0xFF00 an entry 2
        // becomes 4 and an entry 1 becomes 3. Another mask leaves both variables at 0 and the
        // table as it is.
        int orCode = 0, andCode = 0;
        if (m_BBMarkCompMask == 0x0000) orCode = 2, andCode = 1;
        if (m_BBMarkCompMask == 0xFF00) orCode = 4, andCode = 3;
        if (m_BBMarkCompMask == 0x00FF) orCode = 6, andCode = 5;
        if (orCode != 0) {
            for (int i = 0; i < kDefaultMarkEntries - 1; ++i) {
                uint16_t& c = default_BBmark_16bitsmallpage[i];
                // The two tests cannot both change an entry: the first writes an even code, and
                // the second looks only for odd ones.
                if (c == 2 || c == 4 || c == 6) c = uint16_t(orCode);
                if (c == 1 || c == 3 || c == 5) c = uint16_t(andCode);
            }
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", int(m_BlkBadMax),
              int(m_BadBlkmarkOffset), unsigned(m_BBMarkCompMask));

    // 5. Busy-poll delay of the state machine.
    const uint32_t n = (m_parms->flags2 >> 8) & 0xF;
    // Bits 8 to 11 of flags2 give an exponent, and the delay roughly doubles with each step: n = 1
    // gives 50 microseconds, n = 2 gives 150 and n = 3 gives 350.
    m_uSdelayBusyPoll = n == 0 ? 0 : 50u * ((1u << n) - 1u);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", int(m_uSdelayBusyPoll));

    // 6. State-machine geometry and the pins.
    HardwareSetUp();

    // 7. The job's bad-block scheme.
    BadBlockMgr::GetAllBBSchemes();
    if (m_bb_mgr_p == nullptr) {
        BadBlockMgr::BB_SCHEME_PARAMS sp{m_DevBlocks,
                                         m_ImgBlocks,
                                         m_PagesPerBlock,
                                         m_BlkBadMax,
                                         m_MainAreaSize,
                                         m_SpareAreaSize,
                                         h,
                                         m_parms->bus_width,
                                         uint32_t(m_DieDevStart),
                                         uint32_t(m_DieImgStart),
                                         uint32_t(m_DieDevEnd),
                                         uint32_t(m_DieImgEnd),
                                         uint32_t(m_DevAvailBytes)};
        // The manager is built once and kept. The parameters are handed over here and nowhere else
        // in Initialize, so the block limit read from the options above has to be settled by now.
        m_bb_mgr_p = BadBlockMgr::Construct(&sp, m_SchemeOptionName);
        if (m_bb_mgr_p != nullptr) {
            // A scheme with a mark position of its own wins over both the device table and the job
            // option, and only its low byte counts. Zero means that the scheme has no say.
            const uint32_t off = m_bb_mgr_p->GetBadBlockMarkOffset();
            if (off != 0) m_BadBlkmarkOffset = off & 0xFF;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            // Set only after both calls have returned. If one of them raises, the manager exists
            // but is not ready, and a later Initialize stops at the check below instead of using
            // it.
            m_bSchemeReady = true;
        }
    }
    if (m_bb_mgr_p == nullptr || !m_bSchemeReady) ExcErrorMsg(553, __LINE__, kFile, "Initialization failed");
    // Every read of a mark by position stays inside the spare area.
    if (m_BadBlkmarkOffset >= m_SpareAreaSize)
        Raise(553, __LINE__, "Bad block mark position %u lies outside the spare area (%u words)",
              unsigned(m_BadBlkmarkOffset), unsigned(m_SpareAreaSize));
    if (m_bb_mgr_p->HasSpecialBBmark()) {
        const uint16_t* d = m_bb_mgr_p->GetSpecialBBmark();
        if (d != nullptr) {
            // The terminator 15 may stand at most one place behind the last spare word: with 64
            // words it must come at index 64 or earlier. The index is tested before the entry is
            // read, so the scan stays bounded even without a terminator.
            uint32_t i = 0;
            while (i <= m_SpareAreaSize && d[i] != 15) ++i;
            if (i > m_SpareAreaSize)
                Raise(553, __LINE__,
                      "Special bad block mark descriptor is longer than the spare area (%u words)",
                      unsigned(m_SpareAreaSize));
        }
    }

    // 8. Job string 19 (not used further).
    (void)h->JobStringGet(19);

    // 9. Rows 4-8.
    m_bCheckBBMarkInDataFile = !(Option(kOptCheckMark, v) && v == 0);
    m_ErrBitsPageOption = 0;
    m_ErrBitsPageLimit = 0;
    if (Option(kOptErrBitsPage, v)) {
        m_ErrBitsPageOption = v;
        m_ErrBitsPageLimit = v;
        FmtEvt("Error bits allowed in one page=%d", int(v));
        const uint16_t fpga = m_NandAPI_p->m_FPGAVersion;
        // The limit depends on the FPGA: up to 14 bits in general, and up to 254 with versions
        // 0xF116 and 0xF117. Above 254 those two go on only if the layer has a limit per sector,
        // and then just a note is logged.
        if (v > 14 && fpga != 0xF116 && fpga != 0xF117)
            ExcErrorMsg(553, __LINE__, kFile, "Error bits allowed per page exceeds maximum of 14");
        if (v > 254) {
            if (m_NandAPI_p->m_ErrBitsPerSector != 0)
                ::Post2EvtLog("We don't check SF <Error bits allowed in one page>");
            else
                ExcErrorMsg(553, __LINE__, kFile, "Error bits allowed per page exceeds maximum of 254");
        }
    }
    m_bForceOTPBlankCheck = false;
    if (Option(kOptForceOtpBlank, v) && v != 0) {
        m_bForceOTPBlankCheck = true;
        dbgprintf("Force OTP Blank Check Enabled \n");
    }
    // A job without the option runs with scheme 1. Zero has to be given explicitly and means no
    // bad-block management.
    m_SchemeId = 1;
    if (Option(kOptScheme, v)) m_SchemeId = v;
    if (m_SchemeId == 0)
        dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
    m_bFill00InitialBB = false;
    if (Option(kOptFill00, v) && v != 0) {
        // The option is tied to job type 1. With any other type it raises, and the flag has been
        // cleared before that.
        if (h->JobTypeGet() != 1)
            ExcErrorMsg(553, __LINE__, kFile, "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }

    // 10. Read-back registers and the ready bit.
    for (int i = 0; i < 4; ++i) m_DutReadReg_p[i] = h->RegisterAddrGet(13 + i);
    m_ReadyBit = 0x40;
    // Bit 23 of flags1 says that the device has its own ready bit, whose number is in bits 20 to
    // 22. The number 5 gives 0x20; without the flag bit 6, 0x40, is used.
    if (m_parms->flags1 & 0x800000u) {
        m_ReadyBit = uint16_t(1u << ((m_parms->flags1 >> 20) & 0x7u));
        dbgprintf("Ready Bit status is 0x%X\n", unsigned(m_ReadyBit));
    }

    // 11. Rows 9-10.
    m_bVerifyAfterProg = false;
    if (Option(kOptVerifyAfterProg, v)) {
        // Values above 1 stop the job here instead of being taken as "on".
        if (v > 1) Raise(553, __LINE__, "Unexpected setting for %s", kOptVerifyAfterProg);
        m_bVerifyAfterProg = v == 1;
        FmtEvt("%s=%d", kOptVerifyAfterProg, int(v));
    }
    m_VerifyLevel = 1;
    if (Option(kOptVerifyLevel, v)) {
        // The option is a percentage and the stored level is its divisor, 100 / v: 100 gives 1, 50
        // gives 2, 25 gives 4 and 10 gives 10. Other percentages are refused.
        switch (v) {
            case 10:
                m_VerifyLevel = 10;
                break;
            case 25:
                m_VerifyLevel = 4;
                break;
            case 50:
                m_VerifyLevel = 2;
                break;
            case 100:
                m_VerifyLevel = 1;
                break;
            default:
                Raise(553, __LINE__, "Unexpected setting for %s", kOptVerifyLevel);
        }
        FmtEvt("%s=%d", kOptVerifyLevel, int(v));
    }

    // 12. The page written into blocks newly marked bad.
    if (m_MarkPage_p == nullptr) {
        m_MarkPage_p = static_cast<uint8_t*>(h->HostBufAlloc(m_PageBytes));
        if (m_MarkPage_p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No enough memory m_MarkPage_p");
    }
    // The page is refilled on every Initialize, also when the buffer is kept. FFh leaves NAND
    // cells unprogrammed, so only bytes set to something else would change a block.
    std::memset(m_MarkPage_p, 0xFF, m_PageBytes);

    // 13. Rows 11-13.
    m_bSkipFreePages = Option(kOptSkipFreePages, v) && v != 0;
    m_bSkipLastFreeSpace = Option(kOptSkipLastFree, v) && v != 0;
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        if (m_bSkipFreePages)
            dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
        if (m_bSkipLastFreeSpace)
            dbgprintf(
                "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                "programming\n");
        // One bit for each page of the image, rounded up to whole bytes: 10 pages need (10 + 7) /
        // 8 = 2 bytes.
        if (m_pPageFreeStatus == nullptr) {
            m_pPageFreeStatus =
                static_cast<uint8_t*>(h->HostBufAlloc((m_ImgBlocks * m_PagesPerBlock + 7) / 8));
            if (m_pPageFreeStatus == nullptr)
                ExcErrorMsg(553, __LINE__, kFile, "No enough space for m_pPageFreeStatus");
        }
        if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
            // One 16-bit page number for each image block, hence the factor 2.
            m_pBlockLastFreeSpaceBgnPage = static_cast<uint16_t*>(h->HostBufAlloc(m_ImgBlocks * 2));
            if (m_pBlockLastFreeSpaceBgnPage == nullptr)
                ExcErrorMsg(553, __LINE__, kFile, "No enough space for m_pBlockLastFreeSpaceBgnPage");
        }
        // The block count the tables were allocated for. ClearFreePageTables takes its sizes from
        // here, so it must be set before that call.
        m_FreeTableBlocks = m_ImgBlocks;
    }
    // Free pages are learnt from this job's image only.
    ClearFreePageTables();

    m_BBDetection = 0;
    m_BBMarkStyle = 0;
    if (Option(kOptBBDetection, v)) m_BBDetection = v;
    if (m_BBDetection != 0) {
        // With the detection option set, the scheme names the style of its marks. A style not
        // listed below raises, so m_BBMarkStyle gets a value only if it is known.
        const int style = m_bb_mgr_p->BB_QueryStyle();
        ::Post2EvtLog(
            "WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
        ::Post2EvtLog("Please NOT put on programmed chips and blank chips together!\n");
        switch (style) {
            case BadBlockMgr::BBMARK_TABLE:
                ::Post2EvtLog("BBM Use BBMARK_TABLE BB mark style\n");
                break;
            case BadBlockMgr::BBMARK_PAGECHECK:
                ::Post2EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n");
                break;
            case BadBlockMgr::BBMARK_DEFAULT:
                ::Post2EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n");
                if (m_parms->flags3 & 0x80u)
                    ::Post2EvtLog("value 0x00 of BB mark means bad block, otherwise good block\n");
                break;
            default:
                ExcErrorMsg(553, __LINE__, kFile, "Error: Unknown BB MARK STYLE");
        }
        m_BBMarkStyle = uint32_t(style);
    }

    // 14. The die table.
    if (m_DieInfo_p == nullptr || m_DieInfo_p == m_OwnDieInfo) {
        // Without a table from the caller the engine can describe only a device with one die,
        // because it cannot know how blocks are divided among several.
        if (Dies() > 1) ExcErrorMsg(553, __LINE__, kFile, "Error: No die info while die numbers > 1");
        // The single die spans all blocks, from 0 to m_DevBlocks - 1, on the chip-enable pin of
        // the parameters. A repeated Initialize comes through here again and rebuilds the entry.
        m_OwnDieInfo[0] = NandDieInfo{m_parms->dev_id, uint32_t(m_pinCE), 0, m_DevBlocks - 1, {}};
        m_OwnDieInfo[1] = NandDieInfo{};
        m_DieInfo_p = m_OwnDieInfo;
    }

    // 15. What the job runs with.
    dbgprintf("bad block detection is #%d\n", int(m_BBDetection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", int(Dies()));
    if (m_parms->flags3 & 0x1000u) dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_parms->flags3 & 0x04u) dbgprintf("Force ZK2 to use std mode\n");
    if (m_PageBytes % 4 != 0) dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", int(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf(
            "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
            "supportted!\n");

    // 16. Flags of the pre-programmed blocks.
    const uint32_t pre = m_bb_mgr_p->GetNumBlocksPreProg();
    // The count is tested as a signed number, so a scheme that answers -1 (0xFFFFFFFF) is treated
    // like one without such blocks.
    if (int32_t(pre) > 0) {
        // The count may differ from the last run, so the old buffer is given back and one of the
        // new size is taken.
        if (m_PreProgFlags_p != nullptr) h->HostBufFree(m_PreProgFlags_p);
        m_PreProgFlags_p = static_cast<uint8_t*>(h->HostBufAlloc(pre + 5));
        if (m_PreProgFlags_p == nullptr) ExcErrorMsg(553, __LINE__, kFile, "No Enough Memory!");
        std::memset(m_PreProgFlags_p, 0, pre + 5);
        m_PreProgCount = pre;
        dbgprintf("#%d blocks needs to be pre-programmed!\n", int(pre));
    }

    // 17. How failure addresses read.
    ::Post2EvtLog("While an addressed error report, The address is formatted as:\n");
    ::Post2EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    // 18. Rows 14 and 15, the streaming decision (row 16), rows 17 and 18.
    m_bSafetyIDCheckClosed = false;
    if (Option(kOptSafetyIdClosed, v) && v != 0) {
        m_bSafetyIDCheckClosed = true;
        ::Post2EvtLog(
            "safety ID check(what is designed to make sure the chip is properly working while detect BB) "
            "had been forcely closed, NOT recommend!\n");
    }
    // Only the value 1 switches this on, unlike the neighbouring options, where anything but zero
    // does.
    m_bHardwareECC = Option(kOptHardwareEcc, v) && v == 1;

    // The following tests can only take streaming away. Their order among themselves does not
    // matter, but all of them must come before the IsSupported question below, which reads
    // bDisable_QV.
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_QV = true;
        ::Post2EvtLog("Disable QV as Skip Free Pages enabled.\n");
    }
    const uint32_t progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    for (uint32_t k = 0; k < progBlocks; ++k) {
        // The host counts sectors and the scheme counts blocks, and m_SectorOffset lies between
        // them: with an offset of 4, block 3 is sector 7. Blocks that are not selected have no
        // influence on streaming.
        if (!h->SectorEnableGet(1, uint32_t(k + m_SectorOffset))) continue;
        if (QueryExpOnChipECCState(int(k)) != 0) {
            bDisable_QV = true;
            ::Post2EvtLog("Disable QV as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (Dies() > 1) {
        bDisable_QV = true;
        ::Post2EvtLog("Disable QV as Multi-Dies not supported yet\n");
    }
    if (Option(kOptDisableQv, v) && v != 0) {
        bDisable_QV = true;
        ::Post2EvtLog("Disable QV as special feature disabled it\n");
    }
    if (IsSupported(AlgorithmTypes::ALG_SUPPORT_QV_STREAMING, nullptr)) {
        ::Post2EvtLog("WARNNING: Quorvex can't fully support checking BB mark within data file\n");
        ::Post2EvtLog("Quorvex can be disabled via speical feature [Disable Quorvex]\n");
    }

    m_ExtraIdCount = 0;
    // Counts outside 1 to 10 mean no extra IDs at all; they are not cut down to 10.
    if (Option(kOptExtraIdCount, v) && v >= 1 && v <= 10) m_ExtraIdCount = v;
    if (m_ExtraIdCount > 0) {
        char line[200];
        int len = std::snprintf(line, sizeof line, "check #%d extra IDs: ", int(m_ExtraIdCount));
        for (uint32_t i = 0; i < m_ExtraIdCount; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, kOptExtraIdValue, int(i + 1));
            // An ID whose option is missing is stored as 0xFFFF, so each entry below the count has
            // a defined value.
            uint32_t idv = 0xFFFF;
            m_ExtraId[i] = Option(name, idv) ? uint16_t(idv) : uint16_t(0xFFFF);
            // snprintf returns the length it would have needed, which can exceed the buffer. Once
            // that happens nothing more is added, and the subtraction for the remaining room
            // cannot wrap around.
            if (len >= 0 && size_t(len) < sizeof line)
                len += std::snprintf(line + len, sizeof line - size_t(len), "_0x%X", unsigned(m_ExtraId[i]));
        }
        ::Post2EvtLog(line);
    }
}

void StdNand::ClearFreePageTables()
{
    // Clearing takes back everything learnt: the check starts at block 0 again and no page counts
    // as free.
    m_FreeCheckBlock = 0;
    if (m_pPageFreeStatus != nullptr)
        std::memset(m_pPageFreeStatus, 0, (m_FreeTableBlocks * m_PagesPerBlock + 7) / 8);
    // Either table may be missing, since both are allocated only when a skip option is on. 0xFFFF
    // stands for a block with no free tail recorded.
    if (m_pBlockLastFreeSpaceBgnPage != nullptr)
        for (uint32_t b = 0; b < m_FreeTableBlocks; ++b) m_pBlockLastFreeSpaceBgnPage[b] = 0xFFFF;
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool StdNand::Option(const char* name, uint32_t& value)
{
    // The result tells whether the job gives the option, and value should be read only after true.
    // This needs the host, so it cannot be used before the handshake.
    return Host()->SFValueGet(name, &value);
}

void StdNand::FmtEvt(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 255 characters is cut off and the line is still terminated.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ::Post2EvtLog(buf);
}

void StdNand::Raise(uint32_t code, uint16_t line, const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // This is the formatted form of ExcErrorMsg and ends in a raise. Callers rely on that and have
    // no return path after it.
    ExcErrorMsg(code, line, kFile, buf);
}

uint32_t StdNand::Dies() const
{
    // Bits 8 to 11 of flags3 hold the number of dies less one: 0 means a single die and 0x300
    // means four.
    return ((m_parms->flags3 >> 8) & 0xFu) + 1u;
}

uint8_t StdNand::ActiveMask() const
{
    return uint8_t(::ActiveDUTMaskGet() & 0xFF);
}

bool StdNand::TwoCycleRead() const
{
    // Either of two flags, bit 0 or bit 4, is enough.
    return (m_parms->flags1 & 0x11u) != 0;
}
uint32_t StdNand::StatusPolls() const
{
    // The table's timeout serves as a number of polls and not as a time. How long it lasts depends
    // on the wait between two polls in the caller.
    return m_parms->prog_timeout;
}
uint32_t StdNand::ErasePolls() const
{
    return m_parms->erase_timeout;
}
bool StdNand::StdModeForced() const
{
    return (m_parms->flags3 & 0x04u) != 0;
}
void StdNand::HardwareSetUp()
{
    // Without the state machine there is nothing to load and only the pins are set up. StdModeOnly
    // asks the same question, so the operations then keep to the standard mode.
    if (m_NandAPI_p->SpeedUpInstalled()) {
        NAND_API_PARMS p;
        InitAPIParams(&p);
        m_NandAPI_p->SetFPGADefaults();
        m_NandAPI_p->SM_InitNandParameters(&p);
    }
    m_NandAPI_p->InitPins(m_pinCE, m_pinOE, m_pinWE, m_pinALE, m_pinCLE);
}

bool StdNand::StdModeOnly() const
{
    return StdModeForced() || !m_NandAPI_p->SpeedUpInstalled();
}

uint32_t StdNand::AddressCycles() const
{
    // Zero stands for a style this engine does not know. CmdAddrLatch takes it as a reason to send
    // nothing, so a new style must be added here first.
    switch (m_AleStyle) {
        case 0:
            return 3;
        case 1:
        case 2:
        case 4:
            return 4;
        case 3:
        case 5:
        case 6:
        case 7:
            return 5;
        default:
            return 0;
    }
}

void StdNand::Cmd(uint8_t command)
{
    // CLE marks the write as a command, and the gang port carries it to the sockets together. It
    // must drop again afterwards, or the device would take the following address and data cycles
    // for commands.
    m_NandAPI_p->SetCLE(true);
    bus::Write16(m_GangPort, command);
    m_NandAPI_p->SetCLE(false);
}

void StdNand::AddrCycle(const uint16_t addr[4])
{
    // Devices that want the address cycles with external interrupts masked get the same cycle;
    // this processor core takes no interrupt between the stores of one cycle here.
    m_NandAPI_p->AddrWriteSet(addr);
}

uint16_t StdNand::GangLoad()
{
    // A load is more than a query: it clocks the next unit out of the devices, and its low byte
    // shows the sockets that differ from the compare value. An extra call moves the device's read
    // position.
    return bus::Read16(m_GangPort);
}
void StdNand::GangStore(uint16_t v)
{
    bus::Write16(m_GangPort, v);
}
void StdNand::CompareValueSet(uint16_t v)
{
    // The value must be in place before the load it belongs to, because the comparison happens
    // during that load.
    bus::Write16(m_CompareReg, v);
}
uint16_t StdNand::CompareValueGet()
{
    return bus::Read16(m_CompareReg);
}
void StdNand::CompareMaskSet(uint16_t m)
{
    // Bits set to 1 are ignored. The mask stays until it is changed, so an operation that needs
    // another one has to set it itself, as StatusCheck does.
    bus::Write16(m_CompareMaskReg, m);
}
uint16_t StdNand::CompareMaskGet()
{
    return bus::Read16(m_CompareMaskReg);
}
void StdNand::ChipEnable(bool high)
{
    // Chip enable is active low: false selects the device and true releases it.
    m_NandAPI_p->PinSet(m_pinCE, high ? PIN_HIGH : PIN_LOW);
}

void StdNand::ChipEnablePulse()
{
    // The pulse ends low, so the device is still selected for the cycles that follow.
    ChipEnable(true);
    ChipEnable(false);
}

void StdNand::Spin(uint32_t loops)
{
    bus::Spin(loops);
}

bool StdNand::SectorRange(uint32_t sector, uint64_t& first, uint64_t& size)
{
    // For an unknown sector both outputs are left untouched, so the caller has to look at the
    // result first.
    if (m_sects == nullptr || sector >= GetNumSectors()) return false;
    first = m_sects[sector].first;
    // The last address belongs to the sector: 0x1000 to 0x1FFF gives 0x1000. Widening before the
    // subtraction lets a sector that fills the 32-bit range come out as 0x100000000 and not as 0.
    size = uint64_t(m_sects[sector].last) - m_sects[sector].first + 1;
    return true;
}

uint64_t StdNand::UserDataSize()
{
    const char* s = Host()->JobStringGet(18);
    uint64_t size = 0;
    int digits = 0;
    bool ok = s != nullptr;
    if (ok) {
        while (*s == ' ' || *s == '\t') ++s;
        // Accepts blanks, decimal digits, trailing white space and then the end of the string.
        // "4096" followed by a line end gives 4096, while "4k", "0x1000" and an empty string are
        // refused.
        for (; *s >= '0' && *s <= '9'; ++s, ++digits) {
            size = size * 10 + uint64_t(*s - '0');
            // The test after each digit keeps the size within 40 bits, so the multiplication by 10
            // in the next round cannot overflow.
            if (size > 0xFFFFFFFFFFull) {
                ok = false;
                break;
            }
        }
        while (ok && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
        ok = ok && digits > 0 && *s == '\0';
    }
    if (!ok)
        ExcErrorMsg(553, __LINE__, kFile,
                    "User data size (job string 18) is missing or not a decimal number");
    return size;
}

void StdNand::WindowForBlock(ImagePageInfo& w, uint8_t* buf, uint32_t bufBytes, uint32_t block,
                             uint64_t blockBytes)
{
    w = ImagePageInfo{};
    w.beg_data_p = buf;
    // The end pointer is inclusive and points at the last byte, so bufBytes must be at least 1.
    w.end_data_p = buf + (bufBytes - 1);
    const uint64_t off = uint64_t(block) * blockBytes;
    w.offset_lo = uint32_t(off);
    w.offset_hi = 0;
    w.sector_num = block;
    w.num_sectors = 1;
    w.kind = 0;
    w.offset2_hi = 0xFFFFFFFFu;
    w.offset2_lo = 0xFFFFFFFFu;
}

void StdNand::ReEnable(const bool frozen[4])
{
    for (uint32_t i = 0; i < kSockets; ++i) {
        // Socket numbers start at 1 while the array starts at 0: index 0 is passed on as 1 and
        // then translated into the host's own socket value.
        const int sock = GetSocketEnumFromWord(uint16_t(BadBlockMgr::SocketNumChange(i + 1)));
        (void)Host()->SocketStatusGet(sock);
        // Only sockets marked in frozen are enabled again; the others keep the status they have.
        if (frozen[i]) Host()->SocketStatusSet(SKT_ENABLE, sock);
    }
}
