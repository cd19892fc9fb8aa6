// Samsung GBBM2 XSR: the reference reserved-area scheme (three control blocks) with the
// partition page of an XSR target, "PARTI", behind the LPCB in the LPCB block. The partitions
// come from the options up to the first one the job does not complete, their starts and lengths
// optionally in bytes; the locked-area map sector is headed FE FC 00 00. On 1024-word pages the
// assembled control pages mark two blank sectors of the UPCB page and carry each sector's code
// in its spare piece; on 2048-word pages the first control page stops the job.
#pragma once
#include <cstdint>

#include "schemes/xsr_gbbm/GbbmPages.h"
#include "schemes/xsr_gbbm/ReservedArea.h"
#include "schemes/xsr_gbbm/XsrPartitions.h"

class BBMgr_Samsung_GBBM2_XSR : public BBMgr_ReservedArea {
public:
    explicit BBMgr_Samsung_GBBM2_XSR(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Samsung_GBBM2_XSR() override;

    bool PCBBufferGenerate() override;

    uint32_t m_dwDevicePartitionID[xsr::kParts] = {};
    uint32_t m_dwDevicePartitionAttribute[xsr::kParts] = {};
    uint32_t m_dwDevicePartitionStart[xsr::kParts] = {};
    uint32_t m_dwDevicePartitionLength[xsr::kParts] = {};
    uint8_t m_partition_num = 0;  // entries of the partition page
    gbbm::PartEntry m_part_table[xsr::kParts] = {};

protected:
    const Rules& AreaRules() const override;
    void OptionsReadFirst() override;
    void SocketPagesClear(uint32_t i) override;
    void PartiPageBuild(uint32_t i) override;
    void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                        ImagePageInfo& win) override;

    // The partition list; m_partition_num counted from the starts.
    void InitializePartInfo();

private:
    xsr::PartitionSlots Slots()
    {
        return {m_dwDevicePartitionID, m_dwDevicePartitionAttribute, m_dwDevicePartitionStart,
                m_dwDevicePartitionLength};
    }
    // The 1024-word plan: pages of 2048 main bytes assembled per socket, each sector's code in its
    // spare piece.
    void Plan1024(uint32_t c, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4]);
};
