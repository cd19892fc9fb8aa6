// Scheme "MTK WCT/SE2/CS5 Style V310" (ID 232): an image that describes its own layout in an IM
// file header (boot table, image table, control list of device blocks). Per socket it places the
// boot areas, the CBR and code images on control-list positions and the FMD5 file-system records
// through their region tables, patches the BRLYT, CBR, list, space and mapping-table pages and the
// records' mapping tables, writes every page as four 512 + 16 byte sectors with a BCH code on the
// pages it changes, and keeps a re-mark block on the last good block that a later job recognises.
#pragma once
#include <cstdint>
#include <memory>

#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/ftl/Fmd5Records.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Attribute bits of image-table entries.
    static constexpr uint32_t kAttrMapping = 0x01;  // the first block holds mapping-table pages
    static constexpr uint32_t kAttrFs = 0x04;       // this and every later entry: file-system images
    static constexpr uint32_t kAttrUImage = 0x10;
    static constexpr uint32_t kAttrPage1 = 0x20;   // mapping-table pages from page 1
    static constexpr uint32_t kAttrRotate = 0x40;  // first block placed after the others
    static constexpr uint32_t kAttrBImage = 0x80;  // only as the last code image

    static constexpr uint32_t kImHeaderBytes = 48;
    static constexpr uint32_t kSectorBytes = 528;  // 512 data bytes, 16 spare bytes
    static constexpr uint32_t kSpaceWords = 68;
    static constexpr uint32_t kMaxRemarkText = 512;  // the indicator follows at byte 512

    static constexpr const char REMARK_PATTERN[] = "REMARKED BLOCK";
    static constexpr uint32_t BI_OFFSET[2] = {512, 512};

    // One entry of the boot table and of the image table.
    struct tImage {
        uint32_t startBlk;
        uint32_t blkCnt;
        uint32_t attr;
        uint32_t areaBlks;
    };
    // The IM file header's fields as the target reads them.
    struct ImHeader {
        uint32_t pageSize, blockSize, ioWidth, FeatureSet, FDMVer, ECCVer, IMEXVer;
        uint32_t bootTblOffset, imageTblOffset, ctrlInfoOffset;
        uint32_t bootTblCnt, imageTblCnt;
    };
    struct BootRec {
        uint32_t firstPage, endPage, lastPage;  // endPage: the page after the entry's area
    };
    struct CodeRec {
        uint32_t firstPage, lastAreaPage, lastPage;
    };
    struct CtrlInfo {
        uint32_t size = 0;
        uint32_t* phyBlkIdx = nullptr;  // device block of each control-list position
    };
    // An FMD5 region record of a file-system image.
    struct FsRecord {
        uint32_t disk;         // file-system image (index from the first one)
        uint32_t header;       // first header block
        uint32_t remapStart;   // first remap block
        uint32_t dataStart;    // first data block
        uint32_t remapBlocks;  // D
        uint32_t pages;        // mapping-table pages
        uint32_t pageFirst;    // index of its first page in each socket's m_fsPages
        uint32_t tableFirst;   // index of its first region-table entry in m_regionTbl
        mtk::Fmd5Header hdr;
    };

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int n, int block, int& page, uint16_t* expected, uint16_t* mask) override;
    int BB_MarkAnalyzePageResult(int n, int block, uint16_t* results) override;
    int BB_MarkGetNumPages(int block) override;
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    ~BBMgr_MTK_WCT_V310() override;

    // Image bytes at raw offset `offset`: main areas only when mainOnly; bytes of each 16-bit word
    // exchanged on a 16-bit device when swap16.
    void GetImageData(uint64_t offset, uint8_t* buffer, uint32_t size, bool mainOnly, bool swap16);
    void DisableBlocks(uint32_t from, uint32_t to);
    void EnableBlocks(uint32_t from, uint32_t to);
    void InitCodeData(uint32_t codeImages);
    void InitFSData(uint32_t fsImages);

    // Mapping steps of socket i; false when the socket was failed (stop: no socket left).
    bool MakeLastGoodBlockTable(int i, uint32_t* map, bool& stop);
    bool BadBlockOverNum(int i, const tImage& entry);
    bool MakeBootRemapTable(int i, uint32_t* map, bool& stop);
    bool MakeCodeRemapTable(int i, uint32_t* map, bool& stop);
    bool MakeFSRemapTable(int i, uint32_t* map, bool& stop);

    // Control-page fields of socket i on the image's page (main bytes, then spare bytes).
    void MakeBRLYTPage(uint8_t* page, int i) const;
    void MakeCBRPage(uint8_t* page, int i) const;
    void MakeListPage(uint8_t* page, int i) const;
    void MakeSpacePage(uint8_t* page, int i) const;
    // False when it wrote mapping-table page `pageNo` of code image j; true when that page holds no
    // entries (it stays the image's).
    bool MakeMappingTablePage(uint8_t* page, int i, uint32_t j, uint32_t pageNo) const;
    // Image layout (main area, spare area) to the device's sector layout.
    void ConvertFormat(uint8_t* destination, const uint8_t* source) const;
    // Page `page` of the re-mark block into `out`.
    void RemarkPageMake(uint8_t* out, uint32_t page) const;

    // A 32-bit field as the target reads it: little-endian bytes on an 8-bit device, two 16-bit
    // words low half first on a 16-bit one.
    void Put32(uint8_t* page, uint32_t offset, uint32_t value) const;
    uint32_t Get32(const uint8_t* page, uint32_t offset) const;

    uint32_t PositionBlock(uint32_t pos) const { return m_ctrlInfo.phyBlkIdx[pos]; }

    uint8_t* m_biTable[2] = {};
    char* m_remarkPattern = nullptr;
    uint16_t GOOD_BI[2] = {0xFFFF, 0x1234};  // erased indicator, re-mark indicator (per job)
    uint32_t* m_blkMap[MAX_SOCKET_NUM] = {};
    uint32_t* m_blkPos[MAX_SOCKET_NUM] = {};
    uint8_t* m_blkUnavail[MAX_SOCKET_NUM] = {};
    uint8_t* m_pageOut[MAX_SOCKET_NUM] = {};
    uint8_t* m_pageWork = nullptr;
    ImHeader m_imHeader{};
    tImage* m_bootTbl = nullptr;
    tImage* mImage = nullptr;
    tImage* m_fsImage = nullptr;  // the first file-system entry of mImage
    uint32_t m_codeImageCnt = 0;
    int32_t m_uImageIdx = -1;
    uint32_t m_fsImageCnt = 0;
    CtrlInfo m_ctrlInfo;
    BootRec* m_bootRec[MAX_SOCKET_NUM] = {};
    CodeRec* m_codeRec[MAX_SOCKET_NUM] = {};
    uint32_t m_bootAreaStart[MAX_SOCKET_NUM] = {};
    uint32_t m_bootAreaEnd[MAX_SOCKET_NUM] = {};
    uint32_t m_bootLastPos[MAX_SOCKET_NUM] = {};
    uint32_t m_cbrFirstPos[MAX_SOCKET_NUM] = {};
    uint32_t m_cbrLastPos[MAX_SOCKET_NUM] = {};
    uint32_t m_normalCBRBlockCount = 0;
    uint32_t m_cbrAreaBlks = 0;       // the IM file's block count of mImage[0]
    uint32_t* m_regionCnt = nullptr;  // records per file-system image
    uint32_t m_regionTotal = 0;
    std::unique_ptr<FsRecord[]> m_regionHdr;
    std::unique_ptr<uint32_t[]> m_regionTbl;
    uint32_t m_fsPageTotal = 0;
    uint8_t* m_fsPages[MAX_SOCKET_NUM] = {};
    uint32_t* m_fsGenBytes[MAX_SOCKET_NUM] = {};

private:
    void TablesFree();
    void ImFileError(uint16_t line) const;
    // Event-log line and failure report of socket i; stop when the host has no socket left.
    void NotEnoughBlocks(int i, bool& stop);
    void NotEnoughBlocksLine(int i);
    // Advances pos over the unavailable positions below limit to the device block of the next
    // available one; kNoBlock when none is left.
    uint32_t TakePosition(int i, uint64_t& pos, uint64_t limit) const;
    void SocketFail(int i, bool& stop);
    bool Available(int i, uint32_t block) const { return m_blkUnavail[i][block] == 0; }
    bool PositionAvailable(int i, uint32_t pos) const { return Available(i, PositionBlock(pos)); }
    const FsRecord* RemapRecordOf(uint32_t block, uint32_t& index) const;
    void TablePut16(uint8_t* pages, const FsRecord& r, uint64_t at, uint32_t value) const;
    bool ControlPage(uint32_t block, uint32_t page, int i, uint8_t* work) const;
};
