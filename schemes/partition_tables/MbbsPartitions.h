// The partition layer of the multi-style schemes: 16 partitions from the optional 0-based keys
// "ALG_MBBS: Partition <n> Start/Length/Size" (any missing key leaves the partition undefined),
// style boundaries "ALG_MBBS: BBS <n> partition", the switch-off rule (everything between and after
// the partitions; a partition keeps its whole Size switched on except the last one, which keeps
// its Length), per-socket bad flags, and the keep-place walks: a block (or a whole group) keeps its
// number on a socket or gets no device block there.
//
// A logical block without a device block on a socket is left out on it (page data null, no blank
// check there).
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"

// What a user reads of the partition keys (MbbsPartitionsRead): Length is read once Start is given,
// Size once Length is.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMbbsPartitionNotes[] = {
    {.Name = "ALG_MBBS: Partition %d Start",
     .Absent = "none (the partition is undefined)",
     .Accepted =
         "the partition's first block; Start + Size beyond 2048 stops the job with 553, and so does a "
         "Start below the previous partition's Start + Size (partition 2 on, an undefined one before "
         "included)",
     .Numbered = "0-15"},
    {.Name = "ALG_MBBS: Partition %d Length",
     .Absent = "none (the partition is undefined)",
     .Accepted = "the partition's image blocks; more than Size stops the job with 553",
     .Numbered = "0-15"},
    {.Name = "ALG_MBBS: Partition %d Size",
     .Absent = "none (the partition is undefined)",
     .Accepted = "the partition's blocks from Start; those past Length are its reserve",
     .Numbered = "0-15"}};

class BBMgr_MbbsPartitions : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    ~BBMgr_MbbsPartitions() override;

    // The engine's blank check asks for page 0 of every block and leaves out the sockets that get
    // no data.
    int BBMDisturbBlankCheck() override { return 1; }

    // Partition Start, Length, Size (m_part_blocks) and End (Start + Size - 1); all four -1 for an
    // undefined partition.
    bool Defined(uint32_t j) const { return j < kMaxParts && m_part_start[j] != partition::kUnused; }

    uint32_t m_bbs_part[2] = {0, 1};                         // last partition of style 1 and 2
    uint8_t* m_bad_flag[kSockets] = {nullptr, nullptr, nullptr, nullptr};  // 1 = listed bad

protected:
    // Reads and checks the 16 partitions (553 "Partition size too small for data.", "Partition
    // overlap.", "Partition End Address exceeds device size."). With `trace` each partition goes to
    // the debug output.
    void MbbsPartitionsRead(const char* file, bool trace);
    // Boundary j (0 or 1): default j, then the option; above 15 raises 553; the host's selection is
    // applied after it.
    void MbbsBoundaryRead(uint32_t j, const char* file);
    // Blocks of partition j from its Start that stay switched on: every partition but the last
    // keeps its whole Size, the last one its Length.
    uint32_t OnBlocks(uint32_t j) const;
    // The switch-off rule of the family (program, verify and read), applied after every partition.
    void MbbsSwitchOff();
    // Maps and flag arrays where not yet allocated.
    void MbbsTablesAlloc(const char* file);
    // Socket s's flag array from its bad-block list.
    void FlagsBuild(uint32_t s);

    // Keep-place walk of partition j on socket s over groups of `group` blocks from Start, the last
    // one cut at End. whole = false: a good block keeps its number, a bad one gets none, and a
    // group without a good block fails the partition. whole = true: a group keeps its numbers only
    // when all its blocks are good, and the partition fails when no group does. Returns false on a
    // failure (the event-log line and the socket failure are the caller's, ReserveFail).
    bool KeepPlaceWalk(uint32_t s, uint32_t j, uint32_t group, bool whole);
    // The skip walk of the partitions from index `first` on: bad count, reserve check ("Not enough
    // blocks in partition %d on SKT %d \n"), assertions, and no device block past End (such image
    // blocks are left out rather than spilling into the next partition). Rebuilds every map first.
    void SkipPartitionsMap(uint32_t first, const char* file);
    // A table copy in device block `main` or `mirror` on socket s that a switched-on image block of
    // a partition also reaches: that partition's reserve line and failure (once). Image blocks at
    // or above `reservedFrom` (the table copies' own) are not counted.
    void TableClashCheck(uint32_t s, uint32_t main, uint32_t mirror, uint32_t reservedFrom);
};
