// Bad-block scheme framework: the interface that the engine calls and every scheme implements,
// the per-socket bad-block lists and their checks, the registry of schemes filled at start-up,
// and the services schemes share (options, long log texts, byte order, user-data size).
//
// Order of calls after every factory scan: NewDevicesNotify, ReportBadBlock once per bad block in
// ascending block order with the block's socket mask, ReportBackBadBlock, PostBadBlockInfo, then
// BadBlocksReadNotify (a true answer stops the power-up). Schemes build their per-socket maps and
// tables in BadBlocksReadNotify.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "frame/LM_Phapi.h"
#include "include/DevTypes.h"
#include "include/ProgAPI.h"

class BadBlockMgr {
public:
    // ---- enumerations and records ----

    // How PageDataGet hands page data to the engine.
    enum DATA_MODE_E : uint32_t {
        DATA_MODE_ALL_DUTS = 0,  // data[0] serves every socket; null: the page is not written
        DATA_MODE_PER_DUT = 1,   // one pointer per socket; null: that socket skips the page
    };

    // How the engine's factory scan finds bad blocks (asked when "bad block detection" is set).
    enum BB_MARK_STYLE_E : int {
        BBMARK_DEFAULT = 0,    // the engine reads the factory marks its own way
        BBMARK_PAGECHECK = 1,  // the scheme names the pages to read and judges them
        BBMARK_TABLE = 2,      // bad blocks come from an on-device table the scheme reads
    };

    // Questions a scheme file's query function answers.
    enum BB_SUPPORT_QUERY_E : uint32_t {
        BB_SCHEME_NAME = 0,  // out: display name (const char*)
        BB_UNIQUE_ID = 1,    // out: the ID itself, stored in the pointer-sized slot
        BB_FILE_NAME = 2,    // out: source file name (const char*)
        BB_SCHEME_CTR = 3,   // out: the constructor function (BBSchemeCtr)
    };

    // Tag of the scheme allocator: scheme objects live in the platform layer's buffer pool.
    enum ALIGNED_BUF_E : uint32_t {
        ALIGNED_BUF_POOL = 1,
    };

    // The record every scheme is built from, in this order.
    struct BB_SCHEME_PARAMS {
        uint32_t dev_blocks;       // device blocks
        uint32_t img_blocks;       // image blocks
        uint32_t pages_per_blk;    // pages per block
        uint32_t blk_bad_max;      // maximum bad blocks per socket
        uint32_t main_words;       // main-area words per page
        uint32_t spare_words;      // spare-area words per page
        FlashProgAPI* prog_api;    // the host (pointer-sized)
        uint32_t width_bits;       // data bus width in bits
        uint32_t die_dev_start;    // die start on the device (bytes)
        uint32_t die_img_start;    // die start in the image (bytes)
        uint32_t die_dev_end;      // die end on the device (bytes)
        uint32_t die_img_end;      // die end in the image (bytes)
        uint32_t dev_avail_bytes;  // whole available device size in bytes; 0 = no die mode
    };

    // One entry of a socket's bad-block list; m_bb_list[i] points to an array of them.
    struct BadBlkTable {
        uint32_t block;  // the bad block (written by the framework)
        uint32_t aux;    // free for the scheme (replacement block, flags); 0 unless a scheme sets it
    };

    using QueryFn = bool (*)(BB_SUPPORT_QUERY_E query, void** out);
    using BBSchemeCtr = BadBlockMgr* (*)(BB_SCHEME_PARAMS* params);

    static constexpr uint32_t MAX_SOCKET_NUM = 4;
    static constexpr int kMaxSchemes = 256;
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;

    // ---- construction ----

    // Fills the geometry, the host and the mark offset; allocates nothing.
    BadBlockMgr(uint32_t devBlocks, uint32_t imgBlocks, uint32_t pagesPerBlock, uint32_t maxBad,
                uint32_t mainWords, uint32_t spareWords, FlashProgAPI* api, uint8_t widthBits,
                uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                uint32_t devAvailBytes, uint32_t markOffset);
    // The same from the record, mark offset 0. A scheme adds nothing to its base's construction by
    // inheriting the constructors (`using Base::Base;`); one that hands its base data of its own,
    // or does work while constructed, takes the record once: `explicit X(const BB_SCHEME_PARAMS& p)`.
    explicit BadBlockMgr(const BB_SCHEME_PARAMS& p);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // ---- the interface, in slot order ----

    virtual void Initialize();
    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4]) = 0;
    virtual uint32_t NumBlocksProgGet() = 0;
    virtual uint32_t NumBlocksReadGet() = 0;
    virtual uint32_t NumWordsProgPerPageGet(uint32_t block, uint32_t page);
    virtual uint32_t NumWordsReadPerPageGet(uint32_t block, uint32_t page);
    virtual void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                             ImagePageInfo& win);
    virtual void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win);
    virtual int ReportBadBlock(uint16_t dutMask, uint32_t block);
    virtual int ReportBackBadBlock(uint8_t* blockInfo);
    virtual void NewDevicesNotify();
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify();
    virtual uint32_t GetBadBlockMarkOffset();
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int* count, uint32_t** list, uint8_t* markPage, int* markPages);
    virtual void CleanUpGetBlocksToMarkBad(int* count, uint32_t** list);
    virtual int FillBadBlocksWithZeros();
    virtual int EraseBadBlockBeforeFillWithZeros();
    virtual bool HasSpecialBBmark();
    virtual uint16_t* GetSpecialBBmark();
    virtual uint32_t GetNumBlocksPreProg();
    virtual int GetPreProgBlock(uint32_t index, uint32_t* block);
    // Linear skip from start; a result past the device end raises 40 only on an active socket.
    virtual void BlockNumTranslate_Skip(uint32_t block, uint32_t phys[4], uint32_t start);
    virtual void BBMgr_SwapEndian(uint8_t* src, uint32_t count, uint8_t* dst, uint8_t widthBits);
    virtual int BBMDisturbBlankCheck();
    virtual void BBTable_Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t words, uint8_t widthBits);
    virtual int BB_QueryStyle();
    virtual int BB_InitialHandleBBMark();
    virtual int BB_MarkQueryPage(int index, int block, int& page, uint16_t* compData, uint16_t* compMask);
    virtual int BB_MarkAnalyzePageResult(int index, int block, uint16_t* result);
    virtual int BB_MarkGetNumPages(int block);
    virtual int BB_TableQueryPage(int index, int& block, int& page);
    virtual int BB_TableAnalyzeResult(int index, uint16_t** data);
    virtual int BB_TableGetNumPages();
    virtual bool BB_GetBadBlockInfo(uint8_t* info);
    virtual int GetPIValue(uint32_t* value, uint32_t index);
    virtual uint8_t QueryExpOnChipECCState(int block);
    virtual bool NeedBBMStyleErase();
    virtual uint32_t ErrorBitsAllowedPerSector(int block);       // 0xFFFFFFFF: the engine's setting
    virtual uint32_t TotallyErrorBitsAllowedInBlock(int block);  // 0xFFFFFFFF: no limit of its own
    // True when the scheme builds the page of this OTP sector (the ChipID page) itself, in
    // PageDataGet; no scheme does unless it says so.
    virtual bool OtpPageServed(uint32_t sector);
    virtual ~BadBlockMgr();

    // ---- non-virtual operations ----

    // Page data of an OTP sector, which no bad-block scheme maps: the scheme's PageDataGet where it
    // serves the sector (OtpPageServed), otherwise the host's window itself for every socket.
    void OtpPageDataGet(uint32_t sector, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4], ImagePageInfo& win);
    // Copies the blocks listed for dut into the scratch table; returns their number.
    uint32_t GetBadBlockTable(uint32_t dut, uint32_t** table);
    // Reads a mandatory numeric option; an absent one raises 553 "Missing parameter: %s" at the
    // caller's line and file.
    bool SFValueGetPrivate(const char* name, uint32_t* value, uint16_t line, const char* file);
    // Writes a text of up to length characters to the event log, cut into lines of at most 85
    // characters after the last comma of each piece (or at 85 where a piece holds no comma).
    void MgrLogMsg(const char* text, int length);
    // DUT index + 1 to the socket number of messages and host calls: 5 - n.
    static uint32_t SocketNumChange(uint32_t n) { return 5 - n; }
    // Checks the job's user-data size (job string 18) against limit; returns the size.
    uint32_t UserDataSizeCheck(uint32_t limit);
    // Runs the destructor and gives the object's pool block back.
    void DeleteObj();

    // ---- registry and construction ----

    static int AddBBScheme(QueryFn query);
    static int GetAllBBSchemes();
    // Builds the scheme the job's option names ("Bad block handling type" unless optionName is given).
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* optionName);
    static bool GetBBSchemeCallBack(int id, QueryFn* out);
    static bool BBSchemeGetName(QueryFn query, const char** name);
    static bool BBSchemeContruct(QueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);

    // Scheme memory from the buffer pool. A constructor that raises gives the block back through
    // the matching placement delete; ordinary delete also returns the block to the pool.
    static void* operator new(size_t size, ALIGNED_BUF_E tag);
    static void operator delete(void* p, ALIGNED_BUF_E tag) noexcept;
    static void operator delete(void* p) noexcept;

    // What a scheme's static Construct does: the object in the pool, built from the record (or,
    // for a scheme that only has the long form, from the 13 words of params in order and a mark
    // offset of 0).
    template <class T>
    static T* PoolConstruct(const BB_SCHEME_PARAMS* p)
    {
        ParamsCheck(p);
        if constexpr (std::is_constructible_v<T, const BB_SCHEME_PARAMS&>)
            return new (ALIGNED_BUF_POOL) T(*p);
        else
            return new (ALIGNED_BUF_POOL)
                T(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->main_words,
                  p->spare_words, p->prog_api, uint8_t(p->width_bits), p->die_dev_start, p->die_img_start,
                  p->die_dev_end, p->die_img_end, p->dev_avail_bytes, 0);
    }

    // ---- registration of a scheme file ----
    //
    // A scheme file is mostly data:
    //   namespace {
    //   constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    //       .BBSchemeName = "Skip Bad Blocks", .BBUniqueID = 1, .BBFileName = "BBMgr_Skip",
    //       .fpBBSchemeCtr = &BBMgr_Skip::Construct};
    //   const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
    //   }
    struct BB_SCHEME_REGISTRATION {
        const char* BBSchemeName;
        int BBUniqueID;
        const char* BBFileName;
        BBSchemeCtr fpBBSchemeCtr;
    };
    // The answers of a query function from a registration record.
    static bool BBSchemeQuery(const BB_SCHEME_REGISTRATION& r, BB_SUPPORT_QUERY_E query, void** out);
    template <const BB_SCHEME_REGISTRATION& R>
    class BBSchemeRegistration {
    public:
        static bool QueryBBScheme(BB_SUPPORT_QUERY_E query, void** out)
        {
            return BBSchemeQuery(R, query, out);
        }
        BBSchemeRegistration() : BBDummy(AddBBScheme(&QueryBBScheme)) {}
        const int BBDummy;  // the registration result: the new count, or -1 when the registry is full
    };
    // Pointer-sized slot conversions of the ID and constructor answers.
    static void* IdToSlot(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
    static int SlotToId(void* slot) { return static_cast<int>(reinterpret_cast<intptr_t>(slot)); }
    static void* CtrToSlot(BBSchemeCtr c) { return reinterpret_cast<void*>(c); }
    static BBSchemeCtr SlotToCtr(void* slot) { return reinterpret_cast<BBSchemeCtr>(slot); }

    // ---- what a host tells its user about a scheme ----
    //
    // Facts about a scheme that running it against the host does not show by itself, kept as data
    // beside the scheme's registration (the registry self-check walks them):
    //   constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    //       {.Name = "Blocks of Private Area", .Absent = "0 (no private area)", .Accepted = "0-2047",
    //        .HasDefault = true, .Default = 0}};
    //   constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 283,
    //       .NotOnThisDevice = "its mark at spare position 90 lies beyond the 64-byte spare area", .Options = kOptions};
    //   const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
    // One option the scheme reads, as a user needs to know it: its name ("%d" stands for a
    // number, the index of a partition or an area), what leaving it out gives, and the values
    // the scheme takes. Absent is null where the job stops without the option.
    struct BB_OPTION_NOTE {
        const char* Name;
        const char* Absent = nullptr;
        const char* Accepted = nullptr;  // null: the scheme takes any value
        // Leaving the option out reads as giving it Default (the registry tests run both).
        bool HasDefault = false;
        uint32_t Default = 0;
        const char* Numbered = nullptr;  // for a name with "%d": the numbers the scheme reads
        // For a name with "%d" and an Absent: the numbers 0 to this one are required all the same.
        uint32_t RequiredTo = 0;
        // A value with which the scheme runs on this device (a host's listing starts from it).
        bool HasSample = false;
        uint32_t Sample = 0;
        bool Text = false;  // read as a string (else as a number)
    };
    // One option of a sample job: options whose values must agree with each other (a partition
    // list that must fit the device), with which the scheme runs on this device.
    struct BB_OPTION_SAMPLE {
        const char* Name;
        uint32_t Value;
    };
    // The notes (or samples) of shared machinery and of the scheme as one list.
    template <class T, size_t... N>
    static constexpr std::array<T, (N + ...)> OptionNotesJoin(const T (&... parts)[N])
    {
        std::array<T, (N + ...)> all{};
        size_t at = 0;
        ((std::copy(parts, parts + N, all.begin() + at), at += N), ...);
        return all;
    }
    struct BB_SCHEME_NOTES {
        int BBUniqueID;
        // Why the scheme cannot run on this module's device (2048 + 64-byte pages), or null.
        const char* NotOnThisDevice = nullptr;
        // The scheme's own pages carry data in spare byte 0, where the engine's check of the image's
        // bad-block marks ("Check BB Marker In DataFile") takes it for a mark: the check must be off.
        bool OwnDataInSpareByte0 = false;
        // Every option of its own the scheme reads on this device (the engine's are listed apart).
        std::span<const BB_OPTION_NOTE> Options = {};
        // Values with which the scheme runs on this device, where a host's listing could not find
        // them by trying values one option at a time.
        std::span<const BB_OPTION_SAMPLE> Sample = {};
    };
    static int AddBBSchemeNotes(const BB_SCHEME_NOTES* notes);
    // The notes of scheme id, or null when it has none.
    static const BB_SCHEME_NOTES* BBSchemeNotesGet(int id);
    template <const BB_SCHEME_NOTES& N>
    class BBSchemeNotesRegistration {
    public:
        BBSchemeNotesRegistration() : BBDummy(AddBBSchemeNotes(&N)) {}
        const int BBDummy;  // the new count, or -1 when the list is full
    };
    static inline constinit const BB_SCHEME_NOTES* BBNotes_Ptrs[kMaxSchemes] = {};
    static inline constinit int iNumBBNotes = 0;

    // Registry: constant-initialised, so schemes registering from any translation unit's static
    // initialiser find it ready. Entries keep registration (link) order.
    static inline constinit QueryFn BBQ_Ptrs[kMaxSchemes] = {};
    static inline constinit int iNumBBQEntries = 0;

    // ---- shared option names and texts ----
    static constexpr const char* m_spec_func_RBA_start = "RBA area: Start block";
    static constexpr const char* m_spec_func_RBA_size = "RBA area: Number of blocks";
    static constexpr const char* m_spec_func_UBA_start = "UBA area: Start block";
    static constexpr const char* m_spec_func_BB_type = "Bad block handling type";
    static constexpr const char* m_spec_func_spare_area_type = "Spare area";
    static constexpr const char* m_spec_func_needed_good_blk_start = "Required good block area: Start block";
    static constexpr const char* m_spec_func_needed_good_blk_size =
        "Required good block area: Number of blocks";
    static constexpr const char* ErrMsgQueryBBScheme = "Error querying BadBlocking Scheme";
    static constexpr const char* ErrMsgConBBScheme = "Error constructing BadBlocking Scheme";

    // ---- helpers of the framework and the schemes ----
    // Error 553 naming what could not be allocated (host memory).
    [[noreturn]] static void AllocFailed(const char* what, uint16_t line, const char* file);
    // Host memory for n bytes, zeroed; raises 553 naming what when the host has none.
    void* HostAllocZeroed(uint32_t bytes, const char* what, uint16_t line, const char* file);
    void HostFree(void* p);
    // Skip translation on every socket; a result at or beyond m_dev_blocks raises 40 (file, no
    // text) for the sockets in checkMask.
    void SkipTranslate(uint32_t block, uint32_t phys[4], uint32_t start, uint16_t checkMask, uint16_t line,
                       const char* file);
    // The checks of BadBlocksReadNotify: too many bad blocks, block 0 bad, a bad block in the
    // required good area. Without block0Test a bad block 0 is allowed and is no area finding
    // either. One event-log line and one failure report per DUT with a finding; returns the DUTs
    // reported, and stop is set when the host answered that no socket is left.
    uint16_t BadBlocksCheck(bool block0Test, bool& stop);

    // ---- shared state (schemes and the framework's helpers read and write it) ----
    uint32_t m_dev_blocks;
    uint32_t m_img_blocks;
    uint32_t m_die_dev_start;
    uint32_t m_die_img_start;
    uint32_t m_dev_avail_bytes;  // 0 = no die mode
    uint32_t m_die_dev_end;
    uint32_t m_die_img_end;
    uint32_t m_pages_per_blk;
    uint32_t m_page_size;       // main-area words per page
    uint32_t m_mainarea_words;  // the same value
    uint32_t m_spare_words;
    uint32_t m_page_words;  // main + spare words
    uint32_t m_mainarea_sz_bytes;
    uint32_t m_spare_sz_bytes;
    uint32_t m_page_buf_bytes;  // main + spare bytes
    uint32_t m_page_sz_bytes;   // the same value
    uint32_t m_dev_word_size;   // bytes per bus word (1 or 2)
    uint32_t m_dev_width_bits;  // 8 or 16
    uint32_t m_prog_spare;      // 1 after Initialize: the spare area counts in the words programmed
    uint32_t m_blk_bad_max;
    uint32_t m_needed_good_blk_start;
    uint32_t m_needed_good_blk_size;
    bool m_bb_initialized;
    FlashProgAPI* m_prog_api;
    BadBlkTable* m_bb_list[MAX_SOCKET_NUM];  // m_blk_bad_max + 1 entries each (host memory)
    uint32_t* m_bb_table;                    // scratch, m_blk_bad_max + 1 words (host memory)
    uint32_t m_bb_listed[MAX_SOCKET_NUM];    // entries used in each list
    uint32_t m_bb_found[MAX_SOCKET_NUM];     // bad blocks reported, listed or not
    uint32_t m_bb_mark_offset;               // 0 = the engine's own mark position
    uint32_t m_post_count;                   // PostBadBlockInfo calls
    // Sector of the scheme's block 0 in the host's selection: 0, except for the inner scheme of a
    // composite whose blocks begin at the composite's block m_sector_base.
    uint32_t m_sector_base = 0;
    // Switches the program sector (kind 1) of the scheme's own block on or off.
    void BlockSectorSet(uint32_t block, bool on) { m_prog_api->SectorEnableSet(1, m_sector_base + block, on); }

private:
    static void ParamsCheck(const BB_SCHEME_PARAMS* p);
    void FreeLists();
};

// A scheme that is its base given one record of data (its rules, a format, its texts), for schemes
// that differ from a sibling only in such a record. Base takes (const BB_SCHEME_PARAMS&, const
// Data&); the scheme file holds the record and registers `&BBMgr_With<Base, kRecord>::Construct`.
template <class Base, const auto& Data>
class BBMgr_With : public Base {
public:
    explicit BBMgr_With(const BadBlockMgr::BB_SCHEME_PARAMS& p) : Base(p, Data) {}
    static BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* p)
    {
        return BadBlockMgr::PoolConstruct<BBMgr_With>(p);
    }
};
