// The schemes that repeat the Qualcomm Multiple Partition scheme member for member: 16 partitions
// in blocks from "<prefix> Partition <n> Start/End/Length", per-socket tables rebuilt after every
// scan, bad blocks skipped inside each partition. Each scheme brings its key set, the rule that
// switches blocks out of the job, its reserve text and its mark descriptor; a few add page rules.
//
// A logical block that a socket's table leaves without a device block (beyond the device, or a
// selected block outside every partition) is handed to the engine as a stand-in inside the device,
// and that socket is left out of the block's page data, so nothing is written to or compared on it.
#pragma once
#include <array>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"

class BBMgr_QmpCopy : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    enum class SwitchRule {
        Gaps,          // gap rule, the selection applied after every partition index
        GapsOpenTail,  // gap rule without the last partition's tail, never applied
        DataOnly,      // only the data blocks on, Start and Length validated, never applied
    };
    struct Rules {
        const char* file;    // file name in raised errors
        const char* prefix;  // of the option keys, partitions numbered from 1
        const std::array<partition::KeyText, kMaxParts>* keys;  // the same keys as texts
        SwitchRule rule;
        partition::ReserveText text;
        uint32_t checks = 0;  // partition::kCheck* bits of the option reader
        // Descriptor entries by main area (512, 2048, 4096 bytes; 0: one per spare byte) for the
        // descriptor from the job's mark options; another main area raises 553 "Page Size is not
        // supported". Null: the scheme builds its descriptor itself (DescriptorBuild).
        const std::array<uint32_t, 3>* mark_entries = nullptr;
        const char* dtor_text = nullptr;  // the destructor's debug line, if any
        const char* alloc_text = nullptr;  // 553 when the host has no memory for the tables (null: the framework's)
    };

    // The key set the rules read: all 48 keys required.
    static constexpr partition::KeySet KeysOf(const Rules& r)
    {
        return {.prefix = r.prefix,
                .first_number = 1,
                .count = kMaxParts,
                .mandatory = true,
                .unit = partition::Unit::Blocks,
                .checks = r.checks};
    }

    ~BBMgr_QmpCopy() override;

    void Initialize() override;
    void MapBlocks() override;

    uint32_t m_part_gap[kMaxParts];
    const char* m_len_names[kMaxParts];
    const char* m_start_names[kMaxParts];
    const char* m_end_names[kMaxParts];

protected:
    // A scheme that is only its rules is BBMgr_With<BBMgr_QmpCopy, kRules>.
    BBMgr_QmpCopy(const BB_SCHEME_PARAMS& p, const Rules& rules);

    // Runs right after the partition options are read.
    virtual void PartitionsRead() {}
    // The last step of Initialize: the special bad-block-mark descriptor, built once per object;
    // by the rules' mark_entries unless the scheme overrides it.
    virtual void DescriptorBuild();

    // The mark descriptor of the NFC controllers' schemes, kNfcMarkEntries codes in the module heap
    // (the caller deletes it): 8-bit bus, the low byte of spare bytes 0 and 53 (byte 5 of the last
    // sector's tail), ended at 54; 16-bit bus, spare words 0 and 5, ended at 6. Another width raises
    // 553 "device data width specified niether 16 nor 8!?", no memory 553 `allocText`.
    static constexpr uint32_t kNfcMarkEntries = 64;
    static uint16_t* NfcMarkDescriptorNew(uint32_t wordSize, const char* file, const char* allocText);

    // Descriptors the family shares (each does nothing when the descriptor is there already):
    // nine entries in host memory, spare words 0 and 5 compared, ended in entry 6;
    void DescriptorShortBuild();
    // `entries` codes from the job's mark options, the last entry the end code; the extra mark
    // position must be a spare-area word.
    void DescriptorFromOptionsBuild(uint32_t entries)
    {
        BBMgr_PartitionMapped::DescriptorFromOptionsBuild(entries, m_rules.file, true);
    }

    const Rules& m_rules;
};
