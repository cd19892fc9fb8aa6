// Scheme "MPF MECC" (ID 234): QMP partitions with the table partition (BBMgr_QmpPartitions) and
// a per-socket MTD-style bad-block table in page 0 of the last two device blocks, each table
// sector followed by its code; at power-up an old main table replaces the factory marks.
//
// Schemes that differ only in the sector code, the number of coded sectors and their texts derive
// from it and hand their own Rules (MeccRules).
#pragma once
#include "schemes/partition_tables/MtdBbt.h"
#include "schemes/partition_tables/QmpPartitions.h"

// The options of the scheme and of those derived from it.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMpfMeccTableNote[] = {
    {.Name = "BBT Enabled",
     .Absent = "0 (the scheme writes the tables)",
     .Accepted = "0: the scheme writes each socket's table into page 0 of the last two blocks; the last used "
                 "partition (at least one) holds them and must end at block 2047 (else 553); any other value: those "
                 "pages come from the image",
     .HasDefault = true}};
// "Debug Messages in Eventlog" as the schemes read it (what a read-back table that marks its own
// block bad does differs between them): [0] this scheme's, [1] "Generic MPF NFC BBT ECC"'s.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMpfMeccDebugNotes[] = {
    {.Name = "Debug Messages in Eventlog",
     .Absent = partition::kQmpDebugLinesAbsent,
     .Accepted = "0: fewer lines, and a read-back table that marks its own block bad leaves the last block's erase "
                 "and program as they are; 1 and more: that block is then erased and programmed (2 and more: more "
                 "lines)"},
    {.Name = "Debug Messages in Eventlog",
     .Absent = partition::kQmpDebugLinesAbsent,
     .Accepted = "0: fewer lines, and a read-back table that marks its own block bad leaves the last block's erase "
                 "and program as they are; 1: that block is then neither erased nor programmed; 2 and more: it is "
                 "erased and programmed (and more lines)"}};
template <size_t K>
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMpfMeccDebugNote[] = {kMpfMeccDebugNotes[K]};
template <size_t K>
inline constexpr auto kMpfMeccOptionNotes =
    BadBlockMgr::OptionNotesJoin(partition::kQmpLayerPartitionNotes, partition::kQmpLayerEndNote,
                                 partition::kMarkOptionNotes, kMpfMeccTableNote, kMpfMeccDebugNote<K>);

class BBMgr_MPF_MECC : public BBMgr_QmpPartitions, public MtdBbt {
public:
    static constexpr uint32_t kSectorBytes = mtd_bbt::kSectorBytes;  // 512 data bytes, a 16-byte tail
    static constexpr uint32_t kCodeAt = mtd_bbt::kCodeAt;  // the 9-byte code field of each sector tail

    struct Rules {
        const char* file;    // source name in raised errors
        const char* stamp;   // class name of the build stamp
        const char* prefix;  // of the read-back lines ("BBMgr_MPF_MECC- ")
        // The 9-byte code field of the 528-byte sector at `sector`.
        void (*code)(const uint8_t* sector, uint8_t out[9]);
        uint32_t coded_sectors;       // sectors 0 to coded_sectors - 1 carry their code
        uint8_t empty_code[2][9];     // code of sector 0 without bad blocks: main table, mirror
        uint32_t code_line_level[4];  // least debug level posting "ecc-tbl%dCheck" (0: never)
        bool page_line_always;        // "PageDataGet Blk:..." also with the table in the image
        bool own_line_offset;         // the own-block line names the table byte's sector offset
        mtd_bbt::Format format;
    };
    static const Rules kRules;

    using BBMgr_QmpPartitions::BBMgr_QmpPartitions;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    // 1: the main table's block goes first (with the table in the image, only when it carries data).
    uint32_t GetNumBlocksPreProg() override;
    // The main table's block, translated into block[4], whatever the index.
    int GetPreProgBlock(uint32_t index, uint32_t* block) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    ~BBMgr_MPF_MECC() override;

    BadBlockMgr& BbtMgr() override { return *this; }
    const BadBlockMgr& BbtMgr() const override { return *this; }
    const mtd_bbt::Format& BbtFormat() const override { return MeccRules().format; }

protected:
    virtual const Rules& MeccRules() const { return kRules; }

private:
    // One socket's table page for block `block` (the last or the one before) into its buffer.
    void TablePageBuild(uint32_t s, uint32_t block);
    void CodeLine(const char* what, const uint8_t code[9]);
};
