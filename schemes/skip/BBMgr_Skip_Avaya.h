// Scheme "Skip Avaya": up to 16 partitions from the job's "QMP Partition %d ..." options, every
// block placed by the linear skip over the whole device, the blocks between a partition's image and
// the next partition's start left out of the job to absorb the shift. Page 0 of block 0 carries per
// socket a 428-byte partition header giving nine named partitions' positions in bytes on that
// socket, with BCH codes of the page's four sectors in the spare area.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/PartitionMap.h"

class BBMgr_Skip_Avaya : public BBMgr_Skip {
public:
    static constexpr uint32_t kMaxParts = 16;
    static constexpr uint32_t kHeadParts = 9;  // partitions named in the header
    static constexpr uint32_t kHeadBytes = 428;
    static constexpr uint32_t kHeadBufBytes = 1812;
    static constexpr uint32_t kSignature = 0xB005F1AD;

    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Avaya() override;

    // Builds the four headers and header pages from the current translation.
    void GenerateHead();
    uint8_t* Head(uint32_t s) { return m_head == nullptr ? nullptr : m_head + s * kHeadBytes; }

    uint32_t m_part_start[kMaxParts] = {};
    uint32_t m_part_end[kMaxParts] = {};
    uint32_t m_part_len[kMaxParts] = {};
    uint8_t* m_head_page[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_blocksize = 0;
    uint32_t m_part_gap[kMaxParts] = {};
    uint8_t* m_head = nullptr;

private:
    uint32_t m_part_blocks[kMaxParts] = {};  // End - Start + 1, as the shared option reader keeps it
    partition::Layout PartLayout()
    {
        return {kMaxParts, m_part_start, m_part_end, m_part_len, m_part_blocks};
    }
};
