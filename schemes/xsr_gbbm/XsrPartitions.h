// The partition list of the XSR schemes: the options "Partition 1 ID" to "Partition 31 Length",
// read from partition 1 up to the first partition the job does not complete, and the table of
// the partition-information page made from them, in blocks when the job gives byte counts.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/xsr_gbbm/GbbmPages.h"

namespace xsr {

constexpr uint32_t kParts = gbbm::kPartiEntries;  // partitions a list holds
constexpr const char* kByteUnitsKey = "Partition Table Format start size";

// The options of the list and of the table made from it.
inline constexpr const char* kListEndText = "the list ends before this partition";
inline constexpr const char* kListNumbers = "1-31, up to the first partition the job does not complete";
inline constexpr const char* kFieldText = "written unchanged into the partition-information page";
inline constexpr const char* kUnitsText =
    "blocks, or bytes (rounded down to blocks) with \"Partition Table Format start size\" not 0";
inline constexpr BadBlockMgr::BB_OPTION_NOTE kPartitionNotes[] = {
    {.Name = "Partition %d ID", .Absent = kListEndText, .Accepted = kFieldText, .Numbered = kListNumbers},
    {.Name = "Partition %d Attribute",
     .Absent = kListEndText,
     .Accepted = kFieldText,
     .Numbered = kListNumbers},
    {.Name = "Partition %d Start", .Absent = kListEndText, .Accepted = kUnitsText, .Numbered = kListNumbers},
    {.Name = "Partition %d Length", .Absent = kListEndText, .Accepted = kUnitsText, .Numbered = kListNumbers},
    {.Name = kByteUnitsKey,
     .Accepted = "0: partition starts and lengths in blocks; other values: in bytes; needed only when "
                 "partitions are listed"}};

// The scheme's four slot arrays of kParts values each; partition n goes to slot n - 1.
struct PartitionSlots {
    uint32_t* id;
    uint32_t* attribute;
    uint32_t* start;
    uint32_t* length;
};

// Reads the keys of partitions 1, 2, ... in the order ID, Attribute, Start, Length into their
// slots and returns the number of partitions read. The first key the job lacks ends the list:
// its raised 553 is caught here, the values of that partition read before it stay in its slot
// uncounted, and the event log tells the count and the last partition read (all 0 when there
// is none). Any other raised error passes on. With `trace` a debug line follows each partition
// read (its slot and the four values, in the GBBM2 XSR scheme's words).
uint32_t PartitionListRead(BadBlockMgr& mgr, const char* file, const PartitionSlots& slots, bool trace);

// Entries of the partition-information page counted from the starts: 1 + the partitions read
// whose start is not 0, but never more than the partitions read (so 0 when none was read).
uint32_t PartitionEntriesCount(const uint32_t* start, uint32_t read);

// table[j] = {ID, attribute, start, length} of slot j for j < entries. For each entry the job's
// "Partition Table Format start size" is read (required); when it is not 0 the start and the
// length are byte counts and become blocks of blockBytes main bytes, rounded down.
void PartitionTableFill(BadBlockMgr& mgr, const char* file, const PartitionSlots& slots, uint32_t entries,
                        uint32_t blockBytes, gbbm::PartEntry* table);

}  // namespace xsr
