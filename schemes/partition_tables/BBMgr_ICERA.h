// Scheme "BBM ICERA" (ID 152): header copies in blocks 0 to HC - 1, each with a header page (device
// size, copy index, the device blocks of the boot-code copies, checksum) and a bitmap page of the
// socket's bad blocks, both guarded by a code per 528-byte fragment; behind them the boot-code
// copies and up to five file-system partitions, each skipping its own bad blocks. In table style
// the bitmaps of an earlier job are read back as the scan's result.
//
// "BBM ICERA 4bit ECC" (ID 240) is the same scheme with an 8-byte BCH-4 field per fragment and a
// fifth boot block in the header: it derives from this class and brings its own code and check.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_ICERA : public BadBlockMgr {
public:
    // What the two schemes of this body differ in besides their code.
    struct Variant {
        const char* name;  // class name in the debug lines
        bool fifth_entry;  // header bytes 56-59: the last block of the fourth boot copy
    };
    static const Variant kVariant;

    static constexpr uint32_t kParts = 5;           // file-system partitions
    static constexpr uint32_t kFragment = 528;      // bytes of page covered by one code
    static constexpr uint32_t kCodeAt = 8;          // code field inside each 16-byte spare group
    static constexpr uint32_t kChecksumBytes = 56;  // header bytes 4-59 under the checksum

    static constexpr const char* kKeyHeaderCopies = "ICERA: Header Copies";
    static constexpr const char* kKeyBootBlocks = "ICERA: Boot Code Blocks";
    static constexpr const char* kKeyBootCopies = "ICERA: Boot Code Copies";
    static constexpr const char* kKeyMaxBBHeader = "ICERA: Max BB in Header Area";
    static const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[kParts];
    static const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[kParts];

    explicit BBMgr_ICERA(const BB_SCHEME_PARAMS& p, const Variant& v = kVariant);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    using BadBlockMgr::BlockNumTranslate;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0 ? 1 : 0; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override { return int(m_dwNumHeaderCpy); }
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    ~BBMgr_ICERA() override;

    // First partition in use that holds the image block; -1 when none does.
    int FindFSPartition(uint32_t block) const;
    bool PartitionUsed(uint32_t i) const;

    uint32_t m_dwRBAStart = 0;
    uint32_t m_dwRBABlocks = 0;
    uint32_t m_dwUBAStart = 0;
    uint32_t m_dwUBABlocks = 0;
    int32_t m_dwLastTablePage = -1;
    uint8_t* m_BadBlockInfo_p = nullptr;
    uint32_t m_dwNumHeaderCpy = 4;
    uint32_t m_dwMaxBBallowedWithinHeaderArea = 0;
    uint32_t m_dwBootCodeBlocks = 1;
    uint32_t m_dwBootCodeCopies = 4;
    uint32_t m_dwImageFSStartBlock = 16;
    uint32_t m_dwFSPartStart[kParts] = {};
    uint32_t m_dwFSPartBlocks[kParts] = {};
    uint32_t m_dwFSPartBBMax[kParts] = {};
    uint32_t m_dwBootBBMax = 0;
    uint8_t* m_HeaderPage_p[MAX_SOCKET_NUM] = {};
    uint8_t* m_BitmapPage_p[MAX_SOCKET_NUM] = {};
    uint8_t* m_EccPage_p[MAX_SOCKET_NUM] = {};

protected:
    // Fills the code fields of a page held in logical byte order (main bytes, then spare bytes).
    virtual void EccFill(uint8_t* page);
    // Checks the code fields of a page read back (logical order); on a mismatch posts its lines and
    // returns false. The page is left as it was read.
    virtual bool EccCheck(uint8_t* page, uint32_t socket, int index);
    // Fragments with a code field: page bytes / 528.
    uint32_t Fragments() const { return m_page_sz_bytes / kFragment; }
    const Variant& m_variant;

private:
    void HeaderPageBuild(uint32_t block, const uint8_t* image);
    void BitmapPageBuild();
    // The device block of image block `block` of the boot area on every socket (skip translation
    // from HC; a block beyond the device raises 40 on an active socket).
    void BootBlockTranslate(uint64_t block, uint32_t phys[4]);
    // The logical page in `page` given its fields and turned into device byte order in the socket's
    // code buffer.
    uint8_t* FinishedPage(uint32_t s, const uint8_t* page);
    // Ends on the socket failure of an area check; true when no socket is left.
    bool AreaFail(uint32_t s, const char* text);
};

// What a user reads of the options of both schemes (Initialize reads them all).
namespace icera_notes {
constexpr BadBlockMgr::BB_OPTION_NOTE Start(const char* name)
{
    return {.Name = name,
            .Absent = "none (the partition is unused)",
            .Accepted =
                "the partition's first image block, above the previous partition's; one not above it or "
                "beyond the image leaves the partition unused"};
}
constexpr BadBlockMgr::BB_OPTION_NOTE Blocks(const char* name)
{
    return {.Name = name,
            .Absent = "0 (all blocks from its start to the image's end)",
            .Accepted =
                "the partition's data blocks; 0 or not below the blocks left to the image's end as absent; "
                "reaching the next partition's start stops the job with 553",
            .HasDefault = true};
}
}  // namespace icera_notes
inline constexpr BadBlockMgr::BB_OPTION_NOTE kIceraOptionNotes[] = {
    {.Name = "ICERA: Header Copies",
     .Absent = "4",
     .Accepted =
         "header copies from block 0: more than \"ICERA: Max BB in Header Area\" + 1 (so at least 2) and "
         "at most the blocks the job programs (the image's, up to 1968); other values stop the job with 553",
     .HasDefault = true,
     .Default = 4},
    {.Name = "ICERA: Boot Code Blocks",
     .Absent = "1",
     .Accepted = "blocks of one boot-code copy",
     .HasDefault = true,
     .Default = 1},
    {.Name = "ICERA: Boot Code Copies",
     .Absent = "4",
     .Accepted = "boot-code copies after the header copies",
     .HasDefault = true,
     .Default = 4},
    {.Name = "ICERA: Filesystem Start Block",
     .Absent = "16",
     .Accepted =
         "the first partition's first block, at least Header Copies + Boot Code Blocks x Boot Code Copies "
         "(the blocks between are the boot code's reserve); below stops the job with 553",
     .HasDefault = true,
     .Default = 16},
    {.Name = "ICERA: Max BB in Header Area",
     .Absent = "0 (a bad block among the header copies fails the socket)",
     .Accepted =
         "the bad blocks a socket may have among the header copies, below \"ICERA: Header Copies\" - 1; "
         "more stop the job with 553",
     .HasDefault = true},
    icera_notes::Start("ICERA: Filesystem 2nd Partition Start Block"),
    icera_notes::Start("ICERA: Filesystem 3rd Partition Start Block"),
    icera_notes::Start("ICERA: Filesystem 4th Partition Start Block"),
    icera_notes::Start("ICERA: Filesystem 5th Partition Start Block"),
    icera_notes::Blocks("ICERA: Filesystem 1st Partition Blocks"),
    icera_notes::Blocks("ICERA: Filesystem 2nd Partition Blocks"),
    icera_notes::Blocks("ICERA: Filesystem 3rd Partition Blocks"),
    icera_notes::Blocks("ICERA: Filesystem 4th Partition Blocks"),
    icera_notes::Blocks("ICERA: Filesystem 5th Partition Blocks"),
};
