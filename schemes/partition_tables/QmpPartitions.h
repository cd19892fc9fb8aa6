// The QMP partition layer of the table schemes: 16 partitions from "QMP Partition <n> Start/End/
// Length" (all 48 keys required, strictly checked), only the data blocks of the used partitions in
// the job, per-socket tables rebuilt after every scan with bad blocks skipped inside each
// partition, and the 64-entry special bad-block-mark descriptor.
//
// With "BBT Enabled" 0 the highest used partition is the table partition: it must end at the last
// device block, its blocks are switched on from End downwards over Length, the main table's image
// block (the last device block) goes to the socket's highest good block of the partition, and its
// other image blocks stay where they are. The mirror's block (the one before the last) gets no data
// on a socket where it is bad or holds the main table; any other switched-on block of the partition
// that is bad or holds the main table fails the socket.
//
// A scheme derives from it, reads its own options, calls PartitionsInitialize from its Initialize
// and adds its pages.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"

namespace partition {
// The descriptor rules of the QMP table family (64 entries, the offset within the spare area).
inline constexpr MarkRules kQmpMarkRules = {.width_text = "device data width specified nither 16 nor 8!?",
                                            .small_page_replaces_0 = true,
                                            .alloc_text = "Malloc is not successful."};

// The partition keys as the layer checks them (all 48 required). Where a scheme keeps its table in
// the last used partition it notes End itself; the others take kQmpLayerEndNote.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpLayerPartitionNotes[] = {
    {.Name = "QMP Partition %d Start",
     .Accepted = "the partition's first block (0-2047), or -1 for an unused partition (End -1 too); "
                 "the used partitions run from partition 1 on, each after the one before (else the job stops with "
                 "553)",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Length",
     .Accepted = "the partition's data blocks from Start, at most End - Start + 1 (else 553); the blocks after them "
                 "take the place of bad blocks",
     .Numbered = "1-16"}};
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpLayerEndNote[] = {
    {.Name = "QMP Partition %d End",
     .Accepted = "the partition's last block, Start to 2047; -1 for an unused partition; other values stop "
                 "the job with 553",
     .Numbered = "1-16"}};

// What an absent "Debug Messages in Eventlog" gives the schemes of this layer that read it
// themselves, and the levels where they only log.
inline constexpr const char* kQmpDebugLinesAbsent = "1 (the scheme's log lines)";
inline constexpr BadBlockMgr::BB_OPTION_NOTE kQmpDebugLinesNote[] = {
    {.Name = "Debug Messages in Eventlog",
     .Absent = kQmpDebugLinesAbsent,
     .Accepted = "0: fewer log lines; 2 and more: more lines"}};

// Sample layouts with which the layer runs on this device: every partition unused, partition 1 on
// blocks 0-5 with 4 data blocks, and besides it the table partition on the last four blocks.
inline constexpr BadBlockMgr::BB_OPTION_SAMPLE kQmpUnusedSample[] = {
    {"QMP Partition %d Start", 0xFFFFFFFFu},
    {"QMP Partition %d End", 0xFFFFFFFFu},
    {"QMP Partition %d Length", 0xFFFFFFFFu}};
inline constexpr BadBlockMgr::BB_OPTION_SAMPLE kQmpFirstPartSample[] = {
    {"QMP Partition 1 Start", 0}, {"QMP Partition 1 End", 5}, {"QMP Partition 1 Length", 4}};
inline constexpr BadBlockMgr::BB_OPTION_SAMPLE kQmpTablePartSample[] = {
    {"QMP Partition 2 Start", 2044}, {"QMP Partition 2 End", 2047}, {"QMP Partition 2 Length", 2}};
inline constexpr auto kQmpOnePartSample = BadBlockMgr::OptionNotesJoin(kQmpUnusedSample, kQmpFirstPartSample);
inline constexpr auto kQmpTwoPartSample =
    BadBlockMgr::OptionNotesJoin(kQmpUnusedSample, kQmpFirstPartSample, kQmpTablePartSample);
}  // namespace partition

class BBMgr_QmpPartitions : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;

    // A block beyond the device raises 552 "Wrong Block # Passed In"; else the tables.
    using BBMgr_PartitionMapped::BlockNumTranslate;
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override;
    // The framework's checks, then the tables and the partition and mapping lines.
    bool BadBlocksReadNotify() override;
    void MapBlocks() override;

    // "Skt P StartB EndB Size BB" before partition 0, then one line per used partition.
    void PrintPartitionTable(uint32_t socket, uint32_t part);
    // "SKT:%d, Blocks mapped %d --> %d" for each of the socket's listed bad blocks.
    void PrintMappedBlocks(uint32_t socket);

    // Index of the table partition (the highest used one with "BBT Enabled" 0), or kUnused.
    uint32_t TablePart() const;

    int32_t m_part_count = 0;    // 1 + the highest partition index in use; 0 when none
    uint32_t m_bbt_enabled = 0;  // "BBT Enabled": 0 the scheme writes the table, 1 the image does
    uint32_t m_debug_level = 1;  // "Debug Messages in Eventlog"
    char m_log_buf[100] = {};    // event-log lines
    const char* m_part_start_key[kMaxParts] = {};
    const char* m_part_end_key[kMaxParts] = {};
    const char* m_part_length_key[kMaxParts] = {};

protected:
    // After BadBlockMgr::Initialize: reads and checks the partitions (553 texts; nothing switched or
    // allocated before every check passed), switches the blocks, allocates the tables and builds
    // the descriptor. "Malloc is not successful." when the host has no memory.
    // `lengthText` replaces the text of a Length beyond its partition's size.
    void PartitionsInitialize(const char* file, const char* lengthText = nullptr);
    // Further checks of a scheme, after the partitions' and before anything is switched.
    virtual void PartitionsChecked(const char* /*file*/) {}
    // Blocks of the table partition switched on from its End downwards (its Length).
    virtual uint32_t TableBlocksOn() const;
    // The job's mark options: checked before anything is switched, the descriptor built from them
    // once the tables are there (both by the family's rules).
    virtual void MarksCheck(const char* file);
    virtual void MarksBuild(const char* file);
    // The line of a listed bad block that the socket's table keeps where it is.
    virtual partition::SameBlockLine SameBlockMapped() const { return partition::SameBlockLine::Number; }
    // The table partition j has not the blocks it needs on socket s: the line `format` (the bad
    // count, the partition index and the printed socket) and the failure (6, mask, bad count,
    // 0x4444).
    void TablePartFail(uint32_t s, uint32_t j, const char* format);
    // Posts one formatted line (bounded into m_log_buf).
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static constexpr const char* kMallocFailed = "Malloc is not successful.";

private:
    static void TablePartitionMap(void* ctx, uint32_t s, uint32_t j);
    const char* m_file = "BBMgr_QmpPartitions";
    partition::MarkOptions m_marks;
};
