// The reserved-area mechanism of the GBBM and XSR schemes: the device is cut into the blocks
// below the UBA, the locked area (UBA start up to the unlocked-area start), the unlocked area
// (up to the RBA start) and the reserved block area (RBA) at the device's end. Per socket a few
// good RBA blocks become control blocks, the rest replace the bad blocks: locked-area blocks
// from the top down, unlocked-area blocks from the bottom up. The replacement of each listed bad
// block is kept in its list entry's aux word. The engine sees the control blocks as logical
// blocks behind the image data, and each scheme's page plan hands out their pages.
//
// A scheme brings its Rules: its file name, how many control blocks it takes from the RBA start
// upwards and from the device end downwards (their logical order: the bottom ones in the order
// found, then the top ones), the map-table limit, the small-page spare on a 16-bit bus, the
// largest page kind of the large-page spare, whether a read job covers the control blocks, the
// page kinds it builds and where their buffers live, whether the OS keys are required, how its
// control blocks are enabled, the blocks at the device's start that it leaves out of the
// replacement, which block its LPCB names, its locked-area map header and the code in its
// large-page spare areas.
#pragma once
#include <array>
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/xsr_gbbm/GbbmPages.h"

// The area options of the schemes whose image starts at the UBA; each adds the size of its RBA
// (kRbaOf3Notes or kRbaOf6Notes, by its control blocks) and, where it reads them, the OS keys.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kReservedAreaNotes[] = {
    {.Name = "Unlocked area: Start block",
     .Accepted = "from \"UBA area: Start block\" to below \"RBA area: Start block\"; other values stop the "
                 "job with 553",
     .HasSample = true,
     .Sample = 10},
    {.Name = "RBA area: Start block",
     .Accepted = "the device's blocks less \"RBA area: Number of blocks\" (the RBA ends at the device's "
                 "end); other values stop the job with 553",
     .HasSample = true,
     .Sample = 2008},
    {.Name = "UBA area: Start block",
     .Accepted = "the device block of logical block 0, below the RBA, with the image reaching this + the "
                 "RBA's blocks; other values stop the job with 553",
     .HasSample = true,
     .Sample = 0}};
// The RBA's replacement blocks are the most bad blocks a socket may have: the engine's maximum
// does not count.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMaxAllowedUnused = {
    .Name = "BB: max allowed", .Absent = "not used (\"RBA area: Number of blocks\" takes its place)", .Accepted = "not used"};
inline constexpr BadBlockMgr::BB_OPTION_NOTE kRbaOf3Notes[] = {
    {.Name = "RBA area: Number of blocks",
     .Accepted = "3-2048: 3 control blocks, the rest replace bad blocks (at most this less 3 a socket); "
                 "other values stop the job with 553",
     .HasSample = true,
     .Sample = 40},
    kMaxAllowedUnused};
inline constexpr BadBlockMgr::BB_OPTION_NOTE kRbaOf6Notes[] = {
    {.Name = "RBA area: Number of blocks",
     .Accepted = "6-2048: 6 control blocks, the rest replace bad blocks (at most this less 6 a socket); "
                 "other values stop the job with 553",
     .HasSample = true,
     .Sample = 40},
    kMaxAllowedUnused};
inline constexpr const char* kOsKeyText = "any value; only its presence counts";
inline constexpr BadBlockMgr::BB_OPTION_NOTE kOsNotes[] = {
    {.Name = "OS: Start block", .Accepted = kOsKeyText},
    {.Name = "OS: Number of blocks", .Accepted = kOsKeyText}};

class BBMgr_ReservedArea : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    static constexpr uint32_t kMaxControlBlocks = 6;

    enum class ControlBlock : uint8_t {
        FirstReserved,
        SecondReserved,
        FirstUPCB,
        SecondUPCB,
        FirstLPCB,
        SecondLPCB
    };
    // Spare area of generated 512-word pages on a 16-bit bus.
    enum class WideSmallSpare : uint8_t {
        AllFF,        // no fields, no code
        SmallLayout,  // the small-page layout with its code, as on an 8-bit bus
        MarkedFE,     // bytes 5 and 21 = 0xFE, the rest 0xFF
    };
    // Page kinds with a per-socket page buffer, bit k for kind k: the reference line's UPCB, LPCB
    // and two map sectors; the v2.2 line's seven pages.
    static constexpr uint32_t kReferencePages = 0x1Du;
    static constexpr uint32_t kV22Pages = 0x7Fu;
    static constexpr uint32_t kXsrPages = 0x1Fu;  // the reference line's pages and the partition page
    // Code in bytes 8 on of the large-page spare area, over the page's first 512 bytes.
    enum class LargeCode : uint8_t {
        None,
        PiaGetEcc,  // the 4-byte SmartMedia-style code, bytes 12 to 15 0xFF
        AdiGetEcc,  // the 3-byte code of the bus word size, bytes 11 to 14 0xFF
    };
    struct Rules {
        const char* file;                                   // file name in raised errors
        uint32_t bottom;                                    // control blocks from the RBA start upwards
        uint32_t top;                                       // control blocks from the device end downwards
        std::array<ControlBlock, kMaxControlBlocks> order;  // bottom ones, then top ones
        uint32_t mapLimit;  // most listed bad blocks a socket's map pages take
        WideSmallSpare wideSmall;
        uint32_t maxLargeKind;   // largest page kind the large-page spare accepts
        bool readControlBlocks;  // NumBlocksReadGet counts the control blocks
        uint32_t pageBuffers = kReferencePages;
        bool workSpacePages = false;  // the per-socket page buffers are carved out of the host's work space
        bool osKeys = true;           // "OS: Start block" and "OS: Number of blocks" are required
        bool enableFromRbaStart =
            false;  // the control blocks are enabled as the sectors from the RBA start on
        bool traceControlBlocks = false;  // debug line of each socket's first UPCB and LPCB blocks
        uint32_t keptBelow = 0;  // listed blocks below it get no replacement and no map entry
        bool lpcbNamesSecond = false;  // the LPCB names the second LPCB block (else its own)
        const uint8_t* lockedMapHeader = gbbm::kMapHeader;
        LargeCode largeCode = LargeCode::None;
        bool warn2048 = false;  // Initialize warns that 2048-word control pages stop the job
    };
    // The reference line's rules: two UPCB blocks from the RBA start, the LPCB block at the device
    // end, one map sector of 127 entries per area, large-page kinds 0 to 4.
    static constexpr Rules ReferenceRules(const char* file, WideSmallSpare wideSmall, bool readControlBlocks)
    {
        return {.file = file,
                .bottom = 2,
                .top = 1,
                .order = {ControlBlock::FirstUPCB, ControlBlock::SecondUPCB, ControlBlock::FirstLPCB},
                .mapLimit = 127,
                .wideSmall = wideSmall,
                .maxLargeKind = 4,
                .readControlBlocks = readControlBlocks};
    }

    // The v2.2 line's rules: two blank reserved blocks and the two UPCB blocks from the RBA start,
    // the LPCB block and a blank second LPCB block from the device end; seven page kinds in the
    // host's work space, four-sector maps of up to 254 listed blocks, no OS keys.
    static constexpr Rules V22Rules(const char* file)
    {
        return {.file = file,
                .bottom = 4,
                .top = 2,
                .order = {ControlBlock::FirstReserved, ControlBlock::SecondReserved, ControlBlock::FirstUPCB,
                          ControlBlock::SecondUPCB, ControlBlock::FirstLPCB, ControlBlock::SecondLPCB},
                .mapLimit = 254,
                .wideSmall = WideSmallSpare::MarkedFE,
                .maxLargeKind = 6,
                .readControlBlocks = false,
                .pageBuffers = kV22Pages,
                .workSpacePages = true,
                .osKeys = false,
                .enableFromRbaStart = true,
                .traceControlBlocks = true};
    }

    // The XSR line's six-block rules: the v2.2 line's blocks and replacement with the reference
    // line's pages and the partition page in the module heap, one map sector per area, a read job
    // over the control blocks, and `largeCode` in the large-page spare areas.
    static constexpr Rules XsrSixRules(const char* file, LargeCode largeCode)
    {
        Rules r = V22Rules(file);
        r.mapLimit = gbbm::kMapSectorEntries;
        r.maxLargeKind = gbbm::kLockedMapPage;
        r.readControlBlocks = true;
        r.pageBuffers = kXsrPages;
        r.workSpacePages = false;
        r.largeCode = largeCode;
        return r;
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page) override;
    uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page) override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_ReservedArea() override;

    // The family's own operations after the framework's.
    virtual bool PCBBufferGenerate();
    virtual bool CalculateReplacementBlks();

    uint32_t ControlBlocks() const { return AreaRules().bottom + AreaRules().top; }
    // Device block of control block c (0 = the first behind the image data) on socket i.
    uint32_t ControlBlockGet(uint32_t c, uint32_t i) const;
    // Whether block is in socket i's list; the aux word of its first entry in *aux.
    bool Listed(uint32_t i, uint32_t block, uint32_t* aux = nullptr) const;

    uint32_t m_usRBAStartNo = 0;
    uint32_t m_usRBABlkAmount = 0;
    uint32_t m_usUBAStartNo = 0;
    uint32_t m_img_data_blks = 0;
    uint32_t m_UnlockedAreaStartBlk = 0;
    uint32_t m_first_reserved_blk[MAX_SOCKET_NUM] = {};
    uint32_t m_second_reserved_blk[MAX_SOCKET_NUM] = {};
    uint32_t m_first_UPCB_blk[MAX_SOCKET_NUM] = {};
    uint32_t m_second_UPCB_blk[MAX_SOCKET_NUM] = {};
    uint32_t m_first_LPCB_blk[MAX_SOCKET_NUM] = {};
    uint32_t m_second_LPCB_blk[MAX_SOCKET_NUM] = {};
    uint32_t m_page_buf_size = 0;
    uint8_t* m_UPCB_page[MAX_SOCKET_NUM] = {};
    uint8_t* m_LPCB_page[MAX_SOCKET_NUM] = {};
    uint8_t* m_unlocked_map_page[MAX_SOCKET_NUM] = {};
    uint8_t* m_locked_map_page[MAX_SOCKET_NUM] = {};
    uint8_t* m_XSRPARTI_page[MAX_SOCKET_NUM] = {};
    uint8_t* m_second_UPCB_page[MAX_SOCKET_NUM] = {};
    uint8_t* m_EPIA_page[MAX_SOCKET_NUM] = {};
    uint8_t* m_ff_page = nullptr;
    uint8_t* m_assembly_page[MAX_SOCKET_NUM] = {};
    bool m_pages_exchanged = false;  // the generated pages had their 16-bit words exchanged

    static constexpr const char* m_OS_startblk_str = "OS: Start block";
    static constexpr const char* m_OS_numblks_str = "OS: Number of blocks";
    static constexpr const char* m_unlocked_start_str = "Unlocked area: Start block";

protected:
    virtual const Rules& AreaRules() const = 0;

    // The first steps of Initialize: the page geometry checked, the first options, the unlocked-
    // area start (returned, kept in m_UnlockedAreaStartBlk later) and the RBA size (553 when it
    // leaves no room for the control blocks), the lists sized from it and the page buffers.
    uint32_t InitializeLists();
    // Hooks of Initialize: options read before all others; the scheme's own options, read after
    // the areas are posted and before they are checked; the last step.
    virtual void OptionsReadFirst() {}
    virtual void OptionsRead() {}
    virtual void InitializeDone() {}
    // Whether this page size is served by a plan that assembles 2048 main and 64 spare bytes.
    virtual bool AssembledPlan() const { return m_page_size == 1024; }
    // Control block c = block - m_img_data_blks, page already checked.
    virtual void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                uint8_t* data[4], ImagePageInfo& win) = 0;

    // Allocates the page buffers (each of 0xFF): the per-socket buffers of the rules' page kinds
    // from the module heap or carved out of the host's work space (545 when it is too small), the
    // FF page and the assembly pages from the module heap. A scheme with buffers of its own
    // extends it and frees them in its destructor.
    virtual void BuffersAllocate();
    // Socket page buffers of a page kind.
    uint8_t** KindPages(uint32_t kind);
    // Module-heap page buffer of m_page_buf_size bytes of 0xFF; freeing clears the pointer.
    uint8_t* PageNew();
    static void PageDelete(uint8_t*& p);
    void PagesDelete(uint8_t* pages[MAX_SOCKET_NUM]);

    // Whether socket i's map pages take its listed blocks (else the socket is refused).
    virtual bool MapsFit(uint32_t i) const { return m_bb_listed[i] <= AreaRules().mapLimit; }
    // Socket i's pages of kinds 0 to 4 in order (UPCB naming the second UPCB block, the partition
    // page of PartiPageBuild, the LPCB, one map sector per area), each finished.
    virtual void SocketPagesBuild(uint32_t i);
    // Socket i's page of kind 1, finished; none in the reference line.
    virtual void PartiPageBuild(uint32_t) {}
    // The pages rebuilt from scratch, cleared before socket i is checked and built.
    virtual void SocketPagesClear(uint32_t i);
    // The spare area (by page size and kind) and the 16-bit exchange of a finished page.
    void PageFinish(uint8_t* page, uint32_t kind);
    // Raises the page-size errors of the spare layouts (256; no layout).
    void SpareLayoutCheck();

    // ---- pieces of the page plans ----
    void FfPages(DATA_MODE_E& mode, uint8_t* data[4], DATA_MODE_E as = DATA_MODE_PER_DUT);
    static void PerSocket(DATA_MODE_E& mode, uint8_t* data[4], uint8_t* const pages[MAX_SOCKET_NUM]);
    // The 512-word plan of three control blocks (UPCB, blank second UPCB, LPCB).
    void Plan512(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                 ImagePageInfo& win);
    // The v2.2 line's 512-word plans: on an 8-bit bus the page buffers themselves, on a 16-bit
    // bus each doubled (its first 512 main bytes again at 512); six control blocks.
    void Plan512V22(uint32_t c, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4]);
    // Socket i's assembly page from sector sectors[n] of page buffer src[n] and the spare piece of
    // pieces[n], n = 0 to 3; pieces whose bit is set in codeMask then carry the inverted code of
    // their sector.
    uint8_t* Assembled(uint32_t i, const uint8_t* const src[gbbm::kSectors],
                       const uint32_t sectors[gbbm::kSectors], const uint8_t* const pieces[gbbm::kSectors],
                       uint32_t codeMask);
    // Socket i's assembly page = page buffer x whole, its first 512 main bytes again at 512.
    uint8_t* Doubled(uint32_t i, const uint8_t* x);
    // Socket i's assembled map page: the map sector twice, its header sector twice, four pieces.
    uint8_t* AssembledMap(uint32_t i, const uint8_t* map);
    // Socket i's assembly page = src whole, then sectors 0 and 1 and pieces 0 and 1 from pcb.
    uint8_t* AssembledOver(uint32_t i, const uint8_t* src, const uint8_t* pcb);
    // Page `page` of image block `block` through the framework (its checks, ALL_DUTS).
    uint8_t* ImagePage(uint32_t block, uint32_t page, ImagePageInfo& win);
    // The XSR plans of six control blocks by page size: 512 words those of the v2.2 line; 1024 and
    // 2048 words pages of 2048 main bytes whose pieces are copied from the buffer of their sector:
    // page 0 of the first UPCB block the UPCB twice and two FF sectors, of the first LPCB block the
    // LPCB and the partition page twice each, page 1 the area's map sector twice, then `tail`
    // twice (null: the map's header sector with the map's pieces); 256 words and sizes without a
    // plan raise 552.
    void PlanXsr(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4], const uint8_t* tail);
    // Errors 552 of a control page whose size has no plan.
    [[noreturn]] void NoPlan(uint16_t line);

private:
    void BuffersFree();
    bool m_pages_in_work_space = false;  // the host owns the per-socket page buffers
    // Refuses geometries whose spare layout or assembled plan would not fit the page buffer.
    void GeometryCheck();
    // Posts `format` filled with socket i's listed count and DUT number (i + 1) and fails the
    // socket; stop is set when the host answers that no socket is left.
    void SocketRefuse(uint32_t i, const char* format, bool& stop);
};
