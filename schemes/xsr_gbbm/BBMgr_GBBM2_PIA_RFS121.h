// Samsung GBBM2.2 For PIA File: the six control blocks of the v2.2 line with five control pages
// per socket (UPCB, partition page "XSRPARTI", LPCB naming its own block, one map sector per
// area). The partitions come from the options up to the first one the job does not complete,
// their starts and lengths optionally in bytes; on 2048-byte pages every control page carries
// its 4-byte line and column code in its spare area. A read job covers the control blocks.
#pragma once
#include <cstdint>

#include "schemes/xsr_gbbm/GbbmPages.h"
#include "schemes/xsr_gbbm/ReservedArea.h"
#include "schemes/xsr_gbbm/XsrPartitions.h"

class BBMgr_GBBM2_PIA_RFS121 : public BBMgr_ReservedArea {
public:
    explicit BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2_PIA_RFS121() override;

    bool PCBBufferGenerate() override;

    uint32_t m_part_ID[xsr::kParts] = {};
    uint32_t m_part_attribute[xsr::kParts] = {};
    uint32_t m_part_start[xsr::kParts] = {};
    uint32_t m_part_length[xsr::kParts] = {};
    uint8_t m_partition_num = 0;  // entries of the partition page
    gbbm::PartEntry m_part_table[xsr::kParts] = {};

protected:
    const Rules& AreaRules() const override;
    void OptionsReadFirst() override { InitializePartInfo(); }
    bool AssembledPlan() const override { return m_page_size == 1024 || m_page_size == 2048; }
    void PartiPageBuild(uint32_t i) override;
    void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                        ImagePageInfo& win) override;

    // The partition list; m_partition_num counted from the starts.
    void InitializePartInfo();

private:
    xsr::PartitionSlots Slots() { return {m_part_ID, m_part_attribute, m_part_start, m_part_length}; }
};
