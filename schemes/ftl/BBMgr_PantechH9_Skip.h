// Scheme "Pantech Bad Block Management": three fixed regions (the target's drives: boot and DMSS
// code, data 1, data 2), each skipped past the socket's bad blocks from its own first block, and a
// NAND system block per socket in the first eight pages of block 0 listing, per drive, the bad
// blocks the skip passed over. The system block's sectors carry a Reed-Solomon code over GF(2^10).
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_PantechH9_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    static constexpr const char* m_sBootDMSSSize = "Pantech_Skip: Boot and DMSS Size (in blocks)";
    static constexpr const char* m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
    static constexpr const char* m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";
    static constexpr const char* m_OKNFS_SYS_VER = "OKNFS_SYS_FAT_100S";
    static constexpr const char* m_nand_nfs_id = "OKNFS1S0";

    static constexpr uint32_t kSysPages = 8;            // pages 0-7 of block 0
    static constexpr uint32_t kSysMain = 2048;          // main bytes of a system-block page
    static constexpr uint32_t kSysPage = 2112;          // a programmed page: four coded sectors
    static constexpr uint32_t kSector = 528;            // coded sector: 520 data bytes, 8 parity
    static constexpr uint32_t kContents = kSysPages * kSysMain;  // 16384
    static constexpr uint32_t kImages = kSysPages * kSysPage;    // 16896
    static constexpr uint32_t kRecord0 = 2560;          // drive 0's bad-block record
    static constexpr uint32_t kRecordBytes = 2048;
    static constexpr uint32_t kRecordEntries = (kRecordBytes - 8 - 12) / 4;  // before the trailer

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_PantechH9_Skip() override;

    // Builds every socket's map and system block; the region-end check raises only for the sockets
    // in `checkMask`.
    void BMPBufferGenerate(uint16_t checkMask);
    void MapBlocks(int socket, bool check);
    void add_bad_block(int drive, int block);
    static int getLogicalPartion(int block);
    void init_system_block(int socket);
    void fill_h9_system_parameters(int socket);
    void gen_nand_system_block_image(int socket);

    uint32_t m_region_end[3] = {384, 1024, 2047};
    uint32_t m_region_size[3] = {0, 0, 0};
    uint32_t* m_blkMap[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_sys_contents[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_sys_images[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_cur_contents = nullptr;        // the socket being built
    uint32_t m_drive_count[3] = {0, 0, 0};  // its drives' entries, in host order while mapping
};
