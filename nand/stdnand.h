// The standard NAND programming engine: the algorithm object the host drives to power up,
// identify, scan factory bad blocks, blank-check, erase, program, verify and read NAND devices in
// up to four sockets at once through the FPGA, with the job's bad-block scheme deciding where
// every image block goes. The device variant with OTP pages and the logging variant derive
// from it.
//
// Sockets: index i (0-3) is bit i of every socket mask; the host calls it socket 4 - i.
// Failure address word: device or logical block in bits 31-12, page in bits 11-0.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "include/FlashAlg64.h"

class NANDHardwareAPI;

// One die of a multi-die device (32 bytes on the target).
struct NandDieInfo {
    uint32_t dev_id;       // device ID the die answers with
    uint32_t ce_pin;       // its chip-enable pin
    uint32_t first_block;  // first device block of the die
    uint32_t last_block;   // last device block of the die
    uint32_t reserved[4];
};
static_assert(sizeof(NandDieInfo) == 32);

// Geometry record of the obsolete constructor (no pins).
struct StdNandParams {
    uint32_t dev_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_block;
    uint32_t max_bad_blocks;
    uint32_t main_bytes;
    uint32_t spare_bytes;
    uint32_t ale_style;
    uint32_t read_timeout;
    uint32_t reset_timeout;
    const char* bbm_option_name;
    uint32_t sector_offset;
};

// Geometry and timing the FPGA's program-and-verify state machine is set up with.
struct NAND_API_PARMS {
    uint32_t page_words;   // main + spare bus words
    uint32_t addr_cycles;  // 3, 4 or 5
    uint32_t data_width;   // 8 or 16
    uint32_t wait_states;
    uint8_t two_cycle_read;  // 1: 00h-address-30h reads
    uint32_t busy_poll_delay_us;
};

class StdNand : public FlashAlg64 {
public:
    using BB_MARK_STYLE_E = BadBlockMgr::BB_MARK_STYLE_E;
    using DATA_MODE_E = BadBlockMgr::DATA_MODE_E;
    using DEV_OP_E = AlgorithmTypes::DEV_OP_E;

    static constexpr uint32_t kSockets = 4;
    static constexpr const char* kFile = "stdnand";

    // ---- construction (each constructor has a CreateObj twin placing the object in the pool) ----
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* geometry, bool use8BitMark);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
            uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
            uint32_t devAvailBytes, bool use8BitMark);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
            uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
            uint32_t devAvailBytes, bool use8BitMark);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
            NandDieInfo* dies, uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
            uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark);
    StdNand(const StdNand&) = delete;
    StdNand& operator=(const StdNand&) = delete;

    // Null when the pool has no room or the device tables are refused (the refusal is raised
    // through the host when one is registered, else written to the debug output).
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* geometry,
                              bool use8BitMark);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                              uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                              uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart,
                              uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes,
                              bool use8BitMark);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                              NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dieDevStart,
                              uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                              uint32_t devAvailBytes, bool use8BitMark);

    ~StdNand() noexcept(false) override;

    // ---- image-window operations ----
    using FlashAlg64::EraseBlock;
    using FlashAlg64::Program;
    using FlashAlg64::Read;
    using FlashAlg64::Verify;
    int Program(ImagePageInfo& win) override;
    int Verify(ImagePageInfo& win) override;
    int VerifySecProt() override;
    int Read(ImagePageInfo& win) override;
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;
    int ReadSecProt() override;

    // ---- the engine's own operations (the variants override some of them) ----
    virtual void SetUpPrePowerUp();
    virtual int SetUpPostPowerUp();
    virtual int ProgStatusCheck();
    virtual int GetProgResult(uint32_t logBlk, uint32_t* blocks, uint32_t page);
    virtual int EraseBlock(uint32_t block, uint32_t dieBlock[4], uint32_t socketBlock[4]);
    virtual int ProgramBlock_Std(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks);
    virtual int ProgramBlock_SM(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks);
    virtual int VerifyBlock_Std(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks);
    virtual int VerifyBlock_SM(ImagePageInfo& win, uint32_t logBlk, uint32_t* blocks);
    virtual int PreProgVeriBlocks();
    virtual int PreProgVeriBlocksFlagRestore();
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& win);
    virtual int VerifyOTP(ImagePageInfo& win);
    virtual int ReadOTP(ImagePageInfo& win);
    // Logical block -> device block (phys, may be null for the identity), die and block in the
    // die, per socket. A device block outside every die raises 40 for a socket in the job.
    virtual int BlockNumTranslate(uint32_t logical, uint32_t* phys, uint32_t* dieBlock, uint32_t* die);
    virtual bool MisCompare(DEV_OP_E op, uint8_t mask, uint32_t address, uint16_t data);
    virtual bool CheckDieExist(uint32_t die, const uint32_t* socketDie);
    virtual bool SwitchToDie(uint32_t die, const uint32_t* socketDie);
    virtual int GetBBMarkPages(uint32_t block);
    virtual uint32_t GetRealBBMarkPage(uint32_t block, int index);

    // ---- host operations on the PLAlgorithm part ----
    void Initialize() override;
    uint32_t AlgoTypeGet() override { return TypeWord() & 0xFFFF; }
    void PowerUp() override;
    void PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;

    // ---- addressing, dies and bus sequences ----
    static uint32_t DeviceAddrCompute(uint32_t block, uint32_t page) { return (block << 12) | page; }
    void GenerateDevAddr(const uint32_t block[4], uint32_t page, uint32_t out[5]);
    int BlkAddSet(uint8_t command, bool repeat, uint32_t block, const uint32_t socketBlock[4], uint32_t page,
                  int polls, bool rowOnly);
    int BlkAddSet(uint8_t command, bool repeat, uint32_t logical, uint32_t page, int polls, bool rowOnly);
    int BusyWait(int polls, DEV_OP_E op, uint32_t address, bool report);
    // Up to `polls` status loads of the gang port until one reads no mismatch (0); the last
    // mismatch otherwise.
    uint16_t StatusPoll(int polls);
    int ResetDie();
    int ResetDevice();
    bool SetDutsState(uint32_t wanted);
    void DisableAllDutsExcept(uint32_t keep, bool frozen[4]);
    void EnableDutsExcept(uint32_t keep, const bool frozen[4]);
    static uint16_t GetSocketEnumFromWord(uint16_t n) { return n <= 4 ? n : 0; }
    int PageProgramDut(uint32_t socket, uint32_t block, const uint32_t socketBlock[4], uint32_t page,
                       const uint8_t* data, uint32_t words);
    void PageProgramGang(const uint8_t* data, uint32_t words);
    void PageProgramSet(const uint8_t* const data[4], uint32_t words);
    bool SkipPageAsFree(uint32_t block, uint32_t page) const;
    int CheckPageFree(const uint8_t* data, uint32_t block, uint32_t page, uint16_t words);
    static uint32_t GetNum512bPages(uint32_t bytes) { return (bytes + 511) / 512; }

    // ---- power-up and identification ----
    void InitAPIParams(NAND_API_PARMS* p);
    int IDCheckLoop(int rounds);

    // ---- factory bad-block scan ----
    int BadBlockMemUpdate(uint8_t* info);
    uint16_t SpecialBBmarkCompare(const uint16_t* descriptor);
    void CheckImageBadBlkmark(uint32_t words, uint8_t* const data[4], DATA_MODE_E mode, uint32_t block,
                              uint32_t page, const uint16_t* descriptor);
    void AddNewBadBlocksToTable(uint8_t* info);
    bool IsBlockBad(uint32_t socket, uint32_t block);

    // ---- program, verify, read ----
    int Program_Std(ImagePageInfo& win);
    int Program_SM(ImagePageInfo& win);
    int PV_QV(ImagePageInfo& win, DEV_OP_E op);
    // Streaming: positions the host's stream at pos and gives the starting levels (bytes).
    int QV_Seek(uint64_t pos, int& fill, int& required, int& unused, uint32_t& machineAddr);
    // A one-page probe window for per-socket pages (0xDE-filled host buffer), and its release,
    // which raises 552 when the scheme did not fill the page itself.
    int CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& info);
    int CheckBlockFreePages(ImagePageInfo& win, uint32_t logBlk);
    uint8_t CheckDutlife(DATA_MODE_E mode, uint8_t* const bufs[4]);
    int Verify_Std(ImagePageInfo& win);
    int Verify_SM(ImagePageInfo& win);
    int PageVerifyGang(uint32_t logBlk, uint32_t page, const uint8_t* buf, uint32_t n);
    int PageVerifySet(uint32_t logBlk, uint32_t page, uint8_t* const bufs[4], uint32_t n);
    uint16_t ProcessVerifyBitFail(uint32_t logBlk, uint32_t page, uint16_t mask, const int* counts);
    void GetDutsValue(uint16_t out[4]);

    // ---- erase and blank check ----
    int EraseFullDevice();
    int EraseUsingBBM();
    int BlankCheck_Std();
    int BlankCheck_SM();

    // ---- bad-block marking and filling ----
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    void SetBadBlockMarks();

    // ---- on-chip ECC ----
    void SetChipECC(uint8_t state) { m_ChipECCState = state; }
    uint8_t QueryExpOnChipECCState(int block);

    // ---- inspection (host tools and tests) ----
    BadBlockMgr* SchemeGet() const { return m_bb_mgr_p; }
    NANDHardwareAPI* HardwareGet() const { return m_NandAPI_p; }
    const uint8_t* PrimaryBadBlockInfo() const { return m_PrimaryBadBlockInfo_p; }
    const uint8_t* SecondaryBadBlockInfo() const { return m_SecondaryBadBlockInfo_p; }
    uint32_t DevBlocks() const { return m_DevBlocks; }

    // Module-wide: once set, the streaming path is refused for the rest of the module's life.
    static inline bool bDisable_QV = false;
    // Default mark descriptor of 16-bit devices with main areas below 1024 words (entry 32: end).
    static constexpr int kDefaultMarkEntries = 33;
    static inline uint16_t default_BBmark_16bitsmallpage[kDefaultMarkEntries] = {
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15};

protected:
    // ---- members that decide behaviour ----
    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_NandAPI_p = nullptr;
    uint32_t m_AleStyle = 0;
    uint32_t m_DevBlocks = 0;
    uint32_t m_ImgBlocks = 0;
    uint32_t m_BlkBadMax = 0;
    uint64_t m_DieDevStart = 0;
    uint64_t m_DieImgStart = 0;
    uint64_t m_DevAvailBytes = 0;
    uint64_t m_DieDevEnd = 0;
    uint64_t m_DieImgEnd = 0;
    uint64_t m_SectorOffset = 0;
    uint64_t m_QvStreamPos = ~uint64_t(0);
    NAND_OTP_Info* m_OtpInfo_p = nullptr;
    uint32_t m_PagesPerBlock = 0;
    uint32_t m_MainAreaSize = 0;
    uint32_t m_SpareAreaSize = 0;
    uint32_t m_PageWords = 0;
    uint32_t m_PageBytes = 0;
    uint32_t m_read_timeout = 0;
    uint32_t m_ResetTimeout = 0;
    uint32_t m_WaitStates = 0;
    uint32_t m_ErrBitsPageLimit = 0;
    uint32_t m_ErrBitsPageOption = 0;
    uint32_t m_ErrBitsLeftInBlock[4] = {~0u, ~0u, ~0u, ~0u};
    PIN_NAME_E m_pinCE = PIN_CE;
    PIN_NAME_E m_pinOE = PIN_OE;
    PIN_NAME_E m_pinWE = PIN_WE;
    PIN_NAME_E m_pinALE = PIN_ALE;
    PIN_NAME_E m_pinCLE = PIN_CLE;
    PIN_NAME_E m_pinSE = PIN_SE;
    const char* m_SchemeOptionName = nullptr;
    uint16_t m_DataCompMask = 0;
    uint16_t m_ReadyBit = 0x40;
    uint8_t m_DataWidth = 8;
    uint32_t m_BadBlkmarkOffset = 0;
    uint16_t m_BBMarkCompMask = 0;
    uint8_t m_VerifyLevel = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bLegacyAdapter = false;
    bool m_bCheckBBMarkInDataFile = true;
    bool m_bSchemeReady = false;
    bool m_bVerifyAfterProg = false;
    bool m_bResetBeforeProgCmd = false;
    bool m_bResetBeforeReadCmd = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bReadRan = false;
    bool m_bImageMarksChecked = false;
    uint8_t* m_PrimaryBadBlockInfo_p = nullptr;
    uint8_t* m_SecondaryBadBlockInfo_p = nullptr;
    uint32_t m_DutReadReg_p[4] = {};  // bus addresses of the per-socket read-back registers
    int m_MarkBadResult = 2;
    int* m_MarkBadCount = nullptr;
    uint32_t** m_MarkBadList = nullptr;
    uint8_t* m_MarkPage_p = nullptr;
    int m_MarkBadPages = 0;
    uint8_t* m_FirstScanInfo_p = nullptr;
    uint32_t m_FrozenDutMask = 0;
    NandDieInfo* m_DieInfo_p = nullptr;
    uint8_t m_FirstCallFlags = 0;
    uint32_t m_SchemeId = 0;
    bool m_bFill00InitialBB = false;
    uint8_t* m_pPageFreeStatus = nullptr;
    uint16_t* m_pBlockLastFreeSpaceBgnPage = nullptr;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    uint32_t m_uSdelayBusyPoll = 0;
    uint32_t m_BBMarkStyle = 0;
    uint32_t m_BBDetection = 0;
    uint8_t* m_PreProgFlags_p = nullptr;
    uint8_t m_ChipECCState = 0xF0;
    bool m_bHardwareECC = false;
    bool m_bSafetyIDCheckClosed = false;
    uint32_t m_ExtraIdCount = 0;
    uint16_t m_ExtraId[10] = {};

    // ---- this build's own bookkeeping ----
    NandDieInfo m_OwnDieInfo[2] = {};  // the die table made when the constructor gave none
    uint32_t m_PreProgCount = 0;       // entries of m_PreProgFlags_p
    uint32_t m_FreeCheckBlock = 0;     // last logical block examined for free pages
    uint32_t m_FreeTableBlocks = 0;    // logical blocks the free-page tables cover
    bool m_bCtorRefused = false;       // the device tables were refused before a host existed
    uint32_t m_DescReadLimit = 0;      // spare words a descriptor compare may read from its column
    bool m_bSmProgPass = false;        // the state machine programs the pages (GetProgResult asks it)
    // The gang-port load before a state-machine or streaming page run, read as status whatever
    // command the sockets saw last.
    void DummyLoad();

    // A host buffer given back however the step ends.
    struct HostBuf {
        FlashProgAPI* h;
        uint8_t* p;
        ~HostBuf()
        {
            if (p != nullptr) h->HostBufFree(p);
        }
    };
    // The blank check's loop over the scheme's first n blocks: each block the host selects for
    // programming (with a scheme that disturbs the check, only the sockets it gives data to, see
    // BlankCheckSocketsSet) is translated and checkDie(block, dieBlock) checks its pages on every
    // die it lies on. 0, 1 (host stop) or the first die's failure.
    template <class DieCheck>
    int BlankCheckBlocks(uint32_t n, bool pseudo, uint8_t* buf, uint32_t bufBytes, DieCheck&& checkDie);

    // ---- shared by the program and verify passes ----
    // A program or verify request's pass in the FPGA build's mode (standard, state machine or,
    // for a streamed window, streaming), then the OTP pages with a reset after them.
    int WindowPass(ImagePageInfo& win, DEV_OP_E op);
    // The end of the window's blocks, at most `count`.
    static uint32_t WindowEnd(const ImagePageInfo& win, uint32_t count);
    // The blocks a verify or streaming pass covers: those the scheme reads back in a
    // read-verify, else those it programs.
    uint32_t PassBlockCount();
    // The standard or state-machine pass's loop over the window's blocks up to `end`: each
    // block the host selects is translated, its on-chip ECC state set, and the mode's block
    // routine runs on every die it lies on. 0, 1 (host stop), or 6 (program) / 11 (verify) for
    // the first failing die.
    int BlockPass(ImagePageInfo& win, uint32_t end, DEV_OP_E op, bool stateMachine);
    // The scheme's data for one page: its length in bus words, the mode and the buffers.
    struct PageData {
        uint32_t words = 0;
        DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        uint8_t* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
        bool partial = false;  // only some sockets take the page: they alone are selected
    };
    // Fetches the page's data and selects the sockets that take it (a partial set stays
    // selected until the caller undoes it with SetDutsState(0xFF)). False: no socket takes it.
    bool PageSocketsSet(ImagePageInfo& win, uint32_t logBlk, uint32_t page, PageData& d);
    // The image's bad-block marks on a mark page of the block, while they are still unchecked.
    void ImageMarksCheck(const PageData& d, uint32_t logBlk, uint32_t page);

    // Engine flags that do not belong to one operation.
    static constexpr uint8_t kFirstProgram = 0x01;
    static constexpr uint8_t kFirstVerify = 0x02;

    // The state machine's geometry (when the FPGA has one) and the control pins.
    void HardwareSetUp();
    // f(socket, block) for every block of the job's list of blocks to mark bad, on the sockets in
    // the job; a block outside the device raises 40.
    template <class F>
    void ForEachBlockToMark(F&& f)
    {
        const uint32_t active = ActiveMask();
        for (uint32_t s = 0; s < kSockets; ++s) {
            if (!(active & (1u << s)) || m_MarkBadList[s] == nullptr) continue;
            for (int j = 0; j < m_MarkBadCount[s]; ++j) {
                const uint32_t b = m_MarkBadList[s][j];
                if (b >= m_DevBlocks)
                    Raise(40, __LINE__, "Block %u to be marked bad on Skt%d lies outside the device",
                          unsigned(b), int(4 - s));
                f(s, b);
            }
        }
    }
    // f(block, dieBlock) for every device block some socket holds as bad, die by die.
    template <class F>
    void ForEachBadDeviceBlock(F&& f);

    // Shared by the constructors.
    void CopyParams(const StdNandParamsPins& p);
    void CtorInit();
    void CtorCheckAdapter(bool obsolete);

    // ---- small bus helpers: one place for every register the engine touches itself ----
    void Cmd(uint8_t command);
    void AddrCycle(const uint16_t addr[4]);
    uint16_t GangLoad();
    void GangStore(uint16_t v);
    void CompareValueSet(uint16_t v);
    uint16_t CompareValueGet();
    void CompareMaskSet(uint16_t m);
    uint16_t CompareMaskGet();
    void ChipEnable(bool high);
    void ChipEnablePulse();
    static void Spin(uint32_t loops);
    uint32_t Dies() const;
    uint8_t ActiveMask() const;
    FlashProgAPI* Host() const { return m_flashapi; }
    bool Option(const char* name, uint32_t& value);
    bool TwoCycleRead() const;
    uint32_t StatusPolls() const;
    uint32_t ErasePolls() const;
    bool StdModeForced() const;
    bool StdModeOnly() const;
    uint32_t AddressCycles() const;
    // Address bytes of one access: column bytes (unless rowOnly) then row bytes, by style.
    int AddressBytes(const uint32_t rows[4], uint32_t column, bool rowOnly, uint16_t out[6][4]) const;
    void SendAddress(const uint16_t bytes[6][4], int count);
    // Per-socket write cycles: word k of each socket's buffer in one cycle.
    void PerSocketWrite(uint8_t* const bufs[4], uint32_t words);
    // Data cycles of `units` bus units through the FPGA's write buffer (16-bit units in chunks of
    // 64, first byte on data lines 8-15).
    void BufferedWrite(const uint8_t* data, uint32_t units);
    // `units` bus units read from the selected socket's port into bytes (16-bit units high byte
    // first).
    void SinglePortRead(uint8_t* dest, uint32_t units);
    // Gang compare of `units` bus units against 0xFF; a failing unit is reported at address + k.
    // 0, or 3 when no socket is left.
    int GangBlankCompare(uint32_t units, uint32_t address);
    // Read set-up of a page (two-cycle or one-cycle read); 0 = ready for data output.
    int ReadSetup(uint32_t block, const uint32_t dieBlock[4], uint32_t page);
    // The ID sequence (command 90h, address 00h), sent twice when the device asks for it.
    void IdSequence();
    // First and size of an image sector from the sector table; false when the table has none.
    bool SectorRange(uint32_t sector, uint64_t& first, uint64_t& size);
    // The OTP page of host sector `sector`: its length in bus units and, with a window, its first
    // byte there (null without one). Raises 40 (source `file`) when the sector table or the
    // window does not hold the whole page.
    uint8_t* OtpPageLocate(const ImagePageInfo* win, uint32_t sector, uint32_t& units, const char* file);
    // The generic OTP pass behind BlankCheckOTP, ProgramOTP, VerifyOTP and ReadOTP.
    int OtpGenericPass(DEV_OP_E op, ImagePageInfo* win);
    static bool OtpSectorInWindow(const ImagePageInfo& win, uint32_t sector)
    {
        return win.sector_num <= sector && uint64_t(sector) < uint64_t(win.sector_num) + win.num_sectors;
    }
    // Job string 18 as an unsigned decimal number; raises 553 when it is missing or malformed.
    uint64_t UserDataSize();
    // The descriptor the scan and the image check use (scheme's, default, or null).
    const uint16_t* MarkDescriptor(uint32_t pageWords);
    // Spare words a descriptor walk may visit in a page of `words` bus words.
    uint32_t DescriptorLimit(uint32_t words) const;
    void ClearFreePageTables();
    void ReEnable(const bool frozen[4]);
    void FmtEvt(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] void Raise(uint32_t code, uint16_t line, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    // Builds a window over a buffer for one logical block (image offset block x block bytes).
    void WindowForBlock(ImagePageInfo& w, uint8_t* buf, uint32_t bufBytes, uint32_t block,
                        uint64_t blockBytes);
    // Blank check with a scheme that disturbs it: the sockets the scheme gives page 0 data to take
    // part in the block, the others are frozen for it (partial set). False: no socket takes part.
    bool BlankCheckSocketsSet(uint32_t block, uint8_t* buf, uint32_t bufBytes, uint64_t blockBytes,
                              bool& partial);

    // Register addresses the engine uses directly (fetched by Initialize).
    uint32_t m_GangPort = 0;
    uint32_t m_SinglePort = 0;
    uint32_t m_CompareReg = 0;
    uint32_t m_CompareMaskReg = 0;
    uint32_t m_DutAddrReg[4] = {};
    uint32_t m_DutMaskReg = 0;
    uint32_t m_ModeReg = 0;
};
