// Skip with Partition style, head of the SMP family: the job divides the device into a counted
// number of partitions given in pages ("SMP Partition Number", "SMP Partition %d Start/End/
// Length"); every socket skips its own bad blocks inside each partition, the blocks past each
// partition's data (its reserve) and the blocks outside all partitions take no part in program,
// verify and read, and a 64-entry special bad-block-mark descriptor is supplied. The other family
// members (pairs in a special range, boot copies of block 0) build on the same steps.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/PartitionMapped.h"

class BBMgr_SkipMPF : public BBMgr_PartitionMapped<BBMgr_Skip, 28> {
public:
    static constexpr uint32_t kMarkEntries = 64;  // descriptor size on every geometry

    explicit BBMgr_SkipMPF(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    ~BBMgr_SkipMPF() override;

    void MapBlocks() override;

    uint32_t m_part_num;
    uint32_t m_part_spare[kMaxParts];
    const char* m_num_name;
    const char* m_len_names[kMaxParts];
    const char* m_start_names[kMaxParts];
    const char* m_end_names[kMaxParts];

protected:
    // What a family member changes: its file name (raised errors), its destructor line and how
    // many partitions it takes.
    struct Member {
        const char* file;
        const char* dtor_text;
        uint32_t max_parts;
    };
    BBMgr_SkipMPF(const BB_SCHEME_PARAMS& p, const Member& member);

    // The steps of Initialize after the framework's own, which each member puts together.
    // Count and partitions (553 for a count above the member's maximum, or for a Length beyond
    // the partition's span from partition index firstLengthChecked on).
    void PartitionsRead(uint32_t firstLengthChecked);
    // Reserves from partition index firstReserve on, then every block outside the partitions,
    // switched off; the selection is applied once.
    void BlocksSwitch(uint32_t firstReserve);
    // The 64-entry descriptor, once per object.
    void DescriptorBuild() { DescriptorFromOptionsBuild(kMarkEntries, m_file); }
    // The walk and reserve rules of the member's tables.
    virtual partition::WalkRules Rules() const;

    partition::Layout PartLayout() { return BBMgr_PartitionMapped::PartLayout(m_part_num); }

    const char* m_file;
    const char* m_dtor_text;
    uint32_t m_max_parts;
};

// The family's partition options, in pages, as the option listings show them.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kSmpPartitionNotes[] = {
    {.Name = "SMP Partition %d Start",
     .Accepted = "the partition's first page (its block is the partition's first)",
     .Numbered = "1 to \"SMP Partition Number\""},
    {.Name = "SMP Partition %d End",
     .Accepted =
         "the partition's last page (its block, 0-2047, is the partition's last); a block above 2048 stops "
         "the job with 553, block 2048 with 32 at power-up",
     .Numbered = "1 to \"SMP Partition Number\""},
    {.Name = "SMP Partition %d Length",
     .Accepted =
         "the partition's image pages, rounded up to blocks; more blocks than the partition's stop the job "
         "with 553; the blocks left are its reserve: a socket with more bad blocks in the partition fails",
     .Numbered = "1 to \"SMP Partition Number\""}};
// The count of the members that take all 28 partitions.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kSmpCount28Notes[] = {
    {.Name = "SMP Partition Number", .Accepted = "0-28 partitions; larger values stop the job with 553"}};
