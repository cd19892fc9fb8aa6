// DaVinci partition scheme: the 16 QMP partitions checked strictly; partitions 1 and 2, which the
// target's boot ROM reads block by block, map one to one and leave bad blocks unprogrammed, the
// later partitions skip bad blocks. Below the kernel block the image's boot-loader signature is
// checked. The partition table and the block mapping go to the event log after every scan.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/PartitionMapped.h"

class BBMgr_MPF_DaVinci : public BBMgr_PartitionMapped<BBMgr_Qualcomm, 16> {
public:
    static constexpr uint32_t kMarkEntries = 64;
    static constexpr uint32_t kBootParts = 2;  // partitions mapped one to one

    using BBMgr_PartitionMapped::BBMgr_PartitionMapped;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // 552 "Wrong Block # Passed In" beyond the device; otherwise the table entries.
    void BlockNumTranslate(uint32_t blk, uint32_t phys[4]) override;
    uint32_t NumBlocksReadGet() override;
    // The image page on every socket but those whose listed bad block it is (below the kernel
    // block), after the signature check of image block 1.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    // The framework's read buffer: the tables give every block a device block.
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    // The tables, then the partition table of each active socket and the mapping in the event log.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;  // true even before the descriptor is built
    uint32_t GetNumBlocksPreProg() override;
    int BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    ~BBMgr_MPF_DaVinci() override;

    void MapBlocks() override;
    // Swaps the two bytes of each 16-bit word in the first n bytes.
    void SwapEndianBuff(uint8_t* buf, uint32_t n);
    // Copies n 16-bit words (0: a page); width 16 copies them whole, width 8 keeps the second
    // byte of each (0: the bus width).
    void Flexmemcpy(uint8_t* dst, uint8_t* src, uint32_t n, uint8_t width);

    const char* m_len_names[kMaxParts] = {};
    const char* m_start_names[kMaxParts] = {};
    const char* m_end_names[kMaxParts] = {};
    uint8_t* m_page_bufs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_blk_flags = nullptr;
    uint32_t m_part_count = 0;
    static constexpr uint32_t kKernelBlockDefault = 50;
    static constexpr uint32_t kDbgLevelDefault = 1;
    uint32_t m_kernel_block = kKernelBlockDefault;  // "Kernel Block #": blocks below it get the page checks
    uint32_t m_dbg_level = kDbgLevelDefault;        // "Debug Messages in Eventlog"
    char m_msg_buf[128] = {};

private:
    void* Alloc(uint32_t bytes);
    void Log(const char* text);
    static void KeptLine(void* ctx, uint32_t s, uint32_t j, uint32_t l, uint32_t k, uint32_t m, uint32_t end);
};
