// Base of the table-mapped partition schemes: the schemes that cut the device into partitions,
// build one table per socket from logical block to device block after every factory scan, and
// hand the engine the table's blocks.
//
// What the base owns:
//   - the partition arrays m_part_start / m_part_end / m_part_len / m_part_blocks (N entries, in
//     blocks, as partition::OptionsRead fills them) and the bad-block counts m_bad_in_part;
//   - the per-socket tables m_block_map (one u32 per logical block, 0xFFFFFFFF for none), which a
//     scheme allocates in Initialize with TablesAlloc and fills in MapBlocks;
//   - the special bad-block-mark descriptor m_special_bbmark (host memory, or null for none),
//     which a scheme builds in Initialize, e.g. with DescriptorFromOptionsBuild.
// Both are freed by the base's destructor.
//
// What the base gives (each scheme may still override any of them):
//   - BlockNumTranslate: the table entry per socket (partition::TranslateMapped); a socket whose
//     table has no device block for the logical block gets a stand-in inside the device;
//   - PageDataGet / PageDataGetRead: the framework's page data with those sockets left out
//     (partition::PageDataLeaveOut / PageDataReadLeaveOut), so nothing is written to, compared
//     on or read from the stand-in;
//   - NumBlocksProgGet: every device block (the tables decide which take part);
//   - BadBlocksReadNotify: the framework's checks, then MapBlocks unless they stop the power-up;
//   - HasSpecialBBmark / GetSpecialBBmark: the descriptor, when there is one.
//
// What a scheme brings: its registration record, Initialize (BadBlockMgr::Initialize, the
// partition options, the rule that switches blocks out of the job, TablesAlloc, the descriptor),
// MapBlocks (usually partition::MapBlocks with the scheme's partition::WalkRules), and its texts.
//
//   class BBMgr_Example : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
//   public:
//       using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return PoolConstruct<BBMgr_Example>(p); }
//       void Initialize() override;
//       void MapBlocks() override;
//   };
//
// Parent is the scheme class the scheme derives from otherwise (BBMgr_Qualcomm for the QMP-like
// schemes, BBMgr_Skip for the SMP family); its constructors are inherited.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/PartitionMap.h"

template <class Parent, uint32_t N>
class BBMgr_PartitionMapped : public Parent {
public:
    static constexpr uint32_t kMaxParts = N;
    static constexpr uint32_t kSockets = BadBlockMgr::MAX_SOCKET_NUM;

    using Parent::Parent;

    using Parent::BlockNumTranslate;
    void BlockNumTranslate(uint32_t logical, uint32_t phys[4]) override
    {
        partition::TranslateMapped(m_block_map, this->m_dev_blocks, logical, phys);
    }
    uint32_t NumBlocksProgGet() override { return this->m_dev_blocks; }
    void PageDataGet(uint32_t block, uint32_t page, BadBlockMgr::DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        partition::PageDataLeaveOut(*this, UnmappedMask(block), block, page, mode, data, win);
    }
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        partition::PageDataReadLeaveOut(*this, UnmappedMask(block), block, page, data, win);
    }
    bool BadBlocksReadNotify() override
    {
        const bool stop = BadBlockMgr::BadBlocksReadNotify();
        if (!stop) MapBlocks();
        return stop;
    }
    bool HasSpecialBBmark() override { return m_special_bbmark != nullptr; }
    uint16_t* GetSpecialBBmark() override { return m_special_bbmark; }
    ~BBMgr_PartitionMapped() override
    {
        partition::BlockMapsFree(*this, m_block_map);
        this->HostFree(m_special_bbmark);
        m_special_bbmark = nullptr;
    }

    // Rebuilds every socket's table from its bad-block list (after every scan).
    virtual void MapBlocks() = 0;

    bool IsPartitionUsed(uint32_t index) const { return index < N && m_part_start[index] != partition::kUnused; }
    // Sockets whose table gives `logical` no device block.
    uint16_t UnmappedMask(uint32_t logical) const
    {
        return partition::UnmappedMask(m_block_map, this->m_dev_blocks, logical);
    }

    uint32_t m_part_start[N] = {};
    uint32_t m_part_end[N] = {};
    uint32_t m_part_len[N] = {};
    uint32_t m_part_blocks[N] = {};
    uint32_t m_bad_in_part[kSockets][N] = {};
    uint32_t* m_block_map[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint16_t* m_special_bbmark = nullptr;

protected:
    // The partition arrays, the first `count` of them.
    partition::Layout PartLayout(uint32_t count = N)
    {
        return {count, m_part_start, m_part_end, m_part_len, m_part_blocks};
    }
    // partition::MapBlocks over the first `count` partitions by the scheme's walk rules.
    void TablesBuild(const partition::WalkRules& rules, const char* file, uint32_t count = N)
    {
        partition::MapBlocks(*this, PartLayout(count), m_block_map, &m_bad_in_part[0][0], N, rules, file);
    }
    // The sockets' tables that are not there yet (553 when the host has no memory, with `failText`
    // or the framework's text).
    void TablesAlloc(const char* file, const char* failText = nullptr)
    {
        partition::BlockMapsAlloc(*this, m_block_map, file, failText);
    }
    // A descriptor of `entries` codes from the job's mark options (partition::MarkOptionsCheck,
    // then partition::MarkCodesApply), built once per object: a repeated Initialize keeps it.
    void DescriptorFromOptionsBuild(uint32_t entries, const char* file, bool withinSpare = false)
    {
        if (m_special_bbmark != nullptr) return;
        const partition::MarkOptions marks = partition::MarkOptionsRead(this->m_prog_api);
        partition::MarkOptionsCheck(*this, entries, marks, file, withinSpare);
        m_special_bbmark = partition::MarkDescriptorAlloc(*this, entries, file);
        partition::MarkCodesApply(*this, m_special_bbmark, entries, marks, file);
    }
};
