// BroadCom XOR remapping scheme: the target sees the flash through a window in which the byte
// address is XORed with 0x1FC00000. The image and the QMP partitions are laid out in that XOR
// space; the bad blocks of each socket are turned into XOR space, skipped there per partition, and
// every resulting block is turned back into the device block that the target's address reaches.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"

class BBMgr_BH200_Broadcom : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    static constexpr uint32_t kXorMask = 0x1FC00000u;

    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // The tables map XOR-space blocks (the engine's logical blocks) to device blocks. After the
    // framework's checks the listed bad blocks are turned into XOR space, then the tables built.
    bool BadBlocksReadNotify() override;
    ~BBMgr_BH200_Broadcom() override;

    void MapBlocks() override;
    // The two numberings (arithmetic modulo 2^32, as the target's address window does it).
    uint32_t XorToDevice(uint32_t x) const;
    uint32_t DeviceToXor(uint32_t d) const;

    uint32_t m_part_gap[kMaxParts] = {};
    // Per socket the listed bad blocks in XOR space (block) with their device block (aux), sorted
    // ascending by XOR-space block; m_xor_listed entries each.
    BadBlkTable* m_xor_bad_list[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t m_xor_listed[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    uint32_t m_dwStartOffset = 0;
    const char* m_len_names[kMaxParts] = {};
    const char* m_start_names[kMaxParts] = {};
    const char* m_end_names[kMaxParts] = {};

private:
    uint32_t BlockBytes() const;  // main-area bytes of a block
    void StartOffsetSet();
};
