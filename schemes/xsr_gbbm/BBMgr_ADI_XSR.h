// XSR with ADI solution: the six control blocks of the v2.2 line behind the image data, whose
// image blocks sit at their own device numbers (no UBA), and a boot-code area in blocks 0 to 7:
// "BootCode SizeBlock" blocks of boot code, moved up past the socket's bad blocks there, which
// get no replacement and no map entry. Six control pages per socket (UPCB, partition page
// "XSRPARTI" of version 0x00010000, LPCB naming the second LPCB block, one map sector per area,
// and an empty map sector shared by all sockets); on 2048-byte pages each carries its 3-byte
// line and column code in its spare area. A read job covers the control blocks.
#pragma once
#include <cstdint>

#include "schemes/xsr_gbbm/GbbmPages.h"
#include "schemes/xsr_gbbm/ReservedArea.h"
#include "schemes/xsr_gbbm/XsrPartitions.h"

class BBMgr_ADI_XSR : public BBMgr_ReservedArea {
public:
    using BBMgr_ReservedArea::BBMgr_ReservedArea;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_ADI_XSR() override;

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    bool BadBlocksReadNotify() override;
    bool PCBBufferGenerate() override;

    static constexpr uint32_t kBootArea = 8;  // blocks of the boot-code area
    static constexpr uint32_t kEmptyMapPage = 5;
    static constexpr const char* m_bootcode_str = "BootCode SizeBlock";

    uint32_t m_dwBootLoaderBlks = 0;
    uint32_t m_part_ID[xsr::kParts] = {};
    uint32_t m_part_attribute[xsr::kParts] = {};
    uint32_t m_part_start[xsr::kParts] = {};
    uint32_t m_part_length[xsr::kParts] = {};
    uint8_t m_partition_num = 0;  // partitions read, the entries of the partition page
    gbbm::PartEntry m_part_table[xsr::kParts] = {};
    uint8_t* m_empty_map_page = nullptr;  // shared by all sockets

protected:
    const Rules& AreaRules() const override;
    void OptionsReadFirst() override { InitializePartInfo(); }
    bool AssembledPlan() const override { return m_page_size == 1024 || m_page_size == 2048; }
    void BuffersAllocate() override;
    void PartiPageBuild(uint32_t i) override;
    void SocketPagesBuild(uint32_t i) override;
    void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                        ImagePageInfo& win) override;

    void InitializePartInfo();

private:
    xsr::PartitionSlots Slots() { return {m_part_ID, m_part_attribute, m_part_start, m_part_length}; }
    // Device block of boot-code block b (< 8) on socket i: past the socket's listed blocks.
    uint32_t BootBlock(uint32_t i, uint32_t b) const;
};
